#pragma once

#include "Cursor.h"
#include "EngineBackend.h"
#include "EngineCatalog.h"
#include "EngineKind.h"
#include "KeptBalances.h"
#include "KeptResults.h"
#include "SchemaCheck.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class EDatabaseError;
class QDate;
class QSqlError;
struct sqlite3;
class TSqlReader;

// One open database of an alias: the SQLite file in the alias folder, or the
// database on a PostgreSQL server the alias names, shared by every table and
// query that names the alias. What differs between the engines (connecting,
// reading rows, identities, errors, change detection, the schema) is its
// backend's (TEngineBackend: TSqliteBackend, TPgBackend); this class keeps
// the engine's own policy: the transaction rules, the results kept while
// their tables stay unchanged (TKeptResults) and the check of each table's
// schema (TSchemaCheck). Everything above it names no engine.
//
// It runs statements with bound values only, keeps prepared statements for
// reuse, and makes every write one durable transaction (on SQLite: rollback
// journal, synchronous=FULL) unless the caller holds a transaction of its own.
class TEngineDatabase
{
    Q_DISABLE_COPY(TEngineDatabase)

public:
    using TReadStamp = ::TReadStamp;
    using TTextRange = ::TTextRange;

    // The open database of an alias, opened on first use. Throws
    // EDatabaseError naming what is missing: the alias, its folder, the
    // database file, or a file that is not a database.
    // While it is open it holds the books' lock shared (TBooksLock): a
    // restore waits for nobody to have them open. Throws when a restore
    // holds the lock for longer than the busy wait.
    static TEngineDatabase &forAlias(const QString &alias);

    // A database file of its own, outside any alias: a backup, or the books
    // copied or checked beside the engine. Read-only opens never change the
    // file (a file that needs its last change rolled back cannot then be
    // read). It takes no lock, is not shared and closes when released.
    // Throws like forAlias when the file is missing or is not a database.
    static std::unique_ptr<TEngineDatabase> openFile(const QString &file, bool readOnly);
    // Books named by where they are, outside any alias: a folder of SQLite
    // books, a SQLite file, or a server address. Not shared; a server
    // connection is opened for writing whatever readOnly says.
    static std::unique_ptr<TEngineDatabase> openPlace(const QString &place, bool readOnly);

    // The settings of every connection the engine opens to a SQLite file
    // (what SQL it accepts, its functions, the busy wait, durability and
    // cache), in one place so that anything measured beside the engine can
    // work under the same ones (TSqliteBackend's).
    static void applyConnectionSettings(sqlite3 *db);

    // Closes every open database (program end, tests).
    static void closeAll();

    // Creates an empty database with the six tables in a folder (created if
    // needed), or in the existing database a server address names. Throws
    // when a database is already there.
    static void createBooks(const QString &place);

    ~TEngineDatabase();

    TEngineKind kind() const { return m_backend->kind(); }
    const QString &alias() const { return m_alias; }
    const QString &file() const { return m_file; }
    // The books are one file the program copies for a backup (else a
    // server's, backed up by the server's tools).
    bool keptInOneFile() const { return m_backend->keptInOneFile(); }
    TSqlDialect sqlDialect() const { return m_backend->sqlDialect(); }
    // The database as messages name it: "<file> (alias <alias>)", or the
    // file alone when it was opened outside an alias.
    QString describe() const;
    QSqlDatabase database() const;

    // Throws "Table does not exist: <file name> (alias <alias>)" when the
    // database lacks the table, and the first of schemaProblems() when its
    // columns cannot hold the program's fields. Checked once per connection.
    void checkTable(const TTableDef &table);
    // What keeps a table from holding the program's fields: a missing
    // column, a column whose declared type would change what is stored in
    // it (a number column that keeps text, a text column that turns "007"
    // into 7), an identity that is not the table's integer primary key.
    // Empty when the table is sound or absent.
    QStringList schemaProblems(const TTableDef &table);

