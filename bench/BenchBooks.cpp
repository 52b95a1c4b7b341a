/*
 * Prepares benchmark books and measures them with Google Benchmark. prepare gives each row count
 * its own folder and engine settings, fixes the engine's today to endDate, and creates and fills
 * the books only when the file is missing, so later runs reuse them. The direct SQLite helpers
 * open that file and run the period figures and keyset pages without the engine; statements
 * prepared by periodFiguresDirect are cached per connection in preparedOn, so connections must be
 * closed through closeDirect. StatementLog records the SQL the engine runs on an alias's
 * connection, with row counts, so that replay can run the same statements directly. RatioReporter
 * keeps each run's time and round trips and, in Finalize, prints each measured run against its
 * baseline, optionally also writing the results to a file given by --ratios.
 */
#include "BenchBooks.h"

#include "BenchServer.h"

#include "AdminTool.h"
#include "Clock.h"
#include "DMUnit.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// The statements periodFiguresDirect keeps prepared, by connection.
std::map<sqlite3 *, std::vector<sqlite3_stmt *>> &preparedOn()
{
    // Entries stay until closeDirect erases them.
    static std::map<sqlite3 *, std::vector<sqlite3_stmt *>> prepared;
    return prepared;
}

} // namespace

QDate BenchBooks::endDate()
{
    return QDate(2026, 12, 31);
}

QString BenchBooks::prepare(const QString &root, qint64 rows)
{
    // One folder per row count, so books of different sizes never share a file.
    const QString folder = QDir(root).absoluteFilePath(QStringLiteral("rows-%1").arg(rows));
    QDir().mkpath(folder);
    // The engine reads its settings from this folder's own engine.ini.
    qputenv(EngineConfig::ConfigEnvVar, QDir(folder).filePath(QStringLiteral("engine.ini")).toLocal8Bit());
    // The engine's today is the same day that month(), year() and the generator count back from.
    Clock::setTodaySource([] { return endDate(); });
    const QString books = QDir(folder).filePath(QStringLiteral("books"));
    const QString file = EngineConfig::databaseFile(books);
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "Generating books with %lld rows per journal in %s ...\n", static_cast<long long>(rows),
                     qPrintable(books));
        AdminTool::create(AdminTool::DefaultAlias, books);
        // With zero rows the books are created empty.
        if (rows > 0) {
            AdminTool::TGenerateOptions o;
            o.rows = rows;
            o.end = endDate();
            const AdminTool::TGenerateResult r = AdminTool::generate(AdminTool::DefaultAlias, o);
            std::fprintf(stderr, "... %lld rows in %lld ms\n", static_cast<long long>(r.rowsWritten),
                         static_cast<long long>(r.elapsedMs));
        }
    }
    return file;
}

QString BenchBooks::prepare(const Options &options, qint64 rows)
{
    if (options.server.isEmpty())
        return prepare(options.books, rows);
    return BenchServer::prepare(options.books, options.server, rows);
}

sqlite3 *BenchBooks::openDirect(const QString &file, bool writable)
{
    sqlite3 *db = nullptr;
    // A file that cannot be opened ends the process; callers never get a null connection.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        std::exit(1);
    }
    // The same connection settings as the engine, so direct timings compare with the engine's.
    TEngineDatabase::applyConnectionSettings(db);
    return db;
}

BenchBooks::Period BenchBooks::periodOf(const QDate &from, const QDate &to)
{
    // ISO dates compare as text in date order, which the DocDate range tests rely on.
    return {from.toString(Qt::ISODate).toUtf8(), to.toString(Qt::ISODate).toUtf8()};
}

BenchBooks::Period BenchBooks::month(int back)
{
    // back = 0 gives endDate's own month and back = 1 the month before; the period ends one day
    // before the next month begins.
    const QDate first = QDate(endDate().year(), endDate().month(), 1).addMonths(-back);
    return periodOf(first, first.addMonths(1).addDays(-1));
}

BenchBooks::Period BenchBooks::year(int back)
{
    const int y = endDate().year() - back;
    return periodOf(QDate(y, 1, 1), QDate(y, 12, 31));
}

