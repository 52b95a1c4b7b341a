#include "TStatementPrint.h"

#include "EDatabaseError.h"
#include "FieldText.h"
#include "FormatSettings.h"
#include "RecordReader.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QString cellText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return FieldText::formatGeneral(value.toDouble(), FormatSettings());
    case QMetaType::QDate:
        return FieldText::formatDate(value.toDate(), FormatSettings());
    default:
        return value.toString();
    }
}

// The lines of a cell's text laid out in `width`: broken at word boundaries,
// and inside a word that is wider than the whole column, so that nothing
// runs past the cell's edges. Line breaks in the text are kept.
std::unique_ptr<QTextLayout> wrappedText(const QString &text, const QFont &font, const QPaintDevice *device,
                                         qreal width)
{
    QString shown = text;
    shown.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(shown, font, const_cast<QPaintDevice *>(device));
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

} // namespace

// Where everything goes on a page, in the device's pixels.
struct TStatementPrint::Layout
{
    QFont titleFont, headFont, bodyFont, totalFont;
    const QPaintDevice *device = nullptr;
    int pad = 0;        // inside a cell, on each side
    QRect page;         // the printable area
    int titleHeight = 0;
    int headerBottom = 0;  // below the column titles
    int bodyBottom = 0;    // above the page number
    QList<int> left, width;
    QList<bool> numeric;
    QList<bool> wraps;     // text that may take several lines (not a number or a date)
    QString period;

    int rowHeight(const QFont &font, const QStringList &texts) const
    {
        const QFontMetrics fm(font, device);
        int h = fm.height();
        for (int c = 0; c < texts.size(); ++c) {
            if (!wraps.at(c) || texts.at(c).isEmpty())
                continue;
            const auto text = wrappedText(texts.at(c), font, device, std::max(1, width.at(c) - 2 * pad));
            h = std::max(h, int(std::ceil(text->boundingRect().height())));
        }
        return h + 2 * pad;
    }

    void paintRow(QPainter &p, int y, int h, const QStringList &texts) const
    {
        for (int c = 0; c < texts.size(); ++c) {
            const QRect cell(left.at(c) + pad, y + pad, width.at(c) - 2 * pad, h - 2 * pad);
            if (wraps.at(c)) {
                wrappedText(texts.at(c), p.font(), device, cell.width())->draw(&p, cell.topLeft());
                continue;
            }
            // A number or a date is one line; its column is as wide as its
            // widest text.
            const int align = numeric.at(c) ? (Qt::AlignRight | Qt::AlignTop) : (Qt::AlignLeft | Qt::AlignTop);
            p.drawText(cell, align | Qt::TextSingleLine, texts.at(c));
        }
    }
};

TStatementPrint::TStatementPrint(TDataSet *dataSet, const QList<Column> &columns, const QString &title)
    : m_dataSet(dataSet), m_columns(columns), m_title(title)
{
}

