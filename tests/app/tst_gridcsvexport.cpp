/*
 * Drives the grids' CSV export from start to finish on the main window, the accounts list and the
 * statement window, with a new temporary directory and test alias for each test. Each test sets up
 * ModalAnswer steps before the action that opens a modal window. Usually one step is saveAs, which
 * fills the save dialog. The test then triggers the export by right click or by Ctrl+Shift+E,
 * waits for the step count and compares what readCsvFile returns with the expected rows. init
 * stores the fixture rows, pins today to 2024-03-13, starts the program and shows frmMain; cleanup
 * undoes this in reverse order.
 */
#include "Clock.h"
#include "CsvParse.h"
#include "DMUnit.h"
#include "FormatSettings.h"
#include "ModalAnswer.h"
#include "Startup.h"
#include "TDataSet.h"
#include "TField.h"
#include "TFloatField.h"
#include "TTable.h"
#include "TestAlias.h"
#include "TwwDBGrid.h"
#include "TwwInplaceEdit.h"
#include "frmAccStatementUnit.h"
#include "frmAccountsUnit.h"
#include "frmMainUnit.h"
#include "ui_frmAccStatementUnit.h"
#include "ui_frmAccountsUnit.h"
#include "ui_frmMainUnit.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The standard save dialog: what it proposes, then the path typed over it
// and Enter.
ModalAnswer::Step saveAs(const QString &path, QString *proposed = nullptr)
{
    // ModalAnswer calls the returned step with the dialog. The proposed name is read before
    // typing, so it is the dialog's own suggestion. Ctrl+A selects that suggestion, so the typed
    // path replaces it instead of being added to it.
    return [path, proposed](QWidget *dialog) {
        // QVERIFY inside the lambda only returns from the step, so a missing edit fails the test
        // without typing anything.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        if (proposed)
            *proposed = edit->text();
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Sends the key to whichever child holds the focus, or to the window itself when none does; for
// example, Escape reaches a progress dialog's Cancel.
void pressIn(QWidget *modal, Qt::Key key)
{
    QApplication::setActiveWindow(modal);
    QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, key);
}

} // namespace

