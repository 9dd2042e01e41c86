// Editing of a dataset: the edit buffer, post, cancel and delete, and the
// master-detail link.
#include "Dataset.h"

#include "DataSource.h"

#include <QDebug>
#include <algorithm>
#include <optional>

namespace db {

namespace {

// Two nulls count as the same and a null never equals a value. The type is compared as well,
// because QVariant's own comparison finds an integer 1 and a real 1.0 equal, and such a change
// would then not be written.
bool sameStored(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.typeId() == b.typeId() && a == b;
}

// Searches from the top for the position that holds a slot, -1 when no row does. A slot is the
// row's place in the store and keeps its number when rows are inserted, removed or sorted around
// it; a position does not.
int indexOfSlot(const std::vector<int> &rows, int slot)
{
    const auto it = std::find(rows.begin(), rows.end(), slot);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

} // namespace

// Serves two callers: a calculation running for the row in m_probe, whose values go straight to
// that row's cells, and normal editing, whose values go to the buffer and reach the store only
// with post.
void Dataset::writeCell(Field &field, const QVariant &value)
{
    // While a row is probed only calculated and lookup fields may be set, and only inside
    // ensureCalculated; a stored field changed here would bypass the buffer and never be written
    // to the database.
    if (m_probe != NoTarget) {
        if (!m_calculating || field.isData())
            fail(QStringLiteral("Поле %1 нельзя изменить при расчёте").arg(field.name()));
        writeCellAt(m_probe, field.index(), value);
        return;
    }
    if (!field.isData())
        fail(QStringLiteral("Поле %1 вычисляется, его нельзя изменить").arg(field.name()));
    if (!isEditing())
        fail(QStringLiteral("Набор данных %1 не в режиме редактирования").arg(displayName()));
    m_buffer[size_t(field.index())] = value;
    m_modified = true;
    // Calculated fields may depend on the value just written; clearing the stamp makes the next
    // read of one work them out afresh.
    m_bufferStamp = 0;
    notify({DatasetEvent::FieldChanged, m_currentRow, &field});
}

// Moves only the stored columns. The calculated ones are emptied and the stamp is cleared, so that
// ensureCalculated fills them from the new values at the next read.
void Dataset::copyBufferToSlot(int slot)
{
    for (int column = 0; column < m_dataFieldCount; ++column)
        m_store.setValue(slot, column, m_buffer[size_t(column)]);
    for (int column = m_dataFieldCount; column < m_store.columnCount(); ++column)
        m_store.clearCell(slot, column);
    m_store.stamps[size_t(slot)] = 0;
}

// Copies the raw cells, calculated columns included, without going through readCellAt, so that
// taking a copy never starts a calculation.
std::vector<QVariant> Dataset::cellsOfSlot(int slot) const
{
    std::vector<QVariant> cells(size_t(m_store.columnCount()));
    for (int column = 0; column < m_store.columnCount(); ++column)
        cells[size_t(column)] = m_store.value(slot, column);
    return cells;
}

void Dataset::edit()
{
    checkActive();
    if (isEditing())
        return;
    // Must come before fetchAll: that would refresh stale rows too, but without checking that the
    // current row is still the record with the same key.
    freshenForWrite();
    fetchAll(); // a saved row takes its place among all the rows
    if (m_rows.empty()) {
        insert();
        return;
    }
    if (!canModify())
        fail(QStringLiteral("Набор данных %1 только для чтения").arg(displayName()));
    if (beforeEdit)
        beforeEdit(*this);
    // Looked up only after beforeEdit has run, so the buffer is filled from the row that is
    // current once the rule is done.
    const int slot = m_rows[size_t(m_currentRow)];
    m_buffer = cellsOfSlot(slot);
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

// Prepares an empty buffer and leaves m_rows alone; the new record gets a slot and a position only
// in writeInsertedRow, so cancelling has no row to remove.
void Dataset::beginInsert(bool atEnd)
{
    checkActive();
    if (!canModify())
        fail(QStringLiteral("Набор данных %1 только для чтения").arg(displayName()));
    checkBrowseMode();
    fetchAll();
    if (beforeInsert)
        beforeInsert(*this);
    // The buffer needs a cell for every column, calculated ones too: readCellAt treats a buffer of
    // another size as having no values.
    m_buffer.assign(size_t(m_store.columnCount()), QVariant());
    m_bufferStamp = 0;
    m_editSlot = -1;
    // With five rows and current row 2, insert aims at position 2 and append at 5; with no current
    // row insert aims at 0. The position counts only when the dataset has no order keys.
    m_insertRow = atEnd ? int(m_rows.size()) : std::max(m_currentRow, 0);
    if (hasMasterLink()) {
        // The new row belongs to the master's current row before any rule
        // sees it.
        const QVariantList key = masterKey();
        // masterKey gives an empty list when the master is closed or one of its key fields is
        // null; the loop then does nothing and the link fields stay null.
        for (qsizetype i = 0; i < key.size() && i < m_detailFields.size(); ++i) {
            const Field &detail = fieldByName(m_detailFields[i]);
            m_buffer[size_t(detail.index())] = detail.toStorage(key[i]);
        }
    }
    // Set before onNewRecord, since writeCell refuses values outside editing and the rule is there
    // to fill in defaults.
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
    // Defaults from the link and from the rule do not count as changes made to the record.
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
    // In Edit state storedValueAt showed the buffer for this row; now the store's values show
    // again, so the row must be redrawn.
    if (wasEdit && m_currentRow >= 0)
        notify({DatasetEvent::RecordChanged, m_currentRow});
}

// What a post needs to put the rows and the buffer back as they were when
// its write or its afterPost rule fails.
struct Dataset::PostUndo {
    bool inserting = false;
    std::vector<QVariant> buffer;
    int row = -1;
    // m_loadCount before the write. A different count later means a rule reloaded the rows, and
    // the slots and positions kept here no longer apply.
    quint64 loads = 0;
    int editedSlot = -1;
    int editedIndex = -1;
    // The only mark of the edited record that still finds it after a reload.
    qint64 editedId = 0;
    std::vector<QVariant> oldCells; // the edited slot before the post
    // Stays -1 until the database has accepted the insert and a slot is taken, so undoPost knows
    // whether there is one to give back.
    int newSlot = -1;
};

void Dataset::updateRecord()
{
    if (!isEditing())
        return;
    // Also while controls are disabled: what was typed is never dropped.
    const std::vector<DataSource *> sources = m_sources;
    // Walks a copy, because a source's updateRecord may attach or detach sources; one that has
    // left m_sources meanwhile is skipped rather than called.
    for (DataSource *source : sources) {
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            source->updateRecord();
    }
}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    // Brings in what is still being typed before beforePost looks at the buffer. Both steps may
    // end the editing, hence the check after each.
    updateRecord();
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this);
    if (!isEditing())
        return; // the rule cancelled the change

