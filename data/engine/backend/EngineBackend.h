#pragma once

#include "EngineCatalog.h"
#include "EngineKind.h"
#include "FieldTypes.h"
#include "SqlDialect.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

class QDate;
class QSqlError;
class TRecordValues;

// The rows one read statement gives, with values typed for fields. Each
// backend reads them its own way (SQLite steps its statement, a server's
// rows arrive whole); the engine's reader hands them out alike.
class TBackendRows
{
    Q_DISABLE_COPY(TBackendRows)

public:
    TBackendRows() = default;
    virtual ~TBackendRows() = default;

    // Moves to the next row; false at the end. Throws on an engine error.
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // The kind of a column read straight from a table column, from its
    // declared type; computed columns have none and count as floats.
    virtual TFieldType columnType(int column, int *size) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual qint64 toInt64(int column) const = 0;
    // Reads the column into slot `slot` of a record, typed for a field;
    // false, leaving the slot null, for a stored value that does not fit it
    // (TSqlReader::read says which).
    virtual bool read(int column, TFieldType type, TRecordValues &into, int slot, bool storedAmount) const = 0;
    // The stored value as a message shows it.
    virtual QString storedText(int column) const = 0;
    virtual QString originTable(int column) const = 0;
    virtual QString originColumn(int column) const = 0;
};

// What a result read from the books was read under, for telling later
// whether the tables it was read from are unchanged. Each backend fills in
// what its change detection needs.
struct TReadStamp
{
    quint64 database = 0;  // the connection it was read on (TEngineBackend::instance)
    quint64 changes = 0;
    qint64 external = -1;
    QList<qint64> tableStamps;  // a server's change stamp per catalog table
};

// What the history records of the changes one write transaction of this
// program makes: the kind of entry ("change", or "undo" and "redo" with the
// entry they take back, or "batch" for the tool's loads) and who makes it.
struct THistoryTag
{
    QString kind = QStringLiteral("change");
    qint64 undoOf = 0;
};

// A stretch of stored text, [from, to).
struct TTextRange
{
    QString from;
    QString to;
};

// Everything that differs between the engines behind one open database:
// connecting, reading rows, identities, the statements that begin and end
// transactions and lock records, error codes and their messages, change
// detection, the schema's checks, the condition for a stored value that
// does not fit its field. One implementation per engine, each in a folder
// of its own (sqlite/, postgres/); the engine's database keeps the policy
// (transaction rules, kept results) and names no engine.
//
// Qt's queries on the connection are prepared and kept here, the same for
// every backend.
class TEngineBackend
{
    Q_DISABLE_COPY(TEngineBackend)

public:
    TEngineBackend();
    virtual ~TEngineBackend() = default;

    // Tells this connection from every other the process opened, so that a
    // stamp read on books since closed (a restore opens them again) is never
    // taken for one of these.
    quint64 instance() const { return m_instance; }

    virtual TEngineKind kind() const = 0;
    // Where the books are, as messages name them: the file, or the server's
    // address without password or options.
    virtual QString location() const = 0;
    virtual QSqlDatabase database() const = 0;
    // The native handle of the connection, as Qt's driver gives it.
    QVariant handle() const;

    // ---- statements through Qt
    // A prepared statement for this text, kept for reuse. Throws
    // EDatabaseError with the engine's message.
    QSqlQuery &prepared(const QString &sql);
    // Binds params in order and runs q. Throws EDatabaseError.
    void exec(QSqlQuery &q, const QVariantList &params);
    // Runs a statement once (not kept) and returns its query for reading.
    QSqlQuery run(const QString &sql, const QVariantList &params);
    // The user-visible text of an error Qt reports on this connection,
    // running `sql`.
    virtual QString errorMessage(const QSqlError &error, const QString &sql) const = 0;

    // ---- reading rows
    // Runs a read statement with values bound in order. Throws EDatabaseError.
    virtual std::unique_ptr<TBackendRows> read(const QString &sql, const QVariantList &params) = 0;
    // Runs a statement without values or rows (transaction control).
    virtual void execute(const QString &sql) = 0;
    // The tables a read statement reads (known once it was run).
    virtual QList<QByteArray> tablesRead(const QString &sql) = 0;
    // Statements sent to a server so far: each is a round trip.
    virtual quint64 roundTrips() const = 0;

    // ---- writes and identities
    // Runs an INSERT and gives the identity the engine gave the record.
    virtual qint64 insertRow(const QString &sql, const QVariantList &params, const QString &identityColumn) = 0;
    // Runs an UPDATE or DELETE and gives the records it changed.
    virtual qint64 changeRows(const QString &sql, const QVariantList &params) = 0;
    // A write the engine runs under its transaction rules.
    using TWrite = std::function<qint64(const QString &sql, const QVariantList &params)>;
    virtual qint64 identityHighWater(const TTableDef &table) = 0;
    virtual void raiseIdentity(const TTableDef &table, qint64 atLeast, const TWrite &write) = 0;

