/*
 * Builds the accessibility interfaces of the date picker and of its drop-down calendar, all handed
 * out by one factory that TDateTimePickerAccessible::install passes to TAccessibleTable::install.
 * The picker reports itself as an expandable spin box whose only child, while the calendar is
 * open, is the calendar's window; that window names the picker as its parent, so the tree links
 * both ways. The calendar's view of days is served as a TCalendarDaysAccessible table whose cells
 * are CalendarCell objects made through cellAt. Each cell looks its table up again on every call
 * through the view widget, and the table finds header offsets, dates and the chosen day from the
 * QCalendarWidget above the view.
 */
#include "TDateTimePickerAccessible.h"

#include "TAccessibleTableCell.h"
#include "TDateTimePicker.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTableView>

namespace {

// One place of the calendar's table: a day, a day name or a week number.
class CalendarCell : public TAccessibleTableCell
{
public:
    CalendarCell(QWidget *view, int row, int column) : TAccessibleTableCell(view, row, column) {}

    TCalendarDaysAccessible *days() const
    {
        // The table is looked up anew on each call rather than stored; when the view widget is
        // gone this returns null, which makes isValid false and every other member fall back to
        // empty results.
        return m_widget ? static_cast<TCalendarDaysAccessible *>(QAccessible::queryAccessibleInterface(m_widget.data()))
                        : nullptr;
    }
    bool isDay() const
    {
        const TCalendarDaysAccessible *d = days();
        // A day lies past both the header row and the header column; with both headers shown, the
        // corner (0, 0) is neither.
        return d && m_row >= d->firstDayRow() && m_column >= d->firstDayColumn();
    }

    bool isValid() const override { return days() != nullptr; }
    QAccessible::Role role() const override
    {
        const TCalendarDaysAccessible *d = days();
        // The header row is checked first, so with both headers shown the corner cell counts as a
        // column header.
        if (d && m_row < d->firstDayRow())
            return QAccessible::ColumnHeader;
        if (d && m_column < d->firstDayColumn())
            return QAccessible::RowHeader;
        return QAccessible::Cell;
    }
    QString text(QAccessible::Text t) const override
    {
        const TCalendarDaysAccessible *d = days();
        if (!d || t != QAccessible::Name)
            return QString();
        if (isDay())
            return QLocale::c().toString(d->dateAt(m_row, m_column), QStringLiteral("dddd d MMMM yyyy"));
        const QModelIndex index = d->view()->model()->index(m_row, m_column);
        const QString shown = index.data(Qt::DisplayRole).toString();
        // Day names are counted from the calendar's first day of week: with Monday first (1) and
        // week numbers shown (first day column 1), column 3 gives ((1 - 1 + 3 - 1) % 7) + 1 = 3,
        // Wednesday; with Sunday first (7) and no week column, column 0 gives 7, Sunday.
        if (m_row < d->firstDayRow() && m_column >= d->firstDayColumn())
            return QLocale::c().dayName(((d->calendar()->firstDayOfWeek() - 1 + m_column - d->firstDayColumn()) % 7) + 1);
        // Week-number cells get "Week " before the shown number; the corner cell keeps its shown
        // text.
        return m_column < d->firstDayColumn() && m_row >= d->firstDayRow() ? QStringLiteral("Week ") + shown : shown;
    }
    QRect rect() const override
    {
        const TCalendarDaysAccessible *d = days();
        if (!d)
            return QRect();
        // visualRect is in the viewport's coordinates; assistive technology expects screen
        // coordinates, hence the mapping.
        const QRect r = d->view()->visualRect(d->view()->model()->index(m_row, m_column));
        return QRect(d->view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const TCalendarDaysAccessible *d = days();
        // A hidden view, as when the calendar is closed, makes every cell invisible.
        if (!d || !d->view()->isVisible())
            s.invisible = true;
        if (!isDay())
            return s;
        s.selectable = true;
        s.focusable = true;
        // Selected means the cell's date equals the calendar's chosen day; focused also needs the
        // view to have the keyboard focus.
        const bool chosen = d->dateAt(m_row, m_column) == d->calendar()->selectedDate();
        s.selected = chosen;
        s.focused = chosen && d->view()->hasFocus();
        return s;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        const TCalendarDaysAccessible *d = days();
        // Only days have a header, and only when the calendar shows that header row or column.
        if (!d || !isDay() || d->firstDayRow() == 0)
            return {};
        return {d->cellAt(0, m_column)};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        const TCalendarDaysAccessible *d = days();
        if (!d || !isDay() || d->firstDayColumn() == 0)
            return {};
        return {d->cellAt(m_row, 0)};
    }
};

// The calendar's window, dropped down from its picker: a window of its own
// on the screen, but the picker's child for a screen reader.
class CalendarWindowAccessible : public QAccessibleWidget
{
public:
    explicit CalendarWindowAccessible(QWidget *popup) : QAccessibleWidget(popup, QAccessible::Window) {}

