// The cells of a dataset: the rows read page by page and forgotten when far,
// stale rows read afresh, calculated and lookup fields worked out when read,
// and the in-memory key indexes behind them.
#include "Dataset.h"

#include "ScopedRestore.h"
#include "SqlText.h"

#include <QDebug>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace db {

namespace {

// A key text for the in-memory key indexes: typed, so 1 and "1" differ, and
// 1 and 1.0 agree.
void appendKey(QString &key, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        key += QLatin1Char('\x01');
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        key += QLatin1Char('i') + QString::number(value.toLongLong());
        break;
    case QMetaType::Double: {
        const double real = value.toDouble();
        if (real == double(qint64(real)))
            key += QLatin1Char('i') + QString::number(qint64(real));
        else
            key += QLatin1Char('d') + QString::number(real, 'g', 17);
        break;
    }
    default:
        key += QLatin1Char('s') + value.toString();
        break;
    }
    key += QLatin1Char('\x1f');
}

} // namespace

// ------------------------------------------------------------ cell access

int Dataset::currentTarget() const
{
    if (m_probe != NoTarget)
        return m_probe;
    if (isEditing())
        return BufferTarget;
    if (m_currentRow >= 0 && m_currentRow < int(m_rows.size())) {
        const int slot = slotAt(m_currentRow);
        return slot == NotRead ? int(NoTarget) : slot;
    }
    return NoTarget;
}

int Dataset::slotAt(int row) const
{
    const int slot = m_rows[size_t(row)];
    if (slot != NotRead || m_pageRows <= 0)
        return slot;
    if (m_stale) {
        // Its place in the book may have changed: read nothing now.
        refreshLater();
        return NotRead;
    }
    // Reading rows in does not change what the dataset shows: a const
    // reader may do it.
    const int first = pageOf(row);
    auto *self = const_cast<Dataset *>(this);
    self->fetchPageFor(first, m_pageRows, row);
    std::vector<int> &recent = self->m_recentPages;
    recent.erase(std::remove(recent.begin(), recent.end(), first), recent.end());
    recent.insert(recent.begin(), first);
    int dropped = -1;
    if (recent.size() > size_t(HeldPages)) {
        dropped = recent.back();
        recent.resize(size_t(HeldPages));
    }
    self->forgetFarRows(dropped);
    return m_rows[size_t(row)];
}

int Dataset::pageOf(int row) const
{
    // Pages count from the nearer end, so that the last rows (where a
    // journal opens) come as a whole page.
    const int rows = int(m_rows.size());
    if (row < rows / 2)
        return row - row % m_pageRows;
    const int fromEnd = rows - 1 - row;
    return std::max(0, rows - (fromEnd - fromEnd % m_pageRows) - m_pageRows);
}

void Dataset::forgetFarRows(int dropped)
{
    // A grid scrolled through a long journal keeps the pages it read last
    // (where it shows: around one place, or spread over the journal when it
    // is sorted apart from the reading's order) and the current row's page; the others are read again when
    // shown again (after a write on the connection, once refreshed).
    const int keep = HeldPages * m_pageRows;
    if (m_unreadRows == 0 || heldRowCount() <= keep)
        return;
    const int currentPage =
        m_currentRow >= 0 && m_currentRow < int(m_rows.size()) ? pageOf(m_currentRow) : -1;
    // The page just dropped from the recent ones first, alone (its rows lie
    // from its first on): while a grid reads page after page that leaves no
    // more than the recent pages and the current row's, and a million rows
    // are not looked through for each page read (a sort by an amount shows
    // rows of a page each).
    if (dropped >= 0 && dropped != currentPage) {
        for (int row = dropped; row < std::min(int(m_rows.size()), dropped + m_pageRows); ++row) {
            if (m_rows[size_t(row)] != NotRead && pageOf(row) == dropped)
                forget(row);
        }
        const bool currentApart = currentPage >= 0 && std::find(m_recentPages.begin(), m_recentPages.end(),
                                                                currentPage) == m_recentPages.end();
        if (heldRowCount() <= keep + (currentApart ? m_pageRows : 0))
            return;
    }
    ++m_farRowSearches;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (m_rows[size_t(row)] == NotRead)
            continue;
        const int page = pageOf(row);
        if (page == currentPage ||
            std::find(m_recentPages.begin(), m_recentPages.end(), page) != m_recentPages.end())
            continue;
        forget(row);
    }
}

