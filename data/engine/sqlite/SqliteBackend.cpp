#include "SqliteBackend.h"

#include "BooksLock.h"
#include "EDatabaseError.h"
#include "EngineConfig.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "RecordValues.h"
#include "SqlFunctions.h"
#include "StoredDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

// A busy database (another program holds its lock) is waited for this long
// before the user is told.
constexpr int BusyTimeoutMs = 5000;

// The integrity check runs about this many virtual machine steps for each
// page of the books (most of them comparing each row with its indexes);
// only the progress bar relies on it.
constexpr qint64 CheckStepsPerPage = 1000;
constexpr int StepsPerCall = 10000;

// Opens an existing SQLite file for reading and writing without ever creating
// it: a mistyped alias folder must not silently become an empty database.
QSqlDatabase connectTo(const QString &connection, const QString &file, bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    url.setQuery(readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    return db;
}

void bind(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, index, v.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(st, index, v.toDouble());
        return;
    case QMetaType::QDate: {
        const QByteArray iso = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// The rows of one statement, stepped on SQLite's handle. The statement is
// the backend's, prepared once per database, and reset when the rows go.
class TSqliteRows final : public TBackendRows
{
public:
    TSqliteRows(sqlite3 *handle, sqlite3_stmt *statement, const QVariantList &params)
        : m_handle(handle), m_statement(statement)
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        for (qsizetype i = 0; i < params.size(); ++i)
            bind(m_statement, int(i) + 1, params.at(i));
    }
    ~TSqliteRows() override { sqlite3_reset(m_statement); }

    bool next() override;
    int columnCount() const override { return sqlite3_column_count(m_statement); }
    QString columnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(m_statement, column));
    }
    TFieldType columnType(int column, int *size) const override;
    bool isNull(int column) const override { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 toInt64(int column) const override { return sqlite3_column_int64(m_statement, column); }
    bool read(int column, TFieldType type, TRecordValues &into, int slot, bool storedAmount) const override;
    QString storedText(int column) const override;
    QString originTable(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_table_name(m_statement, column));
    }
    QString originColumn(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_origin_name(m_statement, column));
    }

private:
    sqlite3 *m_handle;
    sqlite3_stmt *m_statement;
};

bool TSqliteRows::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3 *h = m_handle;
    const QString message = TSqliteBackend::messageFor(sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
    sqlite3_reset(m_statement);
    throw EDatabaseError(message);
}

TFieldType TSqliteRows::columnType(int column, int *size) const
{
    const QString decl = QString::fromUtf8(sqlite3_column_decltype(m_statement, column)).toUpper();
    if (size)
        *size = 0;
    if (decl.startsWith(QLatin1String("INT")))
        return TFieldType::Integer;
    if (decl == QLatin1String("DATE"))
        return TFieldType::Date;
    if (decl.startsWith(QLatin1String("VARCHAR")) || decl.startsWith(QLatin1String("CHAR")) ||
        decl.startsWith(QLatin1String("TEXT"))) {
        if (size) {
            const qsizetype open = decl.indexOf(QLatin1Char('('));
            *size = open > 0 ? decl.mid(open + 1).chopped(1).toInt() : 255;
        }
        return TFieldType::String;
    }
    return TFieldType::Float;
}

bool TSqliteRows::read(int column, TFieldType type, TRecordValues &into, int slot, bool storedAmount) const
{
    const int stored = sqlite3_column_type(m_statement, column);
    if (stored == SQLITE_NULL) {
        into.setNull(slot);
        return true;
    }
    switch (type) {
    case TFieldType::Float: {
        double v = 0;
        if (stored == SQLITE_FLOAT)
            v = sqlite3_column_double(m_statement, column);
        else if (stored == SQLITE_INTEGER)
            v = double(sqlite3_column_int64(m_statement, column));
        else
            break;
        if (storedAmount ? !FieldText::fitsAmount(v) : !std::isfinite(v))
            break;
        into.setDouble(slot, v);
        return true;
    }
    case TFieldType::Integer:
    case TFieldType::AutoInc: {
        qint64 v = 0;
        if (stored == SQLITE_INTEGER) {
            v = sqlite3_column_int64(m_statement, column);
        } else if (stored == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(m_statement, column);
            if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d))
                break;
            v = qint64(d);
        } else {
            break;
        }
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            break;
        into.setInt(slot, v);
        return true;
    }
    case TFieldType::Date:
        if (stored == SQLITE_TEXT)
            into.setDate(slot, StoredDate::day(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                                               sqlite3_column_bytes(m_statement, column)));
        else
            into.setNull(slot);  // a number or a blob names no day
        return true;
    case TFieldType::String: {
        if (stored == SQLITE_BLOB)
            break;
        const char *s = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        into.setText(slot, s, sqlite3_column_bytes(m_statement, column));
        return true;
    }
    }
    into.setNull(slot);
    return false;
}

