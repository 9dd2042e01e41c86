#pragma once
// A dataset over one table of the catalogue, in the order of a named index
// or of a field list. Rows are written back by
// their row id, and an update writes only the fields that changed, so two
// datasets on one table (the journal and the edited operation) never undo
// each other's changes.
#include "Dataset.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace db {

class SideRead;

class Table : public Dataset {
public:
    // Any spelling of the table name ("NOpM.db"); throws UnknownTableError.
    // The database must outlive the table.
    Table(Database &database, const QString &tableName);
    ~Table() override;

    QString tableName() const { return m_definition.name; }
    const TableDef &definition() const { return m_definition; }
    Database *database() const override { return &m_database; }
    QStringList tablesRead() const override { return {m_definition.name}; }

    // Order by a secondary index of the catalogue (its fields, its
    // direction, its case rule); an empty name is the primary key. Throws
    // DbError for an index the table does not have.
    void setIndexName(const QString &indexName);
    QString indexName() const { return m_indexName; }
    // Order by fields ("SysTag1;SchetName"), ascending, texts case-free.
    void setIndexFieldNames(const QString &fields);
    QString indexFieldNames() const { return m_orderFields.join(QLatin1Char(';')); }

    // A table that shows a narrow part of a large table (the one operation
    // being edited) and is positioned by key: a locate or lookup that finds
    // no loaded row asks the engine for the row by the same fields. A row
    // found so joins the loaded rows and stays with them (through refresh
    // and reopen) until the table is positioned on another; so does a new
    // row saved through the table. Off by default; not for detail tables.
    void setSeekOutsideFilter(bool seek);
    bool seeksOutsideFilter() const { return m_seeking; }

    // The statement that loads the rows (for tests and query plans).
    QString selectSql() const;
    // "SELECT rowid, <columns> FROM ... WHERE ... ORDER BY ...": the rows in
    // their order, read as the table reads them (through the order's own
    // index when a reading on demand found that cheaper than a sort).
    QString orderedSelectSql(const QString &columns, bool reversed = false) const;
    // "FROM ... WHERE ..." of that statement and the values it binds: an
    // aggregate over the same rows (footer sums) asks the engine with them.
    QString fromWhereSql() const;
    NamedParams selectParams() const;

    // How many rows a reading on demand will find, when something cheaper
    // than the engine's COUNT over the filter knows it (sums kept beside
    // the table); nothing leaves the count to the engine. The answer must be
    // exact: the pages are placed by it, also when read back from the end.
    using RowCounter = std::function<std::optional<qint64>()>;
    void setRowCounter(RowCounter counter) { m_rowCounter = std::move(counter); }
    // The ids of the rows a reading on demand will find, in their order,
    // when something that read those rows anyway knows them (the journal's
    // hits of a search, read for their count and sums): every page, the
    // first one too, is then read by its ids, and the engine never sorts the
    // rows for a page. Asked after the row counter, and taken only when they
    // are as many as the rows it counted; nothing leaves the pages to the
    // engine.
    using RowIdsSource = std::function<std::optional<std::vector<qint64>>()>;
    void setRowIdsSource(RowIdsSource source) { m_rowIdsSource = std::move(source); }
    // The reading's order keys, each a quoted column and whether it
    // descends (the row id, ascending, follows them), when the engine orders
    // the rows by their stored values alone, no key case-free: a pass that
    // read those columns can place the rows as the engine would, for a
    // RowIdsSource. Nothing otherwise.
    struct PlainOrderKey {
        QString column;
        bool descending = false;
    };
    std::optional<std::vector<PlainOrderKey>> plainOrderKeys() const;

    // A filter whose rows are a wider filter's less some, as something that
    // read those few knows (an article folder chosen among the accounts'
    // rows, the rows of the other articles summed for its footer): the wider
    // filter's "FROM ... WHERE ..." and values, how many rows it keeps, and
    // the ids of its rows left out. The places of such a filter's rows
    // (placesInTable) are then the wider one's less those, without a pass of
    // the engine, when the wider one's are known: kept for it, or every row
    // of the table. Nothing: no such wider filter is known.
    // In place of the ids, `leaveOut` may tell the rows apart by what is
    // held of every row of the wider filter (an expense tab's rows among
    // those of every side, by their stored expense): given the wider
    // filter's places among the table's whole order of stamp `order`, one
    // bit a place, it takes off those this filter leaves out, or answers
    // false, the bits as they were, when it cannot tell them for that order.
    struct Narrowing {
        QString fromWhere;
        NamedParams params;
        qint64 rows = -1;
        std::shared_ptr<const std::vector<qint64>> outside;
        std::function<bool(quint64 order, std::vector<quint64> &marks)> leaveOut;
    };
    using NarrowingOf =
        std::function<std::optional<Narrowing>(const QString &fromWhere, const NamedParams &params)>;
    void setNarrowingOf(NarrowingOf narrowing) { m_narrowingOf = std::move(narrowing); }

