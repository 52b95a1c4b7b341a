/*
 * Wraps the rows object that the backend's read returns for a statement and its parameters, and
 * every method forwards to it. The statement therefore starts when the reader is built and ends
 * when the reader and its rows go.
 */
#include "SqlReader.h"

#include "EngineBackend.h"
#include "EngineDatabase.h"
#include "RecordValues.h"

TSqlReader::TSqlReader(TEngineDatabase &db, const QString &sql, const QVariantList &params)
    : m_rows(db.backend().read(sql, params))
{
}

TSqlReader::~TSqlReader() = default;

bool TSqlReader::next()
{
    return m_rows->next();
}

int TSqlReader::columnCount() const
{
    return m_rows->columnCount();
}

QString TSqlReader::columnName(int column) const
{
    return m_rows->columnName(column);
}

TFieldType TSqlReader::columnType(int column, int *size) const
{
    return m_rows->columnType(column, size);
}

bool TSqlReader::isNull(int column) const
{
    return m_rows->isNull(column);
}

qint64 TSqlReader::toInt64(int column) const
{
    return m_rows->toInt64(column);
}

QVariant TSqlReader::value(int column, TFieldType type) const
{
    // A one-slot record lets value reuse read's typing and fit checks. storedAmount keeps its
    // default of true, so the amount bound applies. A value that does not fit comes back as an
    // invalid QVariant instead of raising an error.
    TRecordValues v;
    v.resize(1);
    if (!read(column, type, v, 0))
        return QVariant();
    return v.at(0);
}

bool TSqlReader::read(int column, TFieldType type, TRecordValues &into, int slot, bool storedAmount) const
{
    return m_rows->read(column, type, into, slot, storedAmount);
}

QString TSqlReader::storedText(int column) const
{
    return m_rows->storedText(column);
}

QString TSqlReader::originTable(int column) const
{
    return m_rows->originTable(column);
}

QString TSqlReader::originColumn(int column) const
{
    return m_rows->originColumn(column);
}