void TStatementPrint::paintHeader(QPainter &p, const Layout &l, int page, int pages) const
{
    const QRect &area = l.page;
    p.setFont(l.titleFont);
    p.drawText(QRect(area.left(), area.top(), area.width(), l.titleHeight), Qt::AlignLeft | Qt::AlignTop,
               m_title + QLatin1Char('\n') + l.period);

    QStringList titles;
    for (const Column &c : m_columns)
        titles << c.title;
    p.setFont(l.headFont);
    const int top = area.top() + l.titleHeight;
    l.paintRow(p, top, l.headerBottom - top, titles);
    p.drawLine(area.left(), l.headerBottom, area.right(), l.headerBottom);

    p.setFont(l.bodyFont);
    p.drawText(QRect(area.left(), l.bodyBottom, area.width(), area.bottom() - l.bodyBottom),
               Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

void TStatementPrint::print(QPagedPaintDevice *device)
{
    QList<TField *> fields;
    QStringList titles;
    for (const Column &c : m_columns) {
        fields << c.field;
        titles << c.title;
    }

    Layout l;
    l.device = device;
    l.page = QRect(0, 0, device->width(), device->height());
    const int dpi = device->logicalDpiY();
    l.pad = std::max(1, dpi / 25);  // a millimetre
    l.bodyFont = QFont(QStringLiteral("Verdana"));
    l.bodyFont.setPointSizeF(9);
    l.headFont = l.bodyFont;
    l.headFont.setBold(true);
    l.totalFont = l.headFont;
    l.titleFont = l.headFont;
    l.titleFont.setPointSizeF(12);
    const QFontMetrics bodyMetrics(l.bodyFont, device);
    const QFontMetrics boldMetrics(l.totalFont, device);

    // First pass: the dates covered, the totals, and the widest number and
    // date of each column, which its column must hold whole.
    QList<double> totals(m_columns.size(), 0.0);
    QList<int> widest(m_columns.size(), 0);
    QDate first, last;
    {
        TRecordReader reader(m_dataSet, fields);
        for (int c = 0; c < reader.columnCount(); ++c) {
            const TFieldType type = reader.columnType(c);
            l.numeric << (type == TFieldType::Float);
            l.wraps << (type == TFieldType::String);
        }
        while (reader.next()) {
            for (int c = 0; c < reader.columnCount(); ++c) {
                const QVariant v = reader.value(c);
                if (l.wraps.at(c) || !v.isValid())
                    continue;
                widest[c] = std::max(widest.at(c), bodyMetrics.horizontalAdvance(cellText(v)));
                if (l.numeric.at(c)) {
                    totals[c] += v.toDouble();
                } else if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) {
                    const QDate d = v.toDate();
                    first = first.isValid() ? std::min(first, d) : d;
                    last = last.isValid() ? std::max(last, d) : d;
                }
            }
        }
    }
    l.period = first.isValid() ? QStringLiteral("All dates: %1 to %2")
                                     .arg(FieldText::formatDate(first, FormatSettings()),
                                          FieldText::formatDate(last, FormatSettings()))
                               : QStringLiteral("No records");
    QStringList totalTexts;
    for (int c = 0; c < m_columns.size(); ++c) {
        totalTexts << (l.numeric.at(c) ? FieldText::formatGeneral(totals.at(c), FormatSettings()) : QString());
        if (l.numeric.at(c))
            widest[c] = std::max(widest.at(c), boldMetrics.horizontalAdvance(totalTexts.at(c)));
    }
    if (!totalTexts.isEmpty())
        totalTexts[0] = QStringLiteral("Total");
    layOutColumns(l, widest, titles);

    const QFontMetrics titleMetrics(l.titleFont, device);
    l.titleHeight = 2 * titleMetrics.height() + titleMetrics.height() / 2;
    l.headerBottom = l.page.top() + l.titleHeight + l.rowHeight(l.headFont, titles);
    l.bodyBottom = l.page.bottom() - bodyMetrics.height() * 2;

    // Second pass, now that the columns are known: the records that open
    // each page after the first. A record that does not fit goes whole to
    // the next page, and so do the totals.
    QList<qint64> pageStarts;
    qint64 records = 0;
    int y = l.headerBottom;
    {
        TRecordReader reader(m_dataSet, fields);
        while (reader.next()) {
            QStringList texts;
            for (int c = 0; c < reader.columnCount(); ++c)
                texts << cellText(reader.value(c));
            const int h = l.rowHeight(l.bodyFont, texts);
            if (y + h > l.bodyBottom && y > l.headerBottom) {
                pageStarts << records;
                y = l.headerBottom;
            }
            y += h;
            ++records;
        }
    }
    const int totalHeight = l.rowHeight(l.totalFont, totalTexts);
    if (y + totalHeight > l.bodyBottom && y > l.headerBottom)
        pageStarts << records;
    m_pages = int(pageStarts.size()) + 1;

    // Last pass: the pages. Should another desk have changed the records
    // meanwhile, a record that no longer fits still goes to a new page (and
    // a figure wider than its column meanwhile prints whole, past its left
    // edge, rather than lose a digit).
    QPainter p;
    if (!p.begin(device))
        throw EDatabaseError(QStringLiteral("The statement cannot be printed: the printer or file is not ready"));
    int page = 1;
    const auto nextPage = [&] {
        device->newPage();
        paintHeader(p, l, ++page, std::max(m_pages, page));
        y = l.headerBottom;
    };
    paintHeader(p, l, page, m_pages);
    TRecordReader reader(m_dataSet, fields);
    y = l.headerBottom;
    qint64 record = 0;
    while (reader.next()) {
        QStringList texts;
        for (int c = 0; c < reader.columnCount(); ++c)
            texts << cellText(reader.value(c));
        const int h = l.rowHeight(l.bodyFont, texts);
        if ((page - 1 < pageStarts.size() && record == pageStarts.at(page - 1)) ||
            (y + h > l.bodyBottom && y > l.headerBottom))
            nextPage();
        p.setFont(l.bodyFont);
        l.paintRow(p, y, h, texts);
        y += h;
        ++record;
    }
    if (page < m_pages || (y + totalHeight > l.bodyBottom && y > l.headerBottom))
        nextPage();
    p.drawLine(l.page.left(), y, l.page.right(), y);
    p.setFont(l.totalFont);
    l.paintRow(p, y, totalHeight, totalTexts);
    p.end();
    m_pages = page;
}

// The columns share the page's width as the grid shares its own, except
// that a column of numbers or dates is at least as wide as its widest text
// and its title's longest word: what it needs more is taken from the text
// columns, in proportion to their widths, which wrap their text instead.
void TStatementPrint::layOutColumns(Layout &l, const QList<int> &widest, const QStringList &titles) const
{
    int chars = 0;
    for (const Column &c : m_columns)
        chars += std::max(1, c.width);
    QList<int> widths;
    for (const Column &c : m_columns)
        widths << l.page.width() * std::max(1, c.width) / std::max(1, chars);

    const QFontMetrics headMetrics(l.headFont, l.device);
    const int leastText = 4 * QFontMetrics(l.bodyFont, l.device).horizontalAdvance(QLatin1Char('M')) + 2 * l.pad;
    int needed = 0;     // what the number and date columns need beyond their share
    int spare = 0;      // what the text columns can give
    for (int c = 0; c < widths.size(); ++c) {
        if (l.wraps.at(c)) {
            spare += std::max(0, widths.at(c) - leastText);
            continue;
        }
        int titleWord = 0;
        for (const QString &word : titles.at(c).split(QLatin1Char(' ')))
            titleWord = std::max(titleWord, headMetrics.horizontalAdvance(word));
        const int want = std::max(widest.at(c), titleWord) + 2 * l.pad + 1;
        if (want > widths.at(c)) {
            needed += want - widths.at(c);
            widths[c] = want;
        }
    }
    const int taken = std::min(needed, spare);
    if (taken > 0) {
        int given = 0;
        int lastText = -1;
        for (int c = 0; c < widths.size(); ++c) {
            if (!l.wraps.at(c))
                continue;
            const int share = int(qint64(taken) * std::max(0, widths.at(c) - leastText) / std::max(1, spare));
            widths[c] -= share;
            given += share;
            lastText = c;
        }
        if (lastText >= 0)
            widths[lastText] -= taken - given;
    }
    int x = l.page.left();
    for (int w : std::as_const(widths)) {
        l.left << x;
        l.width << w;
        x += w;
    }
}
