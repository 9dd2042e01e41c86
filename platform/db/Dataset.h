#pragma once
// The common base of Table, Query and MemTable: a set of rows loaded into
// memory with a current row, an edit buffer, fields by name, events, a filter,
// lookups, calculated fields and master-detail links.
//
// Life of a row: open() loads the rows the filter lets through (in the order
// of the dataset); edit()/insert()/append() copy the row (or a blank one)
// into the edit buffer, which stays apart from the loaded rows; post() writes
// it in one transaction together with whatever the afterPost handler writes,
// and only then does the loaded row change; cancel() drops the buffer.
//
// Events are plain std::function members named after the moment they run.
// A handler may throw SilentAbort to end the command without a message (the
// action is abandoned and the state stays as it was), or any other exception,
// which reaches the caller.
//
// Views and editors follow the dataset through DataSource objects (see
// DataSource.h); disableControls() silences them (nestable).
#include "DataSource.h"
#include "Database.h"
#include "Field.h"
#include "RowStore.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

enum class DatasetState { Inactive, Browse, Edit, Insert };

// What the post-error rule decides: Fail passes the error on to the caller,
// Abort turns it into a SilentAbort.
enum class PostErrorAction { Fail, Abort };

// Ends a command without a message and without being an error: a rule that
// has already told the user, or that needs not, abandons the save silently.
class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "silent abort"; }
};

[[noreturn]] inline void abortSilently()
{
    throw SilentAbort();
}

// A remembered row: its identity (row id of a table or memory table, key
// field values of a query with key fields) and, as a fallback, its position.
struct Bookmark {
    QVariantList key;
    int row = -1;
    bool isValid() const { return row >= 0 || !key.isEmpty(); }
};

enum LocateOption {
    LocateNoCase = 0,       // the default: case-free (Unicode), exact
    LocateCaseSensitive = 1 // exact, with case
};

class Dataset {
public:
    using Handler = std::function<void(Dataset &)>;

    // ---- events (set by the owner of the dataset; empty = nothing to do)
    Handler beforeOpen;
    Handler afterOpen;
    Handler beforeClose;
    Handler beforeInsert;
    Handler onNewRecord; // runs in Insert state, after a detail got its master's key
    Handler beforeEdit;
    Handler beforePost; // runs before the transaction; may cancel() and abortSilently()
    Handler afterPost;  // runs inside the post's transaction: its writes commit with the row
    Handler beforeDelete;
    Handler afterDelete;  // inside the delete's transaction, like afterPost
    Handler afterScroll;  // the current row moved (also after open)
    Handler onCalcFields; // fills calculated fields of the row being read
    // Refines the filter row by row; reads the candidate row through the
    // fields. Runs only while filtering is on.
    std::function<bool(Dataset &)> onFilterRecord;
    // A write or an afterPost rule failed. The transaction is already rolled
    // back and the dataset is back in Edit/Insert with the buffer as it was;
    // the rule may cancel() and decide what reaches the caller.
    std::function<PostErrorAction(Dataset &, const std::exception &)> onPostError;

