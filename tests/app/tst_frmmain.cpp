/*
 * Drives the main window over real books in a temporary alias, with the date held fixed through
 * Clock so every period is known in advance. Each test fills the books with SQL through
 * TestAlias::exec, calls startWithToday to start up, reset the number and date formats and show
 * the window, then clicks, types or walks the accessibility tree and checks filter texts, record
 * counts, labels and layout. cleanup undoes Startup, the alias, the clock source and the format
 * settings in turn, so no test sees another's state. UrlCatcher records what the program hands to
 * QDesktopServices, and findAccessible searches the accessibility tree while checking that each
 * child's links back to its parent agree.
 */
#include "Clock.h"
#include "DMUnit.h"
#include "FormatSettings.h"
#include "ModalAnswer.h"
#include "Startup.h"
#include "TDateTimePicker.h"
#include "TFloatField.h"
#include "TStringField.h"
#include "TLinkLabel.h"
#include "TPageControl.h"
#include "TQuery.h"
#include "TTable.h"
#include "TestAlias.h"
#include "TestEngines.h"
#include "TwwDBGrid.h"
#include "frmMainUnit.h"
#include "frmManualUnit.h"
#include "ui_frmManualUnit.h"
#include "ui_frmMainUnit.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <functional>
#include <QDesktopServices>
#include <QMessageBox>
#include <QScrollBar>
#include <QtTest>

// Catches the addresses the program hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order the addresses arrive; the help test compares entries 0 to 3 by position.
    QList<QUrl> urls;
public Q_SLOTS:
    // Must stay a slot named "open" taking a QUrl, because QDesktopServices::setUrlHandler is
    // given that name and calls the handler through it.
    void open(const QUrl &url) { urls << url; }
};

// The first interface under `root`, depth first, that `match` accepts, as a
// screen reader that walks the tree finds it.
QAccessibleInterface *findAccessible(QAccessibleInterface *root,
                                     const std::function<bool(QAccessibleInterface *)> &match, int depth = 0)
{
    // A null root ends the branch. The depth limit of 40 keeps a tree whose children lead back to
    // an ancestor from recursing without end.
    if (!root || depth > 40)
        return nullptr;
    // The node itself is tested before its children, so the search is depth first in pre-order: a
    // matching parent is returned ahead of any matching descendant.
    if (match(root))
        return root;
    // Children are visited by index in the order childCount and child report them, which is the
    // order a reader stepping through the tree meets them.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        // A child index that yields no interface is skipped, and the walk goes on with the next
        // index.
        if (!child)
            continue;
        // Every child knows its place: its parent is the one walked from.
        if (child->parent() != root || root->indexOfChild(child) != i) {
            // The warning prints both roles and objects, the parent the child claims and both
            // indexes, so a failing test shows where the tree's links disagree.
            qWarning() << "misplaced" << child->role() << child->object() << "under" << root->role() << root->object()
                       << child->parent() << root->indexOfChild(child) << i;
            // Gives up the remaining children of this node only; a caller higher up gets null from
            // its recursive call and goes on with its own next child.
            return nullptr;
        }
        // The first match found in any subtree is passed straight up, so no later sibling is
        // searched.
        if (QAccessibleInterface *found = findAccessible(child, match, depth + 1))
            return found;
    }
    // Reached when neither this node nor any child subtree matched.
    return nullptr;
}

// The main window as a user meets it: start-up, the period selector, the
// Summary figures, the menu, over real books in a temporary alias.
class tst_frmMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;
    // The date the Clock source returns. The lambda reads this member on each call, so assigning
    // it later moves "today" without restarting the window.
    QDate m_today;

    // Reads through frmMain, which exists only after Startup has run; use it only after
    // startWithToday.
    Ui::TfrmMain *ui() const { return frmMain->ui; }

    // The default short date format m/d/yy is the one most expected filter texts are written in,
    // such as '3/1/24' for the first of March 2024.
    void startWithToday(const QDate &today, const QString &shortDateFormat = QStringLiteral("m/d/yy"))
    {
        m_today = today;
        // Captures this, not the date, so later changes to m_today reach the program at its next
        // call to the clock.
        Clock::setTodaySource([this] { return m_today; });
        QVERIFY(Startup::start());
        // FormatSettings() returns an assignable settings object; it is replaced by a default
        // TFormatSettings first so no earlier change to it carries over, then given the requested
        // short date format.
        FormatSettings() = TFormatSettings();
        FormatSettings().ShortDateFormat = shortDateFormat;
        frmMain->show();
        // Waits until the window is really on screen, so widget geometry and visibility checks in
        // the tests read laid-out values.
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }

    // Inserts one sale with the date as ISO text and the total bound as parameters; the amount may
    // be zero or any double the test needs.
    void sale(const QString &iso, double total)
    {
        m_alias->exec(QStringLiteral("INSERT INTO Sales (DocDate, Total) VALUES (?, ?)"), {iso, total});
    }

