/*
 * Shows a tool-tip window under an edit box that refused a typed character and tells the user what
 * the box takes. refused builds the text with message, finds the box's own balloon by object name
 * or makes one, and calls showFor, which places the balloon, restarts the hide timer, beeps and
 * passes the text to assistive technology. The balloon filters the box's events. Losing the focus,
 * hiding or window deactivation calls dismiss, which gives the box back its own description; a
 * move or resize places the balloon again.
 */
#include "TRefusedKeyBalloon.h"

#include "FormatSettings.h"
#include "TAccessibleTable.h"
#include "TField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QScreen>

namespace {

// Object name that lets refused and shownAt find a box's balloon; they search only direct
// children, so a balloon that belongs to a nested box is never reused.
const char *const BalloonName = "refusedKeyBalloon";

// The balloon as assistive technology reads it: an alert, named by its text.
class BalloonAccessible : public QAccessibleWidget
{
public:
    explicit BalloonAccessible(QWidget *balloon) : QAccessibleWidget(balloon, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override
    {
        // Name and description both return the label's text, so the alert is read whichever of the
        // two a screen reader asks for.
        if (t == QAccessible::Name || t == QAccessible::Description)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *balloonFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TRefusedKeyBalloon") && object && object->isWidgetType())
        return new BalloonAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// A character as the balloon quotes it.
QString quoted(QChar c)
{
    // A quoted space would read as nothing, so it is spelled out; every other character goes in
    // double quotes.
    if (c == QLatin1Char(' '))
        return QStringLiteral("A space");
    return QStringLiteral("\"%1\"").arg(c);
}

// Characters someone may type meaning a decimal separator.
bool looksLikeDecimalSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QChar(0x066B) || c == QChar(0x00B7);
}

} // namespace

// Qt::ToolTip makes the label a window of its own while the box stays its parent, so the balloon
// is deleted along with the box.
TRefusedKeyBalloon::TRefusedKeyBalloon(QWidget *editor) : QLabel(editor, Qt::ToolTip), m_editor(editor)
{
    TAccessibleTable::install(balloonFactory);
    setObjectName(QLatin1String(BalloonName));
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(4);
    setWordWrap(true);
    // Plain text keeps a refused "<" or "&" from being read as markup.
    setTextFormat(Qt::PlainText);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { dismiss(); });
    editor->installEventFilter(this);
}

QString TRefusedKeyBalloon::message(const TField *field, QChar refused, const TFormatSettings &fs)
{
    // Returns empty when there is no field or the field accepts the character, and refused then
    // shows nothing.
    if (!field || field->IsValidChar(refused))
        return QString();
    const QString what = quoted(refused) + QStringLiteral(" cannot be typed here. ");
    switch (field->DataType()) {
    case TFieldType::Float: {
        const QString separator = QStringLiteral("\"%1\"").arg(fs.DecimalSeparator);
        // Example: typing "." where the separator is "," gives "\".\" cannot be typed here. The
        // decimal separator is \",\". Type a number: …".
        const QString wrongSeparator = looksLikeDecimalSeparator(refused)
                                           ? QStringLiteral("The decimal separator is %1. ").arg(separator)
                                           : QString();
        return what + wrongSeparator +
               QStringLiteral("Type a number: digits, + or -, E for a power of ten, and %1 as the decimal "
                              "separator, without thousands separators.")
                   .arg(separator);
    }
    case TFieldType::Integer:
    case TFieldType::AutoInc:
        return what + QStringLiteral("Type a whole number: digits, with + or - before them.");
    case TFieldType::String:
    case TFieldType::Date:
        break;
    }
    // String and Date fields, and any type not handled above, get this general line.
    return what + QStringLiteral("This box takes no typing.");
}

void TRefusedKeyBalloon::refused(QWidget *editor, const TField *field, QChar refused)
{
    const QString text = message(field, refused, FormatSettings());
    if (text.isEmpty() || !editor)
        return;
    TRefusedKeyBalloon *balloon = editor->findChild<TRefusedKeyBalloon *>(QLatin1String(BalloonName),
                                                                          Qt::FindDirectChildrenOnly);
    if (!balloon)
        balloon = new TRefusedKeyBalloon(editor);
    balloon->showFor(text);
}

TRefusedKeyBalloon *TRefusedKeyBalloon::shownAt(const QWidget *editor)
{
    if (!editor)
        return nullptr;
    auto *balloon = editor->findChild<TRefusedKeyBalloon *>(QLatin1String(BalloonName), Qt::FindDirectChildrenOnly);
    return balloon && balloon->isVisible() ? balloon : nullptr;
}

void TRefusedKeyBalloon::showFor(const QString &text)
{
    // Computed before setText: true only when the same text is already showing, and then no second
    // alert is raised.
    const bool renewed = isVisible() && this->text() == text;
    setText(text);
    place();
    if (!isVisible()) {
        // Saved only when the balloon appears, so a repeated refusal does not save the balloon's
        // own text as the box's description.
        m_editorDescription = m_editor->accessibleDescription();
        show();
    }
    raise();
    // Each refusal restarts the timer, so the balloon stays for ShowMs after the last one.
    m_timer.start(ShowMs);
    QApplication::beep();
    // The box that has the focus now describes itself with the balloon's
    // text, and the balloon itself is an alert: a screen reader reads one or
    // the other whether it follows the focus or announces alerts.
    m_editor->setAccessibleDescription(text);
    if (QAccessible::isActive() && !renewed) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void TRefusedKeyBalloon::dismiss()
{
    m_timer.stop();
    // A hidden balloon returns early, so the box's description is not overwritten with a stale
    // saved one.
    if (!isVisible())
        return;
    hide();
    // m_editor is a QPointer and becomes null once the box is destroyed.
    if (m_editor)
        m_editor->setAccessibleDescription(m_editorDescription);
}

// Under the box, its left edges lined up, as wide as the box or a little
// wider for a long text; above it when there is no room below.
void TRefusedKeyBalloon::place()
{
    const QRect box(m_editor->mapToGlobal(QPoint(0, 0)), m_editor->size());
    // Example: a 120 px box and a 7 px average character give 280 px; a 300 px box keeps its 300.
    const int width = std::max(box.width(), fontMetrics().averageCharWidth() * 40);
    setFixedWidth(width);
    // With the width fixed, adjustSize gives the height of the wrapped text.
    adjustSize();
    QPoint at(box.left(), box.bottom() + 2);
    if (const QScreen *screen = m_editor->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + height() > area.bottom())
            at.setY(box.top() - height() - 2);
        // The max keeps the upper bound at or above area.left() when the balloon is wider than the
        // screen area, because std::clamp needs its bounds in order.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width)));
    }
    move(at);
}

bool TRefusedKeyBalloon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::FocusOut:
            // Focus that moves to a popup keeps the balloon.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
                dismiss();
            break;
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            dismiss();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
                place();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}
