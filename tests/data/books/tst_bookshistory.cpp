#include "BooksHistory.h"
#include "EngineDatabase.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "TestAlias.h"
#include "TestEngines.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>

namespace {

TEngineDatabase &db()
{
    return TEngineDatabase::forAlias(QStringLiteral("ARD"));
}

const QString InsertSale = QStringLiteral(
    "INSERT INTO Sales (Id, DocDate, Customer, SalesMan, Total, Remarks, AccID) VALUES (?, ?, ?, ?, ?, ?, ?)");
const QString InsertTrans =
    QStringLiteral("INSERT INTO AccTrans (DocDate, \"transaction\", Increase, Decrease, Remarks, AccID) VALUES (?, ?, ?, ?, ?, ?)");

// Stores a sale as the program does (a write of its own) and gives its
// stored record's identity.
qint64 storeSale(int invoice, const QString &day, double total)
{
    return db().insert(InsertSale, {invoice, day, QStringLiteral("Ann"), QString(), total, QString(), 1},
                       QStringLiteral("SeqNo"));
}

// A second program writing the books while the test's runs: it stores a
// sale after another, each its own transaction, until it is killed.
int postForever(const QString &place)
{
    std::unique_ptr<TEngineDatabase> books = TEngineDatabase::openPlace(place, false);
    QTextStream out(stdout);
    for (int i = 1;; ++i) {
        books->insert(InsertSale, {i, QStringLiteral("2026-05-01"), QStringLiteral("Bob"), QString(), i, QString(), 1},
                      QStringLiteral("SeqNo"));
        if (i == 1) {
            out << "posting" << Qt::endl;
        }
    }
}

} // namespace

// The history the books keep of every change, the undo of any of it, and
// the closing date, on both kinds of books: what the program writes through
// the engine and what another program writes in plain SQL.
class tst_BooksHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;

    QList<THistoryEntry> newest(int count = 50)
    {
        TBooksHistory h(db());
        return h.entries({}, 0, count);
    }

    QString describeNewest()
    {
        TBooksHistory h(db());
        const QList<THistoryEntry> e = h.entries({}, 0, 1);
        return e.isEmpty() ? QString() : h.describe(e.first());
    }

    QString day(const QDate &d) { return FieldText::formatDate(d, FormatSettings()); }