    QAccessibleInterface *parent() const override
    {
        // The factory builds this interface only for a popup whose parent is a picker, so the
        // parent is the picker's interface, which in turn lists this window as its child.
        return QAccessible::queryAccessibleInterface(widget()->parentWidget());
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Calendar");
        return QAccessibleWidget::text(t);
    }
};

// Matches by class name and returns null for non-widgets and for every other class.
QAccessibleInterface *pickerFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TDateTimePicker"))
        return new TDateTimePickerAccessible(static_cast<TDateTimePicker *>(object));
    if (className == QLatin1String("QCalendarPopup") && qobject_cast<TDateTimePicker *>(object->parent()))
        return new CalendarWindowAccessible(static_cast<QWidget *>(object));
    // The calendar's days of a picker's drop-down calendar.
    if (className == QLatin1String("QCalendarView")) {
        // The view sits inside the calendar inside the popup, so all ancestors are searched; a
        // calendar view not under a picker gets no interface here.
        for (QObject *o = object->parent(); o; o = o->parent())
            if (qobject_cast<TDateTimePicker *>(o))
                return new TCalendarDaysAccessible(static_cast<QTableView *>(object));
    }
    return nullptr;
}

} // namespace

// ---- the picker -----------------------------------------------------------

TDateTimePickerAccessible::TDateTimePickerAccessible(TDateTimePicker *picker)
    : QAccessibleWidget(picker, QAccessible::SpinBox)
{
}

void TDateTimePickerAccessible::install()
{
    TAccessibleTable::install(pickerFactory);
}

QWidget *TDateTimePickerAccessible::calendarWindow() const
{
    const auto *picker = static_cast<TDateTimePicker *>(widget());
    // Null while the calendar is closed, so the state and the children below follow the popup; the
    // calendar widget's window is the popup itself.
    if (!picker->isCalendarOpen())
        return nullptr;
    const QCalendarWidget *calendar = picker->findChild<QCalendarWidget *>();
    return calendar ? calendar->window() : nullptr;
}

QString TDateTimePickerAccessible::text(QAccessible::Text t) const
{
    // The value is the text as displayed in the short date format, not a date in a fixed form.
    if (t == QAccessible::Value)
        return static_cast<TDateTimePicker *>(widget())->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State TDateTimePickerAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // Always expandable; exactly one of expanded and collapsed is set, by whether the calendar is
    // open.
    s.expandable = true;
    s.expanded = calendarWindow() != nullptr;
    s.collapsed = !s.expanded;
    return s;
}

int TDateTimePickerAccessible::childCount() const
{
    return calendarWindow() ? 1 : 0;
}

QAccessibleInterface *TDateTimePickerAccessible::child(int index) const
{
    QWidget *w = calendarWindow();
    return w && index == 0 ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

int TDateTimePickerAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    QWidget *w = calendarWindow();
    // Index 0 only for the interface of the popup that is open now.
    return w && child && child->object() == w ? 0 : -1;
}

// ---- the calendar's days --------------------------------------------------

TCalendarDaysAccessible::TCalendarDaysAccessible(QTableView *days) : TAccessibleTable(days) {}

QTableView *TCalendarDaysAccessible::view() const
{
    return static_cast<QTableView *>(widget());
}

QCalendarWidget *TCalendarDaysAccessible::calendar() const
{
    // Without a calendar above the view, both header offsets are 0 and dateAt gives invalid dates.
    for (QObject *o = widget()->parent(); o; o = o->parent())
        if (auto *c = qobject_cast<QCalendarWidget *>(o))
            return c;
    return nullptr;
}

int TCalendarDaysAccessible::firstDayRow() const
{
    const QCalendarWidget *c = calendar();
    // A header row exists unless the calendar hides its day names; a header column exists only for
    // ISO week numbers.
    return c && c->horizontalHeaderFormat() != QCalendarWidget::NoHorizontalHeader ? 1 : 0;
}

int TCalendarDaysAccessible::firstDayColumn() const
{
    const QCalendarWidget *c = calendar();
    return c && c->verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers ? 1 : 0;
}

