/*
 * Drives the real main window over test books to check Back Up Now, Restore..., Upgrade Books...
 * and the backups the program makes by itself. Each modal box is answered through ModalAnswer, and
 * progress windows are watched by an application-wide event filter. init() makes fresh books with
 * one account and two sales (120.5 in all), fixes the clock at 2026-03-13 09:30 and drops the
 * progress delay to 0. cleanup() calls Startup::finish, removes the books and puts the clock and
 * delay back. Tests move m_now forward so that later backups get times of their own, or so that
 * the one-day interval is crossed.
 */
#include "BackupCommands.h"
#include "BooksBackup.h"
#include "Clock.h"
#include "DMUnit.h"
#include "EngineDatabase.h"
#include "TQuery.h"
#include "FormatSettings.h"
#include "ModalAnswer.h"
#include "ReadOnlyPath.h"
#include "Startup.h"
#include "TFloatField.h"
#include "TIntegerField.h"
#include "TTable.h"
#include "TestAlias.h"
#include "frmMainUnit.h"
#include "frmRestoreUnit.h"
#include "ui_frmMainUnit.h"
#include "ui_frmRestoreUnit.h"

#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Records every progress window that shows: its title and its labels.
class ProgressWatcher : public QObject
{
public:
    // Installed on the application, the filter sees the events of every object, so it also catches
    // progress dialogs that a command creates and destroys while it runs.
    ProgressWatcher() { qApp->installEventFilter(this); }
    // Removing the filter keeps a watcher from one test from recording the windows of the next.
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    QStringList titles;
    QStringList labels;
    // Starts below any real value, so the first value seen, even 0, replaces it.
    int largestValue = -1;
    int maximum = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (auto *d = qobject_cast<QProgressDialog *>(watched)) {
            if (e->type() == QEvent::Show && !titles.contains(d->windowTitle()))
                titles << d->windowTitle();
            // The label and value are read on Show and on every Paint. A dialog changes its label
            // while it stays open, and each new state shows only through a repaint.
            if (e->type() == QEvent::Paint || e->type() == QEvent::Show) {
                if (!labels.contains(d->labelText()))
                    labels << d->labelText();
                largestValue = std::max(largestValue, d->value());
                maximum = d->maximum();
            }
        }
        // Returns false so every event still reaches its object: the watcher only records.
        return false;
    }
};

// The sales a fresh connection reads from the books file: after a restore,
// a connection opened before it still reads the file it replaced.
int salesIn(const QString &file)
{
    // Stays -1 when the file cannot be opened or the table cannot be read, so a failed read never
    // matches an expected count.
    int n = -1;
    {
        // A named connection of its own, separate from the program's, so the count comes from the
        // file on disk.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_backupcommands"));
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT count(*) FROM Sales")) && q.next())
            n = q.value(0).toInt();
    }
    // The connection is removed only after the block, once db and q, which still refer to it, are
    // destroyed.
    QSqlDatabase::removeDatabase(QStringLiteral("tst_backupcommands"));
    return n;
}

void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    // Makes w the active window so the key goes where a user's would: to its focused child, or to
    // w itself when nothing in it has focus.
    QApplication::setActiveWindow(w);
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, key, modifiers);
}

} // namespace

