/*
 * Shows the built-in user's guide as Markdown in a text view and lets the user search it. The
 * constructor loads the guide from a resource, wires the Find Next, Find Previous and Close
 * buttons, and clears the result label whenever the search text changes. findNext searches from
 * the current cursor, and on a miss moves the cursor to the start (or to the end when going
 * backward) and searches once more, so the search wraps around. The event filter on the find box
 * turns Enter into a forward search and Shift+Enter into a backward one.
 */
#include "frmManualUnit.h"
#include "ui_frmManualUnit.h"

#include "FormSupport.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

TfrmManual::TfrmManual(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmManual)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setFont(FormSupport::font(FormSupport::Verdana, 11));
    // If the resource cannot be opened, guideText returns an empty string and the view shows
    // nothing.
    ui->txtContents->setMarkdown(guideText());
    // The filter installed here lets Enter in the find box run a search instead of reaching the
    // dialog's default button.
    ui->txtFind->installEventFilter(this);
    connect(ui->btnFindNext, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(ui->btnFindPrevious, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Clearing the label on every edit means "Not found" only ever describes the text that was
    // actually searched for.
    connect(ui->txtFind, &QLineEdit::textChanged, ui->lblFindResult, &QLabel::clear);
    ui->txtFind->setFocus();
}

TfrmManual::~TfrmManual()
{
    delete ui;
}

QString TfrmManual::guideText()
{
    QFile file(QStringLiteral(":/manual/manual.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool TfrmManual::findNext(bool backward)
{
    const QString text = ui->txtFind->text();
    ui->lblFindResult->clear();
    if (text.isEmpty())
        return false;
    // QTextEdit::find searches from the current cursor and selects a match, so the next call
    // starts past the previous match.
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (ui->txtContents->find(text, flags))
        return true;
    // Round the end (or the start) and look once more from the other one.
    QTextCursor from(ui->txtContents->document());
    // A forward search restarts at the start and a backward one at the end.
    from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    ui->txtContents->setTextCursor(from);
    // A second miss means the text is not in the guide at all; the cursor is left at the start or
    // end.
    if (ui->txtContents->find(text, flags))
        return true;
    ui->lblFindResult->setText(QStringLiteral("Not found"));
    return false;
}

bool TfrmManual::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the find box finds rather than closing the window.
    if (watched == ui->txtFind && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findNext(key->modifiers().testFlag(Qt::ShiftModifier));
            // Returning true consumes the key, so the dialog never sees this Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmManual::showEvent(QShowEvent *e)
{
    // The dialog is centred before the base class shows it.
    FormSupport::centreOverParent(this);
    QDialog::showEvent(e);
}
