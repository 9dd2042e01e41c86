#include "Dataset.h"

#include "Collation.h"
#include "DataSource.h"
#include "SqlText.h"

#include <QDebug>
#include <algorithm>
#include <cstdlib>
#include <memory>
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

// The value as a whole number when it is one (1 and 1.0 alike, as the key
// texts have it); texts and fractions are not.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double: {
        const double real = value.toDouble();
        if (real == double(qint64(real)))
            return qint64(real);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

int typeRank(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::Bool:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

// The order SQLite gives: empty, numbers, texts, blobs.
int compareCells(const QVariant &a, const QVariant &b, bool noCase)
{
    const int rankA = typeRank(a), rankB = typeRank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    switch (rankA) {
    case 0:
        return 0;
    case 1: {
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
        const int result =
            noCase ? compareNoCase(a.toString(), b.toString()) : a.toString().compare(b.toString());
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    default: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    }
}

bool cellMatches(const QVariant &cell, const QVariant &wanted, bool caseSensitive)
{
    if (!cell.isValid() || !wanted.isValid())
        return !cell.isValid() && !wanted.isValid();
    const int rankCell = typeRank(cell), rankWanted = typeRank(wanted);
    if (rankCell == 1 && rankWanted == 1)
        return compareCells(cell, wanted, false) == 0;
    return cell.toString().compare(wanted.toString(),
                                   caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

QVariantList valueList(const QVariant &values, qsizetype count)
{
    if (values.typeId() == QMetaType::QVariantList) {
        const QVariantList list = values.toList();
        if (count > 1 || list.size() == 1)
            return list;
    }
    if (values.typeId() == QMetaType::QStringList && count > 1) {
        QVariantList list;
        for (const QString &text : values.toStringList())
            list.append(text);
        return list;
    }
    return {values};
}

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

// Restores a member on leaving a scope, also when a handler throws.
template <typename T> class Restore {
public:
    Restore(T &target, T value) : m_target(target), m_saved(target) { m_target = value; }
    ~Restore() { m_target = m_saved; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_target;
    T m_saved;
};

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
    // Most callers spell a field as it was declared: no case folding then
    // (rules and calculated fields ask for fields per row).
    int index = m_exactFieldIndex.value(name, -1);
    if (index < 0)
        index = m_fieldIndex.value(name.toCaseFolded(), -1);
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
    // Pages count from the nearer end, so that the last rows (where a
    // journal opens) come as a whole page. Reading rows in does not change
    // what the dataset shows: a const reader may do it.
    const int rows = int(m_rows.size());
    int first = row - row % m_pageRows;
    if (row >= rows / 2) {
        const int fromEnd = rows - 1 - row;
        first = std::max(0, rows - (fromEnd - fromEnd % m_pageRows) - m_pageRows);
    }
    auto *self = const_cast<Dataset *>(this);
    self->fetchRange(first, m_pageRows);
    self->forgetFarRows(first);
    return m_rows[size_t(row)];
}

void Dataset::forgetFarRows(int near)
{
    // A grid scrolled through a long journal keeps the pages around where it
    // shows and around the current row; the others are read again when
    // shown again (after a write on the connection, once refreshed).
    const int keep = HeldPages * m_pageRows;
    if (m_unreadRows == 0 || heldRowCount() <= keep)
        return;
    const int from = near - keep / 2, to = near + keep / 2;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const int slot = m_rows[size_t(row)];
        if (slot == NotRead || (row >= from && row < to) || std::abs(row - m_currentRow) <= m_pageRows)
            continue;
        m_store.release(slot);
        m_rows[size_t(row)] = NotRead;
        ++m_unreadRows;
    }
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
    quint64 generation = m_calcGeneration;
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

QVariant Dataset::resolveLookup(const Field &field, int target) const
{
    const LookupDefinition &lookup = field.m_lookup;
    const Dataset *source = lookup.dataset;
    if (!source || !source->isActive())
        return {};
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
    if (r.result < 0)
        return {};
    if (r.own.size() == 1) {
        // The common case, an integer key: looked up without a key text.
        const QVariant &value = readCellAt(target, r.own.first());
        if (!value.isValid())
            return {};
        if (const std::optional<qint64> whole = wholeNumber(value)) {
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
    }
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
            if (const std::optional<qint64> whole = wholeNumber(readCellAt(*it, column)))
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
    checkActive();
    checkBrowseMode();
    pinCurrentRow();
    const Bookmark mark = bookmark();
    const int row = m_currentRow;
    loadAll();
    m_currentRow = -1;
    restorePosition(mark, row);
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

// --------------------------------------------------------------- navigation

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::moveTo(int row, bool forceScrollEvent)
{
    if (row == m_currentRow && !forceScrollEvent)
        return;
    m_currentRow = row;
    notify({DatasetEvent::Scrolled, row});
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    freshenFor(0);
    moveTo(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    freshenFor(int(m_rows.size()) - 1);
    moveTo(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void Dataset::next()
{
    checkActive();
    checkBrowseMode();
    freshenFor(m_currentRow + 1);
    if (m_currentRow + 1 < int(m_rows.size())) {
        moveTo(m_currentRow + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    checkActive();
    checkBrowseMode();
    freshenFor(m_currentRow - 1);
    if (m_currentRow > 0) {
        moveTo(m_currentRow - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void Dataset::setCurrentRow(int row)
{
    checkActive();
    if (row < 0 || row >= int(m_rows.size()))
        fail(QStringLiteral("Нет записи %1 в наборе данных %2").arg(row).arg(displayName()));
    if (row == m_currentRow && !isEditing())
        return;
    checkBrowseMode();
    if (m_stale && m_rows[size_t(row)] == NotRead) {
        // The row asked for was counted in the book before a write: the
        // rows are counted again, and the same place taken among them.
        refresh();
        if (m_rows.empty())
            return;
        row = std::min(row, int(m_rows.size()) - 1);
    }
    moveTo(row);
    m_bof = m_eof = false;
}

QVariantList Dataset::keyOfSlot(int slot) const
{
    return {QVariant(m_store.ids[size_t(slot)])};
}

Bookmark Dataset::bookmark() const
{
    if (!isActive() || m_currentRow < 0)
        return {};
    const int slot = slotAt(m_currentRow);
    if (slot == NotRead)
        return {};
    return {keyOfSlot(slot), m_currentRow};
}

bool Dataset::gotoBookmark(const Bookmark &mark)
{
    if (!isActive() || !mark.isValid())
        return false;
    int row = -1;
    if (!mark.key.isEmpty()) {
        // Where it was first, then everywhere (a bookmark's key names one row).
        if (mark.row >= 0 && mark.row < int(m_rows.size())) {
            const int slot = slotAt(mark.row);
            if (slot != NotRead && keyOfSlot(slot) == mark.key)
                row = mark.row;
        }
        if (row < 0)
            row = rowOfKey(mark.key, mark.row);
    } else if (mark.row < int(m_rows.size())) {
        row = mark.row;
    }
    if (row < 0)
        return false;
    checkBrowseMode();
    moveTo(row);
    m_bof = m_eof = false;
    return true;
}

int Dataset::findRow(const QList<int> &columns, const QVariantList &values, bool caseSensitive) const
{
    QVariantList wanted;
    for (qsizetype i = 0; i < columns.size(); ++i)
        wanted.append(field(columns[i]).toStorage(values[i]));
    const auto matches = [&](int slot) {
        bool match = slot != NotRead;
        for (qsizetype i = 0; i < columns.size() && match; ++i)
            match = cellMatches(readCellAt(slot, columns[i]), wanted[i], caseSensitive);
        return match;
    };
    // A value that is no key is looked for in the book as it is now.
    if (m_stale && !identifiesRow(columns))
        const_cast<Dataset *>(this)->refresh();
    // Among the rows read first: a match is the answer when no unread row
    // comes before it, or when no other row can match (a key).
    const bool partial = m_unreadRows > 0;
    const bool key = partial && identifiesRow(columns);
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (matches(m_rows[size_t(row)]))
            return row;
        if (partial && !key && m_rows[size_t(row)] == NotRead)
            break; // the first match may be unread: read everything
    }
    if (!partial)
        return -1;
    const_cast<Dataset *>(this)->fetchAll();
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (matches(m_rows[size_t(row)]))
            return row;
    }
    return -1;
}

bool Dataset::locate(const QString &fields, const QVariant &values, int options)
{
    if (!isActive())
        return false;
    try {
        const QStringList names = splitFieldList(fields);
        const QVariantList wanted = valueList(values, names.size());
        if (names.isEmpty() || wanted.size() != names.size())
            return false;
        const QList<int> columns = columnsOf(names);
        checkBrowseMode();
        const bool caseSensitive = options & LocateCaseSensitive;
        const int row = findRow(columns, wanted, caseSensitive);
        if (row < 0)
            return m_seeking && seekOutside(columns, wanted, caseSensitive);
        moveTo(row);
        m_bof = m_eof = false;
        return true;
    } catch (const std::exception &error) {
        qWarning("locate in %s by %s: %s", qPrintable(displayName()), qPrintable(fields), error.what());
        return false;
    }
}

QVariant Dataset::lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields,
                         int options) const
{
    if (!isActive())
        return {};
    try {
        const QStringList names = splitFieldList(keyFields);
        const QVariantList wanted = valueList(keyValues, names.size());
        if (names.isEmpty() || wanted.size() != names.size())
            return {};
        const QList<int> columns = columnsOf(names);
        const bool caseSensitive = options & LocateCaseSensitive;
        const int row = findRow(columns, wanted, caseSensitive);
        const QStringList results = splitFieldList(resultFields);
        if (row < 0) {
            if (!m_seeking)
                return {};
            // Only stored fields can be read from the source.
            const QList<int> resultColumns = columnsOf(results);
            for (int column : resultColumns + columns) {
                if (!field(column).isData())
                    return {};
            }
            QVariantList key;
            for (qsizetype i = 0; i < columns.size(); ++i)
                key.append(field(columns[i]).toStorage(wanted[i]));
            const std::optional<QVariantList> stored = seekValues(columns, key, caseSensitive, resultColumns);
            if (!stored)
                return {};
            QVariantList list;
            for (qsizetype i = 0; i < resultColumns.size(); ++i)
                list.append(field(resultColumns[i]).fromStorage(stored->value(i)));
            return list.size() == 1 ? list.first() : QVariant(list);
        }
        if (results.size() == 1)
            return valueAt(row, fieldByName(results.first()).index());
        QVariantList list;
        for (const QString &name : results)
            list.append(valueAt(row, fieldByName(name).index()));
        return list;
    } catch (const std::exception &error) {
        qWarning("lookup in %s by %s: %s", qPrintable(displayName()), qPrintable(keyFields), error.what());
        return {};
    }
}

int Dataset::compareSlots(int a, int b) const
{
    for (const OrderKey &key : m_orderKeys) {
        int result = compareCells(m_store.value(a, key.column), m_store.value(b, key.column), key.noCase);
        if (key.descending)
            result = -result;
        if (result != 0)
            return result;
    }
    const qint64 x = m_store.ids[size_t(a)], y = m_store.ids[size_t(b)];
    return x < y ? -1 : (x > y ? 1 : 0);
}

int Dataset::sortedPosition(int slot, int /*excludeRow*/) const
{
    const_cast<Dataset *>(this)->fetchAll();
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), slot, [this](int value, int element) {
        return compareSlots(value, element) < 0;
    });
    return int(it - m_rows.begin());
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
