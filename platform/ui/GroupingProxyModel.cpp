#include "GroupingProxyModel.h"

#include "GroupingProxyModelNodes.h"
#include "RankSort.h"
#include "RowRoom.h"

#include <QFont>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ui {

GroupingProxyModel::GroupingProxyModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
}

GroupingProxyModel::~GroupingProxyModel()
{
    // A selection model outliving us hears our destruction; it must not call
    // back into a half-destroyed model.
    if (m_summarySelection)
        disconnect(m_summarySelection, nullptr, this, nullptr);
}

void GroupingProxyModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    m_keptSort = {};
    connectSource();
    rebuild();
    endResetModel();
    syncView();
}

void GroupingProxyModel::connectSource()
{
    if (!m_source)
        return;
    QAbstractItemModel *source = m_source;
    auto add = [this](QMetaObject::Connection connection) { m_connections.push_back(connection); };
    add(connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); }));
    add(connect(source, &QAbstractItemModel::modelReset, this, &GroupingProxyModel::reset));
    add(connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &GroupingProxyModel::beginChange));
    add(connect(source, &QAbstractItemModel::layoutChanged, this, &GroupingProxyModel::endChange));
    add(connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &GroupingProxyModel::sourceRowsAboutToBeInserted));
    add(connect(source, &QAbstractItemModel::rowsInserted, this, &GroupingProxyModel::sourceRowsInserted));
    add(connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &GroupingProxyModel::sourceRowsAboutToBeRemoved));
    add(connect(source, &QAbstractItemModel::rowsRemoved, this, &GroupingProxyModel::sourceRowsRemoved));
    add(connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &GroupingProxyModel::beginChange));
    add(connect(source, &QAbstractItemModel::rowsMoved, this, &GroupingProxyModel::endChange));
    // The columns are the proxy's own columns: any change of them starts over.
    for (auto aboutTo :
         {&QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsAboutToBeRemoved})
        add(connect(source, aboutTo, this, [this] { beginResetModel(); }));
    add(connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, [this] { beginResetModel(); }));
    for (auto done : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        add(connect(source, done, this, &GroupingProxyModel::reset));
    add(connect(source, &QAbstractItemModel::columnsMoved, this, &GroupingProxyModel::reset));
    add(connect(source, &QAbstractItemModel::dataChanged, this, &GroupingProxyModel::sourceDataChanged));
    add(connect(source, &QAbstractItemModel::headerDataChanged, this,
                &GroupingProxyModel::headerDataChanged));
    add(connect(source, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_connections.clear();
        rebuild();
        endResetModel();
    }));
}

void GroupingProxyModel::setValueRole(int role)
{
    beginChange();
    m_valueRole = role;
    endChange();
}

void GroupingProxyModel::setGroupColumns(const QList<int> &columns)
{
    QList<int> unique;
    for (int column : columns) {
        if (column >= 0 && !unique.contains(column))
            unique.append(column);
    }
    if (unique == m_groupColumns)
        return;
    beginChange();
    m_groupColumns = unique;
    keepValues();
    endChange();
}

void GroupingProxyModel::keepValues()
{
    // Only the order or the groups change: the values read stay the rows'.
    if (m_changeDepth == 1)
        m_valuesFollowSource = true;
}

void GroupingProxyModel::setGroupCountShown(bool shown)
{
    m_groupCountShown = shown;
    notifySummaries();
}

void GroupingProxyModel::setGroupCaptionFormatter(std::function<QString(const GroupInfo &)> formatter)
{
    m_captionFormatter = std::move(formatter);
    notifySummaries();
}

void GroupingProxyModel::setSortKeys(const QList<SortKey> &keys)
{
    QList<SortKey> unique;
    for (const SortKey &key : keys) {
        const bool seen = std::any_of(unique.begin(), unique.end(),
                                      [&](const SortKey &other) { return other.column == key.column; });
        if (key.column >= 0 && !seen)
            unique.append(key);
    }
    if (unique == m_sortKeys)
        return;
    beginChange();
    m_sortKeys = unique;
    keepValues();
    endChange();
}

void GroupingProxyModel::sort(int column, Qt::SortOrder order)
{
    setSortKeys(column >= 0 ? QList<SortKey>{{column, order}} : QList<SortKey>{});
}

void GroupingProxyModel::setFooterSummaries(const QList<SummaryItem> &items)
{
    m_footerItems = items;
    computeSummaries();
    Q_EMIT footerChanged();
}

void GroupingProxyModel::setGroupFooterSummaries(const QList<SummaryItem> &items)
{
    const bool shape = items.isEmpty() != m_groupFooterItems.isEmpty();
    if (shape)
        beginChange();
    m_groupFooterItems = items;
    if (shape) {
        endChange();
        return;
    }
    computeSummaries();
    notifySummaries();
}

