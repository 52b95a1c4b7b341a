/*
 * Builds the engine's schema once in function-local statics and answers lookups on it. The six
 * tables come from makeTables, and the closing-date table and the two history tables each live in
 * a static of their own. recordedTables adds the closing table to the six, and find and
 * findRecorded search those lists without regard to case. createStatements turns the six
 * definitions into CREATE TABLE and CREATE INDEX text, mapping each column through sqlType and
 * quoting names as written. isDateColumn strips a qualifier and quotes from an identifier and
 * checks it against every table's date columns.
 */
#include "EngineCatalog.h"

namespace {

// Each entry gives the SQL name, file name, columns, order column, identityIsField and unique
// columns. For Sales and Purchases the identity is SeqNo and Id is a separate unique key. Only
// String columns carry a size; the others keep 0.
QList<TTableDef> makeTables()
{
    using T = TFieldType;
    QList<TTableDef> t;
    t.append({QStringLiteral("Accounts"), QStringLiteral("Accounts.db"),
              {{QStringLiteral("AccID"), T::AutoInc}, {QStringLiteral("AccName"), T::String, 50}},
              QStringLiteral("AccID"), true, {}});
    t.append({QStringLiteral("AccTrans"), QStringLiteral("AccTrans.db"),
              {{QStringLiteral("Id"), T::AutoInc},
               {QStringLiteral("DocDate"), T::Date},
               {QStringLiteral("Transaction"), T::String, 100},
               {QStringLiteral("Increase"), T::Float},
               {QStringLiteral("Decrease"), T::Float},
               {QStringLiteral("Remarks"), T::String, 200},
               {QStringLiteral("AccID"), T::Integer}},
              QStringLiteral("DocDate"), true, {}});
    t.append({QStringLiteral("Expenses"), QStringLiteral("Expenses.db"),
              {{QStringLiteral("Id"), T::AutoInc},
               {QStringLiteral("DocDate"), T::Date},
               {QStringLiteral("Amount"), T::Float},
               {QStringLiteral("Remarks"), T::String, 200},
               {QStringLiteral("AccID"), T::Integer},
               {QStringLiteral("ExpType"), T::Integer}},
              QStringLiteral("DocDate"), true, {}});
    t.append({QStringLiteral("ExpTypes"), QStringLiteral("ExpTypes.db"),
              {{QStringLiteral("Id"), T::AutoInc}, {QStringLiteral("ExpType"), T::String, 50}},
              QStringLiteral("Id"), true, {}});
    // The upper-case extension is matched without regard to case by find, so "purchases.db" finds
    // this table too.
    t.append({QStringLiteral("Purchases"), QStringLiteral("Purchases.DB"),
              {{QStringLiteral("SeqNo"), T::AutoInc},
               {QStringLiteral("Id"), T::Integer},
               {QStringLiteral("DocDate"), T::Date},
               {QStringLiteral("Supplier"), T::String, 50},
               {QStringLiteral("Total"), T::Float},
               {QStringLiteral("Remarks"), T::String, 200},
               {QStringLiteral("AccID"), T::Integer}},
              QStringLiteral("DocDate"), false, {QStringLiteral("Id")}});
    t.append({QStringLiteral("Sales"), QStringLiteral("Sales.DB"),
              {{QStringLiteral("SeqNo"), T::AutoInc},
               {QStringLiteral("Id"), T::Integer},
               {QStringLiteral("DocDate"), T::Date},
               {QStringLiteral("Customer"), T::String, 100},
               {QStringLiteral("SalesMan"), T::String, 50},
               {QStringLiteral("Total"), T::Float},
               {QStringLiteral("Remarks"), T::String, 200},
               {QStringLiteral("AccID"), T::Integer}},
              QStringLiteral("DocDate"), false, {QStringLiteral("Id")}});
    return t;
}

QString sqlType(const TColumnDef &c)
{
    switch (c.type) {
    case TFieldType::String:
        // %1 is the column's size, so Accounts' AccName becomes VARCHAR(50).
        return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case TFieldType::Integer:
        return QStringLiteral("INTEGER");
    case TFieldType::AutoInc:
        // The identity column's own type makes it the key, so createStatements adds no separate
        // PRIMARY KEY clause.
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case TFieldType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case TFieldType::Date:
        return QStringLiteral("DATE");
    }
    // Every enumerator returns above, so control only reaches here with a value outside the
    // enumeration.
    Q_UNREACHABLE();
}

} // namespace

