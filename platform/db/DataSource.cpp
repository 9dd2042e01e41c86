/*
 * Relays the events of one dataset as Qt signals and carries edit and commit requests the other
 * way. setDataset() attaches to the dataset, which then reaches listeners through deliver().
 * Disabling stops the signals but keeps the attachment.
 */
#include "DataSource.h"

#include "Dataset.h"

namespace db {

DataSource::DataSource(Dataset *dataset, QObject *parent) : QObject(parent)
{
    qRegisterMetaType<db::Field *>();
    setDataset(dataset);
}

DataSource::~DataSource()
{
    if (m_dataset)
        m_dataset->detach(this);
}

void DataSource::setDataset(Dataset *dataset)
{
    if (dataset == m_dataset)
        return;
    if (m_dataset)
        m_dataset->detach(this);
    m_dataset = dataset;
    if (m_dataset)
        m_dataset->attach(this);
    if (m_enabled)
        Q_EMIT dataSetChanged();
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // deliver() drops events while disabled and keeps none, so one full change signal stands in
    // for whatever was missed.
    if (m_enabled && (!m_dataset || !m_dataset->controlsDisabled()))
        Q_EMIT dataSetChanged();
}

bool DataSource::edit()
{
    if (!m_dataset || !m_dataset->isActive())
        return false;
    if (!m_dataset->isEditing() && m_autoEdit && m_dataset->canModify())
        m_dataset->edit();
    // Asks the dataset again instead of assuming that edit() took effect; without auto-edit this
    // is true only if editing had already begun.
    return m_dataset->isEditing();
}

void DataSource::addRecordUpdater(QObject *owner, std::function<void()> commit)
{
    m_updaters.push_back({owner, std::move(commit)});
}

void DataSource::updateRecord()
{
    std::erase_if(m_updaters, [](const RecordUpdater &updater) { return updater.owner.isNull(); });
    const std::vector<RecordUpdater> updaters = m_updaters; // a commit may bind more
    for (const RecordUpdater &updater : updaters) {
        // Checked again because an earlier commit in this loop may have destroyed the owner. An
        // updater added during the loop first runs at the next call.
        if (updater.owner)
            updater.commit();
    }
}

void DataSource::deliver(const DatasetEvent &event)
{
    if (!m_enabled)
        return;
    switch (event.kind) {
    case DatasetEvent::DataSetChanged:
        Q_EMIT dataSetChanged();
        break;
    case DatasetEvent::RecordChanged:
        Q_EMIT recordChanged(event.row);
        break;
    case DatasetEvent::RowInserted:
        Q_EMIT rowInserted(event.row);
        break;
    case DatasetEvent::RowRemoved:
        Q_EMIT rowRemoved(event.row);
        break;
    case DatasetEvent::Scrolled:
        Q_EMIT scrolled(event.row);
        break;
    case DatasetEvent::StateChanged:
        Q_EMIT stateChanged();
        break;
    case DatasetEvent::FieldChanged:
        Q_EMIT fieldChanged(event.field);
        break;
    }
}

// Forgets the dataset without detaching from it, so the destructor and setDataset() will not call
// into an object that is gone.
void DataSource::datasetDestroyed()
{
    m_dataset = nullptr;
    if (m_enabled)
        Q_EMIT dataSetChanged();
}

} // namespace db