    // Taken after beforePost, so a failed post gives back the buffer with the rule's changes in
    // it.
    PostUndo undo;
    undo.inserting = m_state == DatasetState::Insert;
    undo.buffer = m_buffer;
    undo.row = m_currentRow;
    undo.loads = m_loadCount;
    undo.editedSlot = m_editSlot;
    undo.editedIndex = undo.inserting ? -1 : indexOfSlot(m_rows, m_editSlot);
    undo.editedId = undo.inserting ? 0 : m_store.ids[size_t(m_editSlot)];
    int postedRow = -1;
    bool moved = false;

    // The failure is kept and handled below the try block: the transaction lives inside it, so it
    // has ended before undoPost may read the rows from the database again.
    std::exception_ptr failure;
    try {
        // One statement is atomic by itself; a transaction (or a savepoint
        // inside the caller's) is needed only to bind the rule's writes to it.
        std::optional<Transaction> transaction;
        Database *db = database();
        if (db && afterPost)
            transaction.emplace(*db);
        postedRow = undo.inserting ? writeInsertedRow(undo) : writeEditedRow(undo, moved);
        // The dataset is back in Browse on the posted row before afterPost runs, so the rule reads
        // the stored record and not the buffer.
        m_state = DatasetState::Browse;
        m_buffer.clear();
        m_editSlot = -1;
        m_modified = false;
        m_currentRow = postedRow;
        m_bof = m_eof = false;
        m_keyIndexes.clear();
        // Key indexes are rebuilt when this number changes, and datasets that look up values here
        // include it in their calculation stamp, so their lookup fields are worked out again.
        ++m_dataVersion;
        if (afterPost)
            afterPost(*this);
        if (transaction)
            transaction->commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        undoPost(undo);
        rethrowPostFailure(failure);
    }

