/*
 * Tests copying a set of books from one place to another, both through the BooksCopy library and
 * through the built ardentry-db tool run as a separate process. Each test starts from a fresh
 * temporary folder that holds the engine settings file and any SQLite books, with a fixed day for
 * today. Server places come from TestServerDb and are kept until cleanup. The helpers in the
 * anonymous namespace take snapshots of books: a content hash, identity high-water marks, row
 * counts and history lines. Copies are compared against snapshots taken from the source before
 * copying.
 */
#include "AdminTool.h"
#include "BooksCopy.h"
#include "BooksHistory.h"
#include "Clock.h"
#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "TestAlias.h"
#include "TestServerDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#ifndef ARDENTRY_DB_EXE
#error "ARDENTRY_DB_EXE must name the built ardentry-db executable"
#endif

namespace {

const QString Source = QStringLiteral("SRC");

// Runs one step and returns the message of any EDatabaseError it throws, or an empty string if it
// throws none. An error with an empty message becomes a placeholder text, so callers can test
// isEmpty() to mean "no error". Other exceptions are not caught.
template<typename Step>
QString errorOf(Step step)
{
    try {
        step();
    } catch (const EDatabaseError &e) {
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return {};
}

// Every stored value of every table in identity order, nulls told apart from
// empty text, a day written the same whether the engine gives text or a
// date: two books with the same hash hold the same records.
QByteArray contentHash(TEngineDatabase &db)
{
    // Column values are read by position up to the catalog's column count, so SELECT * must return
    // the columns in catalog order. A separator byte follows each value and another follows each
    // row, so values cannot run into each other and hash the same as a different split. The table
    // name closes each table, so a row cannot move from one table to the next unnoticed.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TTableDef &t : EngineCatalog::tables()) {
        QSqlQuery q = db.run(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                                 .arg(EngineCatalog::quoted(t.name), EngineCatalog::quoted(t.identityColumn())));
        while (q.next()) {
            for (int i = 0; i < int(t.columns.size()); ++i) {
                const QVariant v = q.value(i);
                hash.addData(v.isNull()                         ? QByteArray("\x01null")
                             : v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8()
                                                               : v.toString().toUtf8());
                hash.addData(QByteArray("\x1f"));
            }
            hash.addData(QByteArray("\x1e"));
        }
        hash.addData(t.name.toUtf8());
    }
    return hash.result();
}

// One mark per table, in catalog order. The copy checks compare these lists to show that gaps left
// by deleted top records are kept.
QList<qint64> highWaters(TEngineDatabase &db)
{
    QList<qint64> marks;
    for (const TTableDef &t : EngineCatalog::tables())
        marks << db.identityHighWater(t);
    return marks;
}

QList<qint64> counts(TEngineDatabase &db)
{
    QList<qint64> n;
    for (const TTableDef &t : EngineCatalog::tables()) {
        QSqlQuery q = db.run(QStringLiteral("SELECT count(*) FROM %1").arg(EngineCatalog::quoted(t.name)));
        // A count query that yields no row gives -1, which can never equal a real count.
        n << (q.next() ? q.value(0).toLongLong() : -1);
    }
    return n;
}

const TTableDef &table(const char *name)
{
    // Dereferences the catalog lookup directly, so the name must be a table the catalog knows.
    return *EngineCatalog::find(QString::fromLatin1(name));
}

// The history as a user reads it: per entry when, who, what, and whether
// it is in effect; and the closing date.
QStringList historyLines(TEngineDatabase &db)
{
    TBooksHistory history(db);
    QStringList lines;
    // Each line joins the time, who, kind, description and undo state. Comparing these lists
    // between the source and a copy checks that every entry, its author and whether it was undone
    // all went along.
    for (const THistoryEntry &e : history.entries({}, 0, 100000))
        lines << QStringLiteral("%1 | %2 | %3 | %4 | %5")
                     .arg(e.made.toString(Qt::ISODateWithMs), TBooksHistory::whoText(e), e.kind, history.describe(e),
                          history.inEffect(e.id) ? QStringLiteral("in effect") : QStringLiteral("undone"));
    lines << QStringLiteral("closed up to ") + history.closingDate().toString(Qt::ISODate);
    return lines;
}

// Result of one run of the tool. exitCode is -1 when the process did not exit normally.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

TRun runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QString::fromUtf8(ARDENTRY_DB_EXE), arguments);
    // Waits up to two minutes, then reads all output at once.
    tool.waitForFinished(120000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

}  // namespace

