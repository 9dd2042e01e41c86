// A dataset's life: construction, its fields, opening, closing and reading
// afresh while keeping the position, the filter, and the notification of its
// data sources. Its cells, its navigation and its editing live beside it.
#include "Dataset.h"

#include "Collation.h"
#include "DataSource.h"
#include "ScopedRestore.h"
#include "SqlText.h"

#include <QDebug>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

namespace db {

namespace {

RowStore::Kind storeKindOf(const Field &field)
{
    if (!field.isData() || field.isUntyped())
        return RowStore::Kind::Variant;
    switch (field.type()) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::Boolean:
        return RowStore::Kind::Integer;
    case FieldType::Float:
        return RowStore::Kind::Real;
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::String:
    case FieldType::Memo:
        return RowStore::Kind::Text;
    case FieldType::Blob:
        return RowStore::Kind::Blob;
    }
    return RowStore::Kind::Variant;
}

} // namespace

// ------------------------------------------------------------- construction

Dataset::Dataset() = default;

Dataset::~Dataset()
{
    // No events here: handlers may refer to objects already gone. Code that
    // wants a pending edit saved closes the dataset first.
    for (const auto &connection : m_masterConnections)
        QObject::disconnect(connection);
    const std::vector<DataSource *> sources = m_sources;
    for (DataSource *source : sources)
        source->datasetDestroyed();
}

QString Dataset::displayName() const
{
    return m_name.isEmpty() ? QStringLiteral("без имени") : m_name;
}

void Dataset::fail(const QString &message) const
{
    throw DbError(message);
}

void Dataset::checkActive() const
{
    if (!isActive())
        fail(QStringLiteral("Набор данных %1 закрыт").arg(displayName()));
}

void Dataset::checkInactive(const char *what) const
{
    if (isActive())
        fail(QStringLiteral("Набор данных %1 открыт: %2 невозможно")
                 .arg(displayName(), QString::fromUtf8(what)));
}

// ------------------------------------------------------------------ fields

void Dataset::rebuildFieldIndex()
{
    static quint64 shapes = 0;
    m_fieldShape = ++shapes;
    m_fieldIndex.clear();
    m_exactFieldIndex.clear();
    m_nameHits.fill({});
    m_lookupSources.clear();
    for (int i = 0; i < int(m_fields.size()); ++i) {
        Field &field = *m_fields[size_t(i)];
        field.m_index = i;
        const QString key = field.name().toCaseFolded();
        if (!m_fieldIndex.contains(key))
            m_fieldIndex.insert(key, i);
        if (!m_exactFieldIndex.contains(field.name()))
            m_exactFieldIndex.insert(field.name(), m_fieldIndex.value(key));
        Dataset *source = field.m_lookup.dataset;
        if (field.kind() == FieldKind::Lookup && source &&
            std::find(m_lookupSources.begin(), m_lookupSources.end(), source) == m_lookupSources.end())
            m_lookupSources.push_back(source);
    }
    // Data fields keep cells of their type; calculated and lookup fields, and
    // query columns of no declared type, whatever they are given.
    std::vector<RowStore::Kind> kinds;
    kinds.reserve(m_fields.size());
    for (const auto &field : m_fields)
        kinds.push_back(storeKindOf(*field));
    m_store.setColumns(kinds);
}

void Dataset::defineDataFields(const QList<FieldDef> &fields, const std::vector<bool> &untyped)
{
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldDef &def = fields[i];
        std::unique_ptr<Field> field;
        for (auto &candidate : old) {
            if (candidate && candidate->isData() &&
                candidate->name().compare(def.name, Qt::CaseInsensitive) == 0) {
                field = std::move(candidate);
                field->m_def = def;
                break;
            }
        }
        if (!field)
            field = std::make_unique<Field>(*this, def, FieldKind::Data);
        field->m_untyped = size_t(i) < untyped.size() && untyped[size_t(i)];
        m_fields.push_back(std::move(field));
    }
    m_dataFieldCount = int(m_fields.size());
    for (auto &candidate : old) {
        if (candidate && !candidate->isData())
            m_fields.push_back(std::move(candidate));
    }
    rebuildFieldIndex();
}

