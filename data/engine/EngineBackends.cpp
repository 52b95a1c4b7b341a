/*
 * Picks the backend for an alias, a file or a place: a server address goes to PostgreSQL, anything
 * else to a SQLite folder or file. Each openFile and each openPlace call takes a new number from
 * its own static counter. That number makes the connection name unique, so two opens of the same
 * file do not share a Qt connection.
 */
#include "EngineBackends.h"

#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "PgBackend.h"
#include "SqliteBackend.h"

#include <QFileInfo>

std::unique_ptr<TEngineBackend> EngineBackends::openAlias(const QString &alias, const QString &folder,
                                                          const QString &connection)
{
    if (EngineConfig::isServerAddress(folder))
        return TPgBackend::connect(folder, connection);
    return TSqliteBackend::openAlias(alias, folder, connection);
}

std::unique_ptr<TEngineBackend> EngineBackends::openFile(const QString &file, bool readOnly)
{
    // The counter rises on every call, so a file opened twice gets two names, such as numbers 1
    // and 2 followed by the same path.
    static quint64 opened = 0;
    return TSqliteBackend::openFile(file, readOnly, QStringLiteral("ardentry-engine-file:%1:").arg(++opened) + file);
}

std::unique_ptr<TEngineBackend> EngineBackends::openPlace(const QString &place, bool readOnly)
{
    static quint64 opened = 0;
    if (EngineConfig::isServerAddress(place))
        return TPgBackend::connect(place, QStringLiteral("ardentry-engine-place:%1").arg(++opened));
    // A directory is turned into the books file inside it; any other place that is not a server
    // address is opened as the file itself.
    if (QFileInfo(place).isDir())
        return openFile(EngineConfig::databaseFile(place), readOnly);
    return openFile(place, readOnly);
}

void EngineBackends::createBooks(const QString &place)
{
    if (EngineConfig::isServerAddress(place)) {
        TPgBackend::createBooks(place);
        return;
    }
    TSqliteBackend::createBooks(place);
}

// The embedded engine's settings and messages, for work done on a SQLite
// file beside the engine (benchmarks, the administration tool, backups).
void TEngineDatabase::applyConnectionSettings(sqlite3 *db)
{
    TSqliteBackend::applyConnectionSettings(db);
}

QString TEngineDatabase::messageFor(const QSqlError &error)
{
    return TSqliteBackend::messageFor(error);
}

QString TEngineDatabase::messageFor(int code, const QString &text)
{
    return TSqliteBackend::messageFor(code, text);
}
