#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class TwwDBGrid;
class QWidget;

// Room for the figures of one of the Summary's two lists: its number column
// widens to its widest figure (TwwCustomDBGrid::WidensToFigures), and the
// list widens with it, never narrower than laid out, its "View Details"
// link keeping its distance to the list's right edge, as far as the window
// has room before `limit` (an x in the list's parent: the period box beside
// the balances, the page's edge). Past that the list scrolls sideways. It
// belongs to the list.
class TSummaryListRoom : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TSummaryListRoom)

public:
    static void install(TwwDBGrid *list, QWidget *link, std::function<int()> limit);

    // Gives the list and its link their places for the columns it has now.
    void fit();

private:
    TSummaryListRoom(TwwDBGrid *list, QWidget *link, std::function<int()> limit);
    bool eventFilter(QObject *watched, QEvent *event) override;

    TwwDBGrid *m_list;
    QPointer<QWidget> m_link;
    std::function<int()> m_limit;
    int m_leastWidth;
    int m_gap;
    int m_linkWidth = -1;  // as laid out
};
