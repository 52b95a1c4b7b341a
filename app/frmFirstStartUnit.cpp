/*
 * Runs the first-start window: the user picks one of four places for the books, and Start makes or
 * opens books there and points the default alias at them. btnStartClick builds a TFirstStartUndo
 * before anything is written, so it records whether the configuration folder existed and what the
 * password file held. makeBooks then tells that object about any folder it creates. On any
 * exception, undo() reverses those writes and the exception is rethrown to the guard wrapped
 * around Start, leaving the window open. updateChoice keeps the enabled fields in step with the
 * chosen option.
 */
#include "frmFirstStartUnit.h"
#include "ui_frmFirstStartUnit.h"

#include "AdminTool.h"
#include "EDatabaseError.h"
#include "EngineConfig.h"
#include "EngineDatabase.h"
#include "FormSupport.h"
#include "MessageDlg.h"
#include "PgPassFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <optional>

// What a step has written, so that a failure takes it back: the engine
// configuration (which did not exist, or no first start would be shown), a
// books folder the step made, and the password file as it was.
class TFirstStartUndo
{
public:
    // Taken at construction, before makeBooks writes anything; m_pgPass stays empty when the
    // password file could not be read, and undo() then treats it as absent.
    TFirstStartUndo()
        : m_configFolder(QFileInfo(EngineConfig::configFile()).absolutePath()),
          m_configFolderExisted(QFileInfo::exists(m_configFolder)), m_pgPass(read(PgPassFile::path()))
    {
    }

    void madeFolder(const QString &folder) { m_folder = folder; }

    // The configuration folder is removed only if it did not exist before; rmdir also leaves it in
    // place when it is not empty.
    void undo()
    {
        // The engine lets go of the books before their files go.
        TEngineDatabase::closeAll();
        QFile::remove(EngineConfig::configFile());
        if (!m_configFolderExisted)
            QDir().rmdir(m_configFolder);
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
        const QString pgPass = PgPassFile::path();
        // With no file before, the new one is removed. Otherwise it is rewritten only when its
        // bytes changed; if it cannot be opened for writing, the changed file stays.
        if (!m_pgPass) {
            QFile::remove(pgPass);
        } else if (read(pgPass) != m_pgPass) {
            QFile f(pgPass);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(*m_pgPass);
        }
    }

private:
    // Returning nullopt rather than an empty array keeps an existing empty file apart from a
    // missing or unreadable one.
    static std::optional<QByteArray> read(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    QString m_configFolder;
    bool m_configFolderExisted;
    std::optional<QByteArray> m_pgPass;
    QString m_folder;
};

namespace {

// A folder holds books when the engine's database file is in it; the folder existing is not
// enough.
bool holdsBooks(const QString &folder)
{
    return QFileInfo::exists(EngineConfig::databaseFile(folder));
}

// Books already in the folder are opened; otherwise new ones are made
// there. Returns whether they were made.
bool makeOrOpen(const QString &folder, TFirstStartUndo &undo)
{
    if (holdsBooks(folder)) {
        AdminTool::pointAlias(AdminTool::DefaultAlias, folder);
        return false;
    }
    // The outermost folder the books make is the one to take back.
    QString made;
    // This walks up until a folder exists. For example, with /a present and /a/b/c typed, made
    // becomes /a/b/c, then /a/b, then the loop stops at /a, so /a/b is taken back. For an existing
    // folder, made stays empty.
    for (QFileInfo f(folder); !f.exists(); f = QFileInfo(f.absolutePath()))
        made = f.absoluteFilePath();
    if (!made.isEmpty())
        undo.madeFolder(made);
    AdminTool::create(AdminTool::DefaultAlias, folder);
    return true;
}

} // namespace

TfrmFirstStart::TfrmFirstStart(const QString &dataFolder, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmFirstStart), m_dataFolder(dataFolder)
{
    ui->setupUi(this);
    setFont(FormSupport::font(FormSupport::Verdana, 11));
    ui->lblNewPlace->setText(QDir::toNativeSeparators(newBooksFolder()));
    ui->lblSamplePlace->setText(QDir::toNativeSeparators(sampleBooksFolder()));
    ui->lblPasswordNote->setText(
        QStringLiteral("The password is kept in %1, where PostgreSQL's own tools keep it, never in Ardentry's settings.")
            .arg(QDir::toNativeSeparators(PgPassFile::path())));
    // The paths and the note are read with the choice they belong to.
    ui->optNewBooks->setAccessibleDescription(ui->lblNewPlace->text());
    ui->optSampleBooks->setAccessibleDescription(ui->lblSamplePlace->text());
    ui->txtPassword->setAccessibleDescription(ui->lblPasswordNote->text());
    ui->txtFolder->setPlaceholderText(QStringLiteral("A folder of books, or an empty one"));

    // toggled fires for the button turning off as well as the one turning on; updateChoice only
    // reads the current state, so running it twice is harmless.
    for (QRadioButton *b : {ui->optNewBooks, ui->optSampleBooks, ui->optFolderBooks, ui->optServerBooks})
        connect(b, &QRadioButton::toggled, this, [this] { updateChoice(); });
    connect(ui->btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(ui->btnBrowse); });
    connect(ui->btnStart, &QPushButton::clicked, this,
            [this] { MessageDlg::Guard(this, [this] { btnStartClick(ui->btnStart); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the enabled state for the designer's initial choice, before any toggle has fired.
    updateChoice();
    ui->optNewBooks->setFocus();
}

TfrmFirstStart::~TfrmFirstStart()
{
    delete ui;
}

QString TfrmFirstStart::newBooksFolder() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("Books"));
}

QString TfrmFirstStart::sampleBooksFolder() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("Sample Books"));
}