    // ---- transactions and locking
    // Begins a transaction of several writes.
    virtual QString beginTransaction() const = 0;
    // Begins the transaction around a single write, or empty where a single
    // statement is a transaction of its own.
    virtual QString beginSingleWrite() const = 0;
    // Begins a read of one moment of the books.
    virtual QString beginConsistentRead() const = 0;
    // Ends it whatever happened inside it.
    virtual void endConsistentRead() = 0;
    // Undoes the caller's transaction; a lost connection has none to undo.
    virtual void rollback() = 0;
    // What follows a select that rereads a record about to be changed.
    virtual QString lockingClause() const = 0;

    // ---- change detection
    virtual TReadStamp readStamp() = 0;
    // Whether the tables a statement reads are unchanged since the stamp.
    virtual bool unchangedSince(const QString &sql, const TReadStamp &stamp) = 0;
    // Whether the tables (SQL names in lower case) are unchanged since the
    // stamp.
    virtual bool tablesUnchangedSince(const QList<QByteArray> &tables, const TReadStamp &stamp) = 0;
    // Whether a date column holds a value in another form than the
    // program's own (TEngineDatabase::hasOtherDateForms).
    virtual bool hasOtherDateForms(const TTableDef &table, const QString &column, const QList<TTextRange> &ranges) = 0;

    // ---- the schema and the books' state
    virtual bool hasTable(const TTableDef &table) = 0;
    virtual QStringList schemaProblems(const TTableDef &table) = 0;
    // Why a post could not store a record, in the user's words; empty when
    // it could (TEngineDatabase::readOnlyReason).
    virtual QString readOnlyReason() = 0;
    // Throws the engine's error when the books cannot be read now.
    virtual void checkReadable() = 0;
    // Reads the first record of the table itself (not an index that covers
    // it); throws the engine's error when its pages cannot be read.
    virtual void readTableItself(const TTableDef &table) = 0;
    // The condition (for a WHERE) true for a stored value of the column that
    // does not fit its field.
    virtual QString unfitCondition(const TColumnDef &column) const = 0;
    // The findings of the engine's check of its own files ({"ok"} when
    // sound), reporting its progress now and then.
    using TProgress = std::function<void(qint64 done, qint64 total)>;
    virtual QStringList integrityFindings(const TProgress &progress) = 0;
    // A statement giving the count and the first identity of the records
    // whose date names no day, and one giving such a record's stored date.
    virtual QString undatedStatement(const QString &identity, const QString &table, const QString &column) const = 0;
    virtual QString storedDateStatement(const QString &identity, const QString &table, const QString &column) const = 0;
    // ---- balances kept by the books
    // Each account's totals of AccTrans' Increase and Decrease, with their
    // record counts, kept in the table KeptBalancesTable by triggers that
    // change them in the same transaction as every insert, update and
    // delete of AccTrans, whoever writes. A total is a sum and its
    // compensation (Neumaier's step), so that it stays the exact sum
    // however many changes passed; a count that reaches 0 sets its total
    // back to 0. A record whose account or amounts the program could not
    // read is counted apart (Unfit) and summed nowhere.
    //
    // The statements that make the table and its triggers (the table empty),
    // and those that drop whatever of them is there.
    virtual QStringList keptBalancesStatements() const = 0;
    virtual QStringList dropKeptBalancesStatements() const = 0;
    // Whether the table and every one of its triggers are there and enabled,
    // so that the totals follow every change.
    virtual bool keptBalancesInForce() = 0;

    // ---- the history of every change and the closing date
    // Tables EngineCatalog::History*Table and closingTable(), and triggers
    // on the six tables and the closing date that record every insert,
    // update and delete in the same transaction, whoever writes, with the
    // record's values before and after as JSON text (recordJson); and
    // triggers on the journals that refuse any change to a record dated on
    // or before the closing date (ClosedMessage). A change made outside a
    // transaction this program opened an entry for is recorded as made
    // outside the program (on SQLite one entry per record, on a server one
    // per transaction, by the server's login).
    virtual QStringList historyStatements() const = 0;
    virtual QStringList dropHistoryStatements() const = 0;
    virtual bool historyInForce() = 0;
    // Inside a write transaction of the program's, before its first write:
    // the changes that follow are one entry, tagged as told. Before its
    // commit, closeEntry ends it (an entry that recorded nothing goes).
    virtual void openEntry(const THistoryTag &tag, const QString &who) = 0;
    virtual void closeEntry() = 0;
    // Who the history names for this connection's changes: the desk the
    // program gives on SQLite, the login on a server.
    virtual QString recordedWho(const QString &desk) = 0;
    // An expression giving the stored values of a row of `table` (named
    // `alias` in the statement) as the history records them.
    virtual QString recordJson(const TTableDef &table, const QString &alias) const = 0;

    // The books are one file the program may copy, back up and restore; a
    // server keeps its own files.
    virtual bool keptInOneFile() const = 0;
    // What the local SQL translator writes for this engine.
    virtual TSqlDialect sqlDialect() const = 0;

protected:
    // Forward-only queries where Qt's results may hold the connection.
    virtual bool forwardOnlyQueries() const = 0;
    // Drops the kept queries: a backend does so before it closes its
    // connection.
    void clearPrepared() { m_prepared.clear(); }

private:
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
    quint64 m_instance;
};
