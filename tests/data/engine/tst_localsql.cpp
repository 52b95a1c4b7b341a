/*
 * Exercises TLocalSql::prepare, which takes a statement written in month-first date style and
 * returns it with each quoted literal lifted into a bound parameter. Date literals compared with a
 * date column become ISO day strings, and Sum becomes ard_sum unless a server dialect is asked
 * for. It also returns a by-the-day variant of the statement, the summed columns and the WHERE
 * clause's date comparisons. init builds a fresh in-memory SQLite connection under one shared
 * name, with the engine's schema and a fixed set of expenses, and cleanup removes it. Some cases
 * only compare the rewritten text, while others run it on SQLite and on a PostgreSQL test server
 * and compare the rows.
 */
#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "LocalSql.h"
#include "PgBackend.h"
#include "SqliteBackend.h"
#include "SqlFunctions.h"
#include "TestAlias.h"
#include "TestEngines.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>

// Prints the driver's message when a step against the database fails.
#define QVERIFY_SQL(q, stmt) QVERIFY2((q).stmt, qPrintable((q).lastError().text()))

namespace {

// init, cleanup and db() all find the test connection through this one name, so each test function
// opens a fresh database under it.
const QString kConnection = QStringLiteral("tst_localsql");

// Called without a dialect; the rows of prepare_data show this default rewriting Sum to ard_sum
// and keeping ORDER BY as written.
TLocalSql prepared(const QString &statement)
{
    return TLocalSql::prepare(statement, &EngineCatalog::isDateColumn);
}

// A few expenses around the week of Saturday 9 to Friday 15 March 2024.
bool insertExpenses(QSqlQuery &q)
{
    struct Expense
    {
        const char *date;  // ISO, as the engine stores it; null for no date
        double amount;
        int expType;
        const char *remarks;
    };
    // Worked totals for the week 9 to 15 March: type 1 gets 10 + 1000 = 1010 and type 2 gets 100,
    // while the 8th and the 16th fall outside. With no date filter, type 1 gets 1 + 10 + 1000 + 20
    // = 1031 and type 2 gets 100 + 10000 + 7 + 100000 = 110107, the undated row included.
    const Expense rows[] = {
        {"2024-03-08", 1, 1, "day before"},
        {"2024-03-09", 10, 1, "first day"},
        {"2024-03-12", 100, 2, "O'Brien"},
        {"2024-03-15", 1000, 1, "last day"},
        {"2024-03-16", 10000, 2, "day after"},
        {"2023-03-12", 7, 2, "a year earlier"},
        {"2024-09-03", 20, 1, "day and month swapped"},
        {nullptr, 100000, 2, "'); DROP TABLE Sales; --"},
    };
    // The statement is prepared once and reused for every row. Any failure returns false so that
    // the caller can print q.lastError().
    if (!q.prepare(
            QStringLiteral("INSERT INTO Expenses (DocDate, Amount, ExpType, Remarks, AccID) VALUES (?, ?, ?, ?, 1)")))
        return false;
    for (const Expense &e : rows) {
        // A null date is bound as a null string variant, so DocDate is stored as NULL.
        q.addBindValue(e.date ? QVariant(QString::fromLatin1(e.date)) : QVariant(QMetaType(QMetaType::QString)));
        q.addBindValue(e.amount);
        q.addBindValue(e.expType);
        q.addBindValue(QString::fromLatin1(e.remarks));
        // The four addBindValue calls fill the four positional placeholders; exec consumes them,
        // so the next row binds afresh.
        if (!q.exec())
            return false;
    }
    return true;
}

} // namespace

class tst_LocalSql : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void prepare_data();
    void prepare();
    void invalidDate_data();
    void invalidDate();
    void unterminatedQuote_data();
    void unterminatedQuote();
    void selectsRows_data();
    void selectsRows();
    void dialect_data();
    void dialect();
    void serverDialect_data();
    void serverDialect();
    void normalizedReadsDatesByTheirDay();

private:
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection); }
};

