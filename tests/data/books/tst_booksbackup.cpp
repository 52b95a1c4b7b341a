/*
 * Tests BooksBackup against real SQLite files set up by TestAlias. It covers backups reported
 * through a progress callback, their names and counts, the retention rule that picks which backups
 * stay, listing, and a restore that checks its source and backs up the books as they are before
 * replacing them. Each test starts in init with a fresh alias and a clock pinned to m_now, so file
 * names and retention depend only on the times a test sets. Helpers open connections of their own
 * to compare files by stored content or by raw bytes. errorOf turns a thrown engine error into a
 * message to match, and restore tests close the fixture's connection before restoring.
 */
#include "BooksBackup.h"
#include "BooksLock.h"
#include "Clock.h"
#include "EngineCatalog.h"
#include "EngineDatabase.h"
#include "TestAlias.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <sys/file.h>

namespace {

// Runs statements on a database file through a connection of its own, opened
// afresh: after a restore, a connection opened before it still reads the
// file it replaced.
QString execOnFile(const QString &file, const QStringList &statements)
{
    // A fixed connection name is reused on each call; removeDatabase at the end frees it, so the
    // next call can add it again.
    const QString connection = QStringLiteral("tst_booksbackup-raw");
    QString error;
    {
        // The inner scope makes db and every query go out of scope before removeDatabase, which Qt
        // expects before it drops a connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (!db.open())
            error = db.lastError().text();
        // After the first failure, including a failed open, no later statement runs; the caller
        // gets only that first error, and an empty string means all of them ran.
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (error.isEmpty() && !q.exec(sql))
                error = sql + QStringLiteral(": ") + q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}

// Every stored value of every table, in identity order: two files with the
// same hash hold the same books.
QByteArray contentHash(const QString &file)
{
    // Uses a name of its own, separate from execOnFile's, so both helpers can be used on the same
    // file in one test without clashing.
    const QString connection = QStringLiteral("tst_booksbackup-hash");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // A fixed marker instead of a hash makes two unopenable files compare equal to each other
        // but never to a real file's 32-byte digest.
        if (!db.open())
            return QByteArray("cannot open");
        // Walks the catalog's tables, not the file's, so a table missing from the file still
        // changes the hash through the "no table" marker.
        for (const TTableDef &t : EngineCatalog::tables()) {
            QSqlQuery q(db);
            // Ordering by the first column gives a fixed row order, so two files written in
            // different orders still hash alike.
            if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(EngineCatalog::quoted(t.name))))
                hash.addData(QByteArray("no table"));
            while (q.next()) {
                // Each value ends with a separator byte, so the values "ab","c" cannot hash like
                // "a","bc". NULL gets its own marker, so it differs from an empty string or the
                // text "null".
                for (int i = 0; i < int(t.columns.size()); ++i)
                    hash.addData(q.isNull(i) ? QByteArray("\x01null\x1f") : q.value(i).toString().toUtf8() + '\x1f');
                hash.addData(QByteArray("\x1e"));
            }
            // The table name follows its rows, so the same rows moved into another table give a
            // different hash.
            hash.addData(t.name.toUtf8());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return hash.result();
}

// Compares exact bytes rather than contents. An unreadable file hashes to an empty array, which
// never equals a real digest.
QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lists hidden files too, sorted by name, so comparisons catch leftover dot-files such as partial
// copies.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Only names starting with a dot, the kind a partial or temporary copy uses in these tests.
QStringList hidden(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// Minute precision only: a text in another format gives an invalid QDateTime, and seconds must be
// added separately.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The message of the engine error a step throws; empty when it throws none.
template <typename Step>
QString errorOf(Step step)
{
    try {
        step();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return {};
}

// One call of a progress callback: the stage's label, the work done so far and the total for that
// stage.
struct TStageReport
{
    QString stage;
    qint64 done;
    qint64 total;
};

} // namespace

// Backups made with SQLite's backup API, kept by retention, listed with their
// counts, and a restore that refuses anything but sound books and never
// leaves the books worse.
class tst_BooksBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;
    // The time Clock reports while a test runs; moving it changes the names of the backups made
    // next and what retention counts as old.
    QDateTime m_now;

    // Each test's books live at a path given by its own TestAlias, so tests never share files.
    QString books() const { return m_alias->databaseFile(); }
    QString backups() const { return BooksBackup::backupsFolder(books()); }

    // Fills Accounts, ExpTypes, Expenses and the given number of Sales inside one transaction. For
    // example, sale 28 gets DocDate 2026-02-01, since 1 + 28 % 28 is 1, and a Total of 294.
    void fill(int sales)
    {
        QVERIFY(m_alias->fixture().transaction());
        m_alias->exec(QStringLiteral("INSERT INTO Accounts (AccName) VALUES ('Cash'), ('Bank')"));
        m_alias->exec(QStringLiteral("INSERT INTO ExpTypes (ExpType) VALUES ('Rent')"));
        // Each sale uses AccID 1, which is why the two accounts are inserted first.
        for (int i = 1; i <= sales; ++i)
            m_alias->exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total, AccID) VALUES (?, ?, ?, ?, 1)"),
                          {i, QStringLiteral("2026-02-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                           QStringLiteral("Customer %1").arg(i), i * 10.5});
        m_alias->exec(QStringLiteral("INSERT INTO Expenses (DocDate, Amount, AccID, ExpType) VALUES ('2026-02-03', 7.25, 2, 1)"));
        QVERIFY(m_alias->fixture().commit());
    }

private Q_SLOTS:
    // Runs before each test, so every test starts with empty books and the clock at 2026-03-01
    // 14:25:30.
    void init()
    {
        m_alias = std::make_unique<TestAlias>();
        // The 30 seconds are added because at() parses only minutes; they appear in the backup
        // name as 142530.
        m_now = at(QStringLiteral("2026-03-01 14:25")).addSecs(30);
        // The lambda reads m_now on every call, so later assignments to m_now move the clock
        // without a new source being installed.
        Clock::setNowSource([this] { return m_now; });
    }

    // Clears the source that captures this, so no test after this one reads a clock that points
    // into this object.
    void cleanup()
    {
        m_alias.reset();
        Clock::setNowSource({});
    }

    void backUpMakesCheckedNamedCopy()
    {
        // Forty sales give a count to check in the counts record and enough rows for the copy to
        // report progress.
        fill(40);
        QList<TStageReport> reports;
        BooksBackup::TBackupInfo made;
        QVERIFY_DB(made = BooksBackup::backUp(books(), [&reports](const QString &s, qint64 d, qint64 t) {
            reports.append({s, d, t});
        }));
        // The name is built from the pinned clock, books-yyyy-MM-dd-HHmmss.db, inside the folder
        // BooksBackup derives from the books' path.
        QCOMPARE(made.file, QDir(backups()).absoluteFilePath(QStringLiteral("books-2026-03-01-142530.db")));
        QCOMPARE(contentHash(made.file), contentHash(books()));
        QCOMPARE(BooksCheck::countsText(made.counts),
                 QStringLiteral("Accounts.db 2, AccTrans.db 0, Expenses.db 1, ExpTypes.db 1, Purchases.DB 0, Sales.DB 40"));
        QCOMPARE(entries(backups()), (QStringList{QStringLiteral("books-2026-03-01-142530.db"),
                                                  QStringLiteral("books-2026-03-01-142530.db.counts")}));

        // Each stage goes forward and ends whole: the copy, then its check.
        QStringList stages;
        // Within a run of reports for one stage, done must not go backwards. It must stay within
        // total, and the last report of the stage must reach total.
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const TStageReport &r = reports.at(i);
            if (stages.isEmpty() || stages.last() != r.stage)
                stages << r.stage;
            else
                QVERIFY(r.done >= reports.at(i - 1).done);
            QVERIFY(r.done <= r.total);
            if (i + 1 == reports.size() || reports.at(i + 1).stage != r.stage)
                QCOMPARE(r.done, r.total);
        }
        QCOMPARE(stages, (QStringList{QStringLiteral("Copying the books"), QStringLiteral("Checking the copy")}));

        // A second backup in the same second gets a name of its own, and the
        // list shows both, newest first, with their counts.
        m_alias->exec(QStringLiteral("DELETE FROM Sales WHERE Id > 30"));
        QVERIFY_DB(made = BooksBackup::backUp(books()));
        QCOMPARE(QFileInfo(made.file).fileName(), QStringLiteral("books-2026-03-01-142530-2.db"));
        QList<BooksBackup::TBackupInfo> listed;
        QVERIFY_DB(listed = BooksBackup::list(books()));
        QCOMPARE(listed.size(), 2);
        // Newest first: entry 0 is the second backup with 30 sales left, entry 1 the first with
        // all 40.
        QCOMPARE(listed.at(0).file, made.file);
        QCOMPARE(listed.at(0).counts.last().rows, 30);
        QCOMPARE(listed.at(1).counts.last().rows, 40);
        // The time comes from the backup's name and equals m_now because that second is exactly
        // what the name encodes.
        QCOMPARE(listed.at(1).taken, m_now);
        QCOMPARE(listed.at(1).size, QFileInfo(listed.at(1).file).size());
        QCOMPARE(BooksBackup::newest(books()), std::optional<QDateTime>(m_now));
    }

    // Each row gives backup times, the current time and the times retention must drop. Lists may
    // be out of order, since retention() sorts both sides before comparing.
    void retention_data()
    {
        QTest::addColumn<QStringList>("taken");  // "yyyy-MM-dd HH:mm", any order
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("removed");

        QStringList oneDay;
        // Eleven backups from 10:00 to 10:10; mid(1, 10) is the ten newest, and the one at 10:00
        // is the oldest.
        for (int i = 0; i < 11; ++i)
            oneDay << QStringLiteral("2026-03-01 10:%1").arg(i, 2, 10, QLatin1Char('0'));
        QTest::newRow("ten or fewer are all kept") << oneDay.mid(1, 10) << "2026-03-01 12:00" << QStringList{};
        QTest::newRow("the eleventh of one day goes") << oneDay << "2026-03-01 12:00" << oneDay.mid(0, 1);

        // The 1st and the 15th of every month from January 2025 to March
        // 2026: the ten newest, then the newest of each month back to April
        // 2025; January to March 2025 are thirteen months back and more.
        QStringList twiceAMonth;
        QStringList removed;
        // Fifteen months, twice each, give thirty backups. The ten newest are the 1st and 15th of
        // November 2025 to March 2026. Before those, each month from April 2025 keeps only its
        // 15th, so for example 2025-06-01 goes and 2025-06-15 stays. January to March 2025 lose
        // both days.
        for (QDate d(2025, 1, 1); d <= QDate(2026, 3, 1); d = d.addMonths(1)) {
            for (int day : {1, 15}) {
                const QString text = QDate(d.year(), d.month(), day).toString(QStringLiteral("yyyy-MM-dd 09:00"));
                twiceAMonth << text;
                const bool newest = d >= QDate(2025, 11, 1);
                if (!newest && (d < QDate(2025, 4, 1) || day == 1))
                    removed << text;
            }
        }
        QTest::newRow("one a month for twelve months") << twiceAMonth << "2026-03-20 12:00" << removed;

        // 2019-12-31 and 2020-07-07 are each the newest of their year, so the other backup of each
        // year is the one dropped. The 2020 pair is listed out of date order.
        QStringList years = oneDay.mid(1, 10);
        years << QStringLiteral("2019-06-01 09:00") << QStringLiteral("2019-12-31 23:59")
              << QStringLiteral("2020-07-07 09:00") << QStringLiteral("2020-05-05 09:00");
        QTest::newRow("the newest of every year stays")
            << years << "2026-03-01 12:00"
            << QStringList{QStringLiteral("2019-06-01 09:00"), QStringLiteral("2020-05-05 09:00")};
    }

    void retention()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, now);
        QFETCH(QStringList, removed);
        QList<QDateTime> times;
        for (const QString &t : std::as_const(taken))
            times << at(t);
        // retained returns one flag per input time, in the order given, and true means keep.
        const QList<bool> keep = BooksBackup::retained(times, at(now));
        QStringList gone;
        for (qsizetype i = 0; i < taken.size(); ++i)
            if (!keep.at(i))
                gone << taken.at(i);
        gone.sort();
        removed.sort();
        QCOMPARE(gone, removed);
    }

    // A backup removes what retention no longer keeps, with its counts, and
    // what killed runs left long ago; nothing else in the folder.
    void backUpRemovesWhatRetentionDoesNotKeep()
    {
        // A few rows are enough here; only the file names and the folder's contents matter.
        fill(3);
        QStringList made;
        // One backup an hour starting at 08:00, so each gets its own name and all fall on the same
        // day.
        for (int hour = 0; hour < BooksBackup::KeepLast; ++hour) {
            m_now = at(QStringLiteral("2026-03-01 08:00")).addSecs(hour * 3600);
            QVERIFY_DB(made << QFileInfo(BooksBackup::backUp(books()).file).fileName());
        }
        // Each backup leaves two files: the copy and its .counts record.
        QCOMPARE(entries(backups()).size(), 2 * BooksBackup::KeepLast);
        // File times are set from the real clock, not from m_now, so a leftover's age is measured
        // in real time.
        const auto put = [this](const QString &name, int hoursOld) {
            QFile f(QDir(backups()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            QVERIFY(f.flush());
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-hoursOld * 3600),
                                  QFileDevice::FileModificationTime));
        };
        put(QStringLiteral("notes.txt"), 100);
        put(QStringLiteral("books-2020-01-01-000000.db.counts"), 100);                 // its backup is gone
        // Two hours old and unlocked, a partial copy and its journal are expected to be removed.
        put(QStringLiteral(".books-2026-02-01-000000.db.partial-1-1"), 2);             // a killed run's
        put(QStringLiteral(".books-2026-02-01-000000.db.partial-1-1-journal"), 2);
        // Same age as the killed run's files, but held under an exclusive flock below: the lock is
        // the only difference, and this file is expected to stay.
        put(QStringLiteral(".books-2026-03-01-100000.db.partial-2-1"), 2);             // a run still going
        QFile going(QDir(backups()).filePath(QStringLiteral(".books-2026-03-01-100000.db.partial-2-1")));
        // going must stay open until the backup below has run, or the lock would be released.
        QVERIFY(going.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(going.handle(), LOCK_EX), 0);

        m_now = at(QStringLiteral("2026-03-01 20:00"));
        // One backup more than KeepLast on the same day, so only the oldest, made.first(), falls
        // out of retention.
        QVERIFY_DB(made << QFileInfo(BooksBackup::backUp(books()).file).fileName());
        QStringList expected;
        for (const QString &name : made.mid(1))
            expected << name << name + QStringLiteral(".counts");
        // notes.txt stays because nothing in the folder may be removed except backups, their
        // records and leftovers of runs.
        expected << QStringLiteral(".books-2026-03-01-100000.db.partial-2-1") << QStringLiteral("notes.txt");
        expected.sort();
        QCOMPARE(entries(backups()), expected);
    }

    void listCountsBackupsWithoutRecord()
    {
        fill(5);
        BooksBackup::TBackupInfo made;
        QVERIFY_DB(made = BooksBackup::backUp(books()));
        // Without its .counts record, list must get this backup's counts from the file itself.
        QVERIFY(QFile::remove(made.file + QStringLiteral(".counts")));
        // The name is older than the real backup, so the garbage file lists second.
        QFile garbage(QDir(backups()).filePath(QStringLiteral("books-2026-01-01-000000.db")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray("not the books\n").repeated(100));
        garbage.close();

        QList<BooksBackup::TBackupInfo> listed;
        QVERIFY_DB(listed = BooksBackup::list(books()));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0).counts.last().rows, 5);
        QVERIFY(listed.at(0).problem.isEmpty());
        // A file that does not open as a database is still listed, with no counts and a problem
        // text instead.
        QVERIFY(listed.at(1).counts.isEmpty());
        QVERIFY2(listed.at(1).problem.contains(QStringLiteral("not a database")), qPrintable(listed.at(1).problem));
    }

    void restorePutsBackupInPlace()
    {
        // Twenty sales, later cut to five, so the restored count shows which version is in place.
        fill(20);
        BooksBackup::TBackupInfo before;
        QVERIFY_DB(before = BooksBackup::backUp(books()));
        const QByteArray backedUp = contentHash(books());
        m_alias->exec(QStringLiteral("DELETE FROM Sales WHERE Id > 5"));
        m_alias->exec(QStringLiteral("UPDATE Accounts SET AccName = 'Till' WHERE AccID = 1"));
        const QByteArray changed = contentHash(books());
        // The fixture's connection would keep the books open, and a restore refuses books that are
        // open.
        m_alias->fixture().close();

        const QByteArray earlier = fileHash(before.file);
        // An hour later, so the backup of the books as they are gets a name distinct from the one
        // being restored.
        m_now = m_now.addSecs(3600);
        QStringList stages;
        BooksBackup::TRestoreResult r;
        QVERIFY_DB(r = BooksBackup::restore(books(), before.file, [&stages](const QString &s, qint64, qint64) {
            if (stages.isEmpty() || stages.last() != s)
                stages << s;
        }));
        // The source is copied and checked first, then the current books are backed up and that
        // backup is checked, and only then are the books replaced.
        QCOMPARE(stages, (QStringList{QStringLiteral("Copying the backup"), QStringLiteral("Checking the backup"),
                                      QStringLiteral("Backing up the books as they are"),
                                      QStringLiteral("Checking that backup"), QStringLiteral("Replacing the books")}));
        QCOMPARE(contentHash(books()), backedUp);
        QCOMPARE(r.source, before.file);
        QCOMPARE(r.counts.last().rows, 20);
        // previous is the backup of the books as they stood, so it holds the five sales and the
        // renamed account.
        QCOMPARE(contentHash(r.previous.file), changed);
        // The restored backup plus the one restore made of the books before replacing them.
        QCOMPARE(BooksBackup::list(books()).size(), 2);
        // The source backup must come out byte for byte unchanged; the restore works on a copy of
        // it.
        QCOMPARE(fileHash(before.file), earlier);
        // Nothing is left beside the books but themselves and their lock.
        QCOMPARE(entries(m_alias->folder()), (QStringList{QStringLiteral("books.db"), QStringLiteral("books.db.lock")}));
        // The engine opens what is there now.
        QSqlQuery q;
        // A fresh engine connection must read the restored file: the account name is back to Cash,
        // not Till.
        QVERIFY_DB(q = TEngineDatabase::forAlias(QStringLiteral("ARD"))
                           .run(QStringLiteral("SELECT AccName FROM Accounts WHERE AccID = 1")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Cash"));
    }

    void restoreRefusesUnsoundFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");  // part of the message
        QTest::newRow("not a database") << "garbage" << "file is not a database";
        // Each row's damage is applied to a fresh backup, and expected is a piece of the message
        // the refusal must contain.
        QTest::newRow("a table missing") << "DROP TABLE Sales" << "Sales.DB";
        // The history's triggers name every column: whoever drops one drops
        // them first.
        QTest::newRow("a column missing") << "DROP TRIGGER ard_history_expenses_insert; DROP TRIGGER"
                                             " ard_history_expenses_update; DROP TRIGGER ard_history_expenses_delete;"
                                             " ALTER TABLE Expenses DROP COLUMN Remarks"
                                          << "Remarks";
        // The message for a damaged page is a general one, unlike the missing table or column
        // rows, which name what is missing.
        QTest::newRow("a damaged page") << "page" << "not a sound set of the books";
        // The backup's rows no longer match its .counts record, so the refusal must be about the
        // counts.
        QTest::newRow("records gone since it was made") << "DELETE FROM Sales WHERE Id = 3" << "other counts";
        QTest::newRow("no such file") << "missing" << "no such file";
        // Restoring the books onto themselves must be refused.
        QTest::newRow("the books themselves") << "books" << "the books themselves";
    }

    void restoreRefusesUnsoundFile()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        // Two hundred sales make the file big enough for the page damage, which needs more than
        // four pages.
        fill(200);
        BooksBackup::TBackupInfo made;
        QVERIFY_DB(made = BooksBackup::backUp(books()));
        QString source = made.file;
        if (damage == QLatin1String("garbage")) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("These are not the books you are looking for.\n").repeated(200));
        } else if (damage == QLatin1String("page")) {
            // A b-tree page gets a page type that does not exist.
            QFile f(source);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The damage assumes 4096-byte pages. Offset 2 * pageSize is the start of the third
            // page, and the size check makes sure it lies inside the file.
            const qint64 pageSize = 4096;
            QVERIFY(f.size() > 4 * pageSize);
            QVERIFY(f.seek(2 * pageSize));
            f.write(QByteArray(8, '\xff'));
        } else if (damage == QLatin1String("missing")) {
            source += QStringLiteral(".gone");
        } else if (damage == QLatin1String("books")) {
            source = books();
        } else {
            // Statements are split on "; ", which is why the rows that run SQL join their
            // statements with exactly that separator.
            const QString error = execOnFile(source, damage.split(QStringLiteral("; ")));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // Snapshots taken after the damage, so the checks below see only what the restore itself
        // changed.
        const QByteArray booksBefore = fileHash(books());
        const QStringList backupsBefore = entries(backups());

        const QString error = errorOf([&] { BooksBackup::restore(books(), source, {}); });
        QVERIFY2(error.contains(expected), qPrintable(error));
        // Every refusal must end the same way and say that nothing was replaced.
        QVERIFY2(error.endsWith(QStringLiteral("Nothing was replaced.")), qPrintable(error));
        QCOMPARE(fileHash(books()), booksBefore);
        // No backup of the current books may be left behind by a restore that refuses.
        QCOMPARE(entries(backups()), backupsBefore);
        // No temporary or partial copy may be left in the books' folder.
        QCOMPARE(hidden(m_alias->folder()), QStringList{});
    }

    // The lock tells the books open in another copy: the restore refuses, and
    // a copy that starts while a restore runs waits, then is told.
    void restoreAndOpenExcludeEachOther()
    {
        fill(5);
        BooksBackup::TBackupInfo made;
        QVERIFY_DB(made = BooksBackup::backUp(books()));
        // Opening the books through the engine holds them open, so the restore below must refuse.
        QVERIFY_DB(TEngineDatabase::forAlias(QStringLiteral("ARD")));
        const QByteArray booksBefore = fileHash(books());
        const QString error = errorOf([&] { BooksBackup::restore(books(), made.file, {}); });
        QVERIFY2(error.contains(QStringLiteral("open in another copy of Ardentry")), qPrintable(error));
        QCOMPARE(fileHash(books()), booksBefore);
        // Still one backup: the refused restore made no backup of the current books.
        QCOMPARE(BooksBackup::list(books()).size(), 1);

        TEngineDatabase::closeAll();
        {
            // Takes the exclusive lock directly, standing in for a restore that is running.
            std::unique_ptr<TBooksLock> restoring = TBooksLock::take(books(), TBooksLock::Mode::Exclusive);
            QVERIFY(restoring);
            QElapsedTimer waited;
            waited.start();
            QVERIFY_DB_ERROR(TEngineDatabase::forAlias(QStringLiteral("ARD")),
                             QStringLiteral("Cannot open the database %1: a restore is replacing it; try again later")
                                 .arg(books()));
            // The engine must wait at least four seconds for the lock before it gives up with the
            // message above.
            QVERIFY(waited.elapsed() >= 4000);
        }
        // Once the scope has released the lock and every engine connection is closed, the same
        // restore succeeds.
        QVERIFY_DB(BooksBackup::restore(books(), made.file, {}));
    }

    // Books that another program left with a change half made (a hot
    // rollback journal beside them), or in write-ahead mode, are replaced
    // whole: no journal of theirs is ever played into the restored books.
    void restoreLeavesNothingOfTheOldBooksBehind_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("a change half made") << "hot journal";
        QTest::newRow("write-ahead log") << "wal";
    }

    void restoreLeavesNothingOfTheOldBooksBehind()
    {
        QFETCH(QString, state);
        // Both rows differ only in how the crash is built: a write-ahead log or a rollback journal
        // left beside the books.
        const bool wal = state == QLatin1String("wal");
        fill(200);
        BooksBackup::TBackupInfo made;
        QVERIFY_DB(made = BooksBackup::backUp(books()));
        const QByteArray backedUp = contentHash(made.file);
        m_alias->fixture().close();
        // SQLite keeps the rollback journal and the write-ahead log beside the database as
        // -journal and -wal.
        const QString journal = books() + (wal ? QStringLiteral("-wal") : QStringLiteral("-journal"));

        // What a writer killed in the middle leaves: a copy of the books and
        // of their journal or log, taken while it still had them open. A
        // rollback journal holds a change half made (the transaction had to
        // write pages early), a write-ahead log a change committed but not
        // yet played into the file.
        const QString crashed = m_alias->folder() + QStringLiteral("-crashed");
        QVERIFY(QDir().mkpath(crashed));
        // For the rollback case the books as they were equal the backup, since the half-made
        // change is never committed.
        QByteArray previous = backedUp;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            db.setDatabaseName(books());
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (wal) {
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
                // With automatic checkpoints off, the deletion stays in the -wal file instead of
                // being played into books.db.
                QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
                QVERIFY(q.exec(QStringLiteral("DELETE FROM Sales WHERE Id > 10")));
                // contentHash opens a new connection, which reads the log, so this hash already
                // includes the deletion.
                previous = contentHash(books());
            } else {
                // A one-page cache forces SQLite to write changed pages into the file before
                // commit, which leaves a live journal. Padding every Customer by 500 characters
                // changes enough pages for that to happen.
                QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size = 1")));
                QVERIFY(q.exec(QStringLiteral("BEGIN")));
                QVERIFY(q.exec(QStringLiteral("UPDATE Sales SET Customer = Customer || printf('%.500c', 'x')")));
            }
            // Both files are copied while the writer still has them open, freezing the state a
            // killed process would leave.
            QVERIFY(QFile::copy(books(), crashed + QStringLiteral("/books.db")));
            QVERIFY(QFile::copy(journal, crashed + QStringLiteral("/journal")));
            // The rollback undoes the change in the real books, but the frozen copies keep it half
            // made.
            if (!wal)
                QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        // Not checked: closing may already have removed the journal or log.
        QFile::remove(journal);
        QVERIFY(QFile::remove(books()));
        QVERIFY(QFile::copy(crashed + QStringLiteral("/books.db"), books()));
        QVERIFY(QFile::copy(crashed + QStringLiteral("/journal"), journal));
        // Only the rollback case checks the copied journal's leading bytes; the log is used as
        // copied.
        if (!wal) {
            QFile j(journal);
            QVERIFY(j.open(QIODevice::ReadOnly));
            QCOMPARE(j.read(8), QByteArray::fromHex("d9d505f920a163d7"));
        }

        // A minute later, so the backup of the books as they are cannot share a name with the one
        // being restored.
        m_now = m_now.addSecs(60);
        BooksBackup::TRestoreResult r;
        QVERIFY_DB(r = BooksBackup::restore(books(), made.file, {}));
        // Neither the old journal or log nor its -shm index may remain, or SQLite could apply it
        // to the restored books.
        QVERIFY(!QFileInfo::exists(journal));
        QVERIFY(!QFileInfo::exists(books() + QStringLiteral("-shm")));
        QCOMPARE(contentHash(books()), backedUp);
        // An empty result from execOnFile means only that the statement ran; the hash check above
        // shows the content matches the backup.
        QCOMPARE(execOnFile(books(), {QStringLiteral("PRAGMA integrity_check")}), QString());
        // The books as they were are backed up as their journal or log
        // leaves them: without the half-made change, with the committed one.
        QCOMPARE(contentHash(r.previous.file), previous);
        // In the write-ahead case the deletion must make the books differ from the backup, so the
        // previous-hash check above really tells the log was used.
        QVERIFY(previous != backedUp || !wal);
    }
};

// Runs without a GUI application object, since the tests use only files, SQL and the clock.
QTEST_GUILESS_MAIN(tst_BooksBackup)
#include "tst_booksbackup.moc"
