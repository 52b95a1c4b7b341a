/*
 * Opens Expenses through a TTable and appends a pending record before any damage. It then damages
 * the books in one of four ways and posts. The Post must throw an EDatabaseError containing the
 * row's message, and the record must still be in insert state with its values. The damage is then
 * undone and, where the row says so, the same Post is retried without reopening. LockingProgram
 * supplies the "lock" damage by running durability_writer as a child process. expensesRemarks
 * reads through the fixture connection, independent of the table under test.
 */
#include "EngineDatabase.h"
#include "ReadOnlyPath.h"
#include "TField.h"
#include "TTable.h"
#include "TestAlias.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#ifndef DURABILITY_WRITER
#error "DURABILITY_WRITER must name the built durability_writer executable"
#endif

namespace {

// Another program holding an exclusive lock on the books until release().
class LockingProgram
{
    Q_DISABLE_COPY(LockingProgram)

public:
    LockingProgram() = default;
    // Releasing here means an early return from a failed QVERIFY still lets the child go.
    ~LockingProgram() { release(); }
    bool start()
    {
        m_process.start(QStringLiteral(DURABILITY_WRITER), {QStringLiteral("lock")});
        // Each wait allows up to 10 s for more output. The first complete line decides; a child
        // that exits or stays silent yields false.
        while (m_process.waitForReadyRead(10000)) {
            if (m_process.canReadLine())
                return m_process.readLine() == "locked\n";
        }
        return false;
    }
    void release()
    {
        // Covers a child that was never started (every damage but lock) and a second call: the
        // test releases explicitly, then the destructor calls again.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Closing stdin ends the child's readAll, so it rolls back its exclusive transaction and
        // exits.
        m_process.closeWriteChannel();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Ordered by Id, so a retried post appears after the row inserted at setup, giving
// "stored,pending".
QString expensesRemarks(TestAlias &alias)
{
    QStringList remarks;
    QSqlQuery q(alias.fixture());
    q.exec(QStringLiteral("SELECT Remarks FROM Expenses ORDER BY Id"));
    while (q.next())
        remarks << q.value(0).toString();
    return remarks.join(QLatin1Char(','));
}

} // namespace

// Books the program cannot write, or that are not books at all, met while
// the program runs: the post that meets them is refused with a message that
// says why, the record stays pending, and nothing already stored is lost.
class tst_BadFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Closes engine connections so each row opens the books afresh, not through one left by the
    // previous row.
    void init() { TEngineDatabase::closeAll(); }

    void refusedPostKeepsTheRecordPending_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // Whether the same post succeeds once the damage is undone, without
        // reopening the books.
        QTest::addColumn<bool>("retrySucceeds");
        QTest::newRow("locked by another program")
            << "lock" << "The database is locked by another program; try again later" << true;
        QTest::newRow("folder made read-only")
            << "folder" << "The database cannot be written: it or its folder is read-only" << true;
        // Recovers once the original bytes are written back, without reopening.
        QTest::newRow("file overwritten by something else") << "garbage" << "file is not a database" << true;
        // No retry, since the table is gone; the row only checks that other data survives.
        QTest::newRow("table dropped by another program") << "table" << "Table does not exist: Expenses" << false;
    }
    void refusedPostKeepsTheRecordPending()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        QFETCH(bool, retrySucceeds);
        TestAlias alias;
        alias.exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash')"));
        alias.exec(QStringLiteral("INSERT INTO Expenses (Amount, Remarks) VALUES (5, 'stored')"));
        QObject owner;
        auto *expenses = new TTable(&owner);
        expenses->setObjectName(QStringLiteral("ExpensesTable"));
        expenses->setDatabaseName(QStringLiteral("ARD"));
        expenses->setTableName(QStringLiteral("Expenses.DB"));
        // The record is appended before the damage, so Post is the first write to meet it.
        QVERIFY_DB({
            expenses->Open();
            expenses->Append();
            expenses->FieldByName(QStringLiteral("Amount"))->setAsFloat(7);
            expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("pending"));
        });

        LockingProgram other;
        std::unique_ptr<ReadOnlyPath> readOnly;
        QByteArray original;
        if (damage == QLatin1String("lock")) {
            QVERIFY(other.start());
        } else if (damage == QLatin1String("folder")) {
            readOnly = std::make_unique<ReadOnlyPath>(alias.folder());
            // Skips the row when ReadOnlyPath reports it cannot make the folder read-only.
            if (!readOnly->possible())
                QSKIP("the folder cannot be made read-only here (root, and no immutable attribute)");
        } else if (damage == QLatin1String("garbage")) {
            QFile f(alias.databaseFile());
            QVERIFY(f.open(QIODevice::ReadWrite));
            original = f.readAll();
            f.seek(0);
            // Every byte is overwritten with 'x' and the size is kept.
            f.write(QByteArray(original.size(), 'x'));
        } else {
            alias.exec(QStringLiteral("DROP TABLE Expenses"));
        }

        QString refused;
        try {
            expenses->Post();
        } catch (const EDatabaseError &e) {
            refused = e.message();
        }
        QVERIFY2(refused.contains(message), qPrintable(refused));
        // A refused post leaves the dataset in insert mode rather than cancelling it.
        QCOMPARE(expenses->State(), TDataSetState::dsInsert);
        QCOMPARE(expenses->FieldByName(QStringLiteral("Remarks"))->AsString(), QStringLiteral("pending"));

        // All damage is undone before any retry; release returns at once unless a lock child is
        // running.
        other.release();
        readOnly.reset();
        // original is filled only in the garbage case.
        if (!original.isEmpty()) {
            QFile f(alias.databaseFile());
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(original);
        }
        if (retrySucceeds) {
            QVERIFY_DB(expenses->Post());
            QCOMPARE(expensesRemarks(alias), QStringLiteral("stored,pending"));
        }
        // Checked for every row, including the dropped table: the Accounts row and file integrity
        // survive.
        QCOMPARE(alias.scalar(QStringLiteral("SELECT AccName FROM Accounts")).toString(), QStringLiteral("Cash"));
        QCOMPARE(alias.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(tst_BadFiles)
#include "tst_badfiles.moc"