Field *Dataset::findField(const QString &name) const
{
    // Two slots per address, the latest answer first: two names a rule asks
    // for in turn that share a slot are both kept.
    const size_t slot = nameSlot(name.constData());
    for (const size_t way : {slot, slot ^ 1}) {
        const NameHit &hit = m_nameHits[way];
        if (hit.text == name.constData() && hit.index >= 0 && size_t(hit.index) < m_fields.size() &&
            m_fields[size_t(hit.index)]->name() == name)
            return m_fields[size_t(hit.index)].get();
    }
    // Most callers spell a field as it was declared: no case folding then
    // (rules and calculated fields ask for fields per row).
    int index = m_exactFieldIndex.value(name, -1);
    if (index < 0)
        index = m_fieldIndex.value(name.toCaseFolded(), -1);
    if (index >= 0) {
        m_nameHits[slot ^ 1] = m_nameHits[slot];
        m_nameHits[slot] = {name.constData(), index};
    }
    return index < 0 ? nullptr : m_fields[size_t(index)].get();
}

Field &Dataset::fieldByName(const QString &name) const
{
    if (Field *field = findField(name))
        return *field;
    fail(QStringLiteral("Поле %1 не найдено в наборе данных %2").arg(name, displayName()));
}

Field &Dataset::addCalculatedField(const QString &name, FieldType type, int size)
{
    checkInactive("добавить поле");
    if (findField(name))
        fail(QStringLiteral("Поле %1 уже есть в наборе данных %2").arg(name, displayName()));
    m_fields.push_back(std::make_unique<Field>(*this, FieldDef{name, type, size}, FieldKind::Calculated));
    rebuildFieldIndex();
    return *m_fields.back();
}

Field &Dataset::addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                               Dataset &lookupDataset, const QString &lookupKeyFields,
                               const QString &resultField)
{
    checkInactive("добавить поле");
    if (findField(name))
        fail(QStringLiteral("Поле %1 уже есть в наборе данных %2").arg(name, displayName()));
    auto field = std::make_unique<Field>(*this, FieldDef{name, type, size}, FieldKind::Lookup);
    field->m_lookup.keyFields = splitFieldList(keyFields);
    field->m_lookup.dataset = &lookupDataset;
    field->m_lookup.lookupKeyFields = splitFieldList(lookupKeyFields);
    field->m_lookup.resultField = resultField;
    if (field->m_lookup.keyFields.size() != field->m_lookup.lookupKeyFields.size() ||
        field->m_lookup.keyFields.isEmpty())
        fail(QStringLiteral("Поле подстановки %1: ключи не совпадают по числу").arg(name));
    m_fields.push_back(std::move(field));
    rebuildFieldIndex();
    return *m_fields.back();
}

QList<int> Dataset::columnsOf(const QStringList &names) const
{
    QList<int> columns;
    columns.reserve(names.size());
    for (const QString &name : names)
        columns.append(fieldByName(name).index());
    return columns;
}

// --------------------------------------------------------------- life cycle

void Dataset::loadAll()
{
    m_keyIndexes.clear();
    ++m_dataVersion;
    ++m_loadCount;
    m_stale = false;
    if (hasMasterLink())
        m_linkedKey = masterKey();
    reloadRows();
    ++m_dataVersion;
    if (const Database *book = database())
        m_loadedVersion = book->versionOf(tablesRead());
}

bool Dataset::isOutdated() const
{
    const Database *book = database();
    return book && isActive() && book->versionOf(tablesRead()) != m_loadedVersion;
}

void Dataset::reloadRows()
{
    m_store.clear();
    m_rows.clear();
    m_recentPages.clear();
    m_unreadRows = 0;
    fetchRows();
}

bool Dataset::acceptFetched(int slot)
{
    if (!m_filtered || !onFilterRecord)
        return true;
    Restore<int> probe(m_probe, slot);
    return onFilterRecord(*this);
}

