/*
 * Checks on demand that a catalog table exists in the open database and that the backend finds no
 * problem in its schema. Each table that passes is remembered by its address, so later calls
 * return at once. A missing table, a schema problem or an unreadable table becomes an
 * EDatabaseError naming the database by alias and file.
 */
#include "SchemaCheck.h"

#include "EDatabaseError.h"

void TSchemaCheck::checkTable(const TTableDef &table)
{
    if (m_checkedTables.contains(&table))
        return;
    const bool found = m_backend.hasTable(table);
    const QString where = m_alias.isEmpty() ? m_file : QStringLiteral("alias %1, %2").arg(m_alias, m_file);
    if (!found)
        throw EDatabaseError(QStringLiteral("Table does not exist: %1 (%2)").arg(table.fileName, where));
    const QStringList problems = schemaProblems(table);
    if (!problems.isEmpty())
        throw EDatabaseError(QStringLiteral("%1 (%2)").arg(problems.first(), where));
    // Only a table that passed is recorded, so a table that failed is checked again on the next
    // call.
    m_checkedTables.append(&table);
}

QStringList TSchemaCheck::schemaProblems(const TTableDef &table)
{
    return m_backend.schemaProblems(table);
}

void TSchemaCheck::checkTableReadable(const TTableDef &table)
{
    // The table itself, not an index that covers it.
    try {
        m_backend.readTableItself(table);
    } catch (const EDatabaseError &e) {
        const QString where = m_alias.isEmpty() ? m_file : QStringLiteral("alias %1, %2").arg(m_alias, m_file);
        throw EDatabaseError(QStringLiteral("Cannot read the table %1 (%2): %3").arg(table.fileName, where, e.message()));
    }
}
