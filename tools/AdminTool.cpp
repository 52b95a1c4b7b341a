/*
 * Carries out the administrative commands on books named by an alias: creating books, pointing an
 * alias at a folder or server address, filling empty books with a fixed sample or with seeded
 * random records, checking stored values, exporting a table to CSV, and backing up, restoring,
 * repairing, mending and upgrading. Aliases resolve through EngineConfig or
 * TEngineDatabase::forAlias, and refusals are reported by throwing EDatabaseError. Both fills
 * write through TTableInserter inside one transaction, after requireEmptyBooks is checked again
 * under its lock, and then raise the identities past the stored records. Random books come from a
 * small generator split into one stream per journal, so the same options give the same records; on
 * SQLite the connection is switched to bulk settings and restored after the commit. Backups refuse
 * server books, and a repair leaves them untouched.
 */
#include "AdminTool.h"

#include "BooksCheck.h"
#include "Clock.h"
#include "CsvExport.h"
#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "FilterExpr.h"
#include "PgBackend.h"
#include "RecordReader.h"
#include "TableInserter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Callers pass only names the catalog holds; the assertion checks that in debug builds.
const TTableDef &catalogTable(const QString &name)
{
    const TTableDef *t = EngineCatalog::find(name);
    Q_ASSERT(t);
    return *t;
}

