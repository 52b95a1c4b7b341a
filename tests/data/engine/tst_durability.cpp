#include "EngineDatabase.h"
#include "TestAlias.h"
#include "TestEngines.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#ifndef DURABILITY_WRITER
#error "DURABILITY_WRITER must name the built durability_writer executable"
#endif

// A program killed at any moment loses nothing it said it stored and leaves
// no half transfer: another program (durability_writer) posts expenses and
// transfers through the data module and is killed at random moments, round
// after round, on the same books; the next open rolls back what a kill left
// half written (a server rolls back the killed program's transaction).
// The writers find the books through the test's engine configuration, on
// either kind of books.
class tst_Durability : public QObject
{
    Q_OBJECT

    // The first 8 bytes of a rollback journal that still has to be played
    // back (SQLite's journal magic).
    static bool hotJournal(const QString &databaseFile)
    {
        QFile journal(databaseFile + QStringLiteral("-journal"));
        if (!journal.open(QIODevice::ReadOnly))
            return false;
        return journal.read(8) == QByteArray::fromHex("d9d505f920a163d7");
    }

private Q_SLOTS:
    void initTestCase_data() { TestEngines::addRows(); }
    void init() { TEST_ENGINE_AVAILABLE(); }

    // Two copies of the program at two desks change the same sale over and
    // over: each post adds 1 to what that copy read. Were a post stored over
    // a change it had not read, an addition would be lost.
    void twoCopiesLoseNoChange()
    {
        constexpr int Rounds = 150;
        TestAlias alias;
        alias.exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Total) VALUES (1, '2024-03-01', 0)"));
        QProcess desks[2];
        for (QProcess &desk : desks) {
            desk.start(QStringLiteral(DURABILITY_WRITER), {QStringLiteral("count"), QString::number(Rounds)});
            QVERIFY2(desk.waitForStarted(), qPrintable(desk.errorString()));
        }
        int refused = 0;
        for (QProcess &desk : desks) {
            QVERIFY(desk.waitForFinished(120000));
            QCOMPARE(desk.readAllStandardError(), QByteArray());
            QCOMPARE(desk.exitCode(), 0);
            const QList<QByteArray> counts = desk.readAllStandardOutput().trimmed().split(' ');
            QCOMPARE(counts.size(), 2);
            QCOMPARE(counts.at(0).toInt(), Rounds);
            refused += counts.at(1).toInt();
        }
        QCOMPARE(alias.scalar(QStringLiteral("SELECT Total FROM Sales WHERE Id = 1")).toDouble(), 2.0 * Rounds);
        // The two desks did meet: some posts were refused and made again.
        qInfo("posts refused and made again: %d", refused);
    }

    void killedWriterLosesNothingPromised()
    {
        constexpr int Rounds = 30;
        constexpr quint32 Seed = 20240601;
        constexpr qint64 SerialsPerRound = 1000000;
        TestAlias alias;
        alias.exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));

        QRandomGenerator random(Seed);
        QSet<qint64> promisedExpenses;
        QSet<qint64> promisedTransfers;
        int journalsLeft = 0;
        for (int round = 0; round < Rounds; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(DURABILITY_WRITER),
                         {QStringLiteral("post"), QString::number(round * SerialsPerRound + 1)});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            // From before the books are open to well into the posting; the
            // wait also drains the writer's output so it never blocks on it.
            // Every fifth writer lives long enough to post even on a slow or
            // busy machine (a sanitized writer takes a while to start).
            const int lifeMs = round % 5 == 4 ? random.bounded(800, 1500) : random.bounded(20, 300);
            QVERIFY2(!writer.waitForFinished(lifeMs),
                     qPrintable(QStringLiteral("round %1: the writer stopped by itself: %2")
                                    .arg(round)
                                    .arg(QString::fromLocal8Bit(writer.readAllStandardError()))));
            writer.kill();
            QVERIFY(writer.waitForFinished());
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            QCOMPARE(writer.readAllStandardError(), QByteArray());
            // Only whole lines are promises.
            const QByteArray out = writer.readAllStandardOutput();
            const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
            for (const QByteArray &line : lines) {
                if (line.isEmpty())
                    continue;
                bool ok = false;
                const qint64 serial = line.mid(2).toLongLong(&ok);
                QVERIFY2(ok && (line.startsWith("E ") || line.startsWith("T ")), line.constData());
                (line.startsWith('E') ? promisedExpenses : promisedTransfers).insert(serial);
            }
            if (alias.kind() == TEngineKind::SQLite && hotJournal(alias.databaseFile()))
                ++journalsLeft;
        }

        // The engine plays back what the last kill left, as any open must.
        QVERIFY_DB(TEngineDatabase::forAlias(QStringLiteral("ARD")).run(QStringLiteral("SELECT COUNT(*) FROM AccTrans")));
        TEngineDatabase::closeAll();
        if (alias.kind() == TEngineKind::SQLite) {
            QVERIFY(!hotJournal(alias.databaseFile()));
            QCOMPARE(alias.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }

        QHash<qint64, double> storedExpenses;
        {
            QSqlQuery q(alias.fixture());
            QVERIFY(q.exec(QStringLiteral("SELECT Remarks, Amount FROM Expenses")));
            while (q.next()) {
                const qint64 serial = q.value(0).toString().mid(1).toLongLong();
                QVERIFY2(!storedExpenses.contains(serial), qPrintable(q.value(0).toString()));
                storedExpenses.insert(serial, q.value(1).toDouble());
            }
        }
        QSet<qint64> storedTransfers;
        {
            QSqlQuery q(alias.fixture());
            QVERIFY(q.exec(QStringLiteral(
                "SELECT Remarks, COUNT(*), COALESCE(SUM(Increase), 0), COALESCE(SUM(Decrease), 0), "
                "SUM(CASE WHEN AccID = 1 AND Decrease > 0 THEN 1 ELSE 0 END), "
                "SUM(CASE WHEN AccID = 2 AND Increase > 0 THEN 1 ELSE 0 END) FROM AccTrans GROUP BY Remarks")));
            while (q.next()) {
                const QString remarks = q.value(0).toString();
                const double amount = double(remarks.mid(1).toLongLong());
                QVERIFY2(q.value(1).toInt() == 2 && q.value(2).toDouble() == amount &&
                             q.value(3).toDouble() == amount && q.value(4).toInt() == 1 && q.value(5).toInt() == 1,
                         qPrintable(QStringLiteral("transfer %1 is not whole: %2 records, %3 in, %4 out")
                                        .arg(remarks, q.value(1).toString(), q.value(2).toString(),
                                             q.value(3).toString())));
                storedTransfers.insert(remarks.mid(1).toLongLong());
            }
        }

        for (qint64 serial : std::as_const(promisedExpenses)) {
            QVERIFY2(storedExpenses.contains(serial), qPrintable(QStringLiteral("expense %1 was lost").arg(serial)));
            QCOMPARE(storedExpenses.value(serial), double(serial));
        }
        for (qint64 serial : std::as_const(promisedTransfers))
            QVERIFY2(storedTransfers.contains(serial), qPrintable(QStringLiteral("transfer %1 was lost").arg(serial)));
        // A kill between a commit and its line leaves one stored post without
        // a promise; never more than one a round.
        const qsizetype unpromised =
            storedExpenses.size() + storedTransfers.size() - promisedExpenses.size() - promisedTransfers.size();
        QVERIFY2(unpromised >= 0 && unpromised <= Rounds, qPrintable(QString::number(unpromised)));
        QVERIFY(!promisedExpenses.isEmpty() && !promisedTransfers.isEmpty());
        qInfo("%d rounds: %lld expenses and %lld transfers promised and found, %lld stored unpromised%s", Rounds,
              static_cast<long long>(promisedExpenses.size()), static_cast<long long>(promisedTransfers.size()),
              static_cast<long long>(unpromised),
              alias.kind() == TEngineKind::SQLite
                  ? qPrintable(QStringLiteral(", %1 kills left a journal to play back").arg(journalsLeft))
                  : "");
    }
};

QTEST_GUILESS_MAIN(tst_Durability)
#include "tst_durability.moc"
