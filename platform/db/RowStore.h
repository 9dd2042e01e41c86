#pragma once
// The loaded rows of a dataset, kept column by column: each column holds its
// cells in arrays of its own type (whole numbers, doubles, texts, blobs, or
// QVariant where the type is not known), a null bit per cell, and a side map
// for a cell holding a value of another type than its column. SQLite keeps
// whatever a row was given, so a value reads back exactly as it was stored.
//
// Rows are addressed by slot. Cells live in chunks of a fixed number of rows,
// so growing never moves the cells already loaded. A slot's id identifies the
// row (row id of a table, serial of a memory table); its stamp is the
// calculation generation of its computed cells.
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace db {

class RowStore {
public:
    // How a column keeps its cells.
    enum class Kind : quint8 { Integer, Real, Text, Blob, Variant };

    static constexpr int ChunkShift = 10;
    static constexpr int ChunkRows = 1 << ChunkShift;

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // Lays out the columns; drops every row.
    void setColumns(const std::vector<Kind> &kinds);
    int columnCount() const { return int(m_columns.size()); }
    Kind kind(int column) const { return m_columns[size_t(column)].kind; }

    // A free slot with every cell empty.
    int acquire();
    void release(int slot);
    void clear();

    // The current result row of `statement`, its columns from `firstColumn`
    // on, into the slot's first `count` cells: the one place fetched values
    // enter the store.
    void fetch(int slot, sqlite3_stmt *statement, int firstColumn, int count);

    // A cell in storage form (see Field.h), and written from it.
    QVariant value(int slot, int column) const;
    void setValue(int slot, int column, const QVariant &value);
    void clearCell(int slot, int column);

    // Typed reading without a QVariant: whether the cell is empty, or holds a
    // value of its column's kind (read by the matching accessor).
    bool isNull(int slot, int column) const
    {
        const Chunk &chunk = chunkOf(slot, column);
        return testBit(chunk.nulls, slot) && !testBit(chunk.others, slot);
    }
    bool isPlain(int slot, int column) const { return !testBit(chunkOf(slot, column).nulls, slot); }
    qint64 integerAt(int slot, int column) const { return cells<qint64>(slot, column)[slot & Mask]; }
    double realAt(int slot, int column) const { return cells<double>(slot, column)[slot & Mask]; }
    const QString &textAt(int slot, int column) const { return cells<QString>(slot, column)[slot & Mask]; }

    // One column of the current result row in storage form.
    static void readColumn(sqlite3_stmt *statement, int column, QVariant &out);

    std::vector<qint64> ids;
    std::vector<quint64> stamps; // calculation generation of each slot's computed cells
    std::vector<int> freeSlots;

private:
    static constexpr int Mask = ChunkRows - 1;
    static constexpr int Words = ChunkRows / 64;
    // A cell is plain (a value of its column's kind), empty, or other (its
    // value in the column's side map): `nulls` marks the cells that are not
    // plain, `others` those of them in the side map.
    struct Chunk {
        void *cells = nullptr;
        quint64 nulls[Words];
        quint64 others[Words];
    };
    struct Column {
        Kind kind = Kind::Variant;
        std::vector<std::unique_ptr<Chunk>> chunks;
        QHash<int, QVariant> others; // slot -> a value of another kind than the column's
    };

    static bool testBit(const quint64 *bits, int slot)
    {
        return (bits[(slot & Mask) >> 6] >> (slot & 63)) & 1U;
    }
    static void setBit(quint64 *bits, int slot) { bits[(slot & Mask) >> 6] |= quint64(1) << (slot & 63); }
    static void resetBit(quint64 *bits, int slot)
    {
        bits[(slot & Mask) >> 6] &= ~(quint64(1) << (slot & 63));
    }
    Chunk &chunkOf(int slot, int column) const
    {
        return *m_columns[size_t(column)].chunks[size_t(slot >> ChunkShift)];
    }
    template <typename T> T *cells(int slot, int column) const
    {
        return static_cast<T *>(chunkOf(slot, column).cells);
    }
    static std::unique_ptr<Chunk> makeChunk(Kind kind);
    static void freeCells(Kind kind, void *cells);
    void resetCell(Column &column, Chunk &chunk, int slot);
    void setOther(Column &column, Chunk &chunk, int slot, const QVariant &value);

    std::vector<Column> m_columns;
};

} // namespace db
