// Changes of GroupingProxyModel's source, and the views it keeps in step:
// open groups and the dataset's current row.
#include "GroupingProxyModel.h"

#include "CurrentRowSync.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "GridTreeView.h"
#include "GroupingProxyModelNodes.h"

#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <utility>

namespace ui {

namespace {

// A sort's runs (see ProvidedColumn) less the source rows `first` to `last`
// of the `rows` there were, the later ones numbered down as the source
// numbers them; a run left without rows goes.
void cutRuns(std::vector<GroupingProxyModel::ProvidedColumn::Run> &runs, size_t first, size_t last,
             size_t rows)
{
    const size_t count = last - first + 1;
    std::vector<GroupingProxyModel::ProvidedColumn::Run> kept;
    kept.reserve(runs.size());
    for (const GroupingProxyModel::ProvidedColumn::Run &run : runs) {
        const size_t start = run.first > last ? run.first - count : std::min(run.first, first);
        if (!kept.empty() && kept.back().first == start)
            kept.back() = {start, run.value}; // the one before lost every row
        else
            kept.push_back({start, run.value});
    }
    if (!kept.empty() && kept.back().first >= rows - count)
        kept.pop_back();
    runs = std::move(kept);
}

} // namespace

// ---- source changes ----

void GroupingProxyModel::beginChange()
{
    if (m_changeDepth++ > 0)
        return;
    Q_EMIT layoutAboutToBeChanged();
    m_pendingIndexes = persistentIndexList();
    m_pending.clear();
    for (const QModelIndex &index : std::as_const(m_pendingIndexes)) {
        Identity identity;
        identity.column = index.column();
        identity.kind = rowKind(index);
        if (identity.kind == DataRow) {
            identity.source = QPersistentModelIndex(m_source->index(sourceRowOf(index), 0));
        } else if (identity.kind == DetailRow) {
            identity.source = QPersistentModelIndex(m_source->index(ownerOf(index)->detailOf, 0));
            identity.detailRow = index.row();
        } else if (identity.kind == GroupRow)
            identity.groupKey = nodeOf(index)->key;
        else
            identity.groupKey = ownerOf(index)->key;
        m_pending.append(identity);
    }
}

void GroupingProxyModel::endChange()
{
    if (m_changeDepth == 0 || --m_changeDepth > 0)
        return;
    if (std::exchange(m_structureKept, false))
        m_valuesFollowSource = false; // the order and the groups were mended in place
    else
        rebuild();
    QModelIndexList replacements;
    for (const Identity &identity : std::as_const(m_pending)) {
        QModelIndex replacement;
        if (identity.column < m_columnCount) {
            if (identity.kind == DataRow) {
                if (identity.source.isValid())
                    replacement = indexOfSourceRow(identity.source.row(), identity.column);
            } else if (identity.kind == DetailRow) {
                const QModelIndex owner =
                    identity.source.isValid() ? indexOfSourceRow(identity.source.row(), 0) : QModelIndex();
                if (owner.isValid())
                    replacement = index(identity.detailRow, identity.column, owner);
            } else if (const Node *node = m_groupByKey.value(identity.groupKey)) {
                if (identity.kind == GroupRow)
                    replacement = indexOfNode(node, identity.column);
                else if (const int row = footerRowOf(node); row >= 0)
                    replacement = createIndex(row, identity.column, const_cast<Node *>(node));
            }
        }
        replacements.append(replacement);
    }
    changePersistentIndexList(m_pendingIndexes, replacements);
    m_pending.clear();
    m_pendingIndexes.clear();
    Q_EMIT layoutChanged();
    if (m_summarySelection)
        selectionChanged();
    Q_EMIT footerChanged();
    syncView();
    showCurrentRow();
}

void GroupingProxyModel::reset()
{
    m_changeDepth = 0;
    m_pending.clear();
    m_pendingIndexes.clear();
    rebuild();
    endResetModel();
    if (m_summarySelection)
        selectionChanged();
    Q_EMIT footerChanged();
    syncView();
    showCurrentRow();
}

void GroupingProxyModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    m_columnFlags.clear(); // a cell's value may decide what may be done with it
    if (!topLeft.isValid() || !bottomRight.isValid() || m_changeDepth > 0)
        return;
    const ChangedBlock block{topLeft.column(), bottomRight.column(), topLeft.row(), bottomRight.row(),
                             bottomRight.row() - topLeft.row() < 64};
    if (block.top == 0 && block.bottom + 1 == int(m_positionOf.size())) {
        sourceReloaded(block.left, block.right);
        return;
    }
    if (changeMovesRows(block)) {
        beginChange();
        endChange();
        return;
    }
    const bool summaries = refreshCachedValues(block);
    if (block.few)
        notifyFewRowsChanged(block, summaries);
    else
        notifyManyRowsChanged(block, summaries);
}

