/*
 * Implements the lookup box in two modes chosen by the data link: bound when a data source or
 * field name is set, unbound otherwise. The list table, its key field and its list field are
 * resolved on each call from the bound lookup field or from ListSource, KeyField and ListField,
 * and the key and shown text come from the record or from m_chosenKey and m_chosenText. Keys and
 * left clicks step, search or open the lazily made drop-down. While it is down, an
 * application-wide event filter closes it on presses elsewhere, and every path that closes it
 * removes that filter again.
 */
#include "TDBLookupComboBox.h"

#include "EDatabaseError.h"
#include "LookupDropDown.h"
#include "MessageDlg.h"
#include "TDataSet.h"
#include "TDataSource.h"
#include "TField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <climits>

namespace {

// An invalid QVariant (never set) and a null one both count as no key.
bool isNullKey(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// What assistive technology sees: a combo box whose value is the shown
// name; its name is its own or its label's (the label's buddy).
class LookupBoxAccessible : public QAccessibleWidget
{
public:
    explicit LookupBoxAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        // The value reported is the shown name (Text()), not the key.
        if (t == QAccessible::Value)
            return static_cast<const TDBLookupComboBox *>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
};

// Answers only for this class; returning null for any other object leaves it to Qt's other
// factories.
QAccessibleInterface *lookupBoxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TDBLookupComboBox") && object && object->isWidgetType())
        return new LookupBoxAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// One timer for all boxes, started on its first read, so the first value is about 0 and later ones
// are milliseconds since then.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent) : QWidget(parent), m_clock(monotonicMs)
{
    // The static initializer runs once per process, so the factory is installed once however many
    // boxes are made.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(lookupBoxAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_dataLink.setEditsKeyField(true);
    m_dataLink.OnDataChange = [this] { dataChange(); };
    // When the list table goes away (for instance its dataset closes), an open list is closed
    // without accepting anything.
    m_dataLink.OnActiveChange = [this] {
        if (ListVisible() && !ListDataSet())
            CloseUp(false);
        update();
    };
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    // Pairs with the installEventFilter in DropDown for a box destroyed while its list is down.
    if (m_dropDown && m_dropDown->isVisible())
        qApp->removeEventFilter(this);
}

TDataSource *TDBLookupComboBox::DataSource() const
{
    return m_dataLink.DataSource();
}

void TDBLookupComboBox::setDataSource(TDataSource *source)
{
    // The list is closed before rebinding, since the list table it shows may change with the
    // binding.
    CloseUp(false);
    m_dataLink.setDataSource(source);
    update();
}

void TDBLookupComboBox::setDataField(const QString &name)
{
    CloseUp(false);
    m_dataLink.setFieldName(name);
    update();
}

void TDBLookupComboBox::setListSource(TDataSource *source)
{
    CloseUp(false);
    m_listSource = source;
    update();
}

void TDBLookupComboBox::setKeyField(const QString &name)
{
    m_keyFieldName = name;
    update();
}

void TDBLookupComboBox::setListField(const QString &name)
{
    m_listFieldName = name;
    update();
}

void TDBLookupComboBox::setDropDownRows(int rows)
{
    // Zero or negative counts become 1 row.
    m_dropDownRows = std::max(1, rows);
}

void TDBLookupComboBox::setSearchClock(std::function<qint64()> clock)
{
    // Passing an empty function puts back the default monotonic clock.
    m_clock = clock ? std::move(clock) : std::function<qint64()>(monotonicMs);
}

QString TDBLookupComboBox::ChosenKeyText() const
{
    // For example, before any row has been accepted, or in a bound box, where m_chosenKey is never
    // set.
    if (isNullKey(m_chosenKey))
        throw EDatabaseError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                 .arg(QStringLiteral("Null"), QStringLiteral("String")));
    return m_chosenKey.toString();
}

// ---- the list table ---------------------------------------------------------

TDataSet *TDBLookupComboBox::ListDataSet() const
{
    // Setting either the data source or the field name makes the box bound; then only a lookup
    // field yields a list table, and ListSource is ignored even if set.
    if (m_dataLink.DataSource() || !m_dataLink.FieldName().isEmpty()) {
        const TField *f = m_dataLink.Field();
        return f && f->FieldKind() == TFieldKind::fkLookup ? f->LookupDataSet() : nullptr;
    }
    return m_listSource ? m_listSource->DataSet() : nullptr;
}

QString TDBLookupComboBox::listKeyFieldName() const
{
    // Whenever a field is bound, its lookup definition overrides KeyField, and listFieldName
    // likewise overrides ListField.
    if (const TField *f = m_dataLink.Field())
        return f->LookupKeyFields();
    return m_keyFieldName;
}

QString TDBLookupComboBox::listFieldName() const
{
    if (const TField *f = m_dataLink.Field())
        return f->LookupResultField();
    return m_listFieldName;
}

TField *TDBLookupComboBox::listKeyField() const
{
    const TDataSet *t = ListDataSet();
    // Null while the list table is closed or has no field of that name.
    return t && t->Active() ? t->FindField(listKeyFieldName()) : nullptr;
}

TField *TDBLookupComboBox::listTextField() const
{
    const TDataSet *t = ListDataSet();
    return t && t->Active() ? t->FindField(listFieldName()) : nullptr;
}

bool TDBLookupComboBox::listReady() const
{
    // Both fields must exist on an open list table; search, stepping and Text all check this
    // first.
    return listKeyField() && listTextField();
}

// ---- value and text -----------------------------------------------------------

QVariant TDBLookupComboBox::KeyValue() const
{
    if (m_dataLink.DataSource() || !m_dataLink.FieldName().isEmpty()) {
        // Bound: the key is read from the record's key field, not from the lookup field itself.
        const TField *key = m_dataLink.EditField();
        return key ? key->Value() : QVariant();
    }
    return m_chosenKey;
}

QString TDBLookupComboBox::Text() const
{
    if (m_dataLink.DataSource() || !m_dataLink.FieldName().isEmpty()) {
        // Nothing while the list table is closed, whatever the record last
        // looked up.
        const TField *f = m_dataLink.Field();
        return f && listReady() ? f->DisplayText() : QString();
    }
    // Unbound: nothing is shown while the list table is closed or no row has been accepted, even
    // if an old name is still stored.
    return listReady() && !isNullKey(m_chosenKey) ? m_chosenText : QString();
}

void TDBLookupComboBox::dataChange()
{
    update();
    // The accessibility event is built only while assistive technology is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, Text());
        QAccessible::updateAccessibility(&event);
    }
}