    // One pass of the engine over the rows a reading on demand counted, in
    // their order, reading `columns` (SQL expressions over the table) without
    // holding the rows: `each` gets the row's position and the statement
    // (column 0 is the row id, `columns` follow). False, and `each` must
    // forget what it was given, when the table does not read on demand, is
    // stale, or the engine's rows are not the rows counted. The row ids
    // read are kept: until the rows are read again, a page far from the
    // reading's place is read by its ids rather than counted up to.
    bool scanInOrder(const QStringList &columns,
                     const std::function<void(int row, sqlite3_stmt *handle)> &each);
    // scanInOrder's pass for most of a large table, whose rows are read by
    // walking the order's index: that walk looks every row up in the table.
    // Here the rows come in whatever order the engine finds cheapest (an
    // index holding every column asked for, or the table as it lies): `each`
    // gets the row's arrival (0, 1, 2, ...) and the statement, and once the
    // pass is done `placeOf[arrival]` is that row's place in the order.
    // Nothing (`each` not called) when the rows are not read through the
    // order's index or their ids cannot be had: scanInOrder is the way then.
    // Otherwise its answer, refusals and kept row ids.
    std::optional<bool> scanPlaced(const QStringList &columns,
                                   const std::function<void(int arrival, sqlite3_stmt *handle)> &each,
                                   std::vector<int> &placeOf);
    // Whether the rows are read by walking the order's index and that index
    // holds every one of `columns` (quoted field names): then scanByOrderIndex
    // reads them from the index alone, without the table.
    bool orderIndexHolds(const QStringList &columns) const;
    // scanInOrder's pass for columns the order's index holds: the index
    // walked alone, in the rows' order, the rows the filter leaves out passed
    // over by their ids. Nothing (`each` not called) when orderIndexHolds is
    // false or the rows' ids cannot be had; otherwise scanInOrder's answer,
    // refusals and kept row ids.
    std::optional<bool> scanByOrderIndex(const QStringList &columns,
                                         const std::function<void(int row, sqlite3_stmt *handle)> &each);
    // The rows counted, in their order, as runs of rows whose field `name`,
    // the order's first, starts with the same `bytes` bytes: each run's
    // first row and those bytes. One pass of the engine over that field of the rows the
    // filter keeps, by its cheapest plan (an index holding the field and
    // the filter's), counted by those bytes: no row id and no walk of the
    // order's index. Nothing when the order's first field is another or does
    // not order the rows by its stored bytes (descending, case-free, a collation of its
    // own), a row holds no text of at least `bytes` bytes, or the engine's
    // rows are not the rows counted; refused as scanInOrder refuses.
    struct LeadingTextRun {
        int first = 0;
        QByteArray text;
    };
    std::optional<std::vector<LeadingTextRun>> runsByLeadingText(const QString &name, int bytes);
    // Whether the rows, counted and read on demand, are in the order of the
    // stored bytes of the field `name` first, as runsByLeadingText asks.
    bool ordersRowsByBytesOf(const QString &name) const;
    // How many of the rows the filter keeps hold in the field `name` a text
    // that starts with `leading`, as runsByLeadingText counts them: one
    // range of an index that holds the field, where there is one. -1 for
    // an empty `leading` or one with bytes beyond ASCII's printable ones.
    qint64 countStartingWith(const QString &name, const QByteArray &leading);
    // The row ids of the rows counted, in their order, from a reader that
    // knows them without a pass (those of an earlier pass, less the rows it
    // saw deleted since): kept as a pass's are. Refused (false) when the
    // table does not read on demand, is stale, or they are not as many as
    // the rows.
    // The rows of these ids that the filter keeps, in the table's order,
    // reading `columns` as scanInOrder does: `each` gets the row's id and the
    // statement. For a few rows written in place (a save).
    void scanRowsOf(const std::vector<qint64> &ids, const QStringList &columns,
                    const std::function<void(qint64 id, sqlite3_stmt *handle)> &each);
    // The least pages a reading on demand has for its pages read far apart
    // to be read by the rows' ids (see learnRowIds).
    static constexpr int LearnFromPages = 64;
    // The rows around a row shown that a page read by the rows' ids reads
    // (see fetchPageFor).
    static constexpr int RowsReadById = 32;
    bool knowsRowIds() const { return !m_rowIds.empty() && m_rowIds.size() == m_rows.size(); }
    const std::vector<qint64> &rowIds() const { return m_rowIds; }
    // Each counted row's place among every row of the table in the same
    // order, in the rows' order (so ascending), and in `order` a stamp of
    // that whole order: the same stamp, the same places for the same rows,
    // while the table is not written. From the row ids known, or else one
    // pass of the engine over the ids the filter keeps (then kept as a
    // pass's are). Nothing when scanPlaced would give nothing or refuse, or
    // the table's ids are spread far wider than its rows.
    std::optional<std::vector<int>> placesInTable(quint64 &order);
    bool setRowIds(std::vector<qint64> ids);

protected:
    void prepareFields() override;
    void fetchRows() override;
    void releaseResources() override;
    void fetchRange(int first, int count) override;
    void fetchPageFor(int first, int count, int row) override;
    bool identifiesRow(const QList<int> &columns) const override;
    std::optional<int> positionOfKey(const QVariantList &key, bool fromEnd) const override;
    std::optional<std::vector<int>> readRowsOf(const QSet<qint64> &ids) override;
    std::vector<qint64> takeRowIds() override;
    void giveRowIds(std::vector<qint64> ids) override { setRowIds(std::move(ids)); }
    int carryRowIds(std::vector<qint64> ids, const QSet<qint64> &written) override;
    qint64 writeInsert(std::vector<QVariant> &buffer) override;
    void writeUpdate(qint64 id, const std::vector<QVariant> &buffer,
                     const std::vector<int> &columns) override;
    void writeDelete(qint64 id) override;
    qint64 seekKey(const QList<int> &columns, const QVariantList &wanted, bool caseSensitive) const override;
    std::optional<QVariantList> seekValues(const QList<int> &columns, const QVariantList &wanted,
                                           bool caseSensitive,
                                           const QList<int> &resultColumns) const override;

private:
    void setOrder(const QStringList &fields, bool descending, bool noCase);
    Statement &cached(const QString &sql);
    // The ORDER BY keys (without the keyword), ending in rowid; reversed
    // for reading backwards from the last row.
    QString orderClause(bool reversed = false) const;
    QString selectSql(bool reversed) const;
    QString unsortedSelectSql() const; // every column, in no order
    QString dataColumnsSql() const;    // the data fields, quoted, comma-separated
    // "SELECT rowid[, columns] ", the start of every reading of rows.
    static QString rowidAnd(const QString &columns);
    bool orderFolded() const; // some key orders texts case-free
    // Whether rows in order are read by walking the order's index rather
    // than by sorting what the filter selects (see fetchRows).
    bool orderIndexPays(qint64 rows, qint64 tableRows) const;
    qint64 rowsEstimate() const;
    // " INDEXED BY <the order's index>" when rows are read by walking it.
    QString indexedBySql() const;
    const IndexDef *orderIndex() const;           // of m_indexName
    static constexpr qint64 OrderIndexShare = 64; // the least share (1/64) of the table walked in order
    bool m_orderIndexRead = false;
    // The conditions of the WHERE clause (empty when none).
    QString whereSql() const;
    QString seekSql(const QString &what, const QList<int> &columns, const QVariantList &wanted,
                    bool caseSensitive) const;
    bool pinsRow() const;
    bool readsOnDemand() const;
    void readRow(sqlite3_stmt *handle, int row);
    // The first page of a reading on demand and the count of the rest.
    void fetchRowsOnDemand();
    // A reading on demand of `rows` rows whose ids the RowIdsSource knows:
    // the first page read by them. False (nothing read) when it knows none.
    bool readOnDemandByKnownIds(int rows);
    void stopReading();