bool GroupingProxyModel::changeMovesRows(const ChangedBlock &block) const
{
    const int top = block.top, bottom = block.bottom;
    const bool few = block.few;
    // A row's place changes only when a grouped or sorted value really did:
    // views report a whole row changed for any one field.
    bool shape = false;
    for (size_t i = 0; i < m_keyColumns.size() && !shape; ++i) {
        const int column = m_keyColumns[i].first;
        if (!block.touches(column))
            continue;
        if (!few) {
            shape = true;
            break;
        }
        fillDeferredKeys();
        for (int row = top; row <= bottom && !shape; ++row) {
            if (size_t(row) >= m_keys[i].size())
                shape = true;
            else
                shape = SortValue::of(m_source->index(row, column).data(m_valueRole))
                            .compare(m_keys[i][size_t(row)]) != 0;
        }
    }
    // A changed value may change what the row filter lets through.
    if (!shape && m_rowFilter) {
        if (!few)
            shape = true;
        for (int row = top; row <= bottom && !shape; ++row)
            shape =
                size_t(row) >= m_positionOf.size() || m_rowFilter(row) != (m_positionOf[size_t(row)] >= 0);
    }
    return shape;
}

bool GroupingProxyModel::refreshCachedValues(const ChangedBlock &block)
{
    // Summaries read cached values: patch the few rows that changed, or read
    // the changed columns again when many did.
    bool summaries = m_footerFromTotals; // the engine's sums are asked again
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (!block.touches(it.key())) {
            ++it;
            continue;
        }
        summaries = true;
        // Values patched here are no longer the provider's.
        m_stamps.remove(it.key());
        if (!block.few) {
            m_present.remove(it.key());
            m_codes.remove(it.key());
            m_dictionaries.remove(it.key());
            it = m_values.erase(it);
            continue;
        }
        std::vector<char> &present = m_present[it.key()].own();
        std::vector<double> &values = it->own();
        const auto codes = m_codes.find(it.key());
        for (int row = block.top; row <= block.bottom && size_t(row) < values.size(); ++row) {
            const QVariant value = m_source->index(row, it.key()).data(m_valueRole);
            double number = 0.0;
            present[size_t(row)] = numberOf(value, number) ? 1 : 0;
            values[size_t(row)] = number;
            if (codes != m_codes.end()) {
                // The row's value joins the column's values.
                std::vector<SortValue> &dictionary = m_dictionaries[it.key()];
                dictionary.push_back(SortValue::of(value));
                (*codes)[size_t(row)] = int(dictionary.size()) - 1;
            }
        }
        ++it;
    }
    return summaries;
}

void GroupingProxyModel::notifyFewRowsChanged(const ChangedBlock &block, bool summaries)
{
    std::vector<Node *> groups;
    for (int row = block.top; row <= block.bottom; ++row) {
        if (const QModelIndex first = indexOfSourceRow(row, block.left); first.isValid())
            Q_EMIT dataChanged(first, first.siblingAtColumn(block.right));
        if (!summaries || size_t(row) >= m_leafOf.size())
            continue;
        for (Node *node = m_leafOf[size_t(row)]; node && node != m_root.get(); node = node->parent) {
            if (std::find(groups.begin(), groups.end(), node) == groups.end())
                groups.push_back(node);
        }
    }
    if (!summaries)
        return;
    // Only the groups holding the changed rows, and the footer.
    resumGroups(groups);
}

void GroupingProxyModel::resumGroups(const std::vector<Node *> &groups, bool rowsTold)
{
    computeFooter();
    sumGroups(groups);
    for (Node *node : groups) {
        if (m_columnCount == 0 || rowsTold)
            continue;
        Q_EMIT dataChanged(indexOfNode(node, 0), indexOfNode(node, m_columnCount - 1));
        if (const int row = footerRowOf(node); row >= 0)
            Q_EMIT dataChanged(createIndex(row, 0, node), createIndex(row, m_columnCount - 1, node));
    }
    Q_EMIT footerChanged();
    Q_EMIT summariesChanged();
}

void GroupingProxyModel::notifyManyRowsChanged(const ChangedBlock &block, bool summaries)
{
    // Many rows: tell each innermost group once rather than row by row.
    std::vector<const Node *> leaves;
    if (m_activeGroups.isEmpty())
        leaves.push_back(m_root.get());
    for (const auto &node : m_groups) {
        if (node->level + 1 == int(m_activeGroups.size()))
            leaves.push_back(node.get());
    }
    for (const Node *leaf : leaves) {
        if (leaf->end > leaf->begin)
            Q_EMIT dataChanged(
                createIndex(0, block.left, const_cast<Node *>(leaf)),
                createIndex(leaf->end - leaf->begin - 1, block.right, const_cast<Node *>(leaf)));
    }
    if (summaries) {
        computeSummaries();
        notifySummaries();
    }
}

void GroupingProxyModel::dropValues(int column)
{
    m_values.remove(column);
    m_present.remove(column);
    m_codes.remove(column);
    m_dictionaries.remove(column);
    m_stamps.remove(column);
}