class tst_BooksCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripKeepsEveryRecord_data();
    void roundTripKeepsEveryRecord();
    void datesInOtherFormsGoAsTheirDays();
    void refuses_data();
    void refuses();
    void mismatchIsAnErrorAndNothingIsKept_data();
    void mismatchIsAnErrorAndNothingIsKept();
    void historyAndClosingFromTheTool_data();
    void historyAndClosingFromTheTool();

private:
    // A place of the given kind that holds no books yet: a folder, or a
    // database of its own on the test server.
    QString newPlace(const QString &kind, const QString &name);
    // The source alias: the sample books and values that are awkward to carry.
    void fillSource();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<TestServerDb>> m_servers;
};

void tst_BooksCopy::init()
{
    // A fresh folder per test. The engine settings path points inside it, so aliases made by one
    // test do not reach the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv(EngineConfig::ConfigEnvVar, QFile::encodeName(m_dir->filePath(QStringLiteral("engine.ini"))));
    // A fixed day for today, so closing-date and history checks do not depend on when the tests
    // run.
    Clock::setTodaySource([] { return QDate(2024, 5, 15); });
}

void tst_BooksCopy::cleanup()
{
    // Connections close first, before the server databases and the folder holding the SQLite files
    // go away.
    TEngineDatabase::closeAll();
    m_servers.clear();
    Clock::setTodaySource({});
    m_dir.reset();
}

QString tst_BooksCopy::newPlace(const QString &kind, const QString &name)
{
    // For SQLite the place is only a path in the test folder. Nothing is created there, which is
    // why refuses() can check that the file does not exist.
    if (kind == QLatin1String("sqlite"))
        return m_dir->filePath(name);
    // A server place is kept in m_servers so its database lives until cleanup. The name is not
    // used, and the returned uri can be empty, which callers check.
    m_servers.push_back(std::make_unique<TestServerDb>());
    return m_servers.back()->uri();
}