    // Why a post could not store a record, in the user's words; empty when
    // it could. SQLite opened a write-protected file for reading only, or
    // the folder cannot take the rollback journal; a server takes only
    // reads (a standby, a read-only login) or does not let the login change
    // the tables. Such books can still be read.
    QString readOnlyReason() const;
    bool isWritable() const { return readOnlyReason().isEmpty(); }

    // Throws the engine's error when the books cannot be read now (another
    // program holds them locked past the busy wait).
    void checkReadable();
    // Reads the first record of a table the program opens: a table whose
    // pages a disk or another program damaged then fails to open, naming
    // itself, rather than later while a list paints it. A server keeps its
    // own files sound: nothing is read there.
    void checkTableReadable(const TTableDef &table);

    // A prepared statement for this text, kept for reuse. The caller binds
    // every value, runs it through exec() and finishes it after reading.
    QSqlQuery &prepared(const QString &sql);

    // Binds params in order and runs q. Throws EDatabaseError with the
    // engine's message on failure.
    void exec(QSqlQuery &q, const QVariantList &params = {});

    // Runs a statement once (not kept) and returns its query for reading.
    QSqlQuery run(const QString &sql, const QVariantList &params = {});

    // Explicit transaction spanning several writes (a transfer's two
    // records). Nested calls are not allowed. Where the books keep a
    // history, its writes are one entry of it, tagged as told.
    void startTransaction(const THistoryTag &tag = {});
    void commit();
    void rollback();
    bool inTransaction() const { return m_explicitTransaction; }

    // Runs one write (insert, update, delete) in its own transaction, or in
    // the caller's when one is open. Returns the statement for reading
    // lastInsertId (SQLite only) and numRowsAffected.
    QSqlQuery &write(const QString &sql, const QVariantList &params);
    // Runs an INSERT like write() and gives the identity the engine gave the
    // record in identityColumn.
    qint64 insert(const QString &sql, const QVariantList &params, const QString &identityColumn);
    // Runs an UPDATE or DELETE like write() and gives the records it changed.
    qint64 change(const QString &sql, const QVariantList &params);
    // What follows a select that rereads a record about to be changed in the
    // current transaction, so that nobody changes it before the change is
    // stored (SQLite's write lock already keeps everybody out).
    QString lockingClause() const;
    // Statements sent to a server so far: each is a round trip (0 on SQLite).
    quint64 roundTrips() const;

    // The highest identity the engine has given in a table (deleted records
    // count), and making sure the next one it gives is above atLeast: a
    // copy keeps the identities of the books it copies.
    qint64 identityHighWater(const TTableDef &table);
    void raiseIdentity(const TTableDef &table, qint64 atLeast);

    // Counts every write made through this database.
    quint64 generation() const { return m_generation; }
    // Counts the writes this database has committed: a write the books
    // refused, or one rolled back, changed nothing and does not count.
    quint64 committedChanges() const { return m_committedChanges; }
    // Changes with every write and with every consistent read begun:
    // readers compare it to drop what they read ahead before either.
    quint64 readGeneration() const { return m_generation + m_consistentReads; }

    // One moment of the books for every figure shown together (a Summary
    // refresh, a Trends sum): while one lives, every read of this database
    // sees the books as they stood at its first read, whatever other
    // programs commit meanwhile, and a result kept from before is used only
    // where its tables are unchanged at that moment. On SQLite it is a read
    // transaction, which keeps other programs' commits waiting (up to their
    // busy wait) for as long as it lives: keep it to one refresh. On a
    // server it is a repeatable-read, read-only transaction, which keeps
    // nobody waiting. One made while another lives shares it. Nothing may be
    // written while one lives.
    class TConsistentRead
    {
        Q_DISABLE_COPY(TConsistentRead)

    public:
        explicit TConsistentRead(TEngineDatabase &db);
        ~TConsistentRead();

    private:
        TEngineDatabase &m_db;
    };
    bool inConsistentRead() const { return m_readDepth > 0; }