void GroupingProxyModel::dropStaleValues(int left, int right, std::vector<int> &dropped, QSet<int> &known,
                                         std::vector<int> &changed)
{
    // Every cached value of the touched columns is stale, but for provided
    // columns whose provider tells that they stayed what they were, or names
    // the rows that changed in them (a save): then only those rows are
    // looked at again.
    const int rows = int(m_positionOf.size());
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (it.key() < left || it.key() > right)
            continue;
        const quint64 stamp = m_stamps.value(it.key());
        const quint64 now = stamp != 0 && m_columnStamps ? m_columnStamps(it.key()) : 0;
        if (now != 0 && now == stamp)
            continue;
        dropped.push_back(it.key());
        std::vector<int> named;
        if (now == 0 || !m_columnChanges || !m_columnChanges(it.key(), stamp, named) ||
            std::any_of(named.begin(), named.end(), [rows](int row) { return row < 0 || row >= rows; }))
            continue;
        known.insert(it.key());
        changed.insert(changed.end(), named.begin(), named.end());
    }
    for (int column : dropped)
        dropValues(column);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
}

void GroupingProxyModel::sourceReloaded(int left, int right)
{
    auto touches = [&](int column) { return column >= left && column <= right; };
    const int rows = int(m_positionOf.size());
    std::vector<int> dropped;
    QSet<int> known;          // dropped columns whose changed rows are named
    std::vector<int> changed; // those rows
    dropStaleValues(left, right, dropped, known, changed);
    // The order and the groups stay unless a grouped or sorted value really
    // changed: a provided column tells it in one typed pass (over the rows it
    // names as changed, when it does), a few rows are read through the
    // source, and anything else is rebuilt.
    bool shape = m_rowFilter && rows >= 64;
    bool keysNamed = true; // every key that may have changed is in a row named
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const int column = m_keyColumns[i].first;
        if (touches(column) && !m_values.contains(column) && !known.contains(column))
            keysNamed = false;
    }
    shape = shape || reloadedKeysDiffer(left, right, known, changed);
    for (int row = 0; m_rowFilter && row < rows && !shape; ++row)
        shape = m_rowFilter(row) != (m_positionOf[size_t(row)] >= 0);
    if (shape) {
        beginChange();
        m_valuesFollowSource = true; // read above for this very change
        // A few rows named as changed move to their places among the others
        // (a row saved to another account joins that account's group): the
        // rest keep their order and groups, and only the groups left and
        // joined are summed again.
        std::vector<Node *> groups;
        const bool moved = keysNamed && size_t(known.size()) == dropped.size() && !changed.empty() &&
                           moveRows(changed, left, right, groups);
        m_structureKept = moved;
        endChange();
        if (moved) // else the groups named are gone, built again and summed
            resumGroups(groups, true);
        return;
    }
    // Same rows in the same places: every row may show something new. The
    // view bound here reads what it paints, so it only paints again: a layout
    // change would have it lay out every row of a million again (a save), and
    // a data change over every row would have it find each row's rectangle.
    // Without a bound view the views are told once by a layout change. The
    // columns stay: a header has nothing to do.
    if (m_view && m_view->model() == this) {
        m_view->viewport()->update();
    } else {
        Q_EMIT layoutAboutToBeChanged({}, VerticalSortHint);
        Q_EMIT layoutChanged({}, VerticalSortHint);
    }
    // Summaries read only kept values when nothing was dropped; the footer
    // may come from the engine and is asked again. Rows named as changed
    // are summed again in their groups alone, from every row of each, as a
    // full pass adds them up. The views were told of every row above: a data
    // change of each group row would only have a view look for it among
    // every row of the open groups.
    if (!dropped.empty() && size_t(known.size()) == dropped.size()) {
        std::vector<Node *> groups;
        for (int row : changed) {
            for (Node *node = m_leafOf[size_t(row)]; node && node != m_root.get(); node = node->parent) {
                if (std::find(groups.begin(), groups.end(), node) == groups.end())
                    groups.push_back(node);
            }
        }
        resumGroups(groups, true);
    } else {
        if (dropped.empty())
            computeFooter();
        else
            computeSummaries();
        Q_EMIT footerChanged();
        Q_EMIT summariesChanged();
    }
    showCurrentRow();
}

bool GroupingProxyModel::reloadedKeysDiffer(int left, int right, const QSet<int> &known,
                                            const std::vector<int> &changed) const
{
    const int rows = int(m_positionOf.size());
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const int column = m_keyColumns[i].first;
        if (column < left || column > right || m_values.contains(column))
            continue; // kept: the keys were made from these very values
        if (!m_keyRuns[i].empty()) {
            // Sorted by its runs: the same runs again keep every row's key.
            std::vector<ProvidedColumn::Run> runs;
            if (providedRuns(column, runs)) {
                if (runs != m_keyRuns[i])
                    return true;
                continue;
            }
            fillDeferredKeys();
        }
        // Each row's key as sorted, made or not: a save that names its row
        // makes no key for the others.
        if (providedValues(column)) {
            const auto differs = [&](int row) {
                return providedKey(column, row).compare(keyOf(i, row)) != 0;
            };
            if (known.contains(column) && std::any_of(changed.begin(), changed.end(), differs))
                return true;
            for (int row = 0; row < rows && !known.contains(column); ++row) {
                if (differs(row))
                    return true;
            }
        } else if (rows >= 64) {
            return true;
        } else {
            for (int row = 0; row < rows; ++row) {
                if (SortValue::of(m_source->index(row, column).data(m_valueRole)).compare(keyOf(i, row)) != 0)
                    return true;
            }
        }
    }
    return false;
}

