/*
 * Connects the main window's history commands, and a "History of This Record..." item in each
 * record list's export menu, to the books' history, running every handler inside MessageDlg::Guard
 * over the main window. Each command makes a fresh TBooksHistory over the books' engine database
 * and first checks through historyKept that the history is in force, saying where the upgrade is
 * when it is not. It then opens the history window, undoes or redoes a change, or sets the closing
 * date. The history window, an undo or a redo ends in showChanged, which has the main window read
 * its lists and Summary again.
 */
#include "HistoryCommands.h"

#include "BooksHistory.h"
#include "Clock.h"
#include "DMUnit.h"
#include "EngineDatabase.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "MessageDlg.h"
#include "TGridCsvExport.h"
#include "TTable.h"
#include "TwwDBGrid.h"
#include "frmCloseBooksUnit.h"
#include "frmHistoryUnit.h"
#include "frmMainUnit.h"
#include "ui_frmMainUnit.h"

#include <QAction>
#include <QMenu>

namespace {

// The engine database of the data module's alias, which each command reads the history through.
TEngineDatabase &books()
{
    return TEngineDatabase::forAlias(QString::fromLatin1(TDM::DatabaseAlias));
}

// The SQL name of the table a dataset shows.
QString tableName(TTable *table)
{
    // Compares the dataset's pointer with the data module's tables; any table not matched gives
    // "ExpTypes", so a table added to the lists without its own case here would be named ExpTypes.
    if (table == DM->SalesTable)
        return QStringLiteral("Sales");
    if (table == DM->PurchasesTable)
        return QStringLiteral("Purchases");
    if (table == DM->ExpensesTable)
        return QStringLiteral("Expenses");
    if (table == DM->AccTransTable)
        return QStringLiteral("AccTrans");
    if (table == DM->AccountsTable)
        return QStringLiteral("Accounts");
    return QStringLiteral("ExpTypes");
}

} // namespace

