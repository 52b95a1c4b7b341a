#pragma once

#include <QByteArray>
#include <QString>

// The password file of PostgreSQL's client library, where psql, pg_dump and
// the engine's connections (through libpq) find a server's password: the
// file PGPASSFILE names, or ~/.pgpass. One line per server login,
//
//   HOST:PORT:DATABASE:USER:PASSWORD
//
// with ":" and "\" inside a field written as "\:" and "\\". libpq ignores the
// file unless only its owner can read it.
namespace PgPassFile {

// The file in force.
QString path();

// One field as the file writes it.
QString escaped(const QString &field);

// The file's text with the password of this login: the line for the same
// host, port, database and user is replaced (the first one, where libpq
// looks; later copies are dropped), every other line is kept as it is, and a
// new login is added at the end.
QByteArray withPassword(const QByteArray &text, const QString &host, int port, const QString &database,
                        const QString &user, const QString &password);

// Writes the password of this login into the file, made readable by its
// owner only; the file appears whole or is left as it was. Throws
// EDatabaseError naming the file when it cannot be written.
void store(const QString &host, int port, const QString &database, const QString &user, const QString &password);

} // namespace PgPassFile
