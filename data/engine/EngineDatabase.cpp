/*
 * Keeps one shared TEngineDatabase per alias in a process-wide map keyed by the upper-cased alias,
 * and passes engine-specific work to its backend while applying the transaction rules itself.
 * Writes go through writeOne, which joins the caller's explicit transaction or opens a
 * single-write one with its history entry. It also rewrites a closing-day refusal so that it names
 * the day. Consistent reads nest through a depth counter and open a read transaction only at the
 * outermost level outside an explicit transaction. Generation and commit counters, and kept
 * results and counts, let readers tell when the books changed.
 */
#include "EngineDatabase.h"

#include "EDatabaseError.h"
#include "EngineBackends.h"
#include "EngineConfig.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "SqlReader.h"
#include "StoredDate.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QSqlError>
#include <map>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// A function-local static, built on first use; closeAll clears it, which destroys every shared
// database.
std::map<QString, std::unique_ptr<TEngineDatabase>> &openDatabases()
{
    static std::map<QString, std::unique_ptr<TEngineDatabase>> m;
    return m;
}

// Upper-cased like the map key, so aliases that differ only in case share one connection name.
QString connectionName(const QString &alias)
{
    return QStringLiteral("ardentry-engine:") + alias.toUpper();
}

} // namespace

// m_file is read from the backend before m_backend takes it. This works because m_file is declared
// before m_backend. m_kept, m_schema and m_balances are then built on the moved backend.
TEngineDatabase::TEngineDatabase(QString alias, std::unique_ptr<TEngineBackend> backend)
    : m_alias(std::move(alias)), m_file(backend->location()), m_backend(std::move(backend)), m_kept(*m_backend),
      m_schema(*m_backend, m_alias, m_file),
      m_balances(*m_backend)
{
}

TEngineDatabase::~TEngineDatabase() = default;

std::unique_ptr<TEngineDatabase> TEngineDatabase::adopt(const QString &alias, std::unique_ptr<TEngineBackend> backend)
{
    return std::unique_ptr<TEngineDatabase>(new TEngineDatabase(alias, std::move(backend)));
}

// A failed open throws before anything is stored in the map, so the next call for the alias tries
// again.
TEngineDatabase &TEngineDatabase::forAlias(const QString &alias)
{
    auto &databases = openDatabases();
    const QString key = alias.toUpper();
    if (auto it = databases.find(key); it != databases.end())
        return *it->second;

    const QString folder = EngineConfig::aliasFolder(alias);
    std::unique_ptr<TEngineDatabase> d = adopt(alias, EngineBackends::openAlias(alias, folder, connectionName(alias)));
    TEngineDatabase &ref = *d;
    databases.emplace(key, std::move(d));
    // Connections must go while Qt's SQL layer still exists: close them when
    // the application object does, whoever forgets to.
    static bool closeAtExit = false;
    // Registered at most once per process, and only when an application object exists; otherwise
    // only an explicit closeAll empties the map.
    if (!closeAtExit && QCoreApplication::instance()) {
        qAddPostRoutine(&TEngineDatabase::closeAll);
        closeAtExit = true;
    }
    return ref;
}

std::unique_ptr<TEngineDatabase> TEngineDatabase::openFile(const QString &file, bool readOnly)
{
    return adopt(QString(), EngineBackends::openFile(file, readOnly));
}

std::unique_ptr<TEngineDatabase> TEngineDatabase::openPlace(const QString &place, bool readOnly)
{
    return adopt(QString(), EngineBackends::openPlace(place, readOnly));
}

QString TEngineDatabase::describe() const
{
    // Example: file "x.db" opened through alias "BOOKS" gives "x.db (alias BOOKS)".
    return m_alias.isEmpty() ? m_file : QStringLiteral("%1 (alias %2)").arg(m_file, m_alias);
}

void TEngineDatabase::closeAll()
{
    openDatabases().clear();
}

void TEngineDatabase::createBooks(const QString &place)
{
    EngineBackends::createBooks(place);
}

QSqlDatabase TEngineDatabase::database() const
{
    return m_backend->database();
}

void TEngineDatabase::checkTable(const TTableDef &table)
{
    m_schema.checkTable(table);
}