// A stored null of a text, number or date column.
QVariant nullValue()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Runs fill() as one transaction: all of its records are stored or none,
// and the history keeps them as one batch.
template<typename Fill>
void inTransaction(TEngineDatabase &db, Fill fill)
{
    THistoryTag batch;
    batch.kind = QStringLiteral("batch");
    // commit is reached only when fill() returns normally.
    db.startTransaction(batch);
    try {
        fill();
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Records stored with the identities they were given leave a server's
// sequence behind them (SQLite's AUTOINCREMENT follows by itself): the next
// record the program stores must get a new one.
void raiseIdentitiesPastRecords(TEngineDatabase &db)
{
    // Every catalog table is visited, master lists included.
    for (const TTableDef &t : EngineCatalog::tables()) {
        QSqlQuery q = db.run(QStringLiteral("SELECT max(%1) FROM %2")
                                 .arg(EngineCatalog::quoted(t.identityColumn()), EngineCatalog::quoted(t.name)));
        // An empty table gives a null max, which toLongLong turns into 0, so raiseIdentity is then
        // called with 0.
        const qint64 highest = q.next() ? q.value(0).toLongLong() : 0;
        // Releases the result before raiseIdentity runs its own statement on the same connection.
        q.finish();
        db.raiseIdentity(t, highest);
    }
}

// ---- sample -----------------------------------------------------------

struct TSampleSale
{
    // The tables below use days 1 to 28, which exist in every month; sampleDate clamps later days
    // anyway.
    int day;
    const char *customer;
    const char *salesMan;
    double total;
    // Refers to the sample accounts, numbered from 1 in SampleAccounts order.
    int accId;
    const char *remarks;  // null for none
};

// Same layout as a sale without a sales man; remarks is null for none here too.
struct TSamplePurchase
{
    int day;
    const char *supplier;
    double total;
    int accId;
    const char *remarks;
};

struct TSampleExpense
{
    int day;
    // A 1-based position in SampleExpenseTypes, since fillSample numbers the types in that order.
    int expType;
    double amount;
    int accId;
    const char *remarks;
};

// One account transaction, or a transfer when toAccId is set: a Decrease on
// accId and the same Increase on toAccId.
struct TSampleMove
{
    int day;
    int accId;
    // Repeated on both rows of a transfer; no entry below sets both increase and decrease.
    const char *transaction;
    double increase;
    double decrease;
    // 0 means no transfer, since account ids start at 1.
    int toAccId;
    const char *remarks;
};

// Their positions give the ids 1, 2 and 3 that the journals' accId fields use.
const char *const SampleAccounts[] = {"Cash", "Bank", "Credit Card"};
const char *const SampleExpenseTypes[] = {"Rent", "Utilities", "Office Supplies", "Fuel", "Wages"};

// The records of every month, by day of the month in ascending order.
const TSampleSale SampleSales[] = {
    {2, "Walk-in customer", "Sam", 250.00, 1, nullptr},
    {9, "Northwind Traders", "Alex", 1200.50, 2, "Net 30"},
    {16, "Contoso Ltd", "Sam", 480.75, 2, nullptr},
    {23, "Walk-in customer", "Alex", 95.20, 1, "Paid in cash"},
};
const TSamplePurchase SamplePurchases[] = {
    {3, "Office World", 180.40, 3, nullptr},
    {12, "Wholesale Foods", 640.00, 2, "Monthly stock"},
    {24, "O'Brien & Sons", 75.90, 1, nullptr},
};
const TSampleExpense SampleExpenses[] = {
    {1, 1, 900.00, 2, "Shop rent"},
    {7, 2, 132.85, 2, nullptr},
    {14, 4, 60.00, 1, nullptr},
    {21, 3, 45.30, 3, "Printer paper"},
    {28, 5, 1500.00, 2, nullptr},
};
// The third and fourth entries are transfers, each adding an Increase row on account 2 or 3, so a
// month stores seven account transactions from these five entries.
const TSampleMove SampleMoves[] = {
    {5, 1, "Cash sales", 345.20, 0, 0, nullptr},
    {8, 2, "Bank charges", 0, 12.50, 0, nullptr},
    {10, 1, "Deposit to bank", 0, 300.00, 2, "Weekly deposit"},
    {18, 2, "Card repayment", 0, 250.00, 3, nullptr},
    {26, 2, "Customer payment", 1200.50, 0, 0, "Northwind Traders"},
};

// Months filled, counting the current one: with 3, the two previous whole months and the current
// month up to today.
constexpr int SampleMonths = 3;

// Maps the tables' null pointers to a typed null and any other text to a QString read as UTF-8.
QVariant text(const char *s)
{
    return s ? QVariant(QString::fromUtf8(s)) : nullValue();
}

// The date of a day of a sample month; days past the month's end, or past
// today in the current month, fall on the last day available so that the
// current month holds every kind of record even on its first day.
QString sampleDate(const QDate &firstOfMonth, const QDate &lastDay, int day)
{
    // Example: on the 3rd of the current month, lastDay is today, so day 23 becomes min(23, 3) = 3
    // and the record falls on today; in a past month lastDay is the month's last day.
    return firstOfMonth.addDays(std::min(day, lastDay.day()) - 1).toString(Qt::ISODate);
}

void fillSample(TEngineDatabase &db)
{
    // Master lists first, with explicit ids, so the journals' account and type numbers point at
    // stored records.
    TTableInserter accounts(db, catalogTable(QStringLiteral("Accounts")), {QStringLiteral("AccID"), QStringLiteral("AccName")});
    int id = 0;
    for (const char *name : SampleAccounts)
        accounts.add({++id, QString::fromUtf8(name)});
    TTableInserter types(db, catalogTable(QStringLiteral("ExpTypes")), {QStringLiteral("Id"), QStringLiteral("ExpType")});
    id = 0;
    for (const char *name : SampleExpenseTypes)
        types.add({++id, QString::fromUtf8(name)});

    // Sales and purchases take their invoice numbers from the counters below; expenses and account
    // transactions pass no identity and leave it to the engine.
    TTableInserter sales(db, catalogTable(QStringLiteral("Sales")),
                    {QStringLiteral("Id"), QStringLiteral("DocDate"), QStringLiteral("Customer"),
                     QStringLiteral("SalesMan"), QStringLiteral("Total"), QStringLiteral("Remarks"),
                     QStringLiteral("AccID")});
    TTableInserter purchases(db, catalogTable(QStringLiteral("Purchases")),
                        {QStringLiteral("Id"), QStringLiteral("DocDate"), QStringLiteral("Supplier"),
                         QStringLiteral("Total"), QStringLiteral("Remarks"), QStringLiteral("AccID")});
    TTableInserter expenses(db, catalogTable(QStringLiteral("Expenses")),
                       {QStringLiteral("DocDate"), QStringLiteral("Amount"), QStringLiteral("Remarks"),
                        QStringLiteral("AccID"), QStringLiteral("ExpType")});
    TTableInserter moves(db, catalogTable(QStringLiteral("AccTrans")),
                    {QStringLiteral("DocDate"), QStringLiteral("AccID"), QStringLiteral("Transaction"),
                     QStringLiteral("Increase"), QStringLiteral("Decrease"), QStringLiteral("Remarks")});

    const QDate today = Clock::today();
    const QDate thisMonth(today.year(), today.month(), 1);
    // Pre-incremented: the 12 sales get 1001 to 1012 and the 9 purchases 5001 to 5009.
    int invoice = 1000;
    int purchaseInvoice = 5000;
    // Oldest month first, so records are added in date order.
    for (int m = SampleMonths - 1; m >= 0; --m) {
        const QDate first = thisMonth.addMonths(-m);
        // The current month ends today, which is where sampleDate clamps later days.
        const QDate last = m == 0 ? today : first.addMonths(1).addDays(-1);
        // Opening balances are stored once, on the first day of the oldest month, for accounts 1
        // and 2.
        if (m == SampleMonths - 1) {
            moves.add({sampleDate(first, last, 1), 1, QStringLiteral("Opening balance"), 500.0, 0.0, nullValue()});
            moves.add({sampleDate(first, last, 1), 2, QStringLiteral("Opening balance"), 5000.0, 0.0, nullValue()});
        }
        for (const TSampleSale &s : SampleSales)
            sales.add({++invoice, sampleDate(first, last, s.day), text(s.customer), text(s.salesMan), s.total,
                       text(s.remarks), s.accId});
        for (const TSamplePurchase &p : SamplePurchases)
            purchases.add({++purchaseInvoice, sampleDate(first, last, p.day), text(p.supplier), p.total,
                           text(p.remarks), p.accId});
        for (const TSampleExpense &e : SampleExpenses)
            expenses.add({sampleDate(first, last, e.day), e.amount, text(e.remarks), e.accId, e.expType});
        for (const TSampleMove &t : SampleMoves) {
            const QString date = sampleDate(first, last, t.day);
            moves.add({date, t.accId, text(t.transaction), t.increase, t.decrease, text(t.remarks)});
            // The second row puts the decrease amount on toAccId as an increase: the weekly
            // deposit takes 300.00 off account 1 and adds 300.00 to account 2.
            if (t.toAccId != 0)
                moves.add({date, t.toAccId, text(t.transaction), t.decrease, 0.0, text(t.remarks)});
        }
    }
}

// ---- generate ---------------------------------------------------------

// splitmix64: tiny, fast and fully defined, so a seed gives the same books
// with every compiler and standard library (std distributions do not).
class TRandom
{
public:
    // The seed is the whole state, so equal seeds yield equal sequences.
    explicit TRandom(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        // The state advances by a fixed step and is mixed; all arithmetic is on unsigned 64-bit
        // values and wraps, which is what keeps the results equal everywhere.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound); the modulo bias is below 2^-40 for the bounds
    // used here.
    quint64 below(quint64 bound)
    {
        Q_ASSERT(bound > 0);
        // bound must be positive; callers pass array sizes, spans and counts of at least 1.
        return next() % bound;
    }

    // Inclusive at both ends: between(2, 5) draws below(4) and adds 2, giving 2 to 5. high must
    // not be below low.
    qint64 between(qint64 low, qint64 high) { return low + qint64(below(quint64(high - low + 1))); }

    // An amount of whole cents in [lowCents, highCents].
    double amount(qint64 lowCents, qint64 highCents) { return double(between(lowCents, highCents)) / 100.0; }

    // percent of the 100 outcomes 0 to 99 count as true: chance(55) is true for 0 to 54.
    bool chance(int percent) { return below(100) < quint64(percent); }

    template<typename T, size_t N>
    const T &pick(const T (&items)[N])
    {
        // N comes from the array's type, so only real arrays can be passed, not pointers.
        return items[below(N)];
    }

private:
    quint64 m_state;
};

// Each journal draws from a stream of its own, so its records do not depend
// on how many numbers another journal used.
TRandom streamFor(quint64 seed, quint64 journal)
{
    // Mixing the journal number into the seed and taking one output of a generator seeded with
    // that gives each journal its own starting state; the journals use numbers 1 to 4.
    return TRandom(TRandom(seed ^ (journal * 0xD1B54A32D192ED03ULL)).next());
}

// Day numbers (0 = first day of the span) of count records, uniform over the
// span and in ascending order, so that records are stored in date order like
// books kept day by day, and the date indexes grow at their end. The last
// record falls on the last day.
std::vector<int> sortedDays(TRandom &rng, qint64 count, int spanDays)
{
    // count must be at least 1 and spanDays at least 1; perDay holds one counter per day of the
    // span.
    std::vector<qint64> perDay(size_t(spanDays), 0);
    for (qint64 i = 0; i + 1 < count; ++i)
        ++perDay[size_t(rng.below(quint64(spanDays)))];
    // The last record is placed on the final day outside the draw, so count - 1 draws plus this
    // one make count records.
    ++perDay.back();
    std::vector<int> days;
    days.reserve(size_t(count));
    // Expanding the counts in day order sorts without comparing: perDay {1, 2, 2} gives days 0, 1,
    // 1, 2, 2.
    for (int d = 0; d < spanDays; ++d)
        days.insert(days.end(), size_t(perDay[size_t(d)]), d);
    return days;
}

const QString GeneratedAccounts[] = {QStringLiteral("Cash"), QStringLiteral("Bank"), QStringLiteral("Credit Card"),
                                     QStringLiteral("Savings"), QStringLiteral("Petty Cash")};
const QString GeneratedTypes[] = {
    QStringLiteral("Rent"),  QStringLiteral("Utilities"), QStringLiteral("Office Supplies"), QStringLiteral("Fuel"),
    QStringLiteral("Wages"), QStringLiteral("Telephone"), QStringLiteral("Insurance"),       QStringLiteral("Repairs")};
const QString Customers[] = {QStringLiteral("Walk-in customer"), QStringLiteral("Northwind Traders"),
                             QStringLiteral("Contoso Ltd"),      QStringLiteral("Fabrikam Inc"),
                             QStringLiteral("Adventure Works"),  QStringLiteral("O'Neil Catering")};
const QString SalesMen[] = {QStringLiteral("Sam"), QStringLiteral("Alex"), QStringLiteral("Noor"),
                            QStringLiteral("Rami")};
const QString Suppliers[] = {QStringLiteral("Office World"), QStringLiteral("Wholesale Foods"),
                             QStringLiteral("O'Brien & Sons"), QStringLiteral("City Hardware"),
                             QStringLiteral("Metro Fuel")};
const QString IncreaseTexts[] = {QStringLiteral("Deposit"), QStringLiteral("Cash sales"),
                                 QStringLiteral("Customer payment"), QStringLiteral("Interest")};
const QString DecreaseTexts[] = {QStringLiteral("Withdrawal"), QStringLiteral("Supplier payment"),
                                 QStringLiteral("Bank charges"), QStringLiteral("Card payment")};
const QString Remarks[] = {QStringLiteral("Paid in full"), QStringLiteral("Ref. 2291"), QStringLiteral("See invoice"),
                           QStringLiteral("Customer's copy kept")};

// A remark on two records in three, none on the rest: the books hold nulls.
QVariant remark(TRandom &rng)
{
    // below(3) is drawn on every call and pick only when a remark is given, so the number of draws
    // per record varies.
    return rng.below(3) == 0 ? nullValue() : QVariant(rng.pick(Remarks));
}

// The engine's text of every date of the span, made once: formatting a date
// per record would cost more than writing it.
std::vector<QString> dateTexts(const QDate &start, int spanDays)
{
    // Index d holds the ISO text of start plus d days, so sortedDays' values index it directly.
    std::vector<QString> texts;
    texts.reserve(size_t(spanDays));
    for (int d = 0; d < spanDays; ++d)
        texts.push_back(start.addDays(d).toString(Qt::ISODate));
    return texts;
}

// Holds what the journal generators share: the books, the options, the date text of each day of
// the span and the running count of written records. generate calls masterLists and then the four
// journals in a fixed order inside one transaction, and each adds its inserter's count to written.
struct TGeneration
{
    TEngineDatabase &db;
    const AdminTool::TGenerateOptions &options;
    std::vector<QString> dates;
    qint64 written = 0;

    int spanDays() const { return int(dates.size()); }
    // Ids run from 1 to options.accounts, the ids masterLists stores; anyType likewise for expense
    // types.
    int anyAccount(TRandom &rng) const { return int(rng.between(1, options.accounts)); }
    int anyType(TRandom &rng) const { return int(rng.between(1, options.types)); }

    void masterLists()
    {
        TTableInserter accounts(db, catalogTable(QStringLiteral("Accounts")), {QStringLiteral("AccID"), QStringLiteral("AccName")});
        for (int id = 1; id <= options.accounts; ++id)
            accounts.add({id, id <= int(std::size(GeneratedAccounts)) ? GeneratedAccounts[id - 1]
                                                                      : QStringLiteral("Account %1").arg(id)});
        TTableInserter types(db, catalogTable(QStringLiteral("ExpTypes")), {QStringLiteral("Id"), QStringLiteral("ExpType")});
        for (int id = 1; id <= options.types; ++id)
            types.add({id, id <= int(std::size(GeneratedTypes)) ? GeneratedTypes[id - 1]
                                                                : QStringLiteral("Expense type %1").arg(id)});
        written += accounts.written() + types.written();
    }

    // Account 1 gets exactly a tenth of the records, at random places: the
    // benchmark of one account's history relies on its size.
    void accountTransactions()
    {
        TRandom rng = streamFor(options.seed, 1);
        const std::vector<int> days = sortedDays(rng, options.rows, spanDays());
        std::vector<int> accounts(size_t(options.rows));
        // Integer division: 25 rows give 2 records to account 1 and spread 23 over accounts 2 and
        // up.
        const qint64 firstAccountRows = options.rows / 10;
        for (qint64 i = 0; i < options.rows; ++i)
            accounts[size_t(i)] = i < firstAccountRows ? 1 : int(rng.between(2, options.accounts));
        // Fisher–Yates shuffle on the same stream after the account picks, so account 1's records
        // land at random positions while their count stays fixed.
        for (qint64 i = options.rows - 1; i > 0; --i)
            std::swap(accounts[size_t(i)], accounts[size_t(rng.below(quint64(i + 1)))]);

        TTableInserter out(db, catalogTable(QStringLiteral("AccTrans")),
                      {QStringLiteral("DocDate"), QStringLiteral("AccID"), QStringLiteral("Transaction"),
                       QStringLiteral("Increase"), QStringLiteral("Decrease"), QStringLiteral("Remarks")},
                      TTableInserter::bulkRows(db));
        for (qint64 i = 0; i < options.rows; ++i) {
            // Each record draws in a fixed order: amount, direction, text and remark, the last two
            // left to right in the braced list; reordering any of them changes the books a seed
            // produces.
            const double value = rng.amount(100, 1000000);
            // Amounts run from 1.00 to 10000.00 in whole cents, and 55 records in 100 are
            // increases on average.
            const bool increase = rng.chance(55);
            out.add({dates[size_t(days[size_t(i)])], accounts[size_t(i)],
                     increase ? rng.pick(IncreaseTexts) : rng.pick(DecreaseTexts), increase ? value : 0.0,
                     increase ? 0.0 : value, remark(rng)});
        }
        out.finish();
        written += out.written();
    }

    void expenses()
    {
        TRandom rng = streamFor(options.seed, 2);
        // Same number of records as the account transactions, but a stream of its own gives this
        // journal its own dates.
        const std::vector<int> days = sortedDays(rng, options.rows, spanDays());
        TTableInserter out(db, catalogTable(QStringLiteral("Expenses")),
                      {QStringLiteral("DocDate"), QStringLiteral("Amount"), QStringLiteral("Remarks"),
                       QStringLiteral("AccID"), QStringLiteral("ExpType")},
                      TTableInserter::bulkRows(db));
        for (qint64 i = 0; i < options.rows; ++i)
            out.add(
                {dates[size_t(days[size_t(i)])], rng.amount(100, 200000), remark(rng), anyAccount(rng), anyType(rng)});
        out.finish();
        written += out.written();
    }

    void purchases()
    {
        TRandom rng = streamFor(options.seed, 3);
        const std::vector<int> days = sortedDays(rng, options.rows, spanDays());
        TTableInserter out(db, catalogTable(QStringLiteral("Purchases")),
                      {QStringLiteral("Id"), QStringLiteral("DocDate"), QStringLiteral("Supplier"),
                       QStringLiteral("Total"), QStringLiteral("Remarks"), QStringLiteral("AccID")},
                      TTableInserter::bulkRows(db));
        for (qint64 i = 0; i < options.rows; ++i)
            out.add({i + 1, dates[size_t(days[size_t(i)])], rng.pick(Suppliers), rng.amount(100, 500000), remark(rng),
                     anyAccount(rng)});
        out.finish();
        written += out.written();
    }

    void sales()
    {
        TRandom rng = streamFor(options.seed, 4);
        const std::vector<int> days = sortedDays(rng, options.rows, spanDays());
        TTableInserter out(db, catalogTable(QStringLiteral("Sales")),
                      {QStringLiteral("Id"), QStringLiteral("DocDate"), QStringLiteral("Customer"),
                       QStringLiteral("SalesMan"), QStringLiteral("Total"), QStringLiteral("Remarks"),
                       QStringLiteral("AccID")},
                      TTableInserter::bulkRows(db));
        for (qint64 i = 0; i < options.rows; ++i)
            out.add({i + 1, dates[size_t(days[size_t(i)])], rng.pick(Customers), rng.pick(SalesMen),
                     rng.amount(100, 800000), remark(rng), anyAccount(rng)});
        out.finish();
        written += out.written();
    }
};

// Returns an empty string when value lies in [low, high]; otherwise the message, e.g. rows 0 gives
// --rows must be between 1 and 2147483647, not 0.
QString outOfRange(const char *option, qint64 value, qint64 low, qint64 high)
{
    if (value >= low && value <= high)
        return {};
    return QStringLiteral("--%1 must be between %2 and %3, not %4")
        .arg(QLatin1String(option))
        .arg(low)
        .arg(high)
        .arg(value);
}

QString pragmaText(TEngineDatabase &db, const QString &pragma)
{
    QSqlQuery q = db.run(QStringLiteral("PRAGMA ") + pragma);
    return q.next() ? q.value(0).toString() : QString();
}

// Bulk loading settings for the one connection that generates: no syncing
// and the rollback journal in memory. A crash part way would leave a broken
// file, which is acceptable only because the books were empty; a rollback
// still works. The previous settings come back afterwards, so the connection
// is durable again for whoever uses it next.
class TBulkLoad
{
public:
    // Reads the three settings, refuses unless all are readable, records the statements that put
    // them back, then switches to bulk settings; a failure part way restores what was recorded and
    // rethrows.
    explicit TBulkLoad(TEngineDatabase &db) : m_db(db)
    {
        static const QStringList journalModes = {QStringLiteral("delete"),  QStringLiteral("truncate"),
                                                 QStringLiteral("persist"), QStringLiteral("memory"),
                                                 QStringLiteral("wal"),     QStringLiteral("off")};
        const QString mode = pragmaText(db, QStringLiteral("journal_mode")).toLower();
        bool okSync = false;
        bool okCache = false;
        const int sync = pragmaText(db, QStringLiteral("synchronous")).toInt(&okSync);
        const int cache = pragmaText(db, QStringLiteral("cache_size")).toInt(&okCache);
        // The mode must be a known word because it is pasted into the restore statement; a
        // synchronous or cache_size that is not a number fails toInt.
        if (!journalModes.contains(mode) || !okSync || !okCache)
            throw EDatabaseError(QStringLiteral("Cannot read the settings of the database %1").arg(db.file()));
        // Recorded before anything is changed, so restoreQuietly can undo a partly applied switch.
        m_restore = {QStringLiteral("PRAGMA journal_mode = %1").arg(mode),
                     QStringLiteral("PRAGMA synchronous = %1").arg(sync),
                     QStringLiteral("PRAGMA cache_size = %1").arg(cache)};
        try {
            // A negative cache_size counts kibibytes in SQLite, so -65536 asks for a 64 MiB page
            // cache.
            for (const QString &s :
                 {QStringLiteral("PRAGMA journal_mode = MEMORY"), QStringLiteral("PRAGMA synchronous = OFF"),
                  QStringLiteral("PRAGMA cache_size = -65536")})
                db.run(s);
        } catch (...) {
            restoreQuietly();
            throw;
        }
    }

    // Restores the settings; throws when the engine refuses.
    void restore()
    {
        // If a statement throws, m_restore is not cleared, and the destructor tries all of them
        // again quietly.
        for (const QString &s : std::as_const(m_restore))
            m_db.run(s);
        m_restore.clear();
    }

    // Puts back only what restore() has not, since both clear m_restore.
    ~TBulkLoad() { restoreQuietly(); }

private:
    // Restores what it can after a failure without hiding the failure that
    // is being reported.
    void restoreQuietly()
    {
        for (const QString &s : std::as_const(m_restore)) {
            // A bare query whose exec result is ignored, so nothing throws from here or from the
            // destructor.
            QSqlQuery q(m_db.database());
            q.exec(s);
        }
        m_restore.clear();
    }

    TEngineDatabase &m_db;
    QStringList m_restore;
};

void requireAliasName(const QString &alias)
{
    // One or more ASCII letters, digits or underscores and nothing else, so an empty alias is
    // refused too.
    static const QRegularExpression aliasName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!aliasName.match(alias).hasMatch())
        throw EDatabaseError(
            QStringLiteral("Invalid alias name \"%1\": use letters, digits and underscores").arg(alias));
}

}  // namespace

// Checks each catalog table's structure, then whether it holds any row; the first non-empty table
// in catalog order stops the command, named by its file name. The books are named by their alias
// when the connection has one, otherwise by their description.
void AdminTool::requireEmptyBooks(TEngineDatabase &db, const QString &command)
{
    const QString books = db.alias().isEmpty() ? db.describe() : QStringLiteral("alias ") + db.alias();
    for (const TTableDef &t : EngineCatalog::tables()) {
        db.checkTable(t);
        // EXISTS stops at the first row, so the cost does not grow with the table.
        QSqlQuery q = db.run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(EngineCatalog::quoted(t.name)));
        if (q.next() && q.value(0).toBool())
            throw EDatabaseError(QStringLiteral("%1 refused: the books of %2 are not empty (%3 holds records)")
                                     .arg(command, books, t.fileName));
    }
}

