#pragma once

#include "EngineBackend.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TBooksLock;
struct sqlite3;
struct sqlite3_stmt;

// Books in a SQLite file. The connection is Qt's (QSQLITE), so that the
// administration tool and the tests can use QSqlQuery on it; the engine's
// reads go straight through SQLite's own handle, because going row by row
// through Qt's cached results costs several times what SQLite itself spends.
// Every connection runs with a busy wait, the rollback journal and
// synchronous=FULL.
//
// Change detection: a change made through this connection (by any statement
// or trigger) is seen row by row by SQLite's update hook; one committed by
// another connection is seen through SQLite's data version.
class TSqliteBackend final : public TEngineBackend
{
public:
    // The books of an alias whose folder is `folder`: its database file,
    // opened for reading and writing, holding the books' lock shared
    // (TBooksLock) while it is open, so that a restore waits for nobody to
    // have them open. Throws EDatabaseError naming what is missing: the
    // folder, the database file, or a file that is not a database; or when a
    // restore holds the lock for longer than the busy wait.
    static std::unique_ptr<TSqliteBackend> openAlias(const QString &alias, const QString &folder,
                                                     const QString &connection);
    // A database file of its own, outside any alias; read-only opens never
    // change the file. Takes no lock. Throws like openAlias.
    static std::unique_ptr<TSqliteBackend> openFile(const QString &file, bool readOnly, const QString &connection);
    // Creates an empty database with the six tables in a folder (created if
    // needed). Throws when a database is already there.
    static void createBooks(const QString &folder);
    // The kept balances' table and triggers (keptBalancesStatements).
    static QStringList keptBalancesDefinition();
    // The history's tables and triggers (historyStatements).
    static QStringList historyDefinition();
    // The settings of every connection the engine opens to a SQLite file.
    static void applyConnectionSettings(sqlite3 *db);
    // SQLite's error as the user reads it.
    static QString messageFor(const QSqlError &error);
    static QString messageFor(int code, const QString &text);

    ~TSqliteBackend() override;

    TEngineKind kind() const override { return TEngineKind::SQLite; }
    QString location() const override { return m_file; }
    QSqlDatabase database() const override;
    QString errorMessage(const QSqlError &error, const QString &sql) const override;

    std::unique_ptr<TBackendRows> read(const QString &sql, const QVariantList &params) override;
    void execute(const QString &sql) override;
    QList<QByteArray> tablesRead(const QString &sql) override;
    quint64 roundTrips() const override { return 0; }

    qint64 insertRow(const QString &sql, const QVariantList &params, const QString &identityColumn) override;
    qint64 changeRows(const QString &sql, const QVariantList &params) override;
    qint64 identityHighWater(const TTableDef &table) override;
    void raiseIdentity(const TTableDef &table, qint64 atLeast, const TWrite &write) override;

    QString beginTransaction() const override;
    QString beginSingleWrite() const override;
    QString beginConsistentRead() const override;
    void endConsistentRead() override;
    void rollback() override;
    QString lockingClause() const override { return {}; }

    TReadStamp readStamp() override;
    bool unchangedSince(const QString &sql, const TReadStamp &stamp) override;
    bool tablesUnchangedSince(const QList<QByteArray> &tables, const TReadStamp &stamp) override;
    bool hasOtherDateForms(const TTableDef &table, const QString &column, const QList<TTextRange> &ranges) override;

    bool hasTable(const TTableDef &table) override;
    QStringList schemaProblems(const TTableDef &table) override;
    QString readOnlyReason() override;
    void checkReadable() override;
    void readTableItself(const TTableDef &table) override;
    QString unfitCondition(const TColumnDef &column) const override;
    QStringList integrityFindings(const TProgress &progress) override;
    QString undatedStatement(const QString &identity, const QString &table, const QString &column) const override;
    QString storedDateStatement(const QString &identity, const QString &table, const QString &column) const override;

    QStringList keptBalancesStatements() const override;
    QStringList dropKeptBalancesStatements() const override;
    bool keptBalancesInForce() override;
    QStringList historyStatements() const override;
    QStringList dropHistoryStatements() const override;
    bool historyInForce() override;
    void openEntry(const THistoryTag &tag, const QString &who) override;
    void closeEntry() override;
    QString recordedWho(const QString &desk) override { return desk; }
    QString recordJson(const TTableDef &table, const QString &alias) const override;
    bool keptInOneFile() const override { return true; }
    static constexpr TSqlDialect Dialect{true, true};
    TSqlDialect sqlDialect() const override { return Dialect; }

protected:
    bool forwardOnlyQueries() const override { return true; }

private:
    TSqliteBackend(QString file, QString connection);
    static std::unique_ptr<TSqliteBackend> open(const QString &file, const QString &connection, bool readOnly);
    sqlite3_stmt *readStatement(const QString &sql);
    qint64 externalVersion();
    static void rowChanged(void *self, int op, const char *database, const char *table, qint64 rowid);
    static void rolledBack(void *self);

    QString m_file;
    QString m_connection;
    std::unique_ptr<TBooksLock> m_lock;
    sqlite3 *m_handle = nullptr;
    QHash<QString, sqlite3_stmt *> m_readStatements;
    // The tables each read statement reads, learnt when it was prepared.
    QHash<QString, QList<QByteArray>> m_statementTables;
    // Rows changed through this connection, and the count at each table's
    // latest change.
    quint64 m_changes = 0;
    QHash<QByteArray, quint64> m_lastChange;
    quint64 m_lastRollback = 0;
    qint64 m_openEntry = 0;  // the history entry of the write transaction under way  // the count when a rollback last undid changes

    struct DateFormsVerdict
    {
        bool otherForms = false;
        TReadStamp stamp;
    };
    QHash<QString, DateFormsVerdict> m_dateForms;
};
