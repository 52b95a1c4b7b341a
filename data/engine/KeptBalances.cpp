/*
 * Builds each account's exact totals by reading every AccTrans row and adding its Increase and
 * Decrease with TExactSum, then either writes them into ard_balances (add, recompute) or compares
 * them with what ard_balances holds (differences). A row whose account cannot be read, or whose
 * amounts cannot be read as floats, is counted as unfit under its key instead of being added. add
 * drops and remakes the table and its triggers before filling it, while recompute deletes only the
 * rows. Every step goes through the shared backend, inside whatever transaction the caller holds.
 */
#include "KeptBalances.h"

#include "EngineCatalog.h"
#include "ExactSum.h"
#include "RecordValues.h"

#include <cmath>
#include <limits>

namespace {

// A kept total follows the exact sum to within a few units in its last
// place (the compensated step's bound); a difference beyond that is a change
// the triggers did not see.
bool agrees(double kept, double exact)
{
    const double eps = std::numeric_limits<double>::epsilon();
    // The 1e-9 term gives totals at or near zero some room. For exact = 1e6 the bound is 4 ×
    // 2.2e-16 × 1e6 + 1e-9, about 1.9e-9.
    return std::fabs(kept - exact) <= 4 * eps * std::fabs(exact) + 1e-9;
}

QString accountName(qint64 key)
{
    if (key == EngineCatalog::NoAccountKey)
        return QStringLiteral("transactions without an account");
    if (key == EngineCatalog::UnreadableAccountKey)
        return QStringLiteral("transactions whose account cannot be read");
    return QStringLiteral("account %1").arg(key);
}

QString number(double v)
{
    // Seventeen significant digits write any double so that it reads back the same, so a kept and
    // an exact figure that print alike are equal.
    return QString::number(v, 'g', 17);
}

} // namespace

bool TKeptBalances::readable()
{
    if (!inForce())
        return false;
    auto rows = m_backend.read(QStringLiteral("SELECT 1 FROM ard_balances WHERE Unfit <> 0 LIMIT 1"), {});
    // A single row flagged Unfit is enough to make the kept totals unreadable.
    return !rows->next();
}

QMap<qint64, TKeptBalances::Totals> TKeptBalances::exactTotals()
{
    struct Sums
    {
        Totals totals;
        TExactSum increase;
        TExactSum decrease;
    };
    QMap<qint64, Sums> sums;
    auto rows = m_backend.read(QStringLiteral("SELECT AccID, Increase, Decrease FROM AccTrans"), {});
    TRecordValues v;
    v.resize(3);
    while (rows->next()) {
        // The key stays NoAccountKey for a null AccID. It becomes UnreadableAccountKey only when
        // AccID itself fails to read.
        qint64 key = EngineCatalog::NoAccountKey;
        if (!rows->read(0, TFieldType::Integer, v, 0, false))
            key = EngineCatalog::UnreadableAccountKey;
        else if (!v.isNull(0))
            key = v.value(0).toLongLong();
        // Because of the short-circuit, the amounts of a row whose account cannot be read are
        // never read; the row is counted unfit.
        const bool fit = key != EngineCatalog::UnreadableAccountKey && rows->read(1, TFieldType::Float, v, 1, true) &&
                         rows->read(2, TFieldType::Float, v, 2, true);
        // The entry is made on first sight, so a key whose rows are all unfit still gets its
        // record count.
        Sums &s = sums[key];
        ++s.totals.records;
        if (!fit) {
            ++s.totals.unfit;
            continue;
        }
        // A null amount is neither counted nor added, so increases and decreases count only rows
        // that hold a value.
        if (!v.isNull(1)) {
            ++s.totals.increases;
            s.increase.add(v.value(1).toDouble());
        }
        if (!v.isNull(2)) {
            ++s.totals.decreases;
            s.decrease.add(v.value(2).toDouble());
        }
    }
    QMap<qint64, Totals> out;
    for (auto it = sums.begin(); it != sums.end(); ++it) {
        Totals t = it->totals;
        // The exact sums become doubles only here, after every row has been added.
        t.increase = it->increase.value();
        t.decrease = it->decrease.value();
        out.insert(it.key(), t);
    }
    return out;
}

