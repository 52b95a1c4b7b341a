#include "EngineDatabase.h"
#include "FormatSettings.h"
#include "TestAlias.h"
#include "TestEngines.h"

#include <QRandomGenerator>
#include <QtTest>
#include <thread>

// The account balances the books keep: after any mix of changes, by this
// program and by another writing plain SQL, committed or rolled back, each
// kept total is the exact sum of the transactions it stands for.
class tst_KeptBalances : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;

    static TEngineDatabase &db() { return TEngineDatabase::forAlias(QStringLiteral("ARD")); }

    // The kept balances as the program reads them, and as the grouped sum
    // over every transaction gives them, both "AccID=Balance" in the
    // program's order.
    static QStringList balances(bool kept)
    {
        const QString sql =
            kept ? QStringLiteral("SELECT AccID, CASE WHEN Increases = 0 OR Decreases = 0 THEN NULL"
                                  " ELSE (Increase + IncreaseC) - (Decrease + DecreaseC) END FROM ard_balances"
                                  " WHERE Records > 0 ORDER BY AccKey")
                 : QStringLiteral("SELECT AccID, sum(Increase) - sum(Decrease) FROM AccTrans GROUP BY AccID"
                                  " ORDER BY AccID NULLS FIRST");
        QStringList out;
        QSqlQuery q = db().run(sql);
        while (q.next())
            out << (q.isNull(0) ? QString() : q.value(0).toString()) + QLatin1Char('=') +
                       (q.isNull(1) ? QString() : QString::number(q.value(1).toDouble(), 'g', 12));
        return out;
    }