void GroupingProxyModel::setGroupRowSummaries(const QList<SummaryItem> &items)
{
    m_groupRowItems = items;
    computeSummaries();
    notifySummaries();
}

void GroupingProxyModel::setRowFilter(std::function<bool(int sourceRow)> accepts)
{
    beginChange();
    m_rowFilter = std::move(accepts);
    endChange();
}

void GroupingProxyModel::invalidateRowFilter()
{
    beginChange();
    endChange();
}

void GroupingProxyModel::setDetailProvider(DetailProvider provider)
{
    beginChange();
    m_details = std::move(provider);
    endChange();
}

void GroupingProxyModel::setDetailsShown(bool shown)
{
    if (shown == m_detailsShown)
        return;
    beginChange();
    m_detailsShown = shown;
    endChange();
}

void GroupingProxyModel::invalidateDetails()
{
    beginChange();
    endChange();
}

void GroupingProxyModel::setGroupFootersShown(bool shown)
{
    if (shown == m_groupFootersShown)
        return;
    beginChange();
    m_groupFootersShown = shown;
    endChange();
}

// ---- structure ----

bool GroupingProxyModel::footerRowsShown() const
{
    return m_groupFootersShown && !m_groupFooterItems.isEmpty() && !m_activeGroups.isEmpty();
}

int GroupingProxyModel::childCount(const Node *node) const
{
    if (node->detailOf >= 0)
        return detailCount(node->detailOf);
    const bool leaf = node->level + 1 >= int(m_activeGroups.size());
    const int own = leaf ? node->end - node->begin : int(node->children.size());
    return own + (node != m_root.get() && footerRowsShown() ? 1 : 0);
}

int GroupingProxyModel::footerRowOf(const Node *node) const
{
    if (!node || node == m_root.get() || !footerRowsShown())
        return -1;
    return childCount(node) - 1;
}

int GroupingProxyModel::detailCount(int sourceRow) const
{
    if (!m_detailsShown || !m_details.rowCount || sourceRow < 0)
        return 0;
    return std::max(0, m_details.rowCount(sourceRow));
}

GroupingProxyModel::Node *GroupingProxyModel::detailNode(int sourceRow) const
{
    std::shared_ptr<Node> &node = m_detailNodes[sourceRow];
    if (!node) {
        node = std::make_shared<Node>();
        node->level = -2;
        node->detailOf = sourceRow;
    }
    return node.get();
}

int GroupingProxyModel::detailOwnerRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    return ownerOf(index)->detailOf;
}

void GroupingProxyModel::rebuild()
{
    m_columnFlags.clear();
    m_detailNodes.clear();
    m_groups.clear();
    m_groupByKey.clear();
    if (!m_valuesFollowSource) {
        m_values.clear();
        m_present.clear();
        m_codes.clear();
        m_dictionaries.clear();
        m_stamps.clear();
    }
    m_valuesFollowSource = false;
    m_root = std::make_unique<Node>();
    m_columnCount = m_source ? m_source->columnCount() : 0;
    const int rows = m_source ? m_source->rowCount() : 0;
    m_activeGroups.clear();
    for (int column : m_groupColumns) {
        if (column < m_columnCount)
            m_activeGroups.append(column);
    }
    if (m_rowFilter)
        readAllSourceRows();
    // With room for the rows the next saves add (see sourceRowsInserted).
    m_order.clear();
    db::withRoom(m_order, size_t(rows));
    for (int row = 0; row < rows; ++row) {
        if (!m_rowFilter || m_rowFilter(row))
            m_order.push_back(row);
    }
    m_root->end = int(m_order.size());
    db::withRoom(m_positionOf, size_t(rows)).assign(size_t(rows), -1);
    db::withRoom(m_leafOf, size_t(rows)).assign(size_t(rows), nullptr);
    sortRows();
    keepSort();
    for (int position = 0; position < int(m_order.size()); ++position)
        m_positionOf[size_t(m_order[size_t(position)])] = position;
    buildGroups(m_root.get(), 0, m_keys);
    takeRanksAsNumbers();
    m_ranks.clear();
    if (m_summarySelection && m_selectedRows.size() != size_t(rows)) {
        m_selectedRows.assign(size_t(rows), 0); // the selection is read again once the views settle
        m_fewSelectedRows.clear();
    }
    computeSummaries();
}

