/*
 * Stores rows as typed column chunks, with two bitmaps telling how each cell is to be read. A set
 * null bit means the typed cell holds no live value; an other bit, set only together with the null
 * bit, sends the reader to the side map. Writes use the typed cell when the value's type matches
 * the column's, and the side map otherwise. A slot passes from acquire through writes to release,
 * which empties it for the next row. Columns must be laid out before the first slot is acquired,
 * because chunks are made for the columns present then.
 */
#include "RowStore.h"

#include <QByteArray>
#include <cstring>
#include <memory>
#include <new>
#include <sqlite3.h>
#include <type_traits>

namespace db {

namespace {

// Names the exact QVariant type a plain cell accepts. Variant has no such type, so setValue tests
// for that kind before comparing.
int metaTypeOf(RowStore::Kind kind)
{
    switch (kind) {
    case RowStore::Kind::Integer:
        return QMetaType::LongLong;
    case RowStore::Kind::Real:
        return QMetaType::Double;
    case RowStore::Kind::Text:
        return QMetaType::QString;
    case RowStore::Kind::Blob:
        return QMetaType::QByteArray;
    case RowStore::Kind::Variant:
        break;
    }
    return -1;
}

size_t cellSize(RowStore::Kind kind)
{
    switch (kind) {
    case RowStore::Kind::Integer:
        return sizeof(qint64);
    case RowStore::Kind::Real:
        return sizeof(double);
    case RowStore::Kind::Text:
        return sizeof(QString);
    case RowStore::Kind::Blob:
        return sizeof(QByteArray);
    case RowStore::Kind::Variant:
        break;
    }
    return sizeof(QVariant);
}

// Texts, blobs and variants live only in plain cells: a cell is built when a
// value comes and destroyed when it goes, so a chunk costs nothing for the
// rows it does not hold (a dataset of a few rows still gets whole chunks).
template <typename T> void put(void *cells, int at, bool alive, T &&value)
{
    using Cell = std::decay_t<T>;
    // Assigning to raw memory would treat garbage as an existing object, and constructing over a
    // live cell would leak what it owns, so `alive` must match the cell's null bit as it was
    // before the write.
    Cell *cell = static_cast<Cell *>(cells) + at;
    if (alive)
        *cell = std::forward<T>(value);
    else
        new (cell) Cell(std::forward<T>(value));
}

// Valid only for a plain cell, since the others are raw memory. Whole numbers and doubles need no
// destructor and fall to the default.
void destroyCell(RowStore::Kind kind, void *cells, int at)
{
    switch (kind) {
    case RowStore::Kind::Text:
        std::destroy_at(static_cast<QString *>(cells) + at);
        break;
    case RowStore::Kind::Blob:
        std::destroy_at(static_cast<QByteArray *>(cells) + at);
        break;
    case RowStore::Kind::Variant:
        std::destroy_at(static_cast<QVariant *>(cells) + at);
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<RowStore::Chunk> RowStore::makeChunk(Kind kind)
{
    auto chunk = std::make_unique<Chunk>();
    std::memset(chunk->nulls, 0xff, sizeof chunk->nulls); // a new row is empty
    std::memset(chunk->others, 0, sizeof chunk->others);
    // No cell is constructed in this memory; the null bits set above keep it from being read or
    // destroyed until a value is put there.
    chunk->cells = ::operator new(cellSize(kind) * ChunkRows);
    return chunk;
}

void RowStore::freeCells(Kind /*kind*/, void *cells)
{
    ::operator delete(cells);
}

RowStore::~RowStore()
{
    // A chunk holds its cells by raw pointer, so destroying the chunk alone would free neither the
    // memory nor the texts in it.
    clear();
}

void RowStore::setColumns(const std::vector<Kind> &kinds)
{
    // Must come before the layout changes: the old kinds tell which destructor the live cells
    // need.
    clear();
    m_columns.clear();
    m_columns.resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        m_columns[i].kind = kinds[i];
}

void RowStore::clear()
{
    for (Column &column : m_columns) {
        const bool counted = column.kind == Kind::Integer || column.kind == Kind::Real;
        for (const auto &chunk : column.chunks) {
            for (int word = 0; word < Words && !counted; ++word) {
                // Visits just the plain cells: the inverted null word has a bit for each, and
                // `plain & (plain - 1)` drops the lowest. In word 1, bits 1 and 3 give cells 65
                // and 67.
                for (quint64 plain = ~chunk->nulls[word]; plain; plain &= plain - 1)
                    destroyCell(column.kind, chunk->cells, word * 64 + qCountTrailingZeroBits(plain));
            }
            freeCells(column.kind, chunk->cells);
        }
        column.chunks.clear();
        column.others.clear();
    }
    ids.clear();
    stamps.clear();
    freeSlots.clear();
}

int RowStore::acquire()
{
    if (!freeSlots.empty()) {
        const int slot = freeSlots.back();
        freeSlots.pop_back();
        // The stamp is reset but the id is not: a reused slot carries its former row's id until
        // the caller writes a new one, as Query::fetchRows does.
        stamps[size_t(slot)] = 0;
        return slot;
    }
    const int slot = int(ids.size());
    // Slots 0, 1024, 2048 and so on open a new chunk in every column. `ids` counts free slots too,
    // so its size is the next unused slot.
    if ((slot & Mask) == 0) {
        for (Column &column : m_columns)
            column.chunks.push_back(makeChunk(column.kind));
    }
    ids.push_back(0);
    stamps.push_back(0);
    return slot;
}

// Release a slot once only: a second call would list it twice, and acquire would then give it to
// two rows.
void RowStore::release(int slot)
{
    for (Column &column : m_columns)
        resetCell(column, *column.chunks[size_t(slot >> ChunkShift)], slot);
    freeSlots.push_back(slot);
}

void RowStore::resetCell(Column &column, Chunk &chunk, int slot)
{
    if (testBit(chunk.others, slot)) {
        column.others.remove(slot);
        resetBit(chunk.others, slot);
    }
    // Tested before the null bit is set below, so that only a live cell is destroyed. A cell from
    // the side map already has its null bit set and is passed over.
    if (!testBit(chunk.nulls, slot))
        destroyCell(column.kind, chunk.cells, slot & Mask);
    setBit(chunk.nulls, slot);
}

void RowStore::setOther(Column &column, Chunk &chunk, int slot, const QVariant &value)
{
    // Destroys a plain value first and leaves the null bit set, which a side map cell must keep.
    resetCell(column, chunk, slot);
    column.others.insert(slot, value);
    setBit(chunk.others, slot);
}

void RowStore::fetch(int slot, sqlite3_stmt *statement, int firstColumn, int count)
{
    // Slot 1100 is in chunk 1 at cell 76; its bit is bit 12 of word 1 in that chunk's bitmaps.
    const size_t chunkIndex = size_t(slot >> ChunkShift);
    const int at = slot & Mask;
    for (int i = 0; i < count; ++i) {
        Column &column = m_columns[size_t(i)];
        Chunk &chunk = *column.chunks[chunkIndex];
        const int source = firstColumn + i;
        const int type = sqlite3_column_type(statement, source);
        if (type == SQLITE_NULL) {
            resetCell(column, chunk, slot);
            continue;
        }
        // The null bit stays set here, so `put` below constructs a text rather than assigning to a
        // cell that was never built.
        if (testBit(chunk.others, slot)) {
            column.others.remove(slot);
            resetBit(chunk.others, slot);
        }
        // `continue` ends a column whose value matched its kind; `break` leads to the general path
        // below. There an integer met in a Real column goes to the side map as an integer, without
        // conversion.
        switch (column.kind) {
        case Kind::Integer:
            if (type != SQLITE_INTEGER)
                break;
            static_cast<qint64 *>(chunk.cells)[at] = sqlite3_column_int64(statement, source);
            resetBit(chunk.nulls, slot);
            continue;
        case Kind::Real:
            if (type != SQLITE_FLOAT)
                break;
            static_cast<double *>(chunk.cells)[at] = sqlite3_column_double(statement, source);
            resetBit(chunk.nulls, slot);
            continue;
        case Kind::Text:
            if (type != SQLITE_TEXT)
                break;
            put(chunk.cells, at, !testBit(chunk.nulls, slot),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, source)),
                                  sqlite3_column_bytes(statement, source)));
            resetBit(chunk.nulls, slot);
            continue;
        case Kind::Blob:
        case Kind::Variant:
            break;
        }
        QVariant value;
        readColumn(statement, source, value);
        setValue(slot, i, value);
    }
}

QVariant RowStore::value(int slot, int column) const
{
    const Column &own = m_columns[size_t(column)];
    const Chunk &chunk = *own.chunks[size_t(slot >> ChunkShift)];
    // Must be tested first: a side map cell has its null bit set as well and would otherwise read
    // as empty.
    if (testBit(chunk.others, slot))
        return own.others.value(slot);
    if (testBit(chunk.nulls, slot))
        return {};
    const int at = slot & Mask;
    switch (own.kind) {
    case Kind::Integer:
        return QVariant(static_cast<const qint64 *>(chunk.cells)[at]);
    case Kind::Real:
        return QVariant(static_cast<const double *>(chunk.cells)[at]);
    case Kind::Text:
        return QVariant(static_cast<const QString *>(chunk.cells)[at]);
    case Kind::Blob:
        return QVariant(static_cast<const QByteArray *>(chunk.cells)[at]);
    case Kind::Variant:
        return static_cast<const QVariant *>(chunk.cells)[at];
    }
    return {};
}

void RowStore::setValue(int slot, int column, const QVariant &value)
{
    Column &own = m_columns[size_t(column)];
    Chunk &chunk = *own.chunks[size_t(slot >> ChunkShift)];
    if (!value.isValid()) {
        resetCell(own, chunk, slot);
        return;
    }
    // The match is exact: in an Integer column QVariant(5), an int, goes to the side map, while a
    // qint64 5 is stored plain. Typed readers must therefore check isPlain first.
    if (own.kind != Kind::Variant && value.typeId() != metaTypeOf(own.kind)) {
        setOther(own, chunk, slot, value);
        return;
    }
    if (testBit(chunk.others, slot)) {
        own.others.remove(slot);
        resetBit(chunk.others, slot);
    }
    const int at = slot & Mask;
    const bool alive = !testBit(chunk.nulls, slot);
    switch (own.kind) {
    case Kind::Integer:
        static_cast<qint64 *>(chunk.cells)[at] = value.toLongLong();
        break;
    case Kind::Real:
        static_cast<double *>(chunk.cells)[at] = value.toDouble();
        break;
    case Kind::Text:
        put(chunk.cells, at, alive, value.toString());
        break;
    case Kind::Blob:
        put(chunk.cells, at, alive, value.toByteArray());
        break;
    case Kind::Variant:
        put(chunk.cells, at, alive, QVariant(value));
        break;
    }
    resetBit(chunk.nulls, slot);
}

void RowStore::clearCell(int slot, int column)
{
    Column &own = m_columns[size_t(column)];
    resetCell(own, *own.chunks[size_t(slot >> ChunkShift)], slot);
}

void RowStore::readColumn(sqlite3_stmt *statement, int column, QVariant &out)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        out = QVariant(qint64(sqlite3_column_int64(statement, column)));
        break;
    case SQLITE_FLOAT:
        out = QVariant(sqlite3_column_double(statement, column));
        break;
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        out = QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
        break;
    }
    case SQLITE_BLOB: {
        // SQLite gives a null pointer for a zero-length blob. The QVariant made from it is still
        // valid, so an empty blob stays distinct from NULL.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        out = QVariant(QByteArray(data, sqlite3_column_bytes(statement, column)));
        break;
    }
    default:
        out = QVariant();
        break;
    }
}

} // namespace db
