#pragma once

#include "BooksHistory.h"

#include <QAbstractTableModel>
#include <optional>

class TEngineDatabase;

// The entries of the books' history that pass a filter, newest first, for a
// list: read a page at a time as the list scrolls down to them (keyset
// paging on the entry's number), so that a history of a million entries
// opens as fast as one of a screenful. Each row holds the entry, what it did
// in the user's terms, and whether it is still in effect, read as its page
// is.
class THistoryModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY(THistoryModel)

public:
    enum TColumn { ColWhen, ColWho, ColWhat, ColUndone, ColumnCount };
    // Entries read at a time: a screen and a half of a maximised window: the list opens on what
    // it shows, and the next page comes as it scrolls.
    static constexpr int PageSize = 64;

    THistoryModel(TEngineDatabase &db, QObject *parent);
    ~THistoryModel() override;

    // Shows the entries passing `filter`, from the newest, and reads their
    // first page. The names of accounts and types are read again, so that a
    // change since shows. Throws EDatabaseError, leaving the list empty.
    void setFilter(const THistoryFilter &filter);
    const THistoryFilter &filter() const { return m_filter; }
    // The books keep a history (as found by the last setFilter).
    bool inForce() const { return m_inForce; }

    const THistoryEntry &entry(int row) const { return m_rows.at(row).entry; }
    bool isUndone(int row) const { return m_rows.at(row).undone; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list asks for the next page as it scrolls to the end. An error of
    // the books there ends the list where it stands and is shown once the
    // list's event is over.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct TRow
    {
        THistoryEntry entry;
        QString when;
        QString who;
        QString what;
        bool undone = false;
    };

    // Reads the next page and appends it. Throws EDatabaseError.
    void readPage();

    TEngineDatabase &m_db;
    std::optional<TBooksHistory> m_history;
    THistoryFilter m_filter;
    QList<TRow> m_rows;
    // The smallest entry number read so far: the next page lies below it.
    qint64 m_before = 0;
    bool m_atEnd = true;
    bool m_inForce = false;
};
