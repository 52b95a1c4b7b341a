/*
 * Runs the books on a PostgreSQL server: Qt's QPSQL driver opens the connection, and statements
 * then go straight through the libpq handle taken from it. connect applies the session settings
 * and learns the oids and column numbers of the catalog's tables, with which TPgRows names and
 * types result columns and converts each value into a TRecordValues slot. Each statement text is
 * prepared once per session and run with text parameters; a lost connection is reset before the
 * next statement unless a transaction was open. Change stamps kept by triggers in ard_changes tell
 * whether earlier reads still hold, and createStatements lays out new books.
 */
#include "PgBackend.h"

#include "EDatabaseError.h"
#include "EngineConfig.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "RecordValues.h"
#include "StoredDate.h"

#include <QDate>
#include <QTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVarLengthArray>
#include <cmath>
#include <cstdlib>
#include <libpq-fe.h>
#include <limits>

namespace {

// How long a server may take: to accept a connection, to run one statement,
// to let a lock go. Past them the user gets a message, never a frozen window.
constexpr int ConnectTimeoutS = 5;
// Also the limit on how long a transaction may stay open with nothing running (sessionSettings).
constexpr int StatementTimeoutMs = 60000;
constexpr int LockTimeoutMs = 5000;  // as long as a busy SQLite file is waited for
// How long change stamps read once serve every check of a step.
constexpr qint64 StampsLifeMs = 500;

// PostgreSQL's type identities (pg_type.oid) that the books use.
constexpr Oid Int2Oid = 21, Int4Oid = 23, Int8Oid = 20, Float4Oid = 700, Float8Oid = 701, NumericOid = 1700,
              DateOid = 1082, VarcharOid = 1043, TextOid = 25, BpcharOid = 1042;

// The statement with libpq's numbered markers for the engine's "?" and "?N",
// leaving quoted text and names alone.
QString numberedMarkers(const QString &sql)
{
    // Bare markers are numbered in order of appearance, a numbered one keeps its number, and
    // nothing inside quotes is touched: "a = ? AND b = ?3 AND c = '?'" becomes "a = $1 AND b = $3
    // AND c = '?'".
    QString out;
    out.reserve(sql.size() + 16);
    int next = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a quote everything is copied until the same quote character comes back; a doubled
        // '' closes the quote and at once reopens it, so it is copied too.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            continue;
        }
        if (c != QLatin1Char('?')) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && sql.at(j).isDigit())
            ++j;
        out += QLatin1Char('$');
        // Digits right after the mark are its number; i jumps past them so they are not copied a
        // second time.
        if (j > i + 1) {
            out += sql.mid(i + 1, j - i - 1);
            i = j - 1;
        } else {
            out += QString::number(++next);
        }
    }
    return out;
}

QByteArray textOf(const QVariant &v)
{
    // Parameters travel as text spelled as the server reads them: a bool as 1 or 0, a double in
    // the shortest form that reads back to the same value with NaN and the infinities spelled out,
    // a date as yyyy-mm-dd, anything else as UTF-8.
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return "NaN";
        if (std::isinf(d))
            return d > 0 ? "Infinity" : "-Infinity";
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    default:
        return v.toString().toUtf8();
    }
}

QString quotedText(const QString &s)
{
    // An SQL literal with each single quote doubled: it's becomes 'it''s'.
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// A table's change stamp is kept under its name, by a trigger named after it.
QString triggerName(const TTableDef &t)
{
    // Lowercased, the same name createStatements gives the trigger and changeStamps looks for.
    return t.name.toLower() + QStringLiteral("_changed");
}

} // namespace

// ---- rows ----------------------------------------------------------------

TPgRows::TPgRows(pg_result *result, const TPgBackend &backend, const QString &sql)
    : m_result(result), m_backend(backend), m_sql(sql), m_rows(PQntuples(result))
{
}

TPgRows::~TPgRows()
{
    // The rows own their libpq result and free it here.
    PQclear(m_result);
}

bool TPgRows::next()
{
    // Once past the last row the position stays there, so further calls keep returning false.
    if (m_row >= m_rows)
        return false;
    return ++m_row < m_rows;
}

int TPgRows::columnCount() const
{
    return PQnfields(m_result);
}