private Q_SLOTS:
    // Each test gets fresh books. The inserts below give later SQL its foreign keys: tests refer
    // to Cash and Bank as AccID 1 and 2, and to Rent as ExpType 1.
    void init()
    {
        m_alias = std::make_unique<TestAlias>();
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));
        m_alias->exec(QStringLiteral("INSERT INTO ExpTypes (ExpType) VALUES ('Rent')"));
    }
    void cleanup()
    {
        // Startup::finish runs before the alias is destroyed, so the window and data module are
        // torn down while their books still exist.
        Startup::finish();
        m_alias.reset();
        // An empty source hands the clock back to its ordinary day, and the format reset undoes
        // the short date format startWithToday set.
        Clock::setTodaySource({});
        FormatSettings() = TFormatSettings();
    }

    void opensOnCurrentMonthWithThePickersOnToday()
    {
        // The February sale lies outside March 2024, so only 1500 counts; with the 20 expense,
        // profit is 1500 - 20 - 0 = 1480.
        sale(QStringLiteral("2024-03-01"), 1500);
        sale(QStringLiteral("2024-02-29"), 7);
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2024-03-02', 1, 20)"));
        startWithToday(QDate(2024, 3, 13));
        QVERIFY(ui()->optMonth->isChecked());
        QCOMPARE(ui()->cboDateF->Date(), QDate(2024, 3, 13));
        QCOMPARE(ui()->cboDateT->Date(), QDate(2024, 3, 13));
        QCOMPARE(ui()->Pages->currentWidget(), ui()->TabSheet1);
        // periodFilter follows the short date format (here m/d/yy); periodWhere always writes
        // month, day and four-digit year.
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate >= '3/1/24' AND DocDate <= '3/31/24'"));
        QCOMPARE(frmMain->periodWhere(), QStringLiteral("DocDate >= '03/01/2024' AND DocDate <= '03/31/2024'"));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("1500"));
        QCOMPARE(ui()->lblExpenses->text(), QStringLiteral("20"));
        QCOMPARE(ui()->lblPurchases->text(), QStringLiteral("0"));
        QCOMPARE(ui()->lblProfits->text(), QStringLiteral("1480"));
        // One record: the filtered table drops the 29 February sale.
        QCOMPARE(DM->SalesTable->RecordCount(), 1);
        QCOMPARE(frmMain->windowTitle(), QStringLiteral("Ardentry"));
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Ardentry"));
    }

    // A record tab first shown after start-up sizes its scroll bar to the
    // period's records, and follows a period change made while it was hidden.
    void recordTabsCountThePeriodWhenShown()
    {
        // Thirty sales in May 2023 lie outside both March 2024 and the year 2024, so until the end
        // the Sales grid holds only the two March 2024 records.
        for (int i = 0; i < 30; ++i)
            sale(QStringLiteral("2023-05-01"), 1);
        sale(QStringLiteral("2024-03-01"), 1500);
        sale(QStringLiteral("2024-03-02"), 1);
        startWithToday(QDate(2024, 3, 13));
        QScrollBar *bar = ui()->wwDBGrid3->verticalScrollBar();
        ui()->Pages->setActivePage(ui()->TabSheetSales);
        // The record count is taken when the tab is shown, so the test waits for the grid to
        // become visible before reading the scroll bar.
        QTRY_VERIFY(ui()->wwDBGrid3->isVisible());
        // In these checks the bar's maximum equals the period's record count: 2 for March 2024.
        QCOMPARE(bar->maximum(), 2);
        ui()->Pages->setActivePage(ui()->TabSheet1);
        // The period changes while the Sales tab is hidden; the tab must pick up the year's
        // records, still 2, when next shown.
        QTest::mouseClick(ui()->optYear, Qt::LeftButton);
        QVERIFY(ui()->optYear->isChecked());
        ui()->Pages->setActivePage(ui()->TabSheetSales);
        QTRY_VERIFY(ui()->wwDBGrid3->isVisible());
        QCOMPARE(bar->maximum(), 2);
        QTest::mouseClick(ui()->optYear, Qt::LeftButton);  // already chosen: nothing
        ui()->Pages->setActivePage(ui()->TabSheet1);
        // With today moved to 9 May 2023, the month choice that follows spans May 2023, whose 30
        // sales the grid must count.
        m_today = QDate(2023, 5, 9);
        QTest::mouseClick(ui()->optToday, Qt::LeftButton);
        QTest::mouseClick(ui()->optMonth, Qt::LeftButton);
        ui()->Pages->setActivePage(ui()->TabSheetSales);
        QTRY_VERIFY(ui()->wwDBGrid3->isVisible());
        QCOMPARE(bar->maximum(), 30);
    }

    // The week runs from Saturday to Friday; the example day-first format.
    void periodTexts_data()
    {
        // Expected texts for the dd/mm/yyyy short format. 9 March 2024 is a Saturday and 15 March
        // a Friday, so the Wednesday, Saturday, Sunday and Friday rows all give that same week.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("where");
        QTest::newRow("week on a Wednesday") << QDate(2024, 3, 13) << "optWeek"
                                             << "DocDate >= '09/03/2024' AND DocDate <= '15/03/2024'"
                                             << "DocDate >= '03/09/2024' AND DocDate <= '03/15/2024'";
        QTest::newRow("week on its Saturday") << QDate(2024, 3, 9) << "optWeek"
                                              << "DocDate >= '09/03/2024' AND DocDate <= '15/03/2024'"
                                              << "DocDate >= '03/09/2024' AND DocDate <= '03/15/2024'";
        QTest::newRow("week on its Friday") << QDate(2024, 3, 15) << "optWeek"
                                            << "DocDate >= '09/03/2024' AND DocDate <= '15/03/2024'"
                                            << "DocDate >= '03/09/2024' AND DocDate <= '03/15/2024'";
        QTest::newRow("week on its Sunday") << QDate(2024, 3, 10) << "optWeek"
                                            << "DocDate >= '09/03/2024' AND DocDate <= '15/03/2024'"
                                            << "DocDate >= '03/09/2024' AND DocDate <= '03/15/2024'";
        // Leap February ends on the 29th; Yesterday on 1 January crosses into the year before;
        // filter follows dd/mm/yyyy while where keeps month first.
        QTest::newRow("month of a leap February") << QDate(2024, 2, 10) << "optMonth"
                                                  << "DocDate >= '01/02/2024' AND DocDate <= '29/02/2024'"
                                                  << "DocDate >= '02/01/2024' AND DocDate <= '02/29/2024'";
        QTest::newRow("yesterday on New Year's Day") << QDate(2024, 1, 1) << "optYesterday"
                                                     << "DocDate = '31/12/2023'" << "DocDate = '12/31/2023'";
        QTest::newRow("today") << QDate(2024, 1, 1) << "optToday" << "DocDate = '01/01/2024'"
                               << "DocDate = '01/01/2024'";
        QTest::newRow("year") << QDate(2024, 7, 4) << "optYear"
                              << "DocDate >= '01/01/2024' AND DocDate <= '31/12/2024'"
                              << "DocDate >= '01/01/2024' AND DocDate <= '12/31/2024'";
    }
    void periodTexts()
    {
        QFETCH(QDate, today);
        QFETCH(QString, button);
        QFETCH(QString, filter);
        QFETCH(QString, where);
        startWithToday(today, QStringLiteral("dd/mm/yyyy"));
        auto *b = frmMain->findChild<QRadioButton *>(button);
        QVERIFY(b);
        // Start-up already selects Current Month, and clicking the selected period recomputes
        // nothing, so Today is chosen first to make the Month click apply.
        if (b == ui()->optMonth)
            ui()->optToday->click();
        // Clicks near the left edge, on the button's round mark, rather than the widget's centre.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
        QVERIFY(b->isChecked());
        QCOMPARE(frmMain->periodFilter(), filter);
        QCOMPARE(frmMain->periodWhere(), where);
        // The Sales table carries exactly the short-date filter text; the other three journals are
        // only checked to be filtered.
        QCOMPARE(DM->SalesTable->Filter(), filter);
        QVERIFY(DM->AccTransTable->Filtered() && DM->PurchasesTable->Filtered() && DM->ExpensesTable->Filtered());
    }

    void customRanges_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("sales");
        QTest::addColumn<int>("records");
        // Sales are 10, 20 and 40 on 1 to 3 March: a reversed range matches nothing, 2 to 2 March
        // gives 20 from one record, 1 to 2 March gives 10 + 20 = 30 from two.
        QTest::newRow("from after to matches nothing") << QDate(2024, 3, 5) << QDate(2024, 3, 1) << "0" << 0;
        QTest::newRow("from equal to to is that day") << QDate(2024, 3, 2) << QDate(2024, 3, 2) << "20" << 1;
        QTest::newRow("a range, both ends included") << QDate(2024, 3, 1) << QDate(2024, 3, 2) << "30" << 2;
    }
    void customRanges()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, sales);
        QFETCH(int, records);
        sale(QStringLiteral("2024-03-01"), 10);
        sale(QStringLiteral("2024-03-02"), 20);
        sale(QStringLiteral("2024-03-03"), 40);
        // The only expense falls on 4 March, outside every range here, so the expense figure and
        // totals query stay empty.
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2024-03-04', 1, 5)"));
        startWithToday(QDate(2024, 3, 13));
        ui()->cboDateF->setDate(from);
        ui()->cboDateT->setDate(to);
        // Setting the pickers from code changes no period.
        QVERIFY(ui()->optMonth->isChecked());
        // Only choosing Custom applies the pickers' dates set above.
        ui()->optCustomeDate->click();
        QVERIFY(ui()->optCustomeDate->isChecked());
        QCOMPARE(ui()->lblSales->text(), sales);
        QCOMPARE(DM->SalesTable->RecordCount(), records);
        QCOMPARE(ui()->lblExpenses->text(), QStringLiteral("0"));
        QCOMPARE(DM->ExpTotalsQuery->RecordCount(), 0);
        // M/d/yy here writes the same text as the program's m/d/yy, for example 5 March 2024 as
        // 3/5/24.
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate >= '%1' AND DocDate <= '%2'")
                                              .arg(from.toString(QStringLiteral("M/d/yy")), to.toString(QStringLiteral("M/d/yy"))));
    }

    void aPickerChangeSelectsCustom()
    {
        sale(QStringLiteral("2024-03-10"), 10);
        sale(QStringLiteral("2024-03-12"), 20);
        startWithToday(QDate(2024, 3, 13));
        // From is set from code to 11 March; the key press below must then pick Custom on its own,
        // with To going from 13 to 12 March.
        ui()->cboDateF->setDate(QDate(2024, 3, 11));
        // The user steps the "To" date back by one day.
        ui()->cboDateT->setFocus();
        ui()->cboDateT->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(ui()->cboDateT, Qt::Key_Down);
        QVERIFY(ui()->optCustomeDate->isChecked());
        QCOMPARE(ui()->cboDateT->Date(), QDate(2024, 3, 12));
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate >= '3/11/24' AND DocDate <= '3/12/24'"));
        // Only the 20 sale on 12 March lies in 11 to 12 March; the 10 on the 10th falls before it.
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("20"));
    }

    // The keys of a period picker, checked on the period the window applies:
    // a typed separator goes on to the next part of the same date (after a
    // part typed full, the separator that ends it goes no further), Left
    // and Right step between the parts and stop at either end, and F4,
    // Alt+Down or Alt+Up pressed again close the calendar and change
    // nothing. A picker starts focused as Tab leaves it, on its month.
    void pickerKeysApplyThePeriod_data()
    {
        // Sales totals follow from the sales inserted in the test: January 2026 holds 20 + 1 +
        // 1000 + 4000 = 5021; 1 November 2025 to 13 January 2026 gives 100 + 20 + 1 + 1000 = 1121.
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("sales");
        QTest::addColumn<bool>("custom");
        const QDate today(2026, 1, 13);
        QTest::newRow("a date typed with two-digit parts")
            << "From" << QStringList{"11/01/25"} << QDate(2025, 11, 1) << today << "1121" << true;
        QTest::newRow("a date typed with one-digit parts")
            << "From" << QStringList{"3/4/25"} << QDate(2025, 3, 4) << today << "1124" << true;
        QTest::newRow("a part that could take a second digit, then the separator")
            << "From" << QStringList{"1/2/26"} << QDate(2026, 1, 2) << today << "1021" << true;
        QTest::newRow("a separator at the last part stays there")
            << "From" << QStringList{"Right", "Right", "/", "25"} << QDate(2025, 1, 13) << today << "1174" << true;
        // The picker starts on the month, so Right reaches the day and "5" gives 5 January 2026: 1
        // + 1000 = 1001.
        QTest::newRow("Right, then the day") << "From" << QStringList{"Right", "5"} << QDate(2026, 1, 5) << today
                                             << "1001" << true;
        QTest::newRow("Right twice, then the year")
            << "From" << QStringList{"Right", "Right", "25"} << QDate(2025, 1, 13) << today << "1174" << true;
        QTest::newRow("Right past the last part stays on it")
            << "From" << QStringList{"Right", "Right", "Right", "24"} << QDate(2024, 1, 13) << today << "1181" << true;
        QTest::newRow("Left back to the day")
            << "From" << QStringList{"Right", "Right", "Left", "2"} << QDate(2026, 1, 2) << today << "1021" << true;
        // Left on the first part stays on the month, so "2" makes To 13 February 2026: from 13
        // January that is 1000 + 4000 = 5000.
        QTest::newRow("Left before the first part stays on it")
            << "To" << QStringList{"Left", "2"} << today << QDate(2026, 2, 13) << "5000" << true;
        // The calendar rows change nothing: the period stays Current Month, 1 to 31 January 2026,
        // with its 5021 in sales.
        const QDate monthStart(2026, 1, 1), monthEnd(2026, 1, 31);
        QTest::newRow("Alt+Down twice") << "To" << QStringList{"Alt+Down", "Alt+Down"} << monthStart << monthEnd
                                        << "5021" << false;
        QTest::newRow("Alt+Up twice") << "To" << QStringList{"Alt+Up", "Alt+Up"} << monthStart << monthEnd << "5021"
                                      << false;
        QTest::newRow("F4 twice") << "To" << QStringList{"F4", "F4"} << monthStart << monthEnd << "5021" << false;
        QTest::newRow("Alt+Down, then F4") << "From" << QStringList{"Alt+Down", "F4"} << monthStart << monthEnd
                                           << "5021" << false;
    }
    void pickerKeysApplyThePeriod()
    {
        QFETCH(QString, picker);
        QFETCH(QStringList, keys);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, sales);
        QFETCH(bool, custom);
        // Dates are spread so that each row's range sums to its own figure, and a wrong part of
        // the date shows in the total.
        for (const auto &[iso, total] : std::initializer_list<std::pair<const char *, double>>{
                 {"2024-01-13", 7}, {"2025-01-13", 50}, {"2025-03-04", 3}, {"2025-11-01", 100}, {"2026-01-02", 20},
                 {"2026-01-05", 1}, {"2026-01-13", 1000}, {"2026-01-20", 4000}})
            sale(QString::fromLatin1(iso), total);
        startWithToday(QDate(2026, 1, 13));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("5021"));
        TDateTimePicker *p = picker == QLatin1String("From") ? ui()->cboDateF : ui()->cboDateT;
        // The window is made active so that the focus set next takes effect in it.
        QApplication::setActiveWindow(frmMain);
        // TabFocusReason puts the picker on the part Tab would land on, checked next to be the
        // month.
        p->setFocus(Qt::TabFocusReason);
        QCOMPARE(p->currentSection(), QDateTimeEdit::MonthSection);
        // Any message box would be answered with Return and counted; the count must stay 0.
        ModalAnswer noBox(QStringLiteral("Return"));
        for (const QString &key : keys) {
            // While the calendar is open the keys go to the popup's focused widget, so a second F4
            // or Alt press reaches the calendar and not the picker.
            QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()->focusWidget()
                                                                : QApplication::focusWidget();
            QVERIFY(target);
            if (key == QLatin1String("Right") || key == QLatin1String("Left")) {
                QTest::keyClick(target, key == QLatin1String("Right") ? Qt::Key_Right : Qt::Key_Left);
            } else if (key == QLatin1String("F4")) {
                QTest::keyClick(target, Qt::Key_F4);
            } else if (key.startsWith(QLatin1String("Alt+"))) {
                QTest::keyClick(target, key.endsWith(QLatin1String("Down")) ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
            } else {
                QTest::keyClicks(target, key);
            }
            // Compares addresses to spot the first key; after an opening key the test waits for
            // the calendar, so the second key really meets an open one.
            if (&key == &keys.first() && (key == QLatin1String("F4") || key.startsWith(QLatin1String("Alt+"))))
                QTRY_VERIFY(p->isCalendarOpen());
        }
        QTRY_VERIFY(!p->isCalendarOpen());
        QCOMPARE(noBox.count(), 0);
        QCOMPARE(ui()->optCustomeDate->isChecked(), custom);
        QCOMPARE(ui()->optMonth->isChecked(), !custom);
        if (custom) {
            QCOMPARE(ui()->cboDateF->Date(), from);
            QCOMPARE(ui()->cboDateT->Date(), to);
        } else {
            // A period left on Current Month keeps both pickers on today, 13 January 2026.
            QCOMPARE(ui()->cboDateF->Date(), QDate(2026, 1, 13));
            QCOMPARE(ui()->cboDateT->Date(), QDate(2026, 1, 13));
        }
        // For the calendar rows from and to are the month's first and last day, so one expected
        // text covers both kinds of row.
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate >= '%1' AND DocDate <= '%2'")
                                              .arg(from.toString(QStringLiteral("M/d/yy")), to.toString(QStringLiteral("M/d/yy"))));
        QCOMPARE(ui()->lblSales->text(), sales);
        // Focus returns to the picker the keys started on.
        QCOMPARE(QApplication::focusWidget(), p);
    }

    // After midnight, Today keeps the day it was chosen on until another
    // period is chosen.
    void clickingTheSelectedPeriodRecomputesNothing()
    {
        startWithToday(QDate(2024, 3, 13));
        ui()->optToday->click();
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate = '3/13/24'"));
        // This sale is added after Today was applied on 13 March.
        sale(QStringLiteral("2024-03-13"), 5);
        m_today = QDate(2024, 3, 14);
        // Clicking the already selected Today, after the date moved to 14 March, must neither
        // change the day nor re-read the sales, so the new 5 stays unseen.
        QTest::mouseClick(ui()->optToday, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate = '3/13/24'"));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("0"));
        ui()->optYesterday->click();
        // Choosing another period first makes Today recompute on the new day.
        ui()->optToday->click();
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate = '3/14/24'"));
    }

    // Back to a period shown before, the journals nobody changed since are
    // not read again: their sums are the ones their last walk gave. One
    // that another program changed meanwhile is walked again, and shows the
    // change; on both kinds of books.
    void aReturnReadsOnlyTheJournalsThatChanged_data() { TestEngines::addEngineRows(); }
    void aReturnReadsOnlyTheJournalsThatChanged()
    {
        // TestEngines::addEngineRows supplies one row per engine kind; a row whose engine cannot
        // be reached is handled by TEST_ROW_ENGINE_AVAILABLE.
        const TEngineKind kind = TestEngines::rowKind();
        TEST_ROW_ENGINE_AVAILABLE(kind);
        // The alias from init is destroyed before one of the row's kind is made, so its accounts
        // and expense types are gone; the expense insert below names no ExpType.
        m_alias.reset();
        m_alias = std::make_unique<TestAlias>(kind);
        // March sales total 100 and January adds 7 for the year, 107; expenses are 20 in March and
        // 1 in February, 21 for the year.
        sale(QStringLiteral("2024-03-01"), 100);
        sale(QStringLiteral("2024-01-05"), 7);
        // Enough records in the month that a walk reads more than the
        // first record its grid shows.
        for (int day = 4; day < 10; ++day)
            sale(QStringLiteral("2024-03-0%1").arg(day), 0);
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Amount) VALUES ('2024-03-02', 20), ('2024-03-05', 0),"
                                     " ('2024-03-06', 0), ('2024-03-07', 0), ('2024-02-02', 1)"));
        startWithToday(QDate(2024, 3, 13));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("100"));
        QTest::mouseClick(ui()->optYear, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("107"));
        QCOMPARE(ui()->lblExpenses->text(), QStringLiteral("21"));

        // RowsRead counters of the Sales and Expenses tables, taken as a pair before and after a
        // period change.
        const auto rowsRead = [] { return std::make_pair(DM->SalesTable->RowsRead(), DM->ExpensesTable->RowsRead()); };
        auto before = rowsRead();
        QTest::mouseClick(ui()->optMonth, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("100"));
        QCOMPARE(ui()->lblProfits->text(), QStringLiteral("80"));
        // The first record of each list, for its grid; no walk.
        QVERIFY2(rowsRead().first - before.first <= 2, qPrintable(QString::number(rowsRead().first - before.first)));
        QVERIFY2(rowsRead().second - before.second <= 2, qPrintable(QString::number(rowsRead().second - before.second)));

        // Written through the test's own connection, outside the window; processEvents lets the
        // change notice arrive before the next click.
        sale(QStringLiteral("2024-03-03"), 50);
        QCoreApplication::processEvents();
        QTest::mouseClick(ui()->optYear, Qt::LeftButton, {}, QPoint(5, 8));
        // Year re-read after the change: 107 + 50 = 157.
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("157"));
        before = rowsRead();
        QTest::mouseClick(ui()->optMonth, Qt::LeftButton, {}, QPoint(5, 8));
        // The changed March walk gives 100 + 50 = 150, and profit 150 - 20 = 130.
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("150"));
        QCOMPARE(ui()->lblProfits->text(), QStringLiteral("130"));
        // All eight March sale records are read again, so the walk really reread the changed
        // journal.
        QVERIFY(rowsRead().first - before.first >= 8);
        // A server says which table another program changed; SQLite only
        // that the books changed, and every journal is walked again there.
        if (kind == TEngineKind::PostgreSQL)
            QVERIFY2(rowsRead().second - before.second <= 2,
                     qPrintable(QString::number(rowsRead().second - before.second)));
    }

    void figuresInTheGeneralNumberFormat_data()
    {
        QTest::addColumn<QList<double>>("sales");
        QTest::addColumn<QList<double>>("expenses");
        QTest::addColumn<QList<double>>("purchases");
        QTest::addColumn<QString>("salesText");
        QTest::addColumn<QString>("profitText");
        QTest::addColumn<QColor>("profitColour");
        const QColor green(0, 128, 64), red(255, 0, 0);
        // 0.1 + 0.2 stored as doubles must still show as 0.3 in the general format.
        QTest::newRow("0.1 + 0.2") << QList<double>{0.1, 0.2} << QList<double>{} << QList<double>{} << "0.3" << "0.3" << green;
        QTest::newRow("1500") << QList<double>{1500} << QList<double>{} << QList<double>{} << "1500" << "1500" << green;
        QTest::newRow("1234.5") << QList<double>{1234.5} << QList<double>{} << QList<double>{} << "1234.5" << "1234.5"
                                << green;
        // Profit is sales minus expenses minus purchases: (0.3 - 0.1) - 0.2 in doubles is
        // -2.77555756156289E-17, shown in full and red though it rounds to zero.
        QTest::newRow("a profit a hair below zero")
            << QList<double>{0.3} << QList<double>{0.1} << QList<double>{0.2} << "0.3" << "-2.77555756156289E-17" << red;
        // A profit of exactly 0, from 5 - 5, stays green; red is only for values below zero.
        QTest::newRow("exactly zero is green") << QList<double>{5} << QList<double>{5} << QList<double>{} << "5" << "0"
                                               << green;
        QTest::newRow("nothing at all") << QList<double>{} << QList<double>{} << QList<double>{} << "0" << "0" << green;
    }
    void figuresInTheGeneralNumberFormat()
    {
        QFETCH(QList<double>, sales);
        QFETCH(QList<double>, expenses);
        QFETCH(QList<double>, purchases);
        QFETCH(QString, salesText);
        QFETCH(QString, profitText);
        QFETCH(QColor, profitColour);
        for (double v : sales)
            sale(QStringLiteral("2024-03-05"), v);
        for (double v : expenses)
            m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2024-03-05', 1, ?)"),
                          {v});
        for (double v : purchases)
            m_alias->exec(QStringLiteral("INSERT INTO Purchases (DocDate, Total) VALUES ('2024-03-05', ?)"), {v});
        // A sale without a total counts as 0.
        m_alias->exec(QStringLiteral("INSERT INTO Sales (DocDate) VALUES ('2024-03-06')"));
        startWithToday(QDate(2024, 3, 13));
        QCOMPARE(ui()->lblSales->text(), salesText);
        QCOMPARE(ui()->lblProfits->text(), profitText);
        QCOMPARE(ui()->lblProfits->palette().color(QPalette::WindowText), profitColour);
        // The sales figure keeps one colour whatever its value.
        QCOMPARE(ui()->lblSales->palette().color(QPalette::WindowText), QColor(0, 0, 160));
    }

    // No figure loses a digit: a label grows with its figure and the link
    // beside it moves along; short figures keep the places laid out. A
    // screen reader reads each figure with its caption.
    void figuresShowEveryDigitAndAreReadWithTheirCaptions_data()
    {
        QTest::addColumn<double>("salesTotal");
        QTest::addColumn<double>("expense");
        QTest::addColumn<double>("purchase");
        QTest::addColumn<QStringList>("figures");  // sales, expenses, purchases, profit
        // Profit is sales minus expenses minus purchases, so a 888888888888888 expense gives
        // -888888888888888.
        QTest::newRow("short figures") << 1500.0 << 0.0 << 0.0 << QStringList{"1500", "0", "0", "1500"};
        QTest::newRow("nine digits and three decimals")
            << 123456793.425 << 0.0 << 0.0 << QStringList{"123456793.425", "0", "0", "123456793.425"};
        QTest::newRow("fifteen digits") << 0.0 << 888888888888888.0 << 0.0
                                        << QStringList{"0", "888888888888888", "0", "-888888888888888"};
        QTest::newRow("the longest text a figure can have")
            << 0.0 << 0.0 << 8.88888888888888E-300
            << QStringList{"0", "0", "8.88888888888888E-300", "-8.88888888888888E-300"};
    }
    void figuresShowEveryDigitAndAreReadWithTheirCaptions()
    {
        QFETCH(double, salesTotal);
        QFETCH(double, expense);
        QFETCH(double, purchase);
        QFETCH(QStringList, figures);
        // Each row inserts one sale, one expense and one purchase, zero amounts included.
        sale(QStringLiteral("2024-03-05"), salesTotal);
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2024-03-05', 1, ?)"),
                      {expense});
        m_alias->exec(QStringLiteral("INSERT INTO Purchases (DocDate, Total) VALUES ('2024-03-05', ?)"), {purchase});
        startWithToday(QDate(2024, 3, 13));

        const QList<QLabel *> labels{ui()->lblSales, ui()->lblExpenses, ui()->lblPurchases, ui()->lblProfits};
        const QStringList captions{"Sales And Income", "Expenses", "Purchases", "Profits"};
        // The profits figure has no link beside it, so its entry is null and skipped.
        const QList<QWidget *> links{ui()->Label12, ui()->Label13, ui()->Label14, nullptr};
        for (int i = 0; i < labels.size(); ++i) {
            QLabel *label = labels.at(i);
            const QString name = label->objectName();
            QCOMPARE(label->text(), figures.at(i));
            // Every digit is drawn inside the label, and nothing lies over it.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(name));
            // Every figure starts at x 160; the first three are at least 78 wide and profits at
            // least 160.
            QCOMPARE(label->x(), 160);
            QVERIFY2(label->width() >= (i < 3 ? 78 : 160), qPrintable(name));
            if (QWidget *link = links.at(i))
                QVERIFY2(link->x() > label->geometry().right() && link->x() >= 240, qPrintable(name));
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(label);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::StaticText);
            QCOMPARE(a->text(QAccessible::Name), captions.at(i) + QStringLiteral(": ") + figures.at(i));
            QCOMPARE(a->text(QAccessible::Value), figures.at(i));
        }
        // Only short figures pin the exact laid-out widths and link positions.
        if (QTest::currentDataTag() == QLatin1String("short figures")) {
            QCOMPARE(ui()->lblSales->width(), 78);
            QCOMPARE(ui()->Label12->x(), 240);
            QCOMPARE(ui()->Label14->x(), 240);
        }
    }

    void balancesIgnoreThePeriod()
    {
        // Cash balance is 100 - 30 = 70 over all dates and Bank 5; expenses are 4 + 6 = 10 for
        // March and 4 for today.
        m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES "
                                     "('2020-01-01', 1, 100, 0), ('2024-03-13', 1, 0, 30), ('2024-03-13', 2, 5, 0)"));
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES "
                                     "('2024-03-13', 1, 4), ('2024-03-01', 1, 6)"));
        startWithToday(QDate(2024, 3, 13));
        // Walks every balance row, then returns to the first record so the grid's current row is
        // left at 0, as checked at the end.
        auto balances = [] {
            QStringList rows;
            for (DM->AccBalancesQuery->First(); !DM->AccBalancesQuery->Eof(); DM->AccBalancesQuery->Next())
                rows << DM->AccBalancesQueryAccount->DisplayText() + QLatin1Char('=') +
                            DM->AccBalancesQueryBalance->DisplayText();
            DM->AccBalancesQuery->First();
            return rows;
        };
        const QStringList month = balances();
        QCOMPARE(month, (QStringList{"Cash=70", "Bank=5"}));
        QCOMPARE(ui()->wwDBGrid6->CellText(0, 1), QStringLiteral("10"));
        ui()->optToday->click();
        // Balances come out the same for the month and for today, though the expense total
        // changes.
        QCOMPARE(balances(), month);
        QCOMPARE(ui()->wwDBGrid6->CellText(0, 1), QStringLiteral("4"));
        QCOMPARE(ui()->wwDBGrid1->CellText(1, 0), QStringLiteral("Bank"));
        QCOMPARE(ui()->wwDBGrid1->CurrentRow(), 0);
    }

    // The balances and totals of large books print no "#####": the number
    // columns of both Summary lists widen to their widest figure, never
    // below their own widths, and figures of ten-million-record books fit
    // without scrolling sideways.
    void summaryListsWidenToTheirFigures_data()
    {
        QTest::addColumn<QList<double>>("balances");  // Cash, Bank
        QTest::addColumn<double>("expense");
        QTest::addColumn<bool>("balancesInView");  // without scrolling sideways
        // Rows run from figures that fit the set widths to the longest texts a double can give,
        // where the balances list may need sideways scrolling.
        QTest::newRow("small figures keep the widths") << QList<double>{70, 5} << 10.0 << true;
        QTest::newRow("large books: the longest figure in fixed notation")
            << QList<double>{41990436816.29, -12345678901.2345} << 2026.45888888888 << true;
        QTest::newRow("the widest text a figure can have")
            << QList<double>{-8.88888888888888E-300, -888888888888888.0} << -1.23456789012345E-299 << false;
    }
    void summaryListsWidenToTheirFigures()
    {
        QFETCH(QList<double>, balances);
        QFETCH(double, expense);
        QFETCH(bool, balancesInView);
        for (int i = 0; i < balances.size(); ++i)
            m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES "
                                         "('2024-03-13', ?, ?, 0)"),
                          {i + 1, balances.at(i)});
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, ExpType, Amount) VALUES ('2024-03-13', 1, ?)"),
                      {expense});
        startWithToday(QDate(2024, 3, 13));
        const bool small = QTest::currentDataTag() == QLatin1String("small figures keep the widths");
        // Pairs each Summary list with the character count its number column starts from and the
        // link beside it.
        for (const auto &[grid, chars, link] : {std::tuple{ui()->wwDBGrid1, 13, static_cast<QWidget *>(ui()->lblAccTrans)},
                                                std::tuple{ui()->wwDBGrid6, 12, static_cast<QWidget *>(ui()->Label7)}}) {
            const QString name = grid->objectName();
            // The column's own width: chars times the width of '0' in the grid's font, plus 4.
            const int own = chars * QFontMetrics(grid->font()).horizontalAdvance(QLatin1Char('0')) + 4;
            // Two account rows in the balances list, one expense type row in the totals list.
            QCOMPARE(grid->RecordRowCount(), grid == ui()->wwDBGrid1 ? 2 : 1);
            for (int row = 0; row < grid->RecordRowCount(); ++row) {
                QVERIFY(!grid->CellText(row, 1).isEmpty());
                // A shown text equal to the cell text means the figure was drawn whole, with no
                // "#####".
                QCOMPARE(grid->ShownText(row, 1), grid->CellText(row, 1));
            }
            QVERIFY(grid->ColumnWidth(1) >= own);
            QVERIFY(grid->width() >= 273);
            // The link keeps its distance, and stays clear of the period box.
            QCOMPARE(link->x() - grid->geometry().right(), 320 - 312);
            // The expense list's link is exempt from staying left of Bevel3.
            QVERIFY2(link->geometry().right() < ui()->Bevel3->x() || grid == ui()->wwDBGrid6, qPrintable(name));
            QVERIFY(link->width() >= link->sizeHint().width());
            if (small) {
                QCOMPARE(grid->ColumnWidth(1), own);
                QCOMPARE(grid->width(), 273);
            }
            // In the widest row only the expense list must still fit without sideways scrolling.
            if (balancesInView || grid == ui()->wwDBGrid6)
                QVERIFY2(grid->ColumnsWidth() <= grid->viewport()->width(), qPrintable(name));
        }
        // A period change reopens the lists and fits them again.
        ui()->optToday->click();
        // Bank's row is checked again after the lists reopen for the new period.
        QCOMPARE(ui()->wwDBGrid1->ShownText(1, 1), ui()->wwDBGrid1->CellText(1, 1));
    }

    // A short date format that spells the month cannot be read back.
    // A period the filter cannot read is refused, and the screen keeps
    // showing the period before it: buttons, texts, lists and figures.
    void unreadableDateFormatStopsTheRun()
    {
        sale(QStringLiteral("2024-03-01"), 1500);
        sale(QStringLiteral("2024-03-13"), 7);
        startWithToday(QDate(2024, 3, 13));
        // Set after start-up, so the month opened at start was written in m/d/yy and only the
        // Today change meets the spelled month.
        FormatSettings().ShortDateFormat = QStringLiteral("dd mmm yyyy");
        const QString before = ui()->lblSales->text();
        ModalAnswer answer(QStringLiteral("Return"));
        ui()->optToday->click();
        QCOMPARE(answer.title(), QStringLiteral("Ardentry"));
        QCOMPARE(answer.text(), QStringLiteral("'13 Mar 2024' is not a valid date."));
        QVERIFY(ui()->optMonth->isChecked());
        QVERIFY(!ui()->optToday->isChecked());
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate >= '3/1/24' AND DocDate <= '3/31/24'"));
        QVERIFY(DM->SalesTable->Filtered());
        // The month filter is kept: both March sales, 1 and 13 March, remain.
        QCOMPARE(DM->SalesTable->RecordCount(), 2);
        QCOMPARE(ui()->lblSales->text(), before);
    }

    // Another program holds the books locked while a period or a picker is
    // changed: the change is refused with the engine's message, and every
    // part of the screen still shows the month it showed.
    void lockedBooksRefuseAPeriodChangeWhole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("Current Year") << "year";
        QTest::newRow("the From picker") << "picker";
    }
    void lockedBooksRefuseAPeriodChangeWhole()
    {
        QFETCH(QString, change);
        sale(QStringLiteral("2024-03-01"), 1500);
        sale(QStringLiteral("2024-01-13"), 7);
        startWithToday(QDate(2024, 3, 13));
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("1500"));
        // An exclusive transaction on the test's own connection holds the books locked until the
        // ROLLBACK below.
        m_alias->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        ModalAnswer answer(QStringLiteral("Return"));
        if (change == QLatin1String("year")) {
            QTest::mouseClick(ui()->optYear, Qt::LeftButton);
        } else {
            ui()->cboDateF->setFocus();
            // Down on the From picker steps its date, a picker change that would otherwise switch
            // to Custom.
            QTest::keyClick(ui()->cboDateF, Qt::Key_Down);
        }
        // QTRY waits, since the refusal's message box may come after the key or click returns.
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), QStringLiteral("The database is locked by another program; try again later."));
        m_alias->exec(QStringLiteral("ROLLBACK"));
        QVERIFY(ui()->optMonth->isChecked());
        QVERIFY(!ui()->optYear->isChecked() && !ui()->optCustomeDate->isChecked());
        QCOMPARE(ui()->cboDateF->Date(), QDate(2024, 3, 13));
        QCOMPARE(frmMain->periodFilter(), QStringLiteral("DocDate >= '3/1/24' AND DocDate <= '3/31/24'"));
        // One record: the month filter still hides the 13 January sale.
        QCOMPARE(DM->SalesTable->RecordCount(), 1);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("1500"));
        // Once the books are free, the same change goes through.
        QTest::mouseClick(ui()->optYear, Qt::LeftButton);
        // After ROLLBACK the year applies: 1500 + 7 = 1507.
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("1507"));
    }

    void startUpFailuresEndWithExitCode1_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing alias") << "alias" << "Unknown database alias: ARD";
        QTest::newRow("missing table") << "table" << "Table does not exist: Purchases.DB";
        QTest::newRow("not a database") << "garbage" << "file is not a database";
    }
    void startUpFailuresEndWithExitCode1()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        if (damage == QLatin1String("alias")) {
            // A configuration without the alias: with none at all the
            // program would take it as a first start.
            QFile config(m_alias->configFile());
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write("[Aliases]\nOTHER=/nowhere\n");
        } else if (damage == QLatin1String("table")) {
            m_alias->exec(QStringLiteral("DROP TABLE Purchases"));
        } else {
            // The fixture's connection is closed before the file is overwritten with 8192 bytes of
            // 'z', which no engine reads as a database.
            m_alias->fixture().close();
            QFile f(m_alias->databaseFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'z'));
        }
        ModalAnswer answer(QStringLiteral("Return"));
        // Startup::run returns the exit code: 1 once the Application Error box is answered.
        QCOMPARE(Startup::run(*qApp), 1);
        QCOMPARE(answer.title(), QStringLiteral("Application Error"));
        QVERIFY2(answer.text().contains(message), qPrintable(answer.text()));
        QCOMPARE(answer.icons().value(0), int(QMessageBox::Critical));
        // A failed start leaves neither the main window nor the data module behind.
        QVERIFY(!frmMain);
        QVERIFY(!DM);
    }

    void helpOpensTheMakersAddresses()
    {
        UrlCatcher catcher;
        // Both schemes go to the catcher's open slot, so the program's links are recorded instead
        // of reaching the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        startWithToday(QDate(2024, 3, 13));
        ui()->WebSite1->trigger();
        ui()->SendMailtotheAuthor1->trigger();
        {
            // The About box's links open the same two, and it stays open.
            QString title;
            bool stayedOpen = false;
            // About runs as a modal dialog and does not return until closed, so the checks are
            // queued to run 50 ms later inside its event loop.
            QTimer::singleShot(50, [&] {
                auto *about = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(about);
                title = about->windowTitle();
                // The About box's two link labels, clicked in the same order as the menu items
                // above.
                for (const char *link : {"Label4", "Label6"})
                    QTest::mouseClick(about->findChild<TLinkLabel *>(QLatin1String(link)), Qt::LeftButton);
                stayedOpen = about->isVisible();
                // Escape closes the box so About1->trigger() returns.
                QTest::keyClick(about, Qt::Key_Escape);
            });
            ui()->About1->trigger();
            QCOMPARE(title, QStringLiteral("About"));
            QVERIFY(stayedOpen);
        }
        // Handlers are removed before the catcher goes out of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        // Four addresses: the two menu items, then the two About links, which must equal them in
        // the same order.
        QCOMPARE(catcher.urls.size(), 4);
        QCOMPARE(catcher.urls.at(0).scheme(), QStringLiteral("http"));
        QCOMPARE(catcher.urls.at(1).scheme(), QStringLiteral("mailto"));
        QCOMPARE(catcher.urls.at(2), catcher.urls.at(0));
        QCOMPARE(catcher.urls.at(3), catcher.urls.at(1));
    }

    // Help, Contents comes after the specified items and F1 opens it: the
    // user's guide built into the program, whose find box goes from one
    // place of a word to the next (round the end) and says when a word is
    // not in it; Esc closes it.
    void helpContentsShowsTheGuide()
    {
        startWithToday(QDate(2024, 3, 13));
        QStringList items;
        // Separators are written as "-" so the order of items and separators is compared in one
        // list.
        for (QAction *a : ui()->Help1->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Web Site"), QStringLiteral("Send Mail to the Author"),
                                     QStringLiteral("-"), QStringLiteral("About"), QStringLiteral("-"),
                                     QStringLiteral("Contents")}));

        QString title;
        QString guide;
        QStringList found;
        QList<int> places;
        QString notFound;
        QStringList unnamed;
        // The dialog's state is copied into outer variables and checked after it closes, since a
        // failed check inside the step only leaves the lambda.
        ModalAnswer answer(QList<ModalAnswer::Step>{[&](QWidget *modal) {
            auto *manual = qobject_cast<TfrmManual *>(modal);
            QVERIFY(manual);
            // A failed check rejects the dialog so the modal loop ends and the test can report.
            const auto closeOnFailure = qScopeGuard([manual] {
                if (QTest::currentTestFailed())
                    manual->reject();
            });
            title = manual->windowTitle();
            guide = manual->ui->txtContents->toPlainText();
            for (QWidget *w : manual->findChildren<QWidget *>()) {
                if (w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
                if (!a || a->text(QAccessible::Name).isEmpty())
                    unnamed << w->objectName();
            }
            QCOMPARE(manual->focusWidget(), manual->ui->txtFind);
            QTest::keyClicks(manual->ui->txtFind, QStringLiteral("backup"));
            // Enter finds each place in turn, and comes round to the first.
            const int count = int(guide.count(QStringLiteral("backup"), Qt::CaseInsensitive));
            for (int i = 0; i <= count; ++i) {
                QTest::keyClick(manual->ui->txtFind, Qt::Key_Return);
                found << manual->ui->txtContents->textCursor().selectedText();
                places << manual->ui->txtContents->textCursor().selectionStart();
            }
            // Shift+Enter goes back to the place before.
            QTest::keyClick(manual->ui->txtFind, Qt::Key_Return, Qt::ShiftModifier);
            // The position after Shift+Enter is the last entry of places.
            places << manual->ui->txtContents->textCursor().selectionStart();
            manual->ui->txtFind->clear();
            QTest::keyClicks(manual->ui->txtFind, QStringLiteral("zebra crossing"));
            QTest::keyClick(manual->ui->txtFind, Qt::Key_Return);
            notFound = manual->ui->lblFindResult->text();
            QVERIFY(manual->isVisible());
            QTest::keyClick(manual, Qt::Key_Escape);
        }});
        frmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        QTest::keyClick(frmMain, Qt::Key_F1);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(title, QStringLiteral("Ardentry Help"));
        QCOMPARE(unnamed, QStringList());
        for (const char *heading : {"The record tabs", "Periods", "Statements", "Backups", "Export", "Printing",
                                    "Several desks", "The administration tool"})
            QVERIFY2(guide.contains(QLatin1String(heading)), heading);
        // places holds count + 2 entries, so at least three means "backup" occurs at least once.
        QVERIFY(places.size() >= 3);
        for (const QString &f : std::as_const(found))
            QCOMPARE(f.toLower(), QStringLiteral("backup"));
        // The first count positions, one per occurrence, must rise strictly; the wrap and
        // Shift+Enter entries are left out.
        for (int i = 1; i + 2 < places.size(); ++i)
            QVERIFY(places.at(i) > places.at(i - 1));
        // The wrap lands back on the first place, and Shift+Enter from there goes back to the last
        // occurrence.
        QCOMPARE(places.at(places.size() - 2), places.constFirst());
        QCOMPARE(places.constLast(), places.at(places.size() - 3));
        QCOMPARE(notFound, QStringLiteral("Not found"));
        // Escape closed the guide, and no modal window is left.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void layoutAndKeys()
    {
        startWithToday(QDate(2024, 3, 13));
        // && shows a literal ampersand and & marks the next letter as the key; the trailing spaces
        // are part of each caption.
        QCOMPARE(ui()->btnNewSale->text(), QStringLiteral("New &Sale && Income        "));
        QCOMPARE(ui()->btnNewExpense->text(), QStringLiteral("New &Expense                 "));
        QCOMPARE(ui()->btnNewPurchase->text(), QStringLiteral("New &Purchase                "));
        QCOMPARE(ui()->Panel1->width(), 181);
        // Focus starts on the side bar.
        QCOMPARE(QApplication::focusWidget(), ui()->btnNewTrans);
        // Exit keeps its distance from the bottom when the window grows.
        const int fromBottom = ui()->Panel1->height() - ui()->btnExit->y();
        // The window is made 100 pixels taller; Exit must keep its distance from the panel's
        // bottom while New Trans stays at y 208.
        frmMain->resize(frmMain->width(), frmMain->height() + 100);
        QTRY_COMPARE(ui()->Panel1->height() - ui()->btnExit->y(), fromBottom);
        QCOMPARE(ui()->btnNewTrans->y(), 208);
        // Tabs wrap onto a second row when five no longer fit.
        QCOMPARE(ui()->Pages->TabRows(), 1);
        // The side panel's 181 pixels plus 350 for the pages leave too little room for the tabs on
        // one row.
        frmMain->resize(181 + 350, frmMain->height());
        QTRY_COMPARE(ui()->Pages->TabRows(), 2);
        // The keyboard moves between pages: Ctrl+Tab, and the arrows on a tab.
        QTest::keyClick(frmMain, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(ui()->Pages->currentWidget(), ui()->TabSheetAccounts);
        ui()->Pages->tabButton(1)->setFocus();
        // Right on the focused second tab shows the third; two presses of Left bring Summary back.
        QTest::keyClick(ui()->Pages->tabButton(1), Qt::Key_Right);
        QCOMPARE(ui()->Pages->currentWidget(), ui()->TabSheetSales);
        QTest::keyClick(ui()->Pages->tabButton(2), Qt::Key_Left);
        QTest::keyClick(ui()->Pages->tabButton(1), Qt::Key_Left);
        QCOMPARE(ui()->Pages->currentWidget(), ui()->TabSheet1);
        // Alt+X presses Exit, which closes the window.
        QTest::keyClick(frmMain, Qt::Key_X, Qt::AltModifier);
        QTRY_VERIFY(!frmMain->isVisible());
    }

    // The row of page tabs is one Tab stop, on the shown page's tab: from the
    // side bar where the focus starts, Shift+Tab lands on "Summary". A
    // screen reader walking the tree from the window finds a list of page
    // tabs, the shown one selected, and can show a page through its tab.
    void pageTabsAreOneStopAndAListOfPageTabs()
    {
        startWithToday(QDate(2024, 3, 13));
        QApplication::setActiveWindow(frmMain);
        QCOMPARE(QApplication::focusWidget(), ui()->btnNewTrans);
        // Shift+Tab from the side bar must land on the Summary tab, the one tab stop of the row.
        QTest::keyClick(ui()->btnNewTrans, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), ui()->Pages->tabButton(0));

        QAccessibleInterface *list = findAccessible(QAccessible::queryAccessibleInterface(frmMain),
                                                    [](QAccessibleInterface *a) { return a->role() == QAccessible::PageTabList; });
        QVERIFY(list);
        const QStringList captions{"Summary", "Accounts", "Sales & Income", "Expenses", "Purchases", "Trends"};
        QCOMPARE(list->childCount(), int(captions.size()));
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *tab = list->child(i);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), captions.at(i));
            QCOMPARE(bool(tab->state().selected), i == 0);
            QCOMPARE(bool(tab->state().focused), i == 0);
            // Only the shown page's tab takes Tab focus; the others take none.
            QCOMPARE(ui()->Pages->tabButton(i)->focusPolicy(), i == 0 ? Qt::TabFocus : Qt::NoFocus);
        }
        QAccessibleActionInterface *press = list->child(2)->actionInterface();
        QVERIFY(press);
        // The press action of the third tab shows the Sales page, and the single tab stop moves to
        // that tab.
        press->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(ui()->Pages->currentWidget(), ui()->TabSheetSales);
        QVERIFY(list->child(2)->state().selected && !list->child(0)->state().selected);
        QCOMPARE(ui()->Pages->tabButton(2)->focusPolicy(), Qt::TabFocus);
        QCOMPARE(ui()->Pages->tabButton(0)->focusPolicy(), Qt::NoFocus);
    }

    // The picker's dropped-down calendar is in the tree under the picker: a
    // table of days, each named by its date, the chosen day selected and
    // under its day's name.
    void pickerCalendarIsATableOfDays()
    {
        startWithToday(QDate(2026, 1, 13));
        QApplication::setActiveWindow(frmMain);
        ui()->cboDateF->setFocus(Qt::TabFocusReason);
        QAccessibleInterface *picker = QAccessible::queryAccessibleInterface(ui()->cboDateF);
        // While closed, the picker is collapsed and has no accessible children.
        QVERIFY(picker->state().collapsed);
        QCOMPARE(picker->childCount(), 0);
        QTest::keyClick(ui()->cboDateF, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(ui()->cboDateF->isCalendarOpen());
        QVERIFY(picker->state().expanded);

        QAccessibleInterface *from = findAccessible(QAccessible::queryAccessibleInterface(frmMain), [&](QAccessibleInterface *a) {
            return a->object() == ui()->cboDateF;
        });
        // Walking from the window reaches the same interface as asking for the picker directly.
        QCOMPARE(from, picker);
        QCOMPARE(picker->text(QAccessible::Name), QStringLiteral("From"));
        QAccessibleInterface *days =
            findAccessible(picker, [](QAccessibleInterface *a) { return a->role() == QAccessible::Table && a->tableInterface(); });
        QVERIFY(days);
        QAccessibleTableInterface *table = days->tableInterface();
        const QList<QAccessibleInterface *> chosen = table->selectedCells();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first()->role(), QAccessible::Cell);
        // Each day is named weekday, day, month and year; 13 January 2026 is a Tuesday.
        QCOMPARE(chosen.first()->text(QAccessible::Name), QStringLiteral("Tuesday 13 January 2026"));
        QVERIFY(chosen.first()->state().selected && chosen.first()->state().focused);
        QAccessibleTableCellInterface *cell = chosen.first()->tableCellInterface();
        QCOMPARE(cell->columnHeaderCells().value(0)->text(QAccessible::Name), QStringLiteral("Tuesday"));
        // Looking the cell up by its index gives the same interface back.
        QCOMPARE(days->child(days->indexOfChild(chosen.first())), chosen.first());
        // Every day of the month is there, once, in order.
        QStringList named;
        for (int i = 0; i < days->childCount(); ++i)
            if (days->child(i)->role() == QAccessible::Cell)
                named << days->child(i)->text(QAccessible::Name);
        QCOMPARE(named.count(QStringLiteral("Thursday 1 January 2026")), 1);
        QCOMPARE(named.count(QStringLiteral("Saturday 31 January 2026")), 1);
        QVERIFY(named.indexOf(QStringLiteral("Thursday 1 January 2026")) < named.indexOf(QStringLiteral("Tuesday 13 January 2026")));

        // A day chosen with the keys is the selected cell.
        QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Right);
        QCOMPARE(table->selectedCells().value(0)->text(QAccessible::Name), QStringLiteral("Wednesday 14 January 2026"));
        QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!ui()->cboDateF->isCalendarOpen());
        // Once the calendar closes, its cells leave the tree.
        QCOMPARE(picker->childCount(), 0);
    }

    void controlsCarryTheirCaptionsForAssistiveTechnology()
    {
        startWithToday(QDate(2024, 3, 13));
        // One control of each kind on the window: buttons, a period button, a picker, a figure, a
        // link and a grid.
        for (QWidget *w : std::initializer_list<QWidget *>{ui()->btnNewSale, ui()->btnExit, ui()->optMonth, ui()->cboDateF,
                                                            ui()->lblSales, ui()->Label12, ui()->wwDBGrid1})
        {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        // The accessible name drops the & marking the key, turns && into &, and drops the trailing
        // spaces of the caption.
        QCOMPARE(QAccessible::queryAccessibleInterface(ui()->btnNewSale)->text(QAccessible::Name),
                 QStringLiteral("New Sale & Income"));
        QCOMPARE(QAccessible::queryAccessibleInterface(ui()->optMonth)->text(QAccessible::Name),
                 QStringLiteral("Current Month"));
        QCOMPARE(QAccessible::queryAccessibleInterface(ui()->Pages->tabButton(2))->text(QAccessible::Name),
                 QStringLiteral("Sales & Income"));
    }
};

// Builds the test program's main, which runs every private slot of tst_frmMain in order, with init
// and cleanup around each.
QTEST_MAIN(tst_frmMain)
#include "tst_frmmain.moc"
