/*
 * A borderless line edit that sits on a grid's viewport and edits one cell, working hand in hand
 * with the grid. Navigation and commit keys go to the grid's processKey. Keys that change the text
 * are checked first against the selected field's IsValidChar and then against the grid's
 * editorChangeAllowed. Shortcut overrides are claimed for the editor, except those matching one of
 * the grid's actions. Losing focus to anything other than the grid, a popup or another window
 * calls the grid's focusLeft.
 */
#include "TwwInplaceEdit.h"

#include "TField.h"
#include "TRefusedKeyBalloon.h"
#include "TwwCustomDBGrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

TwwInplaceEdit::TwwInplaceEdit(TwwCustomDBGrid *grid) : QLineEdit(grid->viewport()), m_grid(grid)
{
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool TwwInplaceEdit::passesToGrid(const QKeyEvent *e) const
{
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Delete:
        // Only Ctrl+Delete goes to the grid; plain Delete edits the text.
        return e->modifiers().testFlag(Qt::ControlModifier);
    default:
        return false;
    }
}

bool TwwInplaceEdit::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // While it is open the editor claims every key from the window, but
        // for the commands the grid carries (Export to CSV), which work
        // from the cell as from the grid.
        const QKeySequence pressed(static_cast<QKeyEvent *>(e)->keyCombination());
        for (const QAction *action : m_grid->actions()) {
            if (action->shortcut() == pressed)
                return QLineEdit::event(e);
        }
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Tab and Backtab are caught here because QWidget::event would otherwise spend them on
        // moving focus before keyPressEvent sees them.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TwwInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    if (passesToGrid(e)) {
        m_grid->processKey(e, true);
        e->accept();
        return;
    }
    // Keys that would change the text ask the grid first; characters the
    // field cannot hold are refused.
    const QString text = e->text();
    // Example: "a" with no Ctrl or Alt counts as typing, while Ctrl+V is not typing but still
    // counts as changing because it matches Paste.
    const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                        !e->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier);
    const bool changing = typing || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                          e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
                          e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo);
    if (changing) {
        if (typing) {
            const TField *f = m_grid->SelectedField();
            for (const QChar c : text)
                if (f && !f->IsValidChar(c)) {
                    TRefusedKeyBalloon::refused(this, f, c);
                    e->accept();
                    return;
                }
        }
        if (!m_grid->editorChangeAllowed()) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
    e->accept();
}

void TwwInplaceEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Switching windows or opening a popup keeps the editor open, and so does focus moving to the
    // grid itself.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    if (QApplication::focusWidget() == m_grid)
        return;
    m_grid->focusLeft();
}
