// Editing of a dataset: the edit buffer, post, cancel and delete, and the
// master-detail link.
#include "Dataset.h"

#include "DataSource.h"

#include <QDebug>
#include <algorithm>
#include <optional>

namespace db {

namespace {

bool sameStored(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.typeId() == b.typeId() && a == b;
}

int indexOfSlot(const std::vector<int> &rows, int slot)
{
    const auto it = std::find(rows.begin(), rows.end(), slot);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

} // namespace

void Dataset::writeCell(Field &field, const QVariant &value)
{
    if (m_probe != NoTarget) {
        if (!m_calculating || field.isData())
            fail(QStringLiteral("Поле %1 нельзя изменить при расчёте").arg(field.name()));
        cellsOf(m_probe)[field.index()] = value;
        return;
    }
    if (!field.isData())
        fail(QStringLiteral("Поле %1 вычисляется, его нельзя изменить").arg(field.name()));
    if (!isEditing())
        fail(QStringLiteral("Набор данных %1 не в режиме редактирования").arg(displayName()));
    m_buffer[size_t(field.index())] = value;
    m_modified = true;
    m_bufferStamp = 0;
    notify({DatasetEvent::FieldChanged, m_currentRow, &field});
}

void Dataset::copyBufferToSlot(int slot)
{
    QVariant *cells = m_store.row(slot);
    for (int column = 0; column < m_dataFieldCount; ++column)
        cells[column] = m_buffer[size_t(column)];
    for (int column = m_dataFieldCount; column < m_store.stride; ++column)
        cells[column] = QVariant();
    m_store.stamps[size_t(slot)] = 0;
}

void Dataset::edit()
{
    checkActive();
    if (isEditing())
        return;
    fetchAll(); // a saved row takes its place among all the rows
    if (m_rows.empty()) {
        insert();
        return;
    }
    if (!canModify())
        fail(QStringLiteral("Набор данных %1 только для чтения").arg(displayName()));
    if (beforeEdit)
        beforeEdit(*this);
    const int slot = m_rows[size_t(m_currentRow)];
    const QVariant *cells = m_store.row(slot);
    m_buffer.assign(cells, cells + m_store.stride);
    m_bufferStamp = 0;
    m_editSlot = slot;
    m_state = DatasetState::Edit;
    m_modified = false;
    notify({DatasetEvent::StateChanged});
}

void Dataset::insert()
{
    beginInsert(false);
}

void Dataset::append()
{
    beginInsert(true);
}

void Dataset::beginInsert(bool atEnd)
{
    checkActive();
    if (!canModify())
        fail(QStringLiteral("Набор данных %1 только для чтения").arg(displayName()));
    checkBrowseMode();
    fetchAll();
    if (beforeInsert)
        beforeInsert(*this);
    m_buffer.assign(size_t(m_store.stride), QVariant());
    m_bufferStamp = 0;
    m_editSlot = -1;
    m_insertRow = atEnd ? int(m_rows.size()) : std::max(m_currentRow, 0);
    if (hasMasterLink()) {
        // The new row belongs to the master's current row before any rule
        // sees it.
        const QVariantList key = masterKey();
        for (qsizetype i = 0; i < key.size() && i < m_detailFields.size(); ++i) {
            const Field &detail = fieldByName(m_detailFields[i]);
            m_buffer[size_t(detail.index())] = detail.toStorage(key[i]);
        }
    }
    m_state = DatasetState::Insert;
    try {
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        m_state = DatasetState::Browse;
        m_buffer.clear();
        m_modified = false;
        throw;
    }
    m_modified = false;
    notify({DatasetEvent::StateChanged});
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    const bool wasEdit = m_state == DatasetState::Edit;
    m_state = DatasetState::Browse;
    m_buffer.clear();
    m_editSlot = -1;
    m_modified = false;
    notify({DatasetEvent::StateChanged});
    if (wasEdit && m_currentRow >= 0)
        notify({DatasetEvent::RecordChanged, m_currentRow});
}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this);
    if (!isEditing())
        return; // the rule cancelled the change

    const bool inserting = m_state == DatasetState::Insert;
    const std::vector<QVariant> bufferBefore = m_buffer;
    const int rowBefore = m_currentRow;
    const quint64 loadsBefore = m_loadCount;
    const int editedSlot = m_editSlot;
    const int editedIndex = inserting ? -1 : indexOfSlot(m_rows, editedSlot);
    const qint64 editedId = inserting ? 0 : m_store.ids[size_t(editedSlot)];
    std::vector<QVariant> oldCells;
    int newSlot = -1;
    int postedRow = -1;
    bool moved = false;

