/*
 * Opens a query by building a query cursor for its statement on the aliased database, reading
 * every row at once when asked to.
 */
#include "TQuery.h"

#include "EDatabaseError.h"
#include "EngineDatabase.h"
#include "QueryCursor.h"

TQuery::TQuery(QObject *owner) : TDataSet(owner) {}

void TQuery::setSQL(const QString &sql)
{
    if (sql == m_sql)
        return;
    // Closing first keeps an open result from belonging to any statement other than the one SQL()
    // reports.
    Close();
    m_sql = sql;
}

void TQuery::FetchAll()
{
    if (Active())
        static_cast<TQueryCursor *>(cursor())->readAll();
}

std::unique_ptr<TCursor> TQuery::openCursor()
{
    if (m_sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No SQL statement available").arg(Name()));
    auto cursor = std::make_unique<TQueryCursor>(TEngineDatabase::forAlias(m_databaseName), m_sql);
    if (m_readWhole)
        cursor->readAll();
    return cursor;
}