QString TPgRows::columnName(int column) const
{
    // A column read straight from a catalog table takes the catalog's spelling; otherwise the name
    // the server gives, which it has folded to lower case for an unquoted name, is looked up again
    // as the statement wrote it.
    const QString origin = originColumn(column);
    const QByteArray name = PQfname(m_result, column);
    if (!origin.isEmpty() && origin.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
        return origin;
    return m_backend.spelledAsWritten(m_sql, name);
}

TFieldType TPgRows::columnType(int column, int *size) const
{
    if (size)
        *size = 0;
    // As on SQLite, only a column read straight from a table has a type of
    // its own; anything computed counts as a number.
    if (PQftable(m_result, column) == InvalidOid)
        return TFieldType::Float;
    // The server's type decides only for a table column: a whole-number type gives Integer, date
    // gives Date, the text types give String, and anything else, numeric and the float types
    // included, gives Float.
    switch (PQftype(m_result, column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return TFieldType::Integer;
    case DateOid:
        return TFieldType::Date;
    case VarcharOid:
    case TextOid:
    case BpcharOid: {
        // For varchar and bpchar the modifier is the declared length plus 4, and -1 without a
        // length: VARCHAR(40) gives 40, text or plain varchar gives 255.
        const int mod = PQfmod(m_result, column);
        if (size)
            *size = mod > 4 ? mod - 4 : 255;
        return TFieldType::String;
    }
    default:
        return TFieldType::Float;
    }
}

bool TPgRows::isNull(int column) const
{
    return PQgetisnull(m_result, m_row, column) != 0;
}

qint64 TPgRows::toInt64(int column) const
{
    // Values come as text; strtoll reads the leading digits and gives 0 for an empty or
    // non-numeric value.
    return std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10);
}

bool TPgRows::read(int column, TFieldType type, TRecordValues &into, int slot, bool storedAmount) const
{
    // Reads the current row's text form into the slot as the field kind wants it, and returns
    // false with the slot left null when the stored value cannot be that kind.
    if (PQgetisnull(m_result, m_row, column)) {
        into.setNull(slot);
        return true;
    }
    const char *text = PQgetvalue(m_result, m_row, column);
    const int bytes = PQgetlength(m_result, m_row, column);
    const Oid stored = PQftype(m_result, column);
    // Only a column of a numeric server type may fill a Float or Integer field; a number stored in
    // a text column is refused.
    const bool number = stored == Int2Oid || stored == Int4Oid || stored == Int8Oid || stored == Float4Oid ||
                        stored == Float8Oid || stored == NumericOid;
    switch (type) {
    case TFieldType::Float: {
        if (!number)
            break;
        char *end = nullptr;
        const double v = std::strtod(text, &end);
        // The whole text must parse, and the value must be finite, or pass FieldText::fitsAmount
        // when it is a stored amount.
        if (end != text + bytes || (storedAmount ? !FieldText::fitsAmount(v) : !std::isfinite(v)))
            break;
        into.setDouble(slot, v);
        return true;
    }
    case TFieldType::Integer:
    case TFieldType::AutoInc: {
        if (!number)
            break;
        char *end = nullptr;
        const double v = std::strtod(text, &end);
        // Parsed as a double so that numeric and float columns are read too, then kept only if
        // whole and within 32 bits: 12.0 becomes 12, while 12.5 or 3000000000 are refused.
        if (end != text + bytes || !(v >= -2147483648.0 && v <= 2147483647.0) || v != std::trunc(v))
            break;
        into.setInt(slot, qint64(v));
        return true;
    }
    case TFieldType::Date:
        if (stored == DateOid || stored == TextOid || stored == VarcharOid)
            into.setDate(slot, StoredDate::day(text, bytes));  // 'infinity' or a day BC names no day
        else
            into.setNull(slot);
        return true;
    case TFieldType::String:
        // Oid 17 is bytea, whose text form is an escaped encoding rather than the stored text.
        if (stored == 17)  // bytea
            break;
        into.setText(slot, text, bytes);
        return true;
    }
    // Every refused case ends here.
    into.setNull(slot);
    return false;
}

// The value as a message shows it: null as null, whole numbers as stored, other numbers in the
// general format, and anything else quoted, cut after 40 characters with ... added.
QString TPgRows::storedText(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return QStringLiteral("null");
    const QString text = QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    switch (PQftype(m_result, column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return text;
    case Float4Oid:
    case Float8Oid:
    case NumericOid: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? FieldText::formatGeneral(d, TFormatSettings()) : text;
    }
    default:
        return quotedText(text.size() > 40 ? text.left(40) + QStringLiteral("...") : text);
    }
}

QString TPgRows::originTable(int column) const
{
    return m_backend.tableNameOf(PQftable(m_result, column));
}

QString TPgRows::originColumn(int column) const
{
    return m_backend.columnNameOf(PQftable(m_result, column), PQftablecol(m_result, column));
}

// ---- the connection ------------------------------------------------------

QSqlDatabase TPgBackend::addConnection(const QString &address, const QString &connection)
{
    // Reads the address text and adds no defaults of its own.
    return addConnection(EngineConfig::readServerAddress(address), connection, {});
}

// Qt's driver quotes the user, host and database itself, but joins the
// connect options into libpq's "key=value" text as they are given (turning
// each ";" into a blank). So the options are made here, one setting at a
// time from the checked address, each value quoted as libpq reads it: no
// text of the address's reaches libpq unchecked or unquoted.
QSqlDatabase TPgBackend::addConnection(const EngineConfig::TServerAddress &address, const QString &connection,
                                       const QList<std::pair<QString, QString>> &defaults)
{
    // Host, port, user and database go through the driver's own setters, which quote them.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(address.host);
    // A port of 0 or less leaves the driver's default.
    if (address.port > 0)
        db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(address.database);
    QList<std::pair<QString, QString>> settings = address.options;
    // A default is added only when the address does not set that key, so the address's own setting
    // always wins.
    for (const auto &setting : defaults) {
        if (std::none_of(settings.cbegin(), settings.cend(),
                         [&setting](const auto &given) { return given.first == setting.first; }))
            settings.append(setting);
    }
    QStringList options;
    for (const auto &[key, value] : settings) {
        // libpq reads a quoted value with backslash escapes, so a value a'b\c is written as
        // 'a\'b\\c'.
        QString quoted = value;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        options << key + QStringLiteral("='") + quoted + QLatin1Char('\'');
    }
    db.setConnectOptions(options.join(QLatin1Char(' ')));
    return db;
}

std::unique_ptr<TPgBackend> TPgBackend::connect(const QString &address, const QString &connection)
{
    // The address is checked once; the backend keeps only its shown form, for messages.
    const EngineConfig::TServerAddress checked = EngineConfig::readServerAddress(address);
    std::unique_ptr<TPgBackend> b(new TPgBackend());
    b->m_connection = connection;
    b->m_location = EngineConfig::shownPlace(address);

    // Unless the address says otherwise: a server that vanishes without
    // closing the connection (a cable pulled) is noticed within half a
    // minute rather than never, and the server's list of sessions names the
    // program.
    QSqlDatabase db = addConnection(checked, connection,
                                    {{QStringLiteral("connect_timeout"), QString::number(ConnectTimeoutS)},
                                     {QStringLiteral("keepalives_idle"), QStringLiteral("10")},
                                     {QStringLiteral("keepalives_interval"), QStringLiteral("5")},
                                     {QStringLiteral("keepalives_count"), QStringLiteral("3")},
                                     {QStringLiteral("tcp_user_timeout"), QStringLiteral("30000")},
                                     {QStringLiteral("application_name"), QStringLiteral("Ardentry")}});
    // An invalid handle means the QPSQL driver could not be loaded.
    if (!db.isValid()) {
        // The local copy is dropped before removeDatabase so that no handle to the connection is
        // still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw EDatabaseError(QStringLiteral("Cannot connect to the database server %1: Qt's PostgreSQL driver "
                                            "(QPSQL) is not installed")
                                 .arg(b->m_location));
    }
    if (!db.open()) {
        // The server's own text when there is one, else Qt's.
        const QString error = db.lastError().databaseText().trimmed().isEmpty() ? db.lastError().text()
                                                                                 : db.lastError().databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw EDatabaseError(QStringLiteral("Cannot connect to the database server %1: %2")
                                 .arg(b->m_location, error.simplified()));
    }
    // QPSQL's handle holds the PGconn pointer; the type name is checked under either spelling of
    // the type before the cast.
    const QVariant h = db.driver()->handle();
    if (h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
        b->m_conn = *static_cast<pg_conn *const *>(h.constData());
    // Throwing here destroys b, whose destructor closes and removes the connection already opened.
    if (!b->m_conn)
        throw EDatabaseError(QStringLiteral("Cannot connect to the database server %1: no connection handle (%2)")
                                 .arg(b->m_location, QString::fromLatin1(h.typeName())));
    // Session settings come first so that the catalog is read as UTF-8 text; the catalog maps must
    // be filled before any TPgRows names a column.
    b->setUpSession();
    b->learnCatalog();
    return b;
}