double BenchBooks::periodFiguresDirect(sqlite3 *db, const Period &p, int figures)
{
    static const char *const statements[] = {
        "SELECT COUNT(*) FROM Sales WHERE DocDate >= ? AND DocDate <= ?",
        "SELECT SeqNo, DocDate, Total FROM Sales WHERE DocDate >= ? AND DocDate <= ? ORDER BY DocDate, SeqNo",
        "SELECT COUNT(*) FROM Expenses WHERE DocDate >= ? AND DocDate <= ?",
        "SELECT Id, DocDate, Amount FROM Expenses WHERE DocDate >= ? AND DocDate <= ? ORDER BY DocDate, Id",
        "SELECT COUNT(*) FROM Purchases WHERE DocDate >= ? AND DocDate <= ?",
        "SELECT SeqNo, DocDate, Total FROM Purchases WHERE DocDate >= ? AND DocDate <= ? ORDER BY DocDate, SeqNo",
        "SELECT ExpType, Sum(Amount) FROM Expenses WHERE DocDate >= ? AND DocDate <= ? GROUP BY ExpType",
    };
    constexpr int count = int(sizeof statements / sizeof statements[0]);
    // operator[] creates an empty list on first use for a connection, so the statements are
    // prepared only once per connection.
    std::vector<sqlite3_stmt *> &st = preparedOn()[db];
    if (st.empty()) {
        for (const char *sql : statements) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
            st.push_back(s);
        }
    }
    double sums[count] = {};
    for (int i = 0; i < count; ++i) {
        // The statements come in count/walk pairs for sales, expenses and purchases, followed by
        // the expense totals at index 6. SalesOnly is compared for equality and picks only indices
        // 0 and 1; otherwise the bits choose. For example, Counts | Walks runs indices 0 to 5 and
        // skips index 6.
        const bool totals = i == count - 1;
        const bool counting = i % 2 == 0 && !totals;
        const bool wanted = figures == SalesOnly ? i < 2
                            : totals             ? (figures & ExpenseTotals) != 0
                            : counting           ? (figures & Counts) != 0
                                                 : (figures & Walks) != 0;
        if (!wanted)
            continue;
        // SQLITE_STATIC requires p's bytes to live until the reset below, which holds for the
        // whole call.
        sqlite3_bind_text(st[i], 1, p.from.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st[i], 2, p.to.constData(), -1, SQLITE_STATIC);
        while (sqlite3_step(st[i]) == SQLITE_ROW) {
            if (counting) {
                benchmark::DoNotOptimize(sqlite3_column_int64(st[i], 0));
                continue;
            }
            // Walks read their total from column 2, while the grouped totals have their sum in
            // column 1.
            const int amount = i == count - 1 ? 1 : 2;
            if (i != count - 1) {
                // The key and the date are fetched too, so a walk costs as much as reading the
                // rows.
                benchmark::DoNotOptimize(sqlite3_column_int64(st[i], 0));
                benchmark::DoNotOptimize(sqlite3_column_text(st[i], 1));
            }
            sums[i] += sqlite3_column_double(st[i], amount);
        }
        // The reset leaves the statement ready for the next call's bindings.
        sqlite3_reset(st[i]);
    }
    // Skipped statements leave their sum at 0, so SalesOnly returns only the sales walk.
    return sums[1] - sums[3] - sums[5] + sums[6];
}

void BenchBooks::closeDirect(sqlite3 *db)
{
    // Erasing the entry means a later connection at the same address prepares its statements
    // afresh.
    for (sqlite3_stmt *st : preparedOn()[db])
        sqlite3_finalize(st);
    preparedOn().erase(db);
    sqlite3_close(db);
}