// A fresh in-memory database with the engine's schema and the expenses.
void tst_LocalSql::init()
{
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    d.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY2(d.open(), qPrintable(d.lastError().text()));
    // The QSQLITE driver's handle() is a QVariant holding the sqlite3 pointer, so constData is
    // read as a pointer to that pointer. SqlFunctions is installed on it before any schema or
    // query runs.
    SqlFunctions::install(*static_cast<sqlite3 *const *>(d.driver()->handle().constData()));
    QSqlQuery q(d);
    for (const QString &s : EngineCatalog::createStatements())
        QVERIFY_SQL(q, exec(s));

    // The expenses need the Expenses table that the create statements above have just made.
    QVERIFY2(insertExpenses(q), qPrintable(q.lastError().text()));
}

void tst_LocalSql::cleanup()
{
    {
        // Passing false finds the connection without reopening it. The inner scope destroys this
        // handle before removeDatabase, which Qt requires while the connection is still
        // referenced.
        QSqlDatabase d = QSqlDatabase::database(kConnection, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

void tst_LocalSql::prepare_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");

    // head and preparedHead differ only in Sum becoming ard_sum, which is the one change the
    // rewriter makes outside literals here.
    const QString head = QStringLiteral("select ExpType,Sum(Amount) as Amount From Expenses Where ");
    const QString preparedHead = QStringLiteral("select ExpType,ard_sum(Amount) as Amount From Expenses Where ");
    const QString tail = QStringLiteral(" Group By ExpType");
    // Expected parameters are plain strings, not QDate values, which prepare() checks by type.
    const auto iso = [](const char *s) { return QVariant(QString::fromLatin1(s)); };

    // Literals are read month first: '03/09/2024' is 9 March, bound as "2024-03-09", and each
    // literal becomes one ? in order.
    QTest::newRow("period range, slash separator")
        << head + QStringLiteral("DocDate >= '03/09/2024' AND DocDate <= '03/15/2024'") + tail
        << preparedHead + QStringLiteral("DocDate >= ? AND DocDate <= ?") + tail
        << QVariantList{iso("2024-03-09"), iso("2024-03-15")};
    QTest::newRow("single day, dot separator")
        << head + QStringLiteral("DocDate = '03.09.2024'") + tail << preparedHead + QStringLiteral("DocDate = ?") + tail
        << QVariantList{iso("2024-03-09")};
    // Unpadded numbers and a two-digit year are accepted: 3-9-24 gives 2024-03-09.
    QTest::newRow("short numbers and year, dash separator")
        << QStringLiteral("DocDate = '3-9-24'") << QStringLiteral("DocDate = ?") << QVariantList{iso("2024-03-09")};
    QTest::newRow("separator of several characters")
        << QStringLiteral("DocDate = '03. 09. 2024'") << QStringLiteral("DocDate = ?")
        << QVariantList{iso("2024-03-09")};
    // The two-digit year pivot: 49 is read as 2049 and 50 as 1950.
    QTest::newRow("two-digit years 49 and 50 on either side of the century")
        << QStringLiteral("DocDate <= '12/31/49' AND DocDate >= '1/1/50'")
        << QStringLiteral("DocDate <= ? AND DocDate >= ?") << QVariantList{iso("2049-12-31"), iso("1950-01-01")};
    QTest::newRow("leap day")
        << QStringLiteral("DocDate = '02/29/2024'") << QStringLiteral("DocDate = ?") << QVariantList{iso("2024-02-29")};
    QTest::newRow("literal before the column")
        << QStringLiteral("'03/15/2024' >= DocDate") << QStringLiteral("? >= DocDate")
        << QVariantList{iso("2024-03-15")};
    // The date column is recognised whether it is table-qualified, double-quoted or lower-case,
    // and with or without spaces around the operator.
    QTest::newRow("qualified, quoted and lower-case columns, every operator")
        << QStringLiteral("e.DocDate <> '12/31/1999' OR \"DocDate\" < '1/2/2000' OR docdate > '1/3/2000' "
                          "OR t.\"DocDate\"='1/4/2000'")
        << QStringLiteral("e.DocDate <> ? OR \"DocDate\" < ? OR docdate > ? OR t.\"DocDate\"=?")
        << QVariantList{iso("1999-12-31"), iso("2000-01-02"), iso("2000-01-03"), iso("2000-01-04")};
    // Only a literal compared with a date column is converted; the same text against Remarks is
    // bound unchanged.
    QTest::newRow("text column keeps a date-like literal as text")
        << QStringLiteral("Remarks = '03/09/2024' AND DocDate = '03/09/2024'")
        << QStringLiteral("Remarks = ? AND DocDate = ?") << QVariantList{iso("03/09/2024"), iso("2024-03-09")};
    // LIKE is not treated as a date comparison, so its pattern is bound as written.
    QTest::newRow("date column not compared: LIKE pattern stays text")
        << QStringLiteral("DocDate LIKE '2024-03%'") << QStringLiteral("DocDate LIKE ?") << QVariantList{iso("2024-03%")};
    QTest::newRow("doubled quote")
        << QStringLiteral("Remarks = 'O''Brien'") << QStringLiteral("Remarks = ?") << QVariantList{iso("O'Brien")};
    QTest::newRow("hostile literal")
        << QStringLiteral("Remarks = '''); DROP TABLE Sales; --'") << QStringLiteral("Remarks = ?")
        << QVariantList{iso("'); DROP TABLE Sales; --")};
    // Quotes inside a double-quoted identifier and inside both kinds of comment are not literals,
    // so the statement comes back unchanged with no parameters.
    QTest::newRow("quotes inside an identifier and a comment are not literals")
        << QStringLiteral("select \"it's\" From Sales -- don't\nWhere Id = 5 /* 'x' */")
        << QStringLiteral("select \"it's\" From Sales -- don't\nWhere Id = 5 /* 'x' */") << QVariantList{};

    // Bare numbers such as 5, 12 and 1 <> 2 are not lifted; only quoted literals become
    // parameters.
    const char *const unchanged[] = {
        "select AccID,( Sum(Increase) - Sum(Decrease) ) as Balance From AccTrans Group by AccID",
        "select ExpType,Sum(Amount) as Amount From Expenses Where 1 <> 2 Group By ExpType",
        "Select Max(ID) as MaxID From Sales",
        "select * From AccTrans Where AccID = 5 Order By DocDate",
        "select * From Expenses Where ExpType = 12 Order By DocDate",
    };
    // Only Sum changes: it becomes the sum that refuses what is not an amount.
    for (const char *s : unchanged)
        QTest::addRow("no literals: %s", s) << QString::fromLatin1(s)
                                            << QString::fromLatin1(s).replace(QStringLiteral("Sum("), QStringLiteral("ard_sum("))
                                            << QVariantList{};
}

void tst_LocalSql::prepare()
{
    QFETCH(QString, statement);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);

    const TLocalSql out = prepared(statement);
    QCOMPARE(out.sql, sql);
    QCOMPARE(out.params, params);
    // Each parameter must be a string, so a date is never handed to the driver as a QDate.
    for (const QVariant &p : out.params)
        QCOMPARE(p.typeId(), QMetaType::QString);
}

void tst_LocalSql::invalidDate_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("literal");

    const auto row = [](const char *name, const char *statement, const char *literal) {
        QTest::newRow(name) << QString::fromUtf8(statement) << QString::fromUtf8(literal);
    };
    row("day that does not exist", "DocDate = '02/30/2024'", "02/30/2024");
    row("29 February outside a leap year", "DocDate = '02/29/2023'", "02/29/2023");
    // A first number above 12 fails rather than being reread day first.
    row("day first, read as month 13", "DocDate >= '13/03/2024'", "13/03/2024");
    // ISO order in a literal is refused: only month, day and year are accepted.
    row("ISO order", "DocDate = '2024-03-09'", "2024-03-09");
    row("two numbers", "DocDate = '03/09'", "03/09");
    row("four numbers", "DocDate = '03/09/2024/1'", "03/09/2024/1");
    row("three-digit year", "DocDate = '03/09/202'", "03/09/202");
    row("month spelled", "DocDate = '09-Mar-2024'", "09-Mar-2024");
    row("empty text", "DocDate = ''", "");
    // The message names the failing second literal, even though the first one converts cleanly.
    row("second literal of a range, before the column", "DocDate >= '03/09/2024' AND '03/32/2024' >= DocDate",
        "03/32/2024");
    // The doubled quote is undone before the text is judged, so the message shows a single
    // trailing quote.
    row("quote in the text", "DocDate = '03/09/2024'''", "03/09/2024'");
}