// Accepting a row: a bound box has its data source edit and writes the key
// into the record at once (nothing when the dataset cannot edit); an
// unbound box takes the key as its ChosenKey.
void TDBLookupComboBox::acceptKey(const QVariant &key, const QString &text)
{
    if (m_dataLink.DataSource() || !m_dataLink.FieldName().isEmpty()) {
        // When the dataset cannot edit, the accepted row is dropped and nothing changes.
        if (!m_dataLink.Edit())
            return;
        if (TField *keyField = m_dataLink.EditField())
            keyField->setValue(key);
        return;
    }
    m_chosenKey = key;
    m_chosenText = text;
    // Unbound boxes repaint and notify assistive technology here, since no dataset reports the
    // change.
    dataChange();
}

void TDBLookupComboBox::acceptCurrentListRow()
{
    const TField *key = listKeyField();
    const TField *text = listTextField();
    // The list table's current record is the row accepted; an empty table accepts nothing.
    if (!key || !text || key->DataSet()->IsEmpty())
        return;
    acceptKey(key->Value(), text->DisplayText());
}

// Down and Up with the list closed: the row after or before the current
// key's row (the same row at either end); the first row when the key is
// null or not in the list.
void TDBLookupComboBox::stepClosed(int delta)
{
    if (!listReady())
        return;
    TDataSet *t = ListDataSet();
    if (t->IsEmpty())
        return;
    const QVariant key = KeyValue();
    // Example: with the key on row 3, Down moves to row 4 and accepts it; with a null key or one
    // not found, the first row is accepted instead.
    if (!isNullKey(key) && t->Locate(listKeyFieldName(), key))
        t->MoveBy(delta);
    else
        t->First();
    acceptCurrentListRow();
}