std::vector<std::pair<int, Qt::SortOrder>> GroupingProxyModel::keyColumns() const
{
    // The grouped columns first, then the sort keys.
    std::vector<std::pair<int, Qt::SortOrder>> order;
    for (int column : m_activeGroups) {
        Qt::SortOrder direction = Qt::AscendingOrder;
        for (const SortKey &key : m_sortKeys) {
            if (key.column == column)
                direction = key.order;
        }
        order.emplace_back(column, direction);
    }
    // Sorting by exactly the order the source delivers its rows in keeps
    // that order, also inside groups: the sort is stable.
    QList<SortKey> ungrouped;
    for (const SortKey &key : m_sortKeys) {
        if (key.column < m_columnCount && !m_activeGroups.contains(key.column))
            ungrouped.append(key);
    }
    const bool presorted = !m_sourceOrder.isEmpty() && ungrouped == m_sourceOrder;
    for (const SortKey &key : ungrouped) {
        if (!presorted)
            order.emplace_back(key.column, key.order);
    }
    return order;
}

void GroupingProxyModel::sortRows()
{
    const std::vector<std::pair<int, Qt::SortOrder>> order = keyColumns();
    const int rows = m_source ? m_source->rowCount() : 0;
    m_keyColumns = order;
    m_sortedRunStarts.clear(); // told again by this sort when it can
    // The last sort's key vectors are filled again rather than made anew:
    // a click that sorts a million rows then neither frees nor takes a
    // million keys' memory (every key is written below).
    std::vector<std::vector<SortValue>> &keys = m_keys;
    keys.resize(order.size());
    m_keyRuns.assign(order.size(), {});
    m_deferredKeys.assign(order.size(), {});
    m_ranks.assign(order.size(), {});
    // One column without groups over every row: its provider may know the
    // rows' order too (see ProvidedColumn::orderWanted).
    std::vector<int> ascending;
    std::vector<int> *orderAsked =
        order.size() == 1 && m_activeGroups.isEmpty() && !m_rowFilter ? &ascending : nullptr;
    // One column whose provider keeps its rows in runs (a journal's days):
    // the runs are sorted, and no key is made for each row.
    if (order.size() == 1 && m_activeGroups.isEmpty() &&
        sortByProvidedRuns(order[0].first, order[0].second, orderAsked)) {
        keys[0].clear();
        return;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const int column = order[i].first;
        if (providedValues(column, orderAsked)) {
            // Sorted and grouped by ranks made from the values below: the
            // keys are made only when a change reads them.
            deferKeys(i, column);
            continue;
        }
        std::vector<SortValue> &columnKeys = keys[i];
        columnKeys.resize(size_t(rows));
        readAllSourceRows();
        for (int row = 0; row < rows; ++row)
            columnKeys[size_t(row)] = SortValue::of(m_source->index(row, column).data(m_valueRole));
        m_keysMade += rows;
    }
    // A provided column sorts by one number a row that orders as its values
    // do: a million rows compare numbers, not texts.
    std::vector<std::vector<double>> &ranks = m_ranks;
    ranks.assign(order.size(), {});
    for (size_t i = 0; i < order.size(); ++i) {
        if (m_values.contains(order[i].first))
            providedRanks(order[i].first, ranks[i]);
    }
    const bool ranked = std::all_of(ranks.begin(), ranks.end(),
                                    [](const std::vector<double> &rank) { return !rank.empty(); });
    if (ranked && order.size() == 1 && !m_codes.contains(order[0].first) &&
        sortByRuns(ranks[0], order[0].second))
        return;
    if (ranked && order.size() == 1 && turnKeptSort(order[0], ranks[0]))
        return;
    if (ranked && !ascending.empty() && takeProvidedOrder(order[0], ranks[0], ascending))
        return;
    if (!order.empty())
        m_rowsSorted += qint64(m_order.size());
    if (ranked && !order.empty() && order.size() <= 2)
        sortByRanks(order, ranks);
    else if (!order.empty())
        sortByKeys(order, ranks);
}

void GroupingProxyModel::sortByKeys(const std::vector<std::pair<int, Qt::SortOrder>> &order,
                                    const std::vector<std::vector<double>> &ranks)
{
    const std::vector<std::vector<SortValue>> &keys = m_keys;
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        for (size_t i = 0; i < order.size(); ++i) {
            int result = 0;
            if (const std::vector<double> &rank = ranks[i]; !rank.empty()) {
                const double x = rank[size_t(a)], y = rank[size_t(b)];
                result = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                result = keys[i][size_t(a)].compare(keys[i][size_t(b)]);
            }
            if (result != 0)
                return order[i].second == Qt::AscendingOrder ? result < 0 : result > 0;
        }
        return false;
    });
}

