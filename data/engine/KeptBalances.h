#pragma once

#include "EngineBackend.h"

#include <QMap>
#include <QStringList>

// The account balances the books keep (TEngineBackend::keptBalancesStatements):
// whether they can be read in place of summing every transaction, adding
// them to books made before they were kept, and comparing them with, or
// setting them to, the exact sums of the transactions themselves.
class TKeptBalances
{
    Q_DISABLE_COPY(TKeptBalances)

public:
    explicit TKeptBalances(TEngineBackend &backend) : m_backend(backend) {}

    // The kept table and all its triggers are there.
    bool inForce() { return m_backend.keptBalancesInForce(); }
    // They are, and no transaction is counted as unfit: the kept totals
    // are then every account's balance. Otherwise the balances are summed
    // from the transactions, which also names a value that cannot be read.
    bool readable();

    // Within the caller's transaction: drops whatever part of them is
    // there, makes the table and its triggers, and fills it with the exact
    // sums of the transactions as they stand.
    void add();
    // Within the caller's transaction: drops them (a bulk load that adds
    // them again after its last record).
    void drop();
    // Within the caller's transaction: sets every kept total to the exact
    // sum of the transactions (after changes made with the triggers off).
    void recompute();
    // Where a kept total or count differs from the transactions'
    // themselves, one line per account and figure; empty when they agree.
    QStringList differences();

private:
    struct Totals
    {
        qint64 records = 0;
        qint64 increases = 0;
        qint64 decreases = 0;
        qint64 unfit = 0;
        double increase = 0;
        double decrease = 0;
    };
    // Every account's figures, keyed as the kept table keys them, summed
    // exactly from AccTrans.
    QMap<qint64, Totals> exactTotals();
    void fill(const QMap<qint64, Totals> &totals);

    TEngineBackend &m_backend;
};