    std::exception_ptr failure;
    try {
        // One statement is atomic by itself; a transaction (or a savepoint
        // inside the caller's) is needed only to bind the rule's writes to it.
        std::optional<Transaction> transaction;
        Database *db = database();
        if (db && afterPost)
            transaction.emplace(*db);
        if (inserting) {
            const qint64 id = writeInsert(m_buffer);
            newSlot = m_store.acquire();
            m_store.ids[size_t(newSlot)] = id;
            copyBufferToSlot(newSlot);
            const int count = int(m_rows.size());
            postedRow = m_orderKeys.empty() ? std::clamp(m_insertRow, 0, count) : sortedPosition(newSlot, -1);
            const int beforeSlot = postedRow < count ? m_rows[size_t(postedRow)] : -1;
            m_rows.insert(m_rows.begin() + postedRow, newSlot);
            slotInserted(newSlot, beforeSlot);
            if (m_seeking)
                m_pinnedId = id; // the new row stays loaded whatever the filter says
        } else {
            QVariant *cells = m_store.row(editedSlot);
            std::vector<int> changed;
            for (int column = 0; column < m_dataFieldCount; ++column) {
                if (!sameStored(cells[column], m_buffer[size_t(column)]))
                    changed.push_back(column);
            }
            writeUpdate(editedId, m_buffer, changed);
            oldCells.assign(cells, cells + m_store.stride);
            copyBufferToSlot(editedSlot);
            postedRow = editedIndex;
            const bool orderChanged = std::any_of(changed.begin(), changed.end(), [this](int column) {
                return std::any_of(m_orderKeys.begin(), m_orderKeys.end(),
                                   [column](const OrderKey &key) { return key.column == column; });
            });
            if (orderChanged && editedIndex >= 0) {
                m_rows.erase(m_rows.begin() + editedIndex);
                postedRow = sortedPosition(editedSlot, -1);
                m_rows.insert(m_rows.begin() + postedRow, editedSlot);
                moved = postedRow != editedIndex;
            }
        }
        m_state = DatasetState::Browse;
        m_buffer.clear();
        m_editSlot = -1;
        m_modified = false;
        m_currentRow = postedRow;
        m_bof = m_eof = false;
        m_keyIndexes.clear();
        ++m_dataVersion;
        if (afterPost)
            afterPost(*this);
        if (transaction)
            transaction->commit();
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // The transaction has rolled back; put the rows back as they were
        // and the buffer back into Edit/Insert, as if post had not run.
        m_keyIndexes.clear();
        ++m_dataVersion;
        const bool reloaded = m_loadCount != loadsBefore;
        if (reloaded) {
            loadAll();
            m_currentRow = m_rows.empty() ? -1 : std::clamp(rowBefore, 0, int(m_rows.size()) - 1);
            if (!inserting) {
                for (int i = 0; i < int(m_rows.size()); ++i) {
                    if (m_store.ids[size_t(m_rows[size_t(i)])] == editedId)
                        m_currentRow = i;
                }
            }
        } else {
            if (newSlot >= 0) {
                const int index = indexOfSlot(m_rows, newSlot);
                if (index >= 0)
                    m_rows.erase(m_rows.begin() + index);
                slotRemoved(newSlot);
                m_store.release(newSlot);
            }
            if (!oldCells.empty()) {
                std::copy(oldCells.begin(), oldCells.end(), m_store.row(editedSlot));
                m_store.stamps[size_t(editedSlot)] = 0;
                const int index = indexOfSlot(m_rows, editedSlot);
                if (index >= 0 && editedIndex >= 0 && index != editedIndex) {
                    m_rows.erase(m_rows.begin() + index);
                    m_rows.insert(m_rows.begin() + editedIndex, editedSlot);
                }
            }
            m_currentRow = rowBefore;
        }
        const bool rowFound =
            inserting || (m_currentRow >= 0 && m_store.ids[size_t(m_rows[size_t(m_currentRow)])] == editedId);
        m_state = rowFound ? (inserting ? DatasetState::Insert : DatasetState::Edit) : DatasetState::Browse;
        m_buffer = rowFound ? bufferBefore : std::vector<QVariant>();
        m_editSlot = rowFound && !inserting ? m_rows[size_t(m_currentRow)] : -1;
        m_modified = rowFound;
        m_bufferStamp = 0;
        if (reloaded)
            notify({DatasetEvent::DataSetChanged});
        try {
            std::rethrow_exception(failure);
        } catch (const SilentAbort &) {
            throw;
        } catch (const std::exception &error) {
            PostErrorAction action = PostErrorAction::Fail;
            if (onPostError)
                action = onPostError(*this, error);
            if (action == PostErrorAction::Abort)
                throw SilentAbort();
            throw;
        }
    }

