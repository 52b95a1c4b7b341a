// ardentry-db: the administration tool of the books' database engine.
// Results go to standard output; errors to standard error with exit code 1,
// and mistakes in the command line with exit code 2.

#include "AdminTool.h"
#include "BooksCopy.h"
#include "BooksHistory.h"
#include "EDatabaseError.h"
#include "EngineCatalog.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <exception>
#include <limits>
#include <utility>

namespace {

// Exit code for a command that ran and failed: database errors, unexpected exceptions, and a check
// that found faults.
constexpr int ExitFailure = 1;
// Exit code for a command line the tool cannot run. Qt's parser and every argument or option test
// report it through usageError.
constexpr int ExitUsage = 2;

// One stream is created on the first call and reused after that. Text written through out() stays
// buffered, so the error handlers flush it before writing to standard error. That keeps results
// that were already written ahead of the error message.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// A separate lazily created stream for standard error. It carries usage messages, database errors
// and the progress lines.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Returns ExitUsage so a caller can write `return usageError(...)`. The hint to run --help follows
// every message.
int usageError(const QString &message)
{
    err() << "ardentry-db: " << message << "\nTry 'ardentry-db --help' for more information.\n";
    return ExitUsage;
}

// Thrown where no exit code can be returned, as in integerOption. The catch at the end of run
// turns it into usageError with the same message.
struct TUsageError
{
    QString message;
};

// Returns the fallback only when the option is absent. A present but non-numeric value throws
// instead of falling back. For example, `--rows 12x` gives the message `--rows needs a whole
// number, not "12x"`, because names().constFirst() is the option's only name.
qint64 integerOption(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (!ok)
        throw TUsageError{QStringLiteral("--%1 needs a whole number, not \"%2\"")
                              .arg(option.names().constFirst(), parser.value(option))};
    return value;
}

// Option values beyond int are left for the command's own range check.
int intOption(const QCommandLineParser &parser, const QCommandLineOption &option, int fallback)
{
    // Clamps instead of rejecting. For example, `--years 5000000000` becomes 2147483647 and
    // `--years -5000000000` becomes -2147483648. Both are then left to invalidGenerateOptions.
    const qint64 value = integerOption(parser, option, fallback);
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Progress of a long command on standard error, so that standard output
// keeps its results: a line when a stage starts and at every tenth of it.
class TProgressLines
{
public:
    // The stage's tenth is done*10/total, held to 0..10. For example, done 250 of total 1000 gives
    // 2 and prints "stage: 20%". A total of 0 or less always counts as 0. A call with the same
    // stage and the same tenth as the last printed line prints nothing. A new stage prints even at
    // the same tenth. Qt::endl flushes, so each line appears at once.
    void operator()(const QString &stage, qint64 done, qint64 total)
    {
        const int tenth = total > 0 ? int(std::clamp<qint64>(done * 10 / total, 0, 10)) : 0;
        if (stage == m_stage && tenth == m_tenth)
            return;
        m_stage = stage;
        m_tenth = tenth;
        err() << stage << ": " << tenth * 10 << "%" << Qt::endl;
    }

private:
    // Stage and tenth of the last printed line, the only state the functor carries between calls.
    // Each command constructs a fresh object, so no state passes from one command to the next.
    QString m_stage;
    // -1 is never a computed tenth, so the first call always prints.
    int m_tenth = -1;
};

// Four columns separated by two spaces: the file name without its folder, the time taken, the size
// in the C locale, then either the record counts or why the backup could not be read. A non-empty
// problem replaces the counts.
QString backupLine(const BooksBackup::TBackupInfo &b)
{
    return QStringLiteral("%1  %2  %3  %4")
        .arg(QFileInfo(b.file).fileName(), b.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             QLocale::c().formattedDataSize(b.size),
             b.problem.isEmpty() ? BooksCheck::countsText(b.counts) : QStringLiteral("cannot be read: ") + b.problem);
}

// Parses the command line and runs one command; returns the exit code.
int run(const QCoreApplication &app)
{
    // parse() is used below rather than process(). That way unknown options and missing option
    // values go through usageError with exit code 2 and the tool's own wording.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Administers the books' database of an alias.\n\n"
                       "Commands:\n"
                       "  create FOLDER | URI\n"
                       "                 create the books in FOLDER, or in the database on a PostgreSQL server\n"
                       "                 that URI names (postgresql://USER@HOST:PORT/DATABASE, no password:\n"
                       "                 keep it in ~/.pgpass or the file PGPASSFILE names), and point the alias at them\n"
                       "  sample         fill empty books with a small set of sample records\n"
                       "  generate       fill empty books with large generated books (needs --rows)\n"
                       "  check          check the tables, the file and every stored value, and count the\n"
                       "                 records (exit code 1 when a value does not fit or a date names no day)\n"
                       "  repair         mend damaged books: rebuild their indexes, or recover what can be read\n"
                       "                 into a new file that takes their place once it checks whole; set kept\n"
                       "                 balances that differ from the transactions back to their sums\n"
                       "  upgrade        bring books made by an earlier version up to this one (the balances\n"
                       "                 kept by the books, the history of every change and the closing date),\n"
                       "                 in one transaction\n"
                       "  history [--from DATE] [--to DATE] [--table TABLE]\n"
                       "                 list the changes the books recorded, newest first: when (local time),\n"
                       "                 who, and what changed\n"
                       "  close DATE | none\n"
                       "                 close the books up to DATE (YYYY-MM-DD): records dated on or before it\n"
                       "                 can no longer be added, changed or deleted; none opens them again\n"
                       "  alias [PLACE]  show where the alias points, or point it at the books in PLACE\n"
                       "                 (a folder or a URI)\n"
                       "  export TABLE [--from DATE] [--to DATE] FILE\n"
                       "                 write a table's records to a CSV file\n"
                       "  backup [FILE]  back up the books into the Backups folder beside them, or into FILE\n"
                       "  backups        list the backups with their date, size and records\n"
                       "  restore FILE   put a backup in the place of the books (the books are backed up first)\n"
                       "  copy FROM TO   copy a whole set of books: FROM and TO are each an alias, a folder\n"
                       "                 (FROM also a books file) or a URI; TO must hold no records (a folder or\n"
                       "                 database without the tables gets them), and the copy is checked by\n"
                       "                 counts and sums per table before it is kept"));
    parser.addHelpOption();
    // The single positional name only shapes the help text. The real count of arguments is checked
    // per command further down.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("create, sample, generate, check, repair, upgrade, history, close, alias, "
                                                "export, backup, backups, restore or copy"),
                                 QStringLiteral("command [FOLDER | URI | FILE | TABLE FILE | FROM TO]"));
    // The default comes from AdminTool, so --alias is always set to something. An explicitly empty
    // value is refused further down.
    const QCommandLineOption aliasOption(QStringLiteral("alias"), QStringLiteral("Database alias (default ARD)."),
                                         QStringLiteral("NAME"), AdminTool::DefaultAlias);
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("generate: records per journal."),
                                        QStringLiteral("N"));
    const QCommandLineOption yearsOption(QStringLiteral("years"), QStringLiteral("generate: years of dates (10)."),
                                         QStringLiteral("Y"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("generate: random seed (1)."),
                                        QStringLiteral("S"));
    const QCommandLineOption accountsOption(QStringLiteral("accounts"),
                                            QStringLiteral("generate: number of accounts (20)."), QStringLiteral("A"));
    const QCommandLineOption typesOption(
        QStringLiteral("types"), QStringLiteral("generate: number of expense types (30)."), QStringLiteral("T"));
    const QCommandLineOption endOption(QStringLiteral("end"),
                                       QStringLiteral("generate: last date, YYYY-MM-DD (today)."),
                                       QStringLiteral("YYYY-MM-DD"));
    // The generate options are kept in one list so they can be registered together and later
    // refused together for every other command.
    const QList<QCommandLineOption> generateOptions = {rowsOption,     yearsOption, seedOption,
                                                       accountsOption, typesOption, endOption};
    const QCommandLineOption fromOption(QStringLiteral("from"),
                                        QStringLiteral("export, history: the first date, YYYY-MM-DD."),
                                        QStringLiteral("DATE"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("export, history: the last date, YYYY-MM-DD."),
                                      QStringLiteral("DATE"));
    // --from and --to are shared by export and history and are refused for every other command.
    const QList<QCommandLineOption> exportOptions = {fromOption, toOption};
    const QCommandLineOption tableOption(QStringLiteral("table"),
                                         QStringLiteral("history: only the changes of one table (Sales.DB, Sales, ...)."),
                                         QStringLiteral("TABLE"));
    parser.addOption(aliasOption);
    for (const QCommandLineOption &o : generateOptions + exportOptions)
        parser.addOption(o);
    parser.addOption(tableOption);

    // Only parsing errors end here. Commands and their arguments are checked afterwards, because
    // the parser knows no commands.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // showHelp prints the help and ends the process with code 0, so nothing after it runs for
    // --help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);

    // The command itself is the first positional argument and counts toward every expected
    // argument count below.
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = args.constFirst();
    const QString alias = parser.value(aliasOption);

    // The command is checked against this list before any argument is counted. An unknown word is
    // then reported as such rather than as a wrong number of arguments.
    static const QStringList commands = {QStringLiteral("create"), QStringLiteral("sample"), QStringLiteral("generate"),
                                         QStringLiteral("check"),  QStringLiteral("alias"),  QStringLiteral("export"),
                                         QStringLiteral("backup"), QStringLiteral("backups"), QStringLiteral("restore"),
                                         QStringLiteral("copy"),   QStringLiteral("repair"), QStringLiteral("upgrade"),
                                         QStringLiteral("history"), QStringLiteral("close")};
    if (!commands.contains(command))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(EngineConfig::shownPlace(command)));
    const bool exporting = command == QLatin1String("export");
    const bool copying = command == QLatin1String("copy");
    const bool needsFile = command == QLatin1String("restore");
    const bool listing = command == QLatin1String("history");
    // These counts include the command itself. create, restore and close take exactly 2; export
    // and copy take exactly 3. backup and alias accept 1 or 2, because the count follows the
    // arguments up to 2: `backup a b` expects 2 and reports "b" as unexpected. Every other command
    // takes 1.
    const qsizetype expectedArgs = command == QLatin1String("create") || needsFile || command == QLatin1String("close")
                                       ? 2
                                   : exporting || copying                         ? 3
                                   : command == QLatin1String("backup") || command == QLatin1String("alias")
                                       ? qMin<qsizetype>(args.size(), 2)
                                                                                  : 1;
    // Only create, restore, close, export and copy can come up short. The last message covers
    // create (a folder or address) and restore (a file). backup and alias never reach it.
    if (args.size() < expectedArgs)
        return usageError(exporting ? QStringLiteral("export needs a table and a file")
                          : command == QLatin1String("close") ? QStringLiteral("close needs a date YYYY-MM-DD, or none")
                          : copying ? QStringLiteral("copy needs the books to copy FROM and where TO")
                                    : QStringLiteral("%1 needs a %2")
                                          .arg(command, needsFile ? QStringLiteral("file")
                                                                  : QStringLiteral("folder or a postgresql:// address")));
    // Only the first extra argument is named. For example, `check x y` reports "x".
    if (args.size() > expectedArgs)
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(EngineConfig::shownPlace(args.at(expectedArgs))));
    // Option misuse is a usage error even where the option would simply be ignored, so a mistyped
    // command is not run with options it does not read.
    if (command != QLatin1String("generate"))
        for (const QCommandLineOption &o : generateOptions)
            if (parser.isSet(o))
                return usageError(QStringLiteral("--%1 is an option of generate only").arg(o.names().constFirst()));
    if (!exporting && !listing)
        for (const QCommandLineOption &o : exportOptions)
            if (parser.isSet(o))
                return usageError(QStringLiteral("--%1 is an option of export and history only").arg(o.names().constFirst()));
    if (!listing && parser.isSet(tableOption))
        return usageError(QStringLiteral("--table is an option of history only"));
    // Only an explicit `--alias ""` can get here, since the option has a default. The check runs
    // for copy too, although copy reads its places from the arguments and not from the alias.
    if (alias.isEmpty())
        return usageError(QStringLiteral("--alias needs a name"));

    // Every command runs inside this try, so TUsageError, EDatabaseError and any std::exception
    // all end in an exit code instead of terminating the process.
    try {
        if (command == QLatin1String("create")) {
            AdminTool::create(alias, args.at(1));
            // The location is read after create, so the message shows where the alias now points.
            const AdminTool::TAliasLocation where = AdminTool::location(alias);
            out() << "Created " << (where.server ? QStringLiteral("the books in ") : QString()) << where.databaseFile
                  << " for alias " << alias << '\n';
        } else if (command == QLatin1String("sample")) {
            AdminTool::sample(alias);
            out() << "Filled alias " << alias << " with sample books\n";
        } else if (command == QLatin1String("generate")) {
            // --rows has no default, unlike the other generate options, so its absence is refused
            // here before any parsing.
            if (!parser.isSet(rowsOption))
                return usageError(QStringLiteral("generate needs --rows N"));
            AdminTool::TGenerateOptions o;
            o.rows = integerOption(parser, rowsOption, 0);
            // The defaults passed in are those already held by TGenerateOptions, so an absent
            // option leaves the field as it was.
            o.years = intOption(parser, yearsOption, o.years);
            o.accounts = intOption(parser, accountsOption, o.accounts);
            o.types = intOption(parser, typesOption, o.types);
            // The seed is parsed as unsigned, not through integerOption. Values above the qint64
            // range are then accepted, and a negative value such as -1 fails the conversion and is
            // refused.
            if (parser.isSet(seedOption)) {
                bool ok = false;
                o.seed = parser.value(seedOption).toULongLong(&ok);
                if (!ok)
                    return usageError(
                        QStringLiteral("--seed needs a whole number, not \"%1\"").arg(parser.value(seedOption)));
            }
            if (parser.isSet(endOption)) {
                // Only the yyyy-MM-dd form is read. A date that does not parse, or names no day,
                // leaves o.end invalid.
                o.end = QDate::fromString(parser.value(endOption), QStringLiteral("yyyy-MM-dd"));
                if (!o.end.isValid())
                    return usageError(
                        QStringLiteral("--end needs a date YYYY-MM-DD, not \"%1\"").arg(parser.value(endOption)));
            }
            // Range and consistency rules live in AdminTool. A non-empty text names the first
            // problem and ends the tool with exit code 2, before any write.
            if (const QString problem = AdminTool::invalidGenerateOptions(o); !problem.isEmpty())
                return usageError(problem);
            const AdminTool::TGenerateResult r = AdminTool::generate(alias, o);
            // Elapsed milliseconds are shown as seconds with two decimals. For example, 1234 ms
            // prints "1.23 s".
            out() << "Wrote " << r.rowsWritten << " rows (" << o.rows << " per journal, " << o.accounts << " accounts, "
                  << o.types << " expense types) to alias " << alias << " in "
                  << QString::number(double(r.elapsedMs) / 1000.0, 'f', 2) << " s\n";
        } else if (exporting) {
            AdminTool::TExportOptions o;
            o.table = args.at(1);
            o.file = args.at(2);
            // Each pair binds an option to the date field it fills, so --from and --to share one
            // parsing and error path. The history branch repeats this for its filter.
            for (const auto &[option, date] : {std::pair{&fromOption, &o.from}, std::pair{&toOption, &o.to}}) {
                if (!parser.isSet(*option))
                    continue;
                *date = QDate::fromString(parser.value(*option), QStringLiteral("yyyy-MM-dd"));
                if (!date->isValid())
                    return usageError(QStringLiteral("--%1 needs a date YYYY-MM-DD, not \"%2\"")
                                          .arg(option->names().constFirst(), parser.value(*option)));
            }
            const qint64 written = AdminTool::exportTable(alias, o);
            // The table is named by the catalog's fileName, not as it was typed on the command
            // line.
            out() << "Wrote " << written << " records of " << EngineCatalog::find(o.table)->fileName << " to "
                  << QDir::toNativeSeparators(o.file) << '\n';
        } else if (command == QLatin1String("check")) {
            const AdminTool::TCheckReport report = AdminTool::check(alias);
            // Only unfit values, undated records and differing balances count as faults. Date
            // notes and balances that are not kept are printed but leave the exit code at 0.
            QStringList faults;
            if (!report.unfitValues.isEmpty())
                faults << QStringLiteral("values that do not fit their fields");
            if (!report.undated.isEmpty())
                faults << QStringLiteral("dates that name no day");
            if (!report.balanceDifferences.isEmpty())
                faults << QStringLiteral("kept balances that differ from the transactions");
            out() << report.books << ": " << (faults.isEmpty() ? QStringLiteral("ok") : faults.join(QStringLiteral(", ")))
                  << '\n';
            for (const AdminTool::TTableCount &c : report.counts)
                out() << "  " << qSetFieldWidth(14) << Qt::left << c.fileName << qSetFieldWidth(0) << c.rows << '\n';
            for (const QString &line : report.unfitValues)
                out() << line << '\n';
            for (const QString &line : report.dateNotes)
                out() << line << '\n';
            // A record whose date names no day is in no period: no total
            // of the program counts it.
            for (const BooksCheck::TUndated &u : report.undated)
                out() << "In no period: " << BooksCheck::undatedText(u) << '\n';
            for (const QString &line : report.balanceDifferences)
                out() << line << '\n';
            if (!report.balanceDifferences.isEmpty())
                out() << "ardentry-db repair sets the kept balances back to the sums of the transactions\n";
            if (!report.balancesKept)
                out() << "The balances are summed from every transaction: ardentry-db upgrade makes the books keep "
                         "them\n";
            // The report is flushed before a fault returns exit code 1, so all of it is written.
            out().flush();
            if (!faults.isEmpty())
                return ExitFailure;
        } else if (command == QLatin1String("repair")) {
            // The progress functor is passed by value, so its state lives only for this one
            // repair.
            const BooksBackup::TRepairResult r = AdminTool::repair(alias, TProgressLines());
            // The location is read after the repair, which may have put a recovered file in the
            // books' place.
            const AdminTool::TAliasLocation where = AdminTool::location(alias);
            const QString books = where.databaseFile;
            if (where.server) {
                // For books on a server no file repair is reported. Kept balances are still mended
                // below.
                out() << "The books " << books << " are on a database server, which keeps its files sound itself\n";
            } else if (!r.damaged) {
                out() << "The books " << books << " are sound: nothing to repair\n";
            } else {
                out() << "The books " << books << " were damaged:\n" << r.damage << '\n';
                if (r.recovered)
                    out() << "Repaired from the records that could be read of them (" << BooksCheck::countsText(r.counts)
                          << "); pages that did not read: " << r.unreadPages
                          << ", pages of records no table reached: " << r.unplacedPages << '\n';
                else
                    out() << "Repaired by rebuilding their indexes (" << BooksCheck::countsText(r.counts) << ")\n";
                out() << "The damaged books are kept in " << r.damagedFile << '\n';
            }
            // Mending balances runs after every repair outcome, including server books and books
            // found sound.
            const QStringList mended = AdminTool::mendKeptBalances(alias);
            if (!mended.isEmpty()) {
                out() << "Set the kept balances back to the sums of the transactions:\n";
                for (const QString &line : mended)
                    out() << "  " << line << '\n';
            }
        } else if (command == QLatin1String("upgrade")) {
            // Flushed before the upgrade runs, so the name of the books is written out ahead of a
            // long upgrade or an error on standard error.
            out() << "Upgrading " << AdminTool::location(alias).databaseFile << '\n';
            out().flush();
            const QStringList added = AdminTool::upgrade(alias);
            // An empty list means nothing was added. Each entry otherwise names one added part.
            if (added.isEmpty())
                out() << "The books are up to date: nothing to upgrade\n";
            for (const QString &line : added)
                out() << "Added " << line << '\n';
        } else if (listing) {
            THistoryFilter filter;
            for (const auto &[option, date] : {std::pair{&fromOption, &filter.from}, std::pair{&toOption, &filter.to}}) {
                if (!parser.isSet(*option))
                    continue;
                *date = QDate::fromString(parser.value(*option), QStringLiteral("yyyy-MM-dd"));
                if (!date->isValid())
                    return usageError(QStringLiteral("--%1 needs a date YYYY-MM-DD, not \"%2\"")
                                          .arg(option->names().constFirst(), parser.value(*option)));
            }
            if (parser.isSet(tableOption)) {
                const QString named = parser.value(tableOption);
                // A name the catalog does not know is also tried, case-insensitively, as "closing"
                // for the closing table. The filter then gets the catalog's own name of the table,
                // whatever spelling was given.
                const TTableDef *t = EngineCatalog::find(named);
                if (!t && named.compare(QLatin1String("closing"), Qt::CaseInsensitive) == 0)
                    t = &EngineCatalog::closingTable();
                if (!t)
                    return usageError(QStringLiteral("--table needs one of the books' tables (Accounts.db, AccTrans.db,"
                                                     " Expenses.db, ExpTypes.db, Purchases.DB, Sales.DB or closing),"
                                                     " not \"%1\"")
                                          .arg(named));
                filter.table = t->name;
            }
            TBooksHistory history(TEngineDatabase::forAlias(alias));
            // Books without history are a database error with exit code 1, not a usage error. The
            // command line itself was valid.
            if (!history.inForce())
                throw EDatabaseError(QStringLiteral("The books keep no history: ardentry-db upgrade adds it"));
            qint64 before = 0;
            qint64 listed = 0;
            // Entries are read in pages of 500. Each next page asks for those before the id of the
            // last entry listed. A short page ends the loop, so exactly 500 entries cost one more,
            // empty page.
            for (;;) {
                const QList<THistoryEntry> page = history.entries(filter, before, 500);
                for (const THistoryEntry &e : page) {
                    QString mark;
                    // Every entry is listed. Those no longer in effect are only marked "(undone)".
                    if (!history.inEffect(e.id))
                        mark = QStringLiteral(" (undone)");
                    // The timestamp is converted to local time before formatting, as the help text
                    // promises.
                    out() << e.id << "  " << e.made.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          << "  " << TBooksHistory::whoText(e) << "  " << history.describe(e) << mark << '\n';
                    before = e.id;
                    ++listed;
                }
                if (page.size() < 500)
                    break;
            }
            // The message says whether a filter was in use, so an empty result under --from, --to
            // or --table is not read as empty history.
            if (listed == 0)
                out() << "No changes recorded" << (filter.from.isValid() || filter.to.isValid() || !filter.table.isEmpty()
                                                       ? QStringLiteral(" that pass the filter")
                                                       : QString())
                      << '\n';
        } else if (command == QLatin1String("close")) {
            // "none" leaves day invalid. Passing an invalid date to setClosingDate is what opens
            // the books again.
            QDate day;
            if (args.at(1) != QLatin1String("none")) {
                day = QDate::fromString(args.at(1), QStringLiteral("yyyy-MM-dd"));
                if (!day.isValid())
                    return usageError(QStringLiteral("close needs a date YYYY-MM-DD, or none, not \"%1\"").arg(args.at(1)));
            }
            TEngineDatabase &db = TEngineDatabase::forAlias(alias);
            TBooksHistory history(db);
            // The closing date is kept with the history, so the same inForce test guards it. Books
            // without it give exit code 1.
            if (!history.inForce())
                throw EDatabaseError(QStringLiteral("The books keep no closing date: ardentry-db upgrade adds it"));
            history.setClosingDate(day);
            if (day.isValid())
                out() << "Closed the books " << db.describe() << " up to " << day.toString(Qt::ISODate) << '\n';
            else
                out() << "Opened the books " << db.describe() << " again\n";
        } else if (command == QLatin1String("backup")) {
            // args.value(1) is an empty string when no FILE was given, rather than an out-of-range
            // access.
            const BooksBackup::TBackupInfo made = AdminTool::backup(alias, args.value(1), TProgressLines());
            out() << "Backed up " << AdminTool::booksFile(alias) << " to " << made.file << " ("
                  << BooksCheck::countsText(made.counts) << ")\n";
        } else if (command == QLatin1String("backups")) {
            const QList<BooksBackup::TBackupInfo> list = AdminTool::backups(alias);
            const QString books = AdminTool::booksFile(alias);
            // The header differs for an empty list. The loop below then prints nothing.
            if (list.isEmpty())
                out() << "No backups of " << books << " yet\n";
            else
                out() << "Backups of " << books << " in " << BooksBackup::backupsFolder(books) << ":\n";
            for (const BooksBackup::TBackupInfo &b : list)
                out() << "  " << backupLine(b) << '\n';
        } else if (command == QLatin1String("restore")) {
            // The result carries both the restored source and the backup of the books as they were
            // before the restore. Both are reported.
            const BooksBackup::TRestoreResult r = AdminTool::restore(alias, args.at(1), TProgressLines());
            out() << "Restored " << AdminTool::booksFile(alias) << " from " << r.source << " ("
                  << BooksCheck::countsText(r.counts) << ")\nThe books as they were are backed up in "
                  << r.previous.file << '\n';
        } else if (copying) {
            // copy reads its FROM and TO places from the arguments. --alias plays no part in it.
            const BooksCopy::TCopyResult r = BooksCopy::copy(args.at(1), args.at(2), TProgressLines());
            if (r.created)
                out() << "Created the tables in " << r.to << '\n';
            out() << "Copied " << r.from << " to " << r.to << ", checked by counts and sums per table:\n";
            for (const BooksCopy::TTableCopied &t : r.tables)
                out() << "  " << qSetFieldWidth(14) << Qt::left << t.fileName << qSetFieldWidth(0) << t.rows << '\n';
            // The notes are introduced only when there are any. Each note is then printed
            // indented.
            if (!r.dateNotes.isEmpty())
                out() << "Dates stored in another form were copied as the days they name (a server's DATE column "
                         "holds days only):\n";
            for (const QString &line : r.dateNotes)
                out() << "  " << line << '\n';
        } else {
            // This branch is the alias command. With a PLACE it first points the alias, then shows
            // the location, so the output confirms the change.
            if (args.size() > 1)
                AdminTool::pointAlias(alias, args.at(1));
            const AdminTool::TAliasLocation where = AdminTool::location(alias);
            if (where.server)
                out() << "Server: " << where.databaseFile << '\n';
            else
                out() << "Folder: " << where.folder << "\nDatabase: " << where.databaseFile << '\n';
        }
    } catch (const TUsageError &e) {
        // Usage errors thrown inside a command get the same message form and exit code 2 as those
        // returned directly.
        return usageError(e.message);
    } catch (const EDatabaseError &e) {
        // Results already written to standard output are flushed first, so they appear ahead of
        // the error.
        out().flush();
        err() << "ardentry-db: " << e.message() << '\n';
        return ExitFailure;
    } catch (const std::exception &e) {
        out().flush();
        err() << "ardentry-db: " << QString::fromLocal8Bit(e.what()) << '\n';
        return ExitFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    // The application object is created first. run reads the command line from its arguments, and
    // the closeAll call below depends on it still existing.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardentry-db"));
    // A file that outgrows the system's limit must fail its write, which the
    // commands report, instead of ending the tool on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    // run returns its code instead of exiting, so closeAll always runs after any command. --help
    // is the exception, since showHelp ends the process itself.
    const int code = run(app);
    // The engine keeps its databases open until told; they must close while
    // the application object and the SQL drivers still exist.
    TEngineDatabase::closeAll();
    return code;
}