QStringList TEngineDatabase::schemaProblems(const TTableDef &table)
{
    return m_schema.schemaProblems(table);
}

QString TEngineDatabase::readOnlyReason() const
{
    return m_backend->readOnlyReason();
}

void TEngineDatabase::checkReadable()
{
    m_backend->checkReadable();
}

void TEngineDatabase::checkTableReadable(const TTableDef &table)
{
    m_schema.checkTableReadable(table);
}

QSqlQuery &TEngineDatabase::prepared(const QString &sql)
{
    return m_backend->prepared(sql);
}

void TEngineDatabase::exec(QSqlQuery &q, const QVariantList &params)
{
    m_backend->exec(q, params);
}

QSqlQuery TEngineDatabase::run(const QString &sql, const QVariantList &params)
{
    return m_backend->run(sql, params);
}

void TEngineDatabase::execRaw(const QString &sql)
{
    m_backend->execute(sql);
}

void TEngineDatabase::startTransaction(const THistoryTag &tag)
{
    // Nesting is asserted against, not counted: no explicit transaction may start inside another
    // one or inside a consistent read.
    Q_ASSERT(!m_explicitTransaction && !m_readTransaction);
    execRaw(m_backend->beginTransaction());
    m_explicitTransaction = true;
    // A failure to open the history entry rolls back the transaction just begun, so none is left
    // open.
    try {
        openEntry(tag);
    } catch (...) {
        rollback();
        throw;
    }
}

void TEngineDatabase::commit()
{
    Q_ASSERT(m_explicitTransaction);
    closeEntry();
    execRaw(QStringLiteral("COMMIT"));
    m_explicitTransaction = false;
    // The counters rise only after COMMIT succeeds. If closeEntry or COMMIT throws,
    // m_explicitTransaction stays set, so a following rollback() still runs.
    ++m_generation;
    ++m_committedChanges;
}

void TEngineDatabase::rollback()
{
    // Returns at once outside an explicit transaction, so startTransaction's and
    // inOneTransaction's catch blocks may both reach it. The flags are cleared before the backend
    // rolls back.
    if (!m_explicitTransaction)
        return;
    m_explicitTransaction = false;
    m_entryOpen = false;
    ++m_generation;
    m_backend->rollback();
}

TEngineDatabase::TConsistentRead::TConsistentRead(TEngineDatabase &db) : m_db(db)
{
    m_db.beginConsistentRead();
}

TEngineDatabase::TConsistentRead::~TConsistentRead()
{
    m_db.endConsistentRead();
}

void TEngineDatabase::beginConsistentRead()
{
    // Only the outermost call does any work; inner calls only deepen the count. m_consistentReads
    // counts the outermost begins, which moves readGeneration.
    if (m_readDepth++ > 0)
        return;
    ++m_consistentReads;
    // Inside a transaction of the caller's, every read is of one moment.
    if (m_explicitTransaction)
        return;
    // On failure the depth is undone, because the throwing constructor means no destructor will
    // end this read.
    try {
        execRaw(m_backend->beginConsistentRead());
    } catch (...) {
        --m_readDepth;
        throw;
    }
    m_readTransaction = true;
}

// Ends the read transaction whatever happened inside it: one left open on
// SQLite would keep every other program from committing. It ends by a
// commit, which on a transaction that wrote nothing changes nothing, and
// unlike a rollback does not count as undoing changes (which would drop
// every result kept).
void TEngineDatabase::endConsistentRead()
{
    Q_ASSERT(m_readDepth > 0);
    // An outermost read begun inside an explicit transaction set no m_readTransaction, so ending
    // it sends nothing.
    if (--m_readDepth > 0 || !m_readTransaction)
        return;
    m_readTransaction = false;
    m_backend->endConsistentRead();
}

QSqlQuery &TEngineDatabase::write(const QString &sql, const QVariantList &params)
{
    // Finishing the statement is the abandon step, so it lets go of the statement before writeOne
    // rolls back.
    QSqlQuery &q = prepared(sql);
    writeOne(
        [this, &q, &params] {
            exec(q, params);
            // Gives 0 because callers of write() read their results from the returned query.
            return qint64(0);
        },
        [&q] { q.finish(); });
    return q;
}

