/*
 * Tests the TDM data module against a TestAlias database built fresh for each test, once per
 * engine row that TestEngines adds. init resets the format settings, fixes the clock's today and
 * builds the alias. Each test seeds rows with direct SQL before createDM, because the module opens
 * its datasets as it is constructed. The tests then check which datasets are open, their field
 * lists, the values new records receive and the rows the summary queries return. cleanup deletes
 * DM before resetting the alias and restoring the clock.
 */
#include "Clock.h"
#include "DMUnit.h"
#include "EngineDatabase.h"
#include "TAutoIncField.h"
#include "FormatSettings.h"
#include "TDataSource.h"
#include "TDateField.h"
#include "TField.h"
#include "TFloatField.h"
#include "TIntegerField.h"
#include "TQuery.h"
#include "TStringField.h"
#include "TTable.h"
#include "TestAlias.h"
#include "TestEngines.h"

#include <QtTest>

// The data module over a real alias: what it opens, the fields it shows and
// the rules that fill new records.
class tst_DM : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;

    // Builds the global DM and turns an EDatabaseError thrown during construction into a test
    // failure carrying the engine's message.
    void createDM()
    {
        try {
            DM = new TDM();
        } catch (const EDatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

private Q_SLOTS:
    // Global test data, so every test slot runs once for each engine row.
    void initTestCase_data() { TestEngines::addRows(); }
    void init()
    {
        TEST_ENGINE_AVAILABLE();
        // Assigning a default TFormatSettings undoes any format change an earlier test made, and
        // the fixed today source makes every default date predictable.
        FormatSettings() = TFormatSettings();
        Clock::setTodaySource([] { return QDate(2024, 3, 13); });
        m_alias = std::make_unique<TestAlias>();
    }
    void cleanup()
    {
        // DM is set back to null so that the next createDM, and the !DM check after a failed
        // construction, start from nothing.
        delete DM;
        DM = nullptr;
        m_alias.reset();
        Clock::setTodaySource({});
    }

    // The expense totals are a period's, and wait for the first one: totals
    // of every date would be replaced before anybody saw them.
    void opensEverythingButThePeriodsAndTheScratchQuery()
    {
        createDM();
        // Each dataset's name is passed as the failure message, so whichever one is left closed is
        // named.
        for (TDataSet *d : {static_cast<TDataSet *>(DM->AccountsTable), static_cast<TDataSet *>(DM->AccTransTable),
                            static_cast<TDataSet *>(DM->ExpensesTable), static_cast<TDataSet *>(DM->ExpTypesTable),
                            static_cast<TDataSet *>(DM->PurchasesTable), static_cast<TDataSet *>(DM->SalesTable),
                            static_cast<TDataSet *>(DM->AccBalancesQuery)})
            QVERIFY2(d->Active(), qPrintable(d->Name()));
        QVERIFY(!DM->ExpTotalsQuery->Active());
        QVERIFY(!DM->ds1->Active());
        QCOMPARE(DM->SalesDS->DataSet(), DM->SalesTable);
        QCOMPARE(DM->ExpTotalsDS->DataSet(), DM->ExpTotalsQuery);
        QVERIFY(DM->AccountsDS->AutoEdit());
        QVERIFY(!DM->SalesTable->Filtered());
    }

    // The first table that cannot be opened is the one the message names.
    void creationFailsOnTheFirstMissingTable()
    {
        // Two tables are dropped, so the message shows which one is opened first. DM stays null
        // because the constructor throws before the assignment.
        m_alias->exec(QStringLiteral("DROP TABLE ExpTypes"));
        m_alias->exec(QStringLiteral("DROP TABLE Sales"));
        QString message;
        try {
            DM = new TDM();
        } catch (const EDatabaseError &e) {
            message = e.message();
        }
        QVERIFY(!DM);
        QVERIFY2(message.startsWith(QLatin1String("Table does not exist: ExpTypes.db")), qPrintable(message));
    }

    // Each row lists a dataset's fields in order as name, display label and width, with a leading
    // minus on a hidden field. A single comparison therefore pins order, labels, widths and
    // visibility together, and the rows show hidden key fields at the end.
    void fieldLists_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QStringList>("fields");  // name:label:width, "-" before a hidden one
        QTest::newRow("accounts") << "AccountsTable" << QStringList{"AccName:Acc Name:30", "-AccID:Acc ID:10"};
        QTest::newRow("account transactions")
            << "AccTransTable"
            << QStringList{"DocDate:DocDate:10", "Account:Account:18",   "Transaction:Transaction:22",
                           "Increase:Increase:14", "Decrease:Decrease:14", "Remarks:Remarks:16",
                           "-Id:Serial:6",       "-AccID:AccID:10"};
        QTest::newRow("expenses") << "ExpensesTable"
                                  << QStringList{"DocDate:Date:10",   "Expenses:Expenses:22", "Account:Account:16",
                                                 "Amount:Amount:10",  "Remarks:Remarks:28",   "-Id:Serial:6",
                                                 "-AccID:Acc ID:10", "-ExpType:Expenses Type:10"};
        QTest::newRow("expense types") << "ExpTypesTable" << QStringList{"ExpType:Expenses Type:30", "-Id:Id:8"};
        QTest::newRow("purchases") << "PurchasesTable"
                                   << QStringList{"Id:Invoice ID:10", "DocDate:Date:10",   "Supplier:Supplier:20",
                                                  "Total:Total:10",   "Account:Account:17", "Remarks:Remarks:27",
                                                  "-AccID:Acc ID:10"};
        QTest::newRow("sales") << "SalesTable"
                               << QStringList{"Id:Invoice ID:10",  "DocDate:Date:10",    "Customer:Customer:19",
                                              "SalesMan:Sales Man:18", "Total:Total:10", "Account:Account:19",
                                              "Remarks:Remarks:27", "-AccID:Acc ID:10"};
        QTest::newRow("balances") << "AccBalancesQuery"
                                  << QStringList{"Account:Account:27", "Balance:Balance:13", "-AccID:Acc ID:10"};
        QTest::newRow("expense totals") << "ExpTotalsQuery"
                                        << QStringList{"Expenses:Expenses:27", "Amount:Amount:12", "-ExpType:ExpType:10"};
    }
    void fieldLists()
    {
        QFETCH(QString, dataset);
        QFETCH(QStringList, fields);
        createDM();
        // Datasets are looked up by object name, so a missing or renamed member fails the QVERIFY
        // instead of being dereferenced.
        auto *d = DM->findChild<TDataSet *>(dataset);
        QVERIFY(d);
        QStringList actual;
        for (TField *f : d->Fields())
            actual << QStringLiteral("%1%2:%3:%4")
                          .arg(f->Visible() ? QString() : QStringLiteral("-"), f->FieldName(), f->DisplayLabel())
                          .arg(f->DisplayWidth());
        QCOMPARE(actual, fields);
    }

    // Pins the data types, a string size and a lookup kind of named field members, plus which
    // fields refuse edits: the balances query, a lookup field and the accounts key, while a plain
    // float total accepts them.
    void fieldMembersHaveTheirKinds()
    {
        createDM();
        QCOMPARE(DM->SalesTableTotal->DataType(), TFieldType::Float);
        QCOMPARE(DM->SalesTableId->DataType(), TFieldType::Integer);
        QCOMPARE(DM->AccTransTableId->DataType(), TFieldType::AutoInc);
        QCOMPARE(DM->AccTransTableDocDate->DataType(), TFieldType::Date);
        QCOMPARE(DM->SalesTableSalesMan->Size(), 50);
        QCOMPARE(DM->SalesTableAccount->FieldKind(), TFieldKind::fkLookup);
        QCOMPARE(DM->ExpTotalsQueryExpenses->LookupDataSet(), DM->ExpTypesTable);
        QVERIFY(!DM->AccBalancesQuery->CanModify());
        QVERIFY(DM->SalesTableTotal->CanModify());
        QVERIFY(!DM->AccountsTableAccID->CanModify());
        QVERIFY(!DM->SalesTableAccount->CanModify());
    }

    // The proposed number is one more than the highest stored id, whatever order the ids were
    // inserted in, and 1 on an empty table. For 12 and 7 that gives 13, and with the highest int
    // stored there is no next number, which the rows mark with 0.
    void invoiceNumberIsProposed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<int>("proposed");  // 0: no number follows, the record is refused
        QTest::newRow("empty sales") << "Sales" << QList<int>{} << 1;
        QTest::newRow("sales 7 and 12") << "Sales" << QList<int>{12, 7} << 13;
        QTest::newRow("empty purchases") << "Purchases" << QList<int>{} << 1;
        QTest::newRow("purchases 7 and 12") << "Purchases" << QList<int>{7, 12} << 13;
        QTest::newRow("sales up to the last number") << "Sales" << QList<int>{2147483646} << 2147483647;
        QTest::newRow("sales at the last number") << "Sales" << QList<int>{5, 2147483647} << 0;
        QTest::newRow("purchases at the last number") << "Purchases" << QList<int>{2147483647} << 0;
    }
    void invoiceNumberIsProposed()
    {
        QFETCH(QString, table);
        QFETCH(QList<int>, stored);
        QFETCH(int, proposed);
        // The ids are stored on an earlier day before the module opens, so they count toward the
        // proposal while the filter below hides them.
        for (int id : stored)
            m_alias->exec(QStringLiteral("INSERT INTO %1 (Id, DocDate) VALUES (?, '2023-06-01')").arg(table), {id});
        createDM();
        TTable *t = table == QLatin1String("Sales") ? DM->SalesTable : DM->PurchasesTable;
        // The period shows neither stored invoice.
        QVERIFY_DB({
            t->setFilter(QStringLiteral("DocDate = '3/13/24'"));
            t->setFiltered(true);
        });
        QVERIFY(t->IsEmpty());
        if (proposed == 0) {
            // Adding one would overflow: the new record is refused, clearly.
            QVERIFY_DB_ERROR(t->Append(),
                             QStringLiteral("No invoice number follows 2147483647, the highest an invoice can have"));
            QCOMPARE(t->State(), TDataSetState::dsBrowse);
            QVERIFY(t->IsEmpty());
            QVERIFY(!DM->ds1->Active());
        } else {
            QVERIFY_DB(t->Append());
            QCOMPARE(t->FieldByName(QStringLiteral("Id"))->AsInteger(), proposed);
            QCOMPARE(t->FieldByName(QStringLiteral("DocDate"))->AsDate(), QDate(2024, 3, 13));
            // The proposed number and today's date do not count as edits, so Modified stays false,
            // and CheckBrowseMode below then drops the record instead of posting it.
            QVERIFY(!t->Modified());
            QVERIFY(!DM->ds1->Active());
            // Nothing typed: settling drops it again.
            QVERIFY_DB(t->CheckBrowseMode());
        }
        // Both branches leave exactly the stored rows: neither the refused record nor the dropped
        // one is ever written.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), int(stored.size()));
    }

    // On Append, each journal table puts the clock's today in DocDate even when the filtered
    // period is another day. After posting with a remark, the record is stored but hidden by the
    // filter, and its date reads back from the database in ISO form.
    void newJournalRecordsGetTodayEvenOutsideThePeriod()
    {
        createDM();
        for (TTable *t : {DM->AccTransTable, DM->ExpensesTable}) {
            QVERIFY_DB({
                t->setFilter(QStringLiteral("DocDate = '1/1/24'"));
                t->setFiltered(true);
                t->Append();
            });
            QCOMPARE(t->FieldByName(QStringLiteral("DocDate"))->AsDate(), QDate(2024, 3, 13));
            QVERIFY_DB({
                t->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("stored"));
                t->Post();
            });
            // Stored, but hidden by the period.
            QVERIFY(t->IsEmpty());
        }
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT DocDate FROM AccTrans")).toString(), QStringLiteral("2024-03-13"));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT DocDate FROM Expenses")).toString(), QStringLiteral("2024-03-13"));
    }

    // The balances read the same from the totals the books keep as summed
    // over every transaction (books made before they were kept, or kept
    // totals that meet a value the program cannot read): in the order of
    // the accounts, transactions without an account first, and no balance
    // for an account none of whose transactions has an increase.
    void summaryQueriesShowNamesAndFollowTheirStatements_data()
    {
        // When kept is true, the kept-totals table the alias created stays in place. When it is
        // false, that table is dropped inside a transaction, so BalancesSQL has to fall back to
        // the statement that sums every transaction.
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept by the books") << true;
        QTest::newRow("summed") << false;
    }
    void summaryQueriesShowNamesAndFollowTheirStatements()
    {
        QFETCH(bool, kept);
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank'), ('Till')"));
        m_alias->exec(QStringLiteral("INSERT INTO ExpTypes (ExpType) VALUES ('Rent')"));
        // Bank, account 2, has 100 in and 40 out, so it shows 60. The row with no account gives 3
        // - 1 = 2 and comes first. Till has only a NULL increase, so its balance is empty. Account
        // 5 matches no name and comes last as =1. Cash has no transactions and gets no line.
        m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES "
                                     "('2020-01-01', 2, 100, 0), ('2024-03-13', 2, 0, 40), ('2024-03-13', 5, 1, 0),"
                                     " ('2024-03-13', NULL, 3, 1), ('2024-03-13', 3, NULL, 4)"));
        if (!kept) {
            TEngineDatabase &db = TEngineDatabase::forAlias(QStringLiteral("ARD"));
            QVERIFY_DB({
                db.startTransaction();
                db.keptBalances().drop();
                db.commit();
            });
        }
        // The statement is chosen before any module exists, so the choice depends only on whether
        // the kept totals table is present.
        QCOMPARE(TDM::BalancesSQL(), QString::fromLatin1(kept ? TDM::KeptBalancesSQL : TDM::AccBalancesSQL));
        // Only the two expenses on the day named in the statement below count: 10 for type 1,
        // shown as Rent, and 1 for type 7, which has no name. The expense of 5 on another day is
        // left out.
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES "
                                     "('2024-03-13', 1, 10), ('2024-02-01', 1, 5), ('2024-03-13', 7, 1)"));
        createDM();
        QStringList balances;
        for (DM->AccBalancesQuery->First(); !DM->AccBalancesQuery->Eof(); DM->AccBalancesQuery->Next())
            balances << DM->AccBalancesQueryAccount->DisplayText() + QLatin1Char('=') +
                            DM->AccBalancesQueryBalance->DisplayText();
        QCOMPARE(balances, (QStringList{"=2", "Bank=60", "Till=", "=1"}));

        // The totals query starts closed, so it is given a one-day statement and opened here, just
        // as opensEverythingButThePeriodsAndTheScratchQuery expects a period to be set first.
        QVERIFY_DB({
            DM->ExpTotalsQuery->Close();
            DM->ExpTotalsQuery->setSQL(QStringLiteral("select ExpType,Sum(Amount) as Amount From Expenses Where ") +
                                       QStringLiteral("DocDate = '03/13/2024'") + QStringLiteral(" Group By ExpType"));
            DM->ExpTotalsQuery->Open();
        });
        QStringList totals;
        for (DM->ExpTotalsQuery->First(); !DM->ExpTotalsQuery->Eof(); DM->ExpTotalsQuery->Next())
            totals << DM->ExpTotalsQueryExpenses->DisplayText() + QLatin1Char('=') + DM->ExpTotalsQueryAmount->DisplayText();
        QCOMPARE(totals, (QStringList{"Rent=10", "=1"}));
    }
};

// A core application with no GUI is enough for the data module and its database.
QTEST_GUILESS_MAIN(tst_DM)
#include "tst_dm.moc"