void tst_LocalSql::invalidDate()
{
    QFETCH(QString, statement);
    QFETCH(QString, literal);

    try {
        prepared(statement);
        // Reached only if prepare returns normally. The catch below compares the whole message,
        // literal included.
        QFAIL("no error raised");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid date").arg(literal));
    }
}

void tst_LocalSql::unterminatedQuote_data()
{
    QTest::addColumn<QString>("statement");

    QTest::newRow("literal") << QStringLiteral("select * From Expenses Where Remarks = 'abc");
    // The final '' reads as an escaped quote inside the literal, so the literal never closes.
    QTest::newRow("literal ending in a doubled quote") << QStringLiteral("Remarks = 'abc''");
    QTest::newRow("identifier") << QStringLiteral("select \"Remarks From Expenses");
}

// A quote that never closes leaves no way to tell literal from statement, so
// nothing of it may go on to SQLite.
void tst_LocalSql::unterminatedQuote()
{
    QFETCH(QString, statement);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, prepared(statement));
}

void tst_LocalSql::selectsRows_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("rows");  // columns joined by ",", rows in any order

    const QString head = QStringLiteral("select ExpType,Sum(Amount) as Amount From Expenses Where ");
    const QString tail = QStringLiteral(" Group By ExpType");
    // Each case on SQLite and on the test server.
    const auto newRow = [](const char *name, const QString &statement, const QStringList &rows) {
        // Every case is added twice, the engine kind carried as an int, and named with its engine
        // as a prefix.
        for (TEngineKind engine : {TEngineKind::SQLite, TEngineKind::PostgreSQL})
            QTest::addRow("%s: %s", engine == TEngineKind::SQLite ? "sqlite" : "postgresql", name)
                << int(engine) << statement << rows;
    };

    newRow("week, both ends included",
           head + QStringLiteral("DocDate >= '03/09/2024' AND DocDate <= '03/15/2024'") + tail,
           {QStringLiteral("1,1010"), QStringLiteral("2,100")});
    newRow("week, dot separator", head + QStringLiteral("DocDate >= '03.09.2024' AND DocDate <= '03.15.2024'") + tail,
           {QStringLiteral("1,1010"), QStringLiteral("2,100")});
    newRow("single day, dash separator", head + QStringLiteral("DocDate = '03-12-2024'") + tail,
           {QStringLiteral("2,100")});
    // 1/1/23 to 12/31/23 keeps only the 2023-03-12 expense: type 2, amount 7.
    newRow("year with a two-digit year", head + QStringLiteral("DocDate >= '1/1/23' AND DocDate <= '12/31/23'") + tail,
           {QStringLiteral("2,7")});
    // A reversed range matches nothing, so no rows are expected, not even empty groups.
    newRow("first day after the last: nothing",
           head + QStringLiteral("DocDate >= '03/15/2024' AND DocDate <= '03/09/2024'") + tail, {});
    // There is no date condition, so the undated 100000 counts toward type 2: 110107.
    newRow("all dates, undated included", head + QStringLiteral("1 <> 2") + tail,
           {QStringLiteral("1,1031"), QStringLiteral("2,110107")});
    newRow("doubled quote matches the stored quote",
           QStringLiteral("select ExpType, Remarks From Expenses Where Remarks = 'O''Brien'"),
           {QStringLiteral("2,O'Brien")});
    newRow("hostile literal is only compared",
           QStringLiteral("select ExpType, Remarks From Expenses Where Remarks = '''); DROP TABLE Sales; --'"),
           {QStringLiteral("2,'); DROP TABLE Sales; --")});
}