private Q_SLOTS:
    void initTestCase_data() { TestEngines::addRows(); }
    void init()
    {
        TEST_ENGINE_AVAILABLE();
        FormatSettings() = TFormatSettings();
        m_alias = std::make_unique<TestAlias>();
        QVERIFY(db().historyInForce());
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));
        m_alias->exec(QStringLiteral("INSERT INTO ExpTypes (ExpType) VALUES ('Electricity')"));
    }
    void cleanup()
    {
        TEngineDatabase::closeAll();
        m_alias.reset();
    }

    // Each write of the program is one entry, by this desk, with the
    // record's values before and after; a transfer's two records are one
    // entry; an update that changes nothing is no change; another program's
    // changes are recorded as made outside Ardentry.
    void recordsEveryChange()
    {
        qint64 sale = 0;
        QVERIFY_DB(sale = storeSale(1010, QStringLiteral("2026-05-02"), 4125));
        QVERIFY_DB(db().change(QStringLiteral("UPDATE Sales SET Total = ? WHERE SeqNo = ?"), {412.5, sale}));
        QCOMPARE(describeNewest(), QStringLiteral("Sale 1010: Total 4125 \u2192 412.5"));
        const qsizetype entries = newest().size();
        QVERIFY_DB(db().change(QStringLiteral("UPDATE Sales SET Total = ? WHERE SeqNo = ?"), {412.5, sale}));
        QCOMPARE(newest().size(), entries);

        QVERIFY_DB({
            db().startTransaction();
            db().insert(InsertTrans, {QStringLiteral("2026-05-03"), QStringLiteral("To bank"), 0, 250, QString(), 1},
                        QStringLiteral("Id"));
            db().insert(InsertTrans, {QStringLiteral("2026-05-03"), QStringLiteral("To bank"), 250, 0, QString(), 2},
                        QStringLiteral("Id"));
            db().commit();
        });
        QCOMPARE(describeNewest(), QStringLiteral("Transfer of 250 from Cash to Bank added"));

        // Every digit of an amount is kept.
        QVERIFY_DB(storeSale(1011, QStringLiteral("2026-05-04"), 0.1 + 0.2));
        QCOMPARE(newest(1).first().changes.first().after.value(QStringLiteral("Total")).toDouble(), 0.1 + 0.2);

        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Amount, AccID, ExpType) VALUES ('2026-05-05', 80, 1, 1)"));
        m_alias->exec(QStringLiteral("DELETE FROM Expenses"));
        const QList<THistoryEntry> all = newest();
        const THistoryEntry &deleted = all.first();
        QVERIFY(deleted.outside);
        QVERIFY2(TBooksHistory::whoText(deleted).startsWith(QStringLiteral("outside Ardentry")),
                 qPrintable(TBooksHistory::whoText(deleted)));
        QCOMPARE(describeNewest(), QStringLiteral("Expense of 80 (Electricity) deleted"));

        const THistoryEntry &edited = all.at(4);
        QVERIFY(!edited.outside);
        QCOMPARE(edited.who, db().recordedWho());
        QCOMPARE(edited.kind, QStringLiteral("change"));
        QCOMPARE(edited.changes.size(), 1);
        QCOMPARE(edited.changes.first().action, QStringLiteral("update"));
        QCOMPARE(edited.changes.first().key, sale);
        QCOMPARE(edited.changes.first().before.value(QStringLiteral("Total")).toDouble(), 4125.0);
        QVERIFY(qAbs(edited.made.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // One record's history, by its key.
        TBooksHistory h(db());
        THistoryFilter one;
        one.table = QStringLiteral("Sales");
        one.key = sale;
        const QList<THistoryEntry> ofSale = h.entries(one, 0, 10);
        QCOMPARE(ofSale.size(), 2);
        QCOMPARE(h.describe(ofSale.last()), QStringLiteral("Sale 1010 added"));
        THistoryFilter expenses;
        expenses.table = QStringLiteral("Expenses");
        QCOMPARE(h.entries(expenses, 0, 10).size(), 2);
    }

    // An undo writes the values before back only where the records still
    // hold the values after, whole or not at all; it is itself an entry, and
    // undoing it redoes the change.
    void undoAndRedo()
    {
        qint64 sale = 0;
        QVERIFY_DB(sale = storeSale(1010, QStringLiteral("2026-05-02"), 4125));
        QVERIFY_DB(db().change(QStringLiteral("UPDATE Sales SET Total = ? WHERE SeqNo = ?"), {412.5, sale}));
        TBooksHistory h(db());
        const qint64 edit = h.lastUndoable();
        QVERIFY(edit > 0);
        QVERIFY_DB(h.undo(edit));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Total FROM Sales WHERE SeqNo = ?"), {sale}).toDouble(), 4125.0);
        QCOMPARE(describeNewest(), QStringLiteral("Undo: Sale 1010: Total 412.5 \u2192 4125"));
        QVERIFY(!h.inEffect(edit));
        QCOMPARE(h.lastUndoable(), h.entries({}, edit, 1).first().id);  // the sale's insert
        QVERIFY_DB_ERROR(h.undo(edit), QStringLiteral("Nothing was undone: this change was undone already"));

        const qint64 undo = h.lastRedoable();
        QVERIFY(undo > edit);
        QVERIFY_DB(h.undo(undo));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Total FROM Sales WHERE SeqNo = ?"), {sale}).toDouble(), 412.5);
        QVERIFY(h.inEffect(edit));
        QCOMPARE(h.lastRedoable(), 0);

        // Another desk changes the sale: the edit can no longer be undone,
        // and the message says what changed since.
        m_alias->exec(QStringLiteral("UPDATE Sales SET Total = 400 WHERE SeqNo = ?"), {sale});
        QString refusal;
        try {
            h.undo(edit);
        } catch (const EUndoRefused &e) {
            refusal = e.message();
        }
        QVERIFY2(refusal.startsWith(QStringLiteral("Nothing was undone: Sale 1010 was changed since, by outside Ardentry")),
                 qPrintable(refusal));
        QVERIFY2(refusal.endsWith(QStringLiteral("(Total 412.5 \u2192 400)")), qPrintable(refusal));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Total FROM Sales WHERE SeqNo = ?"), {sale}).toDouble(), 400.0);

        // A deleted transfer comes back whole, with its identities, and the
        // balances are as before.
        qint64 from = 0;
        qint64 to = 0;
        QVERIFY_DB({
            db().startTransaction();
            from = db().insert(InsertTrans, {QStringLiteral("2026-05-03"), QStringLiteral("To bank"), 0, 250, QString(), 1},
                               QStringLiteral("Id"));
            to = db().insert(InsertTrans, {QStringLiteral("2026-05-03"), QStringLiteral("To bank"), 250, 0, QString(), 2},
                             QStringLiteral("Id"));
            db().commit();
        });
        QVERIFY_DB({
            db().startTransaction();
            db().change(QStringLiteral("DELETE FROM AccTrans WHERE Id = ?"), {from});
            db().change(QStringLiteral("DELETE FROM AccTrans WHERE Id = ?"), {to});
            db().commit();
        });
        QCOMPARE(describeNewest(), QStringLiteral("Transfer of 250 from Cash to Bank deleted"));
        QVERIFY_DB(h.undo(h.lastUndoable()));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM AccTrans WHERE Id IN (?, ?)"), {from, to}).toInt(), 2);
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT sum(Increase) - sum(Decrease) FROM AccTrans WHERE AccID = 2"))
                     .toDouble(),
                 250.0);
        QVERIFY(db().keptBalances().differences().isEmpty());

        // A deleted sale whose invoice number another sale took since does
        // not come back; nothing of the undo is written.
        QVERIFY_DB(db().change(QStringLiteral("DELETE FROM Sales WHERE SeqNo = ?"), {sale}));
        const qint64 deletion = h.lastUndoable();
        QVERIFY_DB(storeSale(1010, QStringLiteral("2026-05-06"), 5));
        QVERIFY_DB_ERROR(h.undo(deletion),
                         QStringLiteral("Nothing was undone: Sale 1010 cannot come back, its number 1010 is now another"
                                        " record's"));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 1);
    }

    // Closed books refuse every change to a record dated on or before the
    // closing date, from the program, from another program's SQL, and from
    // an undo; records after it go on as before. Moving the date is a
    // change the history keeps.
    void closingDate()
    {
        qint64 early = 0;
        qint64 late = 0;
        QVERIFY_DB(early = storeSale(1, QStringLiteral("2025-12-31"), 10));
        QVERIFY_DB(late = storeSale(2, QStringLiteral("2026-01-01"), 20));
        QVERIFY_DB(db().change(QStringLiteral("UPDATE Sales SET Total = 11 WHERE SeqNo = ?"), {early}));
        TBooksHistory h(db());
        const qint64 edit = h.lastUndoable();
        QVERIFY_DB(h.setClosingDate(QDate(2025, 12, 31)));
        QCOMPARE(h.closingDate(), QDate(2025, 12, 31));
        QCOMPARE(describeNewest(), QStringLiteral("Books closed up to %1").arg(day(QDate(2025, 12, 31))));

        const QString closed =
            QStringLiteral("The books are closed up to %1: a record dated on or before that day cannot be added, changed"
                           " or deleted")
                .arg(day(QDate(2025, 12, 31)));
        QVERIFY_DB_ERROR(storeSale(3, QStringLiteral("2025-12-31"), 30), closed);
        QVERIFY_DB_ERROR(db().change(QStringLiteral("UPDATE Sales SET Total = 12 WHERE SeqNo = ?"), {early}), closed);
        QVERIFY_DB_ERROR(db().change(QStringLiteral("DELETE FROM Sales WHERE SeqNo = ?"), {early}), closed);
        QVERIFY_DB_ERROR(db().change(QStringLiteral("UPDATE Sales SET DocDate = '2025-06-01' WHERE SeqNo = ?"), {late}),
                         closed);
        QVERIFY_DB_ERROR(h.undo(edit), closed);
        QVERIFY_DB(db().change(QStringLiteral("UPDATE Sales SET Total = 21 WHERE SeqNo = ?"), {late}));
        QVERIFY_DB(storeSale(4, QStringLiteral("2026-01-01"), 40));

        // Another program obeys too, on SQLite in any form of a date that
        // names the day.
        QStringList days{QStringLiteral("2025-12-31")};
        if (m_alias->kind() == TEngineKind::SQLite)
            days << QStringLiteral("2025-12-1") << QStringLiteral("2025-12-31 23:59") << QStringLiteral("2024-1-5T10:00Z");
        for (const QString &d : days) {
            QSqlQuery q(m_alias->fixture());
            q.prepare(QStringLiteral("INSERT INTO Expenses (DocDate, Amount) VALUES (?, 1)"));
            q.addBindValue(d);
            QVERIFY2(!q.exec(), qPrintable(d));
            QVERIFY2(q.lastError().text().contains(QStringLiteral("The books are closed up to")),
                     qPrintable(q.lastError().text()));
        }
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Amount) VALUES ('2026-01-01', 1)"));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Expenses")).toInt(), 1);

        QVERIFY_DB(h.setClosingDate(QDate(2025, 6, 30)));
        QCOMPARE(describeNewest(), QStringLiteral("Closing date moved from %1 to %2")
                                       .arg(day(QDate(2025, 12, 31)), day(QDate(2025, 6, 30))));
        QVERIFY_DB(h.undo(edit));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Total FROM Sales WHERE SeqNo = ?"), {early}).toDouble(), 10.0);
        QVERIFY_DB(h.setClosingDate(QDate()));
        QVERIFY(!h.closingDate().isValid());
        QVERIFY_DB(storeSale(5, QStringLiteral("2020-01-01"), 50));
    }

    // A program killed while it posts leaves each record with its history
    // entry, or neither.
    void killedWhilePosting()
    {
        QProcess poster;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HISTORY_TEST_POSTER"), m_alias->place());
        poster.setProcessEnvironment(env);
        poster.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(poster.waitForStarted());
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += poster.readAllStandardOutput()).contains("posting"),
                                  qPrintable(QString::fromLocal8Bit(said + poster.readAllStandardError())), 20000);
        QTest::qWait(300);
        poster.kill();
        QVERIFY(poster.waitForFinished());
        TEngineDatabase::closeAll();

        const int sales = m_alias->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt();
        QVERIFY(sales > 0);
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM ard_history_changes WHERE TableName = 'Sales'"
                                                " AND Action = 'insert'"))
                     .toInt(),
                 sales);
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Sales s WHERE NOT EXISTS (SELECT 1 FROM"
                                                " ard_history_changes c WHERE c.TableName = 'Sales' AND c.RecordKey = s.SeqNo)"))
                     .toInt(),
                 0);
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM ard_history_changes c WHERE NOT EXISTS (SELECT 1"
                                                " FROM ard_history_entries e WHERE e.EntryID = c.EntryID)"))
                     .toInt(),
                 0);
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM ard_history_entries e WHERE NOT EXISTS (SELECT 1"
                                                " FROM ard_history_changes c WHERE c.EntryID = e.EntryID)"))
                     .toInt(),
                 0);
        if (m_alias->kind() == TEngineKind::SQLite)
            QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM ard_history_open")).toInt(), 0);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("HISTORY_TEST_POSTER")) {
        try {
            return postForever(qEnvironmentVariable("HISTORY_TEST_POSTER"));
        } catch (const EDatabaseError &e) {
            QTextStream(stderr) << e.message() << Qt::endl;
            return 1;
        }
    }
    tst_BooksHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bookshistory.moc"
