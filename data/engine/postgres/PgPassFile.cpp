/*
 * Keeps a libpq password file up to date. path takes PGPASSFILE, or ~/.pgpass when that is unset
 * or empty. withPassword rewrites the file's text so that exactly one line holds the login's
 * password. store reads the current file, writes the result back whole with owner-only
 * permissions, and throws EDatabaseError on failure.
 */
#include "PgPassFile.h"

#include "EDatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

QString PgPassFile::path()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    return named.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : named;
}

QString PgPassFile::escaped(const QString &field)
{
    // Backslashes are doubled before colons are escaped, so the backslash added before a colon is
    // not doubled again: a:b\c becomes a\:b\\c.
    QString out = field;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return out;
}

namespace {

// The first four fields of a line as written (still escaped), or an empty
// list for a comment or a line with fewer fields.
QStringList loginFields(const QString &line)
{
    if (line.startsWith(QLatin1Char('#')))
        return {};
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < line.size() && fields.size() < 4; ++i) {
        const QChar c = line.at(i);
        // An escaped character stays in its field with its backslash, so \: never ends a field.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            field += c;
            field += line.at(++i);
        } else if (c == QLatin1Char(':')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The loop stops at four fields, so the password is never gathered. A line such as
    // h:5432:db:u, with only three colons, gives an empty list.
    return fields.size() == 4 ? fields : QStringList();
}

} // namespace

QByteArray PgPassFile::withPassword(const QByteArray &text, const QString &host, int port, const QString &database,
                                    const QString &user, const QString &password)
{
    // Compared in escaped form, as loginFields keeps the escapes.
    const QStringList login = {escaped(host), QString::number(port), escaped(database), escaped(user)};
    const QString entry = login.join(QLatin1Char(':')) + QLatin1Char(':') + escaped(password);
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // Text ending in a newline splits into a last empty string. Dropping it keeps blank lines from
    // growing with every store.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    bool placed = false;
    QStringList out;
    for (const QString &line : std::as_const(lines)) {
        if (loginFields(line) != login) {
            out << line;
        } else if (!placed) {
            out << entry;
            placed = true;
        }
    }
    if (!placed)
        out << entry;
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

void PgPassFile::store(const QString &host, int port, const QString &database, const QString &user,
                       const QString &password)
{
    const QString file = path();
    QByteArray text;
    if (QFileInfo::exists(file)) {
        QFile current(file);
        if (!current.open(QIODevice::ReadOnly))
            throw EDatabaseError(QStringLiteral("Cannot read the password file %1: %2").arg(file, current.errorString()));
        text = current.readAll();
    }
    QSaveFile out(file);
    // Owner only from the start: the password is never readable by others,
    // not even for a moment.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(withPassword(text, host, port, database, user, password)) < 0 || !out.commit())
        throw EDatabaseError(QStringLiteral("Cannot write the password file %1: %2").arg(file, out.errorString()));
}
