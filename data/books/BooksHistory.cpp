/*
 * Reads the history that the books keep in ard_history_entries and ard_history_changes, words it
 * in the user's terms, undoes its entries and sets the closing date. entries loads a page of
 * entries, newest first, and then their changes in a second query. The describe functions turn
 * those changes into sentences, using account and expense type names that are read once per
 * object. undo checks that every record still holds what the change left in it, then reverses the
 * changes from last to first in one transaction tagged as an undo or a redo. inEffect works out
 * whether an entry still stands by following undos of undos.
 */
#include "BooksHistory.h"

#include "EngineCatalog.h"
#include "EngineDatabase.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "SqlReader.h"
#include "StoredDate.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace {

using EngineCatalog::quoted;

// Put between the old and the new value in every difference, as in "Amount 5 → 7".
const QString Arrow = QStringLiteral(" \u2192 ");

// The values as the history wrote them, keyed by the catalog's spelling of
// each column (a server writes its own).
QJsonObject recordValues(const TTableDef *table, const QString &text, bool *present)
{
    *present = !text.isNull();
    // A null text means the change recorded no image on that side, as the before side of an
    // insert; *present then says so.
    if (text.isNull())
        return {};
    // Text that is not a JSON object gives an empty object.
    const QJsonObject raw = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!table)
        return raw;
    // Values recorded under the columns' own names (this program's books)
    // are kept as read; a server's lower-case names, or names of columns
    // the table no longer has, make a new object.
    bool asNamed = true;
    // A key counts as named only when the table finds a column for it whose name is spelled
    // exactly like the key; the loop stops at the first key that is not.
    for (auto it = raw.constBegin(); it != raw.constEnd() && asNamed; ++it) {
        const TColumnDef *c = table->column(it.key());
        asNamed = c && c->name == it.key();
    }
    if (asNamed)
        return raw;
    QJsonObject out;
    // Keys the table has no column for are dropped; the rest are stored under the catalog's
    // spelling.
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (const TColumnDef *c = table->column(it.key()))
            out.insert(c->name, it.value());
    return out;
}

// A value as the books store it again: a JSON number as a whole number or a
// float, an infinity and a blob from the objects they were written as, and
// text (a date, or whatever another program stored) as text.
QVariant storable(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        // True and false are stored as 1 and 0.
        return v.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 2^53, where a double still holds every integer exactly, bind as
        // qint64, so 5.0 is stored as 5; 3.5, or a whole number that large, stays a double.
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        // A blob was written as an object {"blob": hex text}; an infinity as {"real": "Infinity"}
        // or "-Infinity". Any other object, and any array, comes back as null.
        if (o.contains(QStringLiteral("blob")))
            return QByteArray::fromHex(o.value(QStringLiteral("blob")).toString().toLatin1());
        const QString r = o.value(QStringLiteral("real")).toString();
        if (r == QLatin1String("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (r == QLatin1String("-Infinity"))
            return -std::numeric_limits<double>::infinity();
        return {};
    }
    case QJsonValue::Array:
        return {};
    }
    return {};
}

// Two stored values alike: numbers by their value (one engine writes 5.0
// where another writes 5), everything else exactly.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    // 5 and 5.0 are compared as doubles, so they are alike.
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    // A missing key and a null are alike, so a column absent from one image matches a null in the
    // other.
    if ((a.isNull() || a.isUndefined()) && (b.isNull() || b.isUndefined()))
        return true;
    return a == b;
}

// The value as a number for the sums of a transaction: text that reads as a number counts, as "12"
// gives 12; anything else, a missing value among them, gives 0.
double number(const QJsonValue &v)
{
    const QVariant s = storable(v);
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? d : 0;
}

QString madeText(const QDateTime &utc)
{
    // A fixed width of 23 characters with zero padding, so comparing the text in SQL (e.Made >= ?)
    // orders the moments correctly.
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The moment an entry was made, in UTC, from its stored text. A screen of
// entries parses one each: the fixed form by hand, anything else (another
// writer's) by Qt's parser.
QDateTime madeFrom(const QString &text)
{
    // Reads n digits starting at `at`; any character that is not a digit makes the field -1.
    const auto digits = [&text](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    QDateTime made;
    // The fixed form has dashes at positions 4 and 7, a space at 10, colons at 13 and 16 and a dot
    // at 19.
    if (text.size() == 23 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u' ' && text.at(13) == u':' &&
        text.at(16) == u':' && text.at(19) == u'.') {
        const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
        const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), digits(20, 3));
        if (day.isValid() && time.isValid())
            made = QDateTime(day, time, QTimeZone::utc());
    }
    if (!made.isValid()) {
        // Qt's parser is read as UTC too; when it also fails, the entry's moment stays invalid.
        made = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        made.setTimeZone(QTimeZone::utc());
    }
    return made;
}

} // namespace