THistoryCommands::THistoryCommands(TfrmMain *main) : QObject(main), m_main(main)
{
    const Ui::TfrmMain &ui = *main->ui;
    // Each handler is called with this object as its Sender, inside Guard, so an error it throws
    // is handled by Guard over the main window.
    const auto wire = [this, main](QAction *item, void (THistoryCommands::*handler)(QObject *)) {
        connect(item, &QAction::triggered, this, [this, main, handler] {
            MessageDlg::Guard(main, [this, handler] { (this->*handler)(this); });
        });
    };
    wire(ui.History1, &THistoryCommands::History1Click);
    wire(ui.Undo1, &THistoryCommands::Undo1Click);
    wire(ui.Redo1, &THistoryCommands::Redo1Click);
    wire(ui.CloseBooks1, &THistoryCommands::CloseBooks1Click);
    // The keys work wherever the focus is in the window, except in a text
    // box, whose own Ctrl+Z takes back typing.
    for (QAction *a : {ui.Undo1, ui.Redo1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        main->addAction(a);
    }

    // The table is given by a function, called only when the item is triggered, so it reads DM as
    // it is then rather than while the window is being built.
    const std::pair<TwwDBGrid *, TTable *(*)()> lists[] = {
        {ui.wwDBGrid2, [] { return DM->AccTransTable; }},
        {ui.wwDBGrid3, [] { return DM->SalesTable; }},
        {ui.wwDBGrid4, [] { return DM->ExpensesTable; }},
        {ui.wwDBGrid5, [] { return DM->PurchasesTable; }}};
    for (const auto &[grid, table] : lists) {
        // Only a grid with a direct TGridCsvExport child gets the item, appended to that export's
        // context menu; any other grid is skipped.
        TGridCsvExport *export_ = grid->findChild<TGridCsvExport *>(QString(), Qt::FindDirectChildrenOnly);
        if (!export_)
            continue;
        QAction *item = new QAction(QStringLiteral("History of This Record..."), grid);
        export_->menu()->addAction(item);
        connect(item, &QAction::triggered, this, [this, main, table] {
            MessageDlg::Guard(main, [this, table] { recordHistory(table()); });
        });
    }
}

bool THistoryCommands::historyKept(TBooksHistory &history)
{
    if (history.inForce())
        return true;
    MessageDlg::MessageDlg(QStringLiteral("These books keep no history yet: Options, Upgrade Books... adds it."),
                           MessageDlg::TMsgDlgType::mtInformation, MessageDlg::mbOK, m_main);
    return false;
}

void THistoryCommands::History1Click(QObject *)
{
    TBooksHistory history(books());
    if (!historyKept(history))
        return;
    // The lists are read again only when Execute returns true.
    if (TfrmHistory::Execute(m_main))
        showChanged();
}

void THistoryCommands::recordHistory(TTable *table)
{
    TBooksHistory history(books());
    if (!historyKept(history))
        return;
    // An identity of 0 is taken to mean the list stands on no stored record, and no window opens.
    const qint64 key = table->GetBookmark().identity();
    if (key == 0) {
        MessageDlg::MessageDlg(QStringLiteral("The list stands on no stored record."),
                               MessageDlg::TMsgDlgType::mtInformation, MessageDlg::mbOK, m_main);
        return;
    }
    // Narrows the history window to this one record: its table's SQL name and its key.
    THistoryFilter filter;
    filter.table = tableName(table);
    filter.key = key;
    if (TfrmHistory::Execute(m_main, filter))
        showChanged();
}

void THistoryCommands::Undo1Click(QObject *)
{
    undoOrRedo(false);
}

void THistoryCommands::Redo1Click(QObject *)
{
    undoOrRedo(true);
}

void THistoryCommands::undoOrRedo(bool redo)
{
    TBooksHistory history(books());
    if (!historyKept(history))
        return;
    // Both give the id of the entry to act on, or 0 when there is none; the same history.undo(id)
    // serves both, a redo being the undo of an undo.
    const qint64 id = redo ? history.lastRedoable() : history.lastUndoable();
    if (id == 0) {
        MessageDlg::MessageDlg(redo ? QStringLiteral("There is nothing to redo: no change of yours was undone last.")
                                    : QStringLiteral("There is nothing to undo: every change of yours is undone."),
                               MessageDlg::TMsgDlgType::mtInformation, MessageDlg::mbOK, m_main);
        return;
    }
    // A redo names the change it brings back, not the undo it takes back.
    std::optional<THistoryEntry> entry = history.entry(id);
    // For example, if entry 12 undid entry 9, lastRedoable gives 12, its undoOf is 9, and the
    // message describes entry 9.
    if (redo && entry && entry->undoOf > 0)
        entry = history.entry(entry->undoOf);
    // Described before the undo is made; an entry not found leaves the text after "Undone: " or
    // "Redone: " empty.
    const QString what = entry ? history.describe(*entry) : QString();
    try {
        history.undo(id);
    } catch (const EDatabaseError &) {
        // What the refusal names may have changed on screen too.
        showChanged();
        throw;
    }
    showChanged();
    MessageDlg::MessageDlg((redo ? QStringLiteral("Redone: ") : QStringLiteral("Undone: ")) + what,
                           MessageDlg::TMsgDlgType::mtInformation, MessageDlg::mbOK, m_main);
}

void THistoryCommands::CloseBooks1Click(QObject *)
{
    TBooksHistory history(books());
    if (!historyKept(history))
        return;
    const QDate closedTo = history.closingDate();
    TfrmCloseBooks dialog(m_main, closedTo, Clock::today());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QDate chosen = dialog.chosen();
    // Choosing the date already in force writes nothing and asks nothing.
    if (chosen == closedTo)
        return;
    // An invalid chosen date stands for no closing date: the books are opened again.
    const QString question =
        chosen.isValid()
            ? QStringLiteral("Close the books up to %1? From then on no record dated on or before that day can be "
                             "added, changed or deleted, on any desk.")
                  .arg(FieldText::formatDate(chosen, FormatSettings()))
            : QStringLiteral("Open the books again? Every record can then be changed.");
    if (MessageDlg::MessageDlg(question, MessageDlg::TMsgDlgType::mtConfirmation, MessageDlg::mbYes | MessageDlg::mbNo,
                               m_main) != MessageDlg::TModalResult::mrYes)
        return;
    history.setClosingDate(chosen);
}

void THistoryCommands::showChanged()
{
    m_main->RefreshAfterChange();
}