QString TSqliteRows::storedText(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return QStringLiteral("null");
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return FieldText::formatGeneral(sqlite3_column_double(m_statement, column), TFormatSettings());
    case SQLITE_BLOB:
        return QStringLiteral("a binary value of %1 bytes").arg(sqlite3_column_bytes(m_statement, column));
    default: {
        const char *s = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        QString text = QString::fromUtf8(s, sqlite3_column_bytes(m_statement, column));
        if (text.size() > 40)
            text = text.left(40) + QStringLiteral("...");
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    }
}

struct TCheckProgress
{
    const TEngineBackend::TProgress &progress;
    qint64 total;
    qint64 done = 0;
};

int checkProgressed(void *context)
{
    auto *p = static_cast<TCheckProgress *>(context);
    p->done += StepsPerCall;
    // The estimate may fall short: the bar then waits near its end.
    p->progress(std::min(p->done, p->total - p->total / 100), p->total);
    return 0;
}

} // namespace

TSqliteBackend::TSqliteBackend(QString file, QString connection)
    : m_file(std::move(file)), m_connection(std::move(connection))
{
}

TSqliteBackend::~TSqliteBackend()
{
    for (sqlite3_stmt *st : std::as_const(m_readStatements))
        sqlite3_finalize(st);
    m_readStatements.clear();
    clearPrepared();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::unique_ptr<TSqliteBackend> TSqliteBackend::openAlias(const QString &alias, const QString &folder,
                                                          const QString &connection)
{
    if (!QFileInfo(folder).isDir())
        throw EDatabaseError(QStringLiteral("The folder of database alias %1 does not exist: %2").arg(alias, folder));
    const QString file = EngineConfig::databaseFile(folder);
    if (!QFileInfo::exists(file))
        throw EDatabaseError(
            QStringLiteral("The database of alias %1 does not exist: %2 (create it with ardentry-db create)")
                .arg(alias, file));

    // A restore that holds the books alone is waited for like a busy
    // database. A folder that cannot hold the lock file cannot be restored
    // into either, so the books are opened without it.
    std::unique_ptr<TBooksLock> lock;
    try {
        lock = TBooksLock::take(file, TBooksLock::Mode::Shared, BusyTimeoutMs);
        if (!lock)
            throw EDatabaseError(
                QStringLiteral("Cannot open the database %1: a restore is replacing it; try again later").arg(file));
    } catch (const EDatabaseError &) {
        if (QFileInfo::exists(TBooksLock::lockFile(file)) || QFileInfo(QFileInfo(file).absolutePath()).isWritable())
            throw;
    }
    std::unique_ptr<TSqliteBackend> d = open(file, connection, false);
    d->m_lock = std::move(lock);
    return d;
}

std::unique_ptr<TSqliteBackend> TSqliteBackend::open(const QString &file, const QString &connection, bool readOnly)
{
    // SQLite cannot open a folder and says only that it cannot open the
    // file, which its codes share with a folder that cannot be written.
    if (QFileInfo(file).isDir())
        throw EDatabaseError(QStringLiteral("Cannot open the database %1: it is a folder, not a database file").arg(file));
    std::unique_ptr<TSqliteBackend> d(new TSqliteBackend(file, connection));
    QSqlDatabase db = connectTo(connection, file, readOnly);
    if (!db.open())
        throw EDatabaseError(QStringLiteral("Cannot open the database %1: %2").arg(file, messageFor(db.lastError())));
    // Reading the schema is the first access that touches the file's
    // contents, so this is where a file that is not a database shows.
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            throw EDatabaseError(QStringLiteral("Cannot open the database %1: %2")
                                     .arg(file, messageFor(probe.lastError())));
    }
    const QVariant h = db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        d->m_handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!d->m_handle)
        throw EDatabaseError(QStringLiteral("Cannot open the database %1: no SQLite handle").arg(file));
    applyConnectionSettings(d->m_handle);
    sqlite3_update_hook(d->m_handle, &TSqliteBackend::rowChanged, d.get());
    sqlite3_rollback_hook(d->m_handle, &TSqliteBackend::rolledBack, d.get());
    return d;
}

