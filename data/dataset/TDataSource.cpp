/*
 * Ties one dataset to its links. It keeps the dataset's list of sources in step and has the
 * dataset recompute its buffer capacity whenever a source or link joins or leaves. It forwards
 * each dataset event to every link, and after a state event it also emits StateChanged.
 */
#include "TDataSource.h"

#include "TDataSet.h"

TDataSource::TDataSource(QObject *owner, TDataSet *dataSet) : QObject(owner)
{
    setDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    setDataSet(nullptr);
    // The source leaves the dataset first, then each link loses its source and works out again
    // whether it is active; the loop walks a copy of the list.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *l : links) {
        l->m_dataSource = nullptr;
        l->updateActive();
    }
}

void TDataSource::setDataSet(TDataSet *dataSet)
{
    // Setting the same dataset again does nothing, so this source never appears twice in the
    // dataset's list.
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_dataSources.removeOne(this);
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->m_dataSources.append(this);
        m_dataSet->updateBufferCapacity();
    }
    const QList<TDataLink *> links = m_links;
    for (TDataLink *l : links)
        l->updateActive();
}

TDataSetState TDataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit()
{
    if (m_autoEdit && m_dataSet && m_dataSet->State() == TDataSetState::dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::addLink(TDataLink *link)
{
    m_links.append(link);
    if (m_dataSet)
        m_dataSet->updateBufferCapacity();
}

void TDataSource::removeLink(TDataLink *link)
{
    m_links.removeOne(link);
    if (m_dataSet)
        m_dataSet->updateBufferCapacity();
}

void TDataSource::dataEvent(TDataEvent event, qintptr info)
{
    // The loop walks a copy, and the contains check skips any link that an earlier link's handling
    // removed, so a detached link receives no more events.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *l : links)
        if (m_links.contains(l))
            l->dataEvent(event, info);
    if (event == TDataEvent::UpdateState)
        Q_EMIT StateChanged();
}