// Only a reference to the database is held, so the database must outlive this object.
TBooksHistory::TBooksHistory(TEngineDatabase &db) : m_db(db)
{
}

bool TBooksHistory::inForce()
{
    return m_db.historyInForce();
}

// `before` is an exclusive upper bound on EntryID for paging back; 0 or less starts from the
// newest entry. A count of 0 or less gives no entries.
QList<THistoryEntry> TBooksHistory::entries(const THistoryFilter &filter, qint64 before, int count)
{
    QList<THistoryEntry> out;
    if (!inForce() || count <= 0)
        return out;
    QStringList where;
    QVariantList params;
    if (before > 0) {
        where << QStringLiteral("e.EntryID < ?");
        params << before;
    }
    if (filter.from.isValid()) {
        where << QStringLiteral("e.Made >= ?");
        // The day filter starts at local midnight, converted to UTC text, so it follows the user's
        // own day.
        params << madeText(QDateTime(filter.from, QTime(0, 0)).toUTC());
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("e.Made < ?");
        // The bound is the local midnight after filter.to, exclusive, so the whole last day is
        // included.
        params << madeText(QDateTime(filter.to.addDays(1), QTime(0, 0)).toUTC());
    }
    // The paging bound is applied here as well, so the list of ids stays short; a record with no
    // changes in range returns before the main query runs.
    if (!filter.table.isEmpty() && filter.key > 0) {
        // One record: its changes by their index, then their entries.
        QVariantList keyParams{filter.table, filter.key};
        QString sql = QStringLiteral("SELECT DISTINCT EntryID FROM ard_history_changes WHERE TableName = ? AND RecordKey = ?");
        if (before > 0) {
            sql += QStringLiteral(" AND EntryID < ?");
            keyParams << before;
        }
        TSqlReader ids(m_db, sql, keyParams);
        QStringList marks;
        QVariantList idParams;
        while (ids.next()) {
            marks << QStringLiteral("?");
            idParams << ids.toInt64(0);
        }
        if (marks.isEmpty())
            return out;
        where << QStringLiteral("e.EntryID IN (%1)").arg(marks.join(QLatin1Char(',')));
        // The bound values are appended in the same order as their conditions are added to
        // `where`, because the placeholders bind by position.
        params << idParams;
    } else if (!filter.table.isEmpty()) {
        where << QStringLiteral("EXISTS (SELECT 1 FROM ard_history_changes c WHERE c.EntryID = e.EntryID AND"
                                " c.TableName = ?)");
        params << filter.table;
    }
    // The LIMIT placeholder comes last in the statement, so count is bound last.
    params << count;
    TSqlReader q(m_db,
                 QStringLiteral("SELECT e.EntryID, e.Made, e.Who, e.Kind, e.UndoOf, e.Outside FROM ard_history_entries e%1"
                                " ORDER BY e.EntryID DESC LIMIT ?")
                     .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))),
                 params);
    // Maps each EntryID to its place in `out`, so that each change can be attached to its entry.
    QHash<qint64, qsizetype> at;
    while (q.next()) {
        THistoryEntry e;
        e.id = q.toInt64(0);
        e.made = madeFrom(q.value(1, TFieldType::String).toString());
        e.who = q.value(2, TFieldType::String).toString();
        e.kind = q.value(3, TFieldType::String).toString();
        e.undoOf = q.isNull(4) ? 0 : q.toInt64(4);
        // A null Outside counts as made from inside the program.
        e.outside = !q.isNull(5) && q.toInt64(5) != 0;
        at.insert(e.id, out.size());
        out << e;
    }
    // With no entries, the second query would have an empty IN list, so it is not run.
    if (out.isEmpty())
        return out;
    QStringList marks;
    QVariantList ids;
    for (const THistoryEntry &e : out) {
        marks << QStringLiteral("?");
        ids << e.id;
    }
    // Changes come back in ascending ChangeID order; undo walks each entry's list backwards.
    TSqlReader c(m_db,
                 QStringLiteral("SELECT ChangeID, EntryID, TableName, RecordKey, Action, Before, After"
                                " FROM ard_history_changes WHERE EntryID IN (%1) ORDER BY ChangeID")
                     .arg(marks.join(QLatin1Char(','))),
                 ids);
    while (c.next()) {
        THistoryChange ch;
        ch.id = c.toInt64(0);
        const qint64 entry = c.toInt64(1);
        ch.table = c.value(2, TFieldType::String).toString();
        ch.key = c.isNull(3) ? 0 : c.toInt64(3);
        ch.action = c.value(4, TFieldType::String).toString();
        // A table the catalog does not find keeps its recorded name, and its values are kept as
        // they were read.
        const TTableDef *t = EngineCatalog::findRecorded(ch.table);
        if (t)
            ch.table = t->name;
        ch.before = recordValues(t, c.isNull(5) ? QString() : c.value(5, TFieldType::String).toString(), &ch.hasBefore);
        ch.after = recordValues(t, c.isNull(6) ? QString() : c.value(6, TFieldType::String).toString(), &ch.hasAfter);
        if (auto i = at.constFind(entry); i != at.cend())
            out[*i].changes << ch;
    }
    return out;
}