bool GroupingProxyModel::moveRows(const std::vector<int> &rows, int left, int right,
                                  std::vector<Node *> &groups)
{
    // Inside a change begun by the caller, whose end rebuilds everything
    // when this answers false: what was moved by then is simply redone.
    const int count = int(m_positionOf.size());
    if (m_changeDepth != 1 || m_rowFilter || m_detailsShown || !m_root || m_leafOf.size() != size_t(count) ||
        m_order.size() != size_t(count) || rows.size() > 64)
        return false;
    // Keys kept as the sort's numbers or codes are read and written there:
    // the few rows that move make no key for the million others.
    if (std::any_of(m_keyRuns.begin(), m_keyRuns.end(), [](const auto &runs) { return !runs.empty(); }))
        fillDeferredKeys();
    const auto chainOf = [&](Node *node) {
        for (; node; node = node->parent) {
            if (node != m_root.get() && std::find(groups.begin(), groups.end(), node) == groups.end())
                groups.push_back(node);
        }
    };
    std::vector<Node *> nodes{m_root.get()};
    for (const auto &node : m_groups)
        nodes.push_back(node.get());
    for (int row : rows) {
        // The row's keys as they are now.
        bool regrouped = false;
        for (size_t i = 0; i < m_keyColumns.size(); ++i) {
            const int column = m_keyColumns[i].first;
            if (column < left || column > right)
                continue;
            if (!providedValues(column))
                return false;
            SortValue key = providedKey(column, row);
            regrouped = regrouped || (i < size_t(m_activeGroups.size()) && key.compare(keyOf(i, row)) != 0);
            putKey(i, row, std::move(key));
        }
        Node *from = m_leafOf[size_t(row)];
        const int was = m_positionOf[size_t(row)];
        if (!from || was < 0)
            return false;
        chainOf(from); // its values changed there, whether it moves or not
        const bool before = was > 0 && rowsInOrder(row, m_order[size_t(was - 1)]);
        const bool after = was + 1 < count && rowsInOrder(m_order[size_t(was + 1)], row);
        if (!regrouped && !before && !after)
            continue; // still in its place and its group
        // A group the row leaves empty goes: that is a rebuild.
        if (from != m_root.get() && from->end - from->begin == 1)
            return false;
        takeOutMovedRow(was, nodes);
        const int to = sortedPlaceOf(row);
        // It joins the group of a neighbour with its values; a group of a
        // value none of the rows had is a rebuild.
        Node *into = neighbourGroup(row, to);
        if (!into)
            return false;
        putInMovedRow(row, was, to, into, from, nodes);
        chainOf(into);
    }
    return true;
}

void GroupingProxyModel::putKey(size_t keyColumn, int sourceRow, SortValue key)
{
    DeferredKeys &deferred = m_deferredKeys[keyColumn];
    const size_t row = size_t(sourceRow);
    if (!deferred.codes.empty()) {
        // A text not among the codes' values yet joins them.
        const auto known = std::find_if(deferred.dictionary.begin(), deferred.dictionary.end(),
                                        [&key](const SortValue &value) { return value.compare(key) == 0; });
        if (key.kind == SortValue::Empty) {
            deferred.codes[row] = -1;
        } else if (known != deferred.dictionary.end()) {
            deferred.codes[row] = int(known - deferred.dictionary.begin());
        } else {
            deferred.codes[row] = int(deferred.dictionary.size());
            deferred.dictionary.push_back(std::move(key));
        }
        return;
    }
    if (!deferred.present.empty() && key.kind != SortValue::Text) {
        deferred.present[row] = key.kind == SortValue::Number;
        deferred.numbers[row] = key.number;
        return;
    }
    fillDeferredKeys(); // a form the kept ones cannot hold
    m_keys[keyColumn][row] = std::move(key);
}

void GroupingProxyModel::takeOutMovedRow(int was, const std::vector<Node *> &nodes)
{
    m_order.erase(m_order.begin() + was);
    for (Node *node : nodes) {
        if (node->begin > was)
            --node->begin;
        if (node->end > was)
            --node->end;
    }
}

void GroupingProxyModel::putInMovedRow(int row, int was, int to, Node *into, Node *from,
                                       const std::vector<Node *> &nodes)
{
    m_order.insert(m_order.begin() + to, row);
    std::vector<Node *> chain;
    for (Node *node = into; node; node = node->parent)
        chain.push_back(node);
    for (Node *node : nodes) {
        if (std::find(chain.begin(), chain.end(), node) != chain.end()) {
            ++node->end;
            continue;
        }
        if (node->begin >= to)
            ++node->begin;
        if (node->end > to)
            ++node->end;
    }
    for (int at = std::min(was, to); at <= std::max(was, to); ++at)
        m_positionOf[size_t(m_order[size_t(at)])] = at;
    m_leafOf[size_t(row)] = into;
    // A group's caption is read from its first row.
    for (Node *node : chain)
        node->labelled = false;
    for (Node *node = from; node; node = node->parent)
        node->labelled = false;
}

