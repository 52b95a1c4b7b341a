#pragma once

#include "BooksHistory.h"

#include <QDialog>

class QAction;
class QMenu;
class TEngineDatabase;
class THistoryModel;

namespace Ui {
class TfrmHistory;
}

// The history of the books: every change, newest first, who made it and
// what it did in the user's terms, filtered by the days it was made on and
// the kind of record it changed, or narrowed to one record. Any entry still
// in effect can be undone from here, and the entries the filter passes can
// be exported to a CSV file. Books made before the history was kept show an
// empty list and say how to add it.
class TfrmHistory : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TfrmHistory)

public:
    // Opens on the alias ARD's books with the filter `initial`: a table and a
    // key show that one record's history. An error reading the books is
    // shown in the standard error box, and the list stays empty.
    explicit TfrmHistory(QWidget *parent = nullptr, const THistoryFilter &initial = {});
    ~TfrmHistory() override;

    Ui::TfrmHistory *ui;

    // Creates the window over `parent`, shows it modally and destroys it.
    // True when anything was undone in it: the caller's figures are stale.
    static bool Execute(QWidget *parent, const THistoryFilter &initial = {});

    // The filter the controls set, with the one record shown, if any.
    THistoryFilter filter() const;
    bool anythingUndone() const { return m_anythingUndone; }

    // Undo: takes the selected entry back; the list is read again and the
    // new entry, at its top, selected.
    void btnUndoClick(QObject *Sender);
    // Export to CSV...: asks for a file, then writes it.
    void btnExportClick(QObject *Sender);
    // Writes every entry the filter passes, newest first, as When, Who and
    // What. False when cancelled or failed (the error has been shown).
    bool exportTo(const QString &fileName);
    // The context menu's commands: the history of the selected entry's
    // (first) record, and every record's again.
    void showRecordHistory();
    void showAllRecords();

    QAction *recordHistoryAction() const { return m_recordAction; }
    QAction *allRecordsAction() const { return m_allAction; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Reads the list again under the controls' filter; the top row is
    // selected.
    void reload();
    void filterChanged();
    void setControls(const THistoryFilter &f);
    void updateCommands();
    int selectedRow() const;
    void showMenu(const QPoint &pos);

    TEngineDatabase &m_db;
    THistoryModel *m_model;
    QAction *m_recordAction;
    QAction *m_allAction;
    QMenu *m_menu;
    // The one record shown, from the context menu or the opener: its table
    // is the combo box's, its key this.
    qint64 m_recordKey = 0;
    bool m_settingControls = false;
    bool m_anythingUndone = false;
};