private Q_SLOTS:
    void initTestCase_data() { TestEngines::addRows(); }
    void init()
    {
        TEST_ENGINE_AVAILABLE();
        FormatSettings() = TFormatSettings();
        m_alias = std::make_unique<TestAlias>();
        QVERIFY(db().keptBalances().inForce());
    }
    void cleanup()
    {
        TEngineDatabase::closeAll();
        m_alias.reset();
    }

    // Amounts chosen so that plain running sums would drift: tenths,
    // thirds of large numbers, a large amount added and taken away again.
    void followEveryChange()
    {
        QRandomGenerator random(20261212);
        const QList<double> amounts{0.1, 0.2, 0.3, 1e13 / 3, 99999999999999.9, 12.345, 7, 1e-3};
        const auto amount = [&]() -> QVariant {
            if (random.bounded(8) == 0)
                return QVariant(QMetaType(QMetaType::Double));
            const double a = amounts.at(random.bounded(int(amounts.size())));
            return random.bounded(4) == 0 ? -a : a;
        };
        const auto account = [&]() -> QVariant {
            return random.bounded(10) == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(1 + random.bounded(4));
        };
        const auto someRecord = [&]() {
            return m_alias->scalar(QStringLiteral("SELECT Id FROM AccTrans ORDER BY Id LIMIT 1 OFFSET ?"),
                                   {random.bounded(qMax(1, m_alias->scalar(QStringLiteral("SELECT count(*) FROM AccTrans"))
                                                               .toInt()))});
        };
        const QString insert =
            QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES ('2026-12-12', ?, ?, ?)");
        const QString update = QStringLiteral("UPDATE AccTrans SET AccID = ?, Increase = ?, Decrease = ? WHERE Id = ?");
        const QString remove = QStringLiteral("DELETE FROM AccTrans WHERE Id = ?");
        for (int round = 0; round < 60; ++round) {
            // This program, through the engine, a whole transaction at a
            // time; one in five is rolled back.
            const bool keep = random.bounded(5) != 0;
            QVERIFY_DB({
                db().startTransaction();
                for (int i = 0; i < 3; ++i)
                    db().insert(insert, {account(), amount(), amount()}, QStringLiteral("Id"));
                if (const QVariant id = someRecord(); id.isValid())
                    db().change(update, {account(), amount(), amount(), id});
                if (keep)
                    db().commit();
                else
                    db().rollback();
            });
            // Another program, in plain SQL: a change, a move to another
            // account, a delete, now and then a transaction rolled back.
            const bool rollBack = random.bounded(5) == 0;
            if (rollBack)
                m_alias->exec(QStringLiteral("BEGIN"));
            m_alias->exec(insert, {account(), amount(), amount()});
            if (const QVariant id = someRecord(); id.isValid())
                m_alias->exec(QStringLiteral("UPDATE AccTrans SET AccID = ? WHERE Id = ?"), {account(), id});
            if (const QVariant id = someRecord(); id.isValid() && random.bounded(2) == 0)
                m_alias->exec(remove, {id});
            if (const QVariant id = someRecord(); id.isValid())
                m_alias->exec(QStringLiteral("UPDATE AccTrans SET Remarks = 'seen' WHERE Id = ?"), {id});
            if (rollBack)
                m_alias->exec(QStringLiteral("ROLLBACK"));

            const QStringList differences = db().keptBalances().differences();
            QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(differences.join('\n'))));
        }
        QVERIFY(db().keptBalances().readable());
        QCOMPARE(balances(true), balances(false));

        // Every transaction of an account taken away: nothing is left of
        // it, not even the last bit of a rounding.
        m_alias->exec(QStringLiteral("DELETE FROM AccTrans WHERE AccID = 2"));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Records + Increase + IncreaseC + Decrease + DecreaseC"
                                                " FROM ard_balances WHERE AccKey = 2"))
                     .toDouble(),
                 0.0);
        QVERIFY(db().keptBalances().differences().isEmpty());
    }

    // A value the program cannot read is counted apart and summed nowhere;
    // the balances are then summed from the transactions, which names it.
    void unreadableValuesAreCountedApart()
    {
        // The first record of account 1 is one that cannot be read.
        if (m_alias->kind() == TEngineKind::SQLite) {
            m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES"
                                         " ('2026-12-12', 1, 'abc', 0), ('2026-12-12', 'x', 1, 0),"
                                         " ('2026-12-12', 4294967296, 1, 0)"));
        } else {
            m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES"
                                         " ('2026-12-12', 1, 'NaN', 0), ('2026-12-12', 1, 1e15, 0),"
                                         " ('2026-12-12', 2, 0, '-Infinity')"));
        }
        m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES ('2026-12-12', 1, 5, 0)"));
        QVERIFY(db().keptBalances().inForce());
        QVERIFY(!db().keptBalances().readable());
        QVERIFY2(db().keptBalances().differences().isEmpty(), qPrintable(db().keptBalances().differences().join('\n')));
        m_alias->exec(QStringLiteral("UPDATE AccTrans SET AccID = 1, Increase = 2, Decrease = 0"
                                     " WHERE Id < (SELECT max(Id) FROM AccTrans)"));
        QVERIFY(db().keptBalances().readable());
        QCOMPARE(balances(true), (QStringList{QStringLiteral("1=11")}));
    }

    // Server books whose tables another program made have no change stamps:
    // the kept balances follow their changes all the same.
    void booksWithoutChangeStamps()
    {
        if (m_alias->kind() != TEngineKind::PostgreSQL)
            QSKIP("server books only: change stamps are a server's");
        for (const char *table : {"accounts", "acctrans", "expenses", "exptypes", "purchases", "sales"})
            m_alias->exec(QStringLiteral("DROP TRIGGER %1_changed ON %1").arg(QLatin1String(table)));
        m_alias->exec(QStringLiteral("DROP TABLE ard_changes"));
        m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES"
                                     " ('2026-12-12', 1, 5, 0), ('2026-12-12', 1, 0, 2)"));
        m_alias->exec(QStringLiteral("DELETE FROM AccTrans WHERE Decrease = 2"));
        QVERIFY(db().keptBalances().inForce());
        QVERIFY(db().keptBalances().differences().isEmpty());
        QCOMPARE(balances(true), (QStringList{QStringLiteral("1=5")}));
    }

    // Two desks storing transactions of the same accounts at once, one of
    // them two transfers' worth in the opposite order: the second waits for
    // the first's commit, and neither change is lost.
    void desksWaitForEachOther()
    {
        const QString insert =
            QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES ('2026-12-12', ?, ?, 0)");
        const QString place = m_alias->place();
        std::atomic<bool> holding{false};
        QString otherError;
        std::thread other([&] {
            try {
                std::unique_ptr<TEngineDatabase> desk = TEngineDatabase::openPlace(place, false);
                desk->startTransaction();
                desk->insert(insert, {1, 10}, QStringLiteral("Id"));
                holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                desk->insert(insert, {2, 20}, QStringLiteral("Id"));
                desk->commit();
            } catch (const EDatabaseError &e) {
                otherError = e.message();
                holding = true;
            }
        });
        QTRY_VERIFY(holding.load());
        QVERIFY_DB({
            db().startTransaction();
            db().insert(insert, {2, 2}, QStringLiteral("Id"));
            db().insert(insert, {1, 1}, QStringLiteral("Id"));
            db().commit();
        });
        other.join();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QCOMPARE(balances(true), (QStringList{QStringLiteral("1=11"), QStringLiteral("2=22")}));
        QVERIFY(db().keptBalances().differences().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_KeptBalances)
#include "tst_keptbalances.moc"
