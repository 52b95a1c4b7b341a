#include "BooksRecovery.h"

#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "EngineDatabase.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Pages of the tables' trees: an interior page points to other pages, a
// leaf holds records (SQLite's page types 5 and 13).
constexpr uchar InteriorTablePage = 0x05;
constexpr uchar LeafTablePage = 0x0d;
// A record larger than this is taken for damage, not read.
constexpr qint64 LargestRecord = qint64(1) << 30;

quint32 be16(const uchar *p)
{
    return quint32(p[0]) << 8 | p[1];
}

quint32 be32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// SQLite's variable-length integer at p, of at most `left` bytes: the bytes
// it takes, or 0 when it runs past them.
int varint(const uchar *p, qsizetype left, qint64 &value)
{
    quint64 v = 0;
    for (int i = 0; i < 9 && i < left; ++i) {
        if (i == 8) {
            value = qint64(v << 8 | p[i]);
            return 9;
        }
        v = v << 7 | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            value = qint64(v);
            return i + 1;
        }
    }
    return 0;
}

// The pages of a database file, read as they are asked for. A page the
// file does not hold whole reads as zeros where it ends.
class TPages
{
public:
    explicit TPages(const QString &file) : m_file(file)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw EDatabaseError(QStringLiteral("cannot read %1: %2").arg(file, m_file.errorString()));
        const QByteArray header = m_file.read(100);
        if (header.size() < 100 || !header.startsWith("SQLite format 3"))
            throw EDatabaseError(QStringLiteral("%1 does not begin as a SQLite database does").arg(file));
        const auto *h = reinterpret_cast<const uchar *>(header.constData());
        m_size = int(be16(h + 16));
        if (m_size == 1)
            m_size = 65536;
        if (m_size < 512 || m_size > 65536 || (m_size & (m_size - 1)) != 0)
            throw EDatabaseError(QStringLiteral("%1 names no page size SQLite uses").arg(file));
        m_usable = m_size - h[20];
        if (m_usable < 480)
            throw EDatabaseError(QStringLiteral("%1 leaves too little of each page for records").arg(file));
        m_count = quint32((m_file.size() + m_size - 1) / m_size);
        m_freeTrunk = be32(h + 32);
    }

    int usable() const { return m_usable; }
    quint32 count() const { return m_count; }
    quint32 freeTrunk() const { return m_freeTrunk; }
    bool exists(quint32 n) const { return n >= 1 && n <= m_count; }

    QByteArray page(quint32 n)
    {
        if (!exists(n))
            return {};
        m_file.seek(qint64(n - 1) * m_size);
        QByteArray data = m_file.read(m_size);
        if (data.size() < m_size)
            data.append(QByteArray(m_size - data.size(), '\0'));
        return data;
    }

private:
    QFile m_file;
    int m_size = 0;
    int m_usable = 0;
    quint32 m_count = 0;
    quint32 m_freeTrunk = 0;
};

using TRow = std::function<void(qint64 rowid, const QVariantList &values)>;

// Reads the records of tables' trees, passing over what does not read.
class TTreeReader
{
public:
    explicit TTreeReader(TPages &pages) : m_pages(pages) {}

    // Calls `row` for every record that reads in the tree whose first page
    // is `root`.
    void walk(quint32 root, const TRow &row)
    {
        QList<quint32> pending{root};
        while (!pending.isEmpty()) {
            const quint32 n = pending.takeLast();
            if (!m_pages.exists(n) || m_visited.contains(n)) {
                ++m_unread;
                continue;
            }
            m_visited.insert(n);
            const QByteArray page = m_pages.page(n);
            if (!readPage(n, page, pending, row))
                ++m_unread;
        }
    }

    int unreadPages() const { return m_unread; }
    const QSet<quint32> &visited() const { return m_visited; }
    void markUsed(quint32 n) { m_visited.insert(n); }

private:
    bool readPage(quint32 n, const QByteArray &page, QList<quint32> &pending, const TRow &row)
    {
        const auto *d = reinterpret_cast<const uchar *>(page.constData());
        const int usable = m_pages.usable();
        const int h = n == 1 ? 100 : 0;
        const uchar type = d[h];
        if (type != InteriorTablePage && type != LeafTablePage)
            return false;
        const int headerSize = type == InteriorTablePage ? 12 : 8;
        const int cells = int(be16(d + h + 3));
        const int pointers = h + headerSize;
        if (pointers + 2 * cells > usable)
            return false;
        QList<quint32> children;
        for (int i = 0; i < cells; ++i) {
            const int at = int(be16(d + pointers + 2 * i));
            if (at < pointers + 2 * cells || at >= usable)
                continue;  // a cell that points nowhere is passed over
            if (type == InteriorTablePage) {
                if (at + 4 <= usable)
                    children << be32(d + at);
            } else {
                readCell(d, at, usable, row);
            }
        }
        if (type == InteriorTablePage)
            children << be32(d + h + 8);
        // Walked in key order: the last pushed is taken first.
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            pending << children.at(i);
        return true;
    }

