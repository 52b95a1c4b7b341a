#pragma once

#include "EngineBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whether the tables of an open database can hold the program's fields:
// each table is checked once per connection, by the backend's reading of
// its schema, and named in messages as the database it belongs to.
class TSchemaCheck
{
    Q_DISABLE_COPY(TSchemaCheck)

public:
    // `alias` and `file` name the database in messages (the alias is empty
    // for one opened outside any alias).
    TSchemaCheck(TEngineBackend &backend, const QString &alias, const QString &file)
        : m_backend(backend), m_alias(alias), m_file(file)
    {
    }

    // TEngineDatabase::checkTable, schemaProblems and checkTableReadable.
    void checkTable(const TTableDef &table);
    QStringList schemaProblems(const TTableDef &table);
    void checkTableReadable(const TTableDef &table);

private:
    TEngineBackend &m_backend;
    QString m_alias;
    QString m_file;
    QList<const TTableDef *> m_checkedTables;
};