QStringList TPgBackend::sessionSettings()
{
    // Applied at connect and again after every reset, since a new session starts from the server's
    // defaults.
    return {QStringLiteral("SET statement_timeout = %1").arg(StatementTimeoutMs),
            QStringLiteral("SET lock_timeout = %1").arg(LockTimeoutMs),
            QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(StatementTimeoutMs),
            QStringLiteral("SET DateStyle = 'ISO, YMD'"), QStringLiteral("SET client_encoding = 'UTF8'"),
            // The history marks what this session changes as made by the
            // program, not outside it.
            QStringLiteral("SET ardentry.desk = 'Ardentry'")};
}

// Each setting goes through command, so a failing one throws and stops the connect or reconnect.
void TPgBackend::setUpSession()
{
    for (const QString &s : sessionSettings())
        command(s);
}

// A connection the server dropped (a restart, a network fault) has already
// been reported by the statement that met it; the next statement connects
// again, unless a transaction was open: what it held is gone, and only its
// end may say so.
void TPgBackend::reconnectIfLost()
{
    // A missing handle is reported as connection state 08003, which messageFor words as a lost
    // connection.
    if (!m_conn)
        throw EDatabaseError(messageFor("08003", QStringLiteral("no connection to the server")));
    // With a transaction open nothing is reset: the statement fails on the dead connection, and
    // COMMIT or ROLLBACK in command reports the loss.
    if (PQstatus(m_conn) == CONNECTION_OK || m_inTransaction)
        return;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw EDatabaseError(messageFor("08006", QString::fromUtf8(PQerrorMessage(m_conn))));
    // A reset session has forgotten its prepared statements, so their names are dropped and
    // prepared again on next use, and the session settings are applied anew.
    m_statements.clear();
    setUpSession();
}

