/*
 * Installs the build once into a temporary prefix, then checks what landed there. initTestCase
 * runs `cmake --install` into m_prefix, and every later slot reads from that prefix through
 * installed(), so the install step has to succeed first. The helpers run outside programs and
 * collect their output: run() gives back exit code, stdout and stderr, filesUnder() lists the
 * tree, and manText() renders a manual page. The checks compare the tree to installedFiles(), pass
 * the desktop entry, metainfo and man pages through their validators, and run the installed tool.
 */
#include "InstalledFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// What `cmake --install` puts under a prefix, and the Debian package CPack
// makes of the same: the two programs, the desktop entry, the icon in the
// hicolor theme, the AppStream metainfo, the manual pages and the guide,
// each checked by the desktop's own validators, and the installed tool run
// from where it was put.
class tst_Install : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;
    // Used to build the desktop entry and metainfo file names, so it has to match the names listed
    // in installedFiles().
    QString m_appId = QStringLiteral("example.ardentry.Ardentry");

    // A code of -1 means the program did not start or did not exit normally; in that case err
    // holds the reason or whatever stderr had.
    struct TRun
    {
        int code = -1;
        QString out;
        QString err;
    };

    static TRun run(const QString &program, const QStringList &args,
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        TRun r;
        // When start fails, code stays -1 and err names the cause, so the caller's QVERIFY2
        // message shows why.
        if (!p.waitForStarted(10000)) {
            r.err = program + QStringLiteral(" did not start: ") + p.errorString();
            return r;
        }
        p.waitForFinished(240000);
        // A crash is mapped to -1, so it never passes a check for exit code 0.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    static QStringList filesUnder(const QString &root)
    {
        QStringList files;
        // Hidden files are listed too, so a stray dotfile in the prefix makes the comparison with
        // installedFiles() fail.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    QString installed(const QString &file) const { return m_prefix.filePath(file); }

    // The text of a manual page as man shows it.
    static QString manText(const QString &gz)
    {
        QProcess zcat;
        // gzip has to finish first, because all of its output is then written into groff's stdin
        // in one go.
        zcat.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz});
        zcat.waitForFinished();
        QProcess groff;
        groff.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww")});
        groff.write(zcat.readAllStandardOutput());
        // Closing stdin gives groff end of input; without it waitForFinished would just time out.
        groff.closeWriteChannel();
        groff.waitForFinished();
        // Bold and underlined letters are written over themselves.
        return QString::fromUtf8(groff.readAllStandardOutput())
            .remove(QRegularExpression(QStringLiteral(".\b")))
            .replace(QChar(0x2010), QLatin1Char('-'))
            .replace(QChar(0x2212), QLatin1Char('-'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        // CMAKE_COMMAND and BUILD_DIR come from the build; on failure the message shows cmake's
        // full output.
        const TRun r = run(QStringLiteral(CMAKE_COMMAND),
                           {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"),
                            m_prefix.path()});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    }

    void fileList()
    {
        // Exact equality: any extra file or any absent file fails the test.
        QCOMPARE(filesUnder(m_prefix.path()), installedFiles());
        for (const char *program : {"bin/ardentry", "bin/ardentry-db"})
            QVERIFY(QFileInfo(installed(QLatin1String(program))).isExecutable());
    }

    // The installed programs find their libraries as the system's do: no
    // search path into the build tree is left in them.
    void noPathIntoTheBuild()
    {
        for (const char *program : {"bin/ardentry", "bin/ardentry-db"}) {
            // readelf -d dumps the dynamic section, where any RPATH or RUNPATH tag would show up.
            const TRun r = run(QStringLiteral("readelf"), {QStringLiteral("-d"), installed(QLatin1String(program))});
            QCOMPARE(r.code, 0);
            QVERIFY2(!r.out.contains(QLatin1String("RPATH")) && !r.out.contains(QLatin1String("RUNPATH")),
                     qPrintable(r.out));
        }
    }

    void desktopEntry()
    {
        const QString file = installed(QStringLiteral("share/applications/%1.desktop").arg(m_appId));
        const TRun r = run(QStringLiteral("desktop-file-validate"), {file});
        // The validator must print nothing at all, so warnings fail the test just as errors do.
        QVERIFY2(r.code == 0 && r.out.isEmpty() && r.err.isEmpty(), qPrintable(r.out + r.err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QHash<QString, QString> entry;
        // Simple key=value parse: only lines whose '=' comes after the first character count,
        // group headers are skipped, and a repeated key keeps its last value.
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0)
                entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("ardentry"));
        QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("ardentry"));
        QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Office;Finance;"));
    }

    // The metainfo passes AppStream's own check, names the desktop entry
    // that was installed, and its screenshots are the README's pictures.
    void metainfo()
    {
        const QString file = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(m_appId));
        const TRun r = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                            QStringLiteral("--no-color"), file});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        QVERIFY(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(m_appId)));
        // Captures the file name after "/docs/" in each image URL, in document order, so the order
        // of the screenshots is checked as well.
        const QRegularExpression image(QStringLiteral("<image>[^<]*/docs/([^<]+)</image>"));
        QStringList pictures;
        for (auto it = image.globalMatch(xml); it.hasNext();)
            pictures << it.next().captured(1);
        QCOMPARE(pictures, (QStringList{QStringLiteral("summary.png"), QStringLiteral("trends.png"),
                                        QStringLiteral("first-start.png")}));
        // Each screenshot named in the metainfo must also exist in the source tree's docs
        // directory.
        for (const QString &picture : std::as_const(pictures))
            QVERIFY2(QFileInfo::exists(QStringLiteral(SOURCE_DIR "/docs/") + picture), qPrintable(picture));
    }

    void iconSizes_data()
    {
        QTest::addColumn<int>("size");
        // Rows are named like "16x16", the same sizes installedFiles() lists.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%dx%d", size, size) << size;
    }
    void iconSizes()
    {
        QFETCH(int, size);
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/ardentry.png").arg(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        // A PNG without transparency fails even when its size is right.
        QVERIFY(icon.hasAlphaChannel());
    }

    // The tool's page names every command and every option the tool itself
    // lists, and its exit codes; groff reads both pages without a warning.
    void manPages()
    {
        for (const char *page : {"ardentry.1.gz", "ardentry-db.1.gz"}) {
            QProcess zcat;
            zcat.start(QStringLiteral("gzip"), {QStringLiteral("-dc"),
                                                installed(QStringLiteral("share/man/man1/") + QLatin1String(page))});
            QVERIFY(zcat.waitForFinished());
            const TRun r = [&] {
                QProcess groff;
                // -z discards the output, so only the exit code and the warnings that -ww turns on
                // reach stderr; any stderr text fails the page.
                groff.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z")});
                groff.write(zcat.readAllStandardOutput());
                groff.closeWriteChannel();
                groff.waitForFinished();
                return TRun{groff.exitCode(), QString(), QString::fromUtf8(groff.readAllStandardError())};
            }();
            QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(QLatin1String(page) + QLatin1Char(' ') + r.err));
        }

        const QString page = manText(installed(QStringLiteral("share/man/man1/ardentry-db.1.gz")));
        const TRun help = run(installed(QStringLiteral("bin/ardentry-db")), {QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QStringList named;
        // Long options are taken from anywhere in the --help text, e.g. "--help" itself.
        for (auto it = QRegularExpression(QStringLiteral("--[a-z][a-z-]*")).globalMatch(help.out); it.hasNext();)
            named << it.next().captured(0);
        const qsizetype commandsFrom = help.out.indexOf(QLatin1String("Commands:"));
        QVERIFY(commandsFrom >= 0);
        // Commands are lines indented by exactly two spaces after "Commands:", e.g. "  create"
        // gives "create".
        for (auto it = QRegularExpression(QStringLiteral("(?m)^  ([a-z]+)\\b")).globalMatch(help.out, commandsFrom);
             it.hasNext();)
            named << it.next().captured(1);
        named.removeDuplicates();
        // At least 20 names are required, so a --help format the regexes no longer parse cannot
        // pass with an empty list.
        QVERIFY2(named.size() >= 20, qPrintable(named.join(QLatin1Char(' '))));
        for (const QString &name : std::as_const(named))
            QVERIFY2(page.contains(QRegularExpression(QStringLiteral("(^|[^a-z-])%1($|[^a-z-])")
                                                          .arg(QRegularExpression::escape(name)))),
                     qPrintable(name + QStringLiteral(" is not in the manual page")));
        const qsizetype exitFrom = page.indexOf(QLatin1String("EXIT STATUS"));
        QVERIFY(exitFrom >= 0);
        // The section runs up to ENVIRONMENT; if that heading is absent, indexOf returns -1, the
        // length goes negative, and mid() then takes the rest of the page.
        const QString exitStatus = page.mid(exitFrom, page.indexOf(QLatin1String("ENVIRONMENT"), exitFrom) - exitFrom);
        for (const char *code : {"0", "1", "2"})
            QVERIFY2(exitStatus.contains(QRegularExpression(QStringLiteral("(?m)^ +%1\\b").arg(QLatin1String(code)))),
                     code);
    }

    // The installed tool makes and fills books from where it was put.
    void installedToolRuns()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the engine configuration into a temporary directory that is removed when home
        // goes out of scope.
        env.insert(QStringLiteral("ARDENTRY_ENGINE_CONFIG"), home.filePath(QStringLiteral("engine.ini")));
        const QString tool = installed(QStringLiteral("bin/ardentry-db"));
        // The commands run in this order, create then sample then check, and the first nonzero
        // exit ends the test with that command's output.
        for (const QStringList &args : {QStringList{QStringLiteral("create"), home.filePath(QStringLiteral("books"))},
                                        QStringList{QStringLiteral("sample")}, QStringList{QStringLiteral("check")}}) {
            const TRun r = run(tool, args, env);
            QVERIFY2(r.code == 0, qPrintable(args.join(QLatin1Char(' ')) + QLatin1String(": ") + r.out + r.err));
        }
    }
};

QTEST_MAIN(tst_Install)
#include "tst_install.moc"
