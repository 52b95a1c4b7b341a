/*
 * Runs the dataset layer against each engine row that TestEngines supplies, over real Expenses and
 * Accounts tables. Each test opens TTable or TQuery datasets and compares what they read, count
 * and raise with the rows checked through direct SQL on the alias. init runs before every test and
 * data row: it resets the shared format settings to day-first dates, pins today to 13 March 2024,
 * and makes a fresh alias and an owner object for the tables journal creates. cleanup destroys the
 * owner, and with it those tables, before the alias. Notification tests attach a RecordingLink
 * through a TDataSource and compare its event list.
 */
#include "Clock.h"
#include "EngineConfig.h"
#include "FormatSettings.h"
#include "TDataLink.h"
#include "TDataSource.h"
#include "TField.h"
#include "TQuery.h"
#include "TStringField.h"
#include "TTable.h"
#include "TestAlias.h"
#include "TestEngines.h"

#include <QtTest>

namespace {

// A control's view of a dataset, recording what it is told.
class RecordingLink : public TDataLink
{
public:
    // Each notification is appended as a short text in arrival order; tests clear the list just
    // before the step they check and then compare the whole list.
    QStringList events;
    // Counts DataSetChanged calls apart from the event texts.
    int changed = 0;

protected:
    // Recorded as "active"; switchedOffWalkNotifiesOnce shows Close sends this even while controls
    // are switched off.
    void ActiveChanged() override { events << QStringLiteral("active"); }
    void DataSetChanged() override
    {
        ++changed;
        events << QStringLiteral("changed");
    }
    // The distance is kept in the text so a check can tell how far the rows moved.
    void DataSetScrolled(int distance) override { events << QStringLiteral("scrolled %1").arg(distance); }
    // A null field stands for the whole record and is recorded as "record"; otherwise the field
    // name is kept, as in "field Remarks".
    void RecordChanged(TField *f) override { events << (f ? QStringLiteral("field ") + f->FieldName() : QStringLiteral("record")); }
    void EditingChanged() override { events << QStringLiteral("editing"); }
    // Recorded as "commit"; in editingNotifiesAndCommits it comes during Post, after the field
    // notice and before editing ends.
    void UpdateData() override { events << QStringLiteral("commit"); }
};

// Builds an unopened table on alias ARD for the given table file, owned by owner so cleanup frees
// it; the object name becomes the prefix of its error texts, as in "ExpensesTable: Dataset not in
// edit or insert mode".
TTable *journal(QObject *owner, const QString &file, const QString &name)
{
    auto *t = new TTable(owner);
    t->setObjectName(name);
    t->setDatabaseName(QStringLiteral("ARD"));
    t->setTableName(file);
    return t;
}

// Walks from First until Eof and collects each Remarks text; the cursor is left past the last
// record, so a caller that needs a position afterwards must move again.
QStringList remarks(TTable *t)
{
    QStringList out;
    for (t->First(); !t->Eof(); t->Next())
        out << t->FieldByName(QStringLiteral("Remarks"))->AsString();
    return out;
}

} // namespace

// Datasets over real tables: moving through a window of a few records,
// counting, changing records and where the cursor lands afterwards, settling
// pending changes, the notifications controls receive, and field texts.
class tst_DataSet : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;
    // Parent of every table journal creates; resetting it in cleanup destroys those tables.
    std::unique_ptr<QObject> m_owner;
    // The ExpensesTable dataset most tests drive, created anew in init for every test and data
    // row.
    TTable *m_expenses = nullptr;

    // Ten expenses, remarks e0..e9, one a day from 1 March 2024, stored in
    // an order that differs from the reading order.
    void fillTen()
    {
        // The scrambled order means a dataset that read stored order instead of date order would
        // show e5 first; each i gives date 1+i March, amount i*10 and remark e<i>, so amounts
        // total 450.
        for (int i : {5, 0, 9, 1, 8, 2, 7, 3, 6, 4})
            m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Amount, Remarks) VALUES (?, ?, ?)"),
                          {QDate(2024, 3, 1 + i).toString(Qt::ISODate), i * 10.0, QStringLiteral("e%1").arg(i)});
    }
    // Remarks of the record the dataset presents now; a link's setActiveRecord changes which
    // buffered record this is.
    QString current() const { return m_expenses->FieldByName(QStringLiteral("Remarks"))->AsString(); }
    // The SQL for the date that many days after 1 January 2020.
    QString daysAfter2020(const QString &days) const
    {
        // PostgreSQL adds an integer to a DATE; other engines build a date modifier, so days "i %
        // 2000" becomes date('2020-01-01', '+' || (i % 2000) || ' days'). The expression is put in
        // parentheses so its own operators bind first.
        if (m_alias->kind() == TEngineKind::PostgreSQL)
            return QStringLiteral("DATE '2020-01-01' + (%1)").arg(days);
        return QStringLiteral("date('2020-01-01', '+' || (%1) || ' days')").arg(days);
    }