bool GroupingProxyModel::takeProvidedOrder(const std::pair<int, Qt::SortOrder> &key,
                                           const std::vector<double> &rank, const std::vector<int> &ascending)
{
    const size_t rows = m_positionOf.size();
    if (!m_activeGroups.isEmpty() || m_rowFilter || m_order.size() != rows || ascending.size() != rows)
        return false;
    // Taken only as the sort would put the rows: every row once, each after
    // one of a lower rank, or of the same rank and before it in the source.
    // Each rank is looked up once, and where the runs of equal ranks start is
    // told on the way (no copy of a million ranks in that order is made).
    std::vector<char> &starts = m_sortedRunStarts;
    const auto refuse = [&starts] {
        starts.clear(); // told by no sort
        return false;
    };
    starts.assign(rows, 0);
    double previous = 0;
    for (size_t at = 0; at < rows; ++at) {
        const int row = ascending[at];
        if (row < 0 || size_t(row) >= rows)
            return refuse();
        const double here = sortedRank(rank[size_t(row)]);
        if (at > 0 && !(previous < here || (previous == here && ascending[at - 1] < row)))
            return refuse();
        starts[at] = at == 0 || previous != here;
        previous = here;
    }
    if (key.second == Qt::AscendingOrder) {
        std::copy(ascending.begin(), ascending.end(), m_order.begin());
        return true;
    }
    // Down: the runs of equal ranks from the last, each as it stands (ties
    // keep the source order either way round).
    std::vector<char> turned(rows, 0);
    size_t at = 0;
    for (size_t end = rows; end > 0;) {
        size_t begin = end - 1;
        while (!starts[begin])
            --begin;
        turned[at] = 1;
        std::copy(ascending.begin() + qsizetype(begin), ascending.begin() + qsizetype(end),
                  m_order.begin() + qsizetype(at));
        at += end - begin;
        end = begin;
    }
    starts = std::move(turned);
    return true;
}

bool GroupingProxyModel::sortByProvidedRuns(int column, Qt::SortOrder order, std::vector<int> *ascending)
{
    const size_t rows = m_positionOf.size();
    if (m_order.size() != rows || !std::is_sorted(m_order.begin(), m_order.end()))
        return false;
    std::vector<ProvidedColumn::Run> runs;
    if (!providedRuns(column, runs, ascending))
        return false;
    // The runs by their values, equal ones in the source order: their rows
    // then stand as the stable sort of the rows puts them.
    std::vector<size_t> byValue(runs.size());
    std::iota(byValue.begin(), byValue.end(), size_t(0));
    std::stable_sort(byValue.begin(), byValue.end(), [&runs, order](size_t a, size_t b) {
        return order == Qt::AscendingOrder ? runs[a].value < runs[b].value : runs[a].value > runs[b].value;
    });
    size_t at = 0;
    for (size_t run : byValue) {
        const size_t end = run + 1 < runs.size() ? runs[run + 1].first : rows;
        for (size_t row = runs[run].first; row < end; ++row)
            m_order[at++] = int(row);
    }
    m_keyRuns[0] = std::move(runs);
    return true;
}

void GroupingProxyModel::fillDeferredKeys() const
{
    const size_t rows = m_positionOf.size();
    for (size_t i = 0; i < m_keyRuns.size() && i < m_keys.size(); ++i) {
        std::vector<ProvidedColumn::Run> &runs = m_keyRuns[i];
        std::vector<SortValue> &keys = m_keys[i];
        if (runs.empty())
            continue;
        keys.resize(rows);
        for (size_t run = 0; run < runs.size(); ++run) {
            const size_t end = std::min(rows, run + 1 < runs.size() ? runs[run + 1].first : rows);
            const SortValue value = SortValue::ofNumber(runs[run].value);
            for (size_t row = runs[run].first; row < end; ++row)
                keys[row] = value;
        }
        runs.clear();
    }
    for (size_t i = 0; i < m_deferredKeys.size() && i < m_keys.size(); ++i) {
        if (!m_deferredKeys[i].deferred())
            continue;
        std::vector<SortValue> &keys = m_keys[i];
        keys.resize(rows);
        for (size_t row = 0; row < rows; ++row)
            keys[row] = keyOf(i, int(row));
        m_keysMade += qint64(rows);
        m_deferredKeys[i] = {};
    }
}

void GroupingProxyModel::deferKeys(size_t keyColumn, int column)
{
    DeferredKeys &deferred = m_deferredKeys[keyColumn];
    if (const auto codes = m_codes.constFind(column); codes != m_codes.cend()) {
        db::withRoom(deferred.codes, codes->size()) = *codes;
        deferred.dictionary = *m_dictionaries.constFind(column);
    } else {
        // The numbers themselves come with the ranks the sort makes of them
        // (see takeRanksAsNumbers): a million of them are not copied twice.
        const std::vector<char> &present = **m_present.constFind(column);
        db::withRoom(deferred.present, present.size()) = present;
        deferred.numbers.clear();
        deferred.numbersInRanks = true;
    }
}

