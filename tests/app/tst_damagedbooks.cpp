#include "Clock.h"
#include "DMUnit.h"
#include "FormatSettings.h"
#include "ModalAnswer.h"
#include "Startup.h"
#include "TPageControl.h"
#include "TTable.h"
#include "TTrendsChart.h"
#include "TTrendsTab.h"
#include "TestAlias.h"
#include "TestEngines.h"
#include "frmMainUnit.h"
#include "ui_frmMainUnit.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifndef DURABILITY_WRITER
#error "DURABILITY_WRITER must name the built durability_writer executable"
#endif

namespace {

// Ends the whole test program when a case runs longer than it may: a walk
// that never ends must fail the run, not hang it.
class Watchdog
{
public:
    Watchdog(const QString &name, std::chrono::seconds limit) : m_name(name.toUtf8())
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fprintf(stderr, "FAIL: \"%s\" did not end within %lld s\n", m_name.constData(),
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    QByteArray m_name;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

const QDate Today(2026, 12, 10);

// The period texts of Current Month and Current Year on Today, in the
// default regional settings.
const QString MonthFilter = QStringLiteral("DocDate >= '12/1/26' AND DocDate <= '12/31/26'");
const QString YearFilter = QStringLiteral("DocDate >= '1/1/26' AND DocDate <= '12/31/26'");

// Fills the first page of a table with zeros, as a disk that lost a block
// leaves it. The books must not be open in the engine.
void zeroPage(TestAlias &alias, const QString &table)
{
    const qint64 page = alias.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toLongLong();
    const qint64 size = alias.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    QVERIFY(page > 1 && size > 0);
    QFile f(alias.databaseFile());
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek((page - 1) * size));
    QCOMPARE(f.write(QByteArray(size, '\0')), size);
}

} // namespace

// Books that other programs, or other copies of this one, wrote to: each
// case opens them with the real start-up and main window and must end with
// the right figures, or with a message that says what is wrong and where.
class tst_DamagedBooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;

    // Two accounts, a type of expense for this year and another for a type
    // used only long ago: the Expenses Totals of a period never list it.
    void fill()
    {
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));
        m_alias->exec(QStringLiteral("INSERT INTO ExpTypes (ExpType) VALUES ('Rent'), ('Old')"));
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2025-06-01', 2, 1800)"));
    }

private Q_SLOTS:
    void init()
    {
        m_alias = std::make_unique<TestAlias>(TEngineKind::SQLite);
        fill();
        Clock::setTodaySource([] { return Today; });
    }
    void cleanup()
    {
        Startup::finish();
        m_alias.reset();
        Clock::setTodaySource({});
        FormatSettings() = TFormatSettings();
    }

    void opens_data();
    void opens();
    void figuresFromOneMoment_data();
    void figuresFromOneMoment();
};