bool GroupingProxyModel::rowsInOrder(int a, int b) const
{
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const int result = keyOf(i, a).compare(keyOf(i, b));
        if (result != 0)
            return m_keyColumns[i].second == Qt::AscendingOrder ? result < 0 : result > 0;
    }
    return a < b; // equal rows keep the source order
}

int GroupingProxyModel::sortedPlaceOf(int row) const
{
    const auto less = [this](int a, int b) { return rowsInOrder(a, b); };
    return int(std::lower_bound(m_order.begin(), m_order.end(), row, less) - m_order.begin());
}

GroupingProxyModel::Node *GroupingProxyModel::neighbourGroup(int row, int to) const
{
    const auto sameGroup = [this, row](int other) {
        for (size_t i = 0; i < size_t(m_activeGroups.size()); ++i) {
            if (keyOf(i, row).compare(keyOf(i, other)) != 0)
                return false;
        }
        return true;
    };
    if (to > 0 && sameGroup(m_order[size_t(to - 1)]))
        return m_leafOf[size_t(m_order[size_t(to - 1)])];
    if (to < int(m_order.size()) && sameGroup(m_order[size_t(to)]))
        return m_leafOf[size_t(m_order[size_t(to)])];
    return m_activeGroups.isEmpty() && m_order.empty() ? m_root.get() : nullptr;
}

// ---- a source row inserted ----

bool GroupingProxyModel::insertsInPlace(const QModelIndex &parent, int first, int last) const
{
    // One row put in its place (a row saved into a large grid): else, or
    // where the proxy does not hold every source row or keeps keys as runs,
    // a rebuild.
    const size_t rows = m_positionOf.size();
    if (parent.isValid() || m_changeDepth > 0 || m_detailsShown || m_rowFilter || !m_source || !m_root ||
        first != last || first < 0 || size_t(first) > rows || size_t(m_source->rowCount()) != rows ||
        m_leafOf.size() != rows || m_order.size() != rows)
        return false;
    const auto runs = [](const auto &kept) { return !kept.empty(); };
    const auto held = [rows](const auto &perRow) { return perRow.empty() || perRow.size() == rows; };
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const DeferredKeys *deferred = i < m_deferredKeys.size() ? &m_deferredKeys[i] : nullptr;
        const bool keyed = deferred && deferred->deferred() ? held(deferred->codes) && held(deferred->present)
                                                            : i < m_keys.size() && m_keys[i].size() == rows;
        if (!keyed || (deferred && !held(deferred->numbers)))
            return false;
    }
    return std::none_of(m_keyRuns.begin(), m_keyRuns.end(), runs);
}

void GroupingProxyModel::sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last)
{
    m_insertingInPlace = insertsInPlace(parent, first, last);
    if (!m_insertingInPlace)
        beginChange();
}

void GroupingProxyModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    Q_UNUSED(parent);
    Q_UNUSED(last);
    if (!std::exchange(m_insertingInPlace, false)) {
        endChange();
        return;
    }
    makeRoomForRow(first);
    keepNewRowValues(first);
    std::vector<Node *> groups;
    if (!showNewRow(first, groups)) {
        // A group of a value none of the rows had: built again.
        beginChange();
        endChange();
        return;
    }
    if (m_summarySelection)
        selectionChanged();
    else
        resumGroups(groups);
}

void GroupingProxyModel::makeRoomForRow(int row)
{
    // The source numbers its later rows up: so do the order and everything
    // kept per source row, the new row's place in each left empty.
    const size_t rows = m_positionOf.size();
    for (int &kept : m_order)
        kept += kept >= row ? 1 : 0;
    const auto open = [at = qsizetype(row), rows](auto &perRow, auto empty) {
        if (perRow.size() == rows)
            perRow.insert(perRow.begin() + at, empty);
    };
    open(m_positionOf, -1);
    open(m_leafOf, nullptr);
    open(m_selectedRows, char(0));
    for (int &selected : m_fewSelectedRows)
        selected += selected >= row ? 1 : 0;
    for (auto &keys : m_keys)
        open(keys, SortValue());
    for (DeferredKeys &deferred : m_deferredKeys) {
        open(deferred.codes, -1);
        open(deferred.numbers, 0.0);
        open(deferred.present, char(0));
    }
    // Sorts kept by the columns' stamps held the rows without it.
    m_keptSort = {};
    m_sortedRunStarts.clear();
}