void tst_BooksCopy::fillSource()
{
    QVERIFY_DB(AdminTool::create(Source, m_dir->filePath(QStringLiteral("source"))));
    QVERIFY_DB(AdminTool::sample(Source));
    TEngineDatabase &db = TEngineDatabase::forAlias(Source);
    const QString sale = QStringLiteral(
        "INSERT INTO Sales (Id, DocDate, Customer, SalesMan, Total, Remarks, AccID) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // A leap day, a null SalesMan, a very small total and quotes in the remarks: values that a
    // copy may change through formatting or escaping.
    QVERIFY_DB(db.write(sale, {9001, QStringLiteral("2024-02-29"),
                               QStringLiteral("Zo\u00eb \u00c5ngstr\u00f6m \u2014 \u6771\u4eac \U0001F600"), QVariant(),
                               1e-5, QStringLiteral("it's \"quoted\""), 1}));
    // The largest amount the program keeps, and the smallest.
    QVERIFY_DB(db.write(sale, {9002, QVariant(), QStringLiteral("Big"), QString(), std::nextafter(1e15, 0.0),
                               QString(), 2}));
    // The earliest day a date can hold, together with a null AccID. Record 9002 before it pairs a
    // null date with empty strings, so nulls and empty text must stay apart.
    QVERIFY_DB(db.write(sale, {9003, QStringLiteral("0001-01-01"), QStringLiteral("Small"), QString(),
                               -std::nextafter(1e15, 0.0), QString(), QVariant()}));
    // 0.1 + 0.2 is not exactly 0.3 as a double, so the stored amount must keep every bit to hash
    // the same.
    QVERIFY_DB(db.write(QStringLiteral("INSERT INTO Expenses (DocDate, Amount, AccID, ExpType) VALUES (?, ?, ?, ?)"),
                        {QVariant(), 0.1 + 0.2, 1, 2}));
    // Deleted records leave gaps, and a high-water mark above the last
    // record, that a copy keeps.
    for (const char *name : {"Accounts", "AccTrans", "Expenses", "ExpTypes", "Purchases", "Sales"}) {
        const TTableDef &t = table(name);
        const QString id = EngineCatalog::quoted(t.identityColumn());
        const QString from = EngineCatalog::quoted(t.name);
        // The top record goes first, so the high-water mark stays above the new last record. The
        // record with identity 2 then goes, leaving a gap in the middle.
        QVERIFY_DB(db.change(QStringLiteral("DELETE FROM %1 WHERE %2 = (SELECT max(%2) FROM %1)").arg(from, id), {}));
        QVERIFY_DB(db.change(QStringLiteral("DELETE FROM %1 WHERE %2 = 2").arg(from, id), {}));
    }
}

void tst_BooksCopy::roundTripKeepsEveryRecord_data()
{
    // Each row copies the source to a "middle" place with the library, then from there to a "last"
    // place with the tool.
    QTest::addColumn<QString>("middle");  // where the books go first
    QTest::addColumn<QString>("last");    // and from there

    QTest::newRow("SQLite to SQLite") << "sqlite" << "sqlite";
    QTest::newRow("SQLite to server and back") << "server" << "sqlite";
    QTest::newRow("SQLite to server to server") << "server" << "server";
}

// The books go from an alias to a new place with the library, and from there
// to another with the tool: each copy holds the same records, identities and
// high-water marks, and the next record stored in it gets a new identity.
void tst_BooksCopy::roundTripKeepsEveryRecord()
{
    QFETCH(QString, middle);
    QFETCH(QString, last);
    // Rows that touch a server are skipped when no test server is given.
    if ((middle == QLatin1String("server") || last == QLatin1String("server")) && !TestServerDb::serverGiven())
        QSKIP(TestServerDb::SkipReason);
    fillSource();
    const QString second = newPlace(middle, QStringLiteral("second"));
    const QString third = newPlace(last, QStringLiteral("third"));
    QVERIFY2(!second.isEmpty() && !third.isEmpty(), "no database on the test server");

    TEngineDatabase &source = TEngineDatabase::forAlias(Source);
    {
        // A history with an undo in it, and a closing date, go along.
        TBooksHistory history(source);
        // The undo and the closing date are made before the snapshots below, so the copies must
        // carry them too.
        QVERIFY_DB(history.undo(history.lastUndoable()));
        QVERIFY_DB(history.setClosingDate(QDate(2023, 12, 31)));
    }
    const QStringList history = historyLines(source);
    // The history must be long enough to be worth comparing, and its last line must show the
    // closing date just set.
    QVERIFY(history.size() > 10);
    QVERIFY(history.contains(QStringLiteral("closed up to 2023-12-31")));
    const QByteArray hash = contentHash(source);
    const QList<qint64> marks = highWaters(source);
    const QList<qint64> rows = counts(source);

    BooksCopy::TCopyResult r;
    QVERIFY_DB(r = BooksCopy::copy(Source, second));
    QVERIFY(r.created);
    // All source dates are plain days, so no date notes are expected. If any appear, they are
    // printed.
    QVERIFY2(r.dateNotes.isEmpty(), qPrintable(r.dateNotes.join(QLatin1Char('\n'))));
    QCOMPARE(r.tables.size(), EngineCatalog::tables().size());
    for (qsizetype i = 0; i < r.tables.size(); ++i)
        QCOMPARE(r.tables.at(i).rows, rows.at(i));

    const TRun tool = runTool({QStringLiteral("copy"), second, third});
    QVERIFY2(tool.exitCode == 0, qPrintable(tool.out + tool.err));
    // The tool reports per-table counts and sums on stdout and its progress on stderr. Index 5 of
    // the counts is Sales, matching the catalog order the test relies on.
    QVERIFY2(tool.out.contains(QStringLiteral(", checked by counts and sums per table:\n")), qPrintable(tool.out));
    QVERIFY2(tool.out.contains(QStringLiteral("  Sales.DB      %1\n").arg(rows.at(5))), qPrintable(tool.out));
    QVERIFY2(tool.err.contains(QStringLiteral("Copying AccTrans.db: 100%")), qPrintable(tool.err));

    // Both the library copy and the tool copy must match the source snapshots.
    for (const QString &place : {second, third}) {
        const std::unique_ptr<TEngineDatabase> copy = TEngineDatabase::openPlace(place, false);
        QCOMPARE(contentHash(*copy), hash);
        QCOMPARE(highWaters(*copy), marks);
        QCOMPARE(historyLines(*copy), history);
        // The copy keeps its closing date, and recording, in force.
        QVERIFY(!errorOf([&] {
                     copy->write(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total) VALUES (?, ?, ?, ?)"),
                                 {9100, QStringLiteral("2023-06-01"), QStringLiteral("Late"), 1});
                 }).isEmpty());
        qint64 id = 0;
        QVERIFY_DB(id = copy->insert(QStringLiteral("INSERT INTO Accounts (AccName) VALUES (?)"), {QStringLiteral("New")},
                                     QStringLiteral("AccID")));
        // The new account takes the source's high-water mark plus one. For example, if the
        // sample's top account was N and was deleted, the mark is still N and the new identity is
        // N + 1, not a reuse of N.
        QCOMPARE(id, marks.at(0) + 1);
    }
}

