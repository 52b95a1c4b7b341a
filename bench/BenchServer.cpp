/*
 * Runs the PostgreSQL side of the benchmarks. It makes one database per size on a server, created
 * and filled once through the engine and the administration tool's generator. It then gives the
 * baselines libpq connections that prepare each statement text once and count every statement they
 * send. A file-local map keyed by connection holds each connection's prepared names and its
 * round-trip count: connect() enters a connection and counts its session settings, exec() and
 * roundTrips() read and update the entry, and close() removes it. Each baseline opens its own
 * connection and reads its results whole.
 */
#include "BenchServer.h"

#include "AdminTool.h"
#include "Clock.h"
#include "EDatabaseError.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "PgBackend.h"
#include "StoredDate.h"

#include <QDir>
#include <QUrl>
#include <cstdio>
#include <QDate>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <string>

namespace {

// What is kept for one connection: prepared names run bench_1, bench_2, … in order of first use,
// and roundTrips counts every preparation, every execution and the session settings sent by
// connect().
struct Connection
{
    std::map<std::string, std::string> prepared;  // statement text -> name
    quint64 roundTrips = 0;
};

// Built on first use; entries are made by operator[] in connect(), exec() and roundTrips(), and
// removed only by close().
std::map<pg_conn *, Connection> &connections()
{
    static std::map<pg_conn *, Connection> open;
    return open;
}

// Used for every failed set-up step and statement: the server's message (or "no connection" for a
// null one) goes to stderr and the process exits with status 1.
[[noreturn]] void fail(const char *what, pg_conn *conn)
{
    std::fprintf(stderr, "%s: %s\n", what, conn ? PQerrorMessage(conn) : "no connection");
    std::exit(1);
}

pg_conn *connectTo(const QString &address)
{
    // A failed connection ends the process, with the address shown through
    // EngineConfig::shownPlace rather than as given.
    pg_conn *conn = PQconnectdb(address.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK)
        fail(qPrintable(QStringLiteral("cannot connect to %1").arg(EngineConfig::shownPlace(address))), conn);
    return conn;
}

// A statement that gives one number (or none), straight, for the set-up.
qint64 scalar(pg_conn *conn, const char *sql)
{
    // Sent with PQexec, unprepared and uncounted; COMMAND_OK is accepted for CREATE DATABASE and
    // VACUUM. It returns the first column of the first row, or -1 when there is no row or the
    // value is NULL, so the existence check below gives -1 for a missing database.
    PGresult *r = PQexec(conn, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(sql, conn);
    const qint64 v = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return v;
}

} // namespace

QString BenchServer::prepare(const QString &root, const QString &server, qint64 rows)
{
    // One folder per size, e.g. rows 1000000 gives server-rows-1000000 under root. The engine
    // reads its engine.ini there through the configuration variable, and today is fixed at
    // endDate().
    const QString folder = QDir(root).absoluteFilePath(QStringLiteral("server-rows-%1").arg(rows));
    QDir().mkpath(folder);
    qputenv(EngineConfig::ConfigEnvVar, QDir(folder).filePath(QStringLiteral("engine.ini")).toLocal8Bit());
    Clock::setTodaySource([] { return BenchBooks::endDate(); });

    // A database per size, its name made of the size alone.
    const QByteArray name = "ardentry_bench_" + QByteArray::number(rows);
    // Only the path of the server's address is replaced, so the books' address keeps its host and
    // other parts, with the path /ardentry_bench_<rows>.
    QUrl url(server);
    url.setPath(QLatin1Char('/') + QString::fromLatin1(name));
    const QString books = url.toString();
    {
        pg_conn *admin = connectTo(server);
        // The name holds only the prefix and the digits of rows, so it goes into the SQL text
        // unquoted.
        if (scalar(admin, "SELECT 1 FROM pg_database WHERE datname = '" + name + "'") != 1)
            scalar(admin, "CREATE DATABASE " + name);
        PQfinish(admin);
    }
    EngineConfig::setAlias(AdminTool::DefaultAlias, books);
    pg_conn *conn = connectTo(books);
    // made: an acctrans table exists. filled: it holds at least one row, and LIMIT 1 keeps that
    // count cheap on large books. The connection is closed before the engine works on the books.
    const bool made = scalar(conn, "SELECT CASE WHEN to_regclass('acctrans') IS NULL THEN 0 ELSE 1 END") == 1;
    const bool filled = made && scalar(conn, "SELECT count(*) FROM (SELECT 1 FROM acctrans LIMIT 1) AS t") > 0;
    PQfinish(conn);
    try {
        // Tables are created only when acctrans is missing, and generation runs only when rows > 0
        // and acctrans is empty. So the empty books (rows 0) are made but never filled, and a
        // filled database is reused as it stands.
        if (!made)
            TEngineDatabase::createBooks(books);
        if (rows > 0 && !filled) {
            std::fprintf(stderr, "Generating books with %lld rows per journal in %s ...\n",
                         static_cast<long long>(rows), qPrintable(EngineConfig::shownPlace(books)));
            AdminTool::TGenerateOptions o;
            o.rows = rows;
            o.end = BenchBooks::endDate();
            const AdminTool::TGenerateResult r = AdminTool::generate(AdminTool::DefaultAlias, o);
            std::fprintf(stderr, "... %lld rows in %lld ms\n", static_cast<long long>(r.rowsWritten),
                         static_cast<long long>(r.elapsedMs));
            // Fresh statistics, as a server's autovacuum gives books that
            // have been in use for a while.
            pg_conn *c = connectTo(books);
            // Sent with PQexec, outside any transaction block, where VACUUM has to run.
            scalar(c, "VACUUM ANALYZE");
            PQfinish(c);
        }
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "cannot make the books in %s: %s\n", qPrintable(EngineConfig::shownPlace(books)),
                     qPrintable(e.message()));
        std::exit(1);
    }
    // Drops the engine connections opened while the books were made, so each benchmark opens its
    // own.
    TEngineDatabase::closeAll();
    return books;
}