TPgBackend::~TPgBackend()
{
    // The driver owns the PGconn and frees it on close, so the raw pointer is dropped first; the
    // inner scope lets the copy of the database go before removeDatabase.
    clearPrepared();
    m_conn = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// The Qt handle by connection name, without opening it if it is closed.
QSqlDatabase TPgBackend::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void TPgBackend::learnCatalog()
{
    // Fills two maps from the server's catalog: table oid to the catalog's table name, and oid
    // with column number to the catalog's column name, falling back to the server's name for a
    // column the catalog does not list.
    QStringList names;
    for (const TTableDef &t : EngineCatalog::tables())
        names << t.name.toLower();
    // to_regclass gives null for a name with no table, so tables missing from the server simply
    // yield no rows.
    auto rows = query(QStringLiteral("SELECT c.oid, c.relname, a.attnum, a.attname FROM pg_class c"
                                     " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
                                     " WHERE c.oid = ANY (ARRAY(SELECT to_regclass(quote_ident(n))"
                                     " FROM unnest(string_to_array(?, ',')) AS n))"),
                      {names.join(QLatin1Char(','))});
    while (rows->next()) {
        const unsigned int oid = unsigned(rows->toInt64(0));
        TRecordValues v;
        v.resize(2);
        rows->read(1, TFieldType::String, v, 0);
        rows->read(3, TFieldType::String, v, 1);
        const TTableDef *t = EngineCatalog::find(v.value(0).toString());
        if (!t)
            continue;
        m_tables.insert(oid, t->name);
        const TColumnDef *c = t->column(v.value(1).toString());
        // Column numbers stay below 1600, so the oid shifted 16 bits left with the number in the
        // low bits is a unique key: oid 16384 and column 3 give 1073741827.
        m_columns.insert(quint64(oid) << 16 | quint64(rows->toInt64(2)), c ? c->name : v.value(1).toString());
    }
}

// Empty for an oid the catalog does not hold, InvalidOid included.
QString TPgBackend::tableNameOf(unsigned int oid) const
{
    return m_tables.value(oid);
}

QString TPgBackend::columnNameOf(unsigned int oid, int attnum) const
{
    // A computed column reports column 0 and a system column a negative number; neither names a
    // column here.
    return attnum > 0 ? m_columns.value(quint64(oid) << 16 | quint64(attnum)) : QString();
}

QString TPgBackend::spelledAsWritten(const QString &sql, const QByteArray &name) const
{
    // A name a catalog table knows takes the catalog's spelling; otherwise the first whole-word
    // occurrence in the statement, so a result named Total in SELECT sum(amount) AS Total comes
    // back as Total rather than total.
    const QString n = QString::fromUtf8(name);
    for (const TTableDef &t : EngineCatalog::tables())
        if (const TColumnDef *c = t.column(n))
            return c->name;
    for (qsizetype at = sql.indexOf(n, 0, Qt::CaseInsensitive); at >= 0;
         at = sql.indexOf(n, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + n.size();
        // A match counts only with no letter, digit or underscore on either side.
        if ((at == 0 || !isWordChar(sql.at(at - 1))) && (end >= sql.size() || !isWordChar(sql.at(end))))
            return sql.mid(at, n.size());
    }
    return n;
}

pg_result *TPgBackend::execute(const QString &sql, const QVariantList &params)
{
    // Builds the message from the result's SQLSTATE and primary text, or from the connection's
    // error when there is none, and frees the result.
    auto failure = [this, &sql](pg_result *r) {
        const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
        QString text = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
        if (text.isEmpty())
            text = QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
        PQclear(r);
        return EDatabaseError(messageFor(state, text, sql));
    };
    reconnectIfLost();
    // Statements are prepared once per exact text and session and found again by that text; the
    // next name is ard_ followed by one more than the count prepared so far.
    auto name = m_statements.constFind(sql);
    if (name == m_statements.cend()) {
        const QByteArray id = "ard_" + QByteArray::number(m_statements.size() + 1);
        ++m_roundTrips;
        pg_result *r = PQprepare(m_conn, id.constData(), numberedMarkers(sql).toUtf8().constData(), 0, nullptr);
        // A statement that fails to prepare is not kept, so it is prepared again on its next use.
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            throw failure(r);
        PQclear(r);
        name = m_statements.insert(sql, id);
    }
    // Null parameters go as null pointers, which the server reads as SQL NULL; the texts stay in
    // the list until the call so the pointers remain valid, and with no types given the server
    // infers each parameter's type.
    QList<QByteArray> texts;
    texts.reserve(params.size());
    QVarLengthArray<const char *, 16> values;
    for (const QVariant &v : params) {
        if (!v.isValid() || v.isNull()) {
            texts.append(QByteArray());
            values.append(nullptr);
        } else {
            texts.append(textOf(v));
            values.append(texts.constLast().constData());
        }
    }
    // Anything but a SELECT may write, so the change stamps read earlier are no longer trusted.
    if (!sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        m_stampsRead.invalidate();
    ++m_roundTrips;
    pg_result *r = PQexecPrepared(m_conn, name->constData(), int(values.size()), values.constData(), nullptr,
                                  nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // A result with rows or a finished command goes to the caller, who frees it; any other status
    // throws.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw failure(r);
    return r;
}

std::unique_ptr<TPgRows> TPgBackend::query(const QString &sql, const QVariantList &params)
{
    // The rows take over the result.
    return std::make_unique<TPgRows>(execute(sql, params), *this, sql);
}

std::unique_ptr<TBackendRows> TPgBackend::read(const QString &sql, const QVariantList &params)
{
    return query(sql, params);
}

void TPgBackend::execute(const QString &sql)
{
    command(sql);
}

qint64 TPgBackend::command(const QString &sql, const QVariantList &params)
{
    // Statements with no parameters and no markers go through PQexec: transaction control, set-up,
    // and every statement of createStatements.
    if (params.isEmpty() && !sql.contains(QLatin1Char('?'))) {
        // Set-up and transaction control: not worth a prepared statement.
        const bool ending = sql == QLatin1String("COMMIT") || sql == QLatin1String("ROLLBACK");
        // A connection lost inside a transaction took its changes with it: COMMIT or ROLLBACK then
        // reports that nothing was stored and clears the flag, so the next statement may
        // reconnect.
        if (ending && m_inTransaction && PQstatus(m_conn) != CONNECTION_OK) {
            m_inTransaction = false;
            throw EDatabaseError(messageFor("08006", QStringLiteral("the transaction was not stored")));
        }
        reconnectIfLost();
        m_stampsRead.invalidate();
        ++m_roundTrips;
        pg_result *r = PQexec(m_conn, sql.toUtf8().constData());
        // The flag is cleared whether the end succeeded or not.
        if (ending)
            m_inTransaction = false;
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
            QString text = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
            if (text.isEmpty())
                text = QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
            PQclear(r);
            throw EDatabaseError(messageFor(state, text, sql));
        }
        // PQcmdTuples is the count of rows a command touched, and empty for other statements,
        // which reads as 0.
        const qint64 n = QByteArray(PQcmdTuples(r)).toLongLong();
        PQclear(r);
        // Both plain BEGIN and the consistent-read BEGIN ... READ ONLY mark a transaction open.
        if (sql.startsWith(QLatin1String("BEGIN")))
            m_inTransaction = true;
        return n;
    }
    pg_result *r = execute(sql, params);
    const qint64 n = QByteArray(PQcmdTuples(r)).toLongLong();
    PQclear(r);
    return n;
}

// The catalog tables a statement names, found by whole-word case-insensitive search and lowercased
// like the names in ard_changes; the answer is kept per statement text. SELECT * FROM AccTrans
// gives acctrans, while an occurrence inside a longer word such as AccTransX does not count.
QList<QByteArray> TPgBackend::tablesRead(const QString &sql)
{
    auto it = m_statementTables.constFind(sql);
    if (it != m_statementTables.cend())
        return *it;
    QList<QByteArray> tables;
    for (const TTableDef &t : EngineCatalog::tables()) {
        const QString n = t.name;
        for (qsizetype at = sql.indexOf(n, 0, Qt::CaseInsensitive); at >= 0;
             at = sql.indexOf(n, at + 1, Qt::CaseInsensitive)) {
            const qsizetype end = at + n.size();
            if ((at == 0 || !isWordChar(sql.at(at - 1))) && (end >= sql.size() || !isWordChar(sql.at(end)))) {
                tables.append(n.toLower().toUtf8());
                break;
            }
        }
    }
    m_statementTables.insert(sql, tables);
    return tables;
}

qint64 TPgBackend::insertRow(const QString &sql, const QVariantList &params, const QString &identityColumn)
{
    // The server returns the new row's identity; 0 when no row came back.
    auto rows = query(sql + QStringLiteral(" RETURNING ") + EngineCatalog::quoted(identityColumn), params);
    return rows->next() ? rows->toInt64(0) : 0;
}

qint64 TPgBackend::changeRows(const QString &sql, const QVariantList &params)
{
    return command(sql, params);
}

QString TPgBackend::beginTransaction() const
{
    return QStringLiteral("BEGIN");
}

QString TPgBackend::beginConsistentRead() const
{
    // A read-only snapshot: every statement until COMMIT sees the books as they were at the first
    // of them.
    return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void TPgBackend::endConsistentRead()
{
    try {
        command(QStringLiteral("COMMIT"));
    } catch (const EDatabaseError &) {
        // A lost connection has no transaction left to end.
    }
}

// Every stamp taken before this rollback has a smaller change count: with a stamp's count at 4,
// the rollback makes m_changes and m_lastRollback 5, so tablesUnchangedSince refuses that stamp,
// while a stamp with count 5 passes.
void TPgBackend::rollback()
{
    // Nothing read inside the transaction is kept past it (the hook tells
    // this on SQLite).
    m_lastRollback = ++m_changes;
    try {
        command(QStringLiteral("ROLLBACK"));
    } catch (const EDatabaseError &) {
        // A lost connection has no transaction left to undo.
    }
}

QString TPgBackend::lockingClause() const
{
    // Appended to a SELECT whose rows must stay locked until the transaction ends.
    return QStringLiteral(" FOR UPDATE");
}

TReadStamp TPgBackend::readStamp()
{
    // Taking a stamp reads the change stamps, unless ones read earlier in this step are still in
    // force.
    return {instance(), m_changes, 0, changeStamps()};
}

// Whether every catalog table the statement names is unchanged since the stamp.
bool TPgBackend::unchangedSince(const QString &sql, const TReadStamp &stamp)
{
    return tablesUnchangedSince(tablesRead(sql), stamp);
}

bool TPgBackend::tablesUnchangedSince(const QList<QByteArray> &tables, const TReadStamp &stamp)
{
    // Refused outright: a stamp from another instance, a negative external count, a rollback since
    // the stamp, or a statement that names no catalog table.
    if (stamp.database != instance() || stamp.external < 0 || m_lastRollback > stamp.changes || tables.isEmpty())
        return false;
    // A table without a stamp of its own is read afresh.
    for (const QByteArray &t : tables)
        if (!EngineCatalog::find(QString::fromUtf8(t)))
            return false;
    // Stamps are compared by position, the catalog's order both here and in the stamp; a table
    // without a stamp (-1) then, or with a different one now, is never unchanged.
    const QList<qint64> now = changeStamps();
    const QList<TTableDef> &catalog = EngineCatalog::tables();
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        if (!tables.contains(catalog.at(i).name.toLower().toUtf8()))
            continue;
        if (i >= stamp.tableStamps.size() || stamp.tableStamps.at(i) < 0 || now.at(i) != stamp.tableStamps.at(i))
            return false;
    }
    return true;
}

QList<qint64> TPgBackend::changeStamps()
{
    // Asked for once per step of the user's: the stamps read stay in force
    // until the program waits for the user again (and never longer than a
    // moment), or until this desk writes. Another desk's post shows at the
    // next step, not half way through the painting of this one.
    if (m_stampsRead.isValid() && m_stampsRead.elapsed() < StampsLifeMs)
        return m_stamps;
    // Every table starts at -1, meaning it has no stamp.
    const QList<TTableDef> &tables = EngineCatalog::tables();
    QList<qint64> stamps(tables.size(), -1);
    // Only a stamp its trigger keeps counts: a table of another program's
    // making, or whose trigger was dropped, is read afresh every time.
    auto rows = query(QStringLiteral("SELECT s.name, s.version FROM ard_changes s"
                                     " WHERE to_regclass('ard_changes') IS NOT NULL AND EXISTS (SELECT 1 FROM pg_trigger g"
                                     " WHERE g.tgrelid = to_regclass(quote_ident(s.name))"
                                     " AND g.tgname = s.name || '_changed' AND g.tgenabled <> 'D')"),
                      {});
    // Names match the catalog case-insensitively; a row for a name outside the catalog is ignored.
    while (rows->next()) {
        TRecordValues v;
        v.resize(1);
        rows->read(0, TFieldType::String, v, 0);
        for (qsizetype i = 0; i < tables.size(); ++i)
            if (tables.at(i).name.compare(v.value(0).toString(), Qt::CaseInsensitive) == 0)
                stamps[i] = rows->toInt64(1);
    }
    m_stamps = stamps;
    // The stamps stay in force for StampsLifeMs and at most until the event loop next runs, when
    // the zero timer invalidates them; tied to m_turnEnd, the timer does not fire once the backend
    // and that object are gone.
    m_stampsRead.start();
    if (!m_turnEnd)
        m_turnEnd = std::make_unique<QObject>();
    QTimer::singleShot(0, m_turnEnd.get(), [this] { m_stampsRead.invalidate(); });
    return stamps;
}

bool TPgBackend::hasTable(const TTableDef &table)
{
    // quote_ident on the lowercased name looks up exactly that table; to_regclass gives null when
    // it is missing.
    auto rows = query(QStringLiteral("SELECT CASE WHEN to_regclass(quote_ident(?)) IS NOT NULL THEN 1 ELSE 0 END"),
                      {table.name.toLower()});
    return rows->next() && rows->toInt64(0) != 0;
}

QStringList TPgBackend::schemaProblems(const TTableDef &table)
{
    // What the server declares for one column: the declared type text, the base type name, whether
    // it has an identity or a nextval default, and whether it alone is the primary key.
    struct Present
    {
        QString type;      // as declared
        QString typeName;  // the base type
        bool identity = false;
        bool key = false;
    };
    QHash<QString, Present> present;
    {
        auto rows = query(
            QStringLiteral(
                "SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typname,"
                " CASE WHEN a.attidentity <> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' THEN 1 ELSE 0 END,"
                " CASE WHEN EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary"
                " AND i.indnatts = 1 AND i.indkey[0] = a.attnum) THEN 1 ELSE 0 END"
                " FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid"
                " LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
                " WHERE a.attrelid = to_regclass(quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped"),
            {table.name.toLower()});
        while (rows->next()) {
            TRecordValues v;
            v.resize(3);
            rows->read(0, TFieldType::String, v, 0);
            rows->read(1, TFieldType::String, v, 1);
            rows->read(2, TFieldType::String, v, 2);
            present.insert(v.value(0).toString().toLower(),
                           {v.value(1).toString(), v.value(2).toString(), rows->toInt64(3) != 0, rows->toInt64(4) != 0});
        }
    }
    QStringList problems;
    // No columns means the table is not there, which is left to hasTable.
    if (present.isEmpty())
        return problems;
    static const QStringList wholeTypes = {QStringLiteral("int2"), QStringLiteral("int4"), QStringLiteral("int8")};
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const TColumnDef &c = table.columns.at(i);
        const auto it = present.constFind(c.name.toLower());
        if (it == present.cend()) {
            problems << QStringLiteral("Table %1 has no column %2").arg(table.fileName, c.name);
            continue;
        }
        const QString &t = it->typeName;
        // int2, int4 and int8 count as whole-number types.
        const bool whole = wholeTypes.contains(t);
        QString cannot;
        switch (c.type) {
        case TFieldType::AutoInc:
            // The engine finds a record again by it: it must be the table's
            // key, and given by the server.
            if (!whole || !it->identity || !it->key)
                problems << QStringLiteral("Column %1 of table %2 must be its identity primary key (declared %3)")
                                .arg(c.name, table.fileName, it->type);
            break;
        // Integer columns also accept numeric and float8; read checks each value for being whole
        // and within 32 bits.
        case TFieldType::Integer:
            if (!whole && t != QLatin1String("numeric") && t != QLatin1String("float8"))
                cannot = QStringLiteral("a whole number");
            break;
        case TFieldType::Float:
            // real keeps 24 bits: it would round the amounts stored in it.
            if (!whole && t != QLatin1String("numeric") && t != QLatin1String("float8"))
                cannot = QStringLiteral("an amount");
            break;
        case TFieldType::String:
            // character pads what is stored with blanks.
            if (t != QLatin1String("varchar") && t != QLatin1String("text"))
                cannot = QStringLiteral("a text as it is typed");
            break;
        case TFieldType::Date:
            if (t != QLatin1String("date"))
                cannot = QStringLiteral("a date");
            break;
        }
        // For example a Float column declared real, base type float4, is reported as unable to
        // hold an amount.
        if (!cannot.isEmpty())
            problems << QStringLiteral("Column %1 of table %2 is declared %3, which cannot hold %4")
                            .arg(c.name, table.fileName, it->type, cannot);
    }
    return problems;
}

QString TPgBackend::unfitCondition(const TColumnDef &column) const
{
    // An SQL condition true for a stored value the field kind cannot take; a String or Date column
    // has none. 2.5 in an Integer column fails trunc(2.5) = 2.5, and 2e15 in a Float column fails
    // the bound.
    const QString c = EngineCatalog::quoted(column.name);
    switch (column.type) {
    case TFieldType::Float:
        // NaN is greater than every number, so it fails the bound too.
        return QStringLiteral("(%1 IS NOT NULL AND NOT (abs(%1) < 1e15))").arg(c);
    case TFieldType::Integer:
    case TFieldType::AutoInc:
        return QStringLiteral("(%1 IS NOT NULL AND NOT (%1 BETWEEN -2147483648 AND 2147483647 AND %1 = trunc(%1)))")
            .arg(c);
    case TFieldType::String:
    case TFieldType::Date:
        break;
    }
    return QStringLiteral("FALSE");
}

void TPgBackend::checkReadable()
{
    // A round trip that throws if the server cannot be reached or answered.
    command(QStringLiteral("SELECT 1"));
}

QString TPgBackend::undatedStatement(const QString &identity, const QString &table, const QString &column) const
{
    // Counts the dates outside years 1 to 9999 and gives the smallest identity among them.
    return QStringLiteral("SELECT count(*), min(%1) FROM %2 WHERE %3 < DATE '0001-01-01' OR"
                          " %3 > DATE '9999-12-31'")
        .arg(identity, table, column);
}

QString TPgBackend::storedDateStatement(const QString &identity, const QString &table, const QString &column) const
{
    // The stored date of one record, by identity, as the server spells it.
    return QStringLiteral("SELECT CAST(%1 AS text) FROM %2 WHERE %3 = ?").arg(column, table, identity);
}

QString TPgBackend::readOnlyReason()
{
    // The reason is worked out once per backend and kept; it stays empty when the books may be
    // changed.
    if (!m_readOnlyKnown) {
        QStringList names;
        for (const TTableDef &t : EngineCatalog::tables())
            names << t.name.toLower();
        // The session's default, not the transaction's: this may be asked
        // inside a read-only snapshot. A list of privileges asks whether
        // any of them is held, so each is asked on its own.
        auto rows = query(QStringLiteral("SELECT CASE WHEN pg_is_in_recovery() THEN 1"
                                         " WHEN current_setting('default_transaction_read_only') = 'on' THEN 2"
                                         " WHEN NOT coalesce(bool_and(has_table_privilege(r, 'INSERT')"
                                         " AND has_table_privilege(r, 'UPDATE') AND has_table_privilege(r, 'DELETE')),"
                                         " TRUE) THEN 3 ELSE 0 END"
                                         " FROM (SELECT to_regclass(quote_ident(n)) AS r"
                                         " FROM unnest(string_to_array(?, ',')) AS n) AS t WHERE r IS NOT NULL"),
                          {names.join(QLatin1Char(','))});
        // The aggregate gives one row even when no catalog table exists; bool_and over no rows is
        // null, coalesced to TRUE, so only a missing privilege on an existing table gives 3. 1
        // means a standby, 2 a session that defaults to read-only.
        switch (rows->next() ? rows->toInt64(0) : 0) {
        case 1:
            m_readOnlyReason = QStringLiteral("the database server %1 is a standby, which only reads").arg(m_location);
            break;
        case 2:
            m_readOnlyReason =
                QStringLiteral("the database server %1 lets the user %2 only read").arg(m_location, loginName());
            break;
        case 3:
            m_readOnlyReason = QStringLiteral("the user %1 may not change the books on the database server %2")
                                   .arg(loginName(), m_location);
            break;
        default:
            break;
        }
        m_readOnlyKnown = true;
    }
    return m_readOnlyReason;
}

QString TPgBackend::loginName() const
{
    // The login the connection holds; empty without a connection.
    return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
}

qint64 TPgBackend::identityHighWater(const TTableDef &table)
{
    // pg_get_serial_sequence gives the sequence behind an identity or serial column, already
    // quoted, or null when there is none.
    auto seq = query(QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"),
                     {EngineCatalog::quoted(table.name), table.identityColumn().toLower()});
    TRecordValues v;
    v.resize(1);
    if (!seq->next() || seq->isNull(0))
        return 0;
    seq->read(0, TFieldType::String, v, 0);
    // The sequence's name is the server's, quoted as it needs.
    auto rows = query(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %1")
                          .arg(v.value(0).toString()),
                      {});
    // Before the first nextval last_value holds the start value, so is_called separates used from
    // unused, and an unused sequence gives 0.
    return rows->next() ? rows->toInt64(0) : 0;
}

void TPgBackend::raiseIdentity(const TTableDef &table, qint64 atLeast)
{
    // Only ever raises: with a high water of 100 and atLeast 120, setval with is_called true makes
    // the next identity 121; with atLeast 90 nothing changes.
    if (atLeast <= identityHighWater(table))
        return;
    query(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?, true)"),
          {EngineCatalog::quoted(table.name), table.identityColumn().toLower(), atLeast});
}

QString TPgBackend::errorMessage(const QSqlError &error, const QString &sql) const
{
    // For errors met through Qt's driver rather than libpq; its native code is the SQLSTATE.
    return messageFor(error.nativeErrorCode().toLatin1(),
                      (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed(), sql);
}

QString TPgBackend::messageFor(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // A backend with no connection supplies the wording, so the message names no login.
    TPgBackend none;
    return none.messageFor(error.nativeErrorCode().toLatin1(), text.simplified());
}

bool TPgBackend::onlyReads(const QString &sql)
{
    // SELECT or WITH without FOR UPDATE counts as only reading.
    const QString s = sql.trimmed();
    return (s.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
            s.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive)) &&
           !s.contains(QLatin1String(" FOR UPDATE"), Qt::CaseInsensitive);
}

// Turns a SQLSTATE into the user's message: 42501 a missing privilege, 25006 a write in a
// read-only transaction, 23505 a duplicate key, 55P03, 40P01 and 40001 a lock, deadlock or
// serialization conflict, 57014 a cancelled statement such as one past the statement timeout,
// 42P01 a missing table, classes 08 and 57P a lost connection.
QString TPgBackend::messageFor(const QByteArray &state, const QString &text, const QString &sql) const
{
    // A refusal names the login and the server (the address as messages
    // show it), so that whoever keeps the server knows what to grant.
    if (state == "42501") {
        const QString login = loginName().isEmpty() ? QString() : loginName() + QLatin1Char(' ');
        // Whether the refused statement only read decides which message is shown.
        if (!sql.isEmpty() && onlyReads(sql))
            return QStringLiteral("The database cannot be read: the user %1may not read the books on the database "
                                  "server %2 (%3)")
                .arg(login, m_location, text);
        return QStringLiteral("The database cannot be written: the user %1may not change the books on the database "
                              "server %2 (%3)")
            .arg(login, m_location, text);
    }
    if (state == "25006")
        return QStringLiteral("The database cannot be written: the database server %1 lets the user %2 only read (%3)")
            .arg(m_location, loginName(), text);
    if (state == "23505")
        return QStringLiteral("Key violation: another record already has this key (%1)").arg(text);
    if (state == "55P03" || state == "40P01" || state == "40001")
        return QStringLiteral("The database is locked by another program; try again later");
    if (state == "57014")
        return QStringLiteral("The database server %1 did not finish in time; try again later").arg(m_location);
    if (state == "42P01") {
        // The server names the relation in double quotes; when that name is a catalog table, its
        // file name is shown instead.
        static const QRegularExpression relation(QStringLiteral("\"([^\"]+)\""));
        const QRegularExpressionMatch m = relation.match(text);
        const QString name = m.hasMatch() ? m.captured(1) : text;
        const TTableDef *table = EngineCatalog::find(name);
        return QStringLiteral("Table does not exist: %1").arg(table ? table->fileName : name);
    }
    // With no SQLSTATE, a connection that is not OK still counts as lost.
    if (state.startsWith("08") || state.startsWith("57P") || (state.isEmpty() && m_conn && PQstatus(m_conn) != CONNECTION_OK))
        return QStringLiteral("The connection to the database server %1 was lost: %2")
            .arg(m_location, text.simplified());
    return text.simplified();
}

// ---- creating books --------------------------------------------------------

QStringList TPgBackend::createStatements()
{
    using EngineCatalog::quoted;
    // The statements that lay out new books, run by createBooks in one transaction: the catalog's
    // tables with their unique columns and order indexes, three indexes in the order the readers
    // ask, the change stamps with their triggers, then the kept balances and the history.
    QStringList out;
    for (const TTableDef &t : EngineCatalog::tables()) {
        QStringList cols;
        for (const TColumnDef &c : t.columns) {
            QString type;
            switch (c.type) {
            case TFieldType::String:
                type = QStringLiteral("VARCHAR(%1)").arg(c.size);
                break;
            case TFieldType::Integer:
                type = QStringLiteral("INTEGER");
                break;
            case TFieldType::AutoInc:
                // BY DEFAULT: a copy of the books stores the identities it
                // brings; the sequence never gives one twice.
                type = QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
                break;
            case TFieldType::Float:
                type = QStringLiteral("DOUBLE PRECISION");
                break;
            case TFieldType::Date:
                type = QStringLiteral("DATE");
                break;
            }
            cols << quoted(c.name) + QLatin1Char(' ') + type;
        }
        for (const QString &u : t.uniqueColumns)
            cols << QStringLiteral("UNIQUE (%1)").arg(quoted(u));
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(t.name), cols.join(QStringLiteral(", ")));
        // An index by order column then identity, unless the order column is the identity already.
        if (t.orderColumn != t.identityColumn())
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4)")
                       .arg(quoted(t.name + QStringLiteral("_Order")), quoted(t.name), quoted(t.orderColumn),
                            quoted(t.identityColumn()));
    }
    // An account's history is read in SQLite's order, nulls first: an index
    // in that order gives its first screen at once, where one in the
    // server's own order (nulls last) makes it read and sort every
    // transaction of the account.
    out << QStringLiteral("CREATE INDEX acctrans_account ON acctrans (accid, docdate NULLS FIRST)");
    // The totals per type and the balances group in the same order, so the
    // server can hand out the first groups without adding up the rest.
    out << QStringLiteral("CREATE INDEX expenses_type ON expenses (exptype NULLS FIRST, docdate, amount)");
    out << QStringLiteral("CREATE INDEX acctrans_balance ON acctrans (accid NULLS FIRST, increase, decrease)");

    // One sequence serves every table, so a version number is never given twice, even across
    // tables.
    out << QStringLiteral("CREATE SEQUENCE ard_change_seq");
    out << QStringLiteral("CREATE TABLE ard_changes (name VARCHAR(63) PRIMARY KEY, version BIGINT NOT NULL)");
    // The statement-level triggers call this to give their table's row the next number;
    // changeStamps compares these numbers.
    out << QStringLiteral("CREATE FUNCTION ard_changed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                          " UPDATE ard_changes SET version = nextval('ard_change_seq') WHERE name = TG_TABLE_NAME;"
                          " RETURN NULL; END $$");
    for (const TTableDef &t : EngineCatalog::tables()) {
        // Each table starts with a row of its own, since the trigger function only updates.
        out << QStringLiteral("INSERT INTO ard_changes (name, version) VALUES ('%1', nextval('ard_change_seq'))")
                   .arg(t.name.toLower());
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2"
                              " FOR EACH STATEMENT EXECUTE FUNCTION ard_changed()")
                   .arg(triggerName(t), quoted(t.name));
    }
    out << keptBalancesDefinition();
    out << historyDefinition();
    return out;
}

