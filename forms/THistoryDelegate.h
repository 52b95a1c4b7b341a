#pragma once

#include <QStyledItemDelegate>

// Paints the History list's cells: the row's background and selection as the
// style draws them, then the cell's text on one line, cut short with an
// ellipsis where it does not fit. The style's own item painting lays each
// text out several times over (size, layout, eliding, drawing), which is
// most of what opening the window costs; a list of one-line texts needs
// none of that.
class THistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY(THistoryDelegate)

public:
    explicit THistoryDelegate(QObject *parent);
    ~THistoryDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
