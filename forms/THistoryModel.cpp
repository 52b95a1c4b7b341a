#include "THistoryModel.h"

#include "EngineDatabase.h"
#include "MessageDlg.h"

THistoryModel::THistoryModel(TEngineDatabase &db, QObject *parent) : QAbstractTableModel(parent), m_db(db) {}

THistoryModel::~THistoryModel() = default;

void THistoryModel::setFilter(const THistoryFilter &filter)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_before = 0;
    m_atEnd = true;
    m_inForce = false;
    endResetModel();
    // A fresh reader: the one before kept the names of accounts and types
    // as they stood when it first described an entry.
    m_history.emplace(m_db);
    m_inForce = m_history->inForce();
    m_atEnd = !m_inForce;
    if (!m_atEnd)
        readPage();
}

void THistoryModel::readPage()
{
    Q_ASSERT(m_history);
    // Everything about the page is read before it shows, from one moment of
    // the books (an undo another desk makes meanwhile shows whole or not at
    // all): an error leaves the list as it was.
    QList<TRow> rows;
    QList<THistoryEntry> page;
    {
        TEngineDatabase::TConsistentRead moment(m_db);
        page = m_history->entries(m_filter, m_before, PageSize);
        QList<qint64> ids;
        ids.reserve(page.size());
        for (const THistoryEntry &e : page)
            ids << e.id;
        const QSet<qint64> undone = m_history->undoneAmong(ids);
        rows.reserve(page.size());
        for (const THistoryEntry &e : page) {
            TRow r;
            r.entry = e;
            r.when = m_history->whenText(e);
            r.who = TBooksHistory::whoText(e);
            r.what = m_history->describe(e);
            r.undone = undone.contains(e.id);
            rows << r;
        }
    }
    if (page.size() < PageSize)
        m_atEnd = true;
    if (rows.isEmpty())
        return;
    m_before = rows.constLast().entry.id;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows << rows;
    endInsertRows();
}

int THistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int THistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant THistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TRow &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case ColWhen:
            return r.when;
        case ColWho:
            return r.who;
        case ColWhat:
            return r.what;
        case ColUndone:
            return r.undone ? QStringLiteral("Yes") : QString();
        default:
            return {};
        }
    }
    return {};
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColWhen:
        return QStringLiteral("When");
    case ColWho:
        return QStringLiteral("Who");
    case ColWhat:
        return QStringLiteral("What");
    case ColUndone:
        return QStringLiteral("Undone");
    default:
        return {};
    }
}

bool THistoryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void THistoryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        readPage();
    } catch (const EDatabaseError &e) {
        // The list asks from inside its own painting or scrolling: nothing
        // there can show a box, and asking again would fail again.
        m_atEnd = true;
        MessageDlg::ShowErrorLater(e.message());
    }
}