void tst_LocalSql::selectsRows()
{
    QFETCH(int, engine);
    QFETCH(QString, statement);
    QFETCH(QStringList, rows);

    // On the server: the same expenses in books of its own, and the
    // statement as the engine sends it there.
    std::unique_ptr<TestAlias> server;
    QSqlDatabase books = db();
    // The server case needs the server's own table, so the same expenses are inserted through the
    // fixture connection before the statement runs.
    if (TEngineKind(engine) == TEngineKind::PostgreSQL) {
        if (TestEngines::serverAddress().isEmpty())
            QSKIP("no PostgreSQL test server: ARDENTRY_TEST_PG is not set (scripts/test starts one)");
        server = std::make_unique<TestAlias>(TEngineKind::PostgreSQL);
        books = server->fixture();
        QSqlQuery insert(books);
        QVERIFY2(insertExpenses(insert), qPrintable(insert.lastError().text()));
    }
    // The dialect matches the engine the rows are read from, so the server gets its own rewriting.
    const TLocalSql prep = TLocalSql::prepare(statement, &EngineCatalog::isDateColumn,
                                              TEngineKind(engine) == TEngineKind::PostgreSQL ? TPgBackend::Dialect
                                                                                             : TSqliteBackend::Dialect);
    QSqlQuery q(books);
    QVERIFY_SQL(q, prepare(prep.sql));
    // The parameters are bound in the order the placeholders appear in prep.sql.
    for (const QVariant &p : prep.params)
        q.addBindValue(p);
    QVERIFY_SQL(q, exec());
    QStringList got;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        got << cols.join(QLatin1Char(','));
    }
    // Both lists are sorted because no row order is guaranteed.
    got.sort();
    rows.sort();
    QCOMPARE(got, rows);
    // The Sales table still existing shows that the hostile literal was bound as a value and never
    // ran as SQL.
    QVERIFY2(books.tables().contains(QStringLiteral("Sales"), Qt::CaseInsensitive), "a literal reached the statement");
}