void GroupingProxyModel::keepNewRowValues(int row)
{
    // A column its provider keeps (it has a stamp) is let go of, to be asked
    // for again, with the new row, when next read: all of them before the
    // first is asked, so that the provider puts the row into its own where
    // they lie, and those no longer read are not asked. Into any other the
    // new row's value is read from the source, as a changed row's is.
    const QList<int> columns = m_values.keys();
    for (int column : columns) {
        if (m_columnValuesProvider && m_stamps.value(column) != 0) {
            dropValues(column);
            continue;
        }
        m_stamps.remove(column);
        const QVariant value = m_source->index(row, column).data(m_valueRole);
        double number = 0.0;
        const char has = numberOf(value, number) ? 1 : 0;
        m_values[column].insert(size_t(row), number);
        m_present[column].insert(size_t(row), has);
        if (const auto codes = m_codes.find(column); codes != m_codes.end()) {
            std::vector<SortValue> &dictionary = m_dictionaries[column];
            dictionary.push_back(SortValue::of(value));
            codes->insert(codes->begin() + row, int(dictionary.size()) - 1);
        }
    }
}

bool GroupingProxyModel::showNewRow(int row, std::vector<Node *> &groups)
{
    for (size_t i = 0; i < m_keyColumns.size(); ++i) {
        const int column = m_keyColumns[i].first;
        putKey(i, row,
               providedValues(column) ? providedKey(column, row)
                                      : SortValue::of(m_source->index(row, column).data(m_valueRole)));
    }
    const int to = sortedPlaceOf(row);
    Node *into = neighbourGroup(row, to);
    if (!into)
        return false;
    std::vector<Node *> nodes{m_root.get()};
    for (const auto &node : m_groups)
        nodes.push_back(node.get());
    beginInsertRows(indexOfNode(into, 0), to - into->begin, to - into->begin);
    putInMovedRow(row, int(m_order.size()), to, into, nullptr, nodes);
    endInsertRows();
    for (Node *node = into; node && node != m_root.get(); node = node->parent)
        groups.push_back(node);
    return true;
}

// ---- source rows removed ----

bool GroupingProxyModel::removesInPlace(const QModelIndex &parent, int first, int last) const
{
    // A rebuild where the rows cannot be taken out exactly: inside another
    // change, with detail rows (kept by source row), or when the proxy does
    // not hold every source row (the source grew without telling).
    return !parent.isValid() && m_changeDepth == 0 && !m_detailsShown && m_source && m_root && first >= 0 &&
           first <= last && size_t(m_source->rowCount()) == m_positionOf.size() &&
           size_t(last) < m_positionOf.size() && m_leafOf.size() == m_positionOf.size();
}

void GroupingProxyModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    m_removingInPlace = removesInPlace(parent, first, last);
    if (!m_removingInPlace) {
        beginChange();
        return;
    }
    // The other rows keep their order: a removal moves none of them, so the
    // view is told of the rows that go, not of a new layout of every row.
    m_touchedGroups.clear();
    // The view moves its current row off a removed one to the row below it,
    // numbered as before the removal, while the dataset already numbers its
    // rows without it: followed, that would highlight the row after the
    // next. The dataset says where it stands once the rows are out.
    m_syncingBeforeRemoval = m_syncingCurrent;
    m_syncingCurrent = true;
    std::vector<int> positions;
    for (int row = first; row <= last; ++row) {
        if (m_positionOf[size_t(row)] >= 0)
            positions.push_back(m_positionOf[size_t(row)]);
    }
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int position : positions)
        removeShownRow(position);
}

void GroupingProxyModel::removeShownRow(int position)
{
    const int row = m_order[size_t(position)];
    Node *leaf = m_leafOf[size_t(row)];
    // The outermost group that holds this row alone goes with it.
    Node *gone = nullptr;
    for (Node *node = leaf; node && node != m_root.get() && node->end - node->begin == 1; node = node->parent)
        gone = node;
    if (gone)
        beginRemoveRows(indexOfNode(gone->parent, 0), gone->position, gone->position);
    else
        beginRemoveRows(indexOfNode(leaf, 0), position - leaf->begin, position - leaf->begin);
    m_order.erase(m_order.begin() + position);
    for (size_t at = size_t(position); at < m_order.size(); ++at)
        m_positionOf[size_t(m_order[at])] = int(at);
    m_positionOf[size_t(row)] = -1;
    m_leafOf[size_t(row)] = nullptr;
    const auto shift = [position](Node *node) {
        if (node->begin > position)
            --node->begin;
        if (node->end > position)
            --node->end;
    };
    shift(m_root.get());
    for (const auto &node : m_groups)
        shift(node.get());
    Node *kept = gone ? gone->parent : leaf;
    if (gone)
        dropGroup(gone);
    endRemoveRows();
    for (Node *node = kept; node && node != m_root.get(); node = node->parent) {
        if (std::find(m_touchedGroups.begin(), m_touchedGroups.end(), node) == m_touchedGroups.end())
            m_touchedGroups.push_back(node);
    }
}