    virtual ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    // The component name used in messages ("Table_NOP").
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // ---- life cycle
    void open();
    // Saves a pending edit first when postOnClose() (the default), else
    // drops it; a failed save leaves the dataset open and throws.
    void close();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    // Close and open again, back on the same row when it still exists.
    void reopen();
    // Loads the rows again (saving a pending edit) and stays on the same row,
    // or at the same position when that row is gone. No open/close events.
    void refresh();
    // A refresh after the book lost the rows of these bookmark keys and
    // nothing else this dataset shows: the views are told of each row that
    // went (RowRemoved, current row held or moved on to the next) rather
    // than of new rows, so they keep what they laid out. Where the rows held
    // do not account for the new count, it is a plain refresh.
    void refreshWithout(const QList<QVariantList> &keys);
    static constexpr int RemovedRowsTold = 16; // more rows gone: a plain refresh
    // A refresh after the book was written as `changes` tells (every write
    // since the rows were loaded among them). When none of the rows held
    // was written, only the rows written are read: each one the filter
    // keeps takes its place in the order, as a saved new row does, and the
    // views are told of it (RowInserted) rather than of all rows; the
    // current row stays. Otherwise, or where the rows cannot be read one by
    // one (read on demand, a detail, a filter rule, a pinned row), it is a
    // plain refresh. What it shows is what a plain refresh would show; a
    // reading on demand keeps what it knew of its rows' order across it
    // (see carryRowIds), as a refresh with nothing written since does.
    void refreshAfter(const ChangeSet &changes);
    // The row a reading anew added to the rows of version `seen` (a new row
    // saved into a table read on demand), when the rows are now those and
    // that row alone; else -1. Views that showed version `seen` take the one
    // row in rather than every row anew.
    int rowAddedSince(quint64 seen) const;
    DatasetState state() const { return m_state; }
    bool isEditing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }
    bool postOnClose() const { return m_postOnClose; }
    void setPostOnClose(bool post) { m_postOnClose = post; }

    // ---- fields
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields.at(size_t(index)); }
    // Changes whenever the list of fields does: callers may keep indexes while it stays.
    quint64 fieldShape() const { return m_fieldShape; }
    Field *findField(const QString &name) const;   // case-free; nullptr when absent
    Field &fieldByName(const QString &name) const; // throws DbError when absent
    QVariant value(const QString &fieldName) const { return fieldByName(fieldName).value(); }
    void setValue(const QString &fieldName, const QVariant &value) { fieldByName(fieldName).setValue(value); }
    // Calculated and lookup fields are defined by code while the dataset is
    // closed; they follow the data fields.
    Field &addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field &addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                          Dataset &lookupDataset, const QString &lookupKeyFields, const QString &resultField);
    // Forget every computed value: calculated fields are computed again when
    // next read (after the program's display currency or rates changed).
    void recalculate();

    // ---- navigation (each posts a modified edit first, or drops an
    // untouched one, so that leaving a row never loses what was typed)
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_rows.empty(); }
    int recordCount() const { return int(m_rows.size()); } // rows the filter lets through
    int currentRow() const { return m_currentRow; }        // 0-based, -1 when empty
    void setCurrentRow(int row);
    Bookmark bookmark() const;
    bool gotoBookmark(const Bookmark &bookmark);

    // Moves to the first row whose fields ("A;B") equal the values (one value
    // or a QVariantList, one per field): exact, and case-free unless asked.
    // Answers false, never throws, on a closed dataset, a missing row, an
    // unknown field or an error while saving the edit it leaves.
    bool locate(const QString &fields, const QVariant &values, int options = LocateNoCase);
    // The result field(s) ("X" or "X;Y" -> QVariantList) of the first such
    // row, without moving; empty when none or when closed.
    QVariant lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields,
                    int options = LocateNoCase) const;

    // What a lookup field of one key field holds for a row whose key field
    // holds `key` (in its storage form, as a row holds it), without a row:
    // empty when nothing is found; nothing for another kind of field.
    std::optional<QVariant> lookupValueOf(const Field &field, const QVariant &key) const;

    // Reading any row without moving the current row (views, reports).
    QVariant valueAt(int row, int fieldIndex) const;       // typed
    QVariant storedValueAt(int row, int fieldIndex) const; // storage form
    QString displayTextAt(int row, int fieldIndex) const;

    // ---- editing
    void edit();   // on an empty dataset this inserts
    void insert(); // a new row before the current one
    void append(); // a new row at the end
    // Writes what the user typed into bound editors into the edit buffer (an
    // editor commits when its editing ends; a save may come first, from a
    // key or a button that takes no focus). post() does this first. An
    // editor whose text cannot be stored throws its refusal from here.
    void updateRecord();
    void post();
    void cancel();
    void deleteRecord(); // then the next row (or the new last) is current
    bool isModified() const { return m_modified; }
    // Where the row being inserted stands among the rows until it is saved
    // (the saved row then takes its place in the order).
    int insertRow() const { return m_insertRow; }
    virtual bool canModify() const { return true; }

    // ---- filter
    // A condition built by our code (never from user text; values go in
    // `params` as ":name"). "<>" and "!=" are read null-safe ("IS NOT"), so
    // "VisibleIND<>-1" keeps rows whose "VisibleIND" is empty.
    void setFilter(const QString &condition, const NamedParams &params = {});
    QString filter() const { return m_filterText; }
    NamedParams filterParams() const { return m_filterParams; }
    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }

    // ---- master-detail: this dataset shows the rows whose `detailFields`
    // equal the master's `masterFields` in its current row, reloads when the
    // master moves, and gives a new row the master's key before onNewRecord.
    // With the master closed or empty the detail has no rows.
    void setMasterSource(DataSource *master, const QString &masterFields, const QString &detailFields);
    DataSource *masterSource() const { return m_master.data(); }

    // ---- views: while disabled (nestable), views and detail datasets do not
    // follow; enabling the last time tells them to catch up once.
    void disableControls() { ++m_controlsDisabled; }
    void enableControls();
    bool controlsDisabled() const { return m_controlsDisabled > 0; }

    virtual Database *database() const { return nullptr; }

    // ---- following writes: the tables of the book its rows come from, and
    // whether any of them was written (or a write rolled back) since the
    // rows were loaded. A dataset's own saves count too: they may have come
    // with rows its rules wrote beside them.
    virtual QStringList tablesRead() const { return {}; }
    bool isOutdated() const;

    // ---- reading on demand: a table given a page size counts the rows it
    // selects when it loads and reads a page of them when one of its rows is
    // first needed (shown, moved to, read). Whatever needs every row (locate
    // or lookup beyond the rows read, editing) reads the rest first; refresh
    // and bookmarks that do not find their row near where it was ask the
    // engine where it is. Rows read while scrolling through are let go again
    // beyond a few dozen pages, away from where the reading goes on and from
    // the current row. 0 reads every row at once (the default; datasets
    // other than tables always do).
    //
    // A write on the connection (or a transaction beginning or ending) makes
    // a partly read dataset stale: the rows it holds stay as they were, one
    // state of the book, but its unread rows are no longer where it counted
    // them. A stale dataset refreshes itself (keeping the current row) before
    // it moves to an unread row or does whole-row work (fetchAll, locate,
    // lookup, editing); reading cells never changes what it shows, so there
    // an unread row answers empty and a refresh follows from the event loop.
    void setFetchOnDemand(int pageRows) { m_pageRows = std::max(pageRows, 0); }
    static constexpr int HeldPages = 32; // pages kept while scrolling through
    int fetchPageRows() const { return m_pageRows; }
    bool canFetchMore() const { return m_unreadRows > 0; } // rows counted but not read yet
    void fetchAll();
    bool isStale() const { return m_stale; }
    // Changes with every reading of the rows and every change of them.
    quint64 dataVersion() const { return m_dataVersion; }
    // Changes whenever the calculated and looked-up fields may read
    // otherwise: a recalculation, a lookup dataset read again or changed.
    quint64 calcGeneration() const;
    // The part of it that the lookup datasets make.
    quint64 lookupGeneration() const;
    // Refreshes a stale dataset once control returns to the event loop
    // (when it is still open and stale then): for views, which must not see
    // the rows change while they read them.
    void refreshLater() const;

    // Binds the named values the statement asks for; names it does not use
    // are skipped, names it uses but `params` lacks stay empty.
    static void bindNamed(Statement &statement, const NamedParams &params);

    // The rows this dataset keeps in memory (those it shows, and for a
    // memory table also those its filter hides): what a window costs in
    // memory, whatever the size of the table behind it.
    int heldRowCount() const { return int(m_store.ids.size() - m_store.freeSlots.size()); }
    // How many times the rows to let go were looked for among every row (for
    // tests: a page read while scrolling lets go of the page read longest
    // ago without that).
    int farRowSearches() const { return m_farRowSearches; }

