// The history of every change and the closing date, as SQLite books keep
// them: plain SQL triggers, so that every program that writes the books
// records its changes and obeys the closing date, not only this one.
#include "SqliteBackend.h"

#include "EDatabaseError.h"

#include <QDateTime>

namespace {

using EngineCatalog::quoted;

// A stored value as the history records it: JSON of the value itself. A
// float is written with all 17 digits (SQLite's own JSON keeps 15, which
// would give back another number), an infinity and a blob as objects JSON
// can hold; any other value (text in a number column included) as it is.
QString jsonValue(const QString &v)
{
    // The abs test splits finite reals from infinities. A finite real is printed with printf's
    // %!.17g, and json() turns that text into a JSON number. A real past the largest finite double
    // becomes {"real":"Infinity"} or {"real":"-Infinity"}. %1 is inserted several times, so the
    // expression it stands for is evaluated more than once.
    return QStringLiteral("CASE typeof(%1) WHEN 'real' THEN CASE WHEN abs(%1) <= 1.7976931348623157e308"
                          " THEN json(printf('%!.17g', %1))"
                          " ELSE json_object('real', CASE WHEN %1 > 0 THEN 'Infinity' ELSE '-Infinity' END) END"
                          " WHEN 'blob' THEN json_object('blob', hex(%1)) ELSE %1 END")
        .arg(v);
}

// Builds a SQL json_object call that pairs each column's name, in the table's column order, with
// that column's value read through `row` (OLD, NEW or a table alias). For columns Id and Amount
// with row NEW it gives json_object('Id', <jsonValue of NEW."Id">, 'Amount', <jsonValue of
// NEW."Amount">).
QString recordObject(const TTableDef &table, const QString &row)
{
    QStringList parts;
    for (const TColumnDef &c : table.columns)
        parts << QLatin1Char('\'') + c.name + QLatin1Char('\'') << jsonValue(row + QLatin1Char('.') + quoted(c.name));
    return QStringLiteral("json_object(%1)").arg(parts.join(QStringLiteral(", ")));
}

// The day a stored date names, as yyyymmdd, for the forms the program reads
// as a day (a four-digit year, one or two digits of month and day, anything
// after); null for anything else, which no closing date closes.
QString dayKey(const QString &v)
{
    // Worked example: '2001-2-3' gives 2001*10000 + CAST('2-3') 2*100 + CAST('3') 3 = 20010203.
    // CAST keeps only the leading digits, so the time after the day is ignored. A null key, or a
    // null ClosedTo, makes the comparison null and not true, so nothing is closed.
    return QStringLiteral("(CASE WHEN typeof(%1) = 'text' AND %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9]*-[0-9]*' THEN"
                          " CAST(substr(%1, 1, 4) AS INTEGER) * 10000 + CAST(substr(%1, 6) AS INTEGER) * 100"
                          " + CAST(substr(substr(%1, 6), instr(substr(%1, 6), '-') + 1) AS INTEGER) END)")
        .arg(v);
}

// One row per kind of change. `before` means the trigger sees an OLD row, and `after` means it
// sees a NEW row: an insert has only NEW, and a delete has only OLD.
struct TAction
{
    const char *name;
    const char *event;
    bool before;
    bool after;
};
constexpr TAction Actions[] = {{"insert", "INSERT", false, true},
                               {"update", "UPDATE", true, true},
                               {"delete", "DELETE", true, false}};

// Lowercasing the table name makes the names that are created, dropped and counted in triggerNames
// the same strings.
QString triggerName(const TTableDef &table, const char *what)
{
    return QStringLiteral("ard_history_%1_%2").arg(table.name.toLower(), QString::fromLatin1(what));
}

QString closedTriggerName(const TTableDef &table, const char *what)
{
    return QStringLiteral("ard_closed_%1_%2").arg(table.name.toLower(), QString::fromLatin1(what));
}

// Lists every trigger the history owns: three record triggers per recorded table, plus three
// closing-date triggers for journal tables. Both the drop statements and historyInForce's count
// depend on this list.
QStringList triggerNames()
{
    QStringList out;
    for (const TTableDef *t : EngineCatalog::recordedTables()) {
        for (const TAction &a : Actions) {
            out << triggerName(*t, a.name);
            if (EngineCatalog::isJournal(*t))
                out << closedTriggerName(*t, a.name);
        }
    }
    return out;
}

QString recordTrigger(const TTableDef &table, const TAction &a)
{
    // The record key is NEW's identity for an insert or update, and OLD's for a delete.
    const QString identity = quoted(table.identityColumn());
    // An update that changes no value is no change.
    QString when;
    // IS NOT treats two nulls as equal, so an update that leaves a null as null does not fire the
    // trigger.
    if (a.before && a.after) {
        QStringList differs;
        for (const TColumnDef &c : table.columns)
            differs << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(quoted(c.name));
        when = QStringLiteral(" WHEN ") + differs.join(QStringLiteral(" OR "));
    }
    // Outside an entry the program opened, each record changed is an entry
    // of its own, made outside the program by nobody the books know.
    return QStringLiteral(
               "CREATE TRIGGER %1 AFTER %2 ON %3%4 BEGIN"
               " INSERT INTO ard_history_entries (Made, Who, Kind, UndoOf, Outside)"
               " SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), '', 'change', NULL, 1"
               " WHERE NOT EXISTS (SELECT 1 FROM ard_history_open);"
               " INSERT INTO ard_history_changes (EntryID, TableName, RecordKey, Action, Before, After) VALUES ("
               "coalesce((SELECT EntryID FROM ard_history_open), (SELECT max(EntryID) FROM ard_history_entries)),"
               " '%5', %6, '%7', %8, %9); END")
        .arg(triggerName(table, a.name), QString::fromLatin1(a.event), quoted(table.name), when, table.name,
             a.after ? QStringLiteral("NEW.") + identity : QStringLiteral("OLD.") + identity,
             QString::fromLatin1(a.name),
             a.before ? recordObject(table, QStringLiteral("OLD")) : QStringLiteral("NULL"),
             a.after ? recordObject(table, QStringLiteral("NEW")) : QStringLiteral("NULL"));
}

// The trigger fires BEFORE the change, so RAISE(ABORT) stops the statement before any row is
// written. An update tests both the old and the new DocDate, so a record can be moved neither out
// of nor into a closed day.
QString closedTrigger(const TTableDef &table, const TAction &a)
{
    const QString closed = dayKey(QStringLiteral("(SELECT ClosedTo FROM ard_closing WHERE Id = 1)"));
    QStringList conditions;
    if (a.before)
        conditions << dayKey(QStringLiteral("OLD.\"DocDate\"")) + QStringLiteral(" <= ") + closed;
    if (a.after)
        conditions << dayKey(QStringLiteral("NEW.\"DocDate\"")) + QStringLiteral(" <= ") + closed;
    return QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
        .arg(closedTriggerName(table, a.name), QString::fromLatin1(a.event), quoted(table.name),
             conditions.join(QStringLiteral(" OR ")),
             QString::fromLatin1(EngineCatalog::ClosedMessageStart) + QString::fromLatin1(EngineCatalog::ClosedSomeDay) +
                 QString::fromLatin1(EngineCatalog::ClosedMessageEnd));
}

} // namespace