void tst_LocalSql::dialect_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("normalized");  // empty: nothing to read by the day
    QTest::addColumn<QStringList>("summed");
    QTest::addColumn<QString>("days");  // the date comparisons, "op day" joined by ", "; "or" when not all AND

    // No date comparison or date ordering means no by-the-day variant, so normalized is empty,
    // while both summed columns are listed in order.
    QTest::newRow("balances") << QStringLiteral(
        "select AccID,( Sum(Increase) - Sum(Decrease) ) as Balance From AccTrans Group by AccID")
                              << QString() << QStringList{QStringLiteral("Increase"), QStringLiteral("Decrease")}
                              << QString();
    QTest::newRow("period totals") << QStringLiteral(
        "select ExpType,Sum(Amount) as Amount From Expenses Where DocDate >= '03/09/2024' AND "
        "DocDate <= '03/15/2024' Group By ExpType")
                                   << QStringLiteral("select ExpType,ard_sum(Amount) as Amount From Expenses Where "
                                                     "ard_day(DocDate) >= ? AND ard_day(DocDate) <= ? Group By ExpType")
                                   << QStringList{QStringLiteral("Amount")}
                                   << QStringLiteral(">= 2024-03-09, <= 2024-03-15");
    // The OR makes the WHERE clause non-conjunctive, so the days string starts with "or ". A
    // literal written before the column is listed with the operator turned round: '03/09/2024' <
    // DocDate appears as "> 2024-03-09".
    QTest::newRow("the day written first, the comparison turned round")
        << QStringLiteral("select * From Sales Where '03/09/2024' < DocDate OR DocDate = '03/01/2024'")
        << QStringLiteral("select * From Sales Where ? < ard_day(DocDate) OR ard_day(DocDate) = ?") << QStringList{}
        << QStringLiteral("or > 2024-03-09, = 2024-03-01");
    // There is no comparison here, yet ORDER BY DocDate is still wrapped in ard_day, so normalized
    // is not empty.
    QTest::newRow("history") << QStringLiteral("select * From AccTrans Where AccID = 3 Order By DocDate")
                             << QStringLiteral("select * From AccTrans Where AccID = 3 Order By ard_day(DocDate)")
                             << QStringList{} << QString();
    QTest::newRow("a date column only selected stays as stored")
        << QStringLiteral("select DocDate, sum (Amount) From Expenses") << QString()
        << QStringList{QStringLiteral("Amount")} << QString();
    // Every date literal becomes a parameter, but only the top-level WHERE comparisons are listed
    // as days, and that WHERE is all AND, so there is no "or ".
    QTest::newRow("conditional sums: only the WHERE narrows the days")
        << QStringLiteral("select Sum(CASE WHEN DocDate >= '01/01/2024' AND DocDate <= '01/31/2024' THEN Total END) "
                          "as M1, Sum(CASE WHEN NOT DocDate < '02/01/2024' OR DocDate = '12/31/2023' THEN Total END) "
                          "as M2 From Sales Where DocDate >= '01/01/2024' AND DocDate <= '02/29/2024'")
        << QStringLiteral("select ard_sum(CASE WHEN ard_day(DocDate) >= ? AND ard_day(DocDate) <= ? THEN Total END) "
                          "as M1, ard_sum(CASE WHEN NOT ard_day(DocDate) < ? OR ard_day(DocDate) = ? THEN Total END) "
                          "as M2 From Sales Where ard_day(DocDate) >= ? AND ard_day(DocDate) <= ?")
        << QStringList{QStringLiteral("Total"), QStringLiteral("Total")}
        << QStringLiteral(">= 2024-01-01, <= 2024-02-29");
    // Each subquery's comparisons are listed, but together they do not form one AND range, so the
    // list is marked "or".
    QTest::newRow("subqueries: their ranges are theirs, not the statement's")
        << QStringLiteral("select (select Sum(Total) From Sales Where DocDate >= '01/01/2024' AND DocDate <= "
                          "'01/31/2024') as M1, (select Sum(Total) From Sales Where DocDate >= '02/01/2024' AND "
                          "DocDate <= '02/29/2024') as M2")
        << QStringLiteral("select (select ard_sum(Total) From Sales Where ard_day(DocDate) >= ? AND ard_day(DocDate) <= "
                          "?) as M1, (select ard_sum(Total) From Sales Where ard_day(DocDate) >= ? AND "
                          "ard_day(DocDate) <= ?) as M2")
        << QStringList{QStringLiteral("Total"), QStringLiteral("Total")}
        << QStringLiteral("or >= 2024-01-01, <= 2024-01-31, >= 2024-02-01, <= 2024-02-29");
    QTest::newRow("order list ends at LIMIT")
        << QStringLiteral("select * From Sales Order By DocDate, Id Limit 3")
        << QStringLiteral("select * From Sales Order By ard_day(DocDate), Id Limit 3") << QStringList{} << QString();
}