std::unique_ptr<TSqliteBackend> TSqliteBackend::openFile(const QString &file, bool readOnly, const QString &connection)
{
    if (!QFileInfo::exists(file))
        throw EDatabaseError(QStringLiteral("The database %1 does not exist").arg(file));
    return open(file, connection, readOnly);
}

void TSqliteBackend::applyConnectionSettings(sqlite3 *db)
{
    // A double-quoted name that matches no column must be an error, not a
    // string literal: a table that lacks a column would otherwise read the
    // column's name as its value.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    SqlFunctions::install(db);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
    // A year of a journal's index and rows fits in this, so walking the
    // same period again (every Summary refresh does) reads no page twice.
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
}

void TSqliteBackend::createBooks(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw EDatabaseError(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QString file = EngineConfig::databaseFile(folder);
    if (QFileInfo::exists(file))
        throw EDatabaseError(QStringLiteral("A database already exists: %1").arg(file));

    const QString connection = QStringLiteral("ardentry-engine-create:") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (!db.open()) {
            const QString error = messageFor(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            throw EDatabaseError(QStringLiteral("Cannot create the database %1: %2").arg(file, error));
        }
        QSqlQuery q(db);
        bool ok = q.exec(QStringLiteral("PRAGMA synchronous = FULL")) && db.transaction();
        // The kept balances follow the transactions' table at once: what
        // is made last ends the file, and a file cut short then loses an
        // index, which a repair rebuilds, rather than the schema's text.
        QStringList statements = EngineCatalog::createStatements();
        qsizetype at = 0;
        while (at < statements.size() && !statements.at(at).startsWith(QStringLiteral("CREATE TABLE \"AccTrans\" (")))
            ++at;
        at = qMin(at + 1, statements.size());
        for (const QString &k : keptBalancesDefinition())
            statements.insert(at++, k);
        // The history's tables with them; its triggers, which name every
        // table, once the tables are there, and before the last indexes,
        // whose pages then still end the file (the triggers' text fills
        // pages of the schema).
        qsizetype triggersAt = 0;
        while (triggersAt < statements.size() &&
               !statements.at(triggersAt).startsWith(QStringLiteral("CREATE INDEX \"AccTrans_Account\"")))
            ++triggersAt;
        for (const QString &h : historyDefinition()) {
            if (h.startsWith(QLatin1String("CREATE TRIGGER")) || h.startsWith(QLatin1String("DROP TRIGGER"))) {
                statements.insert(triggersAt++, h);
            } else {
                statements.insert(at++, h);
                ++triggersAt;
            }
        }
        for (const QString &stmt : statements) {
            if (!ok)
                break;
            ok = q.exec(stmt);
        }
        const QString error = ok ? QString() : messageFor(q.lastError().isValid() ? q.lastError() : db.lastError());
        if (ok)
            ok = db.commit();
        else
            db.rollback();
        db.close();
        if (!ok) {
            QSqlDatabase::removeDatabase(connection);
            QFile::remove(file);
            throw EDatabaseError(QStringLiteral("Cannot create the tables in %1: %2").arg(file, error));
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

QSqlDatabase TSqliteBackend::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QString TSqliteBackend::errorMessage(const QSqlError &error, const QString &) const
{
    return messageFor(error);
}

std::unique_ptr<TBackendRows> TSqliteBackend::read(const QString &sql, const QVariantList &params)
{
    return std::make_unique<TSqliteRows>(m_handle, readStatement(sql), params);
}

void TSqliteBackend::execute(const QString &sql)
{
    QSqlQuery q(database());
    if (!q.exec(sql))
        throw EDatabaseError(messageFor(q.lastError()));
}

QList<QByteArray> TSqliteBackend::tablesRead(const QString &sql)
{
    return m_statementTables.value(sql);
}

sqlite3_stmt *TSqliteBackend::readStatement(const QString &sql)
{
    auto it = m_readStatements.constFind(sql);
    if (it != m_readStatements.cend())
        return *it;
    sqlite3_stmt *st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // SQLite names every table the statement reads while preparing it (with
    // an empty column name for one it only counts).
    QList<QByteArray> tables;
    sqlite3_set_authorizer(
        m_handle,
        [](void *into, int action, const char *table, const char *, const char *, const char *) {
            if (action == SQLITE_READ && table) {
                auto *list = static_cast<QList<QByteArray> *>(into);
                const QByteArray name = QByteArray(table).toLower();
                if (!list->contains(name))
                    list->append(name);
            }
            return SQLITE_OK;
        },
        &tables);
    const int rc = sqlite3_prepare_v3(m_handle, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                      nullptr);
    sqlite3_set_authorizer(m_handle, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw EDatabaseError(messageFor(sqlite3_extended_errcode(m_handle), QString::fromUtf8(sqlite3_errmsg(m_handle))));
    }
    m_readStatements.insert(sql, st);
    m_statementTables.insert(sql, tables);
    return st;
}

qint64 TSqliteBackend::insertRow(const QString &sql, const QVariantList &params, const QString &)
{
    QSqlQuery &q = prepared(sql);
    exec(q, params);
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
    return id;
}

qint64 TSqliteBackend::changeRows(const QString &sql, const QVariantList &params)
{
    QSqlQuery &q = prepared(sql);
    exec(q, params);
    const qint64 n = q.numRowsAffected();
    q.finish();
    return n;
}

qint64 TSqliteBackend::identityHighWater(const TTableDef &table)
{
    // AUTOINCREMENT keeps the highest identity ever given in sqlite_sequence.
    auto q = read(QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?), 0),"
                                 " coalesce((SELECT max(%1) FROM %2), 0))")
                      .arg(EngineCatalog::quoted(table.identityColumn()), EngineCatalog::quoted(table.name)),
                  {table.name});
    return q->next() ? q->toInt64(0) : 0;
}

void TSqliteBackend::raiseIdentity(const TTableDef &table, qint64 atLeast, const TWrite &write)
{
    if (atLeast <= identityHighWater(table))
        return;
    const QVariantList params = {atLeast, table.name};
    if (write(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"), params) == 0)
        write(QStringLiteral("INSERT INTO sqlite_sequence (seq, name) VALUES (?, ?)"), params);
}

// IMMEDIATE takes the write lock now, so a busy database is reported before
// the first record is written rather than half way through.
QString TSqliteBackend::beginTransaction() const
{
    return QStringLiteral("BEGIN IMMEDIATE");
}

QString TSqliteBackend::beginSingleWrite() const
{
    return QStringLiteral("BEGIN IMMEDIATE");
}

// SQLite's deferred transaction takes its shared lock, and with it the
// moment, at its first read.
QString TSqliteBackend::beginConsistentRead() const
{
    return QStringLiteral("BEGIN");
}

void TSqliteBackend::endConsistentRead()
{
    // An error inside may have ended the transaction already.
    if (sqlite3_get_autocommit(m_handle))
        return;
    if (sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqliteBackend::rollback()
{
    QSqlQuery q(database());
    q.exec(QStringLiteral("ROLLBACK"));
}

void TSqliteBackend::rowChanged(void *self, int, const char *, const char *table, qint64)
{
    auto *db = static_cast<TSqliteBackend *>(self);
    db->m_lastChange.insert(QByteArray(table).toLower(), ++db->m_changes);
}

// A rollback undoes changes without naming them, and a result read inside
// the transaction may hold them: nothing read before it is kept.
void TSqliteBackend::rolledBack(void *self)
{
    auto *db = static_cast<TSqliteBackend *>(self);
    db->m_lastRollback = ++db->m_changes;
}

qint64 TSqliteBackend::externalVersion()
{
    auto q = read(QStringLiteral("PRAGMA data_version"), {});
    return q->next() ? q->toInt64(0) : -1;
}

TReadStamp TSqliteBackend::readStamp()
{
    return {instance(), m_changes, externalVersion(), {}};
}

bool TSqliteBackend::unchangedSince(const QString &sql, const TReadStamp &stamp)
{
    const auto tables = m_statementTables.constFind(sql);
    return tables != m_statementTables.cend() && tablesUnchangedSince(*tables, stamp);
}

bool TSqliteBackend::tablesUnchangedSince(const QList<QByteArray> &tables, const TReadStamp &stamp)
{
    if (stamp.database != instance() || stamp.external < 0 || m_lastRollback > stamp.changes ||
        externalVersion() != stamp.external)
        return false;
    for (const QByteArray &t : tables)
        if (m_lastChange.value(t, 0) > stamp.changes)
            return false;
    return true;
}

bool TSqliteBackend::hasOtherDateForms(const TTableDef &table, const QString &column,
                                       const QList<TTextRange> &ranges)
{
    QString key = table.name + QLatin1Char('\n') + column;
    for (const TTextRange &r : ranges)
        key += QLatin1Char('\n') + r.from + QLatin1Char('\t') + r.to;
    if (auto it = m_dateForms.constFind(key); it != m_dateForms.cend()) {
        const DateFormsVerdict &v = *it;
        const bool sameBooks = v.stamp.external >= 0 && m_lastRollback <= v.stamp.changes &&
                               externalVersion() == v.stamp.external;
        // Where other forms were found, a change of ours may have replaced
        // the last of them.
        if (sameBooks && (!v.otherForms || m_lastChange.value(table.name.toLower().toUtf8(), 0) <= v.stamp.changes))
            return v.otherForms;
    }
    const TReadStamp stamp = readStamp();
    const QString t = EngineCatalog::quoted(table.name);
    const QString c = EngineCatalog::quoted(column);
    // The recursion visits each distinct value once, from one index step to
    // the next, and a value is in another form when ard_day() does not give
    // it back unchanged.
    auto found = [&](const QString &firstStep, const QString &nextStep, const QVariantList &params) {
        const QString sql = QStringLiteral("WITH RECURSIVE d(v) AS (SELECT (SELECT min(%1) FROM %2 WHERE %3)"
                                           " UNION ALL SELECT (SELECT min(%1) FROM %2 WHERE %4) FROM d WHERE d.v IS NOT NULL)"
                                           " SELECT 1 FROM d WHERE d.v IS NOT NULL AND ard_day(d.v) IS NOT d.v LIMIT 1")
                                .arg(c, t, firstStep, nextStep);
        auto q = read(sql, params);
        return q->next();
    };
    bool other = false;
    if (ranges.isEmpty()) {
        other = found(c + QStringLiteral(" IS NOT NULL"), c + QStringLiteral(" > d.v"), {});
    } else {
        for (const TTextRange &r : ranges) {
            if (found(QStringLiteral("%1 >= ?1 AND %1 < ?2").arg(c), QStringLiteral("%1 > d.v AND %1 < ?2").arg(c),
                      {r.from, r.to})) {
                other = true;
                break;
            }
        }
    }
    if (m_dateForms.size() > 256)
        m_dateForms.clear();
    m_dateForms.insert(key, {other, stamp});
    return other;
}

bool TSqliteBackend::hasTable(const TTableDef &table)
{
    QSqlQuery &q = prepared(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    exec(q, {table.name});
    const bool found = q.next() && q.value(0).toInt() > 0;
    q.finish();
    return found;
}

namespace {

// SQLite's rules for the affinity a declared type gives a column.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

} // namespace

QStringList TSqliteBackend::schemaProblems(const TTableDef &table)
{
    struct Present
    {
        QString type;
        int pk = 0;
    };
    QHash<QString, Present> present;
    int keyColumns = 0;
    {
        QSqlQuery q = run(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {table.name});
        while (q.next()) {
            present.insert(q.value(0).toString().toLower(), {q.value(1).toString(), q.value(2).toInt()});
            if (q.value(2).toInt() > 0)
                ++keyColumns;
        }
    }
    QStringList problems;
    if (present.isEmpty())
        return problems;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const TColumnDef &c = table.columns.at(i);
        const auto it = present.constFind(c.name.toLower());
        if (it == present.cend()) {
            problems << QStringLiteral("Table %1 has no column %2").arg(table.fileName, c.name);
            continue;
        }
        const Affinity a = affinityOf(it->type);
        const QString declared = it->type.isEmpty() ? QStringLiteral("no type") : it->type;
        QString cannot;
        switch (c.type) {
        case TFieldType::AutoInc:
            // The engine finds a record again by it, and SQLite reports
            // changes by it: it must be the row's own key.
            if (i == 0 && (it->type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0 || it->pk != 1 ||
                           keyColumns != 1))
                problems << QStringLiteral("Column %1 of table %2 must be its INTEGER PRIMARY KEY (declared %3)")
                                .arg(c.name, table.fileName, declared);
            else if (a == Affinity::Text)
                cannot = QStringLiteral("a whole number");
            break;
        case TFieldType::Integer:
            if (a == Affinity::Text)
                cannot = QStringLiteral("a whole number");
            break;
        case TFieldType::Float:
            if (a == Affinity::Text)
                cannot = QStringLiteral("an amount");
            break;
        case TFieldType::String:
            if (a != Affinity::Text && a != Affinity::Blob)
                cannot = QStringLiteral("a text as it is typed");
            break;
        case TFieldType::Date:
            break;  // the program's own form of a date is kept as text by every affinity
        }
        if (!cannot.isEmpty())
            problems << QStringLiteral("Column %1 of table %2 is declared %3, which cannot hold %4")
                            .arg(c.name, table.fileName, declared, cannot);
    }
    return problems;
}

QString TSqliteBackend::readOnlyReason()
{
    if (sqlite3_db_readonly(m_handle, "main") == 1 || !QFileInfo(QFileInfo(m_file).absolutePath()).isWritable())
        return QStringLiteral("the database file or its folder cannot be written");
    return {};
}

void TSqliteBackend::checkReadable()
{
    auto q = read(QStringLiteral("SELECT count(*) FROM sqlite_master"), {});
    q->next();
}

void TSqliteBackend::readTableItself(const TTableDef &table)
{
    auto q = read(QStringLiteral("SELECT 1 FROM %1 NOT INDEXED LIMIT 1").arg(EngineCatalog::quoted(table.name)), {});
    q->next();
}

QString TSqliteBackend::unfitCondition(const TColumnDef &column) const
{
    const QString c = EngineCatalog::quoted(column.name);
    switch (column.type) {
    case TFieldType::Float:
        return QStringLiteral("(%1 IS NOT NULL AND NOT (typeof(%1) IN ('integer', 'real') AND abs(%1) < 1e15))").arg(c);
    case TFieldType::Integer:
    case TFieldType::AutoInc:
        return QStringLiteral("(%1 IS NOT NULL AND NOT (typeof(%1) IN ('integer', 'real') AND %1 = round(%1)"
                              " AND %1 BETWEEN -2147483648 AND 2147483647))")
            .arg(c);
    case TFieldType::String:
        return QStringLiteral("(typeof(%1) = 'blob')").arg(c);
    case TFieldType::Date:
        break;
    }
    return QStringLiteral("0");
}

QStringList TSqliteBackend::integrityFindings(const TProgress &progress)
{
    TCheckProgress p{progress, 0};
    if (progress) {
        QSqlQuery pages = run(QStringLiteral("PRAGMA page_count"), {});
        p.total = std::max<qint64>(1, (pages.next() ? pages.value(0).toLongLong() : 0) * CheckStepsPerPage);
        progress(0, p.total);
        sqlite3_progress_handler(m_handle, StepsPerCall, &checkProgressed, &p);
    }
    QStringList lines;
    try {
        QSqlQuery q = run(QStringLiteral("PRAGMA integrity_check"), {});
        while (q.next())
            lines << q.value(0).toString();
    } catch (...) {
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    if (progress)
        progress(p.total, p.total);
    return lines;
}

// A value names no day when ard_day() makes nothing of it; the distinct
// values are visited one index step at a time.
QString TSqliteBackend::undatedStatement(const QString &identity, const QString &table, const QString &column) const
{
    return QStringLiteral("WITH RECURSIVE d(v) AS (SELECT (SELECT min(%3) FROM %2 WHERE %3 IS NOT NULL)"
                          " UNION ALL SELECT (SELECT min(%3) FROM %2 WHERE %3 > d.v) FROM d"
                          " WHERE d.v IS NOT NULL)"
                          " SELECT count(*), min(%1) FROM %2 WHERE %3 IN"
                          " (SELECT v FROM d WHERE v IS NOT NULL AND ard_day(v) IS NULL)")
        .arg(identity, table, column);
}

QString TSqliteBackend::storedDateStatement(const QString &identity, const QString &table,
                                            const QString &column) const
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, identity);
}

QString TSqliteBackend::messageFor(int code, const QString &text)
{
    return messageFor(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)));
}

QString TSqliteBackend::messageFor(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QString code = error.nativeErrorCode();
    // SQLite's primary code 19 is a constraint; its extended 2067 and 1555
    // are a unique or primary key that already holds the value.
    if (text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive) || code == QLatin1String("2067") ||
        code == QLatin1String("1555"))
        return QStringLiteral("Key violation: another record already has this key (%1)").arg(text);
    if (code == QLatin1String("5") || text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive))
        return QStringLiteral("The database is locked by another program; try again later");
    // A write that cannot create its rollback journal (14, "unable to open
    // database file") meets a folder that cannot be written to.
    if (code == QLatin1String("8") || code == QLatin1String("14") ||
        text.contains(QLatin1String("readonly"), Qt::CaseInsensitive))
        return QStringLiteral("The database cannot be written: it or its folder is read-only");
    // A table another program dropped while this one runs: named as the
    // program opens it, the way opening names a missing table.
    static const QLatin1String noSuchTable("no such table: ");
    if (text.startsWith(noSuchTable)) {
        const QString name = text.mid(noSuchTable.size()).trimmed();
        const TTableDef *table = EngineCatalog::find(name);
        return QStringLiteral("Table does not exist: %1").arg(table ? table->fileName : name);
    }
    return text.trimmed();
}

