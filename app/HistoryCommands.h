#pragma once

#include <QObject>

class TBooksHistory;
class TfrmMain;
class TwwDBGrid;
class TTable;

// The history's commands in the main window: "History..." (the list of
// every change, any of them undone from there), "Undo Last Change" (Ctrl+Z:
// this desk's newest change still in effect), "Redo" (Ctrl+Y: the undo made
// last, while nothing of this desk's came after it), "Close Books..." (the
// closing date), and "History of This Record..." in the context menu of
// each record tab's list. After anything written the lists and the Summary
// are read again. Books made by an earlier version say where the upgrade is.
class THistoryCommands : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(THistoryCommands)

public:
    explicit THistoryCommands(TfrmMain *main);

    void History1Click(QObject *Sender);
    void Undo1Click(QObject *Sender);
    void Redo1Click(QObject *Sender);
    void CloseBooks1Click(QObject *Sender);
    // The history of the record a list stands on.
    void recordHistory(TTable *table);

private:
    // The books keep a history; otherwise says so and gives false.
    bool historyKept(TBooksHistory &history);
    void undoOrRedo(bool redo);
    void showChanged();

    TfrmMain *m_main;
};