void TKeptBalances::fill(const QMap<qint64, Totals> &totals)
{
    // IncreaseC and DecreaseC start at 0. differences reads each figure as its main column plus
    // its C column, so a fresh fill puts the whole sum in the main one.
    const QString insert = QStringLiteral(
        "INSERT INTO ard_balances (AccKey, AccID, Records, Increases, Increase, IncreaseC, Decreases, Decrease,"
        " DecreaseC, Unfit) VALUES (?, ?, ?, ?, ?, 0, ?, ?, 0, ?)");
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        // Only real account keys have their AccID written, as the key cast to int. The two special
        // keys store a typed Int value in its place.
        const bool account = it.key() != EngineCatalog::NoAccountKey && it.key() != EngineCatalog::UnreadableAccountKey;
        m_backend.changeRows(insert, {it.key(), account ? QVariant(int(it.key())) : QVariant(QMetaType(QMetaType::Int)),
                                      it->records, it->increases, it->increase, it->decreases, it->decrease, it->unfit});
    }
}

void TKeptBalances::drop()
{
    for (const QString &s : m_backend.dropKeptBalancesStatements())
        m_backend.execute(s);
}

void TKeptBalances::add()
{
    drop();
    // The totals are summed only after the table and its triggers exist, so fill writes into the
    // fresh table.
    for (const QString &s : m_backend.keptBalancesStatements())
        m_backend.execute(s);
    fill(exactTotals());
}

void TKeptBalances::recompute()
{
    const QMap<qint64, Totals> totals = exactTotals();
    // Only the rows go here; unlike add, the table and its triggers stay.
    m_backend.changeRows(QStringLiteral("DELETE FROM ard_balances"), {});
    fill(totals);
}

QStringList TKeptBalances::differences()
{
    // Entries are taken out as kept rows match them, so what remains afterwards is the accounts
    // the kept table lacks. A kept key with no transactions is compared with zeros, the default
    // that take returns.
    QMap<qint64, Totals> exact = exactTotals();
    QStringList out;
    auto rows = m_backend.read(QStringLiteral("SELECT AccKey, Records, Increases, Increase, IncreaseC, Decreases, Decrease,"
                                              " DecreaseC, Unfit FROM ard_balances ORDER BY AccKey"),
                               {});
    while (rows->next()) {
        const qint64 key = rows->toInt64(0);
        const Totals fresh = exact.take(key);
        TRecordValues v;
        v.resize(4);
        bool numbers = true;
        const int columns[] = {3, 4, 6, 7};
        for (int slot = 0; slot < 4; ++slot)
            numbers = rows->read(columns[slot], TFieldType::Float, v, slot, false) && !v.isNull(slot) && numbers;
        if (!numbers) {
            out << QStringLiteral("The kept balance of %1 holds a value that is not a number").arg(accountName(key));
            continue;
        }
        // Each kept figure is its main column plus its C column: Increase 100 and IncreaseC 0.5
        // compare as 100.5.
        const double increase = v.value(0).toDouble() + v.value(1).toDouble();
        const double decrease = v.value(2).toDouble() + v.value(3).toDouble();
        const auto count = [&](const char *what, qint64 kept, qint64 real) {
            if (kept != real)
                out << QStringLiteral("The kept balance of %1 counts %2 %3, AccTrans.db holds %4")
                           .arg(accountName(key))
                           .arg(kept)
                           .arg(QString::fromLatin1(what))
                           .arg(real);
        };
        // Counts must match exactly; only the two sums are allowed the tolerance of agrees.
        count("records", rows->toInt64(1), fresh.records);
        count("increases", rows->toInt64(2), fresh.increases);
        count("decreases", rows->toInt64(5), fresh.decreases);
        count("unreadable records", rows->toInt64(8), fresh.unfit);
        const auto total = [&](const char *what, double kept, double real) {
            if (!agrees(kept, real))
                out << QStringLiteral("The kept balance of %1 has %2 %3, AccTrans.db adds up to %4")
                           .arg(accountName(key), QString::fromLatin1(what), number(kept), number(real));
        };
        total("Increase", increase, fresh.increase);
        total("Decrease", decrease, fresh.decrease);
    }
    // Keys never matched by a kept row.
    for (auto it = exact.cbegin(); it != exact.cend(); ++it)
        out << QStringLiteral("The kept balances leave out %1 (%2 records in AccTrans.db)")
                   .arg(accountName(it.key()))
                   .arg(it->records);
    return out;
}
