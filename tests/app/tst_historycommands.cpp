#include "BooksHistory.h"
#include "Clock.h"
#include "DMUnit.h"
#include "EngineDatabase.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "ModalAnswer.h"
#include "Startup.h"
#include "TField.h"
#include "TTable.h"
#include "TestAlias.h"
#include "TwwDBGrid.h"
#include "frmMainUnit.h"
#include "ui_frmMainUnit.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QDateEdit>
#include <QMenu>
#include <QTableView>
#include <QtTest>

// The history's commands on the real main window, with the real dialogs: a
// change made through a dialog, taken back with Ctrl+Z and brought back with
// Ctrl+Y; a refusal when another desk changed the record since; the closing
// date chosen from the Options menu and obeyed by the entry dialogs.
class tst_HistoryCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;

    Ui::TfrmMain *ui() const { return frmMain->ui; }

    static void typeInto(QWidget *dialog, const char *editor, const QString &text)
    {
        auto *w = dialog->findChild<QWidget *>(QLatin1String(editor));
        QVERIFY2(w, editor);
        QApplication::setActiveWindow(dialog);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    }
    static void press(QWidget *dialog, Qt::Key key)
    {
        QApplication::setActiveWindow(dialog);
        QWidget *w = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(w, key);
    }
    // A key pressed in the main window, as its shortcuts hear it.
    void shortcut(QKeySequence keys)
    {
        QApplication::setActiveWindow(frmMain);
        QTest::keySequence(frmMain, keys);
    }
    double total(int invoice)
    {
        return m_alias->scalar(QStringLiteral("SELECT Total FROM Sales WHERE Id = ?"), {invoice}).toDouble();
    }
    void editSaleTotal(const QString &typed)
    {
        ui()->Pages->setActivePage(ui()->TabSheetSales);
        ModalAnswer dialog(QList<ModalAnswer::Step>{[typed](QWidget *d) {
            typeInto(d, "DBEdit5", typed);
            press(d, Qt::Key_Return);
        }});
        ui()->BitBtn14->click();
        QCOMPARE(dialog.count(), 1);
    }

