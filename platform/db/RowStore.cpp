#include "RowStore.h"

#include <QByteArray>
#include <cstring>
#include <sqlite3.h>

namespace db {

namespace {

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

} // namespace

RowStore::~RowStore()
{
    clear();
}

std::unique_ptr<RowStore::Chunk> RowStore::makeChunk(Kind kind)
{
    auto chunk = std::make_unique<Chunk>();
    std::memset(chunk->nulls, 0xff, sizeof chunk->nulls); // a new row is empty
    std::memset(chunk->others, 0, sizeof chunk->others);
    switch (kind) {
    case Kind::Integer:
        chunk->cells = new qint64[ChunkRows];
        break;
    case Kind::Real:
        chunk->cells = new double[ChunkRows];
        break;
    case Kind::Text:
        chunk->cells = new QString[ChunkRows];
        break;
    case Kind::Blob:
        chunk->cells = new QByteArray[ChunkRows];
        break;
    case Kind::Variant:
        chunk->cells = new QVariant[ChunkRows];
        break;
    }
    return chunk;
}

void RowStore::freeCells(Kind kind, void *cells)
{
    switch (kind) {
    case Kind::Integer:
        delete[] static_cast<qint64 *>(cells);
        break;
    case Kind::Real:
        delete[] static_cast<double *>(cells);
        break;
    case Kind::Text:
        delete[] static_cast<QString *>(cells);
        break;
    case Kind::Blob:
        delete[] static_cast<QByteArray *>(cells);
        break;
    case Kind::Variant:
        delete[] static_cast<QVariant *>(cells);
        break;
    }
}

void RowStore::setColumns(const std::vector<Kind> &kinds)
{
    clear();
    m_columns.clear();
    m_columns.resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        m_columns[i].kind = kinds[i];
}

void RowStore::clear()
{
    for (Column &column : m_columns) {
        for (const auto &chunk : column.chunks)
            freeCells(column.kind, chunk->cells);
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
        stamps[size_t(slot)] = 0;
        return slot;
    }
    const int slot = int(ids.size());
    if ((slot & Mask) == 0) {
        for (Column &column : m_columns)
            column.chunks.push_back(makeChunk(column.kind));
    }
    ids.push_back(0);
    stamps.push_back(0);
    return slot;
}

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
    if (!testBit(chunk.nulls, slot)) {
        // Texts and blobs give their memory back; numbers need nothing.
        const int at = slot & Mask;
        switch (column.kind) {
        case Kind::Text:
            static_cast<QString *>(chunk.cells)[at] = QString();
            break;
        case Kind::Blob:
            static_cast<QByteArray *>(chunk.cells)[at] = QByteArray();
            break;
        case Kind::Variant:
            static_cast<QVariant *>(chunk.cells)[at] = QVariant();
            break;
        default:
            break;
        }
    }
    setBit(chunk.nulls, slot);
}

void RowStore::setOther(Column &column, Chunk &chunk, int slot, const QVariant &value)
{
    resetCell(column, chunk, slot);
    column.others.insert(slot, value);
    setBit(chunk.others, slot);
}

void RowStore::fetch(int slot, sqlite3_stmt *statement, int firstColumn, int count)
{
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
        if (testBit(chunk.others, slot)) {
            column.others.remove(slot);
            resetBit(chunk.others, slot);
        }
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
            static_cast<QString *>(chunk.cells)[at] =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, source)),
                                  sqlite3_column_bytes(statement, source));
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
    if (own.kind != Kind::Variant && value.typeId() != metaTypeOf(own.kind)) {
        setOther(own, chunk, slot, value);
        return;
    }
    if (testBit(chunk.others, slot)) {
        own.others.remove(slot);
        resetBit(chunk.others, slot);
    }
    const int at = slot & Mask;
    switch (own.kind) {
    case Kind::Integer:
        static_cast<qint64 *>(chunk.cells)[at] = value.toLongLong();
        break;
    case Kind::Real:
        static_cast<double *>(chunk.cells)[at] = value.toDouble();
        break;
    case Kind::Text:
        static_cast<QString *>(chunk.cells)[at] = value.toString();
        break;
    case Kind::Blob:
        static_cast<QByteArray *>(chunk.cells)[at] = value.toByteArray();
        break;
    case Kind::Variant:
        static_cast<QVariant *>(chunk.cells)[at] = value;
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
