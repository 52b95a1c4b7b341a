/*
 * Binds a dataset to a catalog table of a database alias. Opening looks up the table's definition,
 * checks it against the shared database of the alias and hands the dataset a table cursor. The
 * table keeps the cursor's raw pointer for its writes, deletes, rereads, locates and lookups until
 * closeCursor clears it. Filter text is parsed against the table's columns when it is set. The
 * parsed condition reaches the cursor when it opens, if Filtered, or at once with a refilter when
 * the table is already active.
 */
#include "TTable.h"

#include "Clock.h"
#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "EngineDatabase.h"
#include "TableCursor.h"

TTable::TTable(QObject *owner) : TDataSet(owner) {}

// Looks the definition up by name on every call, and throws for a name the catalog does not know
// instead of returning a reference.
const TTableDef &TTable::tableDef() const
{
    const TTableDef *def = EngineCatalog::find(m_tableName);
    if (!def)
        throw EDatabaseError(QStringLiteral("Table does not exist: %1").arg(m_tableName));
    return *def;
}

// Filter names resolve against the table's columns, and an unknown name gives nullopt to the
// parser. Today's date and the format settings are passed when the text is parsed, so the result
// depends on the moment the filter was set.
TFilterExpr TTable::parseFilter(const QString &text) const
{
    const TTableDef &def = tableDef();
    return TFilterExpr::parse(
        text,
        [&def](const QString &name) -> std::optional<TFilterExpr::Column> {
            if (const TColumnDef *c = def.column(name))
                return TFilterExpr::Column{c->name, c->type};
            return std::nullopt;
        },
        FormatSettings(), Clock::today());
}

// Both checks run before the cursor is made: a missing or unreadable table throws, and no cursor
// pointer is kept.
std::unique_ptr<TCursor> TTable::openCursor()
{
    TEngineDatabase &db = TEngineDatabase::forAlias(m_databaseName);
    const TTableDef &def = tableDef();
    db.checkTable(def);
    db.checkTableReadable(def);
    auto cursor = std::make_unique<TTableCursor>(db, def);
    if (m_filtered)
        cursor->setFilter(m_filter);
    m_tableCursor = cursor.get();
    return cursor;
}

void TTable::setFilter(const QString &text)
{
    if (Active())
        CheckBrowseMode();
    // Unchanged text returns before parsing, so it causes no reparse or refilter. A parse that
    // throws leaves m_filter and m_filterText as they were.
    if (text == m_filterText)
        return;
    m_filter = parseFilter(text);
    m_filterText = text;
    if (Active() && m_filtered) {
        m_tableCursor->setFilter(m_filter);
        refilter();
    }
}

void TTable::setFiltered(bool filtered)
{
    if (Active())
        CheckBrowseMode();
    m_filtered = filtered;
    if (Active()) {
        // Switching off gives the cursor an empty condition but keeps m_filter, so switching on
        // again reuses the parsed filter.
        m_tableCursor->setFilter(filtered ? m_filter : TFilterExpr());
        refilter();
    }
}

TRecordData TTable::writeRecord(const TRecordData &record, const TRecordData *read)
{
    // With no earlier read the record is new, and insert's identity replaces record.identity. An
    // update keeps the identity and passes the values read. Either way the stored row is read
    // back, so the caller gets what the engine holds.
    qint64 identity = record.identity;
    if (!read)
        identity = m_tableCursor->insert(record.values);
    else
        m_tableCursor->update(identity, record.values, read->values);
    std::optional<TRecordData> stored = m_tableCursor->byIdentity(identity, false);
    if (!stored)
        throw EDatabaseError(QStringLiteral("%1: the record could not be read back after it was stored").arg(Name()));
    return *stored;
}

void TTable::deleteRecord(const TRecordData &record)
{
    m_tableCursor->remove(record.identity, record.values);
}

std::optional<TRecordData> TTable::reread(const TRecordData &record)
{
    return m_tableCursor->byIdentity(record.identity, true);
}

std::optional<TRecordData> TTable::locateRecord(int column, const QVariant &value, bool prefix)
{
    return m_tableCursor->locate(column, value, prefix);
}

QVariant TTable::lookupValue(int keyColumn, const QVariant &key, int resultColumn)
{
    return m_tableCursor->lookup(keyColumn, key, resultColumn);
}