std::optional<THistoryEntry> TBooksHistory::entry(qint64 id)
{
    // Asks for the one newest entry below id + 1; when id itself is missing the result is an older
    // entry, which is then rejected. For example, asking for 7 when only 6 exists returns nothing.
    const QList<THistoryEntry> found = entries({}, id + 1, 1);
    if (found.isEmpty() || found.first().id != id)
        return std::nullopt;
    return found.first();
}

// ---- in the user's terms ----------------------------------------------------

void TBooksHistory::readNames()
{
    // The names are read once for the life of this object, so a name changed after that is not
    // seen.
    if (m_namesRead)
        return;
    m_namesRead = true;
    TSqlReader a(m_db, QStringLiteral("SELECT AccID, AccName FROM Accounts"), {});
    // Rows with a null id are skipped.
    while (a.next())
        if (!a.isNull(0))
            m_accounts.insert(a.toInt64(0), a.value(1, TFieldType::String).toString());
    TSqlReader t(m_db, QStringLiteral("SELECT Id, ExpType FROM ExpTypes"), {});
    while (t.next())
        if (!t.isNull(0))
            m_types.insert(t.toInt64(0), t.value(1, TFieldType::String).toString());
}

// A value that is not a number reads "no account"; an id with no name, or with an empty one, reads
// as "account 12".
QString TBooksHistory::accountName(const QJsonValue &id)
{
    if (!id.isDouble())
        return QStringLiteral("no account");
    readNames();
    const qint64 key = qint64(id.toDouble());
    const QString name = m_accounts.value(key);
    return name.isEmpty() ? QStringLiteral("account %1").arg(key) : name;
}

QString TBooksHistory::typeName(const QJsonValue &id)
{
    if (!id.isDouble())
        return QStringLiteral("no type");
    readNames();
    const qint64 key = qint64(id.toDouble());
    const QString name = m_types.value(key);
    return name.isEmpty() ? QStringLiteral("type %1").arg(key) : name;
}

QString TBooksHistory::valueText(const TTableDef &table, const QString &column, const QJsonValue &v)
{
    // Null, missing and empty text values all read "empty".
    if (v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty()))
        return QStringLiteral("empty");
    const TColumnDef *c = table.column(column);
    // AccID is shown as the account's name in every table but Accounts, where it is the record's
    // own number.
    if (column == QLatin1String("AccID") && table.name != QLatin1String("Accounts"))
        return accountName(v);
    if (column == QLatin1String("ExpType") && table.name == QLatin1String("Expenses"))
        return typeName(v);
    // A date that StoredDate cannot read falls through and is shown as its stored text.
    if (c && c->type == TFieldType::Date && v.isString()) {
        const QDate day = StoredDate::day(v.toString());
        if (day.isValid())
            return FieldText::formatDate(day, FormatSettings());
    }
    if (v.isDouble()) {
        // Integer and auto-increment columns are shown without decimals, and every other number in
        // the general format.
        if (c && (c->type == TFieldType::Integer || c->type == TFieldType::AutoInc))
            return QString::number(qint64(v.toDouble()));
        return FieldText::formatGeneral(v.toDouble(), FormatSettings());
    }
    if (v.isObject()) {
        const QVariant s = storable(v);
        // An infinity is shown as a number; a blob, or any other object, reads "a binary value".
        return s.typeId() == QMetaType::Double ? FieldText::formatGeneral(s.toDouble(), FormatSettings())
                                                 : QStringLiteral("a binary value");
    }
    return v.toString();
}