const TColumnDef *TTableDef::column(const QString &n) const
{
    // A linear scan that returns a pointer into columns, valid as long as this definition lives;
    // for the catalog's statics that is the whole run.
    for (const TColumnDef &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QList<TTableDef> &EngineCatalog::tables()
{
    // Built on the first call only, so pointers handed out by find and recordedTables keep
    // pointing at the same entries.
    static const QList<TTableDef> t = makeTables();
    return t;
}

const TTableDef &EngineCatalog::closingTable()
{
    // Id is a plain Integer, not AutoInc, so its rows keep the key they are given; the order
    // column is the identity itself.
    static const TTableDef t{QStringLiteral("ard_closing"),
                             QStringLiteral("ard_closing"),
                             {{QStringLiteral("Id"), TFieldType::Integer}, {QStringLiteral("ClosedTo"), TFieldType::Date}},
                             QStringLiteral("Id"),
                             true,
                             {}};
    return t;
}

const TTableDef &EngineCatalog::historyEntriesTable()
{
    using T = TFieldType;
    static const TTableDef t{QString::fromLatin1(HistoryEntriesTable),
                             QString::fromLatin1(HistoryEntriesTable),
                             {{QStringLiteral("EntryID"), T::AutoInc},
                              {QStringLiteral("Made"), T::String, 23},
                              {QStringLiteral("Who"), T::String, 200},
                              {QStringLiteral("Kind"), T::String, 10},
                              {QStringLiteral("UndoOf"), T::Integer},
                              {QStringLiteral("Outside"), T::Integer}},
                             QStringLiteral("EntryID"),
                             true,
                             {}};
    return t;
}

const TTableDef &EngineCatalog::historyChangesTable()
{
    using T = TFieldType;
    static const TTableDef t{QString::fromLatin1(HistoryChangesTable),
                             QString::fromLatin1(HistoryChangesTable),
                             {{QStringLiteral("ChangeID"), T::AutoInc},
                              {QStringLiteral("EntryID"), T::Integer},
                              {QStringLiteral("TableName"), T::String, 63},
                              {QStringLiteral("RecordKey"), T::Integer},
                              {QStringLiteral("Action"), T::String, 6},
                              {QStringLiteral("Before"), T::String},
                              {QStringLiteral("After"), T::String}},
                             QStringLiteral("ChangeID"),
                             true,
                             {}};
    return t;
}

QList<const TTableDef *> EngineCatalog::recordedTables()
{
    QList<const TTableDef *> out;
    // The six come first in catalog order, then the closing table last.
    for (const TTableDef &t : tables())
        out << &t;
    out << &closingTable();
    return out;
}

const TTableDef *EngineCatalog::findRecorded(const QString &name)
{
    for (const TTableDef *t : recordedTables())
        if (t->name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

// True for AccTrans, Expenses, Purchases and Sales; false for Accounts, ExpTypes and the closing
// table. The comparison is exact and case-sensitive.
bool EngineCatalog::isJournal(const TTableDef &table)
{
    return table.orderColumn == QLatin1String("DocDate");
}

const TTableDef *EngineCatalog::find(const QString &name)
{
    // A name matches either the file name or the SQL name. Only the six are searched, not the
    // closing or history tables.
    for (const TTableDef &t : tables())
        if (t.fileName.compare(name, Qt::CaseInsensitive) == 0 || t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

namespace {

QString quotedAsIs(const QString &identifier)
{
    // Embedded quotes are doubled, so a"b becomes "a""b". Case is kept, unlike in quoted.
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// In lower case: a server keeps the books' names as unquoted SQL folds them,
// and SQLite matches names without regard to case.
QString EngineCatalog::quoted(const QString &identifier)
{
    // "Transaction" comes back as "transaction" in double quotes.
    return quotedAsIs(identifier.toLower());
}

QStringList EngineCatalog::createStatements()
{
    QStringList out;
    for (const TTableDef &t : tables()) {
        QStringList cols;
        for (const TColumnDef &c : t.columns)
            cols << quotedAsIs(c.name) + QLatin1Char(' ') + sqlType(c);
        for (const QString &u : t.uniqueColumns)
            cols << QStringLiteral("UNIQUE (%1)").arg(quotedAsIs(u));
        // The column list holds every column with its type, then one UNIQUE clause per extra key.
        // For Sales, "Id" is unique beside the SeqNo identity.
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedAsIs(t.name), cols.join(QStringLiteral(", ")));
        // The reading order, ties broken by the identity (stored order). For
        // tables ordered by their identity the primary key already serves.
        if (t.orderColumn != t.identityColumn())
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4)")
                       .arg(quotedAsIs(t.name + QStringLiteral("_Order")), quotedAsIs(t.name), quotedAsIs(t.orderColumn),
                            quotedAsIs(t.identityColumn()));
    }
    // The statements ask for one account's history and one type's expenses.
    out << QStringLiteral("CREATE INDEX \"AccTrans_Account\" ON \"AccTrans\" (\"AccID\", \"DocDate\")");
    // It also holds the amounts, so the totals per type read no table rows.
    out << QStringLiteral(
        "CREATE INDEX \"Expenses_Type\" ON \"Expenses\" (\"ExpType\", \"DocDate\", \"Amount\")");
    // Every Summary refresh sums each account's movements over all dates: an
    // index holding the amounts answers that without reading the table.
    out << QStringLiteral(
        "CREATE INDEX \"AccTrans_Balance\" ON \"AccTrans\" (\"AccID\", \"Increase\", \"Decrease\")");
    return out;
}

bool EngineCatalog::isDateColumn(const QString &identifier)
{
    // A qualifier is dropped at the last dot, so s."DocDate" leaves "DocDate", and the quotes are
    // then stripped to DocDate.
    QString col = identifier;
    const qsizetype dot = col.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        col = col.mid(dot + 1);
    // The size check keeps a lone quote character from being cut as if it held both ends.
    if (col.size() >= 2 && col.startsWith(QLatin1Char('"')) && col.endsWith(QLatin1Char('"')))
        col = col.mid(1, col.size() - 2);
    // The lookup ignores case, so "docdate" also counts. Only the six tables are searched, so a
    // date column in the closing table matches only through a same-named column elsewhere.
    for (const TTableDef &t : tables())
        if (const TColumnDef *c = t.column(col); c && c->type == TFieldType::Date)
            return true;
    return false;
}