// Tables and indexes use IF NOT EXISTS, so running this again keeps the history already recorded.
// Every trigger is then dropped and created again, so the triggers follow the tables' current
// columns.
QStringList TSqliteBackend::historyDefinition()
{
    QStringList out{
        QStringLiteral("CREATE TABLE IF NOT EXISTS ard_history_entries (EntryID INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " Made VARCHAR(23) NOT NULL, Who VARCHAR(200) NOT NULL, Kind VARCHAR(10) NOT NULL,"
                       " UndoOf INTEGER, Outside INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ard_history_entries_undoof ON ard_history_entries (UndoOf)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ard_history_entries_made ON ard_history_entries (Made)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ard_history_changes (ChangeID INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " EntryID INTEGER NOT NULL, TableName VARCHAR(63) NOT NULL, RecordKey INTEGER,"
                       " Action VARCHAR(6) NOT NULL, Before TEXT, After TEXT)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ard_history_changes_entry ON ard_history_changes (EntryID)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ard_history_changes_record ON ard_history_changes (TableName, RecordKey)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ard_history_open (EntryID INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ard_closing (Id INTEGER PRIMARY KEY CHECK (Id = 1), ClosedTo DATE)"),
    };
    for (const QString &t : triggerNames())
        out << QStringLiteral("DROP TRIGGER IF EXISTS ") + t;
    for (const TTableDef *t : EngineCatalog::recordedTables()) {
        for (const TAction &a : Actions) {
            out << recordTrigger(*t, a);
            if (EngineCatalog::isJournal(*t))
                out << closedTrigger(*t, a);
        }
    }
    return out;
}

