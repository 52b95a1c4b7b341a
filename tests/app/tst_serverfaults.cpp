#include "Clock.h"
#include "DMUnit.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "FormatSettings.h"
#include "ModalAnswer.h"
#include "PgBackend.h"
#include "Startup.h"
#include "TField.h"
#include "TTable.h"
#include "TestAlias.h"
#include "TestEngines.h"
#include "frmMainUnit.h"
#include "ui_frmMainUnit.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QDate Today(2026, 12, 10);

// A loopback port nothing listens on.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), size);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

// The test server's address with another database, user or port.
QString serverAddress(const QString &database, const QString &user = {}, int port = 0)
{
    QUrl url(TestEngines::serverAddress());
    url.setPath(QLatin1Char('/') + database);
    if (!user.isEmpty())
        url.setUserName(user);
    if (port > 0)
        url.setPort(port);
    return url.toString();
}

// Runs a statement on the test server's maintenance database.
void onServer(const QString &sql)
{
    const QString connection = QStringLiteral("tst_serverfaults-maintenance");
    {
        QSqlDatabase db = TPgBackend::addConnection(TestEngines::serverAddress(), connection);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

// Books on a database server that is down, refuses, or goes away: the
// program says so in its own words, in seconds, and never hangs.
class tst_ServerFaults : public QObject
{
    Q_OBJECT

    // The books of a test that leaves the main window open: they go after it.
    std::unique_ptr<TestAlias> m_alias;

private Q_SLOTS:
    void init()
    {
        if (TestEngines::serverAddress().isEmpty())
            QSKIP("no PostgreSQL test server: ARDENTRY_TEST_PG is not set (scripts/test starts one)");
        Clock::setTodaySource([] { return Today; });
    }
    void cleanup()
    {
        Startup::finish();
        TEngineDatabase::closeAll();
        m_alias.reset();
        if (!m_role.isEmpty())
            onServer(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_role));
        m_role.clear();
        Clock::setTodaySource({});
        FormatSettings() = TFormatSettings();
    }

    void startUpEndsWithTheReason_data();
    void startUpEndsWithTheReason();
    void lostConnectionIsReportedThenMended();
    void recordLockedByAnotherDeskIsReported();
    void refusedSaveKeepsThePeriod();
    void refusalsNameTheLoginAndTheServer_data();
    void refusalsNameTheLoginAndTheServer();

private:
    // A role of the server's, for a login to act as: dropped after the books.
    QString m_role;
};

void tst_ServerFaults::startUpEndsWithTheReason_data()
{
    QTest::addColumn<QString>("address");  // empty: the books of a fresh alias, with the address written by hand
    QTest::addColumn<QString>("message");  // a part of the Application Error box

    if (TestEngines::serverAddress().isEmpty())
        QSKIP("no PostgreSQL test server: ARDENTRY_TEST_PG is not set (scripts/test starts one)");
    QTest::newRow("server down") << serverAddress(QStringLiteral("books"), {}, closedPort())
                                 << QStringLiteral("Cannot connect to the database server postgresql://");
    QTest::newRow("no such database") << serverAddress(QStringLiteral("no_such_books"))
                                      << QStringLiteral("\"no_such_books\" does not exist");
    // Refused as an unknown user or by the server's access rules: either
    // way the server's own words follow the address.
    QTest::newRow("login refused") << serverAddress(QStringLiteral("postgres"), QStringLiteral("nobody_here"))
                                   << QStringLiteral("failed: FATAL:");
    QUrl withPassword(TestEngines::serverAddress());
    withPassword.setPassword(QStringLiteral("secret"));
    const QString noPassword = QStringLiteral("must not hold a password: keep it in ~/.pgpass or in the file "
                                              "PGPASSFILE names");
    QTest::newRow("a password in the alias") << withPassword.toString() << noPassword;
    QTest::newRow("a password hidden in a setting")
        << serverAddress(QStringLiteral("books")) + QStringLiteral("?application_name=x%20password%3Dsecret")
        << noPassword;
    QTest::newRow("a password and a path of two names")
        << serverAddress(QStringLiteral("books/x")) + QStringLiteral("?password=secret")
        << serverAddress(QStringLiteral("books/x")) + QStringLiteral(")");
    QTest::newRow("a database without the books") << serverAddress(QStringLiteral("postgres"))
                                                  << QStringLiteral("Table does not exist: Accounts.db");
}

void tst_ServerFaults::startUpEndsWithTheReason()
{
    QFETCH(QString, address);
    QFETCH(QString, message);

    // The alias as a user would write it into the engine's configuration:
    // setAlias itself refuses a password.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("engine.ini"));
    {
        QSettings s(config, QSettings::IniFormat);
        s.setValue(QStringLiteral("Aliases/ARD"), address);
    }
    const QByteArray oldConfig = qgetenv(EngineConfig::ConfigEnvVar);
    qputenv(EngineConfig::ConfigEnvVar, config.toLocal8Bit());

    ModalAnswer boxes(QStringLiteral("Return"));
    QElapsedTimer clock;
    clock.start();
    const bool started = Startup::start();
    const qint64 ms = clock.elapsed();
    qputenv(EngineConfig::ConfigEnvVar, oldConfig);

    QVERIFY(!started);
    QVERIFY2(ms < 10000, qPrintable(QStringLiteral("start-up took %1 ms").arg(ms)));
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.title(), QStringLiteral("Application Error"));
    QVERIFY2(boxes.text().contains(message), qPrintable(boxes.text()));
    QVERIFY2(!boxes.text().contains(QLatin1String("secret")), qPrintable(boxes.text()));
}