QString TBooksHistory::kindOfRecord(const QString &table)
{
    static const QHash<QString, QString> kinds{{QStringLiteral("Sales"), QStringLiteral("Sales")},
                                               {QStringLiteral("Purchases"), QStringLiteral("Purchases")},
                                               {QStringLiteral("Expenses"), QStringLiteral("Expenses")},
                                               {QStringLiteral("AccTrans"), QStringLiteral("Account transactions")},
                                               {QStringLiteral("Accounts"), QStringLiteral("Accounts")},
                                               {QStringLiteral("ExpTypes"), QStringLiteral("Expense types")},
                                               {QStringLiteral("ard_closing"), QStringLiteral("Closing date")}};
    // A table that is not listed keeps its own name.
    return kinds.value(table, table);
}

QString TBooksHistory::recordNoun(const THistoryChange &change, const QJsonObject &values)
{
    const TTableDef *t = EngineCatalog::findRecorded(change.table);
    // Without a catalog table, every field reads "empty".
    const auto text = [&](const char *column) {
        return t ? valueText(*t, QString::fromLatin1(column), values.value(QString::fromLatin1(column)))
                 : QStringLiteral("empty");
    };
    if (change.table == QLatin1String("Sales"))
        return QStringLiteral("Sale %1").arg(text("Id"));
    if (change.table == QLatin1String("Purchases"))
        return QStringLiteral("Purchase %1").arg(text("Id"));
    if (change.table == QLatin1String("Expenses"))
        return QStringLiteral("Expense of %1 (%2)").arg(text("Amount"), text("ExpType"));
    if (change.table == QLatin1String("Accounts"))
        return QStringLiteral("Account %1").arg(text("AccName"));
    if (change.table == QLatin1String("ExpTypes"))
        return QStringLiteral("Expense type %1").arg(text("ExpType"));
    if (change.table == QLatin1String("AccTrans")) {
        const double in = number(values.value(QStringLiteral("Increase")));
        const double out = number(values.value(QStringLiteral("Decrease")));
        const QString account = text("AccID");
        // Only an increase gives "into", only a decrease gives "out of", and both or neither give
        // "on". For example, Increase 50 with Decrease 0 on Cash gives "Transaction of 50 into
        // Cash".
        if (out == 0 && in != 0)
            return QStringLiteral("Transaction of %1 into %2").arg(text("Increase"), account);
        if (in == 0 && out != 0)
            return QStringLiteral("Transaction of %1 out of %2").arg(text("Decrease"), account);
        return QStringLiteral("Transaction on %1").arg(account);
    }
    return QStringLiteral("Record %1 of %2").arg(change.key).arg(change.table);
}