// ---- balances kept by the books ---------------------------------------------

namespace {

// Each trigger is kept short: the books' schema is read by every program
// that opens them, and a trigger is stored as its text. A record is taken
// into its account's totals (sign 1) or out of them (sign -1) by one
// trigger when the program could read its account and amounts, and counted
// as unfit by another when it could not.
struct TKeptBalanceTrigger
{
    const char *name;
    const char *event;  // the event, after AFTER
    const char *row;    // new or old
    int sign;
};

const TKeptBalanceTrigger KeptBalanceTriggers[] = {
    {"ard_balances_insert", "INSERT", "new", 1},
    {"ard_balances_delete", "DELETE", "old", -1},
    {"ard_balances_update_old", "UPDATE OF AccID, Increase, Decrease", "old", -1},
    {"ard_balances_update_new", "UPDATE OF AccID, Increase, Decrease", "new", 1},
};

// True for a record whose account and amounts the program reads.
QString fitRow(const QString &row)
{
    const auto amount = [&row](const char *column) {
        const QString v = row + QLatin1Char('.') + QLatin1String(column);
        return QStringLiteral("(%1 IS NULL OR typeof(%1) IN ('integer','real') AND %1 > -1e15 AND %1 < 1e15)").arg(v);
    };
    return QStringLiteral("(%1.AccID IS NULL OR typeof(%1.AccID) = 'integer' AND %1.AccID BETWEEN -2147483648 AND "
                          "2147483647) AND %2 AND %3")
        .arg(row, amount("Increase"), amount("Decrease"));
}

// Adds the account's row where there is none. INSERT OR IGNORE would take
// the conflict rule of the statement that fired the trigger (an INSERT OR
// REPLACE would empty the row).
QString ensureRow(const QString &key, const QString &account)
{
    return QStringLiteral("INSERT INTO ard_balances (AccKey,AccID,Records,Increases,Increase,IncreaseC,Decreases,"
                          "Decrease,DecreaseC,Unfit) SELECT %1,%2,0,0,0.0,0.0,0,0.0,0.0,0"
                          " WHERE NOT EXISTS (SELECT 1 FROM ard_balances WHERE AccKey = %1);")
        .arg(key, account);
}

QString fitTrigger(const TKeptBalanceTrigger &t)
{
    const QString row = QString::fromLatin1(t.row);
    const QString s = QString::number(t.sign);
    const QString key = QStringLiteral("coalesce(%1.AccID, %2)").arg(row).arg(EngineCatalog::NoAccountKey);
    // One total: its count's step d and the value x added, then the new sum
    // and compensation from the row's values before the update.
    const auto total = [&](const QString &column) {
        const QString d = QStringLiteral("(%1.%2 IS NOT NULL)*%3").arg(row, column, s);
        const QString x = QStringLiteral("coalesce(CAST(%1.%2 AS REAL),0.0)*%3").arg(row, column, s);
        return QStringLiteral("%1s=%1s+%2,%1=CASE WHEN %1s+%2=0 THEN 0.0 ELSE %1+%3 END,"
                              "%1C=CASE WHEN %1s+%2=0 THEN 0.0 WHEN abs(%1)>=abs(%3) THEN %1C+(%1-(%1+%3)+%3)"
                              " ELSE %1C+(%3-(%1+%3)+%1) END")
            .arg(column, d, x);
    };
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON AccTrans WHEN %3 BEGIN %4"
                          " UPDATE ard_balances SET Records=Records+%5,%6,%7 WHERE AccKey=%8; END")
        .arg(QString::fromLatin1(t.name), QString::fromLatin1(t.event), fitRow(row),
             ensureRow(key, row + QStringLiteral(".AccID")), s, total(QStringLiteral("Increase")),
             total(QStringLiteral("Decrease")), key);
}

