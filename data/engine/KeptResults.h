#pragma once

#include "Cursor.h"
#include "EngineBackend.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

// Results kept while the tables they were read from stay unchanged: the
// Summary runs the same grouped sums and counts again on every refresh, most
// often over books that did not change, or changed in another journal.
// Whether they changed is the backend's change detection (TEngineBackend::
// unchangedSince): a result is used only while it says so, and is dropped
// the first time it does not.
class TKeptResults
{
    Q_DISABLE_COPY(TKeptResults)

public:
    explicit TKeptResults(TEngineBackend &backend) : m_backend(backend) {}

    // The whole result of a statement with these values, or null.
    const QList<TRecordData> *result(const QString &sql, const QVariantList &params);
    // The first rows of a result that was read only in part, and the stamp
    // they were read under; null when there are none.
    const QList<TRecordData> *firstRows(const QString &sql, const QVariantList &params, TReadStamp *stamp);
    // Keeps rows read under the stamp, the whole result or (`complete`
    // false) its first rows, unless they are too many or the tables changed
    // since the stamp.
    void keep(const QString &sql, const QVariantList &params, const TReadStamp &stamp, const QList<TRecordData> &rows,
              bool complete);

    // Results longer than this are not kept.
    static constexpr int MaxKeptRows = 1024;

private:
    struct KeptResult
    {
        QVariantList params;
        TReadStamp stamp;
        QList<TRecordData> rows;
        quint64 lastUse = 0;
        bool complete = true;
    };
    KeptResult *findKept(const QString &sql, const QVariantList &params);

    TEngineBackend &m_backend;
    static constexpr int MaxKeptResults = 64;
    quint64 m_keptUses = 0;
    QHash<QString, QList<KeptResult>> m_kept;
    int m_keptCount = 0;
};