void GroupingProxyModel::takeRanksAsNumbers()
{
    // A row's rank is its number when it has one (see providedRanks); the
    // others' numbers are never read.
    for (size_t i = 0; i < m_deferredKeys.size(); ++i) {
        DeferredKeys &deferred = m_deferredKeys[i];
        if (!deferred.numbersInRanks)
            continue;
        deferred.numbersInRanks = false;
        if (i < m_ranks.size() && m_ranks[i].size() == deferred.present.size()) {
            deferred.numbers = std::move(m_ranks[i]);
        } else {
            const std::vector<double> &numbers = **m_values.constFind(m_keyColumns[i].first);
            db::withRoom(deferred.numbers, numbers.size()) = numbers;
        }
    }
}

GroupingProxyModel::SortValue GroupingProxyModel::keyOf(size_t keyColumn, int sourceRow) const
{
    const DeferredKeys &deferred = m_deferredKeys[keyColumn];
    const size_t row = size_t(sourceRow);
    if (!deferred.codes.empty()) {
        const int code = deferred.codes[row];
        return code >= 0 ? deferred.dictionary[size_t(code)] : SortValue();
    }
    if (!deferred.present.empty()) {
        if (!deferred.present[row])
            return SortValue();
        return SortValue::ofNumber(deferred.numbersInRanks ? m_ranks[keyColumn][row] : deferred.numbers[row]);
    }
    return m_keys[keyColumn][row];
}

bool GroupingProxyModel::sortByRuns(const std::vector<double> &rank, Qt::SortOrder order)
{
    // Only rows in the source order, whose ranks already run one way (a
    // journal read in date order, sorted by its date): every other order
    // goes through the sort.
    return std::is_sorted(m_order.begin(), m_order.end()) && orderByRuns(m_order, rank, order);
}

bool GroupingProxyModel::turnKeptSort(const std::pair<int, Qt::SortOrder> &key,
                                      const std::vector<double> &rank)
{
    const KeptSort &kept = m_keptSort;
    const quint64 stamp = m_stamps.value(key.first);
    if (stamp == 0 || kept.stamp != stamp || kept.column != key.first || kept.order == key.second ||
        !m_activeGroups.isEmpty() || m_rowFilter || kept.rows.size() != m_order.size() ||
        m_order.size() != m_positionOf.size())
        return false;
    // Rows equal on the key stay in the source order either way round: the
    // runs of equal values come from the last, each as it stands. Equal as
    // sortByRanks takes them: a row without a number (or NaN) as -inf.
    // Where the runs start when the sort told it, else by the rows' values.
    const auto value = [this, &rank](int row) {
        ++m_keptSortValuesRead;
        const double number = rank[size_t(row)];
        return std::isnan(number) ? -std::numeric_limits<double>::infinity() : number;
    };
    const bool told = kept.runStarts.size() == kept.rows.size();
    std::vector<char> &starts = m_sortedRunStarts; // of the order turned round
    starts.assign(kept.rows.size(), 0);
    size_t at = 0;
    for (size_t end = kept.rows.size(); end > 0;) {
        size_t begin = end - 1;
        if (told) {
            while (!kept.runStarts[begin])
                --begin;
        } else {
            const double last = value(kept.rows[end - 1]);
            while (begin > 0 && value(kept.rows[begin - 1]) == last)
                --begin;
        }
        starts[at] = 1;
        std::copy(kept.rows.begin() + qsizetype(begin), kept.rows.begin() + qsizetype(end),
                  m_order.begin() + qsizetype(at));
        at += end - begin;
        end = begin;
    }
    return true;
}

void GroupingProxyModel::keepSort()
{
    const bool one = m_keyColumns.size() == 1 && m_activeGroups.isEmpty() && !m_rowFilter &&
                     m_order.size() == m_positionOf.size();
    const quint64 stamp = one ? m_stamps.value(m_keyColumns[0].first) : 0;
    if (stamp == 0) {
        m_keptSort = {};
        return;
    }
    m_keptSort.column = m_keyColumns[0].first;
    m_keptSort.order = m_keyColumns[0].second;
    m_keptSort.stamp = stamp;
    m_keptSort.rows.assign(m_order.begin(), m_order.end());
    if (m_columnSorted && m_keptSort.order == Qt::AscendingOrder)
        m_columnSorted(m_keptSort.column, stamp, m_keptSort.rows);
    if (m_sortedRunStarts.size() == m_order.size())
        m_keptSort.runStarts = std::move(m_sortedRunStarts);
    else
        m_keptSort.runStarts.clear();
    m_sortedRunStarts.clear();
}