private Q_SLOTS:
    // One data row per engine, so every test runs once for each.
    void initTestCase_data() { TestEngines::addRows(); }
    void init()
    {
        TEST_ENGINE_AVAILABLE();
        // Resetting first keeps one test's format changes out of the next; the day-first short
        // format is what filter texts such as '01/03/2024' and display texts such as 05/03/2024
        // are written in.
        FormatSettings() = TFormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        // The pinned day is the date the OnNewRecord rule in pendingChangesAreSettled writes and
        // that its filter then matches.
        Clock::setTodaySource([] { return QDate(2024, 3, 13); });
        m_alias = std::make_unique<TestAlias>();
        m_owner = std::make_unique<QObject>();
        m_expenses = journal(m_owner.get(), QStringLiteral("Expenses.db"), QStringLiteral("ExpensesTable"));
    }
    void cleanup()
    {
        // The owner goes first so the tables are destroyed while their alias still exists.
        m_owner.reset();
        m_alias.reset();
        // An empty source takes the pinned day away again.
        Clock::setTodaySource({});
    }

    // Another copy of the program, on a connection of its own, changes or
    // deletes the record this one has read: this one's change or deletion
    // is refused, nothing of it is stored, and the record is read again.
    void anotherCopysChangeIsNeverLost_data()
    {
        QTest::addColumn<QString>("theirs");  // "change" or "delete"
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("message");
        // message is the exact text the failing Post or Delete must raise; each row pairs the
        // other copy's action with this copy's.
        QTest::newRow("change after their change")
            << "change" << "change"
            << "Another user has changed this record since it was read: your change was not stored, and the record "
               "now shows their change";
        QTest::newRow("change after their deletion")
            << "delete" << "change" << "Another user has deleted this record: your change was not stored";
        QTest::newRow("deletion after their change")
            << "change" << "delete"
            << "Another user has changed this record since it was read: it was not deleted, and it now shows their "
               "change";
        QTest::newRow("deletion after their deletion") << "delete" << "delete"
                                                       << "Another user has already deleted this record";
    }
    void anotherCopysChangeIsNeverLost()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(QString, message);
        fillTen();
        // ARD2 names the same place as ARD, so the second table works on its own connection over
        // the same data.
        EngineConfig::setAlias(QStringLiteral("ARD2"), m_alias->place());
        TTable *other = journal(m_owner.get(), QStringLiteral("Expenses.db"), QStringLiteral("OtherExpenses"));
        other->setDatabaseName(QStringLiteral("ARD2"));
        QVERIFY_DB(m_expenses->Open());
        QVERIFY_DB(other->Open());
        // Both copies read e3 before either changes it, so each holds the same version of the
        // record.
        QVERIFY(m_expenses->Locate(QStringLiteral("Remarks"), QStringLiteral("e3")));
        QVERIFY(other->Locate(QStringLiteral("Remarks"), QStringLiteral("e3")));
        // This copy starts editing before the other posts; only its later Post meets the stored
        // change.
        if (mine == QLatin1String("change")) {
            QVERIFY_DB(m_expenses->Edit());
            QVERIFY_DB(m_expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("mine")));
        }
        if (theirs == QLatin1String("change")) {
            QVERIFY_DB(other->Edit());
            QVERIFY_DB(other->FieldByName(QStringLiteral("Amount"))->setAsFloat(999));
            QVERIFY_DB(other->Post());
        } else {
            QVERIFY_DB(other->Delete());
        }
        // Post or Delete must fail with exactly the row's message.
        QVERIFY_DB_ERROR(mine == QLatin1String("change") ? m_expenses->Post() : m_expenses->Delete(), message);

        // The refused change does not leave the dataset in edit state.
        QCOMPARE(m_expenses->State(), TDataSetState::dsBrowse);
        if (theirs == QLatin1String("change")) {
            // The other copy's amount stays stored, and this copy now shows it with the remark e3
            // rather than its own "mine".
            QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Amount FROM Expenses WHERE Remarks = 'e3'")).toDouble(), 999.0);
            QCOMPARE(current(), QStringLiteral("e3"));
            QCOMPARE(m_expenses->FieldByName(QStringLiteral("Amount"))->AsFloat(), 999.0);
        } else {
            // Neither the old remark nor this copy's "mine" is stored anywhere.
            QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Expenses WHERE Remarks IN ('e3', 'mine')")).toInt(),
                     0);
            QCOMPARE(current(), QStringLiteral("e4"));  // the record after the one deleted
        }
        // Ten records stay after their change, nine after their deletion.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Expenses")).toInt(),
                 theirs == QLatin1String("change") ? 10 : 9);
    }

    // Posting a change writes only what changed, after checking the rest:
    // another copy's change to another record does not stand in the way.
    void changeOfAnotherRecordIsNoConflict()
    {
        fillTen();
        EngineConfig::setAlias(QStringLiteral("ARD2"), m_alias->place());
        TTable *other = journal(m_owner.get(), QStringLiteral("Expenses.db"), QStringLiteral("OtherExpenses"));
        other->setDatabaseName(QStringLiteral("ARD2"));
        QVERIFY_DB(m_expenses->Open());
        QVERIFY_DB(other->Open());
        QVERIFY(m_expenses->Locate(QStringLiteral("Remarks"), QStringLiteral("e3")));
        // The other copy works on e4, a different record from this copy's e3.
        QVERIFY(other->Locate(QStringLiteral("Remarks"), QStringLiteral("e4")));
        QVERIFY_DB(m_expenses->Edit());
        QVERIFY_DB(m_expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("mine")));
        QVERIFY_DB(other->Edit());
        QVERIFY_DB(other->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("theirs")));
        // The other copy posts first, so this copy's Post runs after a stored change elsewhere in
        // the table.
        QVERIFY_DB(other->Post());
        QVERIFY_DB(m_expenses->Post());
        // Both changes are stored, one in each record.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Expenses WHERE Remarks IN ('mine', 'theirs')")).toInt(),
                 2);
    }

    // Dates other programs wrote in other forms take their day's place in
    // the reading order, forwards and backwards, filtered or not, in a table
    // as in a query; a value that names no day reads as an empty date.
    void datesInOtherFormsTakeTheirDaysPlace()
    {
        // On a server the DATE column cannot hold the text forms inserted below.
        QSKIP_ON_SERVER("a server's DATE column holds no other forms");
        // Three forms of 1 March (b1, b2 with a time, b3), one of 2 March (c), 28 February with a
        // time (a), and three values naming no day: NULL, 'junk' and the integer 20240301. The
        // undated three read first in Id order, then a, then the 1 March forms in Id order, then
        // c.
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (Id, DocDate, Remarks) VALUES "
                                     "(1, '2024-03-02', 'c'), (2, '2024-3-1', 'b1'), (3, '2024-03-01 12:00', 'b2'), "
                                     "(4, NULL, 'n1'), (5, 'junk', 'n2'), (6, '2024-02-28T23:00', 'a'), "
                                     "(7, '2024-03-01', 'b3'), (8, 20240301, 'n3')"));
        QVERIFY_DB(m_expenses->Open());
        const QStringList all{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3"), QStringLiteral("a"),
                              QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"), QStringLiteral("c")};
        QCOMPARE(remarks(m_expenses), all);
        QStringList backwards;
        // Walking from Last to Bof and prepending should rebuild exactly the forward order.
        for (m_expenses->Last(); !m_expenses->Bof(); m_expenses->Prior())
            backwards.prepend(current());
        QCOMPARE(backwards, all);
        QVERIFY(m_expenses->Locate(QStringLiteral("Remarks"), QStringLiteral("b2")));
        // The stored time is dropped: b2 reads as the plain day.
        QCOMPARE(m_expenses->FieldByName(QStringLiteral("DocDate"))->AsDate(), QDate(2024, 3, 1));
        QVERIFY(m_expenses->Locate(QStringLiteral("Remarks"), QStringLiteral("n2")));
        // 'junk' reads as null rather than raising.
        QVERIFY(m_expenses->FieldByName(QStringLiteral("DocDate"))->IsNull());

        // The same day at both ends selects just 1 March, written day first; all three of its
        // forms pass.
        QVERIFY_DB(m_expenses->setFilter(QStringLiteral("DocDate >= '01/03/2024' AND DocDate <= '01/03/2024'")));
        QVERIFY_DB(m_expenses->setFiltered(true));
        QCOMPARE(m_expenses->RecordCount(), 3);
        QCOMPARE(remarks(m_expenses), (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}));

        TQuery query(m_owner.get());
        query.setObjectName(QStringLiteral("Query"));
        query.setDatabaseName(QStringLiteral("ARD"));
        // This literal is written month first, unlike the filter's, and the result reads it as 29
        // February: a from 28 February and every undated row are left out, and every 1 March form
        // and c are in.
        query.setSQL(QStringLiteral("select * From Expenses Where DocDate >= '02/29/2024' Order By DocDate"));
        QVERIFY_DB(query.Open());
        QStringList queried;
        for (; !query.Eof(); query.Next())
            queried << query.FieldByName(QStringLiteral("Remarks"))->AsString();
        QCOMPARE(queried, (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"), QStringLiteral("c")}));
    }

    // Two undated and three 2 March records are stored interleaved; reading puts the undated
    // first, then by day, and keeps insertion order inside each group: n1 before n2, b1 before b2
    // before b3.
    void readingOrderPutsUndatedFirstAndKeepsStoredOrderWithinADay()
    {
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Remarks) VALUES "
                                     "('2024-03-02', 'b1'), (NULL, 'n1'), ('2024-03-01', 'a'), ('2024-03-02', 'b2'), "
                                     "(NULL, 'n2'), ('2024-03-02', 'b3')"));
        QVERIFY_DB(m_expenses->Open());
        QCOMPARE(remarks(m_expenses), (QStringList{"n1", "n2", "a", "b1", "b2", "b3"}));
        // The same order backwards, across the undated records.
        QStringList back;
        // The backward walk runs inside one checked block, so any error raised while stepping
        // fails the test.
        QVERIFY_DB({
            for (m_expenses->Last(); !m_expenses->Bof(); m_expenses->Prior())
                back.prepend(current());
        });
        QCOMPARE(back, (QStringList{"n1", "n2", "a", "b1", "b2", "b3"}));
    }

    // A link showing three rows makes the dataset hold a window of three
    // records; moves past its edges read more and scroll it.
    void movesThroughAWindowOfRecords()
    {
        fillTen();
        // A data source with no owner over the expenses table, which the link watches.
        TDataSource ds(nullptr, m_expenses);
        RecordingLink link;
        link.setDataSource(&ds);
        // The row count is set before opening, so the first read fills three rows.
        link.setBufferCount(3);
        QVERIFY_DB(m_expenses->Open());
        // The link holds three of the ten records.
        QCOMPARE(link.RecordCount(), 3);
        QVERIFY(m_expenses->Bof());
        QCOMPARE(current(), QStringLiteral("e0"));

        link.events.clear();
        // From e0, two steps stay inside the rows e0 to e2, so the mark moves to row 2.
        QVERIFY_DB(m_expenses->MoveBy(2));
        QCOMPARE(current(), QStringLiteral("e2"));
        QCOMPARE(link.ActiveRecord(), 2);
        // Next from the last row reads e3 and scrolls the rows to e1 to e3, leaving the mark on
        // row 2.
        QVERIFY_DB(m_expenses->Next());
        QCOMPARE(current(), QStringLiteral("e3"));
        QCOMPARE(link.ActiveRecord(), 2);
        // Inside the link's three rows only the mark moves; past them the rows scroll.
        QCOMPARE(link.events, (QStringList{"scrolled 0", "scrolled 1"}));
        // RecNo counts from one: e3 is the fourth record.
        QCOMPARE(m_expenses->RecNo(), 4);

        // The rows the link shows, through the record it presents.
        QStringList shown;
        for (int i = 0; i < link.RecordCount(); ++i) {
            // Pointing the link at each row in turn makes the fields read that buffered record.
            link.setActiveRecord(i);
            shown << current();
        }
        // Called with ActiveRecord() to bring the presented record back to the one the link
        // reports, which the next checks show is e3.
        link.setActiveRecord(link.ActiveRecord());
        QCOMPARE(shown, (QStringList{"e1", "e2", "e3"}));
        QCOMPARE(current(), QStringLiteral("e3"));

        // A long jump reads just the window that ends on the target.
        QCOMPARE(m_expenses->MoveBy(5), 5);
        QCOMPARE(current(), QStringLiteral("e8"));
        QCOMPARE(m_expenses->RecNo(), 9);
        // From e8 only one record is left, yet the call returns the full 100; the cursor stops on
        // e9 with Eof set.
        QCOMPARE(m_expenses->MoveBy(100), 100);
        QVERIFY(m_expenses->Eof());
        QCOMPARE(current(), QStringLiteral("e9"));
        // From e9 seven steps back give e2; a hundred back stop on e0 with Bof set, and one more
        // step back at Bof returns 0.
        QCOMPARE(m_expenses->MoveBy(-7), -7);
        QCOMPARE(current(), QStringLiteral("e2"));
        QCOMPARE(m_expenses->MoveBy(-100), -100);
        QVERIFY(m_expenses->Bof());
        QCOMPARE(current(), QStringLiteral("e0"));
        QCOMPARE(m_expenses->MoveBy(-1), 0);

        // setRecNo also counts from one: 7 is e6.
        QVERIFY_DB(m_expenses->setRecNo(7));
        QCOMPARE(current(), QStringLiteral("e6"));
        QCOMPARE(m_expenses->RecordCount(), 10);
        // The link leaves the data source before both locals go out of scope at the end of the
        // test.
        link.setDataSource(nullptr);
    }

    void walkingBothWaysMatchesTheReadingOrder()
    {
        fillTen();
        QVERIFY_DB(m_expenses->Open());
        QStringList forward = remarks(m_expenses);
        // Ten records read in date order, e0 to e9, though stored scrambled.
        QCOMPARE(forward.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(forward.at(i), QStringLiteral("e%1").arg(i));
        // Turning round in the middle of a walk that read ahead.
        QVERIFY_DB({
            m_expenses->First();
            for (int i = 0; i < 6; ++i)
                m_expenses->Next();
            m_expenses->Prior();
            m_expenses->Prior();
        });
        // Six Nexts from e0 reach e6 and two Priors come back to e4; the Next after that must give
        // e5, not a record from the read-ahead.
        QCOMPARE(current(), QStringLiteral("e4"));
        QVERIFY_DB(m_expenses->Next());
        QCOMPARE(current(), QStringLiteral("e5"));
    }

    void filterRestrictsReadingAndCounting()
    {
        fillTen();
        // An undated eleventh record, which no date range passes.
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Remarks) VALUES (NULL, 'undated')"));
        QVERIFY_DB(m_expenses->Open());
        QCOMPARE(m_expenses->RecordCount(), 11);
        QVERIFY_DB(m_expenses->setFilter(QStringLiteral("DocDate >= '03/03/2024' AND DocDate <= '05/03/2024'")));
        QCOMPARE(m_expenses->RecordCount(), 11);  // set, not yet switched on
        QVERIFY_DB(m_expenses->setFiltered(true));
        // Read day first, 3 to 5 March are e2, e3 and e4; the undated record is left out.
        QCOMPARE(remarks(m_expenses), (QStringList{"e2", "e3", "e4"}));
        QCOMPARE(m_expenses->RecordCount(), 3);
        // Changing the filter while filtered applies at once: 10 March holds only e9.
        QVERIFY_DB(m_expenses->setFilter(QStringLiteral("DocDate = '10/03/2024'")));
        QCOMPARE(remarks(m_expenses), (QStringList{"e9"}));
        // A date that does not read leaves the filter as it was.
        QVERIFY_DB_ERROR(m_expenses->setFilter(QStringLiteral("DocDate = '31/02/2024'")),
                         QStringLiteral("'31/02/2024' is not a valid date"));
        QCOMPARE(m_expenses->Filter(), QStringLiteral("DocDate = '10/03/2024'"));
        // The count still follows the kept filter.
        QCOMPARE(m_expenses->RecordCount(), 1);
        QVERIFY_DB(m_expenses->setFiltered(false));
        // Switching the filter off brings back all eleven records.
        QCOMPARE(m_expenses->RecordCount(), 11);
    }

    // After a post the cursor stays on the record, in its place in the
    // reading order; a record the filter hides gives way to the next one
    // that passes, failing that the previous one.
    void positionAfterPost_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        // The filter passes e2, e3 and e4; a new record on 4 March passes, so the cursor stays on
        // it and four records pass.
        QTest::newRow("inside the period, between two") << "04/03/2024" << "new" << 4;
        // 1 January sorts before e2 and is hidden, so the next record that passes, e2, takes its
        // place; three pass.
        QTest::newRow("before the period") << "01/01/2024" << "e2" << 3;
        // 1 May sorts after e4 and no later record passes, so the cursor falls back to the
        // previous one, e4.
        QTest::newRow("after the period") << "01/05/2024" << "e4" << 3;
        // An empty text makes the date null; undated records read first, so the next one that
        // passes is e2.
        QTest::newRow("undated") << "" << "e2" << 3;
    }
    void positionAfterPost()
    {
        QFETCH(QString, date);
        QFETCH(QString, expected);
        QFETCH(int, count);
        fillTen();
        QVERIFY_DB({
            m_expenses->setFilter(QStringLiteral("DocDate >= '03/03/2024' AND DocDate <= '05/03/2024'"));
            m_expenses->setFiltered(true);
            m_expenses->Open();
            m_expenses->Append();
            m_expenses->FieldByName(QStringLiteral("DocDate"))->setAsString(date);
            m_expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("new"));
            m_expenses->Post();
        });
        QCOMPARE(current(), expected);
        QCOMPARE(m_expenses->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_expenses->RecordCount(), count);
        // The new record is stored once whether or not the filter hides it.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT COUNT(*) FROM Expenses WHERE Remarks = 'new'")).toInt(), 1);
    }

    void postHidingTheOnlyRecordLeavesTheTableEmpty()
    {
        // The single record passes the filter until its date is moved out of it.
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Remarks) VALUES ('2024-03-13', 'only')"));
        QVERIFY_DB({
            m_expenses->setFilter(QStringLiteral("DocDate = '13/03/2024'"));
            m_expenses->setFiltered(true);
            m_expenses->Open();
            m_expenses->Edit();
            m_expenses->FieldByName(QStringLiteral("DocDate"))->setAsString(QStringLiteral("14/03/2024"));
            m_expenses->Post();
        });
        // The filter hides the posted record, and nothing else is left to show.
        QVERIFY(m_expenses->IsEmpty());
        QVERIFY(m_expenses->Bof() && m_expenses->Eof());
        // The change is stored as the ISO form of the day-first text.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT DocDate FROM Expenses")).toString(), QStringLiteral("2024-03-14"));
    }

    void deleteMovesToTheNextRecordOrThePreviousOne()
    {
        fillTen();
        // The filter passes e2, e3 and e4, and Next moves to e3 before the first Delete.
        QVERIFY_DB({
            m_expenses->setFilter(QStringLiteral("DocDate >= '03/03/2024' AND DocDate <= '05/03/2024'"));
            m_expenses->setFiltered(true);
            m_expenses->Open();
            m_expenses->Next();
            m_expenses->Delete();
        });
        // Deleting e3 moves on to the next record that passes, e4.
        QCOMPARE(current(), QStringLiteral("e4"));
        QVERIFY_DB(m_expenses->Delete());
        // Deleting e4 finds no next record, so the cursor goes back to e2.
        QCOMPARE(current(), QStringLiteral("e2"));
        QVERIFY_DB(m_expenses->Delete());
        QVERIFY(m_expenses->IsEmpty());
        QVERIFY(m_expenses->Bof() && m_expenses->Eof());
        // Delete on an empty dataset raises instead of doing nothing.
        QVERIFY_DB_ERROR(m_expenses->Delete(),
                         QStringLiteral("ExpensesTable: Cannot perform this operation on an empty dataset"));
        // Three of the ten are gone, including the ones the filter showed, while the hidden seven
        // remain.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT COUNT(*) FROM Expenses")).toInt(), 7);
    }

    void cancelReturnsWhereTheUserWas()
    {
        fillTen();
        QVERIFY_DB(m_expenses->Open());
        // Three steps from e0 put the cursor on e3.
        QVERIFY_DB(m_expenses->MoveBy(3));
        QVERIFY_DB(m_expenses->Insert());
        QCOMPARE(m_expenses->State(), TDataSetState::dsInsert);
        // An inserted record starts with an empty remark.
        QVERIFY(current().isEmpty());
        QVERIFY_DB(m_expenses->Cancel());
        QCOMPARE(current(), QStringLiteral("e3"));

        QVERIFY_DB(m_expenses->Append());
        // Append places the pending record past the end.
        QVERIFY(m_expenses->Eof());
        QVERIFY_DB(m_expenses->Cancel());
        // Cancel returns to e3, where the user was before Append, not to the last record.
        QCOMPARE(current(), QStringLiteral("e3"));
        QVERIFY_DB(m_expenses->Last());

        QVERIFY_DB({
            m_expenses->Edit();
            m_expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("changed"));
            m_expenses->Cancel();
        });
        // The cancelled change leaves e9 unchanged, and no record was added.
        QCOMPARE(current(), QStringLiteral("e9"));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT COUNT(*) FROM Expenses")).toInt(), 10);
    }

    // Starting a record, moving or changing the filter first settles a
    // pending change: posted when the user changed it, dropped when not.
    void pendingChangesAreSettled_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("stored");
        // Five actions, each run once after a change and once without, so ten rows; one record is
        // stored only when the user changed it.
        for (const char *action : {"append", "insert", "next", "filter", "first"}) {
            QTest::newRow(QByteArray("changed, then ").append(action).constData()) << true << action << 1;
            QTest::newRow(QByteArray("untouched, then ").append(action).constData()) << false << action << 0;
        }
    }
    void pendingChangesAreSettled()
    {
        QFETCH(bool, change);
        QFETCH(QString, action);
        QFETCH(int, stored);
        int ran = 0;
        // The rule writes the pinned day, 13 March 2024, which the filter action matches.
        m_expenses->OnNewRecord = [&ran](TDataSet *d) {
            ++ran;
            d->FieldByName(QStringLiteral("DocDate"))->setAsDate(Clock::today());
        };
        QVERIFY_DB(m_expenses->Open());
        QVERIFY_DB(m_expenses->Append());
        // Append runs the rule exactly once.
        QCOMPARE(ran, 1);
        // The rule's values are not the user's change.
        QVERIFY(!m_expenses->Modified());
        // The user's change is to Amount alone.
        if (change)
            QVERIFY_DB(m_expenses->FieldByName(QStringLiteral("Amount"))->setAsString(QStringLiteral("12.50")));
        // Every action here must settle the pending appended record before doing its own work.
        QVERIFY_DB({
            if (action == QLatin1String("append"))
                m_expenses->Append();
            else if (action == QLatin1String("insert"))
                m_expenses->Insert();
            else if (action == QLatin1String("next"))
                m_expenses->Next();
            else if (action == QLatin1String("filter"))
                m_expenses->setFilter(QStringLiteral("DocDate = '13/03/2024'"));
            else
                m_expenses->First();
        });
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT COUNT(*) FROM Expenses")).toInt(), stored);
        if (stored)
            QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Amount FROM Expenses")).toDouble(), 12.5);
    }

    void aFailingNewRecordRuleAbandonsTheRecord()
    {
        fillTen();
        // The rule raises for every new record, in Append and in Insert alike.
        m_expenses->OnNewRecord = [](TDataSet *) { throw EDatabaseError(QStringLiteral("rule failed")); };
        QVERIFY_DB({
            m_expenses->Open();
            m_expenses->MoveBy(4);
        });
        // Append fails with the rule's own message.
        QVERIFY_DB_ERROR(m_expenses->Append(), QStringLiteral("rule failed"));
        // The failed record is dropped: the dataset is back in browse on e4.
        QCOMPARE(m_expenses->State(), TDataSetState::dsBrowse);
        QCOMPARE(current(), QStringLiteral("e4"));
        QVERIFY_DB_ERROR(m_expenses->Insert(), QStringLiteral("rule failed"));
        QCOMPARE(current(), QStringLiteral("e4"));
        // Neither failed record was stored or counted.
        QCOMPARE(m_expenses->RecordCount(), 10);
    }

    // A walk with the controls switched off reaches no control; switching
    // them on tells each one once, on the record current then.
    void switchedOffWalkNotifiesOnce()
    {
        fillTen();
        TDataSource ds(nullptr, m_expenses);
        RecordingLink link;
        link.setDataSource(&ds);
        QVERIFY_DB(m_expenses->Open());
        link.events.clear();
        double sum = 0;
        QVERIFY_DB({
            m_expenses->DisableControls();
            m_expenses->DisableControls();  // nested
            for (m_expenses->First(); !m_expenses->Eof(); m_expenses->Next())
                sum += m_expenses->FieldByName(QStringLiteral("Amount"))->AsFloat();
            m_expenses->First();
            m_expenses->EnableControls();
            QVERIFY(link.events.isEmpty());
            m_expenses->EnableControls();
        });
        // Amounts 0, 10, ..., 90 add up to 450, so the walk read every record.
        QCOMPARE(sum, 450.0);
        // Only the outer EnableControls notifies, and only once.
        QCOMPARE(link.events, QStringList{"changed"});

        // A state that differs from the one at switch-off is told first.
        link.events.clear();
        QVERIFY_DB({
            m_expenses->DisableControls();
            m_expenses->Edit();
            m_expenses->EnableControls();
        });
        // Edit while switched off is reported at switch-on as the editing notice, followed by the
        // one change notice.
        QCOMPARE(link.events, (QStringList{"editing", "changed"}));
        // Closing passes even while switched off.
        QVERIFY_DB(m_expenses->Cancel());
        link.events.clear();
        m_expenses->DisableControls();
        m_expenses->Close();
        // Close reaches the link while switched off, as its only notice.
        QCOMPARE(link.events, QStringList{"active"});
        // Balances the DisableControls above.
        m_expenses->EnableControls();
        link.setDataSource(nullptr);
    }

    void editingNotifiesAndCommits()
    {
        fillTen();
        TDataSource ds(nullptr, m_expenses);
        RecordingLink link;
        link.setDataSource(&ds);
        QVERIFY_DB(m_expenses->Open());
        link.events.clear();
        // AutoEdit: the data source puts a browsing dataset into edit state.
        ds.Edit();
        QCOMPARE(m_expenses->State(), TDataSetState::dsEdit);
        QVERIFY_DB(m_expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("x")));
        QVERIFY_DB(m_expenses->Post());
        // The editing and record notices come from entering edit, the field notice from the
        // assignment, then Post sends commit, editing as edit ends, and changed.
        QCOMPARE(link.events, (QStringList{"editing", "record", "field Remarks", "commit", "editing", "changed"}));
        link.setDataSource(nullptr);
    }

    void fieldTextAssignment_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");
        // shown is the display text after assignment, empty when the field ends up null; rows
        // whose error column is empty are those whose text is accepted.
        QTest::newRow("float 12.50") << "Amount" << "12.50" << "12.5" << "";
        QTest::newRow("float 1E3") << "Amount" << "1E3" << "1000" << "";
        QTest::newRow("float thousands separator")
            << "Amount" << "1,000" << "" << "'1,000' is not a valid floating point value for field 'Amount'";
        QTest::newRow("float empty is null") << "Amount" << "" << "" << "";
        // A leading space is accepted, a trailing one is not.
        QTest::newRow("integer") << "ExpType" << " 42" << "42" << "";
        QTest::newRow("integer trailing space")
            << "ExpType" << "42 " << "" << "'42 ' is not a valid integer value for field 'ExpType'";
        // One more than the largest 32-bit signed integer.
        QTest::newRow("integer overflow")
            << "ExpType" << "2147483648" << "" << "'2147483648' is not a valid integer value for field 'ExpType'";
        // Day first, with the year left out it reads as 2024, the year of the pinned day.
        QTest::newRow("date day first") << "DocDate" << "5/3" << "05/03/2024" << "";
        // 74 is read as 1974, while 73 is read as 2073.
        QTest::newRow("date two-digit year back") << "DocDate" << "5/3/74" << "05/03/1974" << "";
        QTest::newRow("date two-digit year ahead") << "DocDate" << "5/3/73" << "05/03/2073" << "";
        QTest::newRow("date impossible") << "DocDate" << "31/2/2024" << "" << "'31/2/2024' is not a valid date";
        QTest::newRow("date empty is null") << "DocDate" << "" << "" << "";
        // Remarks holds 200 characters; a 260-character text is cut to the first 200.
        QTest::newRow("string cut to size") << "Remarks" << QString(260, QLatin1Char('r')) << QString(200, QLatin1Char('r')) << "";
        // Sizes count characters: one outside the basic plane (two 16-bit
        // units) at the last place is kept whole, never cut in half.
        const QString emoji = QStringLiteral("\U0001F600");
        // 199 characters plus the one outside the basic plane make exactly 200, so only the tail
        // is dropped.
        QTest::newRow("string cut to size in characters")
            << "Remarks" << QString(199, QLatin1Char('r')) + emoji + QStringLiteral("tail")
            << QString(199, QLatin1Char('r')) + emoji << "";
        // 150 plus 60 such characters make 210 characters in 270 16-bit units; cutting to 200
        // characters keeps 50 of them, 250 units.
        QTest::newRow("characters outside the basic plane count once")
            << "Remarks" << QString(150, QLatin1Char('r')) + emoji.repeated(60)
            << QString(150, QLatin1Char('r')) + emoji.repeated(50) << "";
    }
    void fieldTextAssignment()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        QVERIFY_DB({
            m_expenses->Open();
            m_expenses->Append();
        });
        TField *f = m_expenses->FieldByName(field);
        QVERIFY_DB_ERROR(f->setAsString(text), error);
        QCOMPARE(f->DisplayText(), shown);
        // Null exactly when nothing shows; a refused text leaves the new record's field null.
        QCOMPARE(f->IsNull(), shown.isEmpty());
        QVERIFY_DB(m_expenses->Post());
        // Posting does not change what the field shows.
        QCOMPARE(f->DisplayText(), shown);
        if (field == QLatin1String("Remarks"))
            QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Remarks FROM Expenses")).toString(), shown);
    }

    void assignmentNeedsEditOrInsertState()
    {
        fillTen();
        QVERIFY_DB(m_expenses->Open());
        // The state is checked before the text is read: "bad" gets the same refusal as "1", not a
        // parsing error.
        QVERIFY_DB_ERROR(m_expenses->FieldByName(QStringLiteral("Amount"))->setAsString(QStringLiteral("1")),
                         QStringLiteral("ExpensesTable: Dataset not in edit or insert mode"));
        QVERIFY_DB_ERROR(m_expenses->FieldByName(QStringLiteral("Amount"))->setAsString(QStringLiteral("bad")),
                         QStringLiteral("ExpensesTable: Dataset not in edit or insert mode"));
        // e0's stored amount is 0, and neither attempt changed it.
        QCOMPARE(m_expenses->FieldByName(QStringLiteral("Amount"))->AsFloat(), 0.0);
    }

    // Lookups ask the lookup table every time a record is read, without
    // moving it: a renamed account shows its new name, a deleted one nothing.
    void lookupFieldsFollowTheLookupTable()
    {
        // The test assumes Cash gets AccID 1 and Bank 2; the expenses refer to 2, to 9, which no
        // account has, and to no account.
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, AccID) VALUES ('2024-03-01', 2), ('2024-03-02', 9), "
                                     "('2024-03-03', NULL)"));
        TTable *accounts = journal(m_owner.get(), QStringLiteral("Accounts.db"), QStringLiteral("AccountsTable"));
        // A lookup field of size 50 on the expenses table.
        auto *account = new TStringField(m_expenses, QStringLiteral("Account"), 50, TFieldKind::fkLookup);
        // Matches the expense's AccID against the accounts' AccID and shows the AccName of the
        // match.
        account->setLookup(QStringLiteral("AccID"), accounts, QStringLiteral("AccID"), QStringLiteral("AccName"));
        // Declares DocDate and AccID as string fields of size 10 alongside the lookup field.
        for (const char *name : {"DocDate", "AccID"})
            new TStringField(m_expenses, QString::fromLatin1(name), 10);
        // The lookup table is closed: nothing shows.
        QVERIFY_DB(m_expenses->Open());
        QVERIFY(account->IsNull());
        QVERIFY_DB(accounts->Open());
        // Once the accounts are open, Refresh reads the expense again and the lookup finds Bank.
        QVERIFY_DB(m_expenses->Refresh());
        QCOMPARE(account->DisplayText(), QStringLiteral("Bank"));
        // The lookup left the accounts table on its first record.
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccName"))->AsString(), QStringLiteral("Cash"));
        // In browse state the lookup field refuses assignment like any other field.
        QVERIFY_DB_ERROR(account->setAsString(QStringLiteral("x")), QStringLiteral("ExpensesTable: Dataset not in edit or insert mode"));

        QVERIFY_DB({
            accounts->Next();
            accounts->Edit();
            accounts->FieldByName(QStringLiteral("AccName"))->setAsString(QStringLiteral("Bank renamed"));
            accounts->Post();
            accounts->First();
            m_expenses->First();
        });
        // The rename made through the accounts table shows as soon as the first expense is read
        // again.
        QCOMPARE(account->DisplayText(), QStringLiteral("Bank renamed"));
        QVERIFY_DB(m_expenses->Next());
        QCOMPARE(account->DisplayText(), QString());  // no account 9
        QVERIFY_DB(m_expenses->Next());
        QCOMPARE(account->DisplayText(), QString());  // no key at all
        // Changing the key works the name out again at once.
        QVERIFY_DB({
            m_expenses->Edit();
            m_expenses->FieldByName(QStringLiteral("AccID"))->setAsString(QStringLiteral("1"));
        });
        // Setting AccID to 1 shows Cash at once, without a post or a move.
        QCOMPARE(account->DisplayText(), QStringLiteral("Cash"));
        // In edit state the lookup field still refuses assignment, with a message of its own.
        QVERIFY_DB_ERROR(account->setAsString(QStringLiteral("Bank")), QStringLiteral("Field 'Account' cannot be modified"));
        QVERIFY_DB(m_expenses->Cancel());
        QVERIFY_DB({
            accounts->Locate(QStringLiteral("AccID"), 2);
            accounts->Delete();
            m_expenses->First();
        });
        // Once account 2 is deleted, the first expense shows no name.
        QCOMPARE(account->DisplayText(), QString());
    }

    void locateFindsByValueAndByPrefix()
    {
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank'), ('bank card')"));
        TTable *accounts = journal(m_owner.get(), QStringLiteral("Accounts.db"), QStringLiteral("AccountsTable"));
        QVERIFY_DB(accounts->Open());
        bool found = false;
        // With true the match is on a prefix, ignoring case: "BAN" matches both Bank and bank
        // card, and stops on Bank, AccID 2, the first in reading order.
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccName"), QStringLiteral("BAN"), true));
        QVERIFY(found);
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccID"))->AsInteger(), 2);
        // A plain Locate by an integer value finds AccID 3, bank card.
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccID"), 3));
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccName"))->AsString(), QStringLiteral("bank card"));
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccName"), QStringLiteral("x"), true));
        QVERIFY(!found);
        // A failed Locate leaves the cursor on the record it was on.
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccID"))->AsInteger(), 3);
        // Lookup returns Cash for AccID 1 without moving the cursor off AccID 3.
        QCOMPARE(accounts->Lookup(QStringLiteral("AccID"), 1, QStringLiteral("AccName")).toString(), QStringLiteral("Cash"));
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccID"))->AsInteger(), 3);
        // Every letter folds, not A to Z alone; a character outside the basic
        // plane counts once in the prefix.
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('\u00c9cole'), ('\u00e4rger'), "
                                     "('\U0001F600 Fund')"));
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccName"), QStringLiteral("\u00e9c"), true));
        QVERIFY(found);
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccName"))->AsString(), QStringLiteral("\u00c9cole"));
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccName"), QStringLiteral("\u00c4R"), true));
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccName"))->AsString(), QStringLiteral("\u00e4rger"));
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccName"), QStringLiteral("\U0001F600 f"), true));
        QCOMPARE(accounts->FieldByName(QStringLiteral("AccName"))->AsString(), QStringLiteral("\U0001F600 Fund"));
        // A prefix whose first letter folds but whose second matches nothing is still not found.
        QVERIFY_DB(found = accounts->Locate(QStringLiteral("AccName"), QStringLiteral("\u00e9x"), true));
        QVERIFY(!found);
    }

    // A bookmark finds its record again however the window changed: by a
    // move inside the window, by reading around it when it is far, after a
    // pending new record is dropped; not at all once another program
    // deleted it. A new record has none.
    void bookmarksFindARecordAgain()
    {
        fillTen();
        TDataSource ds(nullptr, m_expenses);
        RecordingLink link;
        link.setDataSource(&ds);
        link.setBufferCount(3);
        QVERIFY_DB(m_expenses->Open());
        // From e0, eight steps reach e8, on the last of the three rows e6 to e8.
        QVERIFY_DB(m_expenses->MoveBy(8));
        const TBookmark e8 = m_expenses->GetBookmark();
        // Presenting row 0 makes the bookmark taken next point at e6.
        link.setActiveRecord(0);
        const TBookmark e6 = m_expenses->GetBookmark();
        link.setActiveRecord(link.ActiveRecord());
        // Different records give different, non-empty bookmarks.
        QVERIFY(!e6.isEmpty() && !(e6 == e8));

        // The pending appended record has an empty bookmark.
        QVERIFY_DB(m_expenses->Append());
        QVERIFY(m_expenses->GetBookmark().isEmpty());
        link.events.clear();
        bool found = false;
        // Going to e6 drops the pending record, puts the dataset back in browse and ends by
        // scrolling the rows.
        QVERIFY_DB(found = m_expenses->GotoBookmark(e6));
        QVERIFY(found);
        QCOMPARE(current(), QStringLiteral("e6"));
        QCOMPARE(m_expenses->State(), TDataSetState::dsBrowse);
        QVERIFY2(link.events.last().startsWith(QLatin1String("scrolled")), qPrintable(link.events.join(u',')));

        // From First the rows hold e0 to e2, so e8 is far and found by reading around it.
        QVERIFY_DB(m_expenses->First());
        QVERIFY_DB(found = m_expenses->GotoBookmark(e8));
        QVERIFY(found);
        QCOMPARE(current(), QStringLiteral("e8"));
        QCOMPARE(m_expenses->RecNo(), 9);

        // Another program deletes e6 behind the dataset's back.
        m_alias->exec(QStringLiteral("DELETE FROM Expenses WHERE Remarks = 'e6'"));
        QVERIFY_DB(m_expenses->First());
        QVERIFY_DB(found = m_expenses->GotoBookmark(e6));
        QVERIFY(!found);
        // A bookmark that no longer finds its record leaves the cursor on e0.
        QCOMPARE(current(), QStringLiteral("e0"));
        // An empty bookmark finds nothing.
        QVERIFY_DB(found = m_expenses->GotoBookmark(TBookmark()));
        QVERIFY(!found);
        link.setDataSource(nullptr);
    }

    // Ten years of books must open, count and step without being loaded.
    void readsOnlyWhatIsAskedFor()
    {
        // 20,000 rows whose dates repeat every 2,000 days, i % 2000 days after 1 January 2020,
        // with amount i.
        m_alias->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                     "INSERT INTO Expenses (DocDate, Amount) SELECT %1, i FROM n")
                          .arg(daysAfter2020(QStringLiteral("i % 2000"))));
        TDataSource ds(nullptr, m_expenses);
        RecordingLink link;
        link.setDataSource(&ds);
        link.setBufferCount(20);
        QVERIFY_DB(m_expenses->Open());
        // Opening reads nothing: the first look reads the rows shown.
        QCOMPARE(m_expenses->RowsRead(), quint64(0));
        QVERIFY(!m_expenses->IsEmpty());
        // The first look fills the twenty rows the link shows.
        QCOMPARE(m_expenses->RowsRead(), quint64(20));
        QCOMPARE(m_expenses->RecordCount(), 20000);
        // Counting all 20,000 records reads no further row.
        QCOMPARE(m_expenses->RowsRead(), quint64(20));
        // One step past the shown rows reads one record.
        QVERIFY_DB(m_expenses->MoveBy(19));
        QVERIFY_DB(m_expenses->Next());
        QCOMPARE(m_expenses->RowsRead(), quint64(21));
        // The last record, and a jump back into the middle.
        QVERIFY_DB(m_expenses->Last());
        // Reaching the end and jumping to record 10,000 keep the total of rows read under 100.
        QVERIFY(m_expenses->RowsRead() < 100);
        QVERIFY_DB(m_expenses->setRecNo(10000));
        QCOMPARE(m_expenses->RecNo(), 10000);
        QVERIFY(m_expenses->RowsRead() < 100);
        // A filter applies in SQL: only the month's first rows are read.
        QVERIFY_DB({
            m_expenses->setFilter(QStringLiteral("DocDate >= '01/03/2021' AND DocDate <= '31/03/2021'"));
            m_expenses->setFiltered(true);
        });
        // March 2021 is days 425 to 455 after 1 January 2020, 31 days; each value of i % 2000 from
        // 1 to 1999 occurs for ten values of i up to 20,000, so 31 times 10 gives 310.
        QCOMPARE(m_expenses->RecordCount(), 310);
        QVERIFY(m_expenses->RowsRead() < 150);
        link.setDataSource(nullptr);
    }

    // A long walk reads ahead only the columns being looked at. Whatever is
    // looked at later, on any record, must still be the stored value, and a
    // record changed after such a walk must keep every column it had.
    void walkReadsEveryValueItIsAskedFor()
    {
        // 3,000 rows, three to a day by i / 3 days, so reading order is i from 1 to 3000; remark
        // r<i> and type i % 7.
        m_alias->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                     "INSERT INTO Expenses (DocDate, Amount, Remarks, ExpType) SELECT "
                                     "%1, i, 'r' || i, i % 7 FROM n")
                          .arg(daysAfter2020(QStringLiteral("i / 3"))));
        QVERIFY_DB(m_expenses->Open());
        TField *amount = m_expenses->FieldByName(QStringLiteral("Amount"));
        TField *remark = m_expenses->FieldByName(QStringLiteral("Remarks"));
        TField *type = m_expenses->FieldByName(QStringLiteral("ExpType"));
        double sum = 0;
        int seen = 0;
        QVERIFY_DB({
            m_expenses->DisableControls();
            for (m_expenses->First(); !m_expenses->Eof(); m_expenses->Next()) {
                const int i = amount->AsInteger();
                sum += i;
                ++seen;
                // Now and then another column, then back to the amount only.
                if (seen % 700 == 0) {
                    QCOMPARE(remark->AsString(), QStringLiteral("r%1").arg(i));
                    QCOMPARE(type->AsInteger(), i % 7);
                }
            }
            m_expenses->EnableControls();
        });
        QCOMPARE(seen, 3000);
        // 1 + 2 + ... + 3000 is 4,501,500.
        QCOMPARE(sum, 3000.0 * 3001 / 2);

        // Deep into a walk that looked at amounts only, change one amount.
        QVERIFY_DB({
            m_expenses->First();
            for (int i = 0; i < 2000; ++i) {
                // From the first record, i = 1, two thousand Nexts reach i = 2001.
                m_expenses->Next();
                sum += amount->AsFloat();
            }
            m_expenses->Edit();
            amount->setAsFloat(-1);
            QCOMPARE(remark->AsString(), QStringLiteral("r2001"));
            m_expenses->Post();
        });
        // For i = 2001 the remark is r2001, the type 2001 % 7 = 6, and the date 2001 / 3 = 667
        // days after 1 January 2020, which is 29 October 2021.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT Remarks || '/' || ExpType || '/' || DocDate FROM Expenses "
                                                "WHERE Amount = -1")),
                 QVariant(QStringLiteral("r2001/6/2021-10-29")));
        // Posting the changed amount left no record's remark null.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT COUNT(*) FROM Expenses WHERE Remarks IS NULL")).toInt(), 0);
    }

    void editOnAnEmptyTableStartsARecord()
    {
        QVERIFY_DB(m_expenses->Open());
        QVERIFY(m_expenses->Bof() && m_expenses->Eof());
        // Edit on an empty table starts a new record instead of raising.
        QVERIFY_DB(m_expenses->Edit());
        QCOMPARE(m_expenses->State(), TDataSetState::dsInsert);
        // Still at both ends while the first record is pending.
        QVERIFY(m_expenses->Bof() && m_expenses->Eof());
        QVERIFY_DB(m_expenses->FieldByName(QStringLiteral("Remarks"))->setAsString(QStringLiteral("first")));
        QVERIFY_DB(m_expenses->Post());
        // Once posted, the first record lies between the ends.
        QVERIFY(!m_expenses->Bof() && !m_expenses->Eof());
        QCOMPARE(current(), QStringLiteral("first"));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_dataset.moc"