void tst_DamagedBooks::opens_data()
{
    QTest::addColumn<QStringList>("damage");     // statements run on the books first
    QTest::addColumn<QString>("zeroed");         // a table whose first page is then zeroed
    QTest::addColumn<QStringList>("running");    // statements run once the window shows
    QTest::addColumn<bool>("wholeYear");         // Current Year is chosen after start-up
    QTest::addColumn<QStringList>("figures");    // sales, expenses, purchases, profits; empty: none shown
    QTest::addColumn<QString>("title");          // the one box shown; empty: no box
    QTest::addColumn<QStringList>("message");    // parts of its text

    const QString error = QStringLiteral("Ardentry");
    const QString notStarted = QStringLiteral("Application Error");
    const QString warning = QStringLiteral("Warning");
    const auto sales = [](const QString &rows) { return QStringLiteral("INSERT INTO Sales (Id, DocDate, Total) VALUES ") + rows; };
    const auto figures = [](const char *s, const char *e = "0", const char *p = "0", const char *profit = nullptr) {
        return QStringList{QString::fromLatin1(s), QString::fromLatin1(e), QString::fromLatin1(p),
                           QString::fromLatin1(profit ? profit : s)};
    };
    const auto row = [](const char *name, const QStringList &damage, bool year, const QStringList &figs,
                        const QString &title = {}, const QStringList &message = {}) {
        QTest::newRow(name) << damage << QString() << QStringList() << year << figs << title << message;
    };

    // Dates in other forms are the day they name, everywhere.
    row("datetime() form on the month's last record",
        {sales(QStringLiteral("(1, '2026-12-05', 100), (2, '2026-12-10 00:00:00', 500)"))}, false, figures("600"));
    row("a one-digit day", {sales(QStringLiteral("(1, '2026-12-1', 50), (2, '2026-12-05', 100), (3, '2026-11-30', 9)"))},
        false, figures("150"));
    row("date and time with T on the last record", {sales(QStringLiteral("(1, '2026-12-01', 1), (2, '2026-12-10T08:30', 7)"))},
        false, figures("8"));
    row("counted once over the year",
        {sales(QStringLiteral("(1, '2026-03-01', 1000), (2, '2026-06-30 12:00:00', 5000), (3, '2026-12-05', 79.35), "
                              "(4, '2026-1-5', 0.5), (5, '2025-12-31 23:59', 1000000)"))},
        true, figures("6079.85"));
    row("expenses and purchases by their day",
        {QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2026-12-3 09:00', 1, 30), ('2026-12-09', 1, 1)"),
         QStringLiteral("INSERT INTO Purchases (Id, DocDate, Total) VALUES (1, '2026-12-10 17:45:00.250', 20)")},
        false, figures("0", "31", "20", "-51"));

    // A date that names no day puts its record in no period: the user is
    // told once, after the first Summary, whatever periods follow.
    row("a word names no day", {sales(QStringLiteral("(1, 'abc', 999), (2, '2026-12-05', 100)"))}, true, figures("100"),
        warning, {QStringLiteral("Sales.DB: 1 record"), QStringLiteral("invoice 1"), QStringLiteral("'abc'"),
                  QStringLiteral("ardentry-db check")});
    row("dates that name no day in two journals",
        {sales(QStringLiteral("(7, '2026-02-30', 1), (8, '12/05/2026', 2), (9, ' 2026-12-05', 4), (10, 20261205, 8), "
                              "(11, '2026-12-05', 100)")),
         QStringLiteral("INSERT INTO Expenses (Id, DocDate, ExpType, Amount) VALUES (40, '2026-12-32', 1, 5), "
                        "(41, '2026-12-02', 1, 6)")},
        false, figures("100", "6", "0", "94"), warning,
        {QStringLiteral("Sales.DB: 4 records"), QStringLiteral("invoice 7"), QStringLiteral("'2026-02-30'"),
         QStringLiteral("Expenses.db: 1 record"), QStringLiteral("record 40"), QStringLiteral("'2026-12-32'")});

    // Tables that cannot hold the program's fields end the start-up. The
    // triggers that keep the history name every column, so whoever drops
    // a column drops them first.
    const auto withoutTriggers = [](const char *table, bool closing, const QString &statement) {
        QStringList out;
        for (const char *action : {"insert", "update", "delete"}) {
            out << QStringLiteral("DROP TRIGGER ard_history_%1_%2").arg(QLatin1String(table), QLatin1String(action));
            if (closing)
                out << QStringLiteral("DROP TRIGGER ard_closed_%1_%2").arg(QLatin1String(table), QLatin1String(action));
        }
        return out << statement;
    };
    row("sales without Remarks", withoutTriggers("sales", false, QStringLiteral("ALTER TABLE Sales DROP COLUMN Remarks")),
        false, {}, notStarted, {QStringLiteral("Sales.DB"), QStringLiteral("Remarks")});
    row("sales without Total", withoutTriggers("sales", false, QStringLiteral("ALTER TABLE Sales DROP COLUMN Total")),
        false, {}, notStarted, {QStringLiteral("Sales.DB"), QStringLiteral("Total")});
    row("a sales table of another program",
        {QStringLiteral("DROP TABLE Sales"), QStringLiteral("CREATE TABLE Sales (x INTEGER)")}, false, {}, notStarted,
        {QStringLiteral("Sales.DB"), QStringLiteral("SeqNo")});
    row("expenses without DocDate",
        QStringList{QStringLiteral("DROP INDEX Expenses_Order"), QStringLiteral("DROP INDEX Expenses_Type")} +
            withoutTriggers("expenses", true, QStringLiteral("ALTER TABLE Expenses DROP COLUMN DocDate")),
        false, {}, notStarted, {QStringLiteral("Expenses.db"), QStringLiteral("DocDate")});
    row("an amount column declared as text",
        {QStringLiteral("DROP TABLE Purchases"),
         QStringLiteral("CREATE TABLE Purchases (SeqNo INTEGER PRIMARY KEY, Id INTEGER, DocDate DATE, Supplier TEXT, "
                        "Total TEXT, Remarks TEXT, AccID INTEGER)")},
        false, {}, notStarted, {QStringLiteral("Purchases.DB"), QStringLiteral("Total"), QStringLiteral("TEXT")});
    row("a name column that turns digits into a number",
        {QStringLiteral("DROP TABLE Accounts"), QStringLiteral("CREATE TABLE Accounts (AccID INTEGER PRIMARY KEY, AccName NUMERIC)")},
        false, {}, notStarted, {QStringLiteral("Accounts.db"), QStringLiteral("AccName")});

    // Stored values that do not fit their fields are named, never read as 0:
    // the Summary stops at them, and the figures stay blank while the lists
    // show the period the window shows; one that the opening of the books
    // meets (the balances, over all dates) ends the start-up. The expense
    // totals are a period's: one outside the period is never read.
    const QString olderSale = sales(QStringLiteral("(100, '2019-01-02', 1)"));
    const QString olderExpense = QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2019-01-02', 1, 1)");
    row("text in an expense amount",
        {olderExpense, QStringLiteral("INSERT INTO Expenses (Id, DocDate, ExpType, Amount) VALUES (17, '2026-12-02', 1, 'abc')")},
        false, {}, error, {QStringLiteral("Expenses.db, record 17"), QStringLiteral("Amount"), QStringLiteral("'abc'")});
    row("text in a transaction's increase, summed into a balance",
        {QStringLiteral("INSERT INTO AccTrans (Id, DocDate, AccID, Increase, Decrease) VALUES (1, '2019-01-02', 1, 5, 0), "
                        "(4, '2021-01-02', 1, 'x', 0)")},
        false, {}, notStarted, {QStringLiteral("AccTrans.db, record 4"), QStringLiteral("Increase"), QStringLiteral("'x'")});
    row("an account key beyond 32 bits",
        {QStringLiteral("INSERT INTO AccTrans (Id, DocDate, AccID, Increase, Decrease) VALUES (1, '2026-12-01', 1, 100, 0), "
                        "(2, '2026-12-02', 4294967297, 50, 0)")},
        false, {}, notStarted, {QStringLiteral("AccTrans.db, record 2"), QStringLiteral("AccID"), QStringLiteral("4294967297")});
    row("two sales of 1E308",
        {olderSale, sales(QStringLiteral("(1, '2026-12-02', 1e308), (2, '2026-12-03', 1e308)"))}, false, {}, error,
        {QStringLiteral("Sales.DB, invoice 1"), QStringLiteral("Total"), QStringLiteral("1E308")});
    row("an amount of 1E15", {olderSale, sales(QStringLiteral("(1, '2026-12-02', 1000000000000000)"))}, false, {}, error,
        {QStringLiteral("Sales.DB, invoice 1"), QStringLiteral("Total")});
    row("text in an invoice number", {olderSale, sales(QStringLiteral("('A-7', '2026-12-02', 5)"))}, false, {}, error,
        {QStringLiteral("Sales.DB, stored record 2"), QStringLiteral("Id"), QStringLiteral("'A-7'")});
    row("text in the month's sale total",
        {sales(QStringLiteral("(1, '2026-12-02', 'abc')")),
         QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2026-12-02', 1, 900)")},
        false, {}, error, {QStringLiteral("Sales.DB, invoice 1"), QStringLiteral("'abc'")});
    row("an unreadable record outside the period", {sales(QStringLiteral("(1, '2019-01-02', 'abc'), (2, '2026-12-01', 4)"))},
        false, figures("4"));

    // The bound of 1E15 is a stored amount's: sums and balances beyond it
    // show in the general number format.
    row("amounts just below 1E15",
        {sales(QStringLiteral("(1, '2026-12-02', 999999999999999.9), (2, '2026-12-03', 999999999999999.9)")),
         QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES "
                        "('2026-12-02', 1, 999999999999999.9, 0), ('2026-12-03', 1, 300, 0)")},
        false, figures("2E15"));

    // Pages lost to the disk: the table cannot be opened, and start-up says
    // which one.
    for (const char *table : {"Accounts", "ExpTypes", "Sales"}) {
        QTest::addRow("the first page of %s zeroed", table)
            << QStringList{sales(QStringLiteral("(1, '2026-12-02', 5)"))} << QString::fromLatin1(table) << QStringList()
            << false << QStringList() << notStarted
            << QStringList{QString::fromLatin1(table) + (qstrcmp(table, "Sales") == 0 ? QStringLiteral(".DB") : QStringLiteral(".db")),
                           QStringLiteral("malformed")};
    }
    // Another program renames the accounts while the program runs: the
    // names cannot be looked up, and the window says so once.
    QTest::newRow("the accounts renamed while running")
        << QStringList{QStringLiteral("INSERT INTO Sales (Id, DocDate, Total, AccID) VALUES (1, '2026-12-02', 5, 1), "
                                      "(2, '2026-03-02', 7, 2)"),
                       QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES ('2026-12-02', 1, 3, 0)")}
        << QString() << QStringList{QStringLiteral("ALTER TABLE Accounts RENAME TO Accounts_Gone")} << true
        << figures("12") << error << QStringList{QStringLiteral("Table does not exist: Accounts.db")};
}

void tst_DamagedBooks::opens()
{
    QFETCH(QStringList, damage);
    QFETCH(QString, zeroed);
    QFETCH(QStringList, running);
    QFETCH(bool, wholeYear);
    QFETCH(QStringList, figures);
    QFETCH(QString, title);
    QFETCH(QStringList, message);

    for (const QString &statement : damage)
        m_alias->exec(statement);
    if (!zeroed.isEmpty())
        zeroPage(*m_alias, zeroed);

    Watchdog watchdog(QString::fromLatin1(QTest::currentDataTag()), std::chrono::seconds(30));
    // More answers than boxes expected: a second box must not hang the case.
    ModalAnswer boxes(QStringList(3, QStringLiteral("Return")));
    const bool started = Startup::start();
    QCOMPARE(started, title != QLatin1String("Application Error"));
    if (started) {
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        for (const QString &statement : running)
            m_alias->exec(statement);
        if (wholeYear)
            QTest::mouseClick(frmMain->ui->optYear, Qt::LeftButton);
    }
    QTRY_VERIFY(boxes.count() >= (title.isEmpty() ? 0 : 1));
    QTest::qWait(50);
    QVERIFY2(boxes.count() == (title.isEmpty() ? 0 : 1), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    if (!title.isEmpty()) {
        QCOMPARE(boxes.title(), title);
        for (const QString &part : std::as_const(message))
            QVERIFY2(boxes.text().contains(part), qPrintable(boxes.text()));
    }
    if (!started)
        return;
    const Ui::TfrmMain *ui = frmMain->ui;
    const QStringList shown{ui->lblSales->text(), ui->lblExpenses->text(), ui->lblPurchases->text(),
                            ui->lblProfits->text()};
    // A refused figure is not replaced by one that leaves the value out.
    QCOMPARE(shown, figures.isEmpty() ? QStringList(4, QString()) : figures);
    // Whatever stopped a Summary, the lists show the period the window
    // shows, never every date.
    QCOMPARE((wholeYear ? ui->optYear : ui->optMonth)->isChecked(), true);
    for (TTable *t : {DM->AccTransTable, DM->SalesTable, DM->ExpensesTable, DM->PurchasesTable}) {
        QVERIFY2(t->Filtered(), qPrintable(t->Name()));
        QCOMPARE(t->Filter(), wholeYear ? YearFilter : MonthFilter);
    }
    for (int row = 0; row < ui->wwDBGrid6->RecordRowCount(); ++row)
        QVERIFY2(ui->wwDBGrid6->CellText(row, 0) != QLatin1String("Old"), "the Expenses Totals list every date");
}

// Another program posts, again and again, a sale of X and an expense of X
// dated today, each pair in one transaction: the profit of any period that
// holds today never changes. Many refreshes of the Summary and of the
// Trends chart meanwhile must each show it unchanged: every figure shown
// together comes from one moment of the books.
void tst_DamagedBooks::figuresFromOneMoment_data()
{
    TestEngines::addEngineRows();
}

void tst_DamagedBooks::figuresFromOneMoment()
{
    const TEngineKind kind = TestEngines::rowKind();
    TEST_ROW_ENGINE_AVAILABLE(kind);
    m_alias.reset();
    m_alias = std::make_unique<TestAlias>(kind);
    fill();
    m_alias->exec(QStringLiteral("INSERT INTO Purchases (Id, DocDate, Total) VALUES (1, '2026-12-01', 25)"));

    Watchdog watchdog(QString::fromLatin1(QTest::currentDataTag()), std::chrono::seconds(120));
    QProcess writer;
    writer.start(QStringLiteral(DURABILITY_WRITER), {QStringLiteral("pairs"), Today.toString(Qt::ISODate)});
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
    QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());

    // No box: a refresh never waits so long for the writer that it gives up.
    ModalAnswer boxes(QStringList(3, QStringLiteral("Return")));
    QVERIFY(Startup::start());
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    Ui::TfrmMain *ui = frmMain->ui;
    auto *trends = frmMain->findChild<TTrendsTab *>();
    QVERIFY(trends);
    ui->Pages->setActivePage(trends);
    QVERIFY(trends->chart());

    // Until the writer has been seen at work often enough, and never fewer
    // than a good number of refreshes.
    QSet<QString> salesSeen;
    int refreshes = 0;
    for (; refreshes < 40 || (salesSeen.size() < 8 && refreshes < 1000); ++refreshes) {
        QTest::mouseClick(refreshes % 2 ? ui->optMonth : ui->optYear, Qt::LeftButton);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.text()));
        QCOMPARE(ui->lblProfits->text(), QStringLiteral("-25"));
        const QList<TrendFigures::TMonth> &months = trends->chart()->figures();
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.last().profit, -25.0);
        QCOMPARE(months.last().sales, months.last().expenses);
        salesSeen.insert(ui->lblSales->text());
        writer.readAllStandardOutput();
    }
    qInfo("%d refreshes, %lld sums of sales seen", refreshes, static_cast<long long>(salesSeen.size()));
    QVERIFY2(salesSeen.size() >= 8, "the writer was not seen at work");
    // The writer was never kept out for longer than it waits.
    QCOMPARE(writer.state(), QProcess::Running);
    writer.kill();
    writer.waitForFinished();
    QCOMPARE(writer.readAllStandardError(), QByteArray());
}

QTEST_MAIN(tst_DamagedBooks)
#include "tst_damagedbooks.moc"