QString unfitTrigger(const TKeptBalanceTrigger &t)
{
    const QString row = QString::fromLatin1(t.row);
    const QString account = QStringLiteral("CASE WHEN typeof(%1.AccID)='integer' AND %1.AccID BETWEEN -2147483648 AND"
                                           " 2147483647 THEN %1.AccID END")
                                .arg(row);
    const QString key = QStringLiteral("(CASE WHEN %1.AccID IS NULL THEN %2 ELSE coalesce(%3,%4) END)")
                            .arg(row)
                            .arg(EngineCatalog::NoAccountKey)
                            .arg(account)
                            .arg(EngineCatalog::UnreadableAccountKey);
    return QStringLiteral("CREATE TRIGGER %1_unfit AFTER %2 ON AccTrans WHEN NOT (%3) BEGIN %4"
                          " UPDATE ard_balances SET Records=Records+%5,Unfit=Unfit+%5 WHERE AccKey=%6; END")
        .arg(QString::fromLatin1(t.name), QString::fromLatin1(t.event), fitRow(row),
             ensureRow(key, account), QString::number(t.sign), key);
}

QStringList keptBalanceTriggerNames()
{
    QStringList out;
    for (const TKeptBalanceTrigger &t : KeptBalanceTriggers)
        out << QString::fromLatin1(t.name) << QString::fromLatin1(t.name) + QStringLiteral("_unfit");
    return out;
}

} // namespace