// "Export to CSV..." on the program's real grids, headless, over real books:
// the context menu and Ctrl+Shift+E (from the cell editor too), the save
// dialog, the file it writes, the progress bar's Cancel and the error box.
class tst_GridCsvExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;
    // Recreated in each init and deleted in cleanup, so the directory starts empty and the checks
    // for leftover files mean something.
    std::unique_ptr<QTemporaryDir> m_dir;

    Ui::TfrmMain *ui() const { return frmMain->ui; }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // The keys the tests send go to the grid, so it must hold the focus inside an active main
    // window.
    void showTab(QWidget *tab, TwwDBGrid *grid)
    {
        ui()->Pages->setActivePage(tab);
        frmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        grid->setFocus();
        QVERIFY(grid->hasFocus());
    }

    // Ids start at 100, so addSales(3000, ...) stores Ids 100 to 3099 with totals 0.25 to 2999.25.
    // A single transaction makes thousands of inserts commit together.
    void addSales(int count, const QString &day)
    {
        QSqlDatabase db = m_alias->fixture();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total, AccID) VALUES (?, ?, ?, ?, 1)"));
        for (int i = 0; i < count; ++i) {
            q.addBindValue(100 + i);
            q.addBindValue(day);
            q.addBindValue(QStringLiteral("Customer %1").arg(i));
            q.addBindValue(i + 0.25);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(db.commit());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_alias = std::make_unique<TestAlias>();
        // The second account's name holds a comma and quotes, so any cell that shows it must be
        // quoted in the file.
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank, \"main\"')"));
        // The values are chosen to be awkward: 1E-5, a remark with a line break, right-to-left
        // text and a NULL salesman. Row 3 is dated in February, outside the month that today's
        // date picks.
        m_alias->exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, SalesMan, Total, Remarks, AccID) VALUES "
                                     "(1, '2024-03-05', 'Contoso', 'Sam', 0.1, 'two\nlines', 2), "
                                     "(2, '2024-03-02', 'Northwind', NULL, 1E-5, '\u0645\u0631\u062d\u0628\u0627', 1), "
                                     "(3, '2024-02-28', 'February', NULL, 7, NULL, 1)"));
        m_alias->exec(QStringLiteral(
            "INSERT INTO AccTrans (DocDate, \"Transaction\", Increase, Decrease, Remarks, AccID) VALUES "
            "('2023-12-31', 'Opening', 100, NULL, 'old, \"year\"', 1), ('2024-03-01', 'Fee', NULL, 2.5, NULL, 1)"));
        // With today fixed at 2024-03-13, the default month period is March 2024. That is why the
        // February sale is missing from the first test's file.
        Clock::setTodaySource([] { return QDate(2024, 3, 13); });
        QVERIFY(Startup::start());
        // Puts the shared format settings back to their defaults after start-up, so the exported
        // text does not depend on them.
        FormatSettings() = TFormatSettings();
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }
    void cleanup()
    {
        Startup::finish();
        m_alias.reset();
        m_dir.reset();
        Clock::setTodaySource({});
    }

    // A right click on a record tab's grid offers the command; the file holds
    // the period's records in the grid's columns and titles, in its order.
    void contextMenuExportsTheTabsPeriod()
    {
        showTab(ui()->TabSheetSales, ui()->wwDBGrid3);
        // The user moved the Total column to the front.
        DM->SalesTableTotal->setIndex(0);
        QTest::keyClick(ui()->wwDBGrid3, Qt::Key_Down);
        // Kept so the test can check at the end that the export did not move the grid's cursor.
        const int row = ui()->wwDBGrid3->CurrentRow();

        QString proposed;
        ModalAnswer answer(QList<ModalAnswer::Step>{saveAs(path(QStringLiteral("march.csv")), &proposed)});
        const QRect cell = ui()->wwDBGrid3->CellRect(0, 1);
        // What the window system sends for a right click (QTest's mouse
        // events go to the widget directly and make none).
        QWidget *viewport = ui()->wwDBGrid3->viewport();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(), viewport->mapToGlobal(cell.center()));
        QApplication::sendEvent(viewport, &rightClick);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        // Export first; the record's history after it.
        QCOMPARE(menu->actions().size(), 2);
        QAction *action = menu->actions().constFirst();
        QCOMPARE(action->text(), QStringLiteral("Export to CSV..."));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("History of This Record..."));
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
        // No item is highlighted when the menu opens, so Down lands on the first action, which is
        // the export.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.title(), QStringLiteral("Export to CSV"));
        QCOMPARE(proposed, QStringLiteral("Sales and Income.csv"));

        QTRY_VERIFY(QFile::exists(path(QStringLiteral("march.csv"))));
        // The rows come in the grid's date order (03-02 before 03-05), and the February row is
        // left out by the period.
        QCOMPARE(readCsvFile(path(QStringLiteral("march.csv"))),
                 (QList<QStringList>{{"Total", "Invoice ID", "Date", "Customer", "Sales Man", "Account", "Remarks"},
                                     {"1E-5", "2", "2024-03-02", "Northwind", "", "Cash", "\u0645\u0631\u062d\u0628\u0627"},
                                     {"0.1", "1", "2024-03-05", "Contoso", "Sam", "Bank, \"main\"", "two\nlines"}}));
        QCOMPARE(ui()->wwDBGrid3->CurrentRow(), row);
    }

    // Ctrl+Shift+E reaches the command from the cell being edited in a
    // master list; the file holds what is stored, and the typing is still
    // pending afterwards.
    void shortcutFromTheCellEditor()
    {
        TfrmAccounts window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TwwDBGrid *grid = window.ui->wwDBGrid1;
        QVERIFY(grid->hasFocus());
        // Typing in the grid opens its cell editor, so the shortcut below is pressed in the editor
        // and not in the grid.
        QTest::keyClicks(grid, QStringLiteral("Petty"));
        QVERIFY(grid->EditorMode());
        QWidget *editor = QApplication::focusWidget();
        QCOMPARE(editor, static_cast<QWidget *>(grid->InplaceEditor()));

        ModalAnswer answer(QList<ModalAnswer::Step>{saveAs(path(QStringLiteral("accounts.csv")))});
        QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(answer.count(), 1);
        QTRY_VERIFY(QFile::exists(path(QStringLiteral("accounts.csv"))));
        QCOMPARE(readCsvFile(path(QStringLiteral("accounts.csv"))),
                 (QList<QStringList>{{"Acc Name"}, {"Cash"}, {"Bank, \"main\""}}));
        // The export wrote the stored values, not "Petty": the typed text and the table's edit
        // state are still there afterwards.
        QCOMPARE(grid->InplaceEditor()->text(), QStringLiteral("Petty"));
        QCOMPARE(DM->AccountsTable->State(), TDataSetState::dsEdit);
        // Drops the pending edit so that shutting down in cleanup does not store it.
        DM->AccountsTable->Cancel();
    }

    // A statement exports every record of its account, whatever the period.
    void statementExportsEveryDate()
    {
        TfrmAccStatement window;
        // The statement query has no date filter, so the 2023 opening row is exported along with
        // the March fee.
        QVERIFY_DB(window.OpenStatement(QStringLiteral("select * From AccTrans Where AccID = 1 Order By DocDate")));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString proposed;
        ModalAnswer answer(QList<ModalAnswer::Step>{saveAs(path(QStringLiteral("history.csv")), &proposed)});
        QTest::keyClick(window.ui->wwDBGrid2, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(proposed, QStringLiteral("Account Transactions History.csv"));
        QTRY_VERIFY(QFile::exists(path(QStringLiteral("history.csv"))));
        QCOMPARE(readCsvFile(path(QStringLiteral("history.csv"))),
                 (QList<QStringList>{{"DocDate", "Transaction", "Increase", "Decrease", "Remarks"},
                                     {"2023-12-31", "Opening", "100", "", "old, \"year\""},
                                     {"2024-03-01", "Fee", "", "2.5", ""}}));
    }

    // A file from a window is for a spreadsheet: a text that one would run
    // as a formula gets a quote in front, and a negative number stays a
    // number.
    void formulaTextIsMadeInert()
    {
        // These rows belong to account 2, so the statement for AccID 2 shows only them. Texts
        // starting with =, +, @ or - get a leading quote. " =kept" starts with a space and "a=b"
        // does not start with a sign, so both stay as they are. The negative amounts stay plain
        // numbers.
        m_alias->exec(QStringLiteral(
            "INSERT INTO AccTrans (DocDate, \"Transaction\", Increase, Decrease, Remarks, AccID) VALUES "
            "('2024-01-01', '=HYPERLINK(\"http://x.example\",\"pay\")', -12.5, NULL, '+SUM(A1:A3)', 2), "
            "('2024-01-02', '@cmd', NULL, -0.25, '-2+3', 2), "
            "('2024-01-03', ' =kept', 3, NULL, 'a=b', 2)"));
        TfrmAccStatement window;
        QVERIFY_DB(window.OpenStatement(QStringLiteral("select * From AccTrans Where AccID = 2 Order By DocDate")));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ModalAnswer answer(QList<ModalAnswer::Step>{saveAs(path(QStringLiteral("inert.csv")))});
        QTest::keyClick(window.ui->wwDBGrid2, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(answer.count(), 1);
        QTRY_VERIFY(QFile::exists(path(QStringLiteral("inert.csv"))));
        QCOMPARE(readCsvFile(path(QStringLiteral("inert.csv"))),
                 (QList<QStringList>{{"DocDate", "Transaction", "Increase", "Decrease", "Remarks"},
                                     {"2024-01-01", "'=HYPERLINK(\"http://x.example\",\"pay\")", "-12.5", "", "'+SUM(A1:A3)"},
                                     {"2024-01-02", "'@cmd", "", "-0.25", "'-2+3"},
                                     {"2024-01-03", " =kept", "3", "", "a=b"}}));
    }

    // A long export shows its progress; Cancel (Esc) leaves no file.
    void cancelledExportLeavesNoFile()
    {
        // Thirty thousand rows make the export long enough for the progress dialog to appear; the
        // year period below keeps them all in the grid.
        addSales(30000, QStringLiteral("2024-03-07"));
        ui()->optYear->click();
        showTab(ui()->TabSheetSales, ui()->wwDBGrid3);
        QString progressLabel;
        // The second step must be the progress dialog with a Cancel button. Its label is recorded
        // before Escape cancels the export.
        ModalAnswer answer(QList<ModalAnswer::Step>{saveAs(path(QStringLiteral("long.csv"))), [&](QWidget *d) {
                                                        auto *p = qobject_cast<QProgressDialog *>(d);
                                                        QVERIFY(p);
                                                        QVERIFY(p->findChild<QPushButton *>());
                                                        progressLabel = p->labelText();
                                                        pressIn(d, Qt::Key_Escape);
                                                    }});
        answer.answerProgressWindows();
        QTest::keyClick(ui()->wwDBGrid3, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(answer.count(), 2);
        QCOMPARE(answer.titles().at(1), QStringLiteral("Export to CSV"));
        QCOMPARE(progressLabel, QStringLiteral("Writing long.csv"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QFile::exists(path(QStringLiteral("long.csv"))));
        // Hidden files are listed too, so a partly written file left behind under any name would
        // fail the check.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A stored value the program refuses to read stops the export: the
    // standard error box shows the engine's message and no file is written.
    // The value lies far below what the grid has read to show its rows.
    void unreadableValueIsReported()
    {
        // The corrupted row is Id 3099, the last of the 3000 added, so it lies far below the rows
        // the grid has read to fill its view.
        addSales(3000, QStringLiteral("2024-03-20"));
        m_alias->exec(QStringLiteral("UPDATE Sales SET Total = 'lots' WHERE Id = 3099"));
        showTab(ui()->TabSheetSales, ui()->wwDBGrid3);
        ModalAnswer answer(QList<ModalAnswer::Step>{saveAs(path(QStringLiteral("bad.csv"))),
                                                    [](QWidget *d) { pressIn(d, Qt::Key_Return); }});
        QTest::keyClick(ui()->wwDBGrid3, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(answer.count(), 2);
        // The error box carries the program's name as its title, not the command's.
        QCOMPARE(answer.titles().at(1), QStringLiteral("Ardentry"));
        QCOMPARE(answer.texts().at(1),
                 QStringLiteral("Sales.DB, invoice 3099: the field Total holds 'lots', which is not a number."));
        QCOMPARE(answer.icons().at(1), int(QMessageBox::Critical));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(tst_GridCsvExport)
#include "tst_gridcsvexport.moc"