void Dataset::forget(int row)
{
    m_store.release(m_rows[size_t(row)]);
    m_rows[size_t(row)] = NotRead;
    ++m_unreadRows;
}

void Dataset::fetchAll()
{
    if (m_stale)
        refresh();
    if (m_unreadRows > 0)
        fetchRange(0, int(m_rows.size()));
}

void Dataset::fetchAllForReader() const
{
    if (m_stale)
        refreshLater();
    else
        const_cast<Dataset *>(this)->fetchAll();
}

void Dataset::becomeStale()
{
    if (m_unreadRows <= 0)
        return;
    if (m_currentRow >= 0 && m_currentRow < int(m_rows.size()))
        slotAt(m_currentRow); // still of the book before the write
    m_stale = m_unreadRows > 0;
}

void Dataset::refreshLater() const
{
    if (!m_stale || m_refreshQueued)
        return;
    if (!m_refreshContext)
        m_refreshContext = std::make_unique<QObject>();
    m_refreshQueued = true;
    auto *self = const_cast<Dataset *>(this);
    QMetaObject::invokeMethod(
        m_refreshContext.get(),
        [self] {
            self->m_refreshQueued = false;
            if (!self->m_stale || !self->isActive() || self->isEditing())
                return; // refreshed, closed or being edited meanwhile
            try {
                self->refresh();
            } catch (const std::exception &error) {
                qWarning("refresh of %s: %s", qPrintable(self->displayName()), error.what());
            }
        },
        Qt::QueuedConnection);
}

void Dataset::freshenFor(int row)
{
    if (m_stale && row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)] == NotRead)
        refresh();
}

void Dataset::freshenForWrite()
{
    if (!m_stale)
        return;
    const int slot = m_currentRow >= 0 ? m_rows[size_t(m_currentRow)] : NotRead;
    const QVariantList key = slot != NotRead ? keyOfSlot(slot) : QVariantList();
    refresh();
    if (!key.isEmpty() && (m_currentRow < 0 || keyOfSlot(slotAt(m_currentRow)) != key))
        fail(QStringLiteral("Запись набора данных %1 не найдена: её удалили").arg(displayName()));
}

QVariant Dataset::readCellAt(int target, int column) const
{
    if (target == NoTarget || column < 0 || column >= m_store.columnCount())
        return {};
    if (target == BufferTarget && m_buffer.size() != size_t(m_store.columnCount()))
        return {};
    if (column >= m_dataFieldCount)
        ensureCalculated(target);
    return target == BufferTarget ? m_buffer[size_t(column)] : m_store.value(target, column);
}

void Dataset::writeCellAt(int target, int column, const QVariant &value) const
{
    if (target == BufferTarget)
        m_buffer[size_t(column)] = value;
    else
        m_store.setValue(target, column, value);
}

QVariant Dataset::readCell(const Field &field) const
{
    return readCellAt(currentTarget(), field.index());
}

int Dataset::plainSlotOf(const Field &field) const
{
    const int target = currentTarget();
    const int column = field.index();
    if (target < 0 || column >= m_dataFieldCount || !m_store.isPlain(target, column))
        return -1;
    return target;
}

quint64 Dataset::calcGeneration() const
{
    return m_calcGeneration + lookupGeneration();
}

quint64 Dataset::lookupGeneration() const
{
    quint64 generation = 0;
    for (const Dataset *source : m_lookupSources)
        generation += source->m_dataVersion + source->m_calcGeneration + (source->isActive() ? 0 : 1);
    return generation;
}

