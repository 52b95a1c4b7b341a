#pragma once

#include "TAccessibleTable.h"

#include <QAccessibleWidget>

class QCalendarWidget;
class QTableView;
class TDateTimePicker;

// The date picker as assistive technology sees it: a spin box named by its
// label, whose value is the date as shown, that can be expanded; while its
// calendar is dropped down, the calendar's window is its child, so a screen
// reader that walks the tree from the main window finds it.
class TDateTimePickerAccessible : public QAccessibleWidget
{
public:
    explicit TDateTimePickerAccessible(TDateTimePicker *picker);

    // Registers the factory of the picker's and its calendar's interfaces
    // (once).
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QWidget *calendarWindow() const;
};

// The calendar's days as a table: a row per week shown and a column per day
// of the week, laid out as the calendar lays them out (the row of day names
// and, where shown, the column of week numbers are headers). Each day is a
// cell named by its full date, selected when it is the chosen day.
class TCalendarDaysAccessible : public TAccessibleTable
{
public:
    explicit TCalendarDaysAccessible(QTableView *days);

    QTableView *view() const;
    QCalendarWidget *calendar() const;
    // The calendar's first row of days and first column of days (after the
    // headers it shows).
    int firstDayRow() const;
    int firstDayColumn() const;
    // The date of a day cell; invalid for a header.
    QDate dateAt(int row, int column) const;

    // QAccessibleInterface
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface *cellAt(int row, int column) const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;

private:
    // The place of the chosen day; (-1, -1) when it is not shown.
    QPoint selectedCell() const;
};