    Database &m_database;
    TableDef m_definition;
    QString m_indexName;
    QStringList m_orderFields;
    bool m_orderDescending = false;
    bool m_orderNoCase = true;
    std::map<QString, std::unique_ptr<Statement>> m_statements;
    QString m_insertAll;
    QString m_insertWithoutCounter;
    // The statements that read the rows, kept prepared across reloads (a
    // refresh runs the same text again), each replaced when its text changes.
    enum ReadKind { CursorRead, CountRead, WholeRead, ReadKinds };
    Statement &prepared(ReadKind kind, const QString &sql);
    std::unique_ptr<Statement> m_reads[ReadKinds];
    QString m_readSql[ReadKinds];
    // The open statement of a reading on demand (m_reads[CursorRead]), at row
    // m_cursorRow: the next page in order continues it instead of starting
    // over. Closing it resets it, so that it holds nothing of the book.
    Statement *m_cursor = nullptr;
    int m_cursorRow = 0;
    RowCounter m_rowCounter;
    RowIdsSource m_rowIdsSource;
    NarrowingOf m_narrowingOf;
    // The row id of every row counted, in order, once a scan read them; empty
    // otherwise. Dropped with every reading and write.
    std::vector<qint64> m_rowIds;
    bool readByIds(int first, int end);
    // Whether a read from `first` goes on with the open statement of the
    // reading rather than starting one.
    bool cursorContinues(int first) const;
    // Pages read far apart (a grid sorted apart from the reading's order
    // shows a row of many pages) each make the engine skip every row before
    // them. From the second such read of a long reading walked in the
    // order's index, the rows' ids are learned once (rowIdsInOrder) and each
    // later page is read by its ids; false when they are not known.
    bool learnRowIds();
    int m_farReads = 0;
    // The counted rows' ids in their order, read from the order's index and
    // the filter alone; empty when that fails.
    std::vector<qint64> rowIdsInOrder();
    // Beyond this many rows written, the rows' ids are learned again rather
    // than carried across the reading anew (see carryRowIds).
    static constexpr int CarriedWrites = 64;
    // Where `id` goes among `ids` (in order, without it): a search that asks
    // the engine which of two rows its order puts first.
    size_t placeAmong(const std::vector<qint64> &ids, qint64 id);
    // Whether the engine, filter and order as read, keeps the rows at each
    // of `places` among `ids` and their neighbours, in the order they stand.
    bool standInOrder(const std::vector<qint64> &ids, const std::vector<size_t> &places);
    // Every row of the table in order, by the order's index, with each id's
    // place in it (none when the ids are spread far wider than the rows):
    // kept while the table is not written and the order stays, so that a
    // filter changed over a large table reads no walk of the index again.
    struct WholeOrder {
        bool read = false;
        QString sql;
        quint64 version = 0;
        quint64 stamp = 0; // one for each reading of it
        std::vector<qint64> ids;
        bool placesRead = false; // placeById made (or found not to pay)
        std::vector<int> placeById;
        // The places the last few filters kept, one bit a place, each by its
        // "FROM ... WHERE ..." and values: a filter chosen again while the
        // table is as it was (the account box back to "Мои счета") needs no
        // pass of the engine to tell its rows. The newest last.
        struct KeptFilter {
            QString fromWhere;
            NamedParams params;
            size_t rows = 0;
            std::vector<quint64> marks;
        };
        static constexpr size_t KeptFilters = 4;
        std::vector<KeptFilter> filters;
        // The place of `id`; -1 for none.
        int placeOf(qint64 id) const
        {
            return id >= 0 && id < qint64(placeById.size()) ? placeById[size_t(id)] : -1;
        }
    };
    WholeOrder m_wholeOrder;
    // The whole order, with each id's place when `placed`.
    const WholeOrder &wholeOrder(bool placed);
    QString wholeOrderSql() const;
    bool wholeOrderCurrent(const QString &sql) const;
    void keepWholeOrder(const QString &sql, std::vector<qint64> ids);
    // The whole order's ids read into `ids` on the side connection while
    // the caller reads the book, when that order is not current and every
    // id is below `idRange` (set here), which an array of places holds.
    // Nothing when it is not read so; until wholeOrderFrom, the caller
    // writes nothing and leaves `ids` alone.
    std::unique_ptr<SideRead> wholeOrderBeside(std::vector<qint64> &ids, size_t &idRange);
    // The whole order, placed, from a side read of its ids into `ids`
    // (taken once it ends; read here when it failed).
    const WholeOrder &wholeOrderFrom(SideRead &side, std::vector<qint64> &ids);
    // The places among the whole order (placeById made) of the rows the
    // filter keeps, one bit a place: those kept for the same filter, or one
    // pass of the engine over its ids, kept then. Nothing when the pass
    // finds rows other than those counted.
    std::optional<std::vector<quint64>> keptPlaces();
    // The places of a filter that narrows a wider one whose places are
    // known (see Narrowing), `rows` of them; nothing when it is no such
    // filter, or what it is told does not add up to its rows.
    std::optional<std::vector<quint64>> narrowedPlaces(const QString &fromWhere, const NamedParams &params,
                                                       size_t rows) const;
    // The places the filter keeps (the counted rows'), kept for it when it
    // reads the table alone and is not kept yet; the oldest kept go first.
    void keepFilter(const QString &fromWhere, const NamedParams &params, const std::vector<quint64> &marks);
    int countRows();
    int countSelected(bool wholeTableRead = false);
    bool countIsCheap();
    // How many of the order index's first probeRows() entries the selection
    // keeps; none when the order is read by no index of the file.
    std::optional<qint64> chosenAmongFirstInOrder();
    qint64 probeRows() const { return qint64(m_pageRows) * OrderIndexShare; }
    QString orderIndexInFile() const;
    void closeCursor();
};

} // namespace db