void GroupingProxyModel::dropGroup(Node *group)
{
    Node *owner = group->parent;
    owner->children.erase(owner->children.begin() + group->position);
    for (size_t at = size_t(group->position); at < owner->children.size(); ++at)
        owner->children[at]->position = int(at);
    std::vector<Node *> dropped{group};
    for (size_t at = 0; at < dropped.size(); ++at)
        dropped.insert(dropped.end(), dropped[at]->children.begin(), dropped[at]->children.end());
    const auto isDropped = [&dropped](const Node *node) {
        return std::find(dropped.begin(), dropped.end(), node) != dropped.end();
    };
    for (Node *node : dropped)
        m_groupByKey.remove(node->key);
    std::erase_if(m_touchedGroups, isDropped);
    std::erase_if(m_groups, [&](const std::unique_ptr<Node> &node) { return isDropped(node.get()); });
}

void GroupingProxyModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (!m_removingInPlace) {
        endChange();
        return;
    }
    m_removingInPlace = false;
    // The source numbers its later rows down: so do the order, the runs
    // sorted by (kept as runs, so that the same runs read again after the
    // removal keep the order without a value for every row) and every value
    // kept per source row.
    for (auto &runs : m_keyRuns) {
        if (!runs.empty())
            cutRuns(runs, size_t(first), size_t(last), m_positionOf.size());
    }
    const int count = last - first + 1;
    for (int &row : m_order) {
        if (row > last)
            row -= count;
    }
    const auto cut = [first, last](auto &perRow) {
        if (size_t(last) < perRow.size())
            perRow.erase(perRow.begin() + first, perRow.begin() + last + 1);
    };
    cut(m_positionOf);
    cut(m_leafOf);
    if (size_t(last) < m_selectedRows.size()) {
        std::erase_if(m_fewSelectedRows, [first, last](int row) { return row >= first && row <= last; });
        for (int &row : m_fewSelectedRows) {
            if (row > last)
                row -= count;
        }
    }
    cut(m_selectedRows);
    for (auto &keys : m_keys)
        cut(keys);
    for (DeferredKeys &deferred : m_deferredKeys) {
        cut(deferred.codes);
        cut(deferred.numbers);
        cut(deferred.present);
    }
    for (auto &values : m_values)
        values.cut(size_t(first), size_t(last));
    for (auto &present : m_present)
        present.cut(size_t(first), size_t(last));
    for (auto &codes : m_codes)
        cut(codes);
    // A provider's stamp named the column with the removed rows in it.
    m_stamps.clear();
    Q_UNUSED(parent);
    if (m_summarySelection)
        selectionChanged(); // the selection lost rows too
    else
        resumGroups(m_touchedGroups);
    m_touchedGroups.clear();
    m_syncingCurrent = m_syncingBeforeRemoval;
    // The dataset scrolls once all its removed rows are out: numbered alike
    // only then, the view's row leads. A removal no scroll follows leaves
    // the view on the dataset's row once the events are through.
    m_viewLeadsAfterRemoval = true;
    QTimer::singleShot(0, this, [this] {
        if (std::exchange(m_viewLeadsAfterRemoval, false))
            showCurrentRow();
    });
}

// ---- groups opened and closed ----

bool GroupingProxyModel::isExpanded(const QModelIndex &group) const
{
    const Node *node = nodeOf(group);
    return node && (m_expandedByDefault != m_expansionExceptions.contains(node->key));
}

void GroupingProxyModel::setExpanded(const QModelIndex &group, bool expanded)
{
    const Node *node = nodeOf(group);
    if (!node || isExpanded(group) == expanded)
        return;
    if (expanded == m_expandedByDefault)
        m_expansionExceptions.remove(node->key);
    else
        m_expansionExceptions.insert(node->key);
    Q_EMIT groupExpansionChanged(indexOfNode(node, 0), expanded);
}

void GroupingProxyModel::expandAll()
{
    m_expandedByDefault = true;
    m_expansionExceptions.clear();
    Q_EMIT allGroupsExpansionChanged();
    syncView();
}

void GroupingProxyModel::collapseAll()
{
    m_expandedByDefault = false;
    m_expansionExceptions.clear();
    Q_EMIT allGroupsExpansionChanged();
    syncView();
}

QModelIndexList GroupingProxyModel::groupIndexes() const
{
    QModelIndexList result;
    for (const auto &node : m_groups)
        result.append(indexOfNode(node.get(), 0));
    return result;
}

void GroupingProxyModel::bindView(QTreeView *view)
{
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (!view)
        return;
    connect(view, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!m_syncingView)
            setExpanded(index, true);
    });
    connect(view, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_syncingView)
            setExpanded(index, false);
    });
    connect(this, &GroupingProxyModel::groupExpansionChanged, view,
            [this](const QModelIndex &group, bool expanded) {
                if (!m_view || m_view->model() != this || m_view->isExpanded(group) == expanded)
                    return;
                m_syncingView = true;
                setExpandedInView(group, expanded);
                m_syncingView = false;
            });
    syncView();
}