void tst_LocalSql::dialect()
{
    QFETCH(QString, statement);
    QFETCH(QString, normalized);
    QFETCH(QStringList, summed);
    QFETCH(QString, days);

    const TLocalSql out = prepared(statement);
    QCOMPARE(out.normalizedSql, normalized);
    QCOMPARE(out.summedColumns, summed);
    QStringList got;
    for (const TFilterExpr::DateComparison &c : out.dateComparisons)
        got << c.op + QLatin1Char(' ') + c.day.toString(Qt::ISODate);
    // Builds the same shape as the data column: each comparison as "op yyyy-MM-dd", joined by ",
    // ", prefixed with "or " when the comparisons are not all joined by AND.
    QCOMPARE((out.conjunctive ? QString() : QStringLiteral("or ")) + got.join(QStringLiteral(", ")), days);
}

// On a server: sums stay sums, nulls sort as SQLite sorts them, and groups
// come in the order of their keys whichever rows a batch asks for.
void tst_LocalSql::serverDialect_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("sql");

    // With no ORDER BY of its own, an ordering over the GROUP BY keys is appended, with NULLS
    // FIRST as SQLite puts nulls first when ascending.
    QTest::newRow("groups ordered by their keys")
        << QStringLiteral("select AccID,( Sum(Increase) - Sum(Decrease) ) as Balance From AccTrans Group by AccID")
        << QStringLiteral("select AccID,( Sum(Increase) - Sum(Decrease) ) as Balance From AccTrans Group by AccID"
                          " ORDER BY AccID NULLS FIRST");
    // The trailing semicolon is dropped so the appended ORDER BY stays inside the statement, and
    // each grouping key gets its own NULLS FIRST.
    QTest::newRow("period totals, a statement's own semicolon")
        << QStringLiteral("select ExpType,Sum(Amount) as Amount From Expenses Where DocDate >= '03/09/2024' "
                          "Group By ExpType, AccID ;")
        << QStringLiteral("select ExpType,Sum(Amount) as Amount From Expenses Where DocDate >= ? "
                          "Group By ExpType, AccID ORDER BY ExpType NULLS FIRST, AccID NULLS FIRST");
    // A descending term gets NULLS LAST, matching SQLite, where nulls sort lowest.
    QTest::newRow("an order of its own is kept")
        << QStringLiteral("select ExpType, Sum(Amount) From Expenses Group By ExpType Order By 2 desc")
        << QStringLiteral("select ExpType, Sum(Amount) From Expenses Group By ExpType Order By 2 desc NULLS LAST");
    QTest::newRow("history") << QStringLiteral("select * From AccTrans Where AccID = 3 Order By DocDate")
                             << QStringLiteral("select * From AccTrans Where AccID = 3 Order By DocDate NULLS FIRST");
    // Each ORDER BY term is handled separately, and the appended null orderings stop before LIMIT.
    QTest::newRow("each term, up to LIMIT")
        << QStringLiteral("select * From Sales Order By DocDate DESC , Id  Limit 3")
        << QStringLiteral("select * From Sales Order By DocDate DESC NULLS LAST , Id NULLS FIRST  Limit 3");
    // The subquery's ORDER BY ends at its closing parenthesis, so NULLS FIRST goes inside it.
    QTest::newRow("a subquery's order ends at its parenthesis")
        << QStringLiteral("select count(*) from (select * From Sales Order By DocDate) as s")
        << QStringLiteral("select count(*) from (select * From Sales Order By DocDate NULLS FIRST) as s");
}