// Incremental search over a string list field: the first row, in reading
// order, whose list field begins with the search text ignoring case. A
// closed box accepts it at once; an open list only highlights it.
void TDBLookupComboBox::search(const QString &keyText)
{
    const TField *listField = listTextField();
    // listReady is tested before listField is dereferenced, so a null field is never read.
    if (!listReady() || listField->DataType() != TFieldType::String)
        return;
    TDataSet *t = ListDataSet();
    // Character by character, a character being a code point: an emoji or
    // another character beyond the first 65,536 is two halves (a surrogate
    // pair) that mean nothing apart, and a search for half of one finds
    // nothing. A key that brings the first half only waits for the second.
    QString typed = m_pendingHalf + keyText;
    m_pendingHalf.clear();
    // Example: an emoji arriving as its high half alone is held in m_pendingHalf, then joined to
    // the low half the next key brings.
    if (!typed.isEmpty() && typed.back().isHighSurrogate()) {
        m_pendingHalf = typed.back();
        typed.chop(1);
    }
    for (qsizetype i = 0; i < typed.size(); ++i) {
        // An unpaired surrogate half is searched as one unit, like any other character.
        const qsizetype length = typed.at(i).isHighSurrogate() && i + 1 < typed.size() &&
                                         typed.at(i + 1).isLowSurrogate()
                                     ? 2
                                     : 1;
        const QString c = typed.mid(i, length);
        i += length - 1;
        const qint64 now = m_clock();
        // The pause is measured per character: "a" at 0 ms then "b" at 2500 ms clears the text, so
        // the search is for "b" alone.
        if (now - m_lastSearchKey > SearchPauseMs)
            m_searchText.clear();
        m_lastSearchKey = now;
        // The limit counts code points; at 32, further characters are skipped, though each still
        // restarts the pause clock.
        if (m_searchText.toUcs4().size() >= SearchTextMax)
            continue;
        const QString wanted = m_searchText + c;
        // On no match the search text keeps its old value, so after "ab" fails the next key
        // extends "a".
        if (!t->Locate(listFieldName(), wanted, true))
            continue;
        m_searchText = wanted;
        if (ListVisible())
            m_dropDown->highlightCurrent();
        else
            acceptCurrentListRow();
    }
}

// ---- the list ---------------------------------------------------------------

bool TDBLookupComboBox::ListVisible() const
{
    return m_dropDown && m_dropDown->isVisible();
}

void TDBLookupComboBox::DropDown()
{
    // A disabled box never drops its list.
    if (ListVisible() || !isEnabled())
        return;
    // Made once, with the box as its parent, and reused; open is given the current key to
    // highlight.
    if (!m_dropDown)
        m_dropDown = new LookupDropDown(this);
    m_dropDown->open(KeyValue());
    // The filter is application-wide so that a press in any widget or window is seen.
    qApp->installEventFilter(this);
    update();
}

void TDBLookupComboBox::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    // The highlighted key and text are read while the list is still open.
    const QVariant key = m_dropDown->highlightKey();
    const QString text = m_dropDown->highlightText();
    qApp->removeEventFilter(this);
    m_dropDown->close();
    m_searchText.clear();
    update();
    // A null highlight (nothing highlighted) accepts nothing even with accept set.
    if (accept && !isNullKey(key))
        acceptKey(key, text);
}

