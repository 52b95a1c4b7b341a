/*
 * Drives the History window (TfrmHistory) under QtTest against books on each engine row that
 * TestEngines adds, and checks its list, filters, context menu, Undo, export and what a screen
 * reader gets. Each test first puts changes in the books. Changes go either through the engine
 * database, where they count as the program's own, or through the alias's fixture connection,
 * where they count as another program's. The test then opens the window over a fresh DialogBooks
 * and works its controls with simulated mouse clicks and keys. Modal windows the window raises are
 * answered by ModalAnswer objects made before the click that opens them: the save dialog, the
 * error box, the progress window and the modal History window itself. init builds the books and a
 * temporary directory for each run; cleanup destroys the window, then the books, then the
 * directory.
 */
#include "BooksHistory.h"
#include "CsvParse.h"
#include "DMUnit.h"
#include "DialogDriver.h"
#include "EngineDatabase.h"
#include "ModalAnswer.h"
#include "THistoryModel.h"
#include "TDateTimePicker.h"
#include "TestAlias.h"
#include "TestEngines.h"
#include "frmHistoryUnit.h"
#include "ui_frmHistoryUnit.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QtTest>

namespace {

// Looks the engine database up by the alias named in TDM::DatabaseAlias; every change helper below
// writes through it.
TEngineDatabase &books()
{
    return TEngineDatabase::forAlias(QString::fromLatin1(TDM::DatabaseAlias));
}

// The standard save dialog: the path typed over what it proposes, then
// Enter.
ModalAnswer::Step saveAs(const QString &path, QString *proposed)
{
    // The step captures the path and the out pointer by value, so the QString that proposed points
    // to must outlive the dialog being answered.
    return [path, proposed](QWidget *dialog) {
        // A failing QVERIFY here returns only from the step, leaving proposed unchanged for the
        // caller's compare to catch.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        *proposed = edit->text();
        // The dialog is made active and the edit focused first, so the simulated keys reach the
        // edit.
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        // Ctrl+A selects the proposed name, so the typed path replaces it rather than being
        // appended to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

} // namespace

// The History window on real books of each engine: the list and its
// filters, one record's history from the context menu, Undo (taken and
// refused) and the export, driven through its controls.
class tst_History : public QObject
{
    Q_OBJECT

    std::unique_ptr<DialogBooks> m_books;
    std::unique_ptr<TfrmHistory> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;

    // The test alias of the DialogBooks: stored(), madeAt() and the outside-program helpers go
    // through it rather than through the engine.
    TestAlias &alias() { return m_books->alias(); }
    // list() and model() dereference m_window, so they are valid only after open().
    QTableView *list() const { return m_window->ui->lstHistory; }
    QAbstractItemModel *model() const { return list()->model(); }

    // Each call makes a new window over the main window with the given filter; replacing m_window
    // destroys any earlier one. A failing QVERIFY returns from this helper only.
    void open(const THistoryFilter &initial = {})
    {
        m_window = std::make_unique<TfrmHistory>(m_books->mainWindow(), initial);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    // Reads the display text of column c for the rows the model holds now. With a paged model that
    // is only the pages fetched so far.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->index(r, c).data().toString();
        return out;
    }
    QStringList whats() const { return column(THistoryModel::ColWhat); }
    int currentRow() const { return list()->currentIndex().row(); }
    // Clicks the centre of the row's What cell in viewport coordinates, then checks the click made
    // that row current.
    void clickRow(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(model()->index(row, THistoryModel::ColWhat)).center());
        QCOMPARE(currentRow(), row);
    }
    // A right click on a row, as the window system sends it (the press, then
    // the request for a menu), then the n-th command of the menu by the
    // keyboard.
    void menuCommand(int row, int n, const QString &expected)
    {
        // The point is in viewport coordinates; the press and release select the row before the
        // menu is asked for, and mapToGlobal gives the screen position the menu opens at.
        QWidget *viewport = list()->viewport();
        const QPoint at = list()->visualRect(model()->index(row, THistoryModel::ColWhat)).center();
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        QCOMPARE(currentRow(), row);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &rightClick);
        QMenu *menu = nullptr;
        // The popup may appear only after events are processed, so this waits for it rather than
        // checking once.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        // In the tests below, n = 1 lands on "History of This Record" and n = 2 on "All Records";
        // the compare on the active action's text stops a wrong count before Return triggers
        // anything.
        for (int i = 0; i < n; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction() ? menu->activeAction()->text() : QString(), expected);
        QTest::keyClick(menu, Qt::Key_Return);
        // Waits for the menu to close after Return, so the command's effect on the list is in
        // place before the caller checks it.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // Reads one value straight from the books through the test alias, so a test sees what was
    // written rather than what the window shows.
    QVariant stored(const QString &sql, const QVariantList &params) { return alias().scalar(sql, params); }

    // Changes made through the engine, each its own entry of the history.
    qint64 addAccount(const QString &name)
    {
        // insert returns the key of the new row, read from the column named last, here AccID.
        return books().insert(QStringLiteral("INSERT INTO Accounts (AccName) VALUES (?)"), {name},
                              QStringLiteral("AccID"));
    }
    qint64 addSale(int invoice, double total)
    {
        // The fixed date, customer and account leave the invoice number and total as the only
        // parts that differ between sales in the expected texts.
        return books().insert(
            QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total, AccID) VALUES (?, ?, ?, ?, ?)"),
            {invoice, QStringLiteral("2024-03-05"), QStringLiteral("Contoso"), total, 1}, QStringLiteral("SeqNo"));
    }
    void setTotal(qint64 seqNo, double total)
    {
        // A count of 1 proves the SeqNo matched exactly one sale.
        QCOMPARE(books().change(QStringLiteral("UPDATE Sales SET Total = ? WHERE SeqNo = ?"), {total, seqNo}), 1);
    }
    // A transfer: its two transactions in one transaction of the program.
    void addTransfer(qint64 from, qint64 to, double amount)
    {
        // Both inserts share one engine transaction, so the list shows them as a single "Transfer
        // of 250 from Cash to Bank added" entry rather than two. The amount is a Decrease on the
        // from account and an Increase on the to account.
        TEngineDatabase &db = books();
        db.startTransaction();
        const QString sql =
            QStringLiteral("INSERT INTO AccTrans (DocDate, Increase, Decrease, AccID) VALUES (?, ?, ?, ?)");
        db.insert(sql, {QStringLiteral("2024-03-06"), 0, amount, from}, QStringLiteral("Id"));
        db.insert(sql, {QStringLiteral("2024-03-06"), amount, 0, to}, QStringLiteral("Id"));
        db.commit();
    }
    // Sales 1 to n written by another program, the newest last. SQLite's
    // triggers make an entry of each record another program changes, a
    // server one of each of its transactions: there each goes alone.
    void addOutsideSales(int n)
    {
        // By the rule above, n outside sales make n history entries on either kind of engine.
        // longHistoryPagesIn relies on that count (450 rows), as does the 1102-line export.
        QSqlDatabase db = alias().fixture();
        const bool together = alias().kind() == TEngineKind::SQLite;
        if (together)
            QVERIFY(db.transaction());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total, AccID) VALUES (?, ?, ?, ?, 1)"));
        for (int i = 1; i <= n; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("2024-03-01"));
            q.addBindValue(QStringLiteral("Customer %1").arg(i));
            // Totals run 10, 20, ... so sale i has total i * 10.
            q.addBindValue(i * 10.0);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        if (together)
            QVERIFY(db.commit());
    }
    // Moves the entry that made a sale to another moment (UTC).
    void madeAt(qint64 seqNo, const QString &utc)
    {
        // The sale's add is its first change, so its entry has the smallest EntryID among the
        // Sales changes with that key; RecordKey holds the SeqNo.
        const QVariant entry = stored(QStringLiteral("SELECT min(EntryID) FROM ard_history_changes WHERE"
                                                     " TableName = 'Sales' AND RecordKey = ?"),
                                      {seqNo});
        QVERIFY(entry.isValid());
        // The time is written through the alias, as text in the same form the tests pass in, e.g.
        // "2024-02-20 12:00:00.000".
        alias().exec(QStringLiteral("UPDATE ard_history_entries SET Made = ? WHERE EntryID = ?"), {utc, entry});
    }