void GroupingProxyModel::syncView()
{
    if (!m_view || m_view->model() != this)
        return;
    // Without groups or detail rows nothing opens: opening or closing all
    // would only lay out every row of the view at once.
    if (m_groups.empty() && !m_detailsShown)
        return;
    m_syncingView = true;
    if (m_expansionExceptions.isEmpty()) {
        if (m_expandedByDefault)
            m_view->expandAll();
        else
            m_view->collapseAll();
    }
    // The group rows laid out first (the layout a change of the rows left
    // pending), the groups opened then, each laying out its rows, and only
    // then spanned: a layout asks each row whether it spans as soon as any
    // row does, most of its time for a large open group.
    if (!m_groups.empty())
        m_view->visualRect(indexOfNode(m_groups.front().get(), 0));
    for (const auto &node : m_groups) {
        if (m_expansionExceptions.isEmpty())
            break;
        const QModelIndex group = indexOfNode(node.get(), 0);
        const bool expanded = m_expandedByDefault != m_expansionExceptions.contains(node->key);
        if (m_view->isExpanded(group) != expanded)
            setExpandedInView(group, expanded);
    }
    spanGroups(true);
    m_syncingView = false;
}

void GroupingProxyModel::setExpandedInView(const QModelIndex &group, bool expanded)
{
    if (auto *grid = dynamic_cast<GridTreeView *>(m_view.data()))
        grid->setGroupExpanded(group, expanded);
    else
        m_view->setExpanded(group, expanded);
}

bool GroupingProxyModel::holdsLeavesOnly(const QModelIndex &group) const
{
    const Node *node = group.model() == this ? nodeOf(group) : nullptr;
    return node && node->level + 1 == int(m_activeGroups.size()) && !m_detailsShown;
}

void GroupingProxyModel::spanGroups(bool spanned)
{
    for (const auto &node : m_groups) {
        const QModelIndex group = indexOfNode(node.get(), 0);
        m_view->setFirstColumnSpanned(group.row(), group.parent(), spanned);
    }
}

void GroupingProxyModel::openGroupsOf(const QModelIndex &row)
{
    // A group opened here is laid out while no group row spans, and the
    // group rows are spanned again after: a layout asks each row whether it
    // spans as soon as any row does, most of its time for a large group.
    bool opens = false;
    for (QModelIndex group = row.parent(); group.isValid() && !opens; group = group.parent())
        opens = !isExpanded(group);
    const bool respan = opens && m_view && m_view->model() == this && !m_groups.empty();
    if (respan)
        spanGroups(false);
    for (QModelIndex group = row.parent(); group.isValid(); group = group.parent()) {
        setExpanded(group, true);
        if (auto *tree = qobject_cast<QTreeView *>(m_currentView.data()); tree && tree != m_view)
            tree->expand(group);
    }
    if (!respan)
        return;
    m_view->visualRect(indexOfNode(m_groups.front().get(), 0)); // a layout left pending, before the spans
    spanGroups(true);
}

// ---- the dataset's current row ----

void GroupingProxyModel::followCurrentRow(QAbstractItemView *view)
{
    auto *model = qobject_cast<DatasetModel *>(m_source.data());
    m_currentView = view;
    if (!view || !view->selectionModel() || !model || !model->source())
        return;
    connect(model->source(), &db::DataSource::scrolled, this, [this] {
        // After a removal the user stands where the view put its current row
        // (the next row of the same group, or the one above when it was the
        // group's last), not on the dataset's next row, which may lie in
        // another group far away.
        if (std::exchange(m_viewLeadsAfterRemoval, false) && m_currentView) {
            // The view may have stepped onto the group's footer: the row
            // above it is the operation the user is on.
            QModelIndex current = m_currentView->currentIndex();
            while (current.isValid() && sourceRowOf(current) < 0 && current.row() > 0)
                current = current.sibling(current.row() - 1, current.column());
            datasetFollowsView(current);
        }
        showCurrentRow();
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { datasetFollowsView(current); });
    showCurrentRow();
}

void GroupingProxyModel::datasetFollowsView(const QModelIndex &current)
{
    auto *source = qobject_cast<DatasetModel *>(m_source.data());
    db::Dataset *set = source ? source->dataset() : nullptr;
    if (moveDatasetToViewRow(set, sourceRowOf(current), m_syncingCurrent))
        showCurrentRow(); // a failed save keeps the dataset where it was
}

void GroupingProxyModel::showCurrentRow()
{
    auto *model = qobject_cast<DatasetModel *>(m_source.data());
    db::Dataset *set = model ? model->dataset() : nullptr;
    if (!m_currentView || m_currentView->model() != this || !m_currentView->selectionModel() || !set ||
        m_syncingCurrent || m_changeDepth > 0)
        return;
    const QModelIndex current = m_currentView->currentIndex();
    const int row = set->currentRow();
    const QModelIndex wanted = indexOfSourceRow(row, current.isValid() ? current.column() : 0);
    if (!wanted.isValid() || sourceRowOf(current) == row)
        return;
    m_syncingCurrent = true;
    openGroupsOf(wanted);
    m_currentView->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    m_syncingCurrent = false;
}

} // namespace ui