// The calendar shows the days of a month in weeks, with the last days of
// the month before and the first of the month after around them: the first
// day shown that is numbered 1 is the first of the month shown.
QDate TCalendarDaysAccessible::dateAt(int row, int column) const
{
    const QCalendarWidget *c = calendar();
    // Headers and places outside the model give an invalid date.
    if (!c || row < firstDayRow() || column < firstDayColumn() || row >= rowCount() || column >= columnCount())
        return QDate();
    const QAbstractItemModel *model = view()->model();
    // Day cells are counted in reading order over the day area only, perRow to a row.
    const int perRow = columnCount() - firstDayColumn();
    int first = -1;
    // The first cell showing 1 is taken, and the scan stops there.
    for (int i = 0; first < 0 && i < (rowCount() - firstDayRow()) * perRow; ++i) {
        if (model->index(firstDayRow() + i / perRow, firstDayColumn() + i % perRow).data(Qt::DisplayRole).toInt() == 1)
            first = i;
    }
    // Without a cell showing 1 no date can be placed.
    if (first < 0)
        return QDate();
    const int at = (row - firstDayRow()) * perRow + column - firstDayColumn();
    // With a header row, no week column and 1 at position 3 (row 1, column 3), cell (2, 0) is
    // position 7, the first of the shown month plus 4 days, the 5th; cell (1, 0) is 3 days before
    // the first, in the month before.
    return QDate(c->yearShown(), c->monthShown(), 1).addDays(at - first);
}

QPoint TCalendarDaysAccessible::selectedCell() const
{
    const QCalendarWidget *c = calendar();
    if (!c)
        return QPoint(-1, -1);
    // Checks every day cell for the chosen date; the point is (column, row), which is why callers
    // pass p.y() as the row.
    for (int r = firstDayRow(); r < rowCount(); ++r)
        for (int col = firstDayColumn(); col < columnCount(); ++col)
            if (dateAt(r, col) == c->selectedDate())
                return QPoint(col, r);
    return QPoint(-1, -1);
}

int TCalendarDaysAccessible::rowCount() const
{
    return view()->model() ? view()->model()->rowCount() : 0;
}

int TCalendarDaysAccessible::columnCount() const
{
    return view()->model() ? view()->model()->columnCount() : 0;
}

QString TCalendarDaysAccessible::columnDescription(int column) const
{
    // A column is described by its day name, a row by its "Week N" name, and neither without its
    // header.
    return firstDayRow() > 0 ? cellAt(0, column)->text(QAccessible::Name) : QString();
}

QString TCalendarDaysAccessible::rowDescription(int row) const
{
    return firstDayColumn() > 0 ? cellAt(row, 0)->text(QAccessible::Name) : QString();
}

// Children row by row, as the view numbers them when it reports its
// current day.
int TCalendarDaysAccessible::childCount() const
{
    // Header cells are children too, numbered like the model's cells.
    return rowCount() * columnCount();
}

QAccessibleInterface *TCalendarDaysAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount())
        return nullptr;
    // With 8 columns (week numbers shown), index 17 is row 2, column 1.
    return cellAt(index / columns, index % columns);
}

int TCalendarDaysAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Only cells of this table get an index; anything else gives -1.
    if (!child || child->role() == QAccessible::NoRole)
        return -1;
    auto *cell = static_cast<QAccessibleTableCellInterface *>(
        const_cast<QAccessibleInterface *>(child)->interface_cast(QAccessible::TableCellInterface));
    if (!cell || cell->table() != this)
        return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
}

QAccessibleInterface *TCalendarDaysAccessible::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return nullptr;
    return keptCell(row, column, [&] { return new CalendarCell(widget(), row, column); });
}

QAccessibleInterface *TCalendarDaysAccessible::childAt(int x, int y) const
{
    // x and y are screen coordinates; a point outside any cell gives null.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface *TCalendarDaysAccessible::focusChild() const
{
    const QPoint p = selectedCell();
    // There is a focused cell only while the view has the focus and the chosen day is shown.
    return view()->hasFocus() && p.x() >= 0 ? cellAt(p.y(), p.x()) : nullptr;
}

QList<QAccessibleInterface *> TCalendarDaysAccessible::selectedCells() const
{
    const QPoint p = selectedCell();
    if (p.x() < 0)
        return {};
    // At most one cell is selected, the chosen day's.
    return {cellAt(p.y(), p.x())};
}