void GroupingProxyModel::sortByRanks(const std::vector<std::pair<int, Qt::SortOrder>> &order,
                                     const std::vector<std::vector<double>> &ranks)
{
    // Sorted by the last key first: each sort keeps the order among equals,
    // so rows equal on every key stay in the source order, as a stable sort
    // keeps them.
    const auto sortRange = [&](size_t begin, size_t end, size_t firstKey) {
        // The whole order is sorted where it stands, a part of it in a copy.
        const bool whole = begin == 0 && end == m_order.size();
        std::vector<int> part;
        if (!whole)
            part.assign(m_order.begin() + qsizetype(begin), m_order.begin() + qsizetype(end));
        std::vector<int> &rows = whole ? m_order : part;
        if (!std::is_sorted(rows.begin(), rows.end()))
            std::sort(rows.begin(), rows.end());
        // One key over every row: equal keys are equal values, side by side.
        const bool runsTold = order.size() == 1 && whole;
        const size_t lastKey = std::min(firstKey + 1, order.size() - 1);
        for (size_t i = lastKey + 1; i-- > firstKey;)
            stableSortByRank(rows, ranks[i], order[i].second, m_sortPasses,
                             runsTold ? &m_sortedRunStarts : nullptr);
        if (!whole)
            std::copy(rows.begin(), rows.end(), m_order.begin() + qsizetype(begin));
    };
    if (!m_codes.contains(order[0].first)) {
        sortRange(0, m_order.size(), 0);
        return;
    }
    // A column of texts ranks its few values 0, 1, 2...: the rows go to
    // their value's bucket in their order (stable), and a second key sorts
    // each bucket.
    const std::vector<double> &first = ranks[0];
    size_t buckets = 1;
    for (int row : m_order)
        buckets = std::max(buckets, size_t(first[size_t(row)]) + 1);
    const auto bucketOf = [&](int row) {
        const size_t rank = size_t(first[size_t(row)]);
        return order[0].second == Qt::AscendingOrder ? rank : buckets - 1 - rank;
    };
    std::vector<size_t> starts(buckets + 1, 0);
    for (int row : m_order)
        ++starts[bucketOf(row) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<int> sorted;
    db::withRoom(sorted, m_order.size()).resize(m_order.size()); // room as the order has
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (int row : m_order)
        sorted[next[bucketOf(row)]++] = row;
    m_order = std::move(sorted);
    if (order.size() < 2)
        return;
    for (size_t bucket = 0; bucket < buckets; ++bucket) {
        if (starts[bucket + 1] - starts[bucket] > 1)
            sortRange(starts[bucket], starts[bucket + 1], 1);
    }
}

void GroupingProxyModel::buildGroups(Node *owner, int level, const std::vector<std::vector<SortValue>> &keys)
{
    if (level >= int(m_activeGroups.size())) {
        placeLeaf(owner);
        return;
    }
    const std::vector<SortValue> &values = keys[size_t(level)];
    const std::vector<double> *ranks =
        size_t(level) < m_ranks.size() && !m_ranks[size_t(level)].empty() ? &m_ranks[size_t(level)] : nullptr;
    const int column = m_activeGroups[level];
    const bool last = level + 1 == int(m_activeGroups.size());
    int start = owner->begin;
    while (start < owner->end) {
        const int firstRow = m_order[size_t(start)];
        const SortValue first = keyOf(size_t(level), firstRow);
        int stop = start + 1;
        if (ranks) {
            stop = endOfRank(*ranks, stop, owner->end, (*ranks)[size_t(firstRow)]);
        } else {
            while (stop < owner->end && values[size_t(m_order[size_t(stop)])].compare(first) == 0)
                ++stop;
        }
        auto node = std::make_unique<Node>();
        node->parent = owner;
        node->position = int(owner->children.size());
        node->level = level;
        node->column = column;
        node->begin = start;
        node->end = stop;
        node->key = owner->key + QChar(0x1f) + QString::number(column) + QLatin1Char('=') + first.keyText();
        owner->children.push_back(node.get());
        m_groupByKey.insert(node->key, node.get());
        Node *raw = node.get();
        m_groups.push_back(std::move(node));
        start = stop;
        if (!last)
            buildGroups(raw, level + 1, keys);
    }
    if (last && !placeLeavesByRank(owner, ranks)) {
        for (Node *child : owner->children)
            placeLeaf(child);
    }
}

int GroupingProxyModel::endOfRank(const std::vector<double> &ranks, int from, int end, double rank) const
{
    // The group's rows stand together in the order, sorted by their rank:
    // its end is found by a few looks, doubling the stride and then halving
    // it, rather than a look at each of its rows, which lie all over the
    // ranks. A rank that equals nothing (not a number) is a group of one.
    const auto same = [&](int position) { return ranks[size_t(m_order[size_t(position)])] == rank; };
    int known = from; // the rows before it have the rank
    int probe = from;
    for (int stride = 1; probe < end && same(probe); stride *= 2) {
        known = probe + 1;
        probe = end - known > stride ? known + stride : end;
    }
    int past = std::min(probe, end); // the first row known not to have it, or the end
    while (known < past) {
        const int middle = known + (past - known) / 2;
        if (same(middle))
            known = middle + 1;
        else
            past = middle;
    }
    return known;
}

void GroupingProxyModel::placeLeaf(Node *leaf)
{
    for (int position = leaf->begin; position < leaf->end; ++position)
        m_leafOf[size_t(m_order[size_t(position)])] = leaf;
}

bool GroupingProxyModel::placeLeavesByRank(const Node *owner, const std::vector<double> *ranks)
{
    // One level of groups over every row, ranked by small whole numbers (a
    // column of texts): each row's group is its rank's, read in the rows'
    // own order instead of written at each group's rows, all over the rows.
    if (!ranks || owner != m_root.get() || m_order.size() != m_leafOf.size() ||
        ranks->size() != m_leafOf.size())
        return false;
    constexpr double MostRanks = 1 << 20;
    std::vector<Node *> ofRank;
    for (Node *child : owner->children) {
        const double rank = (*ranks)[size_t(m_order[size_t(child->begin)])];
        if (!(rank >= 0 && rank < MostRanks && rank == std::floor(rank)))
            return false;
        if (ofRank.size() <= size_t(rank))
            ofRank.resize(size_t(rank) + 1, nullptr);
        ofRank[size_t(rank)] = child;
    }
    for (size_t row = 0; row < m_leafOf.size(); ++row) {
        const double rank = (*ranks)[row];
        // Every row is in the group of its rank: anything else is told by
        // each group's own rows instead.
        if (!(rank >= 0 && rank < double(ofRank.size()) && ofRank[size_t(rank)]))
            return false;
        m_leafOf[row] = ofRank[size_t(rank)];
    }
    return true;
}

const GroupingProxyModel::Node *GroupingProxyModel::labelled(const Node *node) const
{
    if (!node->labelled && m_source && node->end > node->begin) {
        const QModelIndex sample = m_source->index(m_order[size_t(node->begin)], node->column);
        node->value = sample.data(m_valueRole);
        node->valueText = sample.data(Qt::DisplayRole).toString();
    }
    node->labelled = true;
    return node;
}

bool GroupingProxyModel::sortNumber(const QVariant &value, double &number)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        number = value.toDouble();
        return true;
    case QMetaType::QDate:
        number = double(value.toDate().toJulianDay());
        return true;
    case QMetaType::QDateTime:
        number = double(value.toDateTime().toMSecsSinceEpoch());
        return true;
    case QMetaType::QTime:
        number = double(value.toTime().msecsSinceStartOfDay());
        return true;
    default:
        return false;
    }
}

