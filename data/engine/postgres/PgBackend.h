#pragma once

#include "EngineBackend.h"
#include "EngineCatalog.h"
#include "EngineConfig.h"
#include "FieldTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class QSqlError;
class TRecordValues;
struct pg_conn;
struct pg_result;

// The rows one statement gave on a PostgreSQL server, read whole: every read
// of the engine is a batch with a limit, so a result is small, and holding
// it lets other statements run while it is read.
class TPgRows final : public TBackendRows
{
public:
    explicit TPgRows(pg_result *result, const class TPgBackend &backend, const QString &sql);
    ~TPgRows() override;

    bool next() override;
    int columnCount() const override;
    QString columnName(int column) const override;
    TFieldType columnType(int column, int *size) const override;
    bool isNull(int column) const override;
    qint64 toInt64(int column) const override;
    bool read(int column, TFieldType type, TRecordValues &into, int slot, bool storedAmount = true) const override;
    QString storedText(int column) const override;
    QString originTable(int column) const override;
    QString originColumn(int column) const override;

private:
    pg_result *m_result;
    const TPgBackend &m_backend;
    QString m_sql;
    int m_row = -1;
    int m_rows = 0;
};

// Books on a PostgreSQL server. The connection is Qt's (QPSQL), so that the
// administration tool and the tests can use QSqlQuery on it; the engine's
// own statements go straight through libpq on the same connection, with
// values bound as text and results read whole, in one round trip each.
//
// Change detection: every table of the books carries a statement trigger
// that stamps its row in ard_changes with the next value of a sequence. A
// stamp never repeats, even after a rollback, so a result read while a
// table's stamp was s is right for as long as the stamp is still s: after
// this connection's changes at once, after another desk's when it commits.
class TPgBackend final : public TEngineBackend
{
public:
    // Connects to the database a server address names, with time-outs for
    // the connection, every statement and every lock wait, so that a server
    // that is down, refuses or goes away gives an error, never a hang.
    // Throws EDatabaseError.
    static std::unique_ptr<TPgBackend> connect(const QString &address, const QString &connection);
    // Creates the six tables, their indexes and the change stamps in the
    // database an address names (which must exist). Throws when a table of
    // the books is already there.
    static void createBooks(const QString &address);
    // The statements that createBooks runs.
    static QStringList createStatements();
    // The kept balances' table, functions and triggers (keptBalancesStatements).
    static QStringList keptBalancesDefinition();
    // The history's tables, functions and triggers (historyStatements), and
    // the statements that drop its triggers.
    static QStringList historyDefinition();
    static QStringList dropHistoryDefinition();
    // The settings every connection runs first (time-outs, date style,
    // encoding), in one place so that anything measured beside the engine
    // can work under the same ones.
    static QStringList sessionSettings();
    // A QPSQL connection to the database an address names (user, host,
    // port, database and libpq's settings from the address), not opened.
    // Throws EDatabaseError when EngineConfig refuses the address.
    static QSqlDatabase addConnection(const QString &address, const QString &connection);

    ~TPgBackend() override;

    TEngineKind kind() const override { return TEngineKind::PostgreSQL; }
    QString location() const override { return m_location; }
    QSqlDatabase database() const override;
    QString errorMessage(const QSqlError &error, const QString &sql) const override;

    // Runs a statement with values bound in order ("?" marks, or "?N"), and
    // returns its rows. Throws EDatabaseError with the engine's message.
    std::unique_ptr<TPgRows> query(const QString &sql, const QVariantList &params);
    // Runs a statement that returns no rows; gives the rows it changed.
    qint64 command(const QString &sql, const QVariantList &params = {});
    // Statements sent to the server so far (round trips).
    quint64 roundTrips() const override { return m_roundTrips; }
    std::unique_ptr<TBackendRows> read(const QString &sql, const QVariantList &params) override;
    void execute(const QString &sql) override;

    // The tables of the books a statement names.
    QList<QByteArray> tablesRead(const QString &sql) override;

    // The change stamp of each table of the catalog, in catalog order; -1
    // for a table without one (books made by another program: nothing read
    // from it is kept).
    QList<qint64> changeStamps();

    // A single statement on a server is a transaction of its own; a
    // server locks each record as it is reread or written.
    qint64 insertRow(const QString &sql, const QVariantList &params, const QString &identityColumn) override;
    qint64 changeRows(const QString &sql, const QVariantList &params) override;
    QString beginTransaction() const override;
    QString beginSingleWrite() const override { return {}; }
    QString beginConsistentRead() const override;
    void endConsistentRead() override;
    void rollback() override;
    QString lockingClause() const override;

