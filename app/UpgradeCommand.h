#pragma once

#include <QObject>

class QAction;
class TfrmMain;

// "Upgrade Books..." in the Options menu, there only while the books lack
// something this version keeps in them (the account balances kept by the
// books, which make the Summary's balances as quick on large books as on
// small ones). It asks first, upgrades in one transaction, and shows the
// Summary again from what the books now keep; until then the balances are
// summed from every transaction, as before.
class TUpgradeCommand : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TUpgradeCommand)

public:
    explicit TUpgradeCommand(TfrmMain *main);

    // Whether the books can be upgraded now: something is missing and
    // they can be written.
    static bool upgradeOffered();

    void UpgradeBooks1Click(QObject *Sender);

private:
    void updateOffer();

    TfrmMain *m_main;
};