QStringList TSqliteBackend::historyStatements() const
{
    return historyDefinition();
}

// Drops only the triggers: the history tables and their rows stay, and recording and the closing
// date stop.
QStringList TSqliteBackend::dropHistoryStatements() const
{
    QStringList out;
    for (const QString &t : triggerNames())
        out << QStringLiteral("DROP TRIGGER IF EXISTS ") + t;
    return out;
}

// Binds one placeholder per trigger name. Names in sqlite_master are unique, so the count reaches
// four tables plus every trigger only when all of them are there.
bool TSqliteBackend::historyInForce()
{
    const QStringList names = triggerNames();
    QVariantList params;
    QStringList marks;
    for (const QString &n : names) {
        params << n;
        marks << QStringLiteral("?");
    }
    auto rows = read(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name IN"
                                    " ('ard_history_entries', 'ard_history_changes', 'ard_history_open', 'ard_closing'))"
                                    " OR (type = 'trigger' AND name IN (%1))")
                         .arg(marks.join(QLatin1Char(','))),
                     params);
    return rows->next() && rows->toInt64(0) == 4 + names.size();
}

// The entry is stamped in UTC with milliseconds, in the same layout as the triggers'
// strftime('now'). An undoOf of zero or less is stored as a typed null.
void TSqliteBackend::openEntry(const THistoryTag &tag, const QString &who)
{
    const QString made = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    m_openEntry = insertRow(QStringLiteral("INSERT INTO ard_history_entries (Made, Who, Kind, UndoOf, Outside)"
                                           " VALUES (?, ?, ?, ?, 0)"),
                            {made, who, tag.kind, tag.undoOf > 0 ? QVariant(tag.undoOf) : QVariant(QMetaType(QMetaType::LongLong))},
                            QStringLiteral("EntryID"));
    // While this row exists, the triggers attach every change to this entry instead of making an
    // outside entry per record.
    changeRows(QStringLiteral("INSERT INTO ard_history_open (EntryID) VALUES (?)"), {m_openEntry});
}

void TSqliteBackend::closeEntry()
{
    // Removes the entry when no change rows name it, for example when every update it covered
    // changed no value. The same id is bound twice, once for each placeholder.
    changeRows(QStringLiteral("DELETE FROM ard_history_entries WHERE EntryID = ? AND NOT EXISTS"
                              " (SELECT 1 FROM ard_history_changes WHERE EntryID = ?)"),
               {m_openEntry, m_openEntry});
    // Emptying the open table makes later changes from other programs record outside entries of
    // their own again.
    changeRows(QStringLiteral("DELETE FROM ard_history_open"), {});
    m_openEntry = 0;
}

// Gives the same JSON expression the triggers store in Before and After, read through `alias`.
QString TSqliteBackend::recordJson(const TTableDef &table, const QString &alias) const
{
    return recordObject(table, alias);
}