void BenchBooks::keysetStepsDirect(benchmark::State &state, const QString &file, int n, const QByteArray &from,
                                   const QByteArray &to)
{
    sqlite3 *db = openDirect(file);
    // An empty from walks the whole journal with no period.
    const bool period = !from.isEmpty();
    sqlite3_stmt *st = nullptr;
    // The program's own keyset form: the position first, then the period.
    sqlite3_prepare_v2(db,
                       period ? "SELECT * FROM AccTrans WHERE (DocDate, Id) > (?1, ?2) AND DocDate >= ?4 AND "
                                "DocDate <= ?5 ORDER BY DocDate, Id LIMIT ?3"
                              : "SELECT * FROM AccTrans WHERE (DocDate, Id) > (?1, ?2) ORDER BY DocDate, Id LIMIT ?3",
                       -1, &st, nullptr);
    // These indices assume AccTrans starts with Id, then DocDate.
    const int idColumn = 0, dateColumn = 1;  // AccTrans: Id, DocDate, ...
    // Before the first record: the period's first day (the program also
    // starts a period's walk at its first day, never at the books' first
    // record, which SQLite would reach only by scanning every earlier year).
    const std::string start = period ? from.toStdString() : std::string();
    std::string date = start;
    // Starting from id -1 on the start date places every record of that day with a non-negative Id
    // after the position.
    qint64 id = -1;
    for (auto _ : state) {
        // SQLITE_TRANSIENT copies the text, because date is overwritten while the statement steps.
        sqlite3_bind_text(st, 1, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, id);
        sqlite3_bind_int(st, 3, n);
        if (period) {
            sqlite3_bind_text(st, 4, from.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, to.constData(), -1, SQLITE_STATIC);
        }
        int got = 0;
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++got;
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            // The last row's date and Id become the position, so each iteration reads the next
            // page.
            const unsigned char *d = sqlite3_column_text(st, dateColumn);
            date = d ? reinterpret_cast<const char *>(d) : "";
            id = sqlite3_column_int64(st, idColumn);
        }
        sqlite3_reset(st);
        // A short page means the end was reached, so the walk starts again and the iterations keep
        // running.
        if (got < n) {
            date = start;
            id = -1;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BenchBooks::countRoundTrips(benchmark::State &state, quint64 total)
{
    // kAvgIterations divides the total by the iteration count, giving round trips per iteration.
    state.counters[RoundTrips] = benchmark::Counter(double(total), benchmark::Counter::kAvgIterations);
}

double BenchBooks::peakMemoryMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Dividing by 1024 treats ru_maxrss as kilobytes, as Linux reports it.
    return double(u.ru_maxrss) / 1024.0;
}

std::string &BenchBooks::ratiosFile()
{
    static std::string file;
    return file;
}

void BenchBooks::RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
        if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
            // Stripping the "/iterations:" suffix lets names match the pairs whatever fixed
            // iteration count was set.
            const std::string name = r.benchmark_name().substr(0, r.benchmark_name().find("/iterations:"));
            // All times are converted to milliseconds; any other unit is taken as seconds.
            m_ms[name] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond   ? 1.0
                                                    : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                    : r.time_unit == benchmark::kNanosecond  ? 1e-6
                                                                                              : 1e3);
            if (auto c = r.counters.find(RoundTrips); c != r.counters.end())
                m_roundTrips[name] = c->second.value;
        }
}

void BenchBooks::RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    // Round trips only where a server was measured: the SQLite table keeps
    // its columns.
    const bool trips = !m_roundTrips.empty();
    std::printf("\n%-40s %-50s %10s %12s %7s%s\n", "measured", "against", "ms", "baseline ms", "ratio",
                trips ? "   round trips (baseline)" : "");
    // The same lines for scripts (bench/curve), tab-separated.
    FILE *ratios = ratiosFile().empty() ? nullptr : std::fopen(ratiosFile().c_str(), "w");
    // A figure of a baseline written "a + b" is the sum of its parts'.
    auto sum = [](const std::map<std::string, double> &figures, const std::string &baseline, double &total) {
        // For a baseline "a + b", the total is a's figure plus b's. If any part has no figure, the
        // result is false and the pair is skipped.
        total = 0;
        size_t start = 0;
        while (start <= baseline.size()) {
            size_t plus = baseline.find(" + ", start);
            const std::string part = baseline.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            auto b = figures.find(part);
            if (b == figures.end())
                return false;
            total += b->second;
            if (plus == std::string::npos)
                break;
            start = plus + 3;
        }
        return true;
    };
    for (const auto &[name, baseline] : m_pairs) {
        auto it = m_ms.find(name);
        double base = 0;
        // Pairs are skipped when the measured run or a baseline part is missing, or when the
        // baseline is not positive, which also keeps the ratio from dividing by zero.
        if (it == m_ms.end() || !sum(m_ms, baseline, base) || base <= 0)
            continue;
        char tripsText[64] = "";
        if (trips) {
            // A value of -1 marks a count that was not recorded.
            double ours = -1, theirs = -1;
            if (auto t = m_roundTrips.find(name); t != m_roundTrips.end())
                ours = t->second;
            if (!sum(m_roundTrips, baseline, theirs))
                theirs = -1;
            // The same counts are kept, tab-separated, for the file line.
            std::snprintf(tripsText, sizeof tripsText, "\t%.1f\t%.1f", ours, theirs);
            std::printf("%-40s %-50s %10.3f %12.3f %7.2f %12.1f (%.1f)\n", name.c_str(), baseline.c_str(), it->second,
                        base, it->second / base, ours, theirs);
        } else {
            std::printf("%-40s %-50s %10.3f %12.3f %7.2f\n", name.c_str(), baseline.c_str(), it->second, base,
                        it->second / base);
        }
        if (ratios)
            std::fprintf(ratios, "%s\t%s\t%.4f\t%.4f\t%.4f%s\n", name.c_str(), baseline.c_str(), it->second, base,
                         it->second / base, tripsText);
    }
    std::printf("\npeak memory: %.1f MB\n", peakMemoryMb());
    if (ratios) {
        std::fprintf(ratios, "peak memory MB\t%.1f\n", peakMemoryMb());
        std::fclose(ratios);
    }
}