// The server ends the desk's session (a restart, a network fault): the
// step that meets it says so, and the next one works again.
void tst_ServerFaults::lostConnectionIsReportedThenMended()
{
    TestAlias alias(TEngineKind::PostgreSQL);
    alias.exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash')"));
    alias.exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Total, AccID) VALUES (1, '2026-12-02', 40, 1), "
                              "(2, '2026-03-02', 2, 1)"));
    QVERIFY(Startup::start());
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    QCOMPARE(frmMain->ui->lblSales->text(), QStringLiteral("40"));

    alias.scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                "WHERE datname = current_database() AND application_name = 'Ardentry'"));
    {
        ModalAnswer boxes(QStringLiteral("Return"));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(frmMain->ui->optYear, Qt::LeftButton);
        QTRY_COMPARE(boxes.count(), 1);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY2(boxes.text().contains(QLatin1String("The connection to the database server")), qPrintable(boxes.text()));
        QVERIFY2(boxes.text().contains(QLatin1String("was lost")), qPrintable(boxes.text()));
    }
    // The refused change left the month on the screen.
    QVERIFY(frmMain->ui->optMonth->isChecked());
    {
        ModalAnswer none(QStringList{});
        QTest::mouseClick(frmMain->ui->optYear, Qt::LeftButton);
        QCOMPARE(none.count(), 0);
    }
    QCOMPARE(frmMain->ui->lblSales->text(), QStringLiteral("42"));
}

// Another desk holds a record (its change not yet stored): a change of the
// same record waits a few seconds, then says the books are locked, stores
// nothing, and goes through once the other desk is done.
void tst_ServerFaults::recordLockedByAnotherDeskIsReported()
{
    TestAlias alias(TEngineKind::PostgreSQL);
    alias.exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Total) VALUES (1, '2026-12-02', 40)"));
    QObject owner;
    auto *sales = new TTable(&owner);
    sales->setDatabaseName(QStringLiteral("ARD"));
    sales->setTableName(QStringLiteral("Sales.DB"));
    QVERIFY_DB(sales->Open());

    QSqlDatabase other = alias.fixture();
    QVERIFY(other.transaction());
    QSqlQuery hold(other);
    QVERIFY(hold.exec(QStringLiteral("SELECT * FROM sales WHERE id = 1 FOR UPDATE")));

    QElapsedTimer clock;
    clock.start();
    QVERIFY_DB_ERROR(
        {
            sales->Edit();
            sales->FieldByName(QStringLiteral("Total"))->setAsFloat(41);
            sales->Post();
        },
        QStringLiteral("The database is locked by another program; try again later"));
    QVERIFY(clock.elapsed() < 15000);
    sales->Cancel();
    QVERIFY(other.commit());

    QVERIFY_DB({
        sales->Edit();
        sales->FieldByName(QStringLiteral("Total"))->setAsFloat(41);
        sales->Post();
    });
    QCOMPARE(alias.scalar(QStringLiteral("SELECT total FROM sales WHERE id = 1")).toDouble(), 41.0);
}

// The same in the sale dialog on the real main window: OK is refused with
// the books' message, the dialog is cancelled, and the Sales list and the
// Summary still show the month the window shows, not every sale.
void tst_ServerFaults::refusedSaveKeepsThePeriod()
{
    m_alias = std::make_unique<TestAlias>(TEngineKind::PostgreSQL);
    TestAlias &alias = *m_alias;
    alias.exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Total) VALUES (1, '2026-12-02', 40), (2, '2026-03-02', 2)"));
    QVERIFY(Startup::start());
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    Ui::TfrmMain *ui = frmMain->ui;
    QCOMPARE(ui->lblSales->text(), QStringLiteral("40"));
    ui->Pages->setActivePage(ui->TabSheetSales);

    QSqlDatabase other = alias.fixture();
    QVERIFY(other.transaction());
    QSqlQuery hold(other);
    QVERIFY(hold.exec(QStringLiteral("SELECT * FROM sales WHERE id = 1 FOR UPDATE")));
    QString refusal;
    ModalAnswer steps(QList<ModalAnswer::Step>{
        [](QWidget *dialog) {
            auto *total = dialog->findChild<QLineEdit *>(QStringLiteral("DBEdit5"));
            total->setFocus();
            total->selectAll();
            QTest::keyClicks(total, QStringLiteral("41"));
            // Clicked once this step is over, so that the box the click
            // opens is answered by the next one.
            QWidget *ok = dialog->findChild<QWidget *>(QStringLiteral("BitBtn1"));
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        },
        [&refusal](QWidget *box) {
            refusal = qobject_cast<QMessageBox *>(box)->text();
            QTest::keyClick(box, Qt::Key_Return);
        },
        [](QWidget *dialog) { QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("BitBtn2")), Qt::LeftButton); }});
    QTest::mouseClick(ui->BitBtn14, Qt::LeftButton);
    QCOMPARE(steps.count(), 3);
    QCOMPARE(refusal, QStringLiteral("The database is locked by another program; try again later."));
    QVERIFY(other.rollback());

    QVERIFY(ui->optMonth->isChecked());
    QVERIFY(DM->SalesTable->Filtered());
    QCOMPARE(DM->SalesTable->RecordCount(), 1);
    QCOMPARE(ui->wwDBGrid3->RecordRowCount(), 1);
    QCOMPARE(ui->lblSales->text(), QStringLiteral("40"));
    QCOMPARE(alias.scalar(QStringLiteral("SELECT total FROM sales WHERE id = 1")).toDouble(), 40.0);
}

