#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;
class TDataSet;
class TField;

// A statement on paper: every record a dataset shows, in its order, in the
// columns of its grid. Each page carries the title (what the statement is
// of), the dates it covers, the column titles and "Page n of m"; numbers are
// right-aligned in the general number format, a record is never split
// across two pages, and the last page ends with the totals of the number
// columns. Every figure prints whole: a column of numbers or dates is as
// wide as the widest it holds, and text wraps in its column, a word longer
// than the column broken inside it.
//
// The records are read three times through a reader of their own (the
// dataset's current record stays where it is): to measure the columns, to
// lay the pages out, and to draw them, one batch at a time, so a long
// statement needs no more memory than a short one.
class TStatementPrint
{
public:
    struct Column
    {
        TField *field = nullptr;
        QString title;
        int width = 10;  // in characters, as the grid shows it
    };

    TStatementPrint(TDataSet *dataSet, const QList<Column> &columns, const QString &title);

    // Draws the statement on `device` (a printer, a PDF file) from its first
    // page. Throws EDatabaseError when a record cannot be read.
    void print(QPagedPaintDevice *device);

    // The pages of the last print.
    int pageCount() const { return m_pages; }

private:
    struct Layout;
    void paintHeader(QPainter &p, const Layout &l, int page, int pages) const;
    void layOutColumns(Layout &l, const QList<int> &widest, const QStringList &titles) const;

    TDataSet *m_dataSet;
    QList<Column> m_columns;
    QString m_title;
    int m_pages = 0;
};