QString TBooksHistory::describe(const THistoryChange &change)
{
    const TTableDef *t = EngineCatalog::findRecorded(change.table);
    // A change of the closing date is told as the move of ClosedTo rather than as a record.
    if (change.table == QLatin1String("ard_closing") && t) {
        const QString was = valueText(*t, QStringLiteral("ClosedTo"), change.before.value(QStringLiteral("ClosedTo")));
        const QString now = valueText(*t, QStringLiteral("ClosedTo"), change.after.value(QStringLiteral("ClosedTo")));
        if (change.action == QLatin1String("insert"))
            return QStringLiteral("Books closed up to %1").arg(now);
        if (change.action == QLatin1String("delete"))
            return QStringLiteral("Books opened again (they were closed up to %1)").arg(was);
        return QStringLiteral("Closing date moved from %1 to %2").arg(was, now);
    }
    // An insert is named from its after image and a delete from its before image; an update lists
    // only the columns whose values differ.
    if (change.action == QLatin1String("insert"))
        return recordNoun(change, change.after) + QStringLiteral(" added");
    if (change.action == QLatin1String("delete"))
        return recordNoun(change, change.before) + QStringLiteral(" deleted");
    // Columns that are not listed are shown under their own names.
    static const QHash<QString, QString> labels{{QStringLiteral("DocDate"), QStringLiteral("Date")},
                                                {QStringLiteral("AccID"), QStringLiteral("Account")},
                                                {QStringLiteral("ExpType"), QStringLiteral("Expenses Type")},
                                                {QStringLiteral("AccName"), QStringLiteral("Acc Name")},
                                                {QStringLiteral("SalesMan"), QStringLiteral("Sales Man")}};
    QStringList diffs;
    if (t) {
        for (const TColumnDef &c : t->columns) {
            const QJsonValue a = change.before.value(c.name);
            const QJsonValue b = change.after.value(c.name);
            if (sameValue(a, b))
                continue;
            QString label = labels.value(c.name, c.name);
            // When the identity is not a field of its own, the Id column is shown as "Invoice ID".
            if (c.name == QLatin1String("Id") && !t->identityIsField)
                label = QStringLiteral("Invoice ID");
            diffs << label + QLatin1Char(' ') + valueText(*t, c.name, a) + Arrow + valueText(*t, c.name, b);
        }
    }
    return recordNoun(change, change.before) + QStringLiteral(": ") +
           (diffs.isEmpty() ? QStringLiteral("no value changed") : diffs.join(QStringLiteral(", ")));
}

// A transfer: two transactions made together, the same day and text, one
// taking an amount from an account and the other putting it into another.
QString TBooksHistory::transferText(const THistoryEntry &entry)
{
    // An empty result means the entry is not a transfer, and describe then words it change by
    // change.
    if (entry.changes.size() != 2)
        return {};
    const THistoryChange &a = entry.changes.at(0);
    const THistoryChange &b = entry.changes.at(1);
    // Only two inserts or two deletes qualify; a pair of updates never does.
    if (a.table != QLatin1String("AccTrans") || b.table != a.table || a.action != b.action ||
        a.action == QLatin1String("update"))
        return {};
    const bool added = a.action == QLatin1String("insert");
    const QJsonObject x = added ? a.after : a.before;
    const QJsonObject y = added ? b.after : b.before;
    if (!sameValue(x.value(QStringLiteral("DocDate")), y.value(QStringLiteral("DocDate"))) ||
        !sameValue(x.value(QStringLiteral("Transaction")), y.value(QStringLiteral("Transaction"))))
        return {};
    const auto in = [](const QJsonObject &o) { return number(o.value(QStringLiteral("Increase"))); };
    const auto out = [](const QJsonObject &o) { return number(o.value(QStringLiteral("Decrease"))); };
    const QJsonObject *from = nullptr;
    const QJsonObject *to = nullptr;
    // One side must only take out and the other only put in the same amount. For example, x with
    // Decrease 100 and y with Increase 100 gives a transfer from x's account to y's.
    if (in(x) == 0 && out(y) == 0 && out(x) == in(y)) {
        from = &x;
        to = &y;
    } else if (in(y) == 0 && out(x) == 0 && out(y) == in(x)) {
        from = &y;
        to = &x;
    } else {
        return {};
    }
    const TTableDef *t = EngineCatalog::findRecorded(a.table);
    return QStringLiteral("Transfer of %1 from %2 to %3 %4")
        .arg(valueText(*t, QStringLiteral("Decrease"), from->value(QStringLiteral("Decrease"))),
             accountName(from->value(QStringLiteral("AccID"))), accountName(to->value(QStringLiteral("AccID"))),
             added ? QStringLiteral("added") : QStringLiteral("deleted"));
}

QString TBooksHistory::describe(const THistoryEntry &entry)
{
    QString what = transferText(entry);
    if (what.isEmpty()) {
        QStringList parts;
        // At most three changes are worded; a longer entry reads as "5 records changed: a; b; c;
        // …".
        for (qsizetype i = 0; i < entry.changes.size() && i < 3; ++i)
            parts << describe(entry.changes.at(i));
        what = parts.join(QStringLiteral("; "));
        if (entry.changes.size() > 3)
            what = QStringLiteral("%1 records changed: %2; \u2026").arg(entry.changes.size()).arg(what);
        if (entry.changes.isEmpty())
            what = QStringLiteral("Nothing changed");
    }
    // The kind comes from the entry, so an undo of an undo reads "Redo:".
    if (entry.kind == QLatin1String("undo"))
        return QStringLiteral("Undo: ") + what;
    if (entry.kind == QLatin1String("redo"))
        return QStringLiteral("Redo: ") + what;
    return what;
}

