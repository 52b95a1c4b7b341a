/*
 * Keeps one Summary list as wide as its columns need, no narrower than laid out and no wider than
 * the room before the limit, and moves its link to keep its gap to the list. install makes the
 * object as the list's child, so it is deleted with the list; it refits on every column resize and
 * on each resize of the list's parent.
 */
#include "TSummaryListRoom.h"

#include "TwwDBGrid.h"

#include <QEvent>

TSummaryListRoom::TSummaryListRoom(TwwDBGrid *list, QWidget *link, std::function<int()> limit)
    : QObject(list), m_list(list), m_link(link), m_limit(std::move(limit)), m_leastWidth(list->width()),
      m_gap(link->x() - (list->x() + list->width()))
{
}

void TSummaryListRoom::install(TwwDBGrid *list, QWidget *link, std::function<int()> limit)
{
    auto *room = new TSummaryListRoom(list, link, std::move(limit));
    list->setWidensToFigures(true);
    list->OnColumnsResized = [room](QObject *) { room->fit(); };
    // The window's edge moves with its size.
    if (list->parentWidget())
        list->parentWidget()->installEventFilter(room);
    room->fit();
}

void TSummaryListRoom::fit()
{
    // The link is held by QPointer: once it is deleted nothing is placed.
    if (!m_link)
        return;
    // The frame and the scroll bar around the columns; the link's text.
    const int around = m_list->width() - m_list->viewport()->width();
    const int linkText = m_link->sizeHint().width();
    // For example, list x 10, limit 400, link text 80, gap 12: most is 400 - 80 - 12 - 10 = 298,
    // unless the laid-out width is larger.
    const int most = std::max(m_leastWidth, m_limit() - linkText - m_gap - m_list->x());
    const int width = std::clamp(m_list->ColumnsWidth() + around, m_leastWidth, most);
    if (width != m_list->width())
        m_list->resize(width, m_list->height());
    // The link's box ends where its room does, holding its text whole.
    const int linkX = m_list->x() + width + m_gap;
    if (m_linkWidth < 0)
        m_linkWidth = m_link->width();
    // The link is never narrower than its text, and otherwise no wider than laid out nor past the
    // limit.
    m_link->setGeometry(linkX, m_link->y(), std::max(linkText, std::min(m_linkWidth, m_limit() - linkX)),
                        m_link->height());
}

bool TSummaryListRoom::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_list->parentWidget())
        fit();
    return QObject::eventFilter(watched, event);
}
