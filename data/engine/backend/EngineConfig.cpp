#include "EngineConfig.h"

#include "EDatabaseError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace {
const QString AliasGroup = QStringLiteral("Aliases");
}

QString EngineConfig::configFile()
{
    const QString env = qEnvironmentVariable(ConfigEnvVar);
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Ardentry/engine.ini");
}

bool EngineConfig::hasAlias(const QString &alias)
{
    QSettings s(configFile(), QSettings::IniFormat);
    s.beginGroup(AliasGroup);
    return !s.value(alias).toString().isEmpty();
}

QString EngineConfig::aliasFolder(const QString &alias)
{
    const QString file = configFile();
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(AliasGroup);
    const QString folder = s.value(alias).toString();
    if (folder.isEmpty())
        throw EDatabaseError(QStringLiteral("Unknown database alias: %1 (engine configuration %2)").arg(alias, file));
    return folder;
}

bool EngineConfig::isServerAddress(const QString &place)
{
    return place.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           place.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {

// The settings of libpq's that an address may carry: where and how to
// connect. Left out: the passwords (password, sslpassword), what the
// address names itself (user, dbname), what the engine sets (client_encoding)
// and what would change the session or the connection's kind (options,
// replication).
const QSet<QString> &settingsTaken()
{
    static const QSet<QString> taken{
        QStringLiteral("host"),
        QStringLiteral("hostaddr"),
        QStringLiteral("port"),
        QStringLiteral("passfile"),
        QStringLiteral("service"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("fallback_application_name"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("load_balance_hosts"),
        QStringLiteral("require_auth"),
        QStringLiteral("channel_binding"),
        QStringLiteral("requirepeer"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("gsslib"),
        QStringLiteral("gssencmode"),
        QStringLiteral("gssdelegation"),
        QStringLiteral("sslmode"),
        QStringLiteral("requiressl"),
        QStringLiteral("sslcompression"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcertmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"),
        QStringLiteral("sslcrldir"),
        QStringLiteral("sslsni"),
        QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("ssl_max_protocol_version"),
    };
    return taken;
}

QString decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// Whether decoded text spells a password setting ("password=", "sslpassword
// =" in any case), the way a secret would be slipped into another part.
bool spellsPassword(const QString &text)
{
    static const QRegularExpression setting(QStringLiteral("password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    return text.contains(setting);
}

// Whether a decoded part holds nothing libpq could read as the end of a
// value or the start of another setting: no blank, quote, backslash, "=",
// ";" (Qt's driver turns it into a blank) or control character.
bool plainPart(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QLatin1Char('=') || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
            c == QLatin1Char(';'))
            return false;
    }
    return true;
}

bool plainKeyword(const QString &key)
{
    return !key.isEmpty() && key.size() <= 40 && std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               c == QLatin1Char('_');
    });
}

// The raw text of an address cut into its parts, without decoding and
// without trusting it to be a URI: scheme (with "://"), user information,
// host and port, path, query.
struct TAddressText
{
    QString scheme;
    QString userInfo;
    bool hasUserInfo = false;
    QString hostPort;
    QString path;
    QString query;
};

TAddressText cutAddress(const QString &address)
{
    TAddressText t;
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    qsizetype from = 0;
    if (schemeEnd >= 0) {
        t.scheme = address.left(schemeEnd + 3);
        from = schemeEnd + 3;
    }
    QString rest = address.mid(from);
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        t.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    // The user information ends at the last "@": a password may hold "@"
    // or "/" of its own, and all of it must go.
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        t.hasUserInfo = true;
        t.userInfo = rest.left(at);
        rest = rest.mid(at + 1);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    t.hostPort = slash < 0 ? rest : rest.left(slash);
    t.path = slash < 0 ? QString() : rest.mid(slash);
    return t;
}

// The settings of a query as written, decoded: each "key=value" between
// "&"s (a key without "=" has an empty value; one without a key is kept as
// an empty key).
QList<std::pair<QString, QString>> querySettings(const QString &query)
{
    QList<std::pair<QString, QString>> out;
    if (query.isEmpty())
        return out;
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        out.append({decoded(eq < 0 ? item : item.left(eq)), eq < 0 ? QString() : decoded(item.mid(eq + 1))});
    }
    return out;
}

bool holdsPassword(const QString &address)
{
    const TAddressText t = cutAddress(address);
    if (t.userInfo.contains(QLatin1Char(':')))
        return true;
    if (spellsPassword(decoded(address)))
        return true;
    for (const auto &[key, value] : querySettings(t.query)) {
        if (key.contains(QLatin1String("password"), Qt::CaseInsensitive) || spellsPassword(value))
            return true;
    }
    return false;
}

} // namespace

QString EngineConfig::shownPlace(const QString &place)
{
    if (!isServerAddress(place))
        return place;
    const TAddressText t = cutAddress(place);
    // A part that spells a password, or holds what a message should not
    // carry, is left out whole.
    const auto shown = [](const QString &part) {
        const QString text = decoded(part);
        const bool hidden = text.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
                            std::any_of(text.cbegin(), text.cend(), [](QChar c) {
                                return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                                       c == QChar::ParagraphSeparator;
                            });
        return hidden ? QStringLiteral("...") : part;
    };
    QString user = t.userInfo;
    if (const qsizetype colon = user.indexOf(QLatin1Char(':')); colon >= 0)
        user.truncate(colon);
    QString out = t.scheme;
    if (t.hasUserInfo)
        out += shown(user) + QLatin1Char('@');
    out += shown(t.hostPort);
    if (!t.path.isEmpty())
        out += QLatin1Char('/') + shown(t.path.mid(1));
    return out;
}

EngineConfig::TServerAddress EngineConfig::readServerAddress(const QString &address)
{
    const QString shown = shownPlace(address);
    const auto refused = [&shown](const QString &why) {
        return EDatabaseError(QStringLiteral("Not a database server address: %1 (%2)").arg(shown, why));
    };
    const QString write = QStringLiteral("write postgresql://user@host:port/database");
    if (holdsPassword(address))
        throw EDatabaseError(QStringLiteral("A database server address must not hold a password: keep it in "
                                            "~/.pgpass or in the file PGPASSFILE names (%1)")
                                 .arg(shown));
    if (!isServerAddress(address))
        throw refused(write);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.hasFragment() || url.path().count(QLatin1Char('/')) > 1 ||
        (!url.path().isEmpty() && !url.path().startsWith(QLatin1Char('/'))) || url.port() == 0)
        throw refused(write);

    TServerAddress a;
    a.user = url.userName(QUrl::FullyDecoded);
    a.host = url.host(QUrl::FullyDecoded);
    a.port = url.port();
    a.database = url.path(QUrl::FullyDecoded).mid(1);
    const QString unfit = QStringLiteral("holds a blank, a quote, a backslash, \"=\", \";\" or a control character");
    if (!plainPart(a.user))
        throw refused(QStringLiteral("the user name %1").arg(unfit));
    if (!plainPart(a.host))
        throw refused(QStringLiteral("the host %1").arg(unfit));
    if (!plainPart(a.database))
        throw refused(QStringLiteral("the database name %1").arg(unfit));

    for (const auto &[key, value] : querySettings(cutAddress(address).query)) {
        if (!plainKeyword(key) || !settingsTaken().contains(key))
            throw refused(plainKeyword(key) ? QStringLiteral("the engine takes no setting \"%1\"").arg(key)
                                            : QStringLiteral("a setting's name is not one of libpq's"));
        if (value.isEmpty())
            throw refused(QStringLiteral("the setting %1 has no value").arg(key));
        if (!plainPart(value))
            throw refused(QStringLiteral("the value of %1 %2").arg(key, unfit));
        if (std::any_of(a.options.cbegin(), a.options.cend(), [&key](const auto &o) { return o.first == key; }))
            throw refused(QStringLiteral("the setting %1 is given twice").arg(key));
        a.options.append({key, value});
    }
    return a;
}

void EngineConfig::checkServerAddress(const QString &address)
{
    readServerAddress(address);
}

void EngineConfig::setAlias(const QString &alias, const QString &place)
{
    // The name is an INI key: keep it to letters, digits and underscores so
    // it can never name a group or another key.
    const bool plain = !alias.isEmpty() && std::all_of(alias.cbegin(), alias.cend(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    });
    if (!plain)
        throw EDatabaseError(QStringLiteral("An alias name has only letters, digits and underscores: %1").arg(alias));
    const QString file = configFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(AliasGroup);
    if (isServerAddress(place)) {
        checkServerAddress(place);
        s.setValue(alias, place);
    } else {
        s.setValue(alias, QDir(place).absolutePath());
    }
    s.endGroup();
    s.sync();
    if (s.status() != QSettings::NoError)
        throw EDatabaseError(QStringLiteral("Cannot write the engine configuration %1").arg(file));
}

QString EngineConfig::databaseFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("books.db"));
}