protected:
    Dataset();

    // Subclass hooks.
    virtual void prepareFields() = 0; // data fields known, statement ready
    // Reads the rows of [first, first + count) that are NotRead in m_rows
    // (see setFetchOnDemand), lowering m_unreadRows.
    virtual void fetchRange(int /*first*/, int /*count*/) {}
    // Reads the page [first, first + count) for its row `row`: the whole page
    // unless the source reads some rows of it alone for less.
    virtual void fetchPageFor(int first, int count, int /*row*/) { fetchRange(first, count); }
    // Whether equal values in these columns mean the same row (a primary key).
    virtual bool identifiesRow(const QList<int> & /*columns*/) const { return false; }
    // Where the row of this bookmark key stands among the rows counted, asked
    // of the source without reading the rows (counting from the end when
    // `fromEnd`): -1 when the rows do not include it, nothing when the
    // dataset cannot ask.
    virtual std::optional<int> positionOfKey(const QVariantList & /*key*/, bool /*fromEnd*/) const
    {
        return std::nullopt;
    }
    virtual void fetchRows() = 0; // fill the store and m_rows (use acceptFetched)
    virtual void releaseResources() {}
    // Rows again; memory tables keep their store, others reload it.
    virtual void reloadRows();
    virtual qint64 writeInsert(std::vector<QVariant> &buffer) = 0; // answers the new row id
    virtual void writeUpdate(qint64 id, const std::vector<QVariant> &buffer,
                             const std::vector<int> &columns) = 0;
    virtual void writeDelete(qint64 id) = 0;
    // The rows of these ids that a loading would now take, each read into a
    // slot of its own (in no order); nothing when the dataset cannot read
    // rows by their ids.
    virtual std::optional<std::vector<int>> readRowsOf(const QSet<qint64> & /*ids*/) { return std::nullopt; }
    virtual void slotInserted(int /*slot*/, int /*beforeSlot*/) {}
    virtual void slotRemoved(int /*slot*/) {}
    // What a reading knows of its rows' order beyond the rows it holds (a
    // table read on demand: every row's id), taken before the rows are read
    // anew and given back, less the rows gone, when the new reading holds
    // the same rows without them (see refreshWithout).
    virtual std::vector<qint64> takeRowIds() { return {}; }
    virtual void giveRowIds(std::vector<qint64> /*ids*/) {}
    // Those taken before a reading anew after writes of the rows `written`
    // (and of no other row of the tables read): given back with each
    // written row out of its old place and, where the new reading keeps it,
    // in its new one, when that accounts for the rows read (see refreshAfter).
    // The row the reading added, when the one row written is a new one that
    // it keeps and every other row stands as it stood; else -1.
    virtual int carryRowIds(std::vector<qint64> /*ids*/, const QSet<qint64> & /*written*/) { return -1; }
    // The bookmark key of a slot: its id by default.
    virtual QVariantList keyOfSlot(int slot) const;
    // A row outside the loaded ones, asked of the source (see
    // Table::setSeekOutsideFilter): the row id of the first row whose data
    // `columns` hold `wanted`, 0 when none or when the dataset cannot ask.
    virtual qint64 seekKey(const QList<int> & /*columns*/, const QVariantList & /*wanted*/,
                           bool /*caseSensitive*/) const
    {
        return 0;
    }
    // The stored `resultColumns` of that row, read from the source; empty
    // when none.
    virtual std::optional<QVariantList> seekValues(const QList<int> & /*columns*/,
                                                   const QVariantList & /*wanted*/, bool /*caseSensitive*/,
                                                   const QList<int> & /*resultColumns*/) const
    {
        return std::nullopt;
    }
    // While on, the row the dataset was last positioned on by key (a
    // locate that reached outside the loaded rows, a new row saved, the
    // current row at refresh) is loaded with the rows the filter selects.
    bool m_seeking = false;
    qint64 m_pinnedId = 0;

    // Replaces the data fields (keeping Field objects of the same name, so
    // references stay valid) and lays out the cells.
    void defineDataFields(const QList<FieldDef> &fields, const std::vector<bool> &untyped = {});
    int dataFieldCount() const { return m_dataFieldCount; }
    // After a fetched row's data cells are filled: whether the filter
    // callback lets it through.
    bool acceptFetched(int slot);
    // Sort keys of the rows in memory, matching the SQL order (a new or
    // changed row goes where a reload would put it); empty = keep position.
    struct OrderKey {
        int column;
        bool descending;
        bool noCase;
    };
    std::vector<OrderKey> m_orderKeys;
    // The master's key for the link (empty list with a link = no rows).
    QVariantList masterKey() const;
    QStringList detailLinkFields() const { return m_detailFields; }
    bool hasMasterLink() const { return !m_detailFields.isEmpty(); }
    const QVariantList &linkedKey() const { return m_linkedKey; }
    // Reads one column of the current result row in storage form.
    static void readColumn(sqlite3_stmt *statement, int column, QVariant &out);
    // The rows were replaced wholesale (a memory table emptied): back to the
    // first row, views and lookups start over.
    void rowsReplaced();
    virtual bool supportsFilterText() const { return true; }
    QString displayName() const;
    void checkInactive(const char *what) const;
    [[noreturn]] void fail(const QString &message) const;

    // The loaded rows, by slot; the visible order is m_rows, a list of
    // slots. Data fields come first, then calculated and lookup fields.
    mutable RowStore m_store;
    std::vector<int> m_rows; // the slot of each row in order; NotRead while unread
    // Puts the rows read in the order's sense, each text ordered case-free
    // folded once (see Table::fetchRows).
    void sortFetchedRows();
    static constexpr int NotRead = -1;
    int m_pageRows = 0;
    int m_unreadRows = 0;
    quint64 m_loadCount = 0;
    quint64 m_loadedVersion = 0; // the versions of tablesRead() when the rows were loaded
    // The book was written since the rows were counted (see isStale); the
    // current row's page is read first, so it stays held.
    void becomeStale();