    void readCell(const uchar *d, int at, int usable, const TRow &row)
    {
        qint64 size = 0;
        qint64 rowid = 0;
        int n = varint(d + at, usable - at, size);
        if (!n || size < 0 || size > LargestRecord)
            return;
        at += n;
        n = varint(d + at, usable - at, rowid);
        if (!n)
            return;
        at += n;
        // How much of the record the page holds, as SQLite decides it.
        const qint64 most = usable - 35;
        qint64 local = size;
        if (size > most) {
            const qint64 least = (qint64(usable) - 12) * 32 / 255 - 23;
            const qint64 k = least + (size - least) % (usable - 4);
            local = k <= most ? k : least;
        }
        if (at + local > usable)
            return;
        QByteArray payload(reinterpret_cast<const char *>(d + at), int(local));
        if (local < size) {
            if (at + local + 4 > usable)
                return;
            quint32 next = be32(d + at + local);
            QSet<quint32> chain;
            while (payload.size() < size) {
                if (!m_pages.exists(next) || chain.contains(next))
                    return;
                chain.insert(next);
                const QByteArray overflow = m_pages.page(next);
                const auto *o = reinterpret_cast<const uchar *>(overflow.constData());
                payload.append(reinterpret_cast<const char *>(o + 4),
                               int(std::min<qint64>(usable - 4, size - payload.size())));
                next = be32(o);
            }
            for (quint32 p : std::as_const(chain))
                m_visited.insert(p);
        }
        QVariantList values;
        if (decode(payload, values))
            row(rowid, values);
    }

    // SQLite's record: a header of column kinds, then their values.
    static bool decode(const QByteArray &record, QVariantList &values)
    {
        const auto *p = reinterpret_cast<const uchar *>(record.constData());
        const qsizetype size = record.size();
        qint64 headerSize = 0;
        int n = varint(p, size, headerSize);
        if (!n || headerSize < n || headerSize > size)
            return false;
        QList<qint64> kinds;
        for (qsizetype at = n; at < headerSize;) {
            qint64 kind = 0;
            const int used = varint(p + at, headerSize - at, kind);
            if (!used)
                return false;
            kinds << kind;
            at += used;
        }
        qsizetype at = headerSize;
        static const int intBytes[] = {0, 1, 2, 3, 4, 6, 8};
        for (qint64 kind : std::as_const(kinds)) {
            if (kind == 0) {
                values << QVariant();
            } else if (kind >= 1 && kind <= 6) {
                const int bytes = intBytes[kind];
                if (at + bytes > size)
                    return false;
                qint64 v = (p[at] & 0x80) ? -1 : 0;
                for (int i = 0; i < bytes; ++i)
                    v = qint64(quint64(v) << 8 | p[at + i]);
                values << QVariant(v);
                at += bytes;
            } else if (kind == 7) {
                if (at + 8 > size)
                    return false;
                quint64 bits = 0;
                for (int i = 0; i < 8; ++i)
                    bits = bits << 8 | p[at + i];
                double v;
                std::memcpy(&v, &bits, sizeof v);
                values << QVariant(v);
                at += 8;
            } else if (kind == 8 || kind == 9) {
                values << QVariant(qint64(kind - 8));
            } else if (kind >= 12) {
                const qint64 bytes = (kind - 12) / 2;
                if (at + bytes > size)
                    return false;
                const QByteArray raw = record.mid(at, bytes);
                values << (kind % 2 ? QVariant(QString::fromUtf8(raw)) : QVariant(raw));
                at += bytes;
            } else {
                return false;
            }
        }
        return true;
    }

    TPages &m_pages;
    QSet<quint32> m_visited;
    int m_unread = 0;
};

// The columns of a table as the damaged file declares them, in their
// stored order, from its schema alone; the program's own order when even
// that does not read.
QStringList storedColumns(const QString &file, const TTableDef &table)
{
    QStringList names;
    try {
        const std::unique_ptr<TEngineDatabase> db = TEngineDatabase::openFile(file, true);
        QSqlQuery q = db->run(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table.name});
        while (q.next())
            names << q.value(0).toString();
    } catch (const EDatabaseError &) {
        names.clear();  // the schema does not read as SQL: the program's own order
    }
    if (names.isEmpty())
        for (const TColumnDef &c : table.columns)
            names << c.name;
    return names;
}