// Lists a message for each record holding a value its column cannot hold, column by column in
// catalog order and by identity within a column; date columns are left to dateNotes.
QStringList AdminTool::unfitValues(TEngineDatabase &db, const TTableDef &t)
{
    QStringList unfit;
    const QString table = EngineCatalog::quoted(t.name);
    const QString identity = EngineCatalog::quoted(t.identityColumn());
    for (qsizetype i = 0; i < t.columns.size(); ++i) {
        const TColumnDef &c = t.columns.at(i);
        if (c.type == TFieldType::Date)
            continue;
        QSqlQuery q = db.run(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(identity, table, db.unfitCondition(c)));
        QList<qint64> records;
        while (q.next())
            records << q.value(0).toLongLong();
        // The identities are read out and the query finished before firstUnfitValueMessage is
        // called for each record, so no result of this query is open during those calls.
        q.finish();
        for (qint64 r : std::as_const(records))
            unfit << db.firstUnfitValueMessage(t, int(i), r);
    }
    return unfit;
}

// Lists each dated field that does not hold a day the program can read, ending in readAs with the
// day as %1, or in noDay. On a server the rows are dates outside the years 1 to 9999, and no day
// comes back for them, so they always take noDay; on SQLite they are values whose ard_day differs
// from the stored value, and an empty ard_day takes noDay.
QStringList AdminTool::dateNotes(TEngineDatabase &db, const TTableDef &t, const QString &readAs,
                                 const QString &noDay)
{
    QStringList notes;
    const QString table = EngineCatalog::quoted(t.name);
    const QString identity = EngineCatalog::quoted(t.identityColumn());
    const bool server = db.kind() == TEngineKind::PostgreSQL;
    for (const TColumnDef &c : t.columns) {
        if (c.type != TFieldType::Date)
            continue;
        const QString column = EngineCatalog::quoted(c.name);
        // A server's DATE holds days only, but among them 'infinity' and the
        // days outside the years 1 to 9999, which the program cannot show.
        QSqlQuery q = db.run(
            server ? QStringLiteral("SELECT %1, CAST(%2 AS text), NULL FROM %3 WHERE %2 IS NOT NULL AND"
                                    " NOT (%2 BETWEEN DATE '0001-01-01' AND DATE '9999-12-31') ORDER BY %1")
                         .arg(identity, column, table)
                   : QStringLiteral("SELECT %1, %2, ard_day(%2) FROM %3 WHERE %2 IS NOT NULL AND"
                                    " ard_day(%2) IS NOT %2 ORDER BY %1")
                         .arg(identity, column, table));
        while (q.next()) {
            const QVariant stored = q.value(1);
            // Text is shown in single quotes and other stored types bare, so a stored number can
            // be told from text.
            const QString text = stored.typeId() == QMetaType::QString
                                     ? QLatin1Char('\'') + stored.toString() + QLatin1Char('\'')
                                     : stored.toString();
            const QString day = q.value(2).toString();
            notes << QStringLiteral("%1, record %2: the field %3 holds %4, %5")
                         .arg(t.fileName, q.value(0).toString(), c.name, text,
                              day.isEmpty() ? noDay : readAs.arg(day));
        }
    }
    return notes;
}