// The transaction rules of a single write: inside the caller's transaction
// it is part of it; otherwise it is a transaction of its own, begun as the
// backend begins one (SQLite's takes the write lock first), or the
// statement alone where a statement is a transaction of its own (a server).
qint64 TEngineDatabase::writeOne(const std::function<qint64()> &run, const std::function<void()> &abandon)
{
    // m_generation rises before running, so a refused or rolled-back write still moves it; only
    // m_committedChanges waits for a commit.
    Q_ASSERT(!m_readTransaction);
    ++m_generation;
    // An empty begin means either that the caller's transaction is open or that the backend runs
    // each statement as a transaction of its own. In neither case is a history entry opened here.
    const QString begin = m_explicitTransaction ? QString() : m_backend->beginSingleWrite();
    if (begin.isEmpty()) {
        qint64 result = 0;
        try {
            result = run();
        } catch (const EDatabaseError &e) {
            throw withClosingDay(e);
        }
        // Inside the caller's transaction, commit() counts the change instead.
        if (!m_explicitTransaction)
            ++m_committedChanges;
        return result;
    }
    execRaw(begin);
    try {
        openEntry({});
        const qint64 result = run();
        closeEntry();
        execRaw(QStringLiteral("COMMIT"));
        ++m_committedChanges;
        return result;
    } catch (...) {
        // The entry is marked closed without closeEntry, since the rollback discards it.
        m_entryOpen = false;
        if (abandon)
            abandon();
        // Rethrowing the captured exception sorts it by type. A database error may be rewritten to
        // name the closing day, and any other error passes unchanged. In both cases ROLLBACK first
        // runs through a plain QSqlQuery, which reports failure without throwing, so the first
        // error is the one that surfaces.
        std::exception_ptr error = std::current_exception();
        try {
            std::rethrow_exception(error);
        } catch (const EDatabaseError &e) {
            const EDatabaseError shown = withClosingDay(e);
            QSqlQuery r(database());
            r.exec(QStringLiteral("ROLLBACK"));
            // When the rewrite left the message unchanged, the captured exception is rethrown
            // below with its own type.
            if (shown.message() != e.message())
                throw shown;
        } catch (...) {
            QSqlQuery r(database());
            r.exec(QStringLiteral("ROLLBACK"));
        }
        std::rethrow_exception(error);
    }
}

void TEngineDatabase::openEntry(const THistoryTag &tag)
{
    // Without a history no entry is opened, so the matching closeEntry does nothing either.
    if (!historyInForce())
        return;
    m_backend->openEntry(tag, desk());
    m_entryOpen = true;
}

void TEngineDatabase::closeEntry()
{
    if (!m_entryOpen)
        return;
    m_entryOpen = false;
    m_backend->closeEntry();
}

bool TEngineDatabase::historyInForce()
{
    // Asked once and cached. addHistory and addHistoryTriggers reset the cache so that the backend
    // is asked again, while dropHistoryTriggers sets it to false outright.
    if (!m_historyInForce)
        m_historyInForce = m_backend->historyInForce();
    return *m_historyInForce;
}

void TEngineDatabase::addHistory()
{
    // Reset first, so the openEntry that starts the transaction asks the backend. It is reset
    // again afterwards, since the statements change the answer.
    m_historyInForce.reset();
    inOneTransaction([this] {
        for (const QString &s : m_backend->historyStatements())
            execRaw(s);
    });
    m_historyInForce.reset();
}

void TEngineDatabase::addHistoryTriggers()
{
    for (const QString &s : m_backend->historyStatements())
        execRaw(s);
    m_historyInForce.reset();
}

void TEngineDatabase::dropHistoryTriggers()
{
    for (const QString &s : m_backend->dropHistoryStatements())
        execRaw(s);
    m_historyInForce = false;
}