private Q_SLOTS:
    // Global data: every test below runs once for each engine row added here.
    void initTestCase_data() { TestEngines::addRows(); }

    void init()
    {
        TEST_ENGINE_AVAILABLE();
        // Each run gets new books, so no history carries over from an earlier test or row.
        m_books = std::make_unique<DialogBooks>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // The window was made over the main window of m_books, so it is destroyed before the
        // books; the directory goes last, after anything that could still hold a file in it.
        m_window.reset();
        m_books.reset();
        m_dir.reset();
    }

    // Every change, newest first, in the user's terms, by whom; the top
    // one selected.
    void listsChangesNewestFirst()
    {
        QVERIFY_DB({
            const qint64 cash = addAccount(QStringLiteral("Cash"));
            const qint64 bank = addAccount(QStringLiteral("Bank"));
            const qint64 sale = addSale(1010, 4125);
            setTotal(sale, 412.5);
            addTransfer(cash, bank, 250);
        });
        // Five changes give five rows, newest first. The transfer made in one transaction is one
        // row, and the total change reads old → new, 4125 → 412.5.
        open();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("History"));
        QCOMPARE(whats(), (QStringList{QStringLiteral("Transfer of 250 from Cash to Bank added"),
                                       QStringLiteral("Sale 1010: Total 4125 \u2192 412.5"),
                                       QStringLiteral("Sale 1010 added"), QStringLiteral("Account Bank added"),
                                       QStringLiteral("Account Cash added")}));
        // All five were made through the engine, so each is by the engine's recorded user, and
        // none is undone.
        QCOMPARE(column(THistoryModel::ColWho), QStringList(5, books().recordedWho()));
        QCOMPARE(column(THistoryModel::ColUndone), QStringList(5, QString()));
        // whenText of the newest entry must equal the window's When cell, so the two format times
        // the same way.
        TBooksHistory history(books());
        const QList<THistoryEntry> newest = history.entries({}, 0, 1);
        QCOMPARE(model()->index(0, THistoryModel::ColWhen).data().toString(), history.whenText(newest.constFirst()));
        QCOMPARE(currentRow(), 0);
        QVERIFY(m_window->ui->btnUndo->isEnabled());
        QVERIFY(!m_window->ui->lblNoHistory->isVisible());
    }

    // The Records box shows the changes of one kind of record.
    void recordKindFilter_data()
    {
        // Down presses step one item at a time from "All records" at index 0; items 2 and 6 are
        // not exercised here.
        QTest::addColumn<int>("downs");  // Down presses from "All records"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sales") << 1 << "Sales" << QStringList{QStringLiteral("Sale 1010 added")};
        QTest::newRow("expenses") << 3 << "Expenses" << QStringList{QStringLiteral("Expense of 80 (Rent) added")};
        QTest::newRow("account transactions")
            << 4 << "Account transactions" << QStringList{QStringLiteral("Transfer of 250 from Cash to Bank added")};
        QTest::newRow("accounts") << 5 << "Accounts"
                                  << QStringList{QStringLiteral("Account Bank added"), QStringLiteral("Account Cash added")};
        // The closing date set through TBooksHistory is itself an entry, of its own kind.
        QTest::newRow("closing date") << 7 << "Closing date" << QStringList{QStringLiteral("Books closed up to 1/1/20")};
    }
    void recordKindFilter()
    {
        QFETCH(int, downs);
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        QVERIFY_DB({
            const qint64 cash = addAccount(QStringLiteral("Cash"));
            const qint64 bank = addAccount(QStringLiteral("Bank"));
            const qint64 rent = books().insert(QStringLiteral("INSERT INTO ExpTypes (ExpType) VALUES (?)"),
                                               {QStringLiteral("Rent")}, QStringLiteral("Id"));
            addSale(1010, 4125);
            books().insert(QStringLiteral("INSERT INTO Expenses (DocDate, Amount, AccID, ExpType) VALUES (?, ?, ?, ?)"),
                           {QStringLiteral("2024-03-07"), 80, cash, rent}, QStringLiteral("Id"));
            addTransfer(cash, bank, 250);
            TBooksHistory(books()).setClosingDate(QDate(2020, 1, 1));
        });
        open();
        // Seven entries: two accounts, the Rent expense type, the sale, the expense, the transfer
        // and the closing date.
        QCOMPARE(model()->rowCount(), 7);
        QComboBox *records = m_window->ui->cboRecords;
        QCOMPARE(records->currentText(), QStringLiteral("All records"));
        // Down on the focused box changes its current item without opening the popup; each change
        // reads the list again, and row 0 is selected afterwards.
        records->setFocus();
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(records, Qt::Key_Down);
        QCOMPARE(records->currentText(), kind);
        QCOMPARE(whats(), expected);
        QCOMPARE(currentRow(), 0);
    }

    // The From and To boxes bound the days the changes were made on, when
    // ticked; a date changed in a ticked box reads the list again.
    void dateFilter_data()
    {
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("to");
        QTest::addColumn<int>("monthsBack");  // From stepped back with Down
        QTest::addColumn<QStringList>("expected");
        // Today is 13 March 2024: From starts on the 1st, To on today.
        const QString feb20 = QStringLiteral("Sale 1001 added");
        const QString mar5 = QStringLiteral("Sale 1002 added");
        const QString mar14 = QStringLiteral("Sale 1003 added");
        QTest::newRow("no bound") << false << false << 0 << QStringList{mar14, mar5, feb20};
        QTest::newRow("from") << true << false << 0 << QStringList{mar14, mar5};
        QTest::newRow("to") << false << true << 0 << QStringList{mar5, feb20};
        QTest::newRow("from and to") << true << true << 0 << QStringList{mar5};
        // From stepped back to 1 February lets the 20 February sale in again, while To still drops
        // 14 March.
        QTest::newRow("from moved back a month") << true << true << 1 << QStringList{mar5, feb20};
    }
    void dateFilter()
    {
        QFETCH(bool, from);
        QFETCH(bool, to);
        QFETCH(int, monthsBack);
        QFETCH(QStringList, expected);
        // The SeqNo of each sale is kept so that madeAt can find the entry that made it.
        qint64 sales[3] = {};
        QVERIFY_DB({
            sales[0] = addSale(1001, 1);
            sales[1] = addSale(1002, 2);
            sales[2] = addSale(1003, 3);
        });
        // Midday in UTC is the same day in every zone a test machine keeps.
        madeAt(sales[0], QStringLiteral("2024-02-20 12:00:00.000"));
        madeAt(sales[1], QStringLiteral("2024-03-05 12:00:00.000"));
        madeAt(sales[2], QStringLiteral("2024-03-14 12:00:00.000"));
        open();
        Ui::TfrmHistory *ui = m_window->ui;
        // Both boxes start unticked with their dates disabled; ticking From enables its date, as
        // the compare after the clicks shows.
        QVERIFY(!ui->chkFrom->isChecked() && !ui->chkTo->isChecked());
        QVERIFY(!ui->dtpFrom->isEnabled());
        if (from)
            QTest::mouseClick(ui->chkFrom, Qt::LeftButton);
        if (to)
            QTest::mouseClick(ui->chkTo, Qt::LeftButton);
        QCOMPARE(ui->dtpFrom->isEnabled(), from);
        if (monthsBack > 0) {
            ui->dtpFrom->setFocus(Qt::TabFocusReason);
            // With the month section selected, each Down moves the date one month back: from 1
            // March one press gives 1 February, i.e. QDate(2024, 3 - 1, 1).
            ui->dtpFrom->setSelectedSection(QDateTimeEdit::MonthSection);
            for (int i = 0; i < monthsBack; ++i)
                DialogDriver::press(Qt::Key_Down);
            QCOMPARE(ui->dtpFrom->date(), QDate(2024, 3 - monthsBack, 1));
        }
        QCOMPARE(whats(), expected);
    }

    // "History of This Record" in the list's menu, or a window opened on
    // one record, shows that record's changes alone; "All Records" every
    // record's again.
    void oneRecordsHistory_data()
    {
        // Both ways of reaching one record must end in the same window state, checked by the
        // shared tail of the test.
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("from the context menu") << true;
        QTest::newRow("opened on the record") << false;
    }
    void oneRecordsHistory()
    {
        QFETCH(bool, fromMenu);
        qint64 first = 0;
        QVERIFY_DB({
            addAccount(QStringLiteral("Cash"));
            first = addSale(1010, 4125);
            setTotal(first, 412.5);
            const qint64 second = addSale(1020, 70);
            setTotal(second, 75);
        });
        // First's two entries are its add and its total change; the second sale's two and the
        // account's add fall outside its history.
        const QStringList all{QStringLiteral("Sale 1020: Total 70 \u2192 75"), QStringLiteral("Sale 1020 added"),
                              QStringLiteral("Sale 1010: Total 4125 \u2192 412.5"), QStringLiteral("Sale 1010 added"),
                              QStringLiteral("Account Cash added")};
        const QStringList one{QStringLiteral("Sale 1010: Total 4125 \u2192 412.5"), QStringLiteral("Sale 1010 added")};
        if (fromMenu) {
            open();
            QCOMPARE(whats(), all);
            // With no record chosen, "All Records" is disabled.
            QVERIFY(!m_window->allRecordsAction()->isEnabled());
            // Row 2 is first's total change; its record's history keeps that sale's two entries.
            menuCommand(2, 1, QStringLiteral("History of This Record"));
        } else {
            // The record is named by table and key, the SeqNo returned by addSale.
            THistoryFilter record;
            record.table = QStringLiteral("Sales");
            record.key = first;
            open(record);
        }
        QCOMPARE(whats(), one);
        // The Records box follows the record's table, and lblRecord shows a record is chosen; the
        // filter carries its key.
        QCOMPARE(m_window->ui->cboRecords->currentText(), QStringLiteral("Sales"));
        QVERIFY(m_window->ui->lblRecord->isVisible());
        QCOMPARE(m_window->filter().key, first);

        // Row 0's second command clears the record: every entry comes back and the box reads "All
        // records" again.
        menuCommand(0, 2, QStringLiteral("All Records"));
        QCOMPARE(whats(), all);
        QCOMPARE(m_window->ui->cboRecords->currentText(), QStringLiteral("All records"));
        QVERIFY(!m_window->ui->lblRecord->isVisible());
    }

    // Undo in the modal window writes the value before back in the books;
    // the list then shows the undo on top, selected, and the change undone;
    // the window reports that something was undone.
    void undoWritesTheValueBefore()
    {
        qint64 sale = 0;
        QVERIFY_DB({
            addAccount(QStringLiteral("Cash"));
            sale = addSale(1010, 4125);
            setTotal(sale, 412.5);
        });
        QStringList after;
        QStringList undone;
        int selected = -1;
        bool modal = false;
        QString title;
        // Execute blocks in the modal loop, so this step runs while the window is up. It copies
        // what it sees into the captured locals, because the window is gone by the time Execute
        // returns.
        ModalAnswer window(QList<ModalAnswer::Step>{[&](QWidget *w) {
            auto *history = qobject_cast<TfrmHistory *>(w);
            // A failing QVERIFY returns only from the step, so the test checks
            // QTest::currentTestFailed once Execute returns.
            QVERIFY(history);
            title = history->windowTitle();
            modal = history->isModal();
            QTableView *view = history->ui->lstHistory;
            QCOMPARE(view->currentIndex().row(), 0);
            // Row 0 is the total change 4125 → 412.5; Undo records its reverse, 412.5 → 4125, as a
            // new entry on top.
            QTest::mouseClick(history->ui->btnUndo, Qt::LeftButton);
            for (int r = 0; r < view->model()->rowCount(); ++r) {
                after << view->model()->index(r, THistoryModel::ColWhat).data().toString();
                undone << view->model()->index(r, THistoryModel::ColUndone).data().toString();
            }
            selected = view->currentIndex().row();
            QApplication::setActiveWindow(history);
            // Escape closes the modal window, which ends Execute.
            QTest::keyClick(view, Qt::Key_Escape);
        }});
        // Execute returns whether anything was undone while the window was open.
        const bool anythingUndone = TfrmHistory::Execute(m_books->mainWindow());
        // Exactly one modal window was answered: the History window itself.
        QCOMPARE(window.count(), 1);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(title, QStringLiteral("History"));
        QVERIFY(modal);
        QVERIFY(anythingUndone);
        QCOMPARE(stored(QStringLiteral("SELECT Total FROM Sales WHERE SeqNo = ?"), {sale}).toDouble(), 4125.0);
        QCOMPARE(after, (QStringList{QStringLiteral("Undo: Sale 1010: Total 412.5 \u2192 4125"),
                                     QStringLiteral("Sale 1010: Total 4125 \u2192 412.5"),
                                     QStringLiteral("Sale 1010 added"), QStringLiteral("Account Cash added")}));
        // Only the undone change is marked Yes; the undo entry and the older entries stay blank.
        QCOMPARE(undone, (QStringList{QString(), QStringLiteral("Yes"), QString(), QString()}));
        QCOMPARE(selected, 0);
    }

    // A change whose record another program changed since cannot be taken
    // back: the standard error box says why, and nothing changes.
    void undoRefusedChangesNothing()
    {
        qint64 sale = 0;
        QVERIFY_DB({
            addAccount(QStringLiteral("Cash"));
            sale = addSale(1010, 4125);
            setTotal(sale, 412.5);
        });
        // This write, made through the alias, is by the other program and lands after the
        // program's own change, so it is newest (412.5 → 5) and its Who begins "outside Ardentry".
        alias().exec(QStringLiteral("UPDATE Sales SET Total = ? WHERE SeqNo = ?"), {5.0, sale});
        open();
        const QStringList before = whats();
        QCOMPARE(before.mid(0, 2), (QStringList{QStringLiteral("Sale 1010: Total 412.5 \u2192 5"),
                                                 QStringLiteral("Sale 1010: Total 4125 \u2192 412.5")}));
        QVERIFY(model()->index(0, THistoryModel::ColWho).data().toString().startsWith(QStringLiteral("outside Ardentry")));
        // Row 1 is the program's own change, whose record was changed by another program since.
        clickRow(1);
        // Answers the error box with Return once it appears.
        ModalAnswer box(QStringLiteral("Return"));
        QTest::mouseClick(m_window->ui->btnUndo, Qt::LeftButton);
        QTRY_COMPARE(box.count(), 1);
        QCOMPARE(box.title(), QStringLiteral("Ardentry"));
        QCOMPARE(box.icons().constFirst(), int(QMessageBox::Critical));
        QVERIFY2(box.text().startsWith(QStringLiteral("Nothing was undone: Sale 1010 was changed since")),
                 qPrintable(box.text()));
        // Nothing changed: the other program's total stays, no undo entry is written, the list and
        // selection stay as they were, and the window reports nothing undone.
        QCOMPARE(stored(QStringLiteral("SELECT Total FROM Sales WHERE SeqNo = ?"), {sale}).toDouble(), 5.0);
        QCOMPARE(stored(QStringLiteral("SELECT count(*) FROM ard_history_entries WHERE Kind = 'undo'"), {}).toInt(), 0);
        QCOMPARE(whats(), before);
        QCOMPARE(currentRow(), 1);
        QVERIFY(!m_window->anythingUndone());
    }

    // A long history comes a page at a time as the list scrolls down, to
    // its oldest entry.
    void longHistoryPagesIn()
    {
        // 450 rows are more than one page, as the first compare shows.
        addOutsideSales(450);
        open();
        QCOMPARE(model()->rowCount(), THistoryModel::PageSize);
        QCOMPARE(whats().constFirst(), QStringLiteral("Sale 450 added"));
        list()->setFocus();
        // Ctrl+End moves to the last fetched row, which makes the view fetch the next page;
        // processEvents lets that happen. The loop stops once canFetchMore is false, and its cap
        // of 20 only bounds it if fetching stalls.
        for (int i = 0; i < 20 && model()->canFetchMore({}); ++i) {
            QTest::keyClick(list(), Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        QCOMPARE(model()->rowCount(), 450);
        QCOMPARE(whats().constLast(), QStringLiteral("Sale 1 added"));
    }

    // Export to CSV writes every entry the filter passes, over all pages,
    // as When, Who, What and Undone.
    void exportWritesEveryEntry()
    {
        // One account by the engine, then 1100 outside sales; the undo below is of the newest
        // entry, "Sale 1100 added".
        QVERIFY_DB(addAccount(QStringLiteral("Cash")));
        addOutsideSales(1100);
        {
            TBooksHistory history(books());
            // Undoing an add deletes the sale, so the undo entry reads "Undo: Sale 1100 deleted".
            QVERIFY_DB(history.undo(history.entries({}, 0, 1).constFirst().id));
        }
        open();
        m_window->ui->cboRecords->setFocus();
        // One Down selects Sales, which drops the account's entry from the export.
        QTest::keyClick(m_window->ui->cboRecords, Qt::Key_Down);
        QCOMPARE(m_window->ui->cboRecords->currentText(), QStringLiteral("Sales"));
        const QString file = m_dir->filePath(QStringLiteral("changes.csv"));
        QString proposed;
        ModalAnswer dialog(QList<ModalAnswer::Step>{saveAs(file, &proposed)});
        QTest::mouseClick(m_window->ui->btnExport, Qt::LeftButton);
        QTRY_COMPARE(dialog.count(), 1);
        QCOMPARE(dialog.title(), QStringLiteral("Export to CSV"));
        QCOMPARE(proposed, QStringLiteral("History.csv"));
        QTRY_VERIFY(QFile::exists(file));
        const QList<QStringList> rows = readCsvFile(file);
        // 1102 rows: the header, the undo and the 1100 sale entries. That is more than one page,
        // so the export reads past what the list has fetched.
        QCOMPARE(rows.size(), 1102);
        QCOMPARE(rows.constFirst(), (QStringList{QStringLiteral("When"), QStringLiteral("Who"), QStringLiteral("What"),
                                                 QStringLiteral("Undone")}));
        QCOMPARE(rows.at(1).mid(2), (QStringList{QStringLiteral("Undo: Sale 1100 deleted"), QString()}));
        QCOMPARE(rows.at(2).mid(2), (QStringList{QStringLiteral("Sale 1100 added"), QStringLiteral("Yes")}));
        QCOMPARE(rows.at(3).mid(2), (QStringList{QStringLiteral("Sale 1099 added"), QString()}));
        QCOMPARE(rows.constLast().at(2), QStringLiteral("Sale 1 added"));
        QVERIFY(rows.constLast().at(1).startsWith(QStringLiteral("outside Ardentry")));
        // When is written as yyyy-MM-dd hh:mm:ss, without the milliseconds.
        const QRegularExpression when(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(when.match(rows.at(1).at(0)).hasMatch(), qPrintable(rows.at(1).at(0)));
    }

    // A long export shows its progress; Cancel there leaves the file that
    // was already there as it was, and nothing beside it.
    void cancelledExportLeavesTheFile()
    {
        QSKIP_ON_SERVER("the progress is the window's own, whatever the engine");
        // 8000 entries make the export long enough to raise its progress window.
        addOutsideSales(8000);
        open();
        const QString file = m_dir->filePath(QStringLiteral("History.csv"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // An existing file at the target path; a cancelled export must leave these bytes
            // untouched.
            old.write("old\r\n");
        }
        QString label;
        ModalAnswer answer(QList<ModalAnswer::Step>{[&](QWidget *d) {
            auto *p = qobject_cast<QProgressDialog *>(d);
            QVERIFY(p);
            label = p->labelText();
            QApplication::setActiveWindow(d);
            // Escape goes to the focused control when there is one, else to the dialog, and
            // cancels the progress.
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        }});
        // Makes this ModalAnswer answer progress windows as well.
        answer.answerProgressWindows();
        // exportTo is called directly rather than through the button and its save dialog, and it
        // returns false when the export is cancelled.
        QVERIFY(!m_window->exportTo(file));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.title(), QStringLiteral("Export to CSV"));
        QVERIFY2(label.startsWith(QStringLiteral("Writing History.csv")), qPrintable(label));
        QVERIFY(!QApplication::activeModalWidget());
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old\r\n"));
        // QDir::Hidden makes the check also catch a hidden file left beside the target.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("History.csv")});
    }

    // Books made before the history was kept: an empty list that says how
    // to add it, and nothing to undo or export.
    void booksWithoutHistory()
    {
        // The account is added before the history triggers are dropped, yet the list below is
        // empty.
        QVERIFY_DB({
            addAccount(QStringLiteral("Cash"));
            TEngineDatabase &db = books();
            db.startTransaction();
            db.dropHistoryTriggers();
            db.commit();
        });
        open();
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(m_window->ui->lblNoHistory->isVisible());
        QCOMPARE(m_window->ui->lblNoHistory->text(),
                 QStringLiteral("These books keep no history yet: Options, Upgrade Books... adds it."));
        // With no history, both Undo and Export are disabled.
        QVERIFY(!m_window->ui->btnUndo->isEnabled());
        QVERIFY(!m_window->ui->btnExport->isEnabled());
    }

    // What a screen reader hears: every control the keyboard reaches has a
    // name, and a row of the list reads as it shows, column by column.
    void screenReaderView()
    {
        QSKIP_ON_SERVER("the window's controls are the same on either kind of books");
        QVERIFY_DB(addSale(1010, 4125));
        open();
        // A date box's own editor is read as the date box.
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            // Skipped: hidden widgets, widgets the keyboard never reaches, a spin box's inner
            // editor (read as its box) and the list's viewport, whose rows are checked through the
            // table interface below.
            if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus ||
                qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || w == list()->viewport())
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), 1);
        // Each cell's name must be exactly the model's display text for that column.
        for (int c = 0; c < THistoryModel::ColumnCount; ++c) {
            QAccessibleInterface *cell = table->tableInterface()->cellAt(0, c);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), model()->index(0, c).data().toString());
        }
        QCOMPARE(table->tableInterface()->cellAt(0, THistoryModel::ColWhat)->text(QAccessible::Name),
                 QStringLiteral("Sale 1010 added"));
    }
};

// QTEST_MAIN builds the application and runs each private slot once per engine row; the moc
// include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_History)
#include "tst_history.moc"