void TDBLookupComboBox::moveHighlight(int key)
{
    // A page is one row less than the list shows, at least 1: 7 rows step 6, 1 row steps 1.
    const int page = std::max(1, m_dropDown->rowCount() - 1);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        m_dropDown->moveHighlight(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        m_dropDown->moveHighlight(1);
        break;
    case Qt::Key_PageUp:
        m_dropDown->moveHighlight(-page);
        break;
    case Qt::Key_PageDown:
        m_dropDown->moveHighlight(page);
        break;
    case Qt::Key_Home:
        // Home and End pass the farthest moves an int allows, in either direction.
        m_dropDown->moveHighlight(INT_MIN);
        break;
    case Qt::Key_End:
        m_dropDown->moveHighlight(INT_MAX);
        break;
    default:
        break;
    }
}

// ---- events -------------------------------------------------------------------

void TDBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped so that keypad arrows and Enter act like the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Taken before any action, so Alt+Down or Alt+Up toggles from the state at the press.
    const bool open = ListVisible();
    bool handled = true;
    MessageDlg::Guard(window(), [&] {
        if (mods == Qt::AltModifier && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            open ? CloseUp(false) : DropDown();
            return;
        }
        if (mods == Qt::NoModifier) {
            switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
                // Up and Down step the highlight when open; when closed they accept the
                // neighbouring row at once.
                open ? moveHighlight(key) : stepClosed(key == Qt::Key_Down ? 1 : -1);
                return;
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                if (open)
                    moveHighlight(key);
                else
                    handled = false;
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
                // Enter accepts the highlighted row and Esc leaves the key unchanged; with the
                // list closed both go on to the base class, so the dialog gets them.
                if (open)
                    CloseUp(key != Qt::Key_Escape);
                else
                    handled = false;
                return;
            case Qt::Key_Backspace:
                // Backspace only restarts the search; the key stays as it is.
                m_searchText.clear();
                return;
            default:
                break;
            }
        }
        const QString text = event->text();
        // Only printable text counts: Shift is allowed, but Ctrl, Alt or Meta, any control
        // character below 0x20 and DEL send the key on unhandled.
        const bool typed = !text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                           std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7f; });
        if (typed)
            search(text);
        else
            handled = false;
    });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TDBLookupComboBox::mousePressEvent(QMouseEvent *event)
{
    // Only the left button opens or closes the list.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    MessageDlg::Guard(window(), [&] {
        // A press toggles the list; a box without the focus does not drop down.
        if (ListVisible())
            CloseUp(false);
        else if (hasFocus())
            DropDown();
    });
}

void TDBLookupComboBox::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Every focus arrival starts a new search text.
    m_searchText.clear();
    update();
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Losing the focus closes the list without accepting its highlight.
    CloseUp(false);
    update();
}

void TDBLookupComboBox::hideEvent(QHideEvent *event)
{
    CloseUp(false);
    QWidget::hideEvent(event);
}

// While the list is down, a press anywhere but on the list or the box
// closes it without a change (and goes on to where it was aimed).
bool TDBLookupComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType() && ListVisible()) {
        auto *w = static_cast<QWidget *>(watched);
        // Presses on the box or inside the list are left to them; the box's own press toggles the
        // list itself.
        if (w != this && w != m_dropDown && !m_dropDown->isAncestorOf(w))
            CloseUp(false);
    }
    // The event is never swallowed: the press still reaches the widget it was aimed at.
    return QWidget::eventFilter(watched, event);
}

// ---- painting -------------------------------------------------------------------

void TDBLookupComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    // Drawn as a non-editable combo box; State_On while the list is down gives the pressed look.
    opt.editable = false;
    opt.frame = true;
    opt.currentText = Text();
    if (ListVisible())
        opt.state |= QStyle::State_On;
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

QSize TDBLookupComboBox::sizeHint() const
{
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    const QFontMetrics fm = fontMetrics();
    // Room for about 17 characters of text; the minimum below allows 4.
    const QSize text(fm.horizontalAdvance(QLatin1Char('x')) * 17, fm.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, this);
}

QSize TDBLookupComboBox::minimumSizeHint() const
{
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    const QFontMetrics fm = fontMetrics();
    const QSize text(fm.horizontalAdvance(QLatin1Char('x')) * 4, fm.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, this);
}