QString TEngineDatabase::desk()
{
    // Tries USER, then LOGNAME, then USERNAME. Example: with USER unset, LOGNAME "clerk" and host
    // "desk1", the result is "clerk@desk1". When every source is empty, the result starts with
    // "@".
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
    // A service or a container may start the program with none of them set:
    // the account it runs as still names the desk.
    if (user.isEmpty())
        if (const passwd *account = getpwuid(geteuid()))
            user = QString::fromLocal8Bit(account->pw_name);
#endif
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

QString TEngineDatabase::recordedWho()
{
    // Cached after the first non-empty answer; an empty answer is asked for again on the next
    // call.
    if (m_recordedWho.isEmpty())
        m_recordedWho = m_backend->recordedWho(desk());
    return m_recordedWho;
}

QString TEngineDatabase::recordJson(const TTableDef &table, const QString &alias) const
{
    return m_backend->recordJson(table, alias);
}

QDate TEngineDatabase::closingDate()
{
    if (!historyInForce())
        return {};
    // Without a history there is no closing row to read, so the day is invalid.
    TSqlReader q(*this, QStringLiteral("SELECT ClosedTo FROM ard_closing WHERE Id = 1"), {});
    return q.next() ? q.value(0, TFieldType::Date).toDate() : QDate();
}

// SQLite's triggers cannot name the day in their refusal: it is read here,
// while the refused statement's transaction still stands.
EDatabaseError TEngineDatabase::withClosingDay(const EDatabaseError &error)
{
    // Takes the text between the catalog's start and end markers; a message lacking either marker
    // is returned as it is.
    const QString start = QString::fromLatin1(EngineCatalog::ClosedMessageStart);
    const QString end = QString::fromLatin1(EngineCatalog::ClosedMessageEnd);
    const QString &m = error.message();
    const qsizetype at = m.indexOf(start);
    const qsizetype to = at < 0 ? -1 : m.indexOf(end, at);
    if (at < 0 || to < 0)
        return error;
    const QString named = m.mid(at + start.size(), to - at - start.size());
    // If that text is not an ISO date, the day is read from the books. A database error from that
    // read is swallowed, and the message then uses the catalog's wording for an unnamed day.
    QDate day = QDate::fromString(named, Qt::ISODate);
    if (!day.isValid()) {
        try {
            day = closingDate();
        } catch (const EDatabaseError &) {
        }
    }
    if (!day.isValid())
        return EDatabaseError(start + QString::fromLatin1(EngineCatalog::ClosedSomeDay) + end);
    return EDatabaseError(start + FieldText::formatDate(day, FormatSettings()) + end);
}

qint64 TEngineDatabase::insert(const QString &sql, const QVariantList &params, const QString &identityColumn)
{
    // No abandon step is given, so a failed insert is rolled back without any statement being
    // finished first.
    return writeOne([&] { return m_backend->insertRow(sql, params, identityColumn); });
}

qint64 TEngineDatabase::change(const QString &sql, const QVariantList &params)
{
    return writeOne([&] { return m_backend->changeRows(sql, params); });
}

QString TEngineDatabase::lockingClause() const
{
    return m_backend->lockingClause();
}

quint64 TEngineDatabase::roundTrips() const
{
    return m_backend->roundTrips();
}

qint64 TEngineDatabase::identityHighWater(const TTableDef &table)
{
    return m_backend->identityHighWater(table);
}

void TEngineDatabase::raiseIdentity(const TTableDef &table, qint64 atLeast)
{
    // The backend's statements run through change(), so raising the identity follows the same
    // single-write transaction rules.
    m_backend->raiseIdentity(table, atLeast, [this](const QString &sql, const QVariantList &params) {
        return change(sql, params);
    });
}

QList<QByteArray> TEngineDatabase::tablesRead(const QString &sql) const
{
    return m_backend->tablesRead(sql);
}

QStringList TEngineDatabase::integrityFindings(const TEngineBackend::TProgress &progress)
{
    return m_backend->integrityFindings(progress);
}

QString TEngineDatabase::undatedStatement(const QString &identity, const QString &table, const QString &column) const
{
    return m_backend->undatedStatement(identity, table, column);
}

QString TEngineDatabase::storedDateStatement(const QString &identity, const QString &table,
                                             const QString &column) const
{
    return m_backend->storedDateStatement(identity, table, column);
}

TEngineDatabase::TReadStamp TEngineDatabase::readStamp()
{
    return m_backend->readStamp();
}

bool TEngineDatabase::unchangedSince(const QString &sql, const TReadStamp &stamp)
{
    return m_backend->unchangedSince(sql, stamp);
}

bool TEngineDatabase::tableUnchangedSince(const TTableDef &table, const TReadStamp &stamp)
{
    // The table is checked as a one-element list holding its lower-cased name in UTF-8.
    return m_backend->tablesUnchangedSince({table.name.toLower().toUtf8()}, stamp);
}

const QList<TRecordData> *TEngineDatabase::keptResult(const QString &sql, const QVariantList &params)
{
    return m_kept.result(sql, params);
}

const QList<TRecordData> *TEngineDatabase::keptFirstRows(const QString &sql, const QVariantList &params,
                                                         TReadStamp *stamp)
{
    return m_kept.firstRows(sql, params, stamp);
}

int TEngineDatabase::keptCount(const QString &sql, const QVariantList &params)
{
    // A count is kept as a single record whose identity field carries the number.
    if (const QList<TRecordData> *kept = keptResult(sql, params))
        return int(kept->constFirst().identity);
    // The stamp is taken before the query runs, so a change made while it runs leaves the kept
    // count out of date rather than trusted. An empty result counts as 0.
    const TReadStamp stamp = readStamp();
    TSqlReader q(*this, sql, params);
    TRecordData counted;
    counted.identity = q.next() ? q.toInt64(0) : 0;
    keepResult(sql, params, stamp, {counted});
    return int(counted.identity);
}

void TEngineDatabase::keepResult(const QString &sql, const QVariantList &params, const TReadStamp &stamp,
                                 const QList<TRecordData> &rows)
{
    m_kept.keep(sql, params, stamp, rows, true);
}

void TEngineDatabase::keepFirstRows(const QString &sql, const QVariantList &params, const TReadStamp &stamp,
                                    const QList<TRecordData> &rows)
{
    m_kept.keep(sql, params, stamp, rows, false);
}

bool TEngineDatabase::hasOtherDateForms(const TTableDef &table, const QString &column,
                                       const QList<TTextRange> &ranges)
{
    return m_backend->hasOtherDateForms(table, column, ranges);
}

// The stretches of stored text in which a value naming a day from `from` to
// `to` can stand: the program's own forms of those days with anything after
// them ("2026-12-10 08:30"), a one-digit day in the first and last months
// ("2026-12-1"), and a one-digit month ("2026-1-5", which sorts after
// "2026-12-31"). Where a value naming a day in the range stands outside
// [from, to] as plain text, it stands in one of these. Empty for a span of
// more years than is worth looking through in parts.
QList<TEngineDatabase::TTextRange> TEngineDatabase::textRangesFor(const QDate &from, const QDate &to)
{
    // A span whose year difference exceeds 2 gives no ranges, which means the whole column is
    // searched. Example: 2024-01-01 to 2027-01-01 differs by 3.
    if (!StoredDate::isStorable(from) || !StoredDate::isStorable(to) || to.year() - from.year() > 2)
        return {};
    const auto monthText = [](int y, int m, int digits) {
        return QStringLiteral("%1-%2-").arg(y, 4, 10, QLatin1Char('0')).arg(m, digits, 10, QLatin1Char('0'));
    };
    // Every text that starts with `prefix`: "-" is followed by ".".
    const auto startingWith = [](const QString &prefix) {
        // Example: "2026-12-" gives the range from "2026-12-" up to "2026-12.", because '.' is the
        // character right after '-'.
        QString end = prefix;
        end.back() = QLatin1Char('.');
        return TEngineDatabase::TTextRange{prefix, end};
    };
    QList<TEngineDatabase::TTextRange> ranges;
    // The first range ends at the canonical text of the day after `to`. The last day of 9999 has
    // no storable next day, so "9999-12-32", which sorts just after "9999-12-31", ends the range
    // instead.
    ranges.append({StoredDate::canonical(from), to.year() < 9999 || to.dayOfYear() < to.daysInYear()
                                                   ? StoredDate::canonical(to.addDays(1))
                                                   : QStringLiteral("9999-12-32")});
    ranges.append(startingWith(monthText(from.year(), from.month(), 2)));
    // When `from` and `to` share a month, its prefix is added only once.
    if (to.year() != from.year() || to.month() != from.month())
        ranges.append(startingWith(monthText(to.year(), to.month(), 2)));
    // One-digit months 1 to 9 are added wherever the month overlaps the span. Example: 2026-03-15
    // to 2026-05-02 adds "2026-3-", "2026-4-" and "2026-5-". February fails because its next month
    // starts before the 15th, and June starts after `to`.
    for (int y = from.year(); y <= to.year(); ++y) {
        for (int m = 1; m <= 9; ++m) {
            const QDate first(y, m, 1);
            if (first.addMonths(1) > from && first <= to)
                ranges.append(startingWith(monthText(y, m, 1)));
        }
    }
    return ranges;
}

QString TEngineDatabase::unfitCondition(const TColumnDef &column) const
{
    return m_backend->unfitCondition(column);
}

QString TEngineDatabase::firstUnfitValueMessage(const TTableDef &table, int column, qint64 fromIdentity)
{
    // Takes the lowest identity at or after fromIdentity whose value meets the backend's unfit
    // condition. A caller can walk the column by passing the next identity.
    const TColumnDef &c = table.columns.at(column);
    const QString identity = EngineCatalog::quoted(table.identityColumn());
    TSqlReader q(*this,
                 QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 >= ? AND %4 ORDER BY %1 LIMIT 1")
                     .arg(identity, EngineCatalog::quoted(c.name), EngineCatalog::quoted(table.name),
                          unfitCondition(c)),
                 {fromIdentity});
    if (!q.next())
        return {};
    const qint64 record = q.toInt64(0);
    const QString stored = q.storedText(1);
    return badValueMessage(table, column, record, stored);
}

QString TEngineDatabase::recordName(const TTableDef &table, qint64 identity, const TColumnDef *unreadable)
{
    // Where the identity is a field of its own, the record is named by it directly.
    if (table.identityIsField)
        return QStringLiteral("record %1").arg(identity);
    // The user knows a sale or a purchase by its invoice number.
    const TColumnDef *invoice = table.column(QStringLiteral("Id"));
    if (!invoice || invoice == unreadable)
        return QStringLiteral("stored record %1").arg(identity);
    TSqlReader q(*this,
                 QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                     .arg(EngineCatalog::quoted(invoice->name), EngineCatalog::quoted(table.name),
                          EngineCatalog::quoted(table.identityColumn())),
                 {identity});
    // When no row is found, or the value read is invalid, the record falls back to its stored
    // identity.
    const QVariant id = q.next() ? q.value(0, TFieldType::Integer) : QVariant();
    return id.isValid() ? QStringLiteral("invoice %1").arg(id.toInt()) : QStringLiteral("stored record %1").arg(identity);
}

QString TEngineDatabase::badValueMessage(const TTableDef &table, int column, qint64 identity, const QString &stored)
{
    const TColumnDef &c = table.columns.at(column);
    const QString record = recordName(table, identity, &c);
    QString what;
    // Text and date columns share one wording. A float whose stored text starts with a quote or
    // with "a binary" is called not a number; any other float is called out of the accepted amount
    // range.
    switch (c.type) {
    case TFieldType::Float:
        what = stored.startsWith(QLatin1Char('\'')) || stored.startsWith(QLatin1String("a binary"))
                   ? QStringLiteral("which is not a number")
                   : QStringLiteral("which is not an amount the program accepts (amounts stay below 1E15)");
        break;
    case TFieldType::Integer:
    case TFieldType::AutoInc:
        what = QStringLiteral("which is not a whole number of 32 bits");
        break;
    case TFieldType::String:
    case TFieldType::Date:
        what = QStringLiteral("which is not text");
        break;
    }
    return QStringLiteral("%1, %2: the field %3 holds %4, %5").arg(table.fileName, record, c.name, stored, what);
}

void TEngineDatabase::inOneTransaction(const std::function<void()> &work)
{
    // A throw from work or from commit rolls back, and rollback does nothing once the transaction
    // has already ended.
    startTransaction();
    try {
        work();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

// Each balance job runs inside inOneTransaction, so it commits whole or leaves the books as they
// were.
void TEngineDatabase::addKeptBalances()
{
    inOneTransaction([this] { m_balances.add(); });
}

void TEngineDatabase::recomputeKeptBalances()
{
    inOneTransaction([this] { m_balances.recompute(); });
}