// The kept balances (TEngineBackend::keptBalancesStatements). Every writer
// of AccTrans first takes the lock of AccTrans' change stamp, which its
// statement's trigger takes anyway at the end and holds to the commit:
// desks writing transactions therefore queue in one order, and two
// transfers in opposite directions cannot each hold one account's row
// while waiting for the other's. Books whose tables another program made
// may have no change stamps: their writers are not kept out of them.
QStringList TPgBackend::keptBalancesDefinition()
{
    // SET items for one running total: the count, the sum and its compensation, after Neumaier's
    // compensated summation. Every right-hand side of an UPDATE sees the row's old values, so the
    // count test uses %1s + %2, and sum and compensation go to 0 with the count. With a sum of
    // 1e16 and an amount of 1, the new sum rounds to 1e16 and the compensation gains (1e16 - 1e16)
    // + 1 = 1.
    const auto total = [](const QString &column, const QString &d, const QString &x) {
        return QStringLiteral("%1s = %1s + %2, "
                              "%1 = CASE WHEN %1s + %2 = 0 THEN 0 ELSE %1 + %3 END, "
                              "%1c = CASE WHEN %1s + %2 = 0 THEN 0 "
                              "WHEN abs(%1) >= abs(%3) THEN %1c + ((%1 - (%1 + %3)) + %3) "
                              "ELSE %1c + ((%3 - (%1 + %3)) + %1) END")
            .arg(column, d, x);
    };
    // ard_balance_step adds (sign 1) or takes back (sign -1) one transaction's increase and
    // decrease in its account's row, a null account kept under NoAccountKey. An amount outside
    // ±1e15 leaves both sums alone and counts in unfit instead; a null amount counts in neither
    // its sum nor its count. The row is made on first use, after the AccTrans stamp row is locked.
    return {
        QStringLiteral("CREATE TABLE ard_balances (acckey BIGINT PRIMARY KEY, accid INTEGER, records BIGINT NOT NULL,"
                       " increases BIGINT NOT NULL, increase DOUBLE PRECISION NOT NULL,"
                       " increasec DOUBLE PRECISION NOT NULL, decreases BIGINT NOT NULL,"
                       " decrease DOUBLE PRECISION NOT NULL, decreasec DOUBLE PRECISION NOT NULL, unfit BIGINT NOT NULL)"),
        QStringLiteral(
            "CREATE FUNCTION ard_balance_step(a_acc INTEGER, a_inc DOUBLE PRECISION, a_dec DOUBLE PRECISION, a_sign INTEGER)"
            " RETURNS void LANGUAGE plpgsql AS $$"
            " DECLARE"
            "  k BIGINT := coalesce(a_acc, %1);"
            "  fit BOOLEAN := (a_inc IS NULL OR (a_inc > -1e15 AND a_inc < 1e15))"
            "    AND (a_dec IS NULL OR (a_dec > -1e15 AND a_dec < 1e15));"
            "  di INTEGER := CASE WHEN fit AND a_inc IS NOT NULL THEN a_sign ELSE 0 END;"
            "  xi DOUBLE PRECISION := CASE WHEN fit AND a_inc IS NOT NULL THEN a_sign * a_inc ELSE 0 END;"
            "  dd INTEGER := CASE WHEN fit AND a_dec IS NOT NULL THEN a_sign ELSE 0 END;"
            "  xd DOUBLE PRECISION := CASE WHEN fit AND a_dec IS NOT NULL THEN a_sign * a_dec ELSE 0 END;"
            " BEGIN"
            "  IF to_regclass('ard_changes') IS NOT NULL THEN"
            "   PERFORM 1 FROM ard_changes WHERE name = 'acctrans' FOR UPDATE;"
            "  END IF;"
            "  INSERT INTO ard_balances (acckey, accid, records, increases, increase, increasec, decreases, decrease,"
            "   decreasec, unfit) VALUES (k, a_acc, 0, 0, 0, 0, 0, 0, 0, 0) ON CONFLICT (acckey) DO NOTHING;"
            "  UPDATE ard_balances SET records = records + a_sign,"
            "   unfit = unfit + CASE WHEN fit THEN 0 ELSE a_sign END, %2, %3 WHERE acckey = k;"
            " END $$")
            .arg(EngineCatalog::NoAccountKey)
            .arg(total(QStringLiteral("increase"), QStringLiteral("di"), QStringLiteral("xi")),
                 total(QStringLiteral("decrease"), QStringLiteral("dd"), QStringLiteral("xd"))),
        QStringLiteral("CREATE FUNCTION ard_keep_balance() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                       " IF TG_OP = 'UPDATE' OR TG_OP = 'DELETE' THEN"
                       "  PERFORM ard_balance_step(OLD.accid, OLD.increase, OLD.decrease, -1); END IF;"
                       " IF TG_OP = 'UPDATE' OR TG_OP = 'INSERT' THEN"
                       "  PERFORM ard_balance_step(NEW.accid, NEW.increase, NEW.decrease, 1); END IF;"
                       " RETURN NULL; END $$"),
        QStringLiteral("CREATE FUNCTION ard_clear_balances() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                       " DELETE FROM ard_balances; RETURN NULL; END $$"),
        QStringLiteral("CREATE TRIGGER acctrans_balance AFTER INSERT OR DELETE OR UPDATE OF accid, increase, decrease"
                       " ON acctrans FOR EACH ROW EXECUTE FUNCTION ard_keep_balance()"),
        QStringLiteral("CREATE TRIGGER acctrans_balance_truncate AFTER TRUNCATE ON acctrans"
                       " FOR EACH STATEMENT EXECUTE FUNCTION ard_clear_balances()"),
    };
}

// The same statements createStatements uses: the row trigger takes back the old row and adds the
// new one, so an update that moves a transaction to another account moves its amounts too, and
// TRUNCATE empties the balances.
QStringList TPgBackend::keptBalancesStatements() const
{
    return keptBalancesDefinition();
}

QStringList TPgBackend::dropKeptBalancesStatements() const
{
    // Triggers go before the functions they execute, which the server would otherwise refuse to
    // drop.
    return {QStringLiteral("DROP TRIGGER IF EXISTS acctrans_balance ON acctrans"),
            QStringLiteral("DROP TRIGGER IF EXISTS acctrans_balance_truncate ON acctrans"),
            QStringLiteral("DROP FUNCTION IF EXISTS ard_keep_balance()"),
            QStringLiteral("DROP FUNCTION IF EXISTS ard_clear_balances()"),
            QStringLiteral("DROP FUNCTION IF EXISTS ard_balance_step(INTEGER, DOUBLE PRECISION, DOUBLE PRECISION, INTEGER)"),
            QStringLiteral("DROP TABLE IF EXISTS ard_balances")};
}

bool TPgBackend::keptBalancesInForce()
{
    // In force only when ard_balances exists and both triggers on acctrans exist and are enabled.
    auto rows = query(QStringLiteral("SELECT CASE WHEN to_regclass('ard_balances') IS NOT NULL AND (SELECT count(*)"
                                     " FROM pg_trigger g WHERE g.tgrelid = to_regclass('acctrans') AND g.tgenabled <> 'D'"
                                     " AND g.tgname IN ('acctrans_balance', 'acctrans_balance_truncate')) = 2"
                                     " THEN 1 ELSE 0 END"),
                      {});
    return rows->next() && rows->toInt64(0) != 0;
}

void TPgBackend::createBooks(const QString &address)
{
    // Each creation gets a connection name of its own, from a counter that only grows.
    static quint64 made = 0;
    std::unique_ptr<TPgBackend> b = connect(address, QStringLiteral("ardentry-engine-create:%1").arg(++made));
    // Refuses a database that already holds any catalog table.
    for (const TTableDef &t : EngineCatalog::tables())
        if (b->hasTable(t))
            throw EDatabaseError(
                QStringLiteral("A database already exists: %1 holds the table %2").arg(b->location(), t.name));
    // All statements run in one transaction; PostgreSQL undoes table creation on rollback, so a
    // failure leaves the database as it was.
    b->command(QStringLiteral("BEGIN"));
    try {
        for (const QString &s : createStatements())
            b->command(s);
        b->command(QStringLiteral("COMMIT"));
    } catch (const EDatabaseError &e) {
        try {
            // A failed rollback is ignored; the first error is the one reported.
            b->command(QStringLiteral("ROLLBACK"));
        } catch (const EDatabaseError &) {
        }
        throw EDatabaseError(QStringLiteral("Cannot create the tables in %1: %2").arg(b->location(), e.message()));
    }
}