BenchBooks::Options BenchBooks::parseOptions(int &argc, char **argv)
{
    Options o;
    // Recognised options are removed from argv; the rest are moved down in place and argc is
    // reduced to match.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        // For example, "--rows=5000" sets 5000 rows; the text after "=" is parsed by atoll.
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            o.rows = std::atoll(argv[i] + 7);
        else if (std::strncmp(argv[i], "--books=", 8) == 0)
            o.books = QString::fromLocal8Bit(argv[i] + 8);
        else if (std::strncmp(argv[i], "--server=", 9) == 0)
            o.server = QString::fromLocal8Bit(argv[i] + 9);
        else if (std::strncmp(argv[i], "--ratios=", 9) == 0)
            ratiosFile() = argv[i] + 9;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return o;
}

void BenchBooks::StatementLog::start(const QString &alias)
{
    const QVariant handle = TEngineDatabase::forAlias(alias).handle();
    // The handle's data is read as the connection's sqlite3 pointer.
    m_db = *static_cast<sqlite3 *const *>(handle.constData());
    m_entries.clear();
    m_running.clear();
    // The trace reports each statement start and each row it returns.
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &StatementLog::trace, this);
}

void BenchBooks::StatementLog::stop()
{
    if (m_db)
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    m_db = nullptr;
}

int BenchBooks::StatementLog::trace(unsigned what, void *self, void *p, void *x)
{
    auto *log = static_cast<StatementLog *>(self);
    auto *st = static_cast<sqlite3_stmt *>(p);
    if (what == SQLITE_TRACE_STMT) {
        const char *text = static_cast<const char *>(x);
        if (text && std::strncmp(text, "--", 2) == 0)
            return 0;  // a trigger's statement
        // The expanded text carries the bound values, so replay needs no bindings. It falls back
        // to the plain SQL when expansion returns null.
        char *expanded = sqlite3_expanded_sql(st);
        log->m_entries.push_back({QByteArray(expanded ? expanded : sqlite3_sql(st)), 0});
        sqlite3_free(expanded);
        // Rows are counted against the statement's latest run, because a rerun points the
        // statement at its new entry.
        log->m_running[p] = log->m_entries.size() - 1;
    } else if (what == SQLITE_TRACE_ROW) {
        const auto it = log->m_running.find(p);
        // Rows of statements that were not logged, such as triggers' statements, are ignored.
        if (it != log->m_running.end())
            ++log->m_entries[it->second].rows;
    }
    return 0;
}

double BenchBooks::StatementLog::replay(sqlite3 *db, const std::vector<Entry> &entries)
{
    double sum = 0;
    for (const Entry &e : entries) {
        sqlite3_stmt *st = nullptr;
        // A statement that fails to prepare ends the process.
        if (sqlite3_prepare_v2(db, e.sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "replay: %s: %s\n", e.sql.constData(), sqlite3_errmsg(db));
            std::exit(1);
        }
        const int columns = sqlite3_column_count(st);
        // Each statement steps through no more than its logged number of rows, reading every
        // column.
        for (qint64 row = 0; row < e.rows && sqlite3_step(st) == SQLITE_ROW; ++row)
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                else
                    sum += sqlite3_column_double(st, c);
            }
        // A statement that returned no rows is still stepped once, so it runs.
        if (e.rows == 0)
            sqlite3_step(st);
        sqlite3_finalize(st);
    }
    return sum;
}