// Counts the catalog tables present in the current schema or SQLite file: 0 for a blank place, the
// catalog size for complete books.
int AdminTool::tablesPresent(TEngineDatabase &db)
{
    QStringList names;
    // Lower-cased so both queries compare in one case; the names go as one comma-joined parameter,
    // and the SQLite query wraps the list and each name in commas so a name counts only as a whole
    // entry.
    for (const TTableDef &t : EngineCatalog::tables())
        names << t.name.toLower();
    // Both engines keep the names as written in lower case here: the
    // server folds them, and SQLite's names are matched by lower().
    QSqlQuery q = db.run(db.kind() == TEngineKind::PostgreSQL
                             ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema ="
                                              " current_schema() AND table_name = ANY (string_to_array(?, ','))")
                             : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND"
                                              " instr(',' || ? || ',', ',' || lower(name) || ',') > 0"),
                         {names.join(QLatin1Char(','))});
    return q.next() ? q.value(0).toInt() : 0;
}

// Refuses when the alias already leads to books: on a server, when any catalog table exists there;
// in a folder, when its database file exists. Books are created at place and only then is the
// alias saved, so a failing createBooks leaves the alias as it was.
void AdminTool::create(const QString &alias, const QString &place)
{
    requireAliasName(alias);
    if (EngineConfig::hasAlias(alias)) {
        const QString current = EngineConfig::aliasFolder(alias);
        if (EngineConfig::isServerAddress(current)) {
            // Books on a server are not given up because the server cannot
            // be reached now: the connection's error stops the command.
            const std::unique_ptr<TEngineDatabase> db = TEngineDatabase::openPlace(current, true);
            if (tablesPresent(*db) > 0)
                throw EDatabaseError(
                    QStringLiteral("The database of alias %1 already exists: %2").arg(alias, db->describe()));
        } else {
            const QString existing = EngineConfig::databaseFile(current);
            if (QFileInfo::exists(existing))
                throw EDatabaseError(
                    QStringLiteral("The database of alias %1 already exists: %2").arg(alias, existing));
        }
    }
    TEngineDatabase::createBooks(place);
    EngineConfig::setAlias(alias, place);
}

