/*
 * Keeps statement results keyed by SQL text, with a list per text holding one entry per set of
 * values. Each lookup asks the backend whether the tables changed since the entry's stamp, and
 * drops the entry as soon as they did. m_keptUses rises on every hit and store and gives each
 * entry its lastUse. When the entry count is at its limit, the entry with the lowest lastUse is
 * evicted. result gives only complete entries and firstRows only partial ones.
 */
#include "KeptResults.h"

TKeptResults::KeptResult *TKeptResults::findKept(const QString &sql, const QVariantList &params)
{
    auto it = m_kept.find(sql);
    if (it == m_kept.end())
        return nullptr;
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (it->at(i).params != params)
            continue;
        if (m_backend.unchangedSince(sql, it->at(i).stamp)) {
            KeptResult &k = (*it)[i];
            k.lastUse = ++m_keptUses;
            return &k;
        }
        // keep allows one entry per set of values, so dropping the stale match here leaves nothing
        // else to find.
        it->removeAt(i);
        --m_keptCount;
        return nullptr;
    }
    return nullptr;
}

const QList<TRecordData> *TKeptResults::result(const QString &sql, const QVariantList &params)
{
    const KeptResult *k = findKept(sql, params);
    return k && k->complete ? &k->rows : nullptr;
}

const QList<TRecordData> *TKeptResults::firstRows(const QString &sql, const QVariantList &params, TReadStamp *stamp)
{
    const KeptResult *k = findKept(sql, params);
    if (!k || k->complete)
        return nullptr;
    *stamp = k->stamp;
    return &k->rows;
}

void TKeptResults::keep(const QString &sql, const QVariantList &params, const TReadStamp &stamp,
                        const QList<TRecordData> &rows, bool complete)
{
    // Rows read under a stamp that is already stale are not kept.
    if (rows.size() > MaxKeptRows || !m_backend.unchangedSince(sql, stamp))
        return;
    QList<KeptResult> &same = m_kept[sql];
    for (qsizetype i = 0; i < same.size(); ++i) {
        if (same.at(i).params == params) {
            same[i] = {params, stamp, rows, ++m_keptUses, complete};
            return;
        }
    }
    // A handful of periods and accounts is what a session goes back to; the
    // result used longest ago makes room (never all at once: the balances,
    // the dearest of them, are asked for at every refresh).
    if (m_keptCount >= MaxKeptResults) {
        // A full scan over at most MaxKeptResults entries.
        auto oldest = m_kept.end();
        qsizetype oldestAt = -1;
        for (auto k = m_kept.begin(); k != m_kept.end(); ++k)
            for (qsizetype i = 0; i < k->size(); ++i)
                if (oldestAt < 0 || k->at(i).lastUse < oldest->at(oldestAt).lastUse) {
                    oldest = k;
                    oldestAt = i;
                }
        oldest->removeAt(oldestAt);
        --m_keptCount;
    }
    m_kept[sql].append({params, stamp, rows, ++m_keptUses, complete});
    ++m_keptCount;
}