// A server's DATE holds days only: a date stored in another form goes as
// the day it names, or as no date, and the copy says so for each.
void tst_BooksCopy::datesInOtherFormsGoAsTheirDays()
{
    if (!TestServerDb::serverGiven())
        QSKIP(TestServerDb::SkipReason);
    QVERIFY_DB(AdminTool::create(Source, m_dir->filePath(QStringLiteral("source"))));
    TEngineDatabase &db = TEngineDatabase::forAlias(Source);
    // The first two values are days written in other forms, the third names no day, and the last
    // is already a plain day.
    for (const char *date : {"2024-3-2", "2024-03-02 18:30", "soon", "2024-03-04"})
        QVERIFY_DB(db.write(QStringLiteral("INSERT INTO Expenses (DocDate, Amount) VALUES (?, 1)"),
                            {QString::fromLatin1(date)}));
    const QString server = newPlace(QStringLiteral("server"), {});
    QVERIFY(!server.isEmpty());

    BooksCopy::TCopyResult r;
    QVERIFY_DB(r = BooksCopy::copy(Source, server));
    // Records 1 to 3 follow the insert order. The fourth is already a plain day, so it gets no
    // note.
    QCOMPARE(r.dateNotes,
             (QStringList{QStringLiteral("Expenses.db, record 1: the field DocDate holds '2024-3-2', copied as the day "
                                         "2024-03-02"),
                          QStringLiteral("Expenses.db, record 2: the field DocDate holds '2024-03-02 18:30', copied as "
                                         "the day 2024-03-02"),
                          QStringLiteral("Expenses.db, record 3: the field DocDate holds 'soon', which names no day: "
                                         "copied as an empty date")}));
    const std::unique_ptr<TEngineDatabase> copy = TEngineDatabase::openPlace(server, false);
    // The server's dates are cast to text, so the check sees the stored day itself.
    QSqlQuery q = copy->run(QStringLiteral("SELECT CAST(DocDate AS text) FROM Expenses ORDER BY Id"));
    QStringList days;
    while (q.next())
        days << (q.isNull(0) ? QStringLiteral("null") : q.value(0).toString());
    QCOMPARE(days, (QStringList{"2024-03-02", "2024-03-02", "null", "2024-03-04"}));
}

