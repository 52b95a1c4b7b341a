#include "TDateTimePicker.h"

#include "FormatSettings.h"
#include "TDateTimePickerAccessible.h"

#include <QCalendarWidget>
#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

// The program's short date format (letters d, m, y in runs, "/" for the date
// separator, quoted text) as a Qt display format that writes the same text
// as FieldText::formatDate: the picker then edits one part at a time.
QString qtDisplayFormat(const TFormatSettings &fs)
{
    const QString &format = fs.ShortDateFormat;
    QString out;
    // Literal text is gathered and written as one quoted run, since two
    // quoted runs side by side would read as an escaped quote.
    QString pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        pending.replace(QLatin1Char('\''), QStringLiteral("''"));
        out += QLatin1Char('\'') + pending + QLatin1Char('\'');
        pending.clear();
    };
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close;
            pending += format.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower == QLatin1Char('d') || lower == QLatin1Char('m') || lower == QLatin1Char('y')) {
            flush();
            qsizetype run = 1;
            while (i + run < n && format.at(i + run).toLower() == lower)
                ++run;
            i += run;
            // Runs longer than four letters go on as further groups.
            while (run > 0) {
                const qsizetype take = std::min<qsizetype>(run, 4);
                run -= take;
                if (lower == QLatin1Char('y'))
                    out += take <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
                else
                    out += QString(take, lower == QLatin1Char('d') ? QLatin1Char('d') : QLatin1Char('M'));
            }
            continue;
        }
        pending += c == QLatin1Char('/') ? fs.DateSeparator : c;
        ++i;
    }
    flush();
    return out;
}

} // namespace

