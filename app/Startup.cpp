#include "Startup.h"

#include "AppFonts.h"
#include "BackupCommands.h"
#include "DMUnit.h"
#include "EDatabaseError.h"
#include "EngineDatabase.h"
#include "FormatSettings.h"
#include "MessageDlg.h"
#include "TDataSet.h"
#include "frmFirstStartUnit.h"
#include "frmMainUnit.h"

#include <QApplication>
#include <QTimer>

// The pictures live in a static library: pull them in by name (from the
// global namespace, where the resource's functions are).
static void initResources()
{
    Q_INIT_RESOURCE(ardentry);
}

bool Startup::start()
{
    return begin() == TStartResult::Started;
}

Startup::TStartResult Startup::begin()
{
    initResources();
    // The name only: a display name would make Qt append " — Ardentry" to
    // every caption on the window system's title bar ("Warning — Ardentry"),
    // where the program's captions stand exactly as they are.
    QApplication::setApplicationName(QStringLiteral("Ardentry"));
    // The desktop entry the window belongs to, for its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.ardentry.Ardentry"));
    QApplication::setWindowIcon(AppFonts::applicationIcon());
    AppFonts::setUp();
    FormatSettings() = TFormatSettings::fromSystem();
    if (TfrmFirstStart::needed() && !TfrmFirstStart::Execute())
        return TStartResult::Cancelled;

    TDataSet::setViewErrorReporter(&MessageDlg::ShowErrorLater);
    frmMain = new TfrmMain();
    try {
        DM = new TDM();
    } catch (const EDatabaseError &e) {
        MessageDlg::ShowApplicationError(e.message());
        finish();
        return TStartResult::Failed;
    }
    frmMain->BindDataModule();
    // Read-only books (a backup copy, a share) open for viewing. The user is
    // told once, over the main window as soon as it shows; each post is then
    // refused with the engine's own message.
    // The reason is the books' own: a file or folder for books in a file,
    // the server's word on this login for books on a server.
    if (const QString reason = DM->ReadOnlyReason(); !reason.isEmpty()) {
        QTimer::singleShot(0, frmMain, [reason] {
            MessageDlg::MessageDlg(QStringLiteral("The books are read-only: you can view them, but changes cannot be "
                                                  "saved (%1).")
                                       .arg(reason),
                                   MessageDlg::TMsgDlgType::mtWarning, MessageDlg::mbOK, frmMain);
        });
    }
    return TStartResult::Started;
}

void Startup::finish()
{
    delete frmMain;
    frmMain = nullptr;
    delete DM;
    DM = nullptr;
    TEngineDatabase::closeAll();
}

int Startup::run(QApplication &app)
{
    switch (begin()) {
    case TStartResult::Started:
        break;
    case TStartResult::Failed:
        return 1;
    case TStartResult::Cancelled:
        return 0;
    }
    frmMain->show();
    const int code = app.exec();
    if (auto *backups = frmMain->findChild<TBackupCommands *>())
        backups->backUpAtExit();
    finish();
    return code;
}