void tst_BooksCopy::refuses_data()
{
    QTest::addColumn<QString>("kind");     // of the place copied to
    // "@to " writes into books first created at the place copied to. "@src " writes into the
    // source. An empty fixture writes nothing.
    QTest::addColumn<QString>("fixture");  // written into the source (@src) or the place copied to (@to)
    QTest::addColumn<QString>("to");       // @place: the new place; else as given
    QTest::addColumn<QString>("message");  // part of the refusal

    for (const char *kind : {"sqlite", "server"}) {
        QTest::addRow("books that hold a record, %s", kind)
            << kind << "@to INSERT INTO ExpTypes (ExpType) VALUES ('Mine')"
            << "@place" << "copy refused: the books of @place are not empty (ExpTypes.db holds records)";
        // 1E15 is refused as an amount, which is why fillSource stores the double just below it as
        // the largest amount.
        QTest::addRow("an amount that does not fit, %s", kind)
            << kind << "@src INSERT INTO AccTrans (AccID, Increase) VALUES (1, 1e15)"
            << "@place" << "AccTrans.db, record 1: the field Increase holds 1E15, which is not an amount";
    }
    // 51 characters is one more than the 50 the message names as a server column's limit.
    QTest::newRow("a text longer than a server's column")
        << "server" << "@src INSERT INTO ExpTypes (ExpType) VALUES ('" + QString(51, QLatin1Char('x')) + "')"
        << "@place" << "ExpTypes.db, record 1: the field ExpType holds 51 characters, more than the 50 a server's column takes";
    // Copying the source alias onto itself.
    QTest::newRow("the same books") << "sqlite" << "" << Source << "copy refused: SRC and SRC are the same books";
    QTest::newRow("no such alias") << "sqlite" << "" << "NOSUCH" << "TO: \"NOSUCH\" is no alias";
}

// A refused copy says why and leaves the place copied to as it was: no
// books made, and a record there kept alone.
void tst_BooksCopy::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, fixture);
    QFETCH(QString, to);
    QFETCH(QString, message);
    if (kind == QLatin1String("server") && !TestServerDb::serverGiven())
        QSKIP(TestServerDb::SkipReason);
    QVERIFY_DB(AdminTool::create(Source, m_dir->filePath(QStringLiteral("source"))));
    const QString place = newPlace(kind, QStringLiteral("target"));
    QVERIFY(!place.isEmpty());
    std::unique_ptr<TEngineDatabase> target;
    // Only the "@to" case makes books at the place and keeps them open, so target is set only
    // then.
    if (fixture.startsWith(QLatin1String("@to "))) {
        QVERIFY_DB(TEngineDatabase::createBooks(place));
        QVERIFY_DB(target = TEngineDatabase::openPlace(place, false));
        QVERIFY_DB(target->change(fixture.mid(4), {}));
    } else if (fixture.startsWith(QLatin1String("@src "))) {
        QVERIFY_DB(TEngineDatabase::forAlias(Source).change(fixture.mid(5), {}));
    }
    if (to == QLatin1String("@place"))
        to = place;
    // When books exist at the place, the refusal names them by their own description rather than
    // the raw path or uri.
    const QString shownPlace = target ? target->describe() : place;
    message.replace(QLatin1String("@place"), shownPlace);

    const QString error = errorOf([&to] { BooksCopy::copy(Source, to); });
    QVERIFY2(error.contains(message), qPrintable(error));
    if (target) {
        // The fixture's single ExpTypes record is the only record there. The expected list puts it
        // fourth, relying on the catalog order Accounts, AccTrans, Expenses, ExpTypes, Purchases,
        // Sales.
        QCOMPARE(counts(*target), (QList<qint64>{0, 0, 0, 1, 0, 0}));
    } else if (kind == QLatin1String("sqlite")) {
        // With no books made first, a refused SQLite copy must not even create the file.
        QVERIFY(!QFileInfo::exists(place));
    } else {
        const std::unique_ptr<TEngineDatabase> untouched = TEngineDatabase::openPlace(place, true);
        // A refused server copy must leave the database without any of the engine's tables.
        QCOMPARE(AdminTool::tablesPresent(*untouched), 0);
    }
}