// ---- mapping ----

GroupingProxyModel::RowKind GroupingProxyModel::rowKind(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return DataRow;
    const Node *owner = ownerOf(index);
    if (owner->detailOf >= 0)
        return DetailRow;
    const bool leaf = owner->level + 1 >= int(m_activeGroups.size());
    const int own = leaf ? owner->end - owner->begin : int(owner->children.size());
    if (index.row() < own)
        return leaf ? DataRow : GroupRow;
    return GroupFooterRow;
}

GroupingProxyModel::Node *GroupingProxyModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || rowKind(index) != GroupRow)
        return nullptr;
    return ownerOf(index)->children[size_t(index.row())];
}

QModelIndex GroupingProxyModel::indexOfNode(const Node *node, int column) const
{
    if (!node || node == m_root.get() || column < 0 || column >= m_columnCount)
        return {};
    return createIndex(node->position, column, node->parent);
}

int GroupingProxyModel::sourceRowOf(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || rowKind(proxyIndex) != DataRow)
        return -1;
    return m_order[size_t(ownerOf(proxyIndex)->begin + proxyIndex.row())];
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    const int row = sourceRowOf(proxyIndex);
    return row >= 0 && m_source ? m_source->index(row, proxyIndex.column()) : QModelIndex();
}

QModelIndex GroupingProxyModel::indexOfSourceRow(int sourceRow, int column) const
{
    if (sourceRow < 0 || size_t(sourceRow) >= m_positionOf.size() || column < 0 || column >= m_columnCount)
        return {};
    Node *leaf = m_leafOf[size_t(sourceRow)];
    if (!leaf)
        return {}; // filtered out
    return createIndex(m_positionOf[size_t(sourceRow)] - leaf->begin, column, leaf);
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != m_source)
        return {};
    return indexOfSourceRow(sourceIndex.row(), sourceIndex.column());
}

QItemSelection GroupingProxyModel::mapSelectionToSource(const QItemSelection &selection) const
{
    QItemSelection result;
    if (!m_source)
        return result;
    for (const QItemSelectionRange &range : selection) {
        const int left = range.left(), right = range.right();
        QModelIndexList rows;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(index(row, 0, range.parent()));
        for (int row : sourceRowsOf(rows))
            result.select(m_source->index(row, left), m_source->index(row, right));
    }
    return result;
}