void TfrmFirstStart::updateChoice()
{
    const bool folder = ui->optFolderBooks->isChecked();
    ui->txtFolder->setEnabled(folder);
    ui->btnBrowse->setEnabled(folder);
    const bool server = ui->optServerBooks->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ui->txtHost), static_cast<QWidget *>(ui->txtPort),
                       static_cast<QWidget *>(ui->txtDatabase), static_cast<QWidget *>(ui->txtUser),
                       static_cast<QWidget *>(ui->txtPassword), static_cast<QWidget *>(ui->lblHost),
                       static_cast<QWidget *>(ui->lblPort), static_cast<QWidget *>(ui->lblDatabase),
                       static_cast<QWidget *>(ui->lblUser), static_cast<QWidget *>(ui->lblPassword),
                       static_cast<QWidget *>(ui->lblPasswordNote)})
        w->setEnabled(server);
}

void TfrmFirstStart::btnBrowseClick(QObject *)
{
    // The folder dialog starts at the typed folder, or at home when nothing is typed.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of the books"),
                                                             ui->txtFolder->text().isEmpty() ? QDir::homePath()
                                                                                             : ui->txtFolder->text());
    if (!folder.isEmpty())
        ui->txtFolder->setText(QDir::toNativeSeparators(folder));
}

// The undo object is built outside the try so that its record comes before any write; catch (...)
// also takes back writes when a non-database exception is thrown.
void TfrmFirstStart::btnStartClick(QObject *)
{
    TFirstStartUndo undo;
    try {
        makeBooks(undo);
    } catch (...) {
        undo.undo();
        throw;
    }
    accept();
}

void TfrmFirstStart::makeBooks(TFirstStartUndo &undo)
{
    if (ui->optNewBooks->isChecked()) {
        makeOrOpen(newBooksFolder(), undo);
        return;
    }
    // Sample records are added only to books just made, so existing sample books are opened as
    // they are.
    if (ui->optSampleBooks->isChecked()) {
        if (makeOrOpen(sampleBooksFolder(), undo))
            AdminTool::sample(AdminTool::DefaultAlias);
        return;
    }
    if (ui->optFolderBooks->isChecked()) {
        const QString folder = QDir::fromNativeSeparators(ui->txtFolder->text().trimmed());
        if (folder.isEmpty())
            throw EDatabaseError(QStringLiteral("Choose the folder of the books"));
        // A path that does not exist yet is accepted and made; only an existing non-folder is
        // refused.
        if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
            throw EDatabaseError(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder)));
        // absolutePath resolves a relative typed path against the current directory, so the alias
        // stores a full path.
        makeOrOpen(QDir(folder).absolutePath(), undo);
        return;
    }

    const QString host = ui->txtHost->text().trimmed();
    const QString database = ui->txtDatabase->text().trimmed();
    const QString user = ui->txtUser->text().trimmed();
    bool portOk = false;
    // Non-numeric text leaves portOk false; "0" or "70000" parse but fail the range check below.
    const int port = ui->txtPort->text().trimmed().toInt(&portOk);
    if (host.isEmpty() || database.isEmpty() || user.isEmpty())
        throw EDatabaseError(QStringLiteral("Fill in the server's host, the database and the user"));
    if (!portOk || port < 1 || port > 65535)
        throw EDatabaseError(QStringLiteral("The port must be a number from 1 to 65535"));
    QUrl address;
    address.setScheme(QStringLiteral("postgresql"));
    address.setUserName(user);
    address.setHost(host);
    address.setPort(port);
    address.setPath(QLatin1Char('/') + database);
    const QString place = address.toString(QUrl::FullyEncoded);
    EngineConfig::checkServerAddress(place);
    // libpq finds the password where psql does, so the connection below
    // already logs in with it.
    if (!ui->txtPassword->text().isEmpty())
        PgPassFile::store(host, port, database, user, ui->txtPassword->text());
    int present = 0;
    {
        // The inner scope destroys the connection before create or pointAlias runs.
        const std::unique_ptr<TEngineDatabase> db = TEngineDatabase::openPlace(place, false);
        present = AdminTool::tablesPresent(*db);
    }
    // Tables are created only when none are present; any existing table means the alias is pointed
    // at the database as it is.
    if (present == 0)
        AdminTool::create(AdminTool::DefaultAlias, place);
    else
        AdminTool::pointAlias(AdminTool::DefaultAlias, place);
}

bool TfrmFirstStart::needed()
{
    // A failed start removes the configuration file again, so the next start asks once more.
    return !QFileInfo::exists(EngineConfig::configFile());
}

QString TfrmFirstStart::standardDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool TfrmFirstStart::Execute()
{
    TfrmFirstStart window(standardDataFolder());
    // Accepted only when btnStartClick reached accept(), which is after makeBooks succeeded.
    return window.exec() == QDialog::Accepted;
}

void TfrmFirstStart::showEvent(QShowEvent *e)
{
    FormSupport::centreOverParent(this);
    QDialog::showEvent(e);
}