void tst_LocalSql::serverDialect()
{
    QFETCH(QString, statement);
    QFETCH(QString, sql);
    const TLocalSql out = TLocalSql::prepare(statement, &EngineCatalog::isDateColumn, TPgBackend::Dialect);
    QCOMPARE(out.sql, sql);
    // The server dialect yields no by-the-day statement.
    QVERIFY(out.normalizedSql.isEmpty());
}

// Dates written by other programs: read by the day they name, a period takes
// them in, and a value that names no day passes no period.
void tst_LocalSql::normalizedReadsDatesByTheirDay()
{
    QSqlQuery q(db());
    // Worked result: the 15 March with a time, the unpadded 2024-3-9 and the 12 March with a T and
    // Z fall in the week, while 'not a day' and the bare integer 20240312 do not. Type 1 is 1010 +
    // 2000 + 20000 = 23010 and type 2 is 100 + 200000 = 200100.
    QVERIFY_SQL(q, exec(QStringLiteral("INSERT INTO Expenses (DocDate, Amount, ExpType) VALUES "
                                       "('2024-03-15 18:30:00', 2000, 1), ('2024-3-9', 20000, 1), "
                                       "('2024-03-12T08:00Z', 200000, 2), ('not a day', 2000000, 1), "
                                       "(20240312, 20000000, 2)")));
    const TLocalSql prep = prepared(QStringLiteral(
        "select ExpType,Sum(Amount) as Amount From Expenses Where DocDate >= '03/09/2024' AND DocDate <= "
        "'03/15/2024' Group By ExpType Order By ExpType"));
    // The by-the-day statement takes the same parameters, in the same order, as prep.sql.
    QVERIFY_SQL(q, prepare(prep.normalizedSql));
    for (const QVariant &p : prep.params)
        q.addBindValue(p);
    QVERIFY_SQL(q, exec());
    QStringList got;
    while (q.next())
        got << q.value(0).toString() + QLatin1Char(',') + q.value(1).toString();
    QCOMPARE(got, (QStringList{QStringLiteral("1,23010"), QStringLiteral("2,200100")}));
}

QTEST_GUILESS_MAIN(tst_LocalSql)
#include "tst_localsql.moc"