QString TBooksHistory::whoText(const THistoryEntry &entry)
{
    // An entry made outside the program reads "outside Ardentry", with its writer in parentheses
    // when one was recorded.
    if (!entry.outside)
        return entry.who;
    return entry.who.isEmpty() ? QStringLiteral("outside Ardentry")
                               : QStringLiteral("outside Ardentry (%1)").arg(entry.who);
}

QString TBooksHistory::whenText(const THistoryEntry &entry) const
{
    // The moment is stored in UTC and shown in local time.
    const QDateTime local = entry.made.toLocalTime();
    return FieldText::formatDate(local.date(), FormatSettings()) + QLatin1Char(' ') +
           local.time().toString(QStringLiteral("HH:mm:ss"));
}

// ---- undo -----------------------------------------------------------------

QSet<qint64> TBooksHistory::undoneAmong(const QList<qint64> &ids)
{
    // Returns those of the ids that have an undo still in effect.
    QSet<qint64> undone;
    if (ids.isEmpty())
        return undone;
    // The undos of the whole list in one statement; an undo that was itself
    // undone is rare, and asked after one by one.
    QStringList marks;
    QVariantList params;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        params << id;
    }
    QMultiHash<qint64, qint64> undoers;
    {
        TSqlReader q(m_db,
                     QStringLiteral("SELECT UndoOf, EntryID FROM ard_history_entries WHERE UndoOf IN (%1)")
                         .arg(marks.join(QLatin1Char(','))),
                     params);
        while (q.next())
            undoers.insert(q.toInt64(0), q.toInt64(1));
    }
    // An id with several undos counts as undone when any of them is in effect; once an id is in
    // the set, its other undos are not asked after.
    for (auto it = undoers.cbegin(); it != undoers.cend(); ++it)
        if (!undone.contains(it.key()) && inEffect(it.value()))
            undone.insert(it.key());
    return undone;
}

// An entry is in effect unless one of its undos is in effect. For example, with 5 undone by 6 and
// 6 undone by 7, entry 6 is out, so 5 is back in. An id that nothing undoes, a missing one
// included, is in effect. The recursion goes as deep as the chain of undos.
bool TBooksHistory::inEffect(qint64 id)
{
    QList<qint64> undoers;
    {
        TSqlReader q(m_db, QStringLiteral("SELECT EntryID FROM ard_history_entries WHERE UndoOf = ?"), {id});
        while (q.next())
            undoers << q.toInt64(0);
    }
    for (qint64 u : undoers)
        if (inEffect(u))
            return false;
    return true;
}

namespace {

struct TDeskEntry
{
    qint64 id;
    QString kind;
};

// Only this desk's own entries (recordedWho, not made outside) count, and only the newest 200, so
// undo and redo look no further back than that.
QList<TDeskEntry> deskEntries(TEngineDatabase &db)
{
    QList<TDeskEntry> out;
    TSqlReader q(db,
                 QStringLiteral("SELECT EntryID, Kind FROM ard_history_entries WHERE Who = ? AND Outside = 0"
                                " ORDER BY EntryID DESC LIMIT 200"),
                 {db.recordedWho()});
    while (q.next())
        out << TDeskEntry{q.toInt64(0), q.value(1, TFieldType::String).toString()};
    return out;
}

} // namespace

// A redo entry is not of kind "undo", so it can be undone in turn.
qint64 TBooksHistory::lastUndoable()
{
    if (!inForce())
        return 0;
    for (const TDeskEntry &e : deskEntries(m_db))
        if (e.kind != QLatin1String("undo") && inEffect(e.id))
            return e.id;
    return 0;
}

qint64 TBooksHistory::lastRedoable()
{
    if (!inForce())
        return 0;
    // Only the newest entry in effect decides: when it is an undo, it can be redone; when it is
    // any other change, there is nothing to redo.
    for (const TDeskEntry &e : deskEntries(m_db))
        if (inEffect(e.id))
            return e.kind == QLatin1String("undo") ? e.id : 0;
    return 0;
}