QItemSelection GroupingProxyModel::mapSelectionFromSource(const QItemSelection &selection) const
{
    QItemSelection result;
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QModelIndex first = indexOfSourceRow(row, range.left());
            if (first.isValid())
                result.select(first, first.siblingAtColumn(range.right()));
        }
    }
    return result;
}

// ---- the model ----

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.model() == this && rowKind(parent) == DataRow) {
        const int source = sourceRowOf(parent);
        if (parent.column() != 0 || row < 0 || column < 0 || column >= m_columnCount ||
            row >= detailCount(source))
            return {};
        return createIndex(row, column, detailNode(source));
    }
    const Node *owner = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!owner || (parent.isValid() && parent.column() != 0) || row < 0 || column < 0 ||
        column >= m_columnCount || row >= childCount(owner))
        return {};
    return createIndex(row, column, const_cast<Node *>(owner));
}

QModelIndex GroupingProxyModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    if (const int owner = ownerOf(child)->detailOf; owner >= 0)
        return indexOfSourceRow(owner, 0);
    return indexOfNode(ownerOf(child), 0);
}

int GroupingProxyModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return childCount(m_root.get());
    if (parent.column() != 0)
        return 0;
    const RowKind kind = rowKind(parent);
    if (kind == DataRow)
        return detailCount(sourceRowOf(parent));
    if (kind == DetailRow)
        return 0;
    const Node *node = nodeOf(parent);
    return node ? childCount(node) : 0;
}

int GroupingProxyModel::columnCount(const QModelIndex &) const
{
    return m_columnCount;
}

bool GroupingProxyModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant GroupingProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || !m_source)
        return {};
    const RowKind kind = rowKind(index);
    if (role == RowKindRole)
        return int(kind);
    if (kind == DetailRow) {
        if (role == SourceRowRole || role == GroupLevelRole)
            return -1;
        return m_details.data ? m_details.data(ownerOf(index)->detailOf, index.row(), index.column(), role)
                              : QVariant();
    }
    if (kind == DataRow) {
        if (role == SourceRowRole)
            return sourceRowOf(index);
        if (role == GroupLevelRole)
            return -1;
        return mapToSource(index).data(role);
    }
    if (role == SourceRowRole)
        return -1;
    const Node *node = kind == GroupRow ? nodeOf(index) : ownerOf(index);
    switch (role) {
    case GroupLevelRole:
        return node->level;
    case GroupValueRole:
        return labelled(node)->value;
    case GroupCountRole:
        return node->end - node->begin;
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        break;
    }
    if (kind == GroupRow)
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(captionOf(node)) : QVariant();
    if (role == Qt::DisplayRole) {
        QStringList texts;
        for (int i = 0; i < m_groupFooterItems.size() && size_t(i) < node->footerSummaries.size(); ++i) {
            if (m_groupFooterItems[i].shownUnder() == index.column())
                texts.append(m_groupFooterItems[i].text(node->footerSummaries[size_t(i)]));
        }
        return texts.join(QLatin1String("  "));
    }
    if (role == Qt::TextAlignmentRole)
        return footerData(index.column(), role);
    return {};
}

bool GroupingProxyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() && m_source->setData(source, value, role);
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && m_source)
        return m_source->headerData(section, orientation, role);
    return {};
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A view's layout asks every row of a million twice: a data row of an
    // ungrouped journal answers from its column's flags once they are known.
    if (index.internalPointer() == m_root.get() && m_flagsByColumn && !m_detailsShown &&
        m_activeGroups.isEmpty() && index.model() == this) {
        const size_t column = size_t(index.column());
        if (column < m_columnFlags.size() && m_columnFlags[column] >= 0 &&
            index.row() < m_root->end - m_root->begin)
            return Qt::ItemFlags(m_columnFlags[column]) | Qt::ItemNeverHasChildren;
    }
    switch (rowKind(index)) {
    case DataRow: {
        Qt::ItemFlags flags;
        if (m_flagsByColumn) {
            m_columnFlags.resize(size_t(m_columnCount), -1);
            int &known = m_columnFlags[size_t(index.column())];
            if (known < 0)
                known = m_source->flags(mapToSource(index)).toInt();
            flags = Qt::ItemFlags(known);
        } else {
            flags = m_source->flags(mapToSource(index));
        }
        // Without detail rows a view need not ask every data row for children.
        flags &= ~Qt::ItemNeverHasChildren;
        return m_detailsShown ? flags : flags | Qt::ItemNeverHasChildren;
    }
    case GroupRow:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case GroupFooterRow:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    case DetailRow:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

} // namespace ui