// "Back Up Now" and "Restore..." in the Options menu, and the backups the
// program makes by itself, on the real main window over real books.
class tst_BackupCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;
    QDateTime m_now;

    Ui::TfrmMain *ui() const { return frmMain->ui; }
    QString books() const { return m_alias->databaseFile(); }
    TBackupCommands *commands() const { return frmMain->findChild<TBackupCommands *>(); }

    // Inserts straight into the books by SQL, around the data module, so the program does not see
    // it as a change of its own; every such sale is dated 2026-03-10 and is for account 1.
    void sale(int id, double total)
    {
        m_alias->exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Total, AccID) VALUES (?, '2026-03-10', ?, 1)"),
                      {id, total});
    }

    // A sale posted through the data module, as the program stores one.
    void postSale(int id, double total)
    {
        // Append, set, Post, as the program does. Going through the data module makes this a
        // change of the program's own, which the automatic backups count.
        DM->SalesTable->Append();
        DM->SalesTableId->setAsInteger(id);
        DM->SalesTableTotal->setAsFloat(total);
        DM->SalesTable->Post();
    }

    void start()
    {
        // Startup::start must succeed before frmMain can be used.
        QVERIFY(Startup::start());
        frmMain->show();
        // Waits until the window is on screen, since the menu clicks below need real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }

    // Opens the Options menu with the mouse and clicks one of its items.
    void choose(QAction *item)
    {
        QMenuBar *bar = frmMain->menuBar();
        // Clicks the middle of the Options title, then waits for the menu to show before clicking
        // an item in it, because the menu does not appear at once.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(ui()->Options1->menuAction()).center());
        QTRY_VERIFY(ui()->Options1->isVisible());
        QTest::mouseClick(ui()->Options1, Qt::LeftButton, {}, ui()->Options1->actionGeometry(item).center());
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets fresh books: one account, Cash, and sales of 100 and 20.5, which lblSales
        // shows as 120.5.
        m_alias = std::make_unique<TestAlias>();
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash')"));
        sale(1, 100);
        sale(2, 20.5);
        // A fixed clock makes the backup times predictable; the lists below show them as 3/13/26
        // 09:30:00.
        Clock::setTodaySource([] { return QDate(2026, 3, 13); });
        m_now = QDateTime(QDate(2026, 3, 13), QTime(9, 30));
        Clock::setNowSource([this] { return m_now; });
        // Resets the shared format settings to a default TFormatSettings, so that no earlier
        // test's formats change the texts compared below.
        FormatSettings() = TFormatSettings();
        // No delay before a progress window shows, so even a quick backup shows one to
        // ProgressWatcher.
        TBackupCommands::progressDelayMs = 0;
    }
    void cleanup()
    {
        // Startup::finish runs before the alias is destroyed, while the books it works on still
        // exist.
        Startup::finish();
        m_alias.reset();
        Clock::setTodaySource({});
        Clock::setNowSource({});
        // The delay is a static of TBackupCommands that outlives each test, so its value is put
        // back here.
        TBackupCommands::progressDelayMs = 500;
    }

    // The items come after the lists and before Exit, which stays where it
    // was with its separator.
    void optionsMenuOrder()
    {
        start();
        QStringList items;
        // Separators become "-" so the expected list shows where each group of items ends.
        for (QAction *a : ui()->Options1->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Accounts List"), QStringLiteral("Expenses Types List"),
                                     QStringLiteral("-"), QStringLiteral("Back Up Now"), QStringLiteral("Restore..."),
                                     QStringLiteral("Upgrade Books..."), QStringLiteral("-"), QStringLiteral("History..."),
                                     QStringLiteral("Undo Last Change"), QStringLiteral("Redo"),
                                     QStringLiteral("Close Books..."), QStringLiteral("-"), QStringLiteral("Exit")}));
    }

    // Books made before the balances and the history were kept: Upgrade
    // Books... is offered, asks first (No changes nothing), then makes the
    // books keep both and shows the same balances read from what they keep;
    // it is then gone.
    void upgradeBooks()
    {
        // Three movements on account 1: 100 - 30.45 + 0.1 = 69.65. The grid must show that balance
        // both before and after the upgrade.
        m_alias->exec(QStringLiteral("INSERT INTO AccTrans (DocDate, AccID, Increase, Decrease) VALUES"
                                     " ('2026-03-10', 1, 100, 0), ('2026-03-11', 1, 0, 30.45), ('2026-03-12', 1, 0.1, 0)"));
        TEngineDatabase &db = TEngineDatabase::forAlias(QStringLiteral("ARD"));
        // Turns the books back into the older kind, with no kept balances and no history triggers,
        // in one transaction.
        QVERIFY_DB({
            db.startTransaction();
            db.keptBalances().drop();
            db.dropHistoryTriggers();
            db.commit();
        });
        BooksBackup::TBackupInfo before;
        // A backup of the books in that older state, restored at the end of this test.
        QVERIFY_DB(before = BooksBackup::backUp(books()));
        start();
        // The balance as it is summed while the books keep none: row 0, column 1 of the grid.
        QCOMPARE(ui()->wwDBGrid1->CellText(0, 1), QStringLiteral("69.65"));
        {
            // Alt+N answers No to the confirmation. The scope ends this ModalAnswer before the
            // next one is set up.
            ModalAnswer answer(QStringLiteral("Alt+N"));
            choose(ui()->UpgradeBooks1);
            QTRY_COMPARE(answer.count(), 1);
            QCOMPARE(answer.title(), QStringLiteral("Confirm"));
            QVERIFY2(answer.text().endsWith(QStringLiteral("Upgrade the books now?")), qPrintable(answer.text()));
        }
        // Answering No left the books as they were.
        QVERIFY(!db.keptBalances().inForce());
        QVERIFY(!db.historyInForce());
        // Two Returns: Yes to the confirmation, then OK on the box that reports the upgrade.
        ModalAnswer answers(QStringList{QStringLiteral("Return"), QStringLiteral("Return")});
        choose(ui()->UpgradeBooks1);
        QTRY_COMPARE(answers.count(), 2);
        QCOMPARE(answers.texts().at(1), QStringLiteral("The books are upgraded: they keep the account balances and the history of every change."));
        QVERIFY(db.keptBalances().readable());
        QVERIFY(db.historyInForce());
        QVERIFY(db.keptBalances().differences().isEmpty());
        // After the upgrade, the balances query is the one that reads the kept balances.
        QCOMPARE(DM->AccBalancesQuery->SQL(), QString::fromLatin1(TDM::KeptBalancesSQL));
        QCOMPARE(ui()->wwDBGrid1->CellText(0, 1), QStringLiteral("69.65"));

        // Opens the menu by hand rather than through choose, so the test can look at it: the
        // upgrade item is hidden now.
        QMenuBar *bar = frmMain->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(ui()->Options1->menuAction()).center());
        QTRY_VERIFY(ui()->Options1->isVisible());
        QVERIFY(!ui()->UpgradeBooks1->isVisible());
        // Escape closes the menu, so the next click on the bar opens it again rather than closing
        // it.
        QTest::keyClick(ui()->Options1, Qt::Key_Escape);
        QTRY_VERIFY(!ui()->Options1->isVisible());

        // A backup made before the upgrade restores as it was, its balances
        // summed again, and the upgrade is offered again.
        m_now = m_now.addSecs(3600);
        // m_now has moved an hour on, so the backup made before restoring gets a time of its own.
        // Return in the restore window takes the only backup listed, the second confirms the
        // replacement and the third dismisses the report.
        ModalAnswer restore(QList<ModalAnswer::Step>{[](QWidget *d) { press(d, Qt::Key_Return); },
                                                     [](QWidget *box) { press(box, Qt::Key_Return); },
                                                     [](QWidget *box) { press(box, Qt::Key_Return); }});
        choose(ui()->Restore1);
        QTRY_COMPARE(restore.count(), 3);
        QVERIFY2(restore.texts().at(2).startsWith(QStringLiteral("The books are restored")), qPrintable(restore.texts().at(2)));
        // The restored books keep no balances, so the query is back to summing movements, and the
        // sum is still 69.65.
        QCOMPARE(DM->AccBalancesQuery->SQL(), QString::fromLatin1(TDM::AccBalancesSQL));
        QCOMPARE(ui()->wwDBGrid1->CellText(0, 1), QStringLiteral("69.65"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(ui()->Options1->menuAction()).center());
        QTRY_VERIFY(ui()->Options1->isVisible());
        // The upgrade item shows again for books that need it.
        QVERIFY(ui()->UpgradeBooks1->isVisible());
        QTest::keyClick(ui()->Options1, Qt::Key_Escape);
    }

    void backUpNow()
    {
        start();
        // Set up before the command, so the watcher sees the progress window from its first Show.
        ProgressWatcher progress;
        // Set up before choose, because the menu click runs the command, and the command's closing
        // box must be answered.
        ModalAnswer done(QStringLiteral("Return"));
        choose(ui()->BackUpNow1);
        QTRY_COMPARE(done.count(), 1);
        const QList<BooksBackup::TBackupInfo> made = BooksBackup::list(books());
        QCOMPARE(made.size(), 1);
        // The backup's time is the fixed clock's. Its last count is of Sales, the last table in
        // the lists, which holds two rows.
        QCOMPARE(made.first().taken, m_now);
        QCOMPARE(made.first().counts.last().rows, 2);
        QCOMPARE(done.title(), QStringLiteral("Information"));
        // The text names the file with native separators and starts its counts with Accounts.db 1,
        // the one account.
        QVERIFY2(done.text().startsWith(QStringLiteral("The books are backed up in %1 (Accounts.db 1,")
                                            .arg(QDir::toNativeSeparators(made.first().file))),
                 qPrintable(done.text()));
        QCOMPARE(progress.titles, QStringList{QStringLiteral("Back Up Now")});
        QVERIFY2(progress.labels.contains(QStringLiteral("Copying the books...")), qPrintable(progress.labels.join(u'|')));
        QVERIFY2(progress.labels.contains(QStringLiteral("Checking the copy...")), qPrintable(progress.labels.join(u'|')));
    }

    void backUpNowIntoReadOnlyFolderShowsWhy()
    {
        // The folder must exist before it can be made read-only.
        QVERIFY(QDir().mkpath(BooksBackup::backupsFolder(books())));
        ReadOnlyPath readOnly(BooksBackup::backupsFolder(books()));
        // When ReadOnlyPath cannot take write access away, the test has nothing to check, so it is
        // skipped.
        if (!readOnly.possible())
            QSKIP("this file system cannot make a folder read-only");
        start();
        ModalAnswer error(QStringLiteral("Return"));
        choose(ui()->BackUpNow1);
        QTRY_COMPARE(error.count(), 1);
        QCOMPARE(error.title(), QStringLiteral("Ardentry"));
        QVERIFY2(error.text().contains(QStringLiteral("the folder cannot be written")), qPrintable(error.text()));
        // The program goes on with its books: the sales total is still 120.5.
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("120.5"));
    }

    // The list shows each backup's date and records; the question names the
    // books and what each holds; the restored books are open at once, and
    // what is stored next goes into them.
    void restoreListsAsksAndOpensTheRestoredBooks()
    {
        BooksBackup::TBackupInfo made;
        // The backup holds two sales. The third sale, of 1000, is only in the live books, which
        // makes 1120.5 in all.
        QVERIFY_DB(made = BooksBackup::backUp(books()));
        sale(3, 1000);
        start();
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("1120.5"));
        // An hour on, so the backup of the current books made before the restore is taken at
        // 10:30, apart from the 09:30 backup being restored.
        m_now = m_now.addSecs(3600);

        QStringList rows;
        ProgressWatcher progress;
        // The first step reads the restore window's header and each row, with cells joined by "|",
        // before Return takes the row. The other two steps confirm and dismiss.
        ModalAnswer answers(QList<ModalAnswer::Step>{
            [&rows](QWidget *d) {
                auto *list = d->findChild<QTreeWidget *>(QStringLiteral("lvBackups"));
                QStringList titles;
                for (int c = 0; c < list->columnCount(); ++c)
                    titles << list->headerItem()->text(c);
                rows << titles.join(u'|');
                for (int r = 0; r < list->topLevelItemCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < list->columnCount(); ++c)
                        cells << list->topLevelItem(r)->text(c);
                    rows << cells.join(u'|');
                }
                press(d, Qt::Key_Return);
            },
            [](QWidget *box) { press(box, Qt::Key_Return); },
            [](QWidget *box) { press(box, Qt::Key_Return); }});
        choose(ui()->Restore1);
        QTRY_COMPARE(answers.count(), 3);
        // A header and one row: the only backup.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), QStringLiteral("Date|Size|Accounts.db|AccTrans.db|Expenses.db|ExpTypes.db|Purchases.DB|Sales.DB"));
        // The date first, then the size, which depends on the file and is not compared, then the
        // rows of each table: one account and two sales.
        QVERIFY2(rows.at(1).startsWith(QStringLiteral("3/13/26 09:30:00|")), qPrintable(rows.at(1)));
        QVERIFY2(rows.at(1).endsWith(QStringLiteral("|1|0|0|0|0|2")), qPrintable(rows.at(1)));
        QCOMPARE(answers.titles(), (QStringList{QStringLiteral("Restore"), QStringLiteral("Confirm"),
                                                QStringLiteral("Information")}));
        // The question gives the counts of the books as they are now (three sales) and of the
        // backup (two).
        QCOMPARE(answers.texts().at(1),
                 QStringLiteral("Replace the books %1 (Accounts.db 1, AccTrans.db 0, Expenses.db 0, ExpTypes.db 0, "
                                "Purchases.DB 0, Sales.DB 3) with the backup of 3/13/26 09:30:00 (Accounts.db 1, "
                                "AccTrans.db 0, Expenses.db 0, ExpTypes.db 0, Purchases.DB 0, Sales.DB 2)?\n"
                                "The books as they are now are backed up first.")
                     .arg(QDir::toNativeSeparators(books())));
        QVERIFY2(answers.texts().at(2).startsWith(QStringLiteral("The books are restored from the backup of 3/13/26 09:30:00")),
                 qPrintable(answers.texts().at(2)));
        QCOMPARE(progress.titles, QStringList{QStringLiteral("Restore")});
        QVERIFY2(progress.labels.contains(QStringLiteral("Replacing the books...")), qPrintable(progress.labels.join(u'|')));

        // A fresh connection sees the replaced file, and the main window's total agrees with it.
        QCOMPARE(salesIn(books()), 2);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("120.5"));
        QCOMPARE(ui()->optMonth->isChecked(), true);
        // The books as they were are a backup of their own.
        const QList<BooksBackup::TBackupInfo> backups = BooksBackup::list(books());
        // Two backups, newest first: the one of the books as they were (three sales), then the one
        // restored.
        QCOMPARE(backups.size(), 2);
        QCOMPARE(backups.first().counts.last().rows, 3);

        // A post after the restore lands in the restored file, whose sale count goes from 2 to 3.
        postSale(4, 5);
        QCOMPARE(salesIn(books()), 3);
    }

    void restoreAnsweredNoChangesNothing()
    {
        QVERIFY_DB(BooksBackup::backUp(books()));
        sale(3, 1000);
        start();
        // Return takes the backup; Escape answers the confirmation No.
        ModalAnswer answers(QStringList{QStringLiteral("Return"), QStringLiteral("Escape")});
        choose(ui()->Restore1);
        QTRY_COMPARE(answers.count(), 2);
        QCOMPARE(answers.titles().at(1), QStringLiteral("Confirm"));
        // Still three sales and still one backup: a No makes no backup of the current books.
        QCOMPARE(salesIn(books()), 3);
        QCOMPARE(BooksBackup::list(books()).size(), 1);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("1120.5"));
    }

    // A backup that is not sound books is refused; the program goes on with
    // its books open as they were.
    void restoreOfDamagedBackupKeepsTheBooks()
    {
        QVERIFY(QDir().mkpath(BooksBackup::backupsFolder(books())));
        // A file in the backups folder with a backup's kind of name, holding only a line of text
        // repeated 300 times.
        QFile bad(QDir(BooksBackup::backupsFolder(books())).filePath(QStringLiteral("books-2026-03-01-120000.db")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("not the books\n").repeated(300));
        bad.close();
        start();
        QString listed;
        ModalAnswer answers(QList<ModalAnswer::Step>{
            [&listed](QWidget *d) {
                // Column 2, the Accounts.db count, says why this backup's counts are missing.
                listed = d->findChild<QTreeWidget *>(QStringLiteral("lvBackups"))->topLevelItem(0)->text(2);
                press(d, Qt::Key_Return);
            },
            [](QWidget *box) { press(box, Qt::Key_Return); },
            [](QWidget *box) { press(box, Qt::Key_Return); }});
        choose(ui()->Restore1);
        QTRY_COMPARE(answers.count(), 3);
        QCOMPARE(listed, QStringLiteral("cannot be read"));
        // The third box is an error titled Ardentry, not the report.
        QCOMPARE(answers.titles().at(2), QStringLiteral("Ardentry"));
        QVERIFY2(answers.texts().at(2).contains(QStringLiteral("it is not a sound set of the books")),
                 qPrintable(answers.texts().at(2)));
        QVERIFY2(answers.texts().at(2).endsWith(QStringLiteral("Nothing was replaced.")), qPrintable(answers.texts().at(2)));
        // The books are untouched and still take a post.
        QCOMPARE(salesIn(books()), 2);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("120.5"));
        postSale(3, 1);
        QCOMPARE(salesIn(books()), 3);
    }

    void restoreWithoutBackups()
    {
        start();
        ModalAnswer box(QStringLiteral("Return"));
        choose(ui()->Restore1);
        QTRY_COMPARE(box.count(), 1);
        QCOMPARE(box.title(), QStringLiteral("Information"));
        QCOMPARE(box.text(), QStringLiteral("There are no backups of the books yet."));
    }

    // The program backs up by itself only after a change of its own: when it
    // ends, and when the newest backup is a day old.
    void automaticBackups()
    {
        start();
        TBackupCommands *c = commands();
        // Nothing has been changed since start, so neither call makes a backup.
        c->backUpAtExit();
        c->backUpIfDue();
        QCOMPARE(BooksBackup::list(books()).size(), 0);

        // A post the books refuse (an invoice number taken) changed nothing,
        // and asks for no backup.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, postSale(1, 7));
        // Sale 1 exists already, so Post threw. Cancel drops the pending append, so the table can
        // take the next one.
        DM->SalesTable->Cancel();
        c->backUpAtExit();
        QCOMPARE(BooksBackup::list(books()).size(), 0);

        // A post of the program's own makes a backup due.
        postSale(3, 7);
        c->backUpIfDue();  // there is no backup yet
        QCOMPARE(BooksBackup::list(books()).size(), 1);
        postSale(4, 7);
        // 23 hours on: less than a day since the 09:30 backup.
        m_now = m_now.addSecs(23 * 3600);
        c->backUpIfDue();  // the newest is less than a day old
        QCOMPARE(BooksBackup::list(books()).size(), 1);
        // One more hour makes exactly 24, and the backup is made, so a backup that is exactly a
        // day old already counts as due.
        m_now = m_now.addSecs(3600);
        c->backUpIfDue();
        QCOMPARE(BooksBackup::list(books()).size(), 2);
        m_now = m_now.addSecs(2 * 24 * 3600);
        c->backUpIfDue();  // nothing changed since
        QCOMPARE(BooksBackup::list(books()).size(), 2);

        postSale(5, 7);
        m_now = m_now.addSecs(60);
        // A change, then an exit, makes a third backup holding five sales: 1 and 2 from init, and
        // 3, 4 and 5 posted here.
        c->backUpAtExit();
        const QList<BooksBackup::TBackupInfo> made = BooksBackup::list(books());
        QCOMPARE(made.size(), 3);
        QCOMPARE(made.first().counts.last().rows, 5);
        // A second exit with no change since then adds no backup.
        c->backUpAtExit();
        QCOMPARE(BooksBackup::list(books()).size(), 3);
    }

    // Books the disk or another program damaged while the program ran: the
    // backup the program makes by itself says the books are damaged and
    // names the command that mends them; no backup is kept.
    void automaticBackupOfDamagedBooksNamesTheRepair()
    {
        start();
        postSale(3, 7);
        {
            // A separate connection finds the root page of Sales_Order and the page size of the
            // file.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_backupcommands"));
            db.setDatabaseName(books());
            QSqlQuery q(db);
            QVERIFY(db.open() && q.exec(QStringLiteral("SELECT rootpage, (SELECT page_size FROM pragma_page_size) "
                                                       "FROM sqlite_master WHERE name = 'Sales_Order'")) && q.next());
            // SQLite numbers its pages from 1, so root page times page size is the byte just past
            // that page. Sixty bytes back lies among the cells kept at the page's end.
            const qint64 page = q.value(0).toLongLong();
            const qint64 size = q.value(1).toLongLong();
            // The query and the connection are closed before the file is written through QFile.
            q.finish();
            db.close();
            QFile f(books());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(page * size - 60));
            QByteArray cells = f.read(40);
            // XOR with 0x55 changes every one of the 40 bytes, so the page is damaged while the
            // file keeps its size.
            for (char &c : cells)
                c = char(c ^ 0x55);
            QVERIFY(f.seek(page * size - 60));
            QCOMPARE(f.write(cells), 40);
        }
        // Removed after the block, once db and q are destroyed.
        QSqlDatabase::removeDatabase(QStringLiteral("tst_backupcommands"));
        ModalAnswer box(QStringLiteral("Return"));
        // Called directly, as at the program's exit; the sale posted above makes a backup due.
        commands()->backUpAtExit();
        QTRY_COMPARE(box.count(), 1);
        QCOMPARE(box.title(), QStringLiteral("Ardentry"));
        QVERIFY2(box.text().contains(QStringLiteral("Cannot back up the books %1: they are damaged.").arg(books())),
                 qPrintable(box.text()));
        QVERIFY2(box.text().contains(QStringLiteral("the command ardentry-db repair mends them")), qPrintable(box.text()));
        // No backup of the damaged books is kept.
        QCOMPARE(BooksBackup::list(books()).size(), 0);
    }

    // The program's own end: a change, then Exit, and the books are backed
    // up before the program returns.
    void exitAfterAChangeBacksUp()
    {
        // Queued until Startup::run has entered its event loop, then a post and Exit, as a user
        // would choose it.
        QTimer::singleShot(0, [this] {
            postSale(3, 7);
            frmMain->ui->Exit1->trigger();
        });
        // Startup::run returns 0 after Exit, and the backup already exists by then.
        QCOMPARE(Startup::run(*qApp), 0);
        const QList<BooksBackup::TBackupInfo> made = BooksBackup::list(books());
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().counts.last().rows, 3);
    }
};

QTEST_MAIN(tst_BackupCommands)
#include "tst_backupcommands.moc"