// The record's current values, built as JSON by the engine's recordJson and read with the engine's
// locking clause appended; nullopt when the key holds no record.
std::optional<QJsonObject> TBooksHistory::storedValues(const TTableDef &table, qint64 key)
{
    TSqlReader q(m_db,
                 QStringLiteral("SELECT %1 FROM %2 r WHERE r.%3 = ?%4")
                     .arg(m_db.recordJson(table, QStringLiteral("r")), quoted(table.name),
                          quoted(table.identityColumn()), m_db.lockingClause()),
                 {key});
    if (!q.next())
        return std::nullopt;
    bool present = false;
    return recordValues(&table, q.value(0, TFieldType::String).toString(), &present);
}

// How a record differs from what the change left, and who changed it last.
QString TBooksHistory::changedSince(const THistoryChange &change, const QJsonObject &now)
{
    const TTableDef *t = EngineCatalog::findRecorded(change.table);
    QStringList diffs;
    // Lists every column where the record now differs from what the change left in it.
    for (const TColumnDef &c : t->columns) {
        const QJsonValue a = change.after.value(c.name);
        const QJsonValue b = now.value(c.name);
        if (!sameValue(a, b))
            diffs << c.name + QLatin1Char(' ') + valueText(*t, c.name, a) + Arrow + valueText(*t, c.name, b);
    }
    QString by;
    // The newest change recorded for the record gives who changed it and when.
    TSqlReader q(m_db,
                 QStringLiteral("SELECT e.EntryID, e.Made, e.Who, e.Kind, e.UndoOf, e.Outside FROM ard_history_changes c"
                                " JOIN ard_history_entries e ON e.EntryID = c.EntryID"
                                " WHERE c.TableName = ? AND c.RecordKey = ? ORDER BY c.ChangeID DESC LIMIT 1"),
                 {change.table, change.key});
    if (q.next()) {
        THistoryEntry e;
        e.made = madeFrom(q.value(1, TFieldType::String).toString());
        e.who = q.value(2, TFieldType::String).toString();
        e.outside = !q.isNull(5) && q.toInt64(5) != 0;
        by = QStringLiteral(", by %1 on %2").arg(whoText(e), whenText(e));
    }
    return QStringLiteral("Nothing was undone: %1 was changed since%2 (%3)")
        .arg(recordNoun(change, change.after), by, diffs.join(QStringLiteral(", ")));
}

void TBooksHistory::undoChange(const THistoryChange &change)
{
    const TTableDef *t = EngineCatalog::findRecorded(change.table);
    if (!t)
        throw EUndoRefused(QStringLiteral("Nothing was undone: the books have no table %1").arg(change.table));
    const QString identity = quoted(t->identityColumn());
    const std::optional<QJsonObject> now = storedValues(*t, change.key);
    // The record must match the change's after image in every catalog column; it is only called
    // once `now` is known to hold a record.
    const auto matchesAfter = [&] {
        for (const TColumnDef &c : t->columns)
            if (!sameValue(change.after.value(c.name), now->value(c.name)))
                return false;
        return true;
    };
    // An insert or an update can be undone only when the record is still there and still exactly
    // as the change left it.
    if (change.action == QLatin1String("insert") || change.action == QLatin1String("update")) {
        if (!now)
            throw EUndoRefused(QStringLiteral("Nothing was undone: %1 was deleted since")
                                   .arg(recordNoun(change, change.after)));
        if (!matchesAfter())
            throw EUndoRefused(changedSince(change, *now));
    }
    if (change.action == QLatin1String("insert")) {
        // An insert is undone by deleting the record by its key.
        m_db.change(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(t->name), identity), {change.key});
        return;
    }
    if (change.action == QLatin1String("delete")) {
        const QString noun = recordNoun(change, change.before);
        // A deleted record comes back under its own key, so the key must be free.
        if (now)
            throw EUndoRefused(QStringLiteral("Nothing was undone: %1 cannot come back, its record number %2 is now"
                                              " another record's (%3)")
                                   .arg(noun)
                                   .arg(change.key)
                                   .arg(recordNoun(change, *now)));
        // Every unique value of the deleted record must also be free; null values are skipped
        // because they cannot collide.
        for (const QString &u : t->uniqueColumns) {
            const QJsonValue v = change.before.value(u);
            if (v.isNull() || v.isUndefined())
                continue;
            TSqlReader q(m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(quoted(t->name), quoted(u)),
                         {storable(v)});
            if (q.next() && q.toInt64(0) > 0)
                throw EUndoRefused(QStringLiteral("Nothing was undone: %1 cannot come back, its number %2 is now"
                                                  " another record's")
                                       .arg(noun, valueText(*t, u, v)));
        }
    }
    QStringList columns;
    QStringList marks;
    QVariantList params;
    // Both the reinsert and the update write every column, the identity among them, from the
    // before image.
    for (const TColumnDef &c : t->columns) {
        columns << quoted(c.name);
        marks << QStringLiteral("?");
        params << storable(change.before.value(c.name));
    }
    if (change.action == QLatin1String("delete")) {
        m_db.insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(quoted(t->name), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    params, t->identityColumn());
        return;
    }
    QStringList sets;
    for (const QString &c : columns)
        sets << c + QStringLiteral(" = ?");
    params << change.key;
    // Anything but exactly one record updated means the record went between the check and the
    // update.
    if (m_db.change(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                        .arg(quoted(t->name), sets.join(QStringLiteral(", ")), identity),
                    params) != 1)
        throw EUndoRefused(QStringLiteral("Nothing was undone: %1 was deleted since").arg(recordNoun(change, change.after)));
}