// A server that lets this login read the books but not change them, or
// not even read them: the program says which user may not do what on
// which server (never in SQLite's words about files), at start-up and when
// a change is refused.
void tst_ServerFaults::refusalsNameTheLoginAndTheServer_data()
{
    QTest::addColumn<QString>("setup");      // what the server's keeper did
    QTest::addColumn<QString>("startUp");    // the start-up box's text, %1 the address, %2 the login
    QTest::addColumn<QString>("refusal");    // a new sale's refusal; empty: start-up ends
    QTest::newRow("a login that may not read the books")
        << "no privileges"
        << "The database cannot be read: the user %2 may not read the books on the database server %1 (permission "
           "denied for "
        << QString();
    QTest::newRow("a login that may only read the books")
        << "select only"
        << "The books are read-only: you can view them, but changes cannot be saved (the user %2 may not change the "
           "books on the database server %1)."
        << "The database cannot be written: the user %2 may not change the books on the database server %1 "
           "(permission denied for table sales)";
    QTest::newRow("a login the server lets only read")
        << "read-only login"
        << "The books are read-only: you can view them, but changes cannot be saved (the database server %1 lets the "
           "user %2 only read)."
        << "The database cannot be written: the database server %1 lets the user %2 only read (cannot execute INSERT "
           "in a read-only transaction)";
}

void tst_ServerFaults::refusalsNameTheLoginAndTheServer()
{
    QFETCH(QString, setup);
    QFETCH(QString, startUp);
    QFETCH(QString, refusal);

    m_alias = std::make_unique<TestAlias>(TEngineKind::PostgreSQL);
    TestAlias &alias = *m_alias;
    alias.exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Total) VALUES (1, '2026-12-02', 40)"));
    const QString database = alias.scalar(QStringLiteral("SELECT current_database()")).toString();
    const QString login = QUrl(alias.place()).userName();
    // Every connection made from now on acts as a role with the privileges
    // the row gives it (the test server takes one login only).
    if (setup == QLatin1String("read-only login")) {
        alias.exec(QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(database));
    } else {
        m_role = QStringLiteral("ardentry_role_%1").arg(QCoreApplication::applicationPid());
        onServer(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(m_role));
        if (setup == QLatin1String("select only"))
            alias.exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(m_role));
        alias.exec(QStringLiteral("ALTER DATABASE %1 SET role = '%2'").arg(database, m_role));
    }
    startUp = startUp.arg(alias.place(), login);
    refusal = refusal.arg(alias.place(), login);

    {
        ModalAnswer told(QStringLiteral("Return"));
        const bool started = Startup::start();
        if (refusal.isEmpty()) {
            QVERIFY(!started);
        } else {
            QVERIFY(started);
            frmMain->show();
            QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        }
        QTRY_COMPARE(told.count(), 1);
        QCOMPARE(told.title(), refusal.isEmpty() ? QStringLiteral("Application Error") : QStringLiteral("Warning"));
        QVERIFY2(told.text().startsWith(startUp), qPrintable(told.text()));
    }
    if (refusal.isEmpty())
        return;
    QCOMPARE(frmMain->ui->lblSales->text(), QStringLiteral("40"));
    QObject owner;
    auto *sales = new TTable(&owner);
    sales->setDatabaseName(QStringLiteral("ARD"));
    sales->setTableName(QStringLiteral("Sales.DB"));
    QVERIFY_DB(sales->Open());
    QVERIFY_DB_ERROR(
        {
            sales->Append();
            sales->FieldByName(QStringLiteral("Total"))->setAsFloat(41);
            sales->Post();
        },
        refusal);
    sales->Cancel();
}

QTEST_MAIN(tst_ServerFaults)
#include "tst_serverfaults.moc"