void Dataset::ensureCalculated(int target) const
{
    if (m_dataFieldCount == int(m_fields.size()))
        return;
    const quint64 generation = calcGeneration();
    quint64 &stamp = target == BufferTarget ? m_bufferStamp : m_store.stamps[size_t(target)];
    if (stamp == generation)
        return;
    stamp = generation; // set first: reads inside the handler must not start over
    try {
        Restore<int> probe(m_probe, target);
        Restore<bool> calculating(m_calculating, true);
        for (int column = m_dataFieldCount; column < int(m_fields.size()); ++column) {
            const Field &field = *m_fields[size_t(column)];
            writeCellAt(target, column,
                        field.kind() == FieldKind::Lookup ? resolveLookup(field, target) : QVariant());
        }
        if (onCalcFields)
            onCalcFields(const_cast<Dataset &>(*this));
    } catch (...) {
        (target == BufferTarget ? m_bufferStamp : m_store.stamps[size_t(target)]) = 0;
        throw;
    }
}

std::optional<QVariant> Dataset::lookupValueOf(const Field &field, const QVariant &key) const
{
    if (field.kind() != FieldKind::Lookup || field.m_lookup.keyFields.size() != 1)
        return std::nullopt;
    const Dataset *source = field.m_lookup.dataset;
    if (!source || !source->isActive())
        return QVariant();
    const LookupDefinition::Resolved &r = resolvedLookup(field);
    if (r.result < 0 || r.own.size() != 1)
        return QVariant();
    return lookupByKey(field, key);
}

const LookupDefinition::Resolved &Dataset::resolvedLookup(const Field &field) const
{
    const LookupDefinition &lookup = field.m_lookup;
    const Dataset *source = lookup.dataset;
    LookupDefinition::Resolved &r = lookup.resolved;
    if (r.ownShape != m_fieldShape || r.sourceShape != source->m_fieldShape) {
        r = {};
        bool complete = true;
        for (const QString &name : lookup.keyFields) {
            const Field *own = findField(name);
            complete = complete && own;
            if (own)
                r.own.append(own->index());
        }
        for (const QString &name : lookup.lookupKeyFields) {
            const Field *theirs = source->findField(name);
            complete = complete && theirs;
            if (theirs)
                r.theirs.append(theirs->index());
        }
        const Field *result = source->findField(lookup.resultField);
        r.result = complete && result ? result->index() : -1;
        r.indexName = keyIndexName(r.theirs);
        r.ownShape = m_fieldShape;
        r.sourceShape = source->m_fieldShape;
    }
    return r;
}

QVariant Dataset::resolveLookup(const Field &field, int target) const
{
    const Dataset *source = field.m_lookup.dataset;
    if (!source || !source->isActive())
        return {};
    const LookupDefinition::Resolved &r = resolvedLookup(field);
    if (r.result < 0)
        return {};
    if (r.own.size() == 1)
        return lookupByKey(field, readCellAt(target, r.own.first()));
    QString key;
    for (int column : std::as_const(r.own)) {
        const QVariant &value = readCellAt(target, column);
        if (!value.isValid())
            return {};
        appendKey(key, value);
    }
    const int slot = source->findSlotByKey(r.theirs, key, r.indexName);
    return slot < 0 ? QVariant() : source->readCellAt(slot, r.result);
}

QVariant Dataset::lookupByKey(const Field &field, const QVariant &value) const
{
    const Dataset *source = field.m_lookup.dataset;
    LookupDefinition::Resolved &r = field.m_lookup.resolved;
    // The common case, an integer key: looked up without a key text.
    if (!value.isValid())
        return {};
    if (const std::optional<qint64> whole = Field::wholeNumber(value)) {
        const int slot = source->findSlotByIntKey(r.theirs.first(), *whole, r.indexName);
        if (slot >= 0)
            return source->readCellAt(slot, r.result);
        const Field &theirKey = source->field(r.theirs.first());
        const Field &result = source->field(r.result);
        if (!source->m_seeking || !theirKey.isData() || !result.isData())
            return {};
        // A source over a narrow part of a large table: the row is asked
        // of the engine by key, once per key while neither side reloads.
        if (r.soughtOwnVersion != m_dataVersion || r.soughtSourceVersion != source->m_dataVersion) {
            r.sought.clear();
            r.soughtOwnVersion = m_dataVersion;
            r.soughtSourceVersion = source->m_dataVersion;
        }
        auto found = r.sought.constFind(*whole);
        if (found == r.sought.cend()) {
            const std::optional<QVariantList> stored =
                source->seekValues({theirKey.index()}, {value}, true, {r.result});
            found = r.sought.insert(*whole, stored ? stored->value(0) : QVariant());
        }
        return *found;
    }
    QString key;
    appendKey(key, value);
    const int slot = source->findSlotByKey(r.theirs, key, r.indexName);
    return slot < 0 ? QVariant() : source->readCellAt(slot, r.result);
}