QStringList TSqliteBackend::keptBalancesStatements() const
{
    return keptBalancesDefinition();
}

QStringList TSqliteBackend::keptBalancesDefinition()
{
    QStringList out{QStringLiteral("CREATE TABLE ard_balances (AccKey INTEGER PRIMARY KEY, AccID INTEGER,"
                                   " Records INTEGER NOT NULL, Increases INTEGER NOT NULL, Increase REAL NOT NULL,"
                                   " IncreaseC REAL NOT NULL, Decreases INTEGER NOT NULL, Decrease REAL NOT NULL,"
                                   " DecreaseC REAL NOT NULL, Unfit INTEGER NOT NULL)")};
    for (const TKeptBalanceTrigger &t : KeptBalanceTriggers)
        out << fitTrigger(t) << unfitTrigger(t);
    return out;
}

QStringList TSqliteBackend::dropKeptBalancesStatements() const
{
    QStringList out;
    for (const QString &t : keptBalanceTriggerNames())
        out << QStringLiteral("DROP TRIGGER IF EXISTS ") + t;
    out << QStringLiteral("DROP TABLE IF EXISTS ard_balances");
    return out;
}

bool TSqliteBackend::keptBalancesInForce()
{
    // SQLite has no disabled triggers: present is in force.
    const QStringList names = keptBalanceTriggerNames();
    QVariantList params;
    QStringList marks;
    for (const QString &n : names) {
        params << n;
        marks << QStringLiteral("?");
    }
    auto rows = read(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'ard_balances')"
                                    " OR (type = 'trigger' AND tbl_name = 'AccTrans' COLLATE NOCASE AND name IN (%1))")
                         .arg(marks.join(QLatin1Char(','))),
                     params);
    return rows->next() && rows->toInt64(0) == 1 + names.size();
}
