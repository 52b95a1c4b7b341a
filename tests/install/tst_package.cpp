#include "InstalledFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The Debian package CPack makes: its name, the files it holds (those of an
// installation, under /usr), dependencies that this Debian's packages
// satisfy and that include what Qt loads at run time, and the tool run
// from the unpacked package; and, where the suite runs as root with
// debootstrap and Debian's mirror at hand (the test command on a fresh
// machine), the package installed by apt into a clean minimal system of the
// same release, with nothing but what it declares, and both programs run
// there.
class tst_Package : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_deb;

    static QString output(const QString &program, const QStringList &args, int *code = nullptr,
                          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(code ? QProcess::SeparateChannels : QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(600000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        if (code)
            text += QString::fromUtf8(p.readAllStandardError());
        return text;
    }

    QString field(const QString &name) const
    {
        return output(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        int code = -1;
        const QString log = output(QStringLiteral(CPACK_COMMAND),
                                   {QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake"),
                                    QStringLiteral("-B"), m_dir.path()},
                                   &code);
        QVERIFY2(code == 0, qPrintable(log));
        m_deb = m_dir.filePath(QStringLiteral("ardentry_%1_amd64.deb").arg(QStringLiteral(PROJECT_VERSION)));
        QVERIFY2(QFileInfo::exists(m_deb), qPrintable(QDir(m_dir.path()).entryList().join(QLatin1Char(' '))));
    }

    void holdsTheInstalledFiles()
    {
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("ardentry"));
        QCOMPARE(field(QStringLiteral("Architecture")), QStringLiteral("amd64"));
        QStringList files;
        const QString list = output(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
        for (const QString &line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1Char('-')))
                files << line.section(QLatin1String("./usr/"), 1);
        files.sort();
        QCOMPARE(files, installedFiles());
    }

    // What the programs link, as dpkg-shlibdeps found it, and what Qt loads
    // by itself: the SQL drivers of both kinds of books and the window
    // system's plugins. Every one is a package of this system, in a version
    // that satisfies the package (what the build ran on).
    void dependenciesAreThisSystemsPackages()
    {
        const QString depends = field(QStringLiteral("Depends"));
        QStringList names;
        for (const QString &clause : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool satisfied = false;
            QString why;
            for (const QString &alternative : clause.split(QLatin1Char('|'))) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("^\\s*([a-z0-9.+-]+)(?::any)?\\s*(?:\\((\\S+)\\s+(\\S+)\\))?\\s*$"))
                        .match(alternative);
                QVERIFY2(m.hasMatch(), qPrintable(alternative));
                names << m.captured(1);
                int code = -1;
                const QString version = output(QStringLiteral("dpkg-query"),
                                               {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), m.captured(1)},
                                               &code);
                if (code != 0) {
                    why += m.captured(1) + QStringLiteral(" is not installed; ");
                    continue;
                }
                if (m.captured(2).isEmpty()) {
                    satisfied = true;
                    break;
                }
                const QString op = m.captured(2) == QLatin1String(">=") ? QStringLiteral("ge")
                                   : m.captured(2) == QLatin1String("<<") ? QStringLiteral("lt")
                                   : m.captured(2) == QLatin1String("=")  ? QStringLiteral("eq")
                                   : m.captured(2) == QLatin1String(">>") ? QStringLiteral("gt")
                                                                          : QStringLiteral("le");
                output(QStringLiteral("dpkg"), {QStringLiteral("--compare-versions"), version, op, m.captured(3)},
                       &code);
                if (code == 0) {
                    satisfied = true;
                    break;
                }
                why += m.captured(1) + QStringLiteral(" is ") + version + QStringLiteral("; ");
            }
            QVERIFY2(satisfied, qPrintable(clause + QStringLiteral(": ") + why));
        }
        for (const char *needed : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6sql6",
                                   "libqt6printsupport6", "libqt6charts6", "libpq5", "libsqlite3-0",
                                   "libqt6sql6-sqlite", "libqt6sql6-psql", "qt6-qpa-plugins"})
            QVERIFY2(names.contains(QLatin1String(needed)), qPrintable(depends));
    }

    // Unpacked, the tool makes, fills and checks books from /usr/bin as the
    // package puts it.
    void unpackedToolRuns()
    {
        const QString root = m_dir.filePath(QStringLiteral("root"));
        int code = -1;
        const QString log = output(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root}, &code);
        QVERIFY2(code == 0, qPrintable(log));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ARDENTRY_ENGINE_CONFIG"), m_dir.filePath(QStringLiteral("engine.ini")));
        for (const QStringList &args :
             {QStringList{QStringLiteral("create"), m_dir.filePath(QStringLiteral("books"))},
              QStringList{QStringLiteral("sample")}, QStringList{QStringLiteral("check")}}) {
            const QString out = output(root + QStringLiteral("/usr/bin/ardentry-db"), args, &code, env);
            QVERIFY2(code == 0, qPrintable(args.join(QLatin1Char(' ')) + QStringLiteral(": ") + out));
        }
        // Stripped, as Debian ships programs.
        for (const char *program : {"ardentry", "ardentry-db"}) {
            const QString sections = output(QStringLiteral("readelf"), {QStringLiteral("-S"),
                                                                        root + QStringLiteral("/usr/bin/") +
                                                                            QLatin1String(program)});
            QVERIFY2(!sections.contains(QLatin1String(".debug_info")), program);
        }
    }
    // A clean minimal system of this machine's release, made by debootstrap
    // in a folder of the suite's own: apt installs the package there with
    // its declared dependencies and nothing else, then the tool makes, fills
    // and checks books and the program starts on them and keeps running.
    void installsOnACleanSystem()
    {
        if (geteuid() != 0)
            QSKIP("making a clean system with debootstrap needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("debootstrap")).isEmpty())
            QSKIP("debootstrap is not installed");
        QSettings release(QStringLiteral("/etc/os-release"), QSettings::IniFormat);
        const QString codename = release.value(QStringLiteral("VERSION_CODENAME")).toString();
        if (codename.isEmpty())
            QSKIP("this system names no Debian release");
        const QString mirror = qEnvironmentVariable("ARDENTRY_DEBIAN_MIRROR", QStringLiteral("http://deb.debian.org/debian"));

        const QString root = m_dir.filePath(QStringLiteral("clean"));
        int code = -1;
        QString log = output(QStringLiteral("debootstrap"),
                             {QStringLiteral("--variant=minbase"), codename, root, mirror}, &code);
        QVERIFY2(code == 0, qPrintable(log.right(4000)));
        QVERIFY(QFile::copy(m_deb, root + QStringLiteral("/tmp/ardentry.deb")));

        auto inClean = [&](const QString &script) {
            return output(QStringLiteral("chroot"),
                          {root, QStringLiteral("/usr/bin/env"), QStringLiteral("-i"),
                           QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), QStringLiteral("HOME=/tmp/owner"),
                           QStringLiteral("DEBIAN_FRONTEND=noninteractive"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                           QStringLiteral("/bin/sh"), QStringLiteral("-c"), script},
                          &code);
        };
        log = inClean(QStringLiteral("apt-get update -q && apt-get install -y -q --no-install-recommends /tmp/ardentry.deb"));
        QVERIFY2(code == 0, qPrintable(log.right(4000)));
        log = inClean(QStringLiteral("mkdir -p /tmp/owner && ardentry-db create /tmp/owner/Books && ardentry-db sample "
                                     "&& ardentry-db check"));
        QVERIFY2(code == 0, qPrintable(log));
        // Still running after five seconds: it found its plugins and drivers
        // and opened the books (a missing library or driver ends it at once).
        log = inClean(QStringLiteral("timeout 5 ardentry"));
        QVERIFY2(code == 124, qPrintable(QStringLiteral("exit code %1: %2").arg(code).arg(log)));
    }
};

QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
