#include "AdminTool.h"
#include "DMUnit.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "ModalAnswer.h"
#include "Startup.h"
#include "TestServerDb.h"
#include "frmFirstStartUnit.h"
#include "frmMainUnit.h"
#include "ui_frmFirstStartUnit.h"
#include "TwwDBGrid.h"
#include "ui_frmMainUnit.h"

#include <QAccessible>
#include <QDir>
#include <QScopeGuard>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// A first start: with no engine configuration at all, the program asks
// where the books are to be kept, makes or opens them, points the alias
// there and goes on to the main window on them. Cancel ends the program
// with nothing written; a failure is shown, undone, and the window stays.
class tst_FirstStart : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QHash<QByteArray, QByteArray> m_savedEnv;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString configFile() const { return path(QStringLiteral("config/engine.ini")); }
    QString dataFolder() const { return path(QStringLiteral("data/Ardentry")); }
    QString pgPassFile() const { return path(QStringLiteral("pgpass")); }

    void setEnv(const char *name, const QString &value)
    {
        if (!m_savedEnv.contains(name))
            m_savedEnv.insert(name, qgetenv(name));
        qputenv(name, value.toLocal8Bit());
    }

    // Everything under the temporary folder, as relative paths.
    QStringList written() const
    {
        QStringList files;
        QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(m_dir->path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    // Every control a user can reach has a name a screen reader reads.
    static QStringList unnamedControls(QWidget *window)
    {
        QStringList unnamed;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            if (!a || a->text(QAccessible::Name).isEmpty())
                unnamed << w->objectName();
        }
        return unnamed;
    }

    // A click where a user clicks a radio button: on its round mark.
    static void choose(QRadioButton *option)
    {
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        setEnv(EngineConfig::ConfigEnvVar, configFile());
        setEnv("XDG_DATA_HOME", path(QStringLiteral("data")));
        setEnv("PGPASSFILE", pgPassFile());
    }
    void cleanup()
    {
        Startup::finish();
        for (auto it = m_savedEnv.cbegin(); it != m_savedEnv.cend(); ++it)
            qputenv(it.key().constData(), it.value());
        m_savedEnv.clear();
        m_dir.reset();
    }

    void eachChoiceMakesTheBooksAndStarts_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("folder");  // typed into the folder box
        QTest::addColumn<QString>("place");   // where the alias must point
        QTest::addColumn<bool>("holdsRecords");
        QTest::newRow("new empty books") << "optNewBooks" << "" << "data/Ardentry/Books" << false;
        QTest::newRow("sample books") << "optSampleBooks" << "" << "data/Ardentry/Sample Books" << true;
        QTest::newRow("a new folder of my choice") << "optFolderBooks" << "mine/shop books" << "mine/shop books" << false;
        QTest::newRow("a folder holding books") << "optFolderBooks" << "existing" << "existing" << true;
    }
    void eachChoiceMakesTheBooksAndStarts()
    {
        QFETCH(QString, choice);
        QFETCH(QString, folder);
        QFETCH(QString, place);
        QFETCH(bool, holdsRecords);
        if (folder == QLatin1String("existing")) {
            // Books another desk or an earlier install left there, made
            // and filled under a configuration of their own.
            setEnv(EngineConfig::ConfigEnvVar, path(QStringLiteral("other.ini")));
            QVERIFY_THROWS_NO_EXCEPTION(AdminTool::create(AdminTool::DefaultAlias, path(folder)));
            QVERIFY_THROWS_NO_EXCEPTION(AdminTool::sample(AdminTool::DefaultAlias));
            TEngineDatabase::closeAll();
            setEnv(EngineConfig::ConfigEnvVar, configFile());
        }

        QString title;
        QStringList unnamed;
        ModalAnswer answer(QList<ModalAnswer::Step>{[&](QWidget *modal) {
            auto *window = qobject_cast<TfrmFirstStart *>(modal);
            QVERIFY(window);
            // A check that fails in here must not leave the window waiting.
            const auto closeOnFailure = qScopeGuard([window] {
                if (QTest::currentTestFailed())
                    window->reject();
            });
            title = window->windowTitle();
            unnamed = unnamedControls(window);
            auto *option = window->findChild<QRadioButton *>(choice);
            QVERIFY(option);
            choose(option);
            QVERIFY(option->isChecked());
            QCOMPARE(window->ui->txtFolder->isEnabled(), choice == QLatin1String("optFolderBooks"));
            QVERIFY(!window->ui->txtHost->isEnabled());
            if (!folder.isEmpty())
                QTest::keyClicks(window->ui->txtFolder, QDir::toNativeSeparators(path(folder)));
            QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        }});
        QCOMPARE(Startup::begin(), Startup::TStartResult::Started);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(title, QStringLiteral("Welcome to Ardentry"));
        QCOMPARE(unnamed, QStringList());

        QCOMPARE(EngineConfig::aliasFolder(AdminTool::DefaultAlias), path(place));
        QVERIFY(QFileInfo::exists(EngineConfig::databaseFile(path(place))));
        QVERIFY(!QFileInfo::exists(pgPassFile()));
        // The main window follows, on those books.
        QVERIFY(frmMain && DM);
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        QCOMPARE(frmMain->ui->lblSales->text() != QLatin1String("0"), holdsRecords);
        QCOMPARE(frmMain->ui->wwDBGrid1->RecordRowCount() > 0, holdsRecords);
    }

    // Books on a server: the address goes into the engine configuration,
    // the password into the password file of PostgreSQL's tools (owner
    // only, escaped as libpq reads it) and nowhere else. A database without
    // the tables gets them; one that has them is opened as it is.
    void serverBooks_data()
    {
        QTest::addColumn<bool>("tablesThere");
        QTest::newRow("an empty database") << false;
        QTest::newRow("a database holding books") << true;
    }
    void serverBooks()
    {
        QFETCH(bool, tablesThere);
        if (!TestServerDb::serverGiven())
            QSKIP(TestServerDb::SkipReason);
        TestServerDb server;
        QVERIFY2(!server.uri().isEmpty(), qPrintable(server.error()));
        if (tablesThere) {
            setEnv(EngineConfig::ConfigEnvVar, path(QStringLiteral("other.ini")));
            QVERIFY_THROWS_NO_EXCEPTION(AdminTool::create(AdminTool::DefaultAlias, server.uri()));
            QVERIFY_THROWS_NO_EXCEPTION(AdminTool::sample(AdminTool::DefaultAlias));
            TEngineDatabase::closeAll();
            setEnv(EngineConfig::ConfigEnvVar, configFile());
        }
        // A line of another login stays as it is.
        {
            QFile f(pgPassFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("elsewhere:5432:*:me:other\n");
        }
        const QUrl uri(server.uri());
        const QString password = QStringLiteral("pa:ss\\word");
        ModalAnswer answer(QList<ModalAnswer::Step>{[&](QWidget *modal) {
            auto *window = qobject_cast<TfrmFirstStart *>(modal);
            QVERIFY(window);
            // A check that fails in here must not leave the window waiting.
            const auto closeOnFailure = qScopeGuard([window] {
                if (QTest::currentTestFailed())
                    window->reject();
            });
            choose(window->ui->optServerBooks);
            QVERIFY(window->ui->txtHost->isEnabled());
            QVERIFY(!window->ui->txtFolder->isEnabled());
            QTest::keyClicks(window->ui->txtHost, uri.host());
            window->ui->txtPort->selectAll();
            QTest::keyClicks(window->ui->txtPort, QString::number(uri.port()));
            QTest::keyClicks(window->ui->txtDatabase, uri.path().mid(1));
            QTest::keyClicks(window->ui->txtUser, uri.userName());
            QTest::keyClicks(window->ui->txtPassword, password);
            QTest::keyClick(window->ui->txtPassword, Qt::Key_Return);
        }});
        QCOMPARE(Startup::begin(), Startup::TStartResult::Started);
        QCOMPARE(answer.count(), 1);

        const QString address = EngineConfig::aliasFolder(AdminTool::DefaultAlias);
        QCOMPARE(QUrl(address), uri);
        QFile config(configFile());
        QVERIFY(config.open(QIODevice::ReadOnly));
        QVERIFY(!config.readAll().contains("word"));
        QFile pgPass(pgPassFile());
        QVERIFY(pgPass.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(pgPass.readAll()),
                 QStringLiteral("elsewhere:5432:*:me:other\n%1:%2:%3:%4:pa\\:ss\\\\word\n")
                     .arg(uri.host())
                     .arg(uri.port())
                     .arg(uri.path().mid(1), uri.userName()));
        QCOMPARE(pgPass.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                         QFileDevice::WriteUser),
                 QFileDevice::Permissions());

        QVERIFY(frmMain && DM);
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        QCOMPARE(frmMain->ui->wwDBGrid1->RecordRowCount() > 0, tablesThere);
        Startup::finish();
    }

    // Cancel, at once or after filling in a choice, ends the program with
    // exit code 0 and nothing written. A failed step is shown in the
    // standard error box, takes back what it wrote (the password file
    // included) and leaves the window open to choose again.
    void cancelAndFailuresWriteNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("Esc at once") << "escape" << "";
        QTest::newRow("Cancel after a server's details") << "cancel" << "";
        QTest::newRow("a file, not a folder") << "file" << "is not a folder.";
        QTest::newRow("a server that is not there") << "no server" << "127.0.0.1";
        // A folder inside a file cannot be made, whoever asks.
        QTest::newRow("a folder that cannot be made") << "unwritable" << "Cannot create the folder";
    }
    void cancelAndFailuresWriteNothing()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        {
            QFile f(path(QStringLiteral("a file")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QStringList before = written();

        QList<ModalAnswer::Step> steps;
        steps << [&](QWidget *modal) {
            auto *window = qobject_cast<TfrmFirstStart *>(modal);
            QVERIFY(window);
            // A check that fails in here must not leave the window waiting.
            const auto closeOnFailure = qScopeGuard([window] {
                if (QTest::currentTestFailed())
                    window->reject();
            });
            if (how == QLatin1String("escape")) {
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            }
            if (how == QLatin1String("file") || how == QLatin1String("unwritable")) {
                choose(window->ui->optFolderBooks);
                QTest::keyClicks(window->ui->txtFolder, how == QLatin1String("file")
                                                            ? path(QStringLiteral("a file"))
                                                            : path(QStringLiteral("a file/books")));
            } else {
                choose(window->ui->optServerBooks);
                QTest::keyClicks(window->ui->txtHost, QStringLiteral("127.0.0.1"));
                window->ui->txtPort->selectAll();
                QTest::keyClicks(window->ui->txtPort, QStringLiteral("1"));
                QTest::keyClicks(window->ui->txtDatabase, QStringLiteral("books"));
                QTest::keyClicks(window->ui->txtUser, QStringLiteral("shop"));
                QTest::keyClicks(window->ui->txtPassword, QStringLiteral("secret"));
            }
            if (how == QLatin1String("cancel")) {
                QTest::mouseClick(window->ui->btnCancel, Qt::LeftButton);
            } else {
                // Pressed once this step is over, so that the error box it
                // opens comes to the next step.
                QTimer::singleShot(0, window, [window] { QTest::keyClick(window->focusWidget(), Qt::Key_Return); });
            }
        };
        if (!error.isEmpty())
            steps << [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); }
                  << [](QWidget *window) { QTest::keyClick(window, Qt::Key_Escape); };
        ModalAnswer answer(steps);
        QCOMPARE(Startup::run(*qApp), 0);
        QCOMPARE(answer.count(), steps.size());
        if (!error.isEmpty()) {
            QCOMPARE(answer.titles().at(1), QStringLiteral("Ardentry"));
            QCOMPARE(answer.icons().at(1), int(QMessageBox::Critical));
            QVERIFY2(answer.texts().at(1).contains(error), qPrintable(answer.texts().at(1)));
            QCOMPARE(answer.titles().at(2), QStringLiteral("Welcome to Ardentry"));
        }
        QVERIFY(!frmMain);
        QVERIFY(!DM);
        QCOMPARE(written(), before);
    }

    // Once a configuration exists, start-up asks nothing: an alias that is
    // configured but broken still ends with the Application Error.
    void aConfigurationMeansNoFirstStart()
    {
        QDir().mkpath(path(QStringLiteral("config")));
        QFile config(configFile());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[Aliases]\nARD=");
        config.write(path(QStringLiteral("gone")).toUtf8());
        config.write("\n");
        config.close();
        ModalAnswer answer(QStringLiteral("Return"));
        QCOMPARE(Startup::run(*qApp), 1);
        QCOMPARE(answer.titles(), QStringList{QStringLiteral("Application Error")});
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone"))));
    }
};

QTEST_MAIN(tst_FirstStart)
#include "tst_firststart.moc"