TDateTimePicker::TDateTimePicker(QWidget *parent) : QDateEdit(parent)
{
    TDateTimePickerAccessible::install();
    setCalendarPopup(true);
    // Day and month names as the program writes them.
    setLocale(QLocale::c());
    m_settingFromProgram = true;
    QDateEdit::setDate(QDate::currentDate());
    m_settingFromProgram = false;
    applyFormatSettings();
    connect(this, &QDateEdit::dateChanged, this, [this] { userChanged(); });
    lineEdit()->installEventFilter(this);
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::setDate(const QDate &date)
{
    m_settingFromProgram = true;
    QDateEdit::setDate(date);
    m_settingFromProgram = false;
}

void TDateTimePicker::applyFormatSettings()
{
    const QString format = qtDisplayFormat(FormatSettings());
    if (format == displayFormat())
        return;
    m_settingFromProgram = true;
    setDisplayFormat(format);
    m_settingFromProgram = false;
}

void TDateTimePicker::changeEvent(QEvent *event)
{
    QDateEdit::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        applyFormatSettings();
}

void TDateTimePicker::openCalendar()
{
    // The calendar drops down when its button is pressed; Qt offers no other
    // way in, so the press is made where the button is.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect button = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QPointF at = button.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QDateEdit::mousePressEvent(&press);
}

bool TDateTimePicker::isCalendarOpen() const
{
    const QWidget *popup = findChild<QCalendarWidget *>();
    return popup && popup->window() != window() && popup->window()->isVisible();
}

// Closes the dropped-down calendar without a change: the date stays what
// the calendar last chose, and the keyboard goes back to the box.
void TDateTimePicker::closeCalendar()
{
    if (QCalendarWidget *calendar = findChild<QCalendarWidget *>(); calendar && calendar->window() != window())
        calendar->window()->hide();
    setFocus(Qt::PopupFocusReason);
}

void TDateTimePicker::childEvent(QChildEvent *event)
{
    QDateEdit::childEvent(event);
    // The calendar's window is a child of the box, made when first needed.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

void TDateTimePicker::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool f4 = event->key() == Qt::Key_F4 && mods == Qt::NoModifier;
    const bool altArrow = (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && mods == Qt::AltModifier;
    if ((f4 || altArrow) && !isReadOnly()) {
        m_justAdvanced = false;
        openCalendar();
        event->accept();
        return;
    }
    // Left and Right step between the parts of the date (Ctrl too, as the
    // box's own keys had it); at the first or the last part they stay there.
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
        m_justAdvanced = false;
        stepPart(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    // A typed separator ends the part being typed and goes on to the next
    // part of the same date. One that follows a part that was just typed
    // full (the box went on by itself) is the one the user typed to end
    // it, so it goes no further: "11/01/26" fills month, day and year.
    if (isSeparatorKey(event)) {
        if (!m_justAdvanced)
            stepPart(true);
        m_justAdvanced = false;
        event->accept();
        return;
    }
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    const QString text = event->text();
    m_justAdvanced = !text.isEmpty() && text.at(0).isDigit() && currentSectionIndex() != before;
}

bool TDateTimePicker::isSeparatorKey(const QKeyEvent *event) const
{
    const QString text = event->text();
    if (text.size() != 1 || text.at(0).isLetterOrNumber() || !text.at(0).isPrint() ||
        (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        return false;
    // Any character the format writes between two parts.
    const QString shown = lineEdit()->text();
    QString between;
    qsizetype from = 0;
    for (int i = 0; i < sectionCount(); ++i) {
        const QString part = sectionText(sectionAt(i));
        const qsizetype start = part.isEmpty() ? -1 : shown.indexOf(part, from);
        if (start < 0)
            break;
        if (i > 0)
            between += shown.mid(from, start - from);
        from = start + part.size();
    }
    return between.contains(text.at(0)) || text.at(0) == FormatSettings().DateSeparator;
}

// Selects the next or the previous part of the date; at either end the
// part stays selected.
void TDateTimePicker::stepPart(bool forward)
{
    const int index = currentSectionIndex();
    const int to = std::clamp(index + (forward ? 1 : -1), 0, std::max(0, sectionCount() - 1));
    if (to != index) {
        // The box's own step between parts; it leaves the box only past
        // either end, which `to` never is.
        QDateEdit::focusNextPrevChild(forward);
    } else {
        setSelectedSection(sectionAt(index));
    }
}

// Tab and Shift+Tab leave the picker: its parts are reached with the mouse
// or the arrow keys, not with Tab.
bool TDateTimePicker::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// A click that puts the caret into a part selects the whole part, so that
// digits typed next replace it. A drag that selected text keeps its
// selection.
bool TDateTimePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        m_justAdvanced = false;
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The box finishes the click first: a release may still drop a
        // selection the press landed in.
        static_cast<QObject *>(lineEdit())->event(event);
        if (!lineEdit()->hasSelectedText() && hasFocus()) {
            const QDateTimeEdit::Section part = sectionAtCaret();
            if (part != QDateTimeEdit::NoSection) {
                // Qt finds its current part again only when the caret
                // moves: move it away first, or it would select the part it
                // last knew.
                const int caret = lineEdit()->cursorPosition();
                lineEdit()->setCursorPosition(caret == 0 ? int(lineEdit()->text().size()) : 0);
                setSelectedSection(part);
            }
        }
        return true;
    }
    // The calendar's window, when it first shows: its keys are watched.
    if (event->type() == QEvent::Show && watched != lineEdit() && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow()) {
        for (QWidget *w : static_cast<QWidget *>(watched)->findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    // F4, Alt+Down and Alt+Up close an open calendar as they opened it,
    // changing nothing (the calendar would take Alt+Down for Down, a week
    // on).
    if (event->type() == QEvent::KeyPress && watched != lineEdit() && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool f4 = key->key() == Qt::Key_F4 && mods == Qt::NoModifier;
        const bool altArrow = (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && mods == Qt::AltModifier;
        QWidget *calendarWindow = static_cast<QWidget *>(watched)->window();
        if ((f4 || altArrow) && calendarWindow != window() && calendarWindow->isVisible()) {
            closeCalendar();
            return true;
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

// The part of the date the caret stands in or at the end of. The parts are
// found in the shown text in their order (Qt keeps their places to itself;
// its current part is not moved by a click that leaves the caret where it
// was).
QDateTimeEdit::Section TDateTimePicker::sectionAtCaret() const
{
    const QString shown = lineEdit()->text();
    const int caret = lineEdit()->cursorPosition();
    QDateTimeEdit::Section atEnd = QDateTimeEdit::NoSection;
    qsizetype from = 0;
    for (int i = 0; i < sectionCount(); ++i) {
        const QDateTimeEdit::Section part = sectionAt(i);
        const QString text = sectionText(part);
        const qsizetype start = shown.indexOf(text, from);
        if (text.isEmpty() || start < 0)
            return QDateTimeEdit::NoSection;
        const qsizetype end = start + text.size();
        if (caret >= start && caret < end)
            return part;
        if (caret == end)
            atEnd = part;
        from = end;
    }
    return atEnd;
}

// Every change that does not come from setDate is the user's.
void TDateTimePicker::userChanged()
{
    if (!m_settingFromProgram && OnChange)
        OnChange(this);
}