qint64 TBooksHistory::undo(qint64 id)
{
    if (!inForce())
        throw EUndoRefused(QStringLiteral("The books keep no history: nothing can be undone"));
    // Refuses ids the books do not hold, and entries that an undo in effect already reverses.
    const std::optional<THistoryEntry> e = entry(id);
    if (!e)
        throw EUndoRefused(QStringLiteral("Nothing was undone: the books hold no change %1").arg(id));
    if (!inEffect(id))
        throw EUndoRefused(QStringLiteral("Nothing was undone: this change was undone already"));
    THistoryTag tag;
    // Undoing an undo is recorded as a redo; undoing any other kind is recorded as an undo.
    tag.kind = e->kind == QLatin1String("undo") ? QStringLiteral("redo") : QStringLiteral("undo");
    tag.undoOf = id;
    m_db.startTransaction(tag);
    try {
        // Changes are reversed from last to first, so a record changed twice in one entry goes
        // back step by step.
        for (qsizetype i = e->changes.size() - 1; i >= 0; --i)
            undoChange(e->changes.at(i));
        m_db.commit();
    } catch (...) {
        // Any failure rolls back the whole entry, so nothing is left half undone.
        m_db.rollback();
        throw;
    }
    // Returns the newest entry whose UndoOf is id, which is the one this transaction recorded, or
    // 0 when none is found.
    TSqlReader q(m_db, QStringLiteral("SELECT max(EntryID) FROM ard_history_entries WHERE UndoOf = ?"), {id});
    return q.next() && !q.isNull(0) ? q.toInt64(0) : 0;
}

// ---- the closing date ---------------------------------------------------------

QDate TBooksHistory::closingDate()
{
    return m_db.closingDate();
}

void TBooksHistory::setClosingDate(const QDate &day)
{
    if (!inForce())
        throw EDatabaseError(QStringLiteral("These books keep no closing date: upgrade them first (Options, Upgrade Books...)"));
    THistoryTag tag;
    tag.kind = QStringLiteral("close");
    m_db.startTransaction(tag);
    try {
        // An invalid day removes the closing date. Otherwise the single row with Id 1 is updated,
        // and inserted when no row was updated.
        if (!day.isValid())
            m_db.change(QStringLiteral("DELETE FROM ard_closing"), {});
        else if (m_db.change(QStringLiteral("UPDATE ard_closing SET ClosedTo = ? WHERE Id = 1"),
                             {StoredDate::canonical(day)}) == 0)
            m_db.insert(QStringLiteral("INSERT INTO ard_closing (Id, ClosedTo) VALUES (1, ?)"),
                        {StoredDate::canonical(day)}, QStringLiteral("Id"));
        m_db.commit();
    } catch (...) {
        // A failure rolls back, so the closing date is left as it was.
        m_db.rollback();
        throw;
    }
}
