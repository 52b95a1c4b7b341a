#pragma once

#include <QList>
#include <QString>
#include <utility>

// The engine's own configuration: an INI file that maps each database alias
// to a folder of SQLite books or to a database on a PostgreSQL server, named
// by a connection URI in libpq's form (never with a password: the server's
// users keep theirs in ~/.pgpass, or in the file PGPASSFILE names, as
// PostgreSQL's own tools do). It lives in the user's configuration folder
// (<config>/Ardentry/engine.ini); the environment variable
// ARDENTRY_ENGINE_CONFIG names another file instead, which is how tests and
// the administration tool work on private aliases.
//
//   [Aliases]
//   ARD=/home/me/Books
//   SHOP=postgresql://shop@server.local:5432/books
namespace EngineConfig {

inline constexpr const char *ConfigEnvVar = "ARDENTRY_ENGINE_CONFIG";

// The file in force.
QString configFile();

// What an alias points at: a folder or a server address. Throws
// EDatabaseError when the alias is not configured.
QString aliasFolder(const QString &alias);

// Whether a place is the address of a database server (postgresql://...),
// not a folder or file.
bool isServerAddress(const QString &place);

// A server address read and checked, every part percent-decoded: what a
// connection is made from. No part holds a password, and none holds a
// character that libpq could read as the end of a value (a blank, a quote, a
// backslash, "=", ";" or a control character), so no part can become
// another setting.
struct TServerAddress
{
    QString user;      // empty: libpq's default, the system user's name
    QString host;      // empty: the local socket
    int port = -1;     // -1: libpq's default
    QString database;  // empty: libpq's default, the user's name
    // libpq's settings by keyword, in the order given; each keyword once.
    QList<std::pair<QString, QString>> options;
};

// Reads a server address. Throws EDatabaseError, naming what is wrong and
// showing the address as shownPlace does, when it is not a URI libpq reads
// the way the engine does, names a setting the engine does not take, or
// holds a password anywhere (in the user part, as a setting, or hidden in
// another setting's value).
TServerAddress readServerAddress(const QString &address);

// Throws as readServerAddress does.
void checkServerAddress(const QString &address);

// A place (a folder or a server address) as every message, log and box shows
// it: a folder as it is; a server address without its password, settings
// and fragment, and with any part that spells "password" left out. Works on
// text that is no address at all.
QString shownPlace(const QString &place);

// Whether the alias is configured (its folder may still be missing).
bool hasAlias(const QString &alias);

// Adds or replaces an alias in the configuration file, creating the file
// when needed: a folder is kept as an absolute path, a server address as it
// is given. Throws EDatabaseError when the file cannot be written or the
// address is refused by checkServerAddress.
void setAlias(const QString &alias, const QString &place);

// The database file inside an alias folder.
QString databaseFile(const QString &folder);

} // namespace EngineConfig