    // If a rule reloaded the rows, postedRow may point at another record, so everything is
    // announced as changed. A row moved by the sort also needs the full notice, as more than one
    // position shows something else.
    if (m_loadCount != undo.loads) {
        notify({DatasetEvent::DataSetChanged});
    } else if (undo.inserting) {
        notify({DatasetEvent::RowInserted, postedRow});
    } else if (moved) {
        notify({DatasetEvent::DataSetChanged});
    } else {
        notify({DatasetEvent::RecordChanged, postedRow});
    }
    notify({DatasetEvent::StateChanged});
    // An insert always reports a scroll: a record inserted at the current position 2 leaves the
    // number at 2 but makes another record current.
    if (m_currentRow != undo.row || undo.inserting)
        notify({DatasetEvent::Scrolled, m_currentRow});
}

// Writes to the database first; if that fails, no slot has been taken and m_rows is untouched.
int Dataset::writeInsertedRow(PostUndo &undo)
{
    const qint64 id = writeInsert(m_buffer);
    undo.newSlot = m_store.acquire();
    m_store.ids[size_t(undo.newSlot)] = id;
    copyBufferToSlot(undo.newSlot);
    const int count = int(m_rows.size());
    const int row =
        m_orderKeys.empty() ? std::clamp(m_insertRow, 0, count) : sortedPosition(undo.newSlot, -1);
    // The slot that will follow the new row, or -1 when the row goes to the end; read before the
    // insertion shifts the positions.
    const int beforeSlot = row < count ? m_rows[size_t(row)] : -1;
    m_rows.insert(m_rows.begin() + row, undo.newSlot);
    slotInserted(undo.newSlot, beforeSlot);
    if (m_seeking)
        m_pinnedId = id; // the new row stays loaded whatever the filter says
    return row;
}

// Passes on only the columns whose stored value differs, then updates the slot in place and moves
// the row if one of those columns is an order key. Returns the row's final position.
int Dataset::writeEditedRow(PostUndo &undo, bool &moved)
{
    const int slot = undo.editedSlot;
    std::vector<int> changed;
    for (int column = 0; column < m_dataFieldCount; ++column) {
        if (!sameStored(m_store.value(slot, column), m_buffer[size_t(column)]))
            changed.push_back(column);
    }
    writeUpdate(undo.editedId, m_buffer, changed);
    // Kept only once the update has succeeded; while it is empty undoPost leaves the slot's cells
    // alone.
    undo.oldCells = cellsOfSlot(slot);
    copyBufferToSlot(slot);
    const bool orderChanged = std::any_of(changed.begin(), changed.end(), [this](int column) {
        return std::any_of(m_orderKeys.begin(), m_orderKeys.end(),
                           [column](const OrderKey &key) { return key.column == column; });
    });
    if (!orderChanged || undo.editedIndex < 0)
        return undo.editedIndex;
    // The row is taken out before its place is sought, so the result counts among the other rows.
    // With A, B, C, D and B now sorting last, A, C, D remain, the position is 3 and moved becomes
    // true; if it comes back to 1, moved stays false.
    m_rows.erase(m_rows.begin() + undo.editedIndex);
    const int row = sortedPosition(slot, -1);
    m_rows.insert(m_rows.begin() + row, slot);
    moved = row != undo.editedIndex;
    return row;
}

void Dataset::undoPost(const PostUndo &undo)
{
    // The transaction has rolled back; put the rows back as they were and
    // the buffer back into Edit/Insert, as if post had not run.
    m_keyIndexes.clear();
    ++m_dataVersion;
    // After a reload the old slots mean nothing, so the rows are loaded again and the edited
    // record is found by id; otherwise the changes to m_rows and the store are reversed one by
    // one.
    const bool reloaded = m_loadCount != undo.loads;
    if (reloaded) {
        loadAll();
        m_currentRow = m_rows.empty() ? -1 : std::clamp(undo.row, 0, int(m_rows.size()) - 1);
        if (!undo.inserting) {
            for (int i = 0; i < int(m_rows.size()); ++i) {
                if (m_store.ids[size_t(m_rows[size_t(i)])] == undo.editedId)
                    m_currentRow = i;
            }
        }
    } else {
        if (undo.newSlot >= 0) {
            const int index = indexOfSlot(m_rows, undo.newSlot);
            if (index >= 0)
                m_rows.erase(m_rows.begin() + index);
            slotRemoved(undo.newSlot);
            m_store.release(undo.newSlot);
        }
        if (!undo.oldCells.empty()) {
            for (int column = 0; column < int(undo.oldCells.size()); ++column)
                m_store.setValue(undo.editedSlot, column, undo.oldCells[size_t(column)]);
            m_store.stamps[size_t(undo.editedSlot)] = 0;
            // The row may have been moved by the sort; it goes back to the position it had before
            // the post.
            const int index = indexOfSlot(m_rows, undo.editedSlot);
            if (index >= 0 && undo.editedIndex >= 0 && index != undo.editedIndex) {
                m_rows.erase(m_rows.begin() + index);
                m_rows.insert(m_rows.begin() + undo.editedIndex, undo.editedSlot);
            }
        }
        m_currentRow = undo.row;
    }
    // An insert can always be resumed from its buffer. An edit can be resumed only if its record
    // is still there; otherwise the dataset falls back to Browse without the buffer.
    const bool rowFound =
        undo.inserting ||
        (m_currentRow >= 0 && m_store.ids[size_t(m_rows[size_t(m_currentRow)])] == undo.editedId);
    m_state = rowFound ? (undo.inserting ? DatasetState::Insert : DatasetState::Edit) : DatasetState::Browse;
    m_buffer = rowFound ? undo.buffer : std::vector<QVariant>();
    m_editSlot = rowFound && !undo.inserting ? m_rows[size_t(m_currentRow)] : -1;
    m_modified = rowFound;
    m_bufferStamp = 0;
    if (reloaded)
        notify({DatasetEvent::DataSetChanged});
}

// Must be given a held exception. SilentAbort passes through without asking onPostError; for other
// errors the handler may turn the failure into a SilentAbort, and without a handler the original
// error goes on.
void Dataset::rethrowPostFailure(const std::exception_ptr &failure)
{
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

void Dataset::deleteRecord()
{
    checkActive();
    // The new record is not in the database yet, so deleting it only means dropping the buffer.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (m_rows.empty() || m_currentRow < 0)
        fail(QStringLiteral("Набор данных %1 пуст").arg(displayName()));
    freshenForWrite();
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
        // The row below moves up and becomes current; after deleting the last one, position 4 of
        // five, the current row becomes 3, and -1 when none are left.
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
            // The error may have come before or after the row left m_rows; it is put back only if
            // it is gone. Its slot has not been released yet, so the cells are still there.
            if (indexOfSlot(m_rows, slot) < 0)
                m_rows.insert(m_rows.begin() + std::min(row, int(m_rows.size())), slot);
            m_currentRow = row;
        }
        m_bof = m_eof = m_rows.empty();
        std::rethrow_exception(failure);
    }
    // The slot is released only now that the delete can no longer fail, and only if no reload has
    // replaced the rows it belonged to.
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
        // All six signals lead to masterChanged, which compares keys first, so several signals for
        // one step of the master do not each reload the detail.
        auto follow = [this] { masterChanged(); };
        m_masterConnections.push_back(QObject::connect(master, &DataSource::dataSetChanged, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::recordChanged, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::rowInserted, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::rowRemoved, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::scrolled, master, follow));
        m_masterConnections.push_back(QObject::connect(master, &DataSource::stateChanged, master, follow));
    }
    if (isActive()) {
        // A made-up key that differs from an empty one, so a newly linked dataset is loaded again
        // even if the master has no key at the moment.
        m_linkedKey = {QStringLiteral("\x01unlinked")};
        masterChanged();
    }
}

// The key is whole or empty: a closed master, an unknown field or a single null gives an empty
// list. While the master is being edited readCell takes the values from its buffer.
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
    // Changes to other fields of the master leave the key as it was and must not cost a reload of
    // the detail.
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
