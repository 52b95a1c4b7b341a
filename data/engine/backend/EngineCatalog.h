#pragma once

#include "FieldTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// The engine's schema of the books: the six tables, their stored columns,
// reading orders and keys. The administration tool creates tables from it,
// and the engine reads it to know how to order, type and key each table.
struct TColumnDef
{
    QString name;
    TFieldType type;
    int size = 0;  // characters, for String columns
};

struct TTableDef
{
    QString name;      // SQL name, "Sales"
    QString fileName;  // name the program opens it by, "Sales.DB"
    // Stored columns in stored order. The first one is the record identity:
    // an auto-increment integer that is never reused, so that it also gives
    // the order in which records were stored.
    QList<TColumnDef> columns;
    QString orderColumn;     // the table is read in ascending order of this column, then of the identity
    bool identityIsField;    // false when the identity is internal to the engine (Sales, Purchases)
    QStringList uniqueColumns;  // unique keys besides the identity (nulls allowed)

    const QString &identityColumn() const { return columns.first().name; }
    const TColumnDef *column(const QString &name) const;  // case-insensitive
};

namespace EngineCatalog {

const QList<TTableDef> &tables();

// Finds a table by its file name ("Sales.DB") or its SQL name ("Sales"),
// without regard to case. Null when there is none.
const TTableDef *find(const QString &name);

// Statements that create every table and index of an empty database.
QStringList createStatements();

// Whether an identifier (optionally qualified "t.col") names a date column of
// any table.
bool isDateColumn(const QString &identifier);

// Quotes an identifier for SQL ("Transaction" is a keyword).
QString quoted(const QString &identifier);

// The balances the books keep (TEngineBackend::keptBalancesStatements):
// the table, and the keys of its rows for transactions without an account
// and with an account the program cannot read (both below every account
// number a 32-bit key can hold; the others are keyed by their account).
inline constexpr char KeptBalancesTable[] = "ard_balances";
inline constexpr qint64 NoAccountKey = -4294967296LL;
inline constexpr qint64 UnreadableAccountKey = -4294967297LL;

// The history the books keep of every change (TEngineBackend::historyStatements):
// an entry per change made together (when, who, what kind), its changed
// records with their values before and after, the entry a program's write
// transaction is filling while it runs, and the date up to which the books
// are closed.
inline constexpr char HistoryEntriesTable[] = "ard_history_entries";
inline constexpr char HistoryChangesTable[] = "ard_history_changes";
inline constexpr char HistoryOpenTable[] = "ard_history_open";
// One row (Id 1) holding ClosedTo, or none while the books are open.
const TTableDef &closingTable();
// The history's own tables as records (a copy of the books carries them).
const TTableDef &historyEntriesTable();
const TTableDef &historyChangesTable();
// The tables whose changes the history records: the six and the closing
// date.
QList<const TTableDef *> recordedTables();
// Finds a recorded table by its SQL name, without regard to case.
const TTableDef *findRecorded(const QString &name);
// What the books answer a change to a record dated on or before the closing
// date: the start, the day ("yyyy-mm-dd" from a server; SQLite's triggers
// name no day, ClosedSomeDay) and the end. The engine shows the day in the
// user's form.
inline constexpr char ClosedMessageStart[] = "The books are closed up to ";
inline constexpr char ClosedSomeDay[] = "the closing date";
inline constexpr char ClosedMessageEnd[] = ": a record dated on or before that day cannot be added, changed or deleted";
// A journal: a table of dated records, which a closing date closes.
bool isJournal(const TTableDef &table);

} // namespace EngineCatalog
