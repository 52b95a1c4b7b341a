/*
 * tell runs once, on the main window's first opened signal, reads the undated records inside Guard
 * and shows one warning, a line for each entry returned.
 */
#include "UndatedNotice.h"

#include "BooksCheck.h"
#include "DMUnit.h"
#include "EngineDatabase.h"
#include "MessageDlg.h"
#include "frmMainUnit.h"

TUndatedNotice::TUndatedNotice(TfrmMain *main) : QObject(main), m_main(main)
{
    connect(main, &TfrmMain::opened, this, &TUndatedNotice::tell, Qt::SingleShotConnection);
}

void TUndatedNotice::tell()
{
    // No data module means no books to read.
    if (!DM)
        return;
    QList<BooksCheck::TUndated> undated;
    // A false Guard means the reading failed; nothing more is said here.
    if (!MessageDlg::Guard(m_main, [&undated] {
            undated = BooksCheck::undatedRecords(TEngineDatabase::forAlias(QString::fromLatin1(TDM::DatabaseAlias)));
        }))
        return;
    if (undated.isEmpty())
        return;
    QStringList lines{QStringLiteral("Some records have a date that names no day, so no period holds them and no "
                                     "total counts them:")};
    for (const BooksCheck::TUndated &u : std::as_const(undated))
        lines << BooksCheck::undatedText(u);
    lines << QStringLiteral("ardentry-db check lists every one.");
    MessageDlg::MessageDlg(lines.join(QLatin1Char('\n')), MessageDlg::TMsgDlgType::mtWarning, MessageDlg::mbOK, m_main);
}