void Dataset::open()
{
    if (isActive())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    prepareFields();
    m_state = DatasetState::Browse;
    try {
        loadAll();
    } catch (...) {
        m_store.clear();
        m_rows.clear();
        m_unreadRows = 0;
        releaseResources();
        m_state = DatasetState::Inactive;
        throw;
    }
    m_currentRow = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    notify({DatasetEvent::DataSetChanged});
    notify({DatasetEvent::StateChanged});
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::close()
{
    if (!isActive())
        return;
    if (isEditing()) {
        if (m_postOnClose)
            post();
        else
            cancel();
    }
    if (beforeClose)
        beforeClose(*this);
    m_state = DatasetState::Inactive;
    m_stale = false;
    m_store.clear();
    m_rows.clear();
    m_unreadRows = 0;
    m_buffer.clear();
    m_editSlot = -1;
    m_modified = false;
    m_currentRow = -1;
    m_bof = m_eof = true;
    m_keyIndexes.clear();
    ++m_dataVersion;
    releaseResources();
    notify({DatasetEvent::DataSetChanged});
    notify({DatasetEvent::StateChanged});
}

void Dataset::pinCurrentRow()
{
    if (m_seeking && isActive() && m_currentRow >= 0 && m_currentRow < int(m_rows.size()))
        m_pinnedId = m_store.ids[size_t(slotAt(m_currentRow))];
}

bool Dataset::seekOutside(const QList<int> &columns, const QVariantList &wanted, bool caseSensitive)
{
    QVariantList stored;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!field(columns[i]).isData())
            return false;
        stored.append(field(columns[i]).toStorage(wanted[i]));
    }
    const qint64 id = seekKey(columns, stored, caseSensitive);
    if (id <= 0)
        return false;
    m_pinnedId = id;
    loadAll();
    fetchAll();
    int row = -1;
    for (int i = 0; i < int(m_rows.size()) && row < 0; ++i) {
        if (m_store.ids[size_t(m_rows[size_t(i)])] == id)
            row = i;
    }
    // The row may still fail the dataset's own filter rule.
    m_currentRow = row >= 0 ? row : (m_rows.empty() ? -1 : 0);
    m_bof = m_eof = m_rows.empty();
    notify({DatasetEvent::DataSetChanged});
    if (afterScroll)
        afterScroll(*this);
    if (row < 0)
        return false;
    m_bof = m_eof = false;
    return true;
}

void Dataset::reopen()
{
    pinCurrentRow();
    const Bookmark mark = isActive() ? bookmark() : Bookmark();
    const int row = m_currentRow;
    close();
    open();
    if (mark.isValid())
        restorePosition(mark, row);
}

void Dataset::refresh()
{
    reloadInPlace(nullptr);
}

void Dataset::reloadInPlace(const QSet<qint64> *written)
{
    checkActive();
    checkBrowseMode();
    pinCurrentRow();
    const Bookmark mark = bookmark();
    const int row = m_currentRow;
    // Read anew with nothing written since the loading (a second refresh
    // after the same save), the same rows come in the same order: what the
    // reading knew of them stays.
    const bool unwritten = !written && !isOutdated() && !m_stale;
    std::vector<qint64> ids = written || unwritten ? takeRowIds() : std::vector<qint64>();
    const quint64 before = m_dataVersion;
    loadAll();
    int added = -1;
    if (!ids.empty() && unwritten)
        giveRowIds(std::move(ids));
    else if (!ids.empty())
        added = carryRowIds(std::move(ids), *written);
    // Told while nothing changes the rows again (see rowAddedSince).
    m_rowAdded = {before, m_dataVersion, added};
    m_currentRow = -1;
    restorePosition(mark, row);
}

int Dataset::rowAddedSince(quint64 seen) const
{
    return m_rowAdded.row >= 0 && m_rowAdded.from == seen && m_rowAdded.to == m_dataVersion &&
                   m_rowAdded.row < int(m_rows.size())
               ? m_rowAdded.row
               : -1;
}

