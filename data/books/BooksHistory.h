#pragma once

#include "EDatabaseError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class TEngineDatabase;
struct TTableDef;

// One record's change as the history keeps it: its values before (none for
// an insert) and after (none for a delete), by the catalog's column names.
struct THistoryChange
{
    qint64 id = 0;
    QString table;  // the catalog's SQL name: "Sales", "ard_closing"
    qint64 key = 0;  // the record's identity
    QString action;  // "insert", "update", "delete"
    bool hasBefore = false;
    bool hasAfter = false;
    QJsonObject before;
    QJsonObject after;
};

// Changes made together: one write transaction of the program (a record, a
// transfer's two, a batch of the tool, an undo), or one record changed by
// another program.
struct THistoryEntry
{
    qint64 id = 0;
    QDateTime made;  // UTC
    QString who;
    QString kind;  // "change", "undo", "redo", "batch", "close"
    qint64 undoOf = 0;
    bool outside = false;
    QList<THistoryChange> changes;
};

// What part of the history to read: entries made on the days from `from`
// to `to` (local days; invalid for no bound), changing a table (empty for
// any), or one record of it (key > 0).
struct THistoryFilter
{
    QDate from;
    QDate to;
    QString table;
    qint64 key = 0;
};

// An undo the books cannot take: a record changed since, a number taken by
// another record, a change already undone. Nothing was written.
class EUndoRefused : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The history the books keep of every change, in the user's terms, the undo
// of any entry, and the closing date. Reads on the caller's open database;
// every write is one transaction of its own.
class TBooksHistory
{
public:
    explicit TBooksHistory(TEngineDatabase &db);

    // The books keep a history (made by a newer tool, or upgraded).
    bool inForce();

    // Entries newest first, those below `before` (0: from the newest), at
    // most `count`, each with its changes.
    QList<THistoryEntry> entries(const THistoryFilter &filter, qint64 before, int count);
    std::optional<THistoryEntry> entry(qint64 id);

    // What an entry did, in one line: "Sale 1010: Total 4125 → 412.5",
    // "Transfer of 250 from Cash to Bank added", "Expense of 80
    // (Electricity) deleted". Names of accounts and types are read once.
    QString describe(const THistoryEntry &entry);
    QString describe(const THistoryChange &change);
    // The kind of record a table holds, as a filter names it ("Sales").
    static QString kindOfRecord(const QString &table);
    // Who, as the user reads it: "outside Ardentry" for another program's.
    static QString whoText(const THistoryEntry &entry);
    QString whenText(const THistoryEntry &entry) const;

    // Whether an entry's changes are in effect: not undone, or undone by an
    // undo that was itself undone.
    bool inEffect(qint64 id);
    // Those of a list of entries that are not in effect.
    QSet<qint64> undoneAmong(const QList<qint64> &ids);
    // This desk's newest change still in effect (Ctrl+Z), and the undo it
    // made last if nothing of its own came after (Ctrl+Y); 0 for none.
    qint64 lastUndoable();
    qint64 lastRedoable();
    // Takes an entry back in one transaction, writing the values before
    // only where the records still hold the values after: a change made
    // together goes back whole or not at all. Gives the undo's own entry.
    // Throws EUndoRefused saying which record changed since and how, or the
    // books' own refusal (a closing date).
    qint64 undo(qint64 id);

    // The closing date (invalid while the books are open), and setting it:
    // an invalid date opens them again. Recorded like every change.
    QDate closingDate();
    void setClosingDate(const QDate &day);

private:
    QList<THistoryChange> changesOf(qint64 fromEntry, qint64 toEntry);
    void readNames();
    QString accountName(const QJsonValue &id);
    QString typeName(const QJsonValue &id);
    QString valueText(const TTableDef &table, const QString &column, const QJsonValue &v);
    QString recordNoun(const THistoryChange &change, const QJsonObject &values);
    QString transferText(const THistoryEntry &entry);
    std::optional<QJsonObject> storedValues(const TTableDef &table, qint64 key);
    void undoChange(const THistoryChange &change);
    QString changedSince(const THistoryChange &change, const QJsonObject &now);

    TEngineDatabase &m_db;
    bool m_namesRead = false;
    QHash<qint64, QString> m_accounts;
    QHash<qint64, QString> m_types;
};