pg_conn *BenchServer::connect(const QString &address)
{
    pg_conn *conn = connectTo(address);
    // operator[] enters the connection with no prepared names and a count of zero. Each session
    // setting is sent unprepared but counted as one round trip.
    connections()[conn];
    for (const QString &s : TPgBackend::sessionSettings()) {
        scalar(conn, s.toUtf8().constData());
        ++connections()[conn].roundTrips;
    }
    return conn;
}

void BenchServer::close(pg_conn *conn)
{
    // The entry goes with the connection: prepared statements live only on their connection, so a
    // later connection, even at the same address, starts again from bench_1.
    connections().erase(conn);
    PQfinish(conn);
}

quint64 BenchServer::roundTrips(pg_conn *conn)
{
    // An unknown connection gets an empty entry and so 0.
    return connections()[conn].roundTrips;
}

pg_result *BenchServer::exec(pg_conn *conn, const char *sql, std::initializer_list<const char *> values)
{
    Connection &c = connections()[conn];
    // Statements are found by their text. A first use costs two round trips (prepare, then
    // execute) and later uses one, e.g. a new connection's first exec() adds 2, its next with the
    // same text adds 1.
    auto it = c.prepared.find(sql);
    if (it == c.prepared.end()) {
        const std::string name = "bench_" + std::to_string(c.prepared.size() + 1);
        ++c.roundTrips;
        // No parameter types are given, so the server infers them from the $n markers.
        PGresult *r = PQprepare(conn, name.c_str(), sql, 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(sql, conn);
        PQclear(r);
        it = c.prepared.emplace(sql, name).first;
    }
    ++c.roundTrips;
    // Values are sent as text, and a null pointer is SQL NULL, as for newSale's salesman, remarks
    // and account. The result is not cleared here.
    PGresult *r = PQexecPrepared(conn, it->second.c_str(), int(values.size()), values.begin(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(sql, conn);
    return r;
}

// ---- the baselines ---------------------------------------------------------

double BenchServer::periodFigures(pg_conn *conn, const BenchBooks::Period &p, int figures)
{
    // Each journal's count and its walk in the engine's own statements: the
    // walk goes by key in batches of the engine's largest read-ahead (4,096
    // records), from before the period's first record. (The engine starts
    // with smaller batches. A whole year's rows in one result came slower
    // through the server and libpq than in batches: this walk took about
    // twice as long that way.)
    struct Journal
    {
        const char *count;
        const char *walk;
    };
    // In the order sales, expenses, purchases, matching sums[0..2]. In each walk, $1 and $2 are
    // the last date and key read, $3 and $4 the period, $5 the batch and $6 always 0.
    static const Journal journals[] = {
        {"SELECT COUNT(*) FROM \"sales\" WHERE (\"docdate\" >= $1 AND \"docdate\" <= $2)",
         "SELECT \"seqno\", \"docdate\", \"total\" FROM \"sales\" WHERE (\"docdate\", \"seqno\") > ($1, $2) AND "
         "(\"docdate\" >= $3 AND \"docdate\" <= $4) ORDER BY \"docdate\", \"seqno\" LIMIT $5 OFFSET $6"},
        {"SELECT COUNT(*) FROM \"expenses\" WHERE (\"docdate\" >= $1 AND \"docdate\" <= $2)",
         "SELECT \"id\", \"docdate\", \"amount\" FROM \"expenses\" WHERE (\"docdate\", \"id\") > ($1, $2) AND "
         "(\"docdate\" >= $3 AND \"docdate\" <= $4) ORDER BY \"docdate\", \"id\" LIMIT $5 OFFSET $6"},
        {"SELECT COUNT(*) FROM \"purchases\" WHERE (\"docdate\" >= $1 AND \"docdate\" <= $2)",
         "SELECT \"seqno\", \"docdate\", \"total\" FROM \"purchases\" WHERE (\"docdate\", \"seqno\") > ($1, $2) AND "
         "(\"docdate\" >= $3 AND \"docdate\" <= $4) ORDER BY \"docdate\", \"seqno\" LIMIT $5 OFFSET $6"},
    };
    constexpr int Batch = 4096;
    const QByteArray batch = QByteArray::number(Batch);
    double sums[3] = {};
    // SalesOnly (8) shares no bit with the other figures, so it is tested by equality: the sales'
    // count and walk only, with no expense totals.
    const bool salesOnly = figures == BenchBooks::SalesOnly;
    for (int j = 0; j < (salesOnly ? 1 : 3); ++j) {
        if (salesOnly || (figures & BenchBooks::Counts)) {
            PGresult *c = exec(conn, journals[j].count, {p.from.constData(), p.to.constData()});
            benchmark::DoNotOptimize(std::strtoll(PQgetvalue(c, 0, 0), nullptr, 10));
            PQclear(c);
        }
        // Starting at the period's first day with key -1 takes every record of that day whose key
        // is above -1.
        QByteArray date = p.from, key = "-1";
        // rows starts at Batch to enter the loop when walks are wanted, or at 0 to skip it, and
        // the loop goes on while a batch comes back full. E.g. 10,000 records take batches of
        // 4,096, 4,096 and 1,808, and exactly 8,192 take a third, empty, batch.
        for (int rows = (salesOnly || (figures & BenchBooks::Walks)) ? Batch : 0; rows == Batch;) {
            PGresult *r = exec(conn, journals[j].walk,
                               {date.constData(), key.constData(), p.from.constData(), p.to.constData(),
                                batch.constData(), "0"});
            rows = PQntuples(r);
            for (int row = 0; row < rows; ++row) {
                benchmark::DoNotOptimize(std::strtoll(PQgetvalue(r, row, 0), nullptr, 10));
                benchmark::DoNotOptimize(StoredDate::day(PQgetvalue(r, row, 1), PQgetlength(r, row, 1)));
                sums[j] += std::strtod(PQgetvalue(r, row, 2), nullptr);
            }
            // The next batch starts after the last row's date and key, and an empty batch leaves
            // them as they were.
            if (rows > 0) {
                key = PQgetvalue(r, rows - 1, 0);
                date = PQgetvalue(r, rows - 1, 1);
            }
            PQclear(r);
        }
    }
    double profit = sums[0] - sums[1] - sums[2];
    // LIMIT 64 bounds the expense types read, and their totals are added into the profit.
    if (!salesOnly && (figures & BenchBooks::ExpenseTotals)) {
        PGresult *r = exec(conn,
                           "select ExpType,Sum(Amount) as Amount From Expenses Where DocDate >= $1 AND DocDate <= $2 "
                           "Group By ExpType ORDER BY ExpType NULLS FIRST LIMIT $3 OFFSET $4",
                           {p.from.constData(), p.to.constData(), "64", "0"});
        for (int row = 0; row < PQntuples(r); ++row)
            profit += std::strtod(PQgetvalue(r, row, 1), nullptr);
        PQclear(r);
    }
    return profit;
}

// A new connection each call, so each call pays the session settings and every preparation again,
// all added to *trips.
double BenchServer::startUpStatements(const QString &address, quint64 *trips)
{
    pg_conn *conn = connect(address);
    PGresult *r = exec(conn,
                       "select AccID,( Case When Increases = 0 Or Decreases = 0 Then Null Else (Increase + IncreaseC) - "
                       "(Decrease + DecreaseC) End ) as Balance From ard_balances Where Records > 0 Order by AccKey "
                       "NULLS FIRST LIMIT $1 OFFSET $2",
                       {"4096", "0"});
    double sum = 0;
    for (int row = 0; row < PQntuples(r); ++row)
        sum += std::strtod(PQgetvalue(r, row, 1), nullptr);
    PQclear(r);
    sum += periodFigures(conn, BenchBooks::month());
    *trips += roundTrips(conn);
    close(conn);
    return sum;
}

void BenchServer::keysetSteps(benchmark::State &state, const QString &address, int n, const QByteArray &from,
                              const QByteArray &to)
{
    pg_conn *conn = connect(address);
    const QByteArray limit = QByteArray::number(n);
    QByteArray date = from;
    QByteArray id = "-1";
    // Taken after connect(), so the session settings are not counted, but the first iteration's
    // preparation is.
    const quint64 before = roundTrips(conn);
    for (auto _ : state) {
        PGresult *r = exec(conn,
                           "SELECT \"id\", \"docdate\", \"transaction\", \"increase\", \"decrease\", \"remarks\", "
                           "\"accid\" FROM \"acctrans\" WHERE (\"docdate\", \"id\") > ($1, $2) AND (\"docdate\" >= $3 AND "
                           "\"docdate\" <= $4) ORDER BY \"docdate\", \"id\" LIMIT $5 OFFSET $6",
                           {date.constData(), id.constData(), from.constData(), to.constData(), limit.constData(), "0"});
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(PQgetvalue(r, row, c));
        // A short batch means the period's end was reached, and the next step starts again at its
        // first record. With n = 1 that is an iteration reading no row.
        if (rows < n) {
            date = from;
            id = "-1";
        } else {
            date = PQgetvalue(r, rows - 1, 1);
            id = PQgetvalue(r, rows - 1, 0);
        }
        PQclear(r);
    }
    BenchBooks::countRoundTrips(state, roundTrips(conn) - before);
    close(conn);
}

void BenchServer::newSale(benchmark::State &state, const QString &address, const char *customer)
{
    pg_conn *conn = connect(address);
    const QByteArray today = BenchBooks::endDate().toString(Qt::ISODate).toUtf8();
    const quint64 before = roundTrips(conn);
    for (auto _ : state) {
        PGresult *r = exec(conn, "Select Max(ID) as MaxID From Sales LIMIT $1 OFFSET $2", {"64", "0"});
        // An empty Sales table gives NULL, read as empty text, so atoll gives 0 and next is 1.
        const QByteArray next = QByteArray::number(std::atoll(PQgetvalue(r, 0, 0)) + 1);
        PQclear(r);
        PQclear(exec(conn,
                     "INSERT INTO \"sales\" (\"id\", \"docdate\", \"customer\", \"salesman\", \"total\", \"remarks\", "
                     "\"accid\") VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING \"seqno\"",
                     {next.constData(), today.constData(), customer, nullptr, "120.5", nullptr, nullptr}));
        benchmark::DoNotOptimize(periodFigures(conn, BenchBooks::month(), BenchBooks::SalesOnly));
    }
    BenchBooks::countRoundTrips(state, roundTrips(conn) - before);
    close(conn);
}

void BenchServer::firstScreen(benchmark::State &state, const QString &address, const char *statement, int rows)
{
    pg_conn *conn = connect(address);
    const QByteArray limit = QByteArray::number(rows);
    const quint64 before = roundTrips(conn);
    for (auto _ : state) {
        PGresult *r = exec(conn, statement, {limit.constData(), "0"});
        const int got = PQntuples(r), columns = PQnfields(r);
        for (int row = 0; row < got; ++row)
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(PQgetvalue(r, row, c));
        PQclear(r);
    }
    BenchBooks::countRoundTrips(state, roundTrips(conn) - before);
    // Reports the rows asked for, not those the result held.
    state.counters["rows"] = rows;
    close(conn);
}

int BenchServer::deleteSales(const QString &address, const char *customer)
{
    pg_conn *conn = connect(address);
    PGresult *r = exec(conn, "DELETE FROM sales WHERE customer = $1", {customer});
    // PQcmdTuples gives the count of deleted rows as text.
    const int n = std::atoi(PQcmdTuples(r));
    PQclear(r);
    close(conn);
    return n;
}