// place must be a server address or an existing folder; the books there are opened and every
// catalog table checked before the alias is saved, so an alias only ever points at books that pass
// checkTable.
void AdminTool::pointAlias(const QString &alias, const QString &place)
{
    requireAliasName(alias);
    if (!EngineConfig::isServerAddress(place) && !QFileInfo(place).isDir())
        throw EDatabaseError(
            QStringLiteral("%1 is not a folder: an alias names a folder of books or a postgresql:// address").arg(place));
    const std::unique_ptr<TEngineDatabase> db = TEngineDatabase::openPlace(place, true);
    for (const TTableDef &t : EngineCatalog::tables())
        db->checkTable(t);
    EngineConfig::setAlias(alias, place);
}

void AdminTool::sample(const QString &alias)
{
    TEngineDatabase &db = TEngineDatabase::forAlias(alias);
    // Checked under the transaction's write lock, so that nothing can be
    // written between the check and the records.
    inTransaction(db, [&db] {
        AdminTool::requireEmptyBooks(db, QStringLiteral("sample"));
        fillSample(db);
        // The sample stores sales from 1001 and account ids from 1 explicitly, so the sequences
        // must move past them before anything else is written.
        raiseIdentitiesPastRecords(db);
    });
}

// Returns the first problem found, checking rows, years, accounts and types in that order, or an
// empty string when all are in range.
QString AdminTool::invalidGenerateOptions(const TGenerateOptions &options)
{
    // Invoice numbers are 32-bit integers; account 1 takes a fixed share of
    // the transactions, so at least one other account must take the rest.
    for (const QString &problem :
         {outOfRange("rows", options.rows, 1, std::numeric_limits<qint32>::max()),
          outOfRange("years", options.years, 1, 100), outOfRange("accounts", options.accounts, 2, 1000000),
          outOfRange("types", options.types, 1, 1000000)})
        if (!problem.isEmpty())
            return problem;
    return {};
}