    if (m_loadCount != loadsBefore) {
        notify({DatasetEvent::DataSetChanged});
    } else if (inserting) {
        notify({DatasetEvent::RowInserted, postedRow});
    } else if (moved) {
        notify({DatasetEvent::DataSetChanged});
    } else {
        notify({DatasetEvent::RecordChanged, postedRow});
    }
    notify({DatasetEvent::StateChanged});
    if (m_currentRow != rowBefore || inserting)
        notify({DatasetEvent::Scrolled, m_currentRow});
}

void Dataset::deleteRecord()
{
    checkActive();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (m_rows.empty() || m_currentRow < 0)
        fail(QStringLiteral("Набор данных %1 пуст").arg(displayName()));
    fetchAll();
    if (!canModify())
        fail(QStringLiteral("Набор данных %1 только для чтения").arg(displayName()));
    if (beforeDelete)
        beforeDelete(*this);
    if (m_state == DatasetState::Edit) {
        m_state = DatasetState::Browse;
        m_buffer.clear();
        m_editSlot = -1;
        m_modified = false;
    }
    const int row = m_currentRow;
    const int slot = m_rows[size_t(row)];
    const quint64 loadsBefore = m_loadCount;
    std::exception_ptr failure;
    try {
        std::optional<Transaction> transaction;
        Database *db = database();
        if (db && afterDelete)
            transaction.emplace(*db);
        writeDelete(m_store.ids[size_t(slot)]);
        m_rows.erase(m_rows.begin() + row);
        m_currentRow = m_rows.empty() ? -1 : std::min(row, int(m_rows.size()) - 1);
        m_bof = m_eof = m_rows.empty();
        m_keyIndexes.clear();
        ++m_dataVersion;
        if (afterDelete)
            afterDelete(*this);
        if (transaction)
            transaction->commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_keyIndexes.clear();
        ++m_dataVersion;
        if (m_loadCount != loadsBefore) {
            loadAll();
            m_currentRow = m_rows.empty() ? -1 : std::clamp(row, 0, int(m_rows.size()) - 1);
            notify({DatasetEvent::DataSetChanged});
        } else {
            if (indexOfSlot(m_rows, slot) < 0)
                m_rows.insert(m_rows.begin() + std::min(row, int(m_rows.size())), slot);
            m_currentRow = row;
        }
        m_bof = m_eof = m_rows.empty();
        std::rethrow_exception(failure);
    }
    if (m_loadCount == loadsBefore) {
        slotRemoved(slot);
        m_store.release(slot);
        notify({DatasetEvent::RowRemoved, row});
    } else {
        notify({DatasetEvent::DataSetChanged});
    }
    notify({DatasetEvent::Scrolled, m_currentRow});
    if (afterScroll)
        afterScroll(*this);
}

// ------------------------------------------------------------ master-detail

void Dataset::setMasterSource(DataSource *master, const QString &masterFields, const QString &detailFields)
{
    for (const auto &connection : m_masterConnections)
        QObject::disconnect(connection);
    m_masterConnections.clear();
    const QStringList masters = splitFieldList(masterFields);
    const QStringList details = splitFieldList(detailFields);
    if (master && (masters.isEmpty() || masters.size() != details.size()))
        fail(QStringLiteral("Связь %1 с главным набором: поля не совпадают по числу").arg(displayName()));
    m_master = master;
    m_masterFields = master ? masters : QStringList();
    m_detailFields = master ? details : QStringList();
    if (master) {
        auto follow = [this] { masterChanged(); };
        m_masterConnections.push_back(QObject::connect(master, &DataSource::dataSetChanged, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::recordChanged, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::rowInserted, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::rowRemoved, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::scrolled, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::stateChanged, master, follow));
    }
    if (isActive()) {
        m_linkedKey = {QStringLiteral("\x01unlinked")};
        masterChanged();
    }
}

QVariantList Dataset::masterKey() const
{
    if (!m_master)
        return {};
    const Dataset *master = m_master->dataset();
    if (!master || !master->isActive())
        return {};
    QVariantList key;
    for (const QString &name : m_masterFields) {
        const Field *field = master->findField(name);
        if (!field)
            return {};
        const QVariant &value = master->readCell(*field);
        if (!value.isValid())
            return {};
        key.append(value);
    }
    return key;
}

void Dataset::masterChanged()
{
    if (!isActive() || !hasMasterLink())
        return;
    const QVariantList key = masterKey();
    if (key == m_linkedKey)
        return;
    try {
        checkBrowseMode();
        loadAll();
        rowsReplaced();
    } catch (const std::exception &error) {
        // A signal cannot carry the error to a command; the detail keeps its
        // rows and says why.
        qWarning("%s does not follow its master: %s", qPrintable(displayName()), error.what());
    }
}

} // namespace db