    TReadStamp readStamp() override;
    bool unchangedSince(const QString &sql, const TReadStamp &stamp) override;
    bool tablesUnchangedSince(const QList<QByteArray> &tables, const TReadStamp &stamp) override;
    // A server's DATE column holds days and nothing else.
    bool hasOtherDateForms(const TTableDef &, const QString &, const QList<TTextRange> &) override { return false; }

    bool hasTable(const TTableDef &table) override;
    QStringList schemaProblems(const TTableDef &table) override;
    QString unfitCondition(const TColumnDef &column) const override;
    // Why this login cannot change the books (a standby server, a read-only
    // login, missing privileges), or empty; asked once per connection.
    QString readOnlyReason() override;
    // The user the server knows this connection by.
    QString loginName() const;
    void checkReadable() override;
    // A server keeps its own files sound: nothing is read there.
    void readTableItself(const TTableDef &) override {}
    // A server keeps its own files sound and offers no check of them to its
    // clients: the tables and columns are what can be checked there.
    QStringList integrityFindings(const TProgress &) override { return {QStringLiteral("ok")}; }
    QString undatedStatement(const QString &identity, const QString &table, const QString &column) const override;
    QString storedDateStatement(const QString &identity, const QString &table, const QString &column) const override;
    qint64 identityHighWater(const TTableDef &table) override;
    void raiseIdentity(const TTableDef &table, qint64 atLeast);
    void raiseIdentity(const TTableDef &table, qint64 atLeast, const TWrite &) override { raiseIdentity(table, atLeast); }

    static QString messageFor(const QSqlError &error);
    // The engine's message for the server's error state and text; `sql`, the
    // statement refused, tells a refused read from a refused change.
    QString messageFor(const QByteArray &state, const QString &text, const QString &sql = {}) const;
    static bool onlyReads(const QString &sql);

    // The catalog's spelling of a result column's name (the server folds
    // unquoted names to lower case), or the statement's own.
    QString spelledAsWritten(const QString &sql, const QByteArray &name) const;
    QString tableNameOf(unsigned int oid) const;
    QString columnNameOf(unsigned int oid, int attnum) const;

    QStringList keptBalancesStatements() const override;
    QStringList dropKeptBalancesStatements() const override;
    bool keptBalancesInForce() override;
    QStringList historyStatements() const override;
    QStringList dropHistoryStatements() const override;
    bool historyInForce() override;
    void openEntry(const THistoryTag &tag, const QString &who) override;
    void closeEntry() override;
    QString recordedWho(const QString &desk) override;
    QString recordJson(const TTableDef &table, const QString &alias) const override;
    bool keptInOneFile() const override { return false; }
    // Typed columns; nulls sort last when ascending, groups in any order.
    static constexpr TSqlDialect Dialect{false, false};
    TSqlDialect sqlDialect() const override { return Dialect; }

protected:
    // A server's forward-only result keeps the connection busy until it is
    // read to its end: the engine's own reads share the connection.
    bool forwardOnlyQueries() const override { return false; }

private:
    TPgBackend() = default;
    // The same from a checked address; `defaults` are settings used where
    // the address gives none of its own.
    static QSqlDatabase addConnection(const EngineConfig::TServerAddress &address, const QString &connection,
                                      const QList<std::pair<QString, QString>> &defaults);
    pg_result *execute(const QString &sql, const QVariantList &params);
    void setUpSession();
    void reconnectIfLost();
    void learnCatalog();

    QString m_connection;
    QString m_location;
    pg_conn *m_conn = nullptr;
    quint64 m_roundTrips = 0;
    // Statements prepared on the server, by their text.
    QHash<QString, QByteArray> m_statements;
    QHash<QString, QList<QByteArray>> m_statementTables;
    // The tables of the books by their object id, and their columns by
    // number, to name the origin of a result column.
    QHash<unsigned int, QString> m_tables;
    QHash<quint64, QString> m_columns;
    bool m_readOnlyKnown = false;
    QString m_readOnlyReason;
    QList<qint64> m_stamps;
    QElapsedTimer m_stampsRead;  // invalid: read them again
    std::unique_ptr<QObject> m_turnEnd;
    bool m_inTransaction = false;
    // Rollbacks counted, so that nothing read inside a transaction is kept
    // past its rollback.
    quint64 m_changes = 0;
    quint64 m_lastRollback = 0;
};
