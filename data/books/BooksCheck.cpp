/*
 * Checks whether a database holds a sound set of the books, counts their records, and finds
 * records whose dates name no day. requireSound first checks every catalog table and lists the
 * problems of all of them before it throws, and only then runs the engine's integrity check.
 * counts and undatedRecords walk EngineCatalog::tables() in catalog order. The helper reading
 * rethrows any engine error from a read with the database's name put in front of the engine's
 * message.
 */
#include "BooksCheck.h"

#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "EngineDatabase.h"
#include "SqlReader.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// A damaged file fails in whichever statement first reads the damage; the
// message then names the file, which the engine's own text does not.
template <typename Read>
auto reading(const QString &name, Read read)
{
    try {
        // The return type is whatever the lambda returns, so one helper serves both the lists and
        // the counts.
        return read();
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(QStringLiteral("Check of %1 failed: %2").arg(name, e.message()));
    }
}

} // namespace

// The problems of every table are gathered before anything is thrown.
void BooksCheck::requireSound(TEngineDatabase &db, const TProgress &progress, const QString &name)
{
    const QString where = name.isEmpty() ? db.describe() : name;
    QStringList problems;
    for (const TTableDef &t : EngineCatalog::tables()) {
        try {
            // checkTable throws on the first problem it meets; schemaProblems is then asked for
            // the whole list for that table.
            db.checkTable(t);
        } catch (const EDatabaseError &e) {
            // Every problem of every table is listed, not only the first.
            const QStringList found = reading(where, [&db, &t] { return db.schemaProblems(t); });
            // When schemaProblems finds nothing, checkTable's own message is kept, so a table that
            // failed is never passed over in silence.
            problems << (found.isEmpty() ? QStringList{e.message()} : found);
        }
    }
    // Any schema problem throws here, so the integrity check runs only on books whose tables all
    // match the catalog.
    if (!problems.isEmpty())
        throw EDatabaseError(QStringLiteral("%1:\n%2").arg(where, problems.join(QLatin1Char('\n'))));
    // The engine's check of its own files (a server offers none to its
    // clients: the tables and columns are what can be checked there).
    const QStringList findings = reading(where, [&db, &progress] { return db.integrityFindings(progress); });
    // Only a result of exactly one line, "ok", passes; any other list fails, an empty one
    // included.
    if (findings != QStringList{QStringLiteral("ok")})
        throw EDatabaseError(
            QStringLiteral("Integrity check of %1 failed:\n%2").arg(where, findings.join(QLatin1Char('\n'))));
}

QList<BooksCheck::TTableCount> BooksCheck::counts(TEngineDatabase &db)
{
    QList<TTableCount> result;
    for (const TTableDef &t : EngineCatalog::tables()) {
        result.append({t.fileName, reading(db.describe(), [&db, &t] {
                           QSqlQuery q = db.run(QStringLiteral("SELECT count(*) FROM %1").arg(EngineCatalog::quoted(t.name)));
                           // A query that returns no row counts as 0 records.
                           return q.next() ? q.value(0).toLongLong() : qint64(0);
                       })});
    }
    return result;
}

QString BooksCheck::countsText(const QList<TTableCount> &counts)
{
    QStringList parts;
    for (const TTableCount &c : counts)
        parts << QStringLiteral("%1 %2").arg(c.fileName).arg(c.rows);
    return parts.join(QStringLiteral(", "));
}

QList<BooksCheck::TUndated> BooksCheck::undatedRecords(TEngineDatabase &db)
{
    QList<TUndated> found;
    for (const TTableDef &t : EngineCatalog::tables()) {
        const QString table = EngineCatalog::quoted(t.name);
        const QString identity = EngineCatalog::quoted(t.identityColumn());
        for (const TColumnDef &c : t.columns) {
            if (c.type != TFieldType::Date)
                continue;
            const QString column = EngineCatalog::quoted(c.name);
            const QString sql = db.undatedStatement(identity, table, column);
            qint64 records = 0;
            qint64 first = 0;
            {
                TSqlReader q(db, sql, {});
                // A row with a null second value counts as none found, the same as a count of 0.
                if (q.next() && !q.isNull(1)) {
                    records = q.toInt64(0);
                    first = q.toInt64(1);
                }
            }
            if (records == 0)
                continue;
            // Reads the stored text of the first such record by its identity, so the message can
            // quote the date as it is stored.
            TSqlReader stored(db, db.storedDateStatement(identity, table, column), {first});
            const QString text = stored.next() ? stored.storedText(0) : QString();
            found.append({t.fileName, records,
                          QStringLiteral("%1, dated %2").arg(db.recordName(t, first), text)});
        }
    }
    return found;
}

QString BooksCheck::undatedText(const TUndated &undated)
{
    // One record reads "1 record"; any other count reads as "4 records".
    return QStringLiteral("%1: %2 (the first: %3)")
        .arg(undated.fileName,
             undated.records == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(undated.records),
             undated.first);
}