void tst_BooksCopy::mismatchIsAnErrorAndNothingIsKept_data()
{
    QTest::addColumn<QString>("kind");
    // Each fault adds 0.01 to every Sales Total as it is inserted, so sums in the place copied to
    // differ from the source.
    QTest::addColumn<QStringList>("fault");  // statements that make the place copied to change what it stores

    QTest::newRow("sqlite") << "sqlite"
                            << QStringList{"CREATE TRIGGER skew AFTER INSERT ON Sales BEGIN UPDATE Sales SET Total ="
                                           " Total + 0.01 WHERE SeqNo = new.SeqNo; END"};
    QTest::newRow("server") << "server"
                            << QStringList{"CREATE FUNCTION skew() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                                           " NEW.total := NEW.total + 0.01; RETURN NEW; END $$",
                                           "CREATE TRIGGER skew BEFORE INSERT ON sales FOR EACH ROW EXECUTE FUNCTION skew()"};
}

// Books that store something else than they were given: the check by sums
// finds it, the tool fails naming the table and the sum, and the copy is
// rolled back.
void tst_BooksCopy::mismatchIsAnErrorAndNothingIsKept()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, fault);
    if (kind == QLatin1String("server") && !TestServerDb::serverGiven())
        QSKIP(TestServerDb::SkipReason);
    QVERIFY_DB(AdminTool::create(Source, m_dir->filePath(QStringLiteral("source"))));
    QVERIFY_DB(AdminTool::sample(Source));
    const QString place = newPlace(kind, QStringLiteral("target"));
    QVERIFY(!place.isEmpty());
    // The books are made first so the fault can be put on the Sales table before the copy writes
    // into it.
    QVERIFY_DB(TEngineDatabase::createBooks(place));
    {
        const std::unique_ptr<TEngineDatabase> target = TEngineDatabase::openPlace(place, false);
        for (const QString &sql : fault)
            QVERIFY_DB(target->change(sql, {}));
    }
    // This process's connections close before the tool opens the same books on its own.
    TEngineDatabase::closeAll();

    const TRun tool = runTool({QStringLiteral("copy"), Source, place});
    // Exit code 1 means the copy ran but failed its check.
    QCOMPARE(tool.exitCode, 1);
    QVERIFY2(tool.err.contains(QStringLiteral("so it was not kept:\nSales.DB: the sum of Total is ")),
             qPrintable(tool.err));
    // Only tables whose sums differ are listed, so AccTrans, which the trigger does not touch,
    // must be absent.
    QVERIFY2(!tool.err.contains(QLatin1String("\nAccTrans.db")), qPrintable(tool.err));
    const std::unique_ptr<TEngineDatabase> target = TEngineDatabase::openPlace(place, true);
    // All tables are empty again, so the inserted rows were rolled back and only the trigger
    // remains.
    QCOMPARE(counts(*target), (QList<qint64>{0, 0, 0, 0, 0, 0}));
}

void tst_BooksCopy::historyAndClosingFromTheTool_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("SQLite") << "sqlite";
    QTest::newRow("server") << "server";
}