QDate AdminTool::generatedSpanEnd(const TGenerateOptions &options)
{
    // An invalid end date means today.
    return options.end.isValid() ? options.end : Clock::today();
}

QDate AdminTool::generatedSpanStart(const TGenerateOptions &options)
{
    // The span ends on end and covers options.years whole years inclusively: it starts the day
    // after the same date options.years years earlier.
    return generatedSpanEnd(options).addYears(-options.years).addDays(1);
}

AdminTool::TGenerateResult AdminTool::generate(const QString &alias, const TGenerateOptions &options)
{
    if (const QString problem = invalidGenerateOptions(options); !problem.isEmpty())
        throw EDatabaseError(QStringLiteral("generate: ") + problem);

    QElapsedTimer timer;
    timer.start();
    const QDate end = generatedSpanEnd(options);
    const QDate start = generatedSpanStart(options);

    TEngineDatabase &db = TEngineDatabase::forAlias(alias);
    // Checked before the connection settings change and the date texts are built, so full books
    // are refused before any work.
    requireEmptyBooks(db, QStringLiteral("generate"));
    // daysTo plus one counts both ends, so dates holds every day from start to end.
    TGeneration g{db, options, dateTexts(start, int(start.daysTo(end)) + 1)};
    // A server needs no settings of a connection for a bulk load: its
    // transaction is made durable once, at the commit.
    std::optional<TBulkLoad> bulk;
    // Switched before the transaction starts, since SQLite does not change journal_mode inside
    // one; if the transaction throws, the optional's destructor restores the settings quietly.
    if (db.kind() == TEngineKind::SQLite)
        bulk.emplace(db);
    // Checked again under the write lock: another program may have written
    // since the settings were chosen for empty books.
    inTransaction(db, [&db, &g] {
        requireEmptyBooks(db, QStringLiteral("generate"));
        // The kept balances are summed once at the end rather than stepped
        // for every record.
        const bool kept = db.keptBalances().inForce();
        if (kept)
            db.keptBalances().drop();
        // Books made up for trying and measuring: their millions of records
        // are not worth a history, which starts after them.
        const bool history = db.historyInForce();
        if (history)
            db.dropHistoryTriggers();
        // Master lists first, because every journal draws account and type ids from 1 to the
        // counts given.
        g.masterLists();
        g.accountTransactions();
        g.expenses();
        g.purchases();
        g.sales();
        raiseIdentitiesPastRecords(db);
        // Kept balances return after all records, so they are summed once over the finished books,
        // and history triggers after that, so none of the generated records enters the history.
        if (kept)
            db.keptBalances().add();
        if (history)
            db.addHistoryTriggers();
    });
    // Reached only after a commit; restore() throws if the engine refuses, while a failure earlier
    // leaves the settings to the destructor.
    if (bulk)
        bulk->restore();
    // elapsed is in milliseconds and covers everything from validation to the restore.
    return {g.written, timer.elapsed()};
}