int Dataset::heldRowOfKey(const QVariantList &key) const
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const int slot = m_rows[size_t(i)];
        if (slot != NotRead && keyOfSlot(slot) == key)
            return i;
    }
    return -1;
}

void Dataset::refreshWithout(const QList<QVariantList> &keys)
{
    checkActive();
    checkBrowseMode();
    // Where the rows stood before the reading: the write made a partly read
    // dataset stale, but the rows it holds are still those of before.
    std::vector<int> gone;
    for (const QVariantList &key : keys) {
        const int row = heldRowOfKey(key);
        if (row >= 0 && std::find(gone.begin(), gone.end(), row) == gone.end())
            gone.push_back(row);
    }
    pinCurrentRow();
    const Bookmark mark = bookmark();
    const int before = int(m_rows.size());
    const int row = m_currentRow;
    std::vector<qint64> idsBefore = takeRowIds();
    loadAll();
    m_currentRow = -1;
    // Keys the selection never held (a transfer's partner on an account not
    // shown) are no rows of it; a key held but unread leaves a count that
    // does not match. Views take a row out at a cost that grows with all the
    // rows: beyond a few, reading them anew costs them less.
    if (gone.empty() || int(gone.size()) > RemovedRowsTold ||
        int(m_rows.size()) != before - int(gone.size())) {
        restorePosition(mark, row);
        return;
    }
    // The current row stays, or the next row takes the place of a gone one.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    if (idsBefore.size() == size_t(before)) {
        for (const int at : gone)
            idsBefore.erase(idsBefore.begin() + at);
        giveRowIds(std::move(idsBefore));
    }
    int current = row;
    for (const int at : gone) {
        if (current > at)
            --current;
    }
    m_currentRow = m_rows.empty() ? -1 : std::clamp(current, 0, int(m_rows.size()) - 1);
    m_bof = m_eof = m_rows.empty();
    for (const int at : gone)
        notify({DatasetEvent::RowRemoved, at});
    const bool moved = std::find(gone.begin(), gone.end(), row) != gone.end();
    notify({DatasetEvent::Scrolled, m_currentRow});
    if (moved && afterScroll)
        afterScroll(*this);
}

void Dataset::refreshAfter(const ChangeSet &changes)
{
    checkActive();
    checkBrowseMode();
    const QStringList tables = tablesRead();
    const Database *book = database();
    // The rows written since the loading are all known only when the first
    // write the changes tell of found the table as it was loaded, and no
    // transaction holds writes they do not tell of yet.
    const bool told = tables.size() == 1 && book && book->transactionDepth() == 0 &&
                      changes.versionBefore(tables.first()) == m_loadedVersion;
    const std::optional<QSet<qint64>> written =
        told ? changes.rowsOf(tables.first()) : std::optional<QSet<qint64>>();
    const bool byRows = written && !written->isEmpty() && !m_rows.empty() && !m_stale && m_pageRows == 0 &&
                        m_unreadRows == 0 && !hasMasterLink() && !m_seeking &&
                        !(m_filtered && onFilterRecord) && !m_orderKeys.empty();
    const bool heldWritten = byRows && std::any_of(m_rows.begin(), m_rows.end(), [&](int slot) {
                                 return written->contains(m_store.ids[size_t(slot)]);
                             });
    std::optional<std::vector<int>> added;
    if (byRows && !heldWritten)
        added = readRowsOf(*written);
    if (!added) {
        reloadInPlace(written && !written->isEmpty() ? &*written : nullptr);
        return;
    }
    // In the order the rows were made, so that a folder made before its
    // items is there when they come.
    std::sort(added->begin(), added->end(),
              [this](int a, int b) { return m_store.ids[size_t(a)] < m_store.ids[size_t(b)]; });
    for (const int slot : *added) {
        const int row = sortedPosition(slot, -1);
        const int beforeSlot = row < int(m_rows.size()) ? m_rows[size_t(row)] : -1;
        m_rows.insert(m_rows.begin() + row, slot);
        slotInserted(slot, beforeSlot);
        if (m_currentRow >= row)
            ++m_currentRow;
        m_keyIndexes.clear();
        ++m_dataVersion;
        notify({DatasetEvent::RowInserted, row});
    }
    m_loadedVersion = book->versionOf(tables);
    m_bof = m_eof = false;
    notify({DatasetEvent::Scrolled, m_currentRow});
}