    // The message for a stored value that does not fit its field: it names
    // the table, the record (by its identity, or by its invoice number where
    // the identity is the engine's own) and the field.
    QString badValueMessage(const TTableDef &table, int column, qint64 identity, const QString &stored);
    // A record as messages name it: "record 12", or for a sale or a
    // purchase "invoice 7" ("stored record 12" when the invoice number is
    // the value that cannot be read, `unreadable`, or is not there).
    QString recordName(const TTableDef &table, qint64 identity, const TColumnDef *unreadable = nullptr);

    // The message for the first stored value of a column that does not fit
    // its field (from the given record on), or an empty text when there is
    // none.
    QString firstUnfitValueMessage(const TTableDef &table, int column, qint64 fromIdentity = 0);

    // The user-visible text of an error of the embedded engine (SQLite),
    // for work done on a file beside the engine.
    static QString messageFor(const QSqlError &error);
    static QString messageFor(int code, const QString &text);

    // The backend's native handle of the connection, as Qt's driver gives it
    // (QSqlDriver::handle()), for work on a file beside the engine.
    QVariant handle() const { return m_backend->handle(); }
    // The engine's check of its own files: its findings ({"ok"} when sound).
    QStringList integrityFindings(const TEngineBackend::TProgress &progress);
    // The statements that find the records whose date names no day: their
    // count and first identity, and the stored date of one of them.
    QString undatedStatement(const QString &identity, const QString &table, const QString &column) const;
    QString storedDateStatement(const QString &identity, const QString &table, const QString &column) const;

    // Results kept while the tables they were read from stay unchanged: the
    // Summary runs the same grouped sums and counts again on every refresh,
    // most often over books that did not change, or changed in another
    // journal. A change made through this connection (by any statement or
    // trigger) is seen row by row; one committed by another connection is
    // seen through SQLite's data version. Take a stamp before running the
    // statement, keep the result after it was read whole.
    TReadStamp readStamp();
    // Whether the tables a statement reads are unchanged since the stamp
    // (the statement must have run once on this database).
    bool unchangedSince(const QString &sql, const TReadStamp &stamp);
    // Whether a table of the catalog is unchanged since the stamp, by this
    // connection or any other.
    bool tableUnchangedSince(const TTableDef &table, const TReadStamp &stamp);
    const QList<TRecordData> *keptResult(const QString &sql, const QVariantList &params);
    void keepResult(const QString &sql, const QVariantList &params, const TReadStamp &stamp,
                    const QList<TRecordData> &rows);
    // The first rows of a result, kept the same way while it is read on: a
    // statement closed before its end and opened again (the Summary's
    // balances, reopened on every refresh) goes on from where it stopped
    // instead of running again from its start. Gives the stamp they were
    // read under, to go on reading under.
    const QList<TRecordData> *keptFirstRows(const QString &sql, const QVariantList &params, TReadStamp *stamp);
    void keepFirstRows(const QString &sql, const QVariantList &params, const TReadStamp &stamp,
                       const QList<TRecordData> &rows);
    // Runs a statement that counts (its first column of its first row), or
    // gives the count it gave before while its tables are unchanged.
    int keptCount(const QString &sql, const QVariantList &params);
    // Results longer than this are not kept.
    static constexpr int MaxKeptRows = TKeptResults::MaxKeptRows;

    // Dates in other forms. The program writes a date as "yyyy-mm-dd", and
    // SQL on such text orders and compares by the day. Another program may
    // have written "2026-12-10 08:30", "2026-12-1" or a word: such a value
    // names its day, or none, only through ard_day(), which costs a call per
    // row and no index. So reads take the plain column wherever the rows
    // they can meet hold only the program's own form, and ard_day()
    // elsewhere. This tells which, for a date column: whether it holds a
    // value in another form among the stored texts in [from, to) of any of
    // the ranges, or anywhere when `ranges` is empty. It steps through the
    // column's distinct values by its index (one small read per distinct
    // day), and keeps the answer while it stays true: a change by this
    // connection writes only the program's own form, so "none" lasts until
    // another program commits.
    bool hasOtherDateForms(const TTableDef &table, const QString &column, const QList<TTextRange> &ranges);
    // The stretches of stored text in which a value naming a day from `from`
    // to `to` (both valid, from <= to) can stand, for hasOtherDateForms;
    // empty (the whole column) for a span of many years.
    static QList<TTextRange> textRangesFor(const QDate &from, const QDate &to);