// close and history as a script runs them: the closing date is obeyed by
// any writer and recorded; history lists, filters and marks undone entries;
// wrong arguments are a usage error that changes nothing.
void tst_BooksCopy::historyAndClosingFromTheTool()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("server") && !TestServerDb::serverGiven())
        QSKIP(TestServerDb::SkipReason);
    const QString place = newPlace(kind, QStringLiteral("books"));
    QVERIFY2(!place.isEmpty(), "no database on the test server");
    QVERIFY_DB(AdminTool::create(Source, place));
    TEngineDatabase &db = TEngineDatabase::forAlias(Source);
    const QString sale = QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total) VALUES (?, ?, ?, ?)");
    // The sale is added with one total and then changed, and the change is undone. This gives
    // history entries of each kind: added, changed and undone.
    QVERIFY_DB(db.write(sale, {1010, QStringLiteral("2024-03-02"), QStringLiteral("Ann"), 4125}));
    QVERIFY_DB(db.change(QStringLiteral("UPDATE Sales SET Total = 412.5 WHERE Id = 1010"), {}));
    {
        TBooksHistory history(db);
        QVERIFY_DB(history.undo(history.lastUndoable()));
    }

    const QStringList alias{QStringLiteral("--alias"), Source};
    TRun run = runTool(QStringList{QStringLiteral("close"), QStringLiteral("2024-03-31")} + alias);
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(QStringLiteral("Closed the books ")) &&
                 run.out.endsWith(QStringLiteral(" up to 2024-03-31\n")),
             qPrintable(run.out + run.err));
    // A write dated on the closing day is refused, so the closing date covers that day itself.
    const QString refused = errorOf([&] { db.write(sale, {1011, QStringLiteral("2024-03-31"), QStringLiteral("Bo"), 1}); });
    QVERIFY2(refused.startsWith(QStringLiteral("The books are closed up to ")), qPrintable(refused));
    // Deleting a sale dated before the closing day is refused too, so the rule holds for deletes
    // as well as inserts.
    QVERIFY(errorOf([&] { db.change(QStringLiteral("DELETE FROM Sales WHERE Id = 1010"), {}); }).startsWith(
        QStringLiteral("The books are closed up to ")));
    // A sale dated the day after the closing day is still accepted.
    QVERIFY_DB(db.write(sale, {1012, QStringLiteral("2024-04-01"), QStringLiteral("Cy"), 2}));

    run = runTool(QStringList{QStringLiteral("history"), QStringLiteral("--table"), QStringLiteral("sales")} + alias);
    QCOMPARE(run.exitCode, 0);
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The lines are listed newest first. The undone change keeps its entry but is marked
    // "(undone)", and the undo is listed as an entry of its own.
    const QStringList expected{QStringLiteral("Sale 1012 added"), QStringLiteral("Undo: Sale 1010: Total 412.5 \u2192 4125"),
                               QStringLiteral("Sale 1010: Total 4125 \u2192 412.5 (undone)"), QStringLiteral("Sale 1010 added")};
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).endsWith(QStringLiteral("  ") + db.recordedWho() + QStringLiteral("  ") + expected.at(i)),
                 qPrintable(lines.at(i)));

    // "none" opens the books again, after which the sale refused earlier can be stored.
    run = runTool(QStringList{QStringLiteral("close"), QStringLiteral("none")} + alias);
    QVERIFY2(run.exitCode == 0 && run.out.endsWith(QStringLiteral(" again\n")), qPrintable(run.out + run.err));
    QVERIFY_DB(db.write(sale, {1011, QStringLiteral("2024-03-31"), QStringLiteral("Bo"), 1}));
    run = runTool(QStringList{QStringLiteral("history"), QStringLiteral("--table"), QStringLiteral("closing")} + alias);
    lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The closing table shows both the closing and the reopening, newest first.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).contains(QStringLiteral("Books opened again (they were closed up to ")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("Books closed up to ")), qPrintable(lines.at(1)));
    run = runTool(QStringList{QStringLiteral("history"), QStringLiteral("--from"), QStringLiteral("2000-01-01"),
                              QStringLiteral("--to"), QStringLiteral("2000-12-31")} + alias);
    // A date range with no entries gives this message rather than empty output.
    QCOMPARE(run.out, QStringLiteral("No changes recorded that pass the filter\n"));

    // An impossible date, a missing date, an unknown table and a date that is not a day must each
    // give exit code 2.
    for (const QStringList &wrong : {QStringList{QStringLiteral("close"), QStringLiteral("2024-02-30")},
                                     QStringList{QStringLiteral("close")},
                                     QStringList{QStringLiteral("history"), QStringLiteral("--table"), QStringLiteral("Nope")},
                                     QStringList{QStringLiteral("history"), QStringLiteral("--from"), QStringLiteral("May")}}) {
        run = runTool(wrong + alias);
        QVERIFY2(run.exitCode == 2, qPrintable(wrong.join(QLatin1Char(' ')) + QStringLiteral(": ") + run.err));
    }
    // The closing date stays cleared, so none of the wrong commands changed it.
    QVERIFY(TBooksHistory(db).closingDate().isNull());
}

QTEST_GUILESS_MAIN(tst_BooksCopy)
#include "tst_bookscopy.moc"