private Q_SLOTS:
    void init()
    {
        m_alias = std::make_unique<TestAlias>();
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));
        m_alias->exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total, AccID) VALUES (1010, '2024-03-02',"
                                     " 'Ann', 4125, 1)"));
        Clock::setTodaySource([] { return QDate(2024, 3, 13); });
        QVERIFY(Startup::start());
        FormatSettings() = TFormatSettings();
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        ui()->optYear->click();
    }
    void cleanup()
    {
        Startup::finish();
        m_alias.reset();
        Clock::setTodaySource({});
    }

    // A sale's total typed wrong through its dialog: Ctrl+Z puts it back,
    // says what it undid, and the Summary shows it; Ctrl+Y brings the
    // change back; with nothing of this desk's left, Ctrl+Z says so.
    void saleEditedUndoneAndRedone()
    {
        editSaleTotal(QStringLiteral("412.5"));
        QCOMPARE(total(1010), 412.5);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("412.5"));
        {
            ModalAnswer box(QStringLiteral("Return"));
            shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
            QTRY_COMPARE(box.count(), 1);
            QCOMPARE(box.text(), QStringLiteral("Undone: Sale 1010: Total 4125 \u2192 412.5"));
        }
        QCOMPARE(total(1010), 4125.0);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("4125"));
        {
            ModalAnswer box(QStringLiteral("Return"));
            shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
            QTRY_COMPARE(box.count(), 1);
            QCOMPARE(box.text(), QStringLiteral("Redone: Sale 1010: Total 4125 \u2192 412.5"));
        }
        QCOMPARE(total(1010), 412.5);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("412.5"));
        {
            ModalAnswer boxes(QStringList{QStringLiteral("Return"), QStringLiteral("Return")});
            shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
            QTRY_COMPARE(boxes.count(), 1);
            shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
            QTRY_COMPARE(boxes.count(), 2);
            QCOMPARE(boxes.texts().at(1),
                     QStringLiteral("There is nothing to undo: every change of yours is undone."));
        }
        // The sale the fixture stored is another program's: not this desk's
        // to undo.
        QCOMPARE(total(1010), 4125.0);
    }

    // The two records of a transfer deleted one by one on the Accounts tab
    // come back with two Ctrl+Z, and the balances are as before.
    void transferDeletedThenUndone()
    {
        TEngineDatabase &db = TEngineDatabase::forAlias(QStringLiteral("ARD"));
        const QString insert = QStringLiteral(
            "INSERT INTO AccTrans (DocDate, \"transaction\", Increase, Decrease, AccID) VALUES ('2024-03-05', 'To bank', ?, ?, ?)");
        QVERIFY_DB({
            db.startTransaction();
            db.insert(insert, {0, 250, 1}, QStringLiteral("Id"));
            db.insert(insert, {250, 0, 2}, QStringLiteral("Id"));
            db.commit();
        });
        ui()->optMonth->click();
        ui()->optYear->click();
        const QStringList balances{ui()->wwDBGrid1->CellText(0, 1), ui()->wwDBGrid1->CellText(1, 1)};
        QCOMPARE(balances, (QStringList{QStringLiteral("-250"), QStringLiteral("250")}));
        ui()->Pages->setActivePage(ui()->TabSheetAccounts);
        for (int i = 0; i < 2; ++i) {
            ModalAnswer confirm(QStringLiteral("Alt+Y"));
            ui()->BitBtn10->click();
            QTRY_COMPARE(confirm.count(), 1);
        }
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM AccTrans")).toInt(), 0);
        ModalAnswer boxes(QStringList{QStringLiteral("Return"), QStringLiteral("Return")});
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QTRY_COMPARE(boxes.count(), 1);
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QTRY_COMPARE(boxes.count(), 2);
        QVERIFY2(boxes.texts().at(1).startsWith(QStringLiteral("Undone: Transaction of 250 ")), qPrintable(boxes.texts().at(1)));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM AccTrans")).toInt(), 2);
        QCOMPARE((QStringList{ui()->wwDBGrid1->CellText(0, 1), ui()->wwDBGrid1->CellText(1, 1)}), balances);
        QCOMPARE(DM->AccTransTable->RecordCount(), 2);
    }

    // Another desk changed the sale after this one: Ctrl+Z writes nothing
    // and says which record changed and how.
    void undoRefusedAfterAnotherDesksChange()
    {
        editSaleTotal(QStringLiteral("412.5"));
        m_alias->exec(QStringLiteral("UPDATE Sales SET Total = 400 WHERE Id = 1010"));
        ModalAnswer box(QStringLiteral("Return"));
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QTRY_COMPARE(box.count(), 1);
        QCOMPARE(box.title(), QStringLiteral("Ardentry"));
        QVERIFY2(box.text().startsWith(QStringLiteral("Nothing was undone: Sale 1010 was changed since, by outside Ardentry")),
                 qPrintable(box.text()));
        QVERIFY2(box.text().endsWith(QStringLiteral("(Total 412.5 \u2192 400)")), qPrintable(box.text()));
        QCOMPARE(total(1010), 400.0);
        QCOMPARE(ui()->lblSales->text(), QStringLiteral("400"));
    }

    // A record tab's context menu opens the History window on the record
    // under the cursor: its changes alone, newest first.
    void historyOfTheRecordFromItsTab()
    {
        m_alias->exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total, AccID) VALUES (1011, '2024-03-03',"
                                     " 'Bo', 7, 1)"));
        editSaleTotal(QStringLiteral("412.5"));
        ui()->Pages->setActivePage(ui()->TabSheetSales);
        QCOMPARE(DM->SalesTable->FieldByName(QStringLiteral("Id"))->AsInteger(), 1010);
        QStringList shown;
        ModalAnswer window(QList<ModalAnswer::Step>{[&shown](QWidget *w) {
            auto *list = w->findChild<QTableView *>(QStringLiteral("lstHistory"));
            QVERIFY(list);
            for (int r = 0; r < list->model()->rowCount(); ++r)
                shown << list->model()->index(r, 2).data().toString();
            press(w, Qt::Key_Escape);
        }});
        TwwDBGrid *grid = ui()->wwDBGrid3;
        const QRect cell = grid->CellRect(0, 1);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &rightClick);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("History of This Record..."));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(window.count(), 1);
        QCOMPARE(window.title(), QStringLiteral("History"));
        QCOMPARE(shown, (QStringList{QStringLiteral("Sale 1010: Total 4125 \u2192 412.5"), QStringLiteral("Sale 1010 added")}));
    }

    // Close Books... stores the day chosen after asking; a sale dated on
    // it is then refused by its dialog, which stays open; Open Again lifts
    // it.
    void closeBooksFromTheMenu()
    {
        ModalAnswer steps(QList<ModalAnswer::Step>{
            [](QWidget *d) {
                auto *date = d->findChild<QDateEdit *>(QStringLiteral("dtpClosedTo"));
                QVERIFY(date);
                QCOMPARE(date->date(), QDate(2023, 12, 31));
                // What a screen reader hears: every control has a name.
                // A date box's own editor is read as the date box.
                for (QWidget *w : d->findChildren<QWidget *>()) {
                    if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus ||
                        qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                        continue;
                    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
                    QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
                }
                QApplication::setActiveWindow(d);
                date->setFocus();
                // The year, shown first, a year on.
                QTest::keyClick(date, Qt::Key_Up);
                QCOMPARE(date->date(), QDate(2024, 12, 31));
                press(d, Qt::Key_Return);
            },
            [](QWidget *box) { press(box, Qt::Key_Return); }});
        ui()->CloseBooks1->trigger();
        QTRY_COMPARE(steps.count(), 2);
        QVERIFY2(steps.texts().at(1).startsWith(QStringLiteral("Close the books up to %1?")
                                                    .arg(FieldText::formatDate(QDate(2024, 12, 31), FormatSettings()))),
                 qPrintable(steps.texts().at(1)));
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT ClosedTo FROM ard_closing")).toString().left(10),
                 QStringLiteral("2024-12-31"));

        ui()->Pages->setActivePage(ui()->TabSheetSales);
        ModalAnswer refused(QList<ModalAnswer::Step>{
            [](QWidget *d) {
                typeInto(d, "DBEdit5", QStringLiteral("5"));
                // Pressed once this step is done, so that the refusal's box
                // is the next one answered.
                QTimer::singleShot(0, d, [d] { press(d, Qt::Key_Return); });
            },
            [](QWidget *box) {
                press(box, Qt::Key_Return);
                // The dialog stays open after the refusal: Escape leaves it.
                QTimer::singleShot(0, [] {
                    if (QWidget *d = QApplication::activeModalWidget())
                        press(d, Qt::Key_Escape);
                });
            }});
        ui()->BitBtn14->click();
        QTRY_COMPARE(refused.count(), 2);
        QCOMPARE(refused.texts().at(1),
                 QStringLiteral("The books are closed up to %1: a record dated on or before that day cannot be added,"
                                " changed or deleted.")
                     .arg(FieldText::formatDate(QDate(2024, 12, 31), FormatSettings())));
        QCOMPARE(total(1010), 4125.0);

        ModalAnswer reopen(QList<ModalAnswer::Step>{
            [](QWidget *d) { QTest::keyClick(d, Qt::Key_O, Qt::AltModifier); },
            [](QWidget *box) { press(box, Qt::Key_Return); }});
        ui()->CloseBooks1->trigger();
        QTRY_COMPARE(reopen.count(), 2);
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM ard_closing")).toInt(), 0);
        editSaleTotal(QStringLiteral("5"));
        QCOMPARE(total(1010), 5.0);
    }
};

QTEST_MAIN(tst_HistoryCommands)
#include "tst_historycommands.moc"