QString Dataset::keyIndexName(const QList<int> &columns)
{
    QString name;
    for (int column : columns)
        name += QString::number(column) + QLatin1Char(',');
    return name;
}

int Dataset::findSlotByKey(const QList<int> &columns, const QString &key) const
{
    return findSlotByKey(columns, key, keyIndexName(columns));
}

int Dataset::findSlotByKey(const QList<int> &columns, const QString &key, const QString &name) const
{
    fetchAllForReader();
    KeyIndex &index = m_keyIndexes[name];
    const quint64 version = m_dataVersion * 1000003ULL + m_calcGeneration;
    if (index.version != version) {
        index.rowSlots.clear();
        index.rowSlots.reserve(qsizetype(m_rows.size()));
        // Walk from the bottom so that of equal keys the first row stays, as
        // a scan from the top would find it.
        for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
            QString rowKey;
            for (int column : columns)
                appendKey(rowKey, readCellAt(*it, column));
            index.rowSlots[rowKey] = *it;
        }
        index.version = version;
    }
    return index.rowSlots.value(key, -1);
}

int Dataset::findSlotByIntKey(int column, qint64 key, const QString &name) const
{
    fetchAllForReader();
    KeyIndex &index = m_keyIndexes[QLatin1Char('#') + name];
    const quint64 version = m_dataVersion * 1000003ULL + m_calcGeneration;
    if (index.version != version) {
        index.intSlots.clear();
        index.intSlots.reserve(qsizetype(m_rows.size()));
        // From the bottom, so that of equal keys the first row stays. Rows
        // whose key is not a whole number never equal a whole number.
        for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
            if (const std::optional<qint64> whole = Field::wholeNumber(readCellAt(*it, column)))
                index.intSlots[*whole] = *it;
        }
        index.version = version;
    }
    return index.intSlots.value(key, -1);
}

void Dataset::recalculate()
{
    ++m_calcGeneration;
    m_bufferStamp = 0;
    notify({DatasetEvent::DataSetChanged});
}

QVariant Dataset::storedValueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const int target =
        (m_state == DatasetState::Edit && row == m_currentRow) ? int(BufferTarget) : slotAt(row);
    return target == NotRead ? QVariant() : readCellAt(target, fieldIndex);
}

QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    return field(fieldIndex).fromStorage(storedValueAt(row, fieldIndex));
}

QString Dataset::displayTextAt(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    return field(fieldIndex).displayTextOf(storedValueAt(row, fieldIndex));
}

void Dataset::readColumn(sqlite3_stmt *statement, int column, QVariant &out)
{
    RowStore::readColumn(statement, column, out);
}

void Dataset::bindNamed(Statement &statement, const NamedParams &params)
{
    sqlite3_stmt *handle = statement.handle();
    const int count = sqlite3_bind_parameter_count(handle);
    for (int i = 1; i <= count; ++i) {
        const char *raw = sqlite3_bind_parameter_name(handle, i);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw + 1); // without ":"
        auto it = params.constFind(name);
        if (it == params.constEnd()) {
            for (auto candidate = params.constBegin(); candidate != params.constEnd(); ++candidate) {
                if (candidate.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = candidate;
                    break;
                }
            }
        }
        if (it != params.constEnd())
            statement.bind(i, it.value());
    }
}

} // namespace db
