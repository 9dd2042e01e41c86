#pragma once
// The grid with groups: a proxy over any flat table model (usually a
// DatasetModel) that sorts its rows, groups them by one or more columns
// (outermost first) and shows them as a tree for a QTreeView: a group row
// per value ("<column>: <value>", with the row count and group summaries in
// its caption), the data rows under it, and, when asked, a group footer row
// as the last child of every group. Summaries (sum, count, min, max,
// average) are kept per group and over all rows for a footer bar; they can
// be limited to the selected rows. Any change of the source rebuilds the
// groups at once (100,000 rows take a fraction of a second), but for rows
// removed, which leave in place; views keep their current row, selection
// and open groups through it.
#include "LargeBuffer.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QTreeView;

namespace ui {

enum class SummaryKind { Sum, Count, Min, Max, Average };

// One summary: the values of source column `column`, shown under the view
// column `displayColumn` (the same column when -1), written by `format`
// (plain "0.00", a count as a whole number, when empty). An empty value
// counts as 0 in a sum; min, max and average skip empty values; a count
// counts rows. Over no values min, max and average are 0.
struct SummaryItem {
    SummaryItem() = default;
    SummaryItem(int column, SummaryKind kind, int displayColumn = -1,
                std::function<QString(double)> format = {})
        : column(column), kind(kind), displayColumn(displayColumn), format(std::move(format))
    {
    }

    int column = -1;
    SummaryKind kind = SummaryKind::Sum;
    int displayColumn = -1;
    std::function<QString(double)> format;

    int shownUnder() const { return displayColumn >= 0 ? displayColumn : column; }
    QString text(double value) const;
};

class GroupingProxyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum RowKind { DataRow, GroupRow, GroupFooterRow, DetailRow };
    enum Role {
        RowKindRole = Qt::UserRole + 0x4700, // RowKind of any row
        GroupLevelRole,                      // 0 for the outermost groups; -1 for data rows
        GroupValueRole,                      // the group's value (source value role)
        GroupCountRole,                      // data rows in the group
        SourceRowRole                        // the source row of a data row, -1 otherwise
    };

    // What a group caption is made of; a caption formatter may use it.
    struct GroupInfo {
        int column = -1; // source column grouped by
        QString header;  // its header text
        QVariant value;
        QString valueText; // the display text of the value
        int level = 0;
        int count = 0;
        QStringList summaryTexts; // the group-row summaries, formatted
    };