// requireSound and counts run first, and their failures pass through as thrown; failures of the
// later checks are rethrown with the books' description. The report holds the counts, values unfit
// for their columns, date notes, undated records and, when balances are kept, their differences.
AdminTool::TCheckReport AdminTool::check(const QString &alias)
{
    TEngineDatabase &db = TEngineDatabase::forAlias(alias);
    BooksCheck::requireSound(db);
    TCheckReport report;
    report.books = db.describe();
    report.counts = BooksCheck::counts(db);
    for (const TTableDef &t : EngineCatalog::tables()) {
        try {
            report.unfitValues << unfitValues(db, t);
            report.dateNotes << dateNotes(db, t, QStringLiteral("which is read as the day %1"),
                                          QStringLiteral("which names no day: it reads as an empty date"));
        } catch (const EDatabaseError &e) {
            throw EDatabaseError(QStringLiteral("Check of %1 failed: %2").arg(db.describe(), e.message()));
        }
    }
    try {
        report.undated = BooksCheck::undatedRecords(db);
        report.balancesKept = db.keptBalances().inForce();
        if (report.balancesKept)
            report.balanceDifferences = db.keptBalances().differences();
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(QStringLiteral("Check of %1 failed: %2").arg(db.describe(), e.message()));
    }
    return report;
}

AdminTool::TAliasLocation AdminTool::location(const QString &alias)
{
    // For a server the second field holds the place as shownPlace gives it, for a folder the
    // database file inside it; the third says which.
    const QString place = EngineConfig::aliasFolder(alias);
    if (EngineConfig::isServerAddress(place))
        return {place, EngineConfig::shownPlace(place), true};
    return {place, EngineConfig::databaseFile(place), false};
}

