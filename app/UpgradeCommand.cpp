/*
 * Offers the Options menu's "Upgrade Books..." item only while the books are writable and lack
 * kept balances or a history, looked at again each time the menu opens. The click looks again,
 * asks the user, adds whichever part is missing under a wait cursor, then hides the item and has
 * the Summary show its period again with the balances the books now keep.
 */
#include "UpgradeCommand.h"

#include "DMUnit.h"
#include "EDatabaseError.h"
#include "EngineDatabase.h"
#include "MessageDlg.h"
#include "frmMainUnit.h"
#include "ui_frmMainUnit.h"

#include <QApplication>
#include <QMenu>
#include <QRadioButton>

namespace {

// The engine database of the data module's alias.
TEngineDatabase &books()
{
    return TEngineDatabase::forAlias(QString::fromLatin1(TDM::DatabaseAlias));
}

} // namespace

TUpgradeCommand::TUpgradeCommand(TfrmMain *main) : QObject(main), m_main(main)
{
    QAction *item = m_main->ui->UpgradeBooks1;
    connect(item, &QAction::triggered, this, [this] { MessageDlg::Guard(m_main, [this] { UpgradeBooks1Click(this); }); });
    // Asked each time the menu opens: another copy of the program or the
    // administration tool may have upgraded the books meanwhile.
    // The books are not asked before they are open.
    connect(m_main->ui->Options1, &QMenu::aboutToShow, this, &TUpgradeCommand::updateOffer);
    // Hidden until the menu first opens and updateOffer decides.
    item->setVisible(false);
}

bool TUpgradeCommand::upgradeOffered()
{
    TEngineDatabase &db = books();
    // Either part missing is enough, but read-only books are never offered the upgrade.
    return (!db.keptBalances().inForce() || !db.historyInForce()) && db.isWritable();
}

void TUpgradeCommand::updateOffer()
{
    bool offered = false;
    try {
        // Without a data module the item's visibility is left as it was.
        if (!DM)
            return;
        offered = upgradeOffered();
    } catch (const EDatabaseError &) {
        // Books that cannot be read now offer nothing; the next look asks again.
    }
    m_main->ui->UpgradeBooks1->setVisible(offered);
}

void TUpgradeCommand::UpgradeBooks1Click(QObject *)
{
    // The books may have been upgraded since the menu opened; then the item is only hidden.
    if (!upgradeOffered()) {
        updateOffer();
        return;
    }
    const auto answer = MessageDlg::MessageDlg(
        QStringLiteral("These books were made by an earlier version. Upgraded, they keep each account's balance "
                       "themselves, changed with every transaction by whichever program writes it, so the balances "
                       "show at once however large the books grow; and they keep a history of every change from "
                       "then on, which lets a change be undone and the books be closed up to a date.\n\n"
                       "The upgrade is made whole or not at all. Upgrade the books now?"),
        MessageDlg::TMsgDlgType::mtConfirmation, MessageDlg::mbYes | MessageDlg::mbNo, m_main);
    if (answer != MessageDlg::TModalResult::mrYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TEngineDatabase &db = books();
        // Each part is added only when missing, so books that already have one get only the other.
        if (!db.keptBalances().inForce())
            db.addKeptBalances();
        if (!db.historyInForce())
            db.addHistory();
    } catch (...) {
        // Restored before any error goes on to Guard, so the wait cursor does not stay over the
        // error box.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    updateOffer();
    // The Summary again, its balances read from what the books now keep.
    const Ui::TfrmMain &ui = *m_main->ui;
    // The checked period button is passed to optTodayClick, which shows the Summary for that
    // period again.
    for (QRadioButton *b : {ui.optToday, ui.optYesterday, ui.optWeek, ui.optMonth, ui.optYear, ui.optCustomeDate})
        if (b->isChecked())
            m_main->optTodayClick(b);
    MessageDlg::MessageDlg(QStringLiteral("The books are upgraded: they keep the account balances and the history of "
                                          "every change."),
                           MessageDlg::TMsgDlgType::mtInformation, MessageDlg::mbOK, m_main);
}