    explicit GroupingProxyModel(QObject *parent = nullptr);
    ~GroupingProxyModel() override;

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return m_source; }

    // The role read for grouping, sorting and summaries (Qt::EditRole: the
    // typed values of a DatasetModel). Captions show Qt::DisplayRole.
    void setValueRole(int role);

    // Grouping, outermost first; an empty list shows the plain rows.
    void setGroupColumns(const QList<int> &columns);
    QList<int> groupColumns() const { return m_groupColumns; }
    int groupIndexOf(int column) const { return int(m_groupColumns.indexOf(column)); }
    void setGroupCountShown(bool shown);
    void setGroupCaptionFormatter(std::function<QString(const GroupInfo &)> formatter);

    // Row order inside the groups: by these columns in turn, then the source
    // order. A grouped column found here orders its groups the same way;
    // groups of other columns go ascending. sort() sets one key (-1: none).
    struct SortKey {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const SortKey &other) const = default;
    };
    void setSortKeys(const QList<SortKey> &keys);
    QList<SortKey> sortKeys() const { return m_sortKeys; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The order the source already delivers its rows in (a dataset read by
    // an index): sorting by exactly these keys, without groups, keeps the
    // source order and reads no values.
    void setSourceOrder(const QList<SortKey> &keys) { m_sourceOrder = keys; }

    // Where the values of a column come from for grouping, sorting and
    // summaries: by default the source's value role, row by row (a source
    // reading on demand reads every row first). A provider may answer a
    // whole column in one typed pass instead, without the source's rows (a
    // calculated column, or a column of a large dataset that the engine reads
    // in the source's order); answering false leaves the column to the
    // default. `rows` tells how many rows the source has; `values` and
    // `present` come empty, for the provider to fill to that size (see
    // sizeToRows) or to leave for a column it shares.
    // Numbers sort and group as numbers (a row without a value first), so
    // they must order as the value role does (see sortNumber). A column of
    // texts fills `dictionary` with the value role's values instead: a
    // present row's number is the index of its value there, and the rows
    // sort, group and sum exactly as by those values.
    //
    // A provider that can tell later whether a column still holds the
    // values it gave names them by a `stamp` other than 0, and answers the
    // column's stamp now through `stamps`: when the source says that every
    // row of a column may have changed, the values whose stamp stayed are
    // kept, and with them the order, the groups and the summaries.
    //
    // A provider that keeps a column of numbers may share it instead of
    // filling `values` and `present`: nothing is copied, and the proxy never
    // writes into what it shares. Such a column may change in place under
    // the proxy only together with its stamp, and then the provider names the
    // rows that changed through `changes` (the source rows whose values may
    // differ from those it gave under the stamp `since`; false when it cannot
    // tell): the order, the groups and the summaries of the other rows stay,
    // and only the groups holding those rows are summed again.
    //
    // A sort by that column alone may take it in `runs` instead, when the
    // proxy asks for them (`runsWanted`): the rows in the source's order as
    // runs of one value each, a run holding the rows from its `first` up to
    // the next run's (the last up to the end), each row with a value. A
    // provider that keeps its rows so (the days of a journal in date order)
    // gives a few thousand runs rather than a value for each of a million
    // rows; any other answers as always.
    //
    // `grouped` tells whether the proxy groups its rows: it then asks next
    // for the columns its group rows sum, which a provider may read in the
    // same pass.
    //
    // A sort by that column alone over every row, without groups, asks for
    // the rows' order too (`orderWanted`): a provider that keeps the rows of
    // a wider set sorted by their values (a journal's rows among the whole
    // book's) may give, with the values, `ascending`: every row once, in the
    // order a stable sort by the values up puts them (a row without a value
    // first). The proxy checks it against the values and then sorts no row.
    struct ProvidedColumn {
        struct Run {
            size_t first;
            double value;
            bool operator==(const Run &) const = default;
        };
        std::vector<double> values;
        std::vector<char> present;
        bool runsWanted = false;
        bool grouped = false;
        bool orderWanted = false;
        std::vector<Run> runs;
        std::vector<int> ascending;
        QVariantList dictionary;
        quint64 stamp = 0;
        std::shared_ptr<const std::vector<double>> sharedValues;
        std::shared_ptr<const std::vector<char>> sharedPresent;
        size_t rows = 0;

        void sizeToRows()
        {
            values.assign(rows, 0.0);
            present.assign(rows, 0);
        }
    };
    using ColumnValuesProvider = std::function<bool(int sourceColumn, ProvidedColumn &column)>;
    using ColumnStampProvider = std::function<quint64(int sourceColumn)>; // 0: unknown
    using ColumnChangesProvider =
        std::function<bool(int sourceColumn, quint64 since, std::vector<int> &rows)>;
    // A provider that gives `ascending` may also take it from the proxy
    // (`sorted`): after the proxy sorted every row up by one column of the
    // stamp `stamp`, without groups, it hands over the rows in that order,
    // so that a part of them is later given its order without a sort.
    using ColumnSortedNotice =
        std::function<void(int sourceColumn, quint64 stamp, const std::vector<int> &ascending)>;
    void setColumnValuesProvider(ColumnValuesProvider provider, ColumnStampProvider stamps = {},
                                 ColumnChangesProvider changes = {}, ColumnSortedNotice sorted = {})
    {
        m_columnValuesProvider = std::move(provider);
        m_columnStamps = std::move(stamps);
        m_columnChanges = std::move(changes);
        m_columnSorted = std::move(sorted);
        m_keptSort = {}; // another provider's stamps say nothing of these
    }
    // The number a value of the value role sorts by when it is a number, a
    // date, a moment or a time (a date as its Julian day, a moment as its
    // milliseconds since the epoch); false for texts and empty values.
    static bool sortNumber(const QVariant &value, double &number);

    // The footer over a source that has not read all its rows yet (a
    // dataset reading on demand, see DatasetModel::hasUnreadRows): the provider gives the
    // footer items' values over every source row at once (an aggregate the
    // engine computes), or answers false to have the rows read and summed
    // here. Asked only while every row counts (no selection, no row filter).
    using TotalsProvider = std::function<bool(const QList<SummaryItem> &items, std::vector<double> &values)>;
    void setTotalsProvider(TotalsProvider provider) { m_totalsProvider = std::move(provider); }

    // The source's flags of a data cell depend on its column alone and
    // change only with its rows or data (a read-only dataset): they are asked
    // once per column after each change, not for each of the rows a tree
    // view lays out (twice a row, at every reset). Off by default.
    void setFlagsByColumn(bool byColumn)
    {
        m_flagsByColumn = byColumn;
        m_columnFlags.clear();
    }

    // Summaries: in the grid footer, in group footer rows, in group captions.
    void setFooterSummaries(const QList<SummaryItem> &items);
    void setGroupFooterSummaries(const QList<SummaryItem> &items);
    void setGroupRowSummaries(const QList<SummaryItem> &items);
    QList<SummaryItem> footerSummaries() const { return m_footerItems; }
    // Group footer rows appear while this is on and group footer summaries exist.
    void setGroupFootersShown(bool shown);

    // A row filter of the view: source rows it refuses are left out of the
    // groups, the summaries and the mapping. invalidateRowFilter asks again
    // after what the filter reads has changed.
    void setRowFilter(std::function<bool(int sourceRow)> accepts);
    void invalidateRowFilter();
    bool hasRowFilter() const { return bool(m_rowFilter); }

    // A detail level: while shown, every data row with detail rows has them
    // as its children (a master-detail grid inside one tree). The provider
    // answers how many detail rows a source row has and their cells, by the
    // proxy's columns; it must be cheap, since views ask it for every row
    // they paint. invalidateDetails tells that the provider's rows changed.
    struct DetailProvider {
        std::function<int(int sourceRow)> rowCount;
        std::function<QVariant(int sourceRow, int detailRow, int column, int role)> data;
    };
    void setDetailProvider(DetailProvider provider);
    void setDetailsShown(bool shown);
    bool detailsShown() const { return m_detailsShown; }
    // Nothing grouped and no detail rows: every top-level row is a data row
    // that never has children, and flatRow(row) is index(row, 0) of it, so a
    // view may lay the rows out without asking each one.
    bool rowsAreFlat() const { return m_activeGroups.isEmpty() && !m_detailsShown; }
    QModelIndex flatRow(int row) const { return createIndex(row, 0, m_root.get()); }
    void invalidateDetails();
    // The source row whose detail row this is; -1 for any other row.
    int detailOwnerRow(const QModelIndex &index) const;

    // With a selection model (of a view over this proxy) every summary counts
    // only the selected data rows (a selected group row brings all its rows);
    // nullptr counts every row again.
    void setSummarySelection(QItemSelectionModel *selection);

    // The grid footer: a summary over the rows the summaries count, for any
    // source column (not only the configured ones), and the formatted texts
    // of the configured items under a view column, joined by two blanks.
    double footerValue(int sourceColumn, SummaryKind kind) const;
    QString footerText(int column) const;
    // DisplayRole = footerText; TextAlignmentRole follows the column's cells.
    QVariant footerData(int column, int role = Qt::DisplayRole) const;

    // Summaries over chosen source rows, for "sums of the selection" and reports.
    double summarize(const QList<int> &sourceRows, int sourceColumn, SummaryKind kind) const;
    // The distinct source rows behind proxy indexes (a group row stands for
    // all its data rows), in source order.
    QList<int> sourceRowsOf(const QModelIndexList &indexes) const;
    double selectionSum(const QItemSelectionModel *selection, int sourceColumn) const;

    // Mapping.
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const; // invalid for group and footer rows
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const;
    int sourceRowOf(const QModelIndex &proxyIndex) const; // -1 for group and footer rows
    QModelIndex indexOfSourceRow(int sourceRow, int column = 0) const;
    QItemSelection mapSelectionToSource(const QItemSelection &selection) const;
    QItemSelection mapSelectionFromSource(const QItemSelection &selection) const;
    RowKind rowKind(const QModelIndex &index) const;

    // Groups: an open group shows its rows. The state is kept by the group's
    // values, so it lives through rebuilds; new groups take the default.
    bool isExpanded(const QModelIndex &group) const;
    // Whether no row under the group has rows under it in turn (its data rows
    // and its footer row): an innermost group while no detail rows show.
    bool holdsLeavesOnly(const QModelIndex &group) const;
    void setExpanded(const QModelIndex &group, bool expanded);
    void expandAll();                     // every group, present and future
    void collapseAll();                   // every group, present and future
    QModelIndexList groupIndexes() const; // every group row, outer before inner

    // Ties a tree view to the model: group rows span the view's width, the
    // view's open groups follow the model's state and the other way round.
    void bindView(QTreeView *view);
    // The view's current row follows the source dataset's current row and
    // moves it in turn (source must be a DatasetModel); a row inside closed
    // groups opens them.
    void followCurrentRow(QAbstractItemView *view);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Data rows read by the group summaries since the model was made (a row
    // counts once for each group holding it): what a change costs them, for
    // tests and benchmarks.
    qint64 groupRowsSummed() const { return m_groupRowsSummed; }
    // Rows put through a sort by their keys since the model was made (a sort
    // turned round, or one whose keys already run one way, puts none): for
    // tests and benchmarks.
    qint64 rowsSorted() const { return m_rowsSorted; }
    // Walks over rows the group summaries made since the model was made:
    // one for each group summed on its own, one for all the groups summed
    // in a walk down the source's rows. For tests and benchmarks.
    qint64 groupSumWalks() const { return m_groupSumWalks; }
    // The passes over the rows those sorts made (by a number of a row, a byte
    // at a time): for tests and benchmarks.
    qint64 sortPasses() const { return m_sortPasses; }
    // The rows' values read to turn a kept sort round: for tests.
    qint64 keptSortValuesRead() const { return m_keptSortValuesRead; }
    // The rows' sort keys made one by one (a row of a key column each) since
    // the model was made: a provided key column has its keys made only when
    // a change asks for them. For tests and benchmarks.
    qint64 keysMade() const { return m_keysMade; }

Q_SIGNALS:
    void footerChanged();
    void summariesChanged(); // group and footer summaries were recomputed
    void groupExpansionChanged(const QModelIndex &group, bool expanded);
    void allGroupsExpansionChanged();

private:
    struct Node;
    struct SortValue;
    // What a persistent index points at, kept across a rebuild.
    struct Identity {
        RowKind kind = DataRow;
        QPersistentModelIndex source; // a data row's source row (a detail row's owner)
        int detailRow = -1;
        QString groupKey; // a group or footer row's group
        int column = 0;
    };

    Node *nodeOf(const QModelIndex &index) const; // the group node of a group row
    Node *ownerOf(const QModelIndex &index) const { return static_cast<Node *>(index.internalPointer()); }
    QModelIndex indexOfNode(const Node *node, int column) const;
    Node *detailNode(int sourceRow) const; // the parent node of a data row's detail rows
    int detailCount(int sourceRow) const;
    int footerRowOf(const Node *node) const; // -1 without a footer row
    int childCount(const Node *node) const;
    bool footerRowsShown() const;

    void connectSource();
    void rebuild();
    // The grouped columns, then the sort keys, each with its direction.
    std::vector<std::pair<int, Qt::SortOrder>> keyColumns() const;
    // m_order sorted by them; their values per row kept in m_keys.
    void sortRows();
    void sortByRanks(const std::vector<std::pair<int, Qt::SortOrder>> &order,
                     const std::vector<std::vector<double>> &ranks);
    // m_order by any keys, compared row by row (ranks where given).
    void sortByKeys(const std::vector<std::pair<int, Qt::SortOrder>> &order,
                    const std::vector<std::vector<double>> &ranks);
    // m_order by one key from the rows in the order its provider gave
    // (`ascending`, see ProvidedColumn::orderWanted), turned round by runs
    // when sorted down; false, m_order as it was, unless every row stands
    // there once, as the stable sort by `rank` would put it.
    bool takeProvidedOrder(const std::pair<int, Qt::SortOrder> &key, const std::vector<double> &rank,
                           const std::vector<int> &ascending);
    // m_order by one key whose ranks already run one way along it, in one
    // pass; false, m_order as it was, when they do not.
    bool sortByRuns(const std::vector<double> &rank, Qt::SortOrder order);
    // m_order as the last sort by the same provided values the other way
    // round puts it, from that sort's order in one pass; false, m_order as it
    // was, unless the last sort was that one, over every row, without groups.
    bool turnKeptSort(const std::pair<int, Qt::SortOrder> &key, const std::vector<double> &rank);
    // The order just sorted, for turnKeptSort, when it can turn it.
    void keepSort();
    // m_order by the one key column's runs, when its provider gives them and
    // the rows stand in the source order (no row filter); false otherwise.
    // `ascending` as providedRuns takes it.
    bool sortByProvidedRuns(int column, Qt::SortOrder order, std::vector<int> *ascending);
    // The provider's runs of a column, when it gives them (see
    // ProvidedColumn); values it gives instead are kept as providedValues
    // keeps them, with the rows' order in `ascending` when asked for and given.
    bool providedRuns(int column, std::vector<ProvidedColumn::Run> &runs,
                      std::vector<int> *ascending = nullptr) const;
    bool keepProvided(int column, ProvidedColumn &provided) const; // providedValues' keeping
    // A provided column of texts kept as the proxy's codes of `dictionary`
    // (see ProvidedColumn), with the numbers its values read as.
    void keepTexts(int column, const QVariantList &dictionary, const std::vector<double> &codes,
                   const std::vector<char> &present) const;
    // m_keys of the key columns sorted by runs or by provided values, made
    // from them when first read (a change of rows).
    void fillDeferredKeys() const;
    // The values of a provided key column kept to make its keys from later.
    void deferKeys(size_t keyColumn, int column);
    void takeRanksAsNumbers();
    // A key column's key of a source row, made or not.
    SortValue keyOf(size_t keyColumn, int sourceRow) const;
    // A key column's key of a source row set, where its keys are kept.
    void putKey(size_t keyColumn, int sourceRow, SortValue key);
    void buildGroups(Node *owner, int level, const std::vector<std::vector<SortValue>> &keys);
    // The first position from `from` (before `end`) whose row's rank is not
    // `rank`, the positions from `from` on sorted by the ranks.
    int endOfRank(const std::vector<double> &ranks, int from, int end, double rank) const;
    void placeLeaf(Node *leaf); // each of its rows' m_leafOf
    // Every row's m_leafOf from its rank, when one level of groups holds
    // every row (see buildGroups); false when they cannot be so placed.
    bool placeLeavesByRank(const Node *owner, const std::vector<double> *ranks);
    void computeSummaries();
    void computeFooter(); // marks the footer for summing when next asked
    void ensureFooter() const;
    // The footer's sums and counts over every row from the values held for
    // each (a grouped source's summed columns); false unless every item is
    // such a sum or a count and each column is held.
    bool footerFromHeld(std::vector<double> &values) const;
    // A group's summaries over the few selected rows: their positions
    // (see fewSelectedPositions), found once for all the groups.
    void computeNodeSummaries(Node *node, const std::vector<int> &selected);
    void readAllSourceRows() const; // what sorting, groups and sums need
    bool sourceHasUnreadRows() const;
    struct Accumulator;                                         // one summary added up
    using Summaries = std::vector<std::pair<int, SummaryKind>>; // column (-1 for a count), kind
    double summaryOver(int begin, int end, const SummaryItem &item) const;
    // The items over the few selected rows between these positions, in
    // their order: their positions in `selected` (see fewSelectedPositions).
    std::vector<double> summariesOver(int begin, int end, const QList<SummaryItem> &items,
                                      const std::vector<int> &selected) const;
    // Into `totals`, one per summary: the selected rows at these positions.
    void addSelected(int begin, int end, const std::vector<int> &selected, const Summaries &summaries,
                     std::vector<Accumulator> &totals) const;
    // Each distinct summary of `items` once, and the slot of each item.
    static void distinctSummaries(const QList<SummaryItem> &items, Summaries &distinct,
                                  std::vector<size_t> &slotOf);
    // The summed columns' values and presence (none for a count), and one
    // row of them added into `totals`, one per summary.
    struct SummedColumns {
        std::vector<const double *> values;
        std::vector<const char *> present;
    };
    SummedColumns summedColumns(const Summaries &summaries) const;
    static void addRow(const SummedColumns &columns, size_t row, Accumulator *totals);
    // The summaries of these groups, each adding its rows up in the source's
    // order: those of every group in one walk down the source's rows
    // (addInSourceOrder, into the totals of the groups' walk slots), or one
    // group's alone (addGroupInSourceOrder).
    void sumGroups(const std::vector<Node *> &groups);
    void addInSourceOrder(const Summaries &summaries, std::vector<Accumulator> &totals) const;
    void addGroupInSourceOrder(const Node *node, const Summaries &summaries, Accumulator *totals) const;
    // While the summaries count a selection of few rows: the positions of
    // those rows in the order, ascending; false while every position must be
    // gone through (no selection, or a wide one).
    bool fewSelectedPositions(std::vector<int> &positions) const;
    // A selected row's value: from the column when it is held, else read
    // from the source's row, as a column no provider gives is read.
    bool selectedRowValue(int column, int sourceRow, double &value) const;
    const std::vector<double> &columnValues(int column) const;
    // Asks the provider; its answer is kept. `ascending`, when given, asks
    // for the rows' order too (see ProvidedColumn::orderWanted).
    bool providedValues(int column, std::vector<int> *ascending = nullptr) const;
    SortValue providedKey(int column, int sourceRow) const; // of a provided column
    // Of every row, a number that orders as the row's provided value does.
    void providedRanks(int column, std::vector<double> &ranks) const;
    const Node *labelled(const Node *node) const; // its value and text read from its first row
    bool counts(int sourceRow) const;
    QString captionOf(const Node *node) const;

    void beginChange();
    void endChange();
    void keepValues(); // inside a change of the order or the groups alone
    void reset();
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // The block of source cells one dataChanged names; few blocks are patched row by row.
    struct ChangedBlock {
        int left, right, top, bottom;
        bool few;
        bool touches(int column) const { return column >= left && column <= right; }
    };
    bool changeMovesRows(const ChangedBlock &block) const; // a grouped, sorted or filtered value changed
    bool refreshCachedValues(const ChangedBlock &block);   // true when summaries must be read again
    void notifyFewRowsChanged(const ChangedBlock &block, bool summaries);
    void notifyManyRowsChanged(const ChangedBlock &block, bool summaries);
    // Their summaries and the footer again; the views are told of the
    // groups' rows unless they were told of every row already.
    void resumGroups(const std::vector<Node *> &groups, bool rowsTold = false);
    // Before such a reload: the cached values of the columns from `left` to
    // `right` dropped (`dropped`) unless their provider tells they stayed,
    // and of those the columns whose changed rows it names (`known`), with
    // the rows (`changed`, ascending).
    void dropStaleValues(int left, int right, std::vector<int> &dropped, QSet<int> &known,
                         std::vector<int> &changed);
    void sourceReloaded(int left, int right); // every source row changed in these columns
    // After such a reload: whether a key column's values, of the rows
    // named as changed (`changed`, for the columns in `known`) or of every
    // row, differ from those the rows were placed by.
    bool reloadedKeysDiffer(int left, int right, const QSet<int> &known,
                            const std::vector<int> &changed) const;
    // Inside a change: these rows, whose values in the columns from `left`
    // to `right` changed, put where they now belong among the others, and
    // `groups` the groups they left and joined; false when the groups must
    // be built again.
    bool moveRows(const std::vector<int> &rows, int left, int right, std::vector<Node *> &groups);
    // moveRows' steps for one row: out of the order at `was`, the groups
    // after it shifted up; then into it at `to`, in the group `into` (from
    // the group `from`), the groups after it shifted down.
    void takeOutMovedRow(int was, const std::vector<Node *> &nodes);
    void putInMovedRow(int row, int was, int to, Node *into, Node *from, const std::vector<Node *> &nodes);
    // Whether row `a` stands before row `b` by the keys (then by the source
    // order); where `row` goes among the rows shown; the innermost group of
    // its neighbour there that has its grouped values, if any.
    bool rowsInOrder(int a, int b) const;
    int sortedPlaceOf(int row) const;
    Node *neighbourGroup(int row, int to) const;
    // A source row inserted: put in its place and group without a rebuild
    // when it is one row joining a group that is there already.
    bool insertsInPlace(const QModelIndex &parent, int first, int last) const;
    void sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void makeRoomForRow(int row);
    void keepNewRowValues(int row);
    bool showNewRow(int row, std::vector<Node *> &groups);
    // Source rows removed: taken out of the order and their groups in place,
    // or the whole grid rebuilt where that cannot be done exactly.
    bool removesInPlace(const QModelIndex &parent, int first, int last) const;
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void removeShownRow(int position); // one data row, with the groups it alone held
    void dropGroup(Node *group);       // a group and its inner groups, out of the lists
    void dropValues(int column);
    void selectionChanged();
    void notifySummaries();
    void syncView();
    void spanGroups(bool spanned);             // every group row spanned across the columns, or none
    void openGroupsOf(const QModelIndex &row); // in the views, the groups that hold the row
    void setExpandedInView(const QModelIndex &group, bool expanded);
    void showCurrentRow();
    void datasetFollowsView(const QModelIndex &current);

    QPointer<QAbstractItemModel> m_source;
    std::vector<QMetaObject::Connection> m_connections;
    int m_valueRole = Qt::EditRole;
    ColumnValuesProvider m_columnValuesProvider;
    ColumnStampProvider m_columnStamps;
    ColumnChangesProvider m_columnChanges;
    ColumnSortedNotice m_columnSorted;
    qint64 m_groupRowsSummed = 0;
    qint64 m_rowsSorted = 0;
    qint64 m_groupSumWalks = 0;
    qint64 m_sortPasses = 0;
    mutable qint64 m_keysMade = 0;
    // The last sort by one provided column (its values' stamp) over every row,
    // without groups, and the order it gave.
    // Where its runs of equal values start (1 at the first row of each), when
    // the sort told them: turned round, the runs are then found without
    // reading each row's value again, a million of them in no order.
    struct KeptSort {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        quint64 stamp = 0;
        std::vector<int> rows;
        std::vector<char> runStarts;
    } m_keptSort;
    std::vector<char> m_sortedRunStarts; // of m_order, when the last sort told them
    qint64 m_keptSortValuesRead = 0;
    TotalsProvider m_totalsProvider;
    mutable bool m_footerFromTotals = false; // the footer came from the provider
    mutable bool m_footerDirty = true;       // summed again when next asked
    QList<int> m_groupColumns;
    QList<SortKey> m_sortKeys;
    QList<SortKey> m_sourceOrder;
    bool m_groupCountShown = true;
    bool m_groupFootersShown = true;
    std::function<QString(const GroupInfo &)> m_captionFormatter;
    QList<SummaryItem> m_footerItems;
    QList<SummaryItem> m_groupFooterItems;
    QList<SummaryItem> m_groupRowItems;
    QPointer<QItemSelectionModel> m_summarySelection;
    // Only these two are dropped when the selection changes hands: the view's
    // selection model also drives the current-row link (followCurrentRow).
    std::vector<QMetaObject::Connection> m_selectionConnections;
    std::vector<char> m_selectedRows; // per source row, while summaries count the selection
    // The same rows, ascending, while they are few enough to be summed one
    // by one (m_fewSelected): no column is read whole for them.
    std::vector<int> m_fewSelectedRows;
    bool m_fewSelected = false;
    bool m_everyRowSelected = false; // the footer is then the totals' own
    // Per source row, whether `selection` holds its data row or a group row
    // above it; the count of those held in `count`. Read range by range: a
    // million rows selected are never listed index by index, column by column.
    std::vector<char> selectedSourceRows(const QItemSelection &selection, size_t &count) const;

    std::unique_ptr<Node> m_root;
    std::vector<std::unique_ptr<Node>> m_groups; // outer groups before inner ones
    QHash<QString, Node *> m_groupByKey;
    QList<int> m_activeGroups;                               // the grouped columns the source has
    std::vector<std::pair<int, Qt::SortOrder>> m_keyColumns; // grouped, then sorted columns
    mutable std::vector<std::vector<SortValue>> m_keys;      // their values per source row
    // Per key column, its runs while its m_keys are not made (see fillDeferredKeys).
    mutable std::vector<std::vector<ProvidedColumn::Run>> m_keyRuns;
    // Per key column of provided values, the values it was sorted by while
    // its m_keys are not made (see fillDeferredKeys); m_keys[i] is stale
    // then. A million keys made at each click cost more than the sort: a
    // change that reads them makes them from here, as they were.
    struct DeferredKeys {
        std::vector<int> codes; // a column of texts: the index into `dictionary`, -1 for none
        std::vector<SortValue> dictionary;
        std::vector<double> numbers; // a column of numbers
        std::vector<char> present;
        // While rebuilding: the numbers are the key column's ranks, which
        // hold them for every row that has one, taken over once it is done.
        bool numbersInRanks = false;
        bool deferred() const { return !codes.empty() || !present.empty(); }
    };
    mutable std::vector<DeferredKeys> m_deferredKeys;
    std::vector<std::vector<double>> m_ranks; // while rebuilding: provided key columns' ranks, else empty
    std::vector<int> m_order;                 // source rows in display order
    std::vector<int> m_positionOf;            // source row -> position in m_order
    std::vector<Node *> m_leafOf;             // source row -> the innermost group holding it
    int m_columnCount = 0;
    // A column's values per source row: the provider's own when it shares
    // them, copied before the proxy writes into them.
    template <typename T> class ColumnData {
    public:
        ColumnData() : m_data(std::make_shared<std::vector<T>>()) {}
        explicit ColumnData(std::vector<T> &&own) : m_data(std::make_shared<std::vector<T>>(std::move(own)))
        {
        }
        explicit ColumnData(std::shared_ptr<const std::vector<T>> shared) : m_data(std::move(shared)) {}
        const std::vector<T> &operator*() const { return *m_data; }
        const std::vector<T> *operator->() const { return m_data.get(); }
        // Rows first to last taken out: in place when the proxy alone holds
        // them, else into a copy made without them in one pass, its pages
        // (megabytes for a million rows) taken at once rather than a fault
        // each.
        void cut(size_t first, size_t last)
        {
            if (last >= m_data->size() || first > last)
                return;
            if (m_data.use_count() == 1) {
                std::vector<T> &values = own();
                values.erase(values.begin() + qsizetype(first), values.begin() + qsizetype(last) + 1);
                return;
            }
            auto kept = std::make_shared<std::vector<T>>();
            const size_t rows = m_data->size() - (last - first + 1);
            kept->reserve(rows);
            prefaultLargeBuffer(kept->data(), qsizetype(rows * sizeof(T)));
            kept->insert(kept->end(), m_data->begin(), m_data->begin() + qsizetype(first));
            kept->insert(kept->end(), m_data->begin() + qsizetype(last) + 1, m_data->end());
            m_data = std::move(kept);
        }
        // A value put in at `at`: into a copy when the provider shares them.
        void insert(size_t at, T value)
        {
            std::vector<T> &values = own();
            if (at <= values.size())
                values.insert(values.begin() + qsizetype(at), value);
        }
        std::vector<T> &own()
        {
            if (m_data.use_count() != 1)
                m_data = std::make_shared<std::vector<T>>(*m_data);
            // Made here or by the provider, never as a const object.
            return const_cast<std::vector<T> &>(*m_data);
        }

    private:
        std::shared_ptr<const std::vector<T>> m_data;
    };
    mutable QHash<int, ColumnData<double>> m_values; // summary column -> value per source row
    mutable QHash<int, ColumnData<char>> m_present;  // summary column -> value not empty
    // A provided column of texts: each row's index into its values, -1 for none.
    mutable QHash<int, std::vector<int>> m_codes;
    mutable QHash<int, std::vector<SortValue>> m_dictionaries;
    mutable QHash<int, quint64> m_stamps; // a provided column's stamp, when it has one
    bool m_valuesFollowSource = false;    // the next rebuild keeps the cached values: they are current
    bool m_structureKept = false;         // the change under way mended the order and groups itself
    mutable std::vector<double> m_footerValues;
    bool m_flagsByColumn = false;
    mutable std::vector<int> m_columnFlags; // per column once asked, -1 before
    std::function<bool(int)> m_rowFilter;
    DetailProvider m_details;
    bool m_detailsShown = false;
    mutable QHash<int, std::shared_ptr<Node>> m_detailNodes; // source row -> its detail rows' parent

    bool m_expandedByDefault = false;
    QSet<QString> m_expansionExceptions; // group keys whose state differs from the default

    int m_changeDepth = 0;
    bool m_removingInPlace = false;
    bool m_insertingInPlace = false;
    std::vector<Node *> m_touchedGroups; // groups that lost rows in the removal under way
    QList<Identity> m_pending;
    QModelIndexList m_pendingIndexes;

    QPointer<QTreeView> m_view;
    bool m_syncingView = false;
    QPointer<QAbstractItemView> m_currentView;
    bool m_syncingCurrent = false;
    bool m_syncingBeforeRemoval = false;  // m_syncingCurrent as it was when the removal began
    bool m_viewLeadsAfterRemoval = false; // the removal's closing scroll follows the view
};

} // namespace ui