    // The tables a read statement reads (known once it was prepared).
    QList<QByteArray> tablesRead(const QString &sql) const;

    // The condition (for a WHERE) true for a stored value of the column that
    // does not fit its field, as TSqlReader::read refuses it.
    QString unfitCondition(const TColumnDef &column) const;

    // The account balances the books keep (TKeptBalances).
    TKeptBalances &keptBalances() { return m_balances; }
    // Adds them to books made before they were kept, in one transaction:
    // interrupted, the books stay as they were.
    void addKeptBalances();
    // Sets every kept total to the exact sum of the transactions, in one
    // transaction.
    void recomputeKeptBalances();

    // The history the books keep of every change, and the closing date
    // (TEngineBackend::historyStatements): whether its tables and triggers
    // are all there (asked once per connection, and again after addHistory),
    // and adding what is missing of them in one transaction: interrupted,
    // the books stay as they were. What the history holds stays.
    bool historyInForce();
    void addHistory();
    // Drops the history's triggers within the caller's transaction (a bulk
    // load of test books that is not worth recording), and makes them again.
    void dropHistoryTriggers();
    void addHistoryTriggers();
    // Ends the history entry the caller's transaction opened, before any
    // change was recorded in it: what follows is not recorded as the
    // program's (a copy bringing another books' history).
    void endHistoryEntry() { closeEntry(); }
    // Who changes the books from this program: the system user and host on
    // SQLite; a server records its login itself.
    static QString desk();
    // Who the history names for this connection's changes.
    QString recordedWho();
    // An expression giving a row's stored values as the history records them.
    QString recordJson(const TTableDef &table, const QString &alias) const;
    // The closing date: the day up to which the journals are closed, or an
    // invalid date while they are open (or the books keep none).
    QDate closingDate();

private:
    friend class TSqlReader;
    TEngineBackend &backend() const { return *m_backend; }

    TEngineDatabase(QString alias, std::unique_ptr<TEngineBackend> backend);
    static std::unique_ptr<TEngineDatabase> adopt(const QString &alias, std::unique_ptr<TEngineBackend> backend);
    void execRaw(const QString &sql);
    // Runs `work` in a transaction of its own: committed whole, or rolled
    // back whole when it throws.
    void inOneTransaction(const std::function<void()> &work);
    // Runs one write under the transaction rules (write()); `abandon`
    // lets its statement go before a failed write is rolled back.
    qint64 writeOne(const std::function<qint64()> &run, const std::function<void()> &abandon = {});
    // Opens and closes the history's entry of a write transaction, where
    // the books keep a history.
    void openEntry(const THistoryTag &tag);
    void closeEntry();
    // The books' refusal of a change to a closed record, naming the day in
    // the user's form; other errors as they are.
    EDatabaseError withClosingDay(const EDatabaseError &error);

    QString m_alias;
    QString m_file;
    std::unique_ptr<TEngineBackend> m_backend;
    bool m_explicitTransaction = false;
    quint64 m_generation = 0;
    quint64 m_committedChanges = 0;
    int m_readDepth = 0;              // consistent reads living now
    bool m_readTransaction = false;   // the outermost began a transaction
    quint64 m_consistentReads = 0;    // consistent reads begun so far
    void beginConsistentRead();
    void endConsistentRead();

    TKeptResults m_kept;
    TSchemaCheck m_schema;
    TKeptBalances m_balances;
    std::optional<bool> m_historyInForce;
    bool m_entryOpen = false;
    QString m_recordedWho;
};
