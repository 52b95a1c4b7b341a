/*
 * Paints a history cell by letting the style draw its panel, selection and focus frame with the
 * text removed, then drawing the text itself on one line, elided at the right.
 */
#include "THistoryDelegate.h"

#include <QApplication>
#include <QPainter>

THistoryDelegate::THistoryDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

THistoryDelegate::~THistoryDelegate() = default;

void THistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A copy, since option is const; initStyleOption fills in the text, font and alignment for
    // this index.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    // The panel, the selection and the focus frame, without the text.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty())
        return;
    // The focus frame's margin plus one pixel on each side keeps the text clear of the frame.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect r = opt.rect.adjusted(margin, 0, -margin, 0);
    // Disabled wins over everything; an enabled cell in an inactive window takes the Inactive
    // colours.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    // Saved and restored so that the font and pen do not carry over to the next cell.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
    painter->drawText(r, int(opt.displayAlignment) | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
    painter->restore();
}