int Dataset::rowOfKey(const QVariantList &key, int near)
{
    if (m_rows.empty())
        return -1;
    if (m_unreadRows > 0) {
        // A row read on demand is looked for near where it was, then asked
        // of the source; only a dataset that cannot ask reads every row.
        near = std::clamp(near, 0, int(m_rows.size()) - 1);
        const int from = std::max(0, near - m_pageRows), to = std::min(int(m_rows.size()), near + m_pageRows);
        for (int i = from; i < to; ++i) {
            const int slot = slotAt(i);
            if (slot != NotRead && keyOfSlot(slot) == key)
                return i;
        }
        if (m_stale) {
            // The source answers for the book as it is now.
            refresh();
            return rowOfKey(key, near);
        }
        const std::optional<int> position = positionOfKey(key, near >= int(m_rows.size()) / 2);
        if (position && *position < 0)
            return -1;
        if (position && *position < int(m_rows.size())) {
            const int slot = slotAt(*position);
            if (slot != NotRead && keyOfSlot(slot) == key)
                return *position;
        }
        fetchAll();
    }
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (keyOfSlot(m_rows[size_t(i)]) == key)
            return i;
    }
    return -1;
}

void Dataset::restorePosition(const Bookmark &mark, int fallbackRow)
{
    int row = mark.key.isEmpty() ? -1 : rowOfKey(mark.key, fallbackRow);
    if (row < 0 && !m_rows.empty())
        row = std::clamp(fallbackRow, 0, int(m_rows.size()) - 1);
    bool moved = row >= 0 && mark.key.isEmpty() && row != mark.row;
    if (row >= 0 && !mark.key.isEmpty()) {
        const int slot = slotAt(row);
        moved = slot == NotRead || keyOfSlot(slot) != mark.key;
    }
    m_currentRow = row;
    m_bof = m_eof = m_rows.empty();
    notify({DatasetEvent::DataSetChanged});
    if (moved && afterScroll)
        afterScroll(*this);
}

void Dataset::rowsReplaced()
{
    m_keyIndexes.clear();
    ++m_dataVersion;
    m_currentRow = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    notify({DatasetEvent::DataSetChanged});
    if (afterScroll)
        afterScroll(*this);
}

// -------------------------------------------------------------------- filter

void Dataset::setFilter(const QString &condition, const NamedParams &params)
{
    if (!supportsFilterText() && !condition.trimmed().isEmpty())
        fail(QStringLiteral("Набор данных %1 фильтруется только правилом отбора").arg(displayName()));
    if (condition == m_filterText && params == m_filterParams)
        return;
    m_filterText = condition;
    m_filterSql = nullSafeCondition(condition.trimmed());
    m_filterParams = params;
    if (isActive() && m_filtered) {
        checkBrowseMode();
        loadAll();
        rowsReplaced();
    }
}

void Dataset::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    m_filtered = filtered;
    if (isActive()) {
        checkBrowseMode();
        loadAll();
        rowsReplaced();
    }
}

// -------------------------------------------------------------- notification

void Dataset::attach(DataSource *source)
{
    m_sources.push_back(source);
}

void Dataset::detach(DataSource *source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void Dataset::notify(const DatasetEvent &event)
{
    if (m_controlsDisabled > 0 || m_sources.empty())
        return;
    const std::vector<DataSource *> sources = m_sources; // a follower may detach while told
    for (DataSource *source : sources) {
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            source->deliver(event);
    }
}

void Dataset::enableControls()
{
    if (m_controlsDisabled == 0)
        return;
    if (--m_controlsDisabled == 0)
        notify({DatasetEvent::DataSetChanged});
}

} // namespace db