// New books in an empty file, written in one transaction through the
// engine, with the program's own tables and indexes and the kept balances.
class TNewBooks
{
public:
    explicit TNewBooks(const QString &file) : m_db(TEngineDatabase::openFile(file, false))
    {
        m_db->startTransaction();
        for (const QString &statement : EngineCatalog::createStatements())
            m_db->run(statement);
        // Balances kept from the start follow every record stored.
        m_db->keptBalances().add();
    }
    ~TNewBooks() { m_db->rollback(); }

    // Stores a record with its identity; false when the books already hold
    // one with that identity or key (a page another tree also reached).
    bool insert(const TTableDef &table, const QVariantList &values)
    {
        QStringList names, marks;
        for (const TColumnDef &c : table.columns) {
            names << EngineCatalog::quoted(c.name);
            marks << QStringLiteral("?");
        }
        return m_db->change(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                .arg(EngineCatalog::quoted(table.name), names.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", "))),
                            values) > 0;
    }

    // The highest identity the table has given, deleted records counted.
    void keepIdentityAbove(const TTableDef &table, qint64 seq) { m_db->raiseIdentity(table, seq); }

    void commit() { m_db->commit(); }

private:
    std::unique_ptr<TEngineDatabase> m_db;
};

} // namespace

BooksRecovery::TRecovery BooksRecovery::recover(const QString &damaged, const QString &into)
{
    TPages pages(damaged);
    TTreeReader reader(pages);

    // The schema: type, name, table, first page, statement.
    QHash<QString, quint32> roots;
    reader.walk(1, [&roots](qint64, const QVariantList &v) {
        if (v.size() >= 4 && v.at(0).toString() == QLatin1String("table"))
            roots.insert(v.at(1).toString().toLower(), quint32(v.at(3).toLongLong()));
    });
    if (roots.isEmpty())
        throw EDatabaseError(QStringLiteral("the schema on the first page of %1 does not read").arg(damaged));

    QHash<QString, qint64> sequences;
    if (const quint32 root = roots.value(QStringLiteral("sqlite_sequence")))
        reader.walk(root, [&sequences](qint64, const QVariantList &v) {
            if (v.size() >= 2)
                sequences.insert(v.at(0).toString().toLower(), v.at(1).toLongLong());
        });

    TNewBooks books(into);
    TRecovery result;
    for (const TTableDef &t : EngineCatalog::tables()) {
        qint64 recovered = 0;
        qint64 highest = sequences.value(t.name.toLower(), 0);
        if (const quint32 root = roots.value(t.name.toLower())) {
            // Where each of the program's columns stands in the stored records.
            const QStringList stored = storedColumns(damaged, t);
            QList<int> from;
            for (const TColumnDef &c : t.columns) {
                qsizetype at = -1;
                for (qsizetype i = 0; i < stored.size() && at < 0; ++i)
                    if (stored.at(i).compare(c.name, Qt::CaseInsensitive) == 0)
                        at = i;
                from << int(at);
            }
            reader.walk(root, [&](qint64 rowid, const QVariantList &v) {
                QVariantList values;
                for (qsizetype i = 0; i < from.size(); ++i)
                    values << (from.at(i) >= 0 && from.at(i) < v.size() ? v.at(from.at(i)) : QVariant());
                // The identity is the row's own key: the record leaves it null.
                if (values.first().isNull())
                    values.first() = rowid;
                if (books.insert(t, values)) {
                    ++recovered;
                    highest = std::max(highest, values.first().toLongLong());
                }
            });
        }
        if (highest > 0)
            books.keepIdentityAbove(t, highest);
        result.counts.append({t.fileName, recovered});
    }
    books.commit();
    result.unreadPages = reader.unreadPages();

    // Pages of records that no tree reached: under a page that did not read.
    QSet<quint32> freePages;
    for (quint32 trunk = pages.freeTrunk(); pages.exists(trunk) && !freePages.contains(trunk);) {
        freePages.insert(trunk);
        const QByteArray page = pages.page(trunk);
        const auto *d = reinterpret_cast<const uchar *>(page.constData());
        const quint32 leaves = std::min<quint32>(be32(d + 4), quint32(pages.usable() / 4 - 2));
        for (quint32 i = 0; i < leaves; ++i)
            freePages.insert(be32(d + 8 + 4 * i));
        trunk = be32(d);
    }
    for (quint32 n = 2; n <= pages.count(); ++n)
        if (!reader.visited().contains(n) && !freePages.contains(n) && uchar(pages.page(n).at(0)) == LeafTablePage)
            ++result.unplacedPages;
    return result;
}