private:
    friend class Field;
    friend class DataSource;
    struct KeyIndex {
        quint64 version = 0;
        QHash<QString, int> rowSlots;
        QHash<qint64, int> intSlots; // one whole-number key column: no key texts
    };
    enum : int { NoTarget = -1, BufferTarget = -2 };

    int currentTarget() const;
    int slotAt(int row) const; // reads the row's page first when it is unread
    // Lets go of the rows past the pages kept, beginning with the page
    // `dropped` from the recent ones (-1: none).
    void forgetFarRows(int dropped);
    void forget(int row);
    int m_farRowSearches = 0;
    int pageOf(int row) const; // the first row of the page slotAt reads for it
    // The pages slotAt read last, newest first (at most HeldPages): a grid
    // sorted apart from the reading's order shows rows of many pages at once.
    std::vector<int> m_recentPages;
    // Refreshes first when stale and `row` is one of the unread rows.
    void freshenFor(int row);
    // Refreshes a stale dataset before a write through it, which must find
    // the row it was on; throws when that row is gone from the book.
    void freshenForWrite();
    // Every row read for a reader that must not change what is shown.
    void fetchAllForReader() const;
    // The row of a bookmark key, looked for near `near` first; -1 when none.
    int rowOfKey(const QVariantList &key, int near);
    QVariant readCell(const Field &field) const;
    // The store slot of the field's cell in the current row when that cell
    // holds a value of its column's kind (read it typed from m_store), else -1.
    int plainSlotOf(const Field &field) const;
    QVariant readCellAt(int target, int column) const;
    void writeCellAt(int target, int column, const QVariant &value) const;
    void writeCell(Field &field, const QVariant &value);
    void ensureCalculated(int target) const;
    QVariant resolveLookup(const Field &field, int target) const;
    const LookupDefinition::Resolved &resolvedLookup(const Field &field) const;
    QVariant lookupByKey(const Field &field, const QVariant &key) const; // a lookup of one key field
    int findSlotByKey(const QList<int> &columns, const QString &key) const;
    int findSlotByKey(const QList<int> &columns, const QString &key, const QString &indexName) const;
    int findSlotByIntKey(int column, qint64 key, const QString &indexName) const;
    static QString keyIndexName(const QList<int> &columns);
    QList<int> columnsOf(const QStringList &names) const; // throws DbError for an unknown name
    int findRow(const QList<int> &columns, const QVariantList &values, bool caseSensitive) const;
    void rebuildFieldIndex();

    void checkActive() const;
    void checkBrowseMode();
    void moveTo(int row, bool forceScrollEvent = false);
    void loadAll();
    // refresh(), carrying the rows' order known across it when the rows
    // written since the loading are `written` (see carryRowIds).
    void reloadInPlace(const QSet<qint64> *written);
    struct RowAdded {
        quint64 from = 0, to = 0; // the data versions before and after it
        int row = -1;
    };
    RowAdded m_rowAdded;
    void restorePosition(const Bookmark &bookmark, int fallbackRow);
    int heldRowOfKey(const QVariantList &key) const; // among the rows read; -1 when none
    void pinCurrentRow();
    bool seekOutside(const QList<int> &columns, const QVariantList &wanted, bool caseSensitive);
    int sortedPosition(int slot, int excludeRow) const;
    int compareSlots(int a, int b) const;
    void beginInsert(bool atEnd);
    void copyBufferToSlot(int slot);
    // The jobs of post(): write the row and put it among the rows (answering
    // its row), or undo that when the write or the afterPost rule failed.
    struct PostUndo;
    int writeInsertedRow(PostUndo &undo);
    int writeEditedRow(PostUndo &undo, bool &moved);
    void undoPost(const PostUndo &undo);
    [[noreturn]] void rethrowPostFailure(const std::exception_ptr &failure);
    std::vector<QVariant> cellsOfSlot(int slot) const; // every cell in storage form
    void notify(const DatasetEvent &event);
    void attach(DataSource *source);
    void detach(DataSource *source);
    void masterChanged();

    QString m_name;
    DatasetState m_state = DatasetState::Inactive;
    bool m_stale = false;
    mutable bool m_refreshQueued = false;
    mutable std::unique_ptr<QObject> m_refreshContext; // carries a queued refresh; dies with the dataset
    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldIndex;      // folded name -> index
    QHash<QString, int> m_exactFieldIndex; // name as declared -> the same index
    // Rules ask for a field per row and per value by a literal name, whose
    // characters stay at one address: the last answers are kept by that
    // address (checked against the field's name before they are used), so
    // the name is not hashed again for every row.
    struct NameHit {
        const QChar *text = nullptr;
        int index = -1;
    };
    static constexpr int NameSlotBits = 7;
    mutable std::array<NameHit, size_t(1) << NameSlotBits> m_nameHits{};
    // The slot of a name's address: the literals of one unit lie side by
    // side, so the address is mixed before it picks a slot.
    static size_t nameSlot(const QChar *text)
    {
        return size_t((quint64(quintptr(text)) * 0x9E3779B97F4A7C15ull) >> (64 - NameSlotBits));
    }
    int m_dataFieldCount = 0;
    std::vector<Dataset *> m_lookupSources;

    int m_currentRow = -1;
    bool m_bof = true;
    bool m_eof = true;

    mutable std::vector<QVariant> m_buffer;
    mutable quint64 m_bufferStamp = 0;
    int m_editSlot = -1; // the slot being edited
    int m_insertRow = 0; // where an inserted row goes when the order does not say
    bool m_modified = false;
    bool m_postOnClose = true;

    mutable int m_probe = NoTarget; // a row read by a filter or calculation, not the current one
    mutable bool m_calculating = false;
    quint64 m_calcGeneration = 1;
    quint64 m_fieldShape = 0; // a new number whenever the field list changes
    quint64 m_dataVersion = 1;
    mutable QHash<QString, KeyIndex> m_keyIndexes;

    QString m_filterText;
    QString m_filterSql;
    NamedParams m_filterParams;
    bool m_filtered = false;

    QPointer<DataSource> m_master;
    std::vector<QMetaObject::Connection> m_masterConnections;
    QStringList m_masterFields;
    QStringList m_detailFields;
    QVariantList m_linkedKey;

    std::vector<DataSource *> m_sources;
    int m_controlsDisabled = 0;

protected:
    QString filterSql() const { return m_filtered ? m_filterSql : QString(); }
};

// Keeps a dataset's controls disabled for a scope.
class ControlsDisabler {
public:
    explicit ControlsDisabler(Dataset &dataset) : m_dataset(dataset) { m_dataset.disableControls(); }
    ~ControlsDisabler() { m_dataset.enableControls(); }
    ControlsDisabler(const ControlsDisabler &) = delete;
    ControlsDisabler &operator=(const ControlsDisabler &) = delete;

private:
    Dataset &m_dataset;
};

} // namespace db