// Writes one table to a CSV file, optionally limited by from and to on the table's order column,
// and returns how many records were written. Date bounds are refused for a table whose order
// column is not a date.
qint64 AdminTool::exportTable(const QString &alias, const TExportOptions &options)
{
    const TTableDef *table = EngineCatalog::find(options.table);
    if (!table)
        throw EDatabaseError(QStringLiteral("Table does not exist: %1").arg(options.table));
    const TColumnDef *order = table->column(table->orderColumn);
    const bool dated = order && order->type == TFieldType::Date;
    if ((options.from.isValid() || options.to.isValid()) && !dated)
        throw EDatabaseError(QStringLiteral("%1 has no dates to choose records by").arg(table->fileName));

    // The bounds go through the engine's own filter, written as ISO dates.
    TFormatSettings iso;
    // Settings under which the parser reads the ISO date texts written into the conditions below.
    iso.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    iso.DateSeparator = QLatin1Char('-');
    QStringList conditions;
    if (options.from.isValid())
        conditions << QStringLiteral("%1 >= '%2'").arg(table->orderColumn, options.from.toString(Qt::ISODate));
    if (options.to.isValid())
        conditions << QStringLiteral("%1 <= '%2'").arg(table->orderColumn, options.to.toString(Qt::ISODate));
    const TFilterExpr filter = TFilterExpr::parse(
        conditions.join(QStringLiteral(" AND ")),
        [table](const QString &name) -> std::optional<TFilterExpr::Column> {
            if (const TColumnDef *c = table->column(name))
                return TFilterExpr::Column{c->name, c->type};
            return std::nullopt;
        },
        iso, Clock::today());

    TRecordReader reader(TEngineDatabase::forAlias(alias), *table, filter);
    QStringList titles;
    for (int c = 0; c < reader.columnCount(); ++c)
        titles << reader.columnName(c);
    qint64 written = 0;
    // The callback keeps the last count it is given and always returns true, so written ends as
    // the last count reported.
    CsvExport::write(reader, titles, options.file, [&written](qint64 n) {
        written = n;
        return true;
    });
    return written;
}

// Backups copy a SQLite file; a server's books are backed up by the
// server's own tools, or copied into SQLite books.
QString AdminTool::booksFile(const QString &alias)
{
    const TAliasLocation where = location(alias);
    // A folder alias returns its file path whether or not the file exists yet.
    if (where.server)
        throw EDatabaseError(QStringLiteral("Alias %1 names books on a database server (%2): back them up with the "
                                            "server's own tools (pg_dump), or copy them into SQLite books with "
                                            "ardentry-db copy %1 FOLDER")
                                 .arg(alias, where.databaseFile));
    return where.databaseFile;
}

BooksBackup::TBackupInfo AdminTool::backup(const QString &alias, const QString &target,
                                           const BooksBackup::TProgress &progress)
{
    // booksFile refuses server books before anything is copied.
    const QString books = booksFile(alias);
    return target.isEmpty() ? BooksBackup::backUp(books, progress) : BooksBackup::backUpTo(books, target, progress);
}

BooksBackup::TRepairResult AdminTool::repair(const QString &alias, const BooksBackup::TProgress &progress)
{
    const TAliasLocation where = location(alias);
    // A server keeps its own files sound: there is nothing to rebuild.
    if (where.server)
        return {};
    return BooksBackup::repair(where.databaseFile, progress);
}

QStringList AdminTool::mendKeptBalances(const QString &alias)
{
    TEngineDatabase &db = TEngineDatabase::forAlias(alias);
    // Books without kept balances return an empty list, as do books whose balances agree.
    if (!db.keptBalances().inForce())
        return {};
    const QStringList differences = db.keptBalances().differences();
    // Read-only books are refused only when there is something to mend; the list returned is the
    // differences found before recomputing.
    if (!differences.isEmpty()) {
        if (const QString reason = db.readOnlyReason(); !reason.isEmpty())
            throw EDatabaseError(QStringLiteral("The kept balances of %1 cannot be mended: %2").arg(db.describe(), reason));
        db.recomputeKeptBalances();
    }
    return differences;
}

QStringList AdminTool::upgrade(const QString &alias)
{
    TEngineDatabase &db = TEngineDatabase::forAlias(alias);
    BooksCheck::requireSound(db);
    // Each flag is true when that feature is missing and has to be added.
    const bool balances = !db.keptBalances().inForce();
    const bool history = !db.historyInForce();
    if (!balances && !history)
        return {};
    // Read-only books are refused only when there is something to add.
    if (const QString reason = db.readOnlyReason(); !reason.isEmpty())
        throw EDatabaseError(QStringLiteral("The books %1 cannot be upgraded: %2").arg(db.describe(), reason));
    QStringList added;
    // Balances are added before history, and each added feature's description goes into the
    // returned list; an empty list means the books already had both.
    if (balances) {
        db.addKeptBalances();
        added << QStringLiteral("the account balances, kept by the books from now on");
    }
    if (history) {
        db.addHistory();
        added << QStringLiteral("the history of every change from now on, with undo and a closing date");
    }
    return added;
}

QList<BooksBackup::TBackupInfo> AdminTool::backups(const QString &alias)
{
    return BooksBackup::list(booksFile(alias));
}

BooksBackup::TRestoreResult AdminTool::restore(const QString &alias, const QString &file,
                                               const BooksBackup::TProgress &progress)
{
    const QString books = booksFile(alias);
    QString source = file;
    // A relative name not found as given is looked up in the books' backups folder; if it is not
    // there either, it is passed on unchanged.
    if (!QFileInfo::exists(source) && QFileInfo(source).isRelative()) {
        const QString listed = QDir(BooksBackup::backupsFolder(books)).filePath(source);
        if (QFileInfo::exists(listed))
            source = listed;
    }
    return BooksBackup::restore(books, source, progress);
}
