#include "GridTreeView.h"

#include "GroupingProxyModel.h"
#include "LargeBuffer.h"

#include <QHeaderView>
#include <QtWidgets/private/qtreeview_p.h>
#include <algorithm>
#include <utility>

namespace ui {

namespace {

// The rows a tree has laid out live in Qt's private part of it, whose shape
// is that of the Qt this was built with: with another Qt the tree does as Qt
// does.
bool sameQt()
{
    static const bool same = qstrcmp(qVersion(), QT_VERSION_STR) == 0;
    return same;
}

QTreeViewPrivate &treeOf(QTreeView *view)
{
    return *static_cast<QTreeViewPrivate *>(QObjectPrivate::get(view));
}

const QTreeViewPrivate &treeOf(const QTreeView *view)
{
    return *static_cast<const QTreeViewPrivate *>(QObjectPrivate::get(view));
}

// Persistent indexes of rows gone since the last layout, dropped as Qt's
// own layout drops them.
void dropInvalid(QSet<QPersistentModelIndex> &indexes)
{
    for (auto it = indexes.begin(); it != indexes.end();)
        it = it->isValid() ? std::next(it) : indexes.erase(it);
}

// The flat proxy of a tree with the same Qt, whose rows it may lay out itself.
const GroupingProxyModel *flatRowsOf(const QTreeView *view)
{
    const auto *rows = qobject_cast<const GroupingProxyModel *>(view->model());
    return sameQt() && rows && rows->rowsAreFlat() && !view->rootIndex().isValid() ? rows : nullptr;
}

} // namespace

GridTreeView::GridTreeView(QWidget *parent) : QTreeView(parent) {}

void GridTreeView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model()) {
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, &GridTreeView::rowsRemovedHere);
        disconnect(old, &QAbstractItemModel::layoutAboutToBeChanged, this,
                   &GridTreeView::noteCurrentRowShown);
        disconnect(old, &QAbstractItemModel::layoutChanged, this, &GridTreeView::keepCurrentRowShown);
    }
    m_removesHere = false;
    QTreeView::setModel(model);
    if (!model || !sameQt())
        return;
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &GridTreeView::noteCurrentRowShown);
    connect(model, &QAbstractItemModel::layoutChanged, this, &GridTreeView::keepCurrentRowShown);
    // Removed rows come here instead of to Qt's full layout.
    m_removesHere = disconnect(model, SIGNAL(rowsRemoved(QModelIndex, int, int)), this,
                               SLOT(rowsRemoved(QModelIndex, int, int)));
    if (m_removesHere)
        connect(model, &QAbstractItemModel::rowsRemoved, this, &GridTreeView::rowsRemovedHere);
}

void GridTreeView::doItemsLayout()
{
    ++m_fullLayouts;
    if (!layOutFlatRows())
        QTreeView::doItemsLayout();
}

bool GridTreeView::layOutFlatRows()
{
    const GroupingProxyModel *rows = flatRowsOf(this);
    if (!rows || rows->canFetchMore({}))
        return false;
    QTreeViewPrivate &tree = treeOf(this);
    if (tree.hasRemovedItems) {
        tree.hasRemovedItems = false;
        dropInvalid(tree.expandedIndexes);
        dropInvalid(tree.hiddenIndexes);
    }
    if (!tree.hiddenIndexes.isEmpty())
        return false;
    // What Qt's layout makes of rows that never have children and are not
    // hidden: each at the top level, closed, without children, followed by
    // its next sibling but the last; the rest are the item's defaults. They
    // are written over the items laid out last, whose memory a longer list
    // keeps where it lies: a million new items would be fresh pages.
    const int count = rows->rowCount();
    QList<QTreeViewItem> &items = tree.viewItems;
    if (count > items.capacity()) {
        // More rows than ever laid out: a block of their size with its pages
        // taken at once (a million items are ten thousand pages, a fault
        // each), none of the old items copied into it: every item is
        // written below.
        items = QList<QTreeViewItem>();
        items.reserve(count);
        prefaultLargeBuffer(items.data(), count * qsizetype(sizeof(QTreeViewItem)));
    }
    items.clear(); // keeps the block
    if (count > 0) {
        if (tree.uniformRowHeights)
            tree.defaultItemHeight = indexRowSizeHint(rows->flatRow(0));
        // Each item made whole where it lies, in one plain loop: appended one
        // by one, a million items cost a growth check and a copy each.
        items.resize(count);
        QTreeViewItem *item = items.data();
        const bool spans = !tree.spanningIndexes.isEmpty();
        for (int row = 0; row < count; ++row, ++item) {
            item->index = rows->flatRow(row);
            item->spanning = spans && isFirstColumnSpanned(row, QModelIndex());
            item->hasMoreSiblings = true;
        }
        items.last().hasMoreSiblings = false;
    }
    QAbstractItemView::doItemsLayout();
    header()->doItemsLayout();
    return true;
}

void GridTreeView::setGroupExpanded(const QModelIndex &group, bool expanded)
{
    if (!expanded || !openLeafGroup(group))
        setExpanded(group, expanded);
}

bool GridTreeView::openLeafGroup(const QModelIndex &group)
{
    const auto *rows = qobject_cast<const GroupingProxyModel *>(model());
    if (!sameQt() || !rows || group.model() != rows || !rows->holdsLeavesOnly(group) || isExpanded(group) ||
        rows->canFetchMore(group))
        return false;
    QTreeViewPrivate &tree = treeOf(this);
    // A layout pending does it all (Qt only notes the group open then),
    // hidden rows and animations go Qt's way.
    if (tree.delayedPendingLayout || !tree.hiddenIndexes.isEmpty() || tree.animationsEnabled)
        return false;
    const int at = tree.viewIndex(group);
    if (at < 0)
        return false;
    // What Qt's layout makes of rows without rows under them: each closed,
    // without children, under the group, one level in, followed by its next
    // sibling but the last; their count added to the group and the groups
    // above it.
    const State before = state();
    setState(ExpandingState);
    tree.storeExpanded(group);
    QList<QTreeViewItem> &items = tree.viewItems;
    items[at].expanded = true;
    const int count = rows->rowCount(group);
    if (int(items.at(at).total) != count && count > 0) {
        QTreeViewItem item;
        item.parentItem = at;
        item.level = items.at(at).level + 1;
        item.hasMoreSiblings = true;
        tree.insertViewItems(at + 1, count, item);
        const bool spans = !tree.spanningIndexes.isEmpty();
        QTreeViewItem *row = items.data() + at + 1;
        for (int child = 0; child < count; ++child, ++row) {
            row->index = rows->index(child, 0, group);
            row->spanning = spans && isFirstColumnSpanned(child, group);
        }
        items[at + count].hasMoreSiblings = false;
        for (int owner = at; owner >= 0; owner = items.at(owner).parentItem)
            items[owner].total += uint(count);
    }
    setState(before);
    Q_EMIT expanded(group);
    updateGeometries();
    viewport()->update();
    return true;
}

QRect GridTreeView::visualRect(const QModelIndex &index) const
{
    const QTreeViewPrivate &tree = treeOf(this);
    if (flatRowsOf(this) && tree.isIndexValid(index) && !isIndexHidden(index)) {
        const_cast<GridTreeView *>(this)->executeDelayedItemsLayout();
        // The rows of a flat layout are all at the top level, each index
        // once: the one found at the row's own place is the one Qt's search
        // would find.
        const QModelIndex first = index.sibling(index.row(), 0);
        if (index.row() < tree.viewItems.size()) {
            const QModelIndex &there = tree.viewItems.at(index.row()).index;
            if (there.row() == first.row() && there.internalId() == first.internalId())
                tree.lastViewedItem = index.row();
        }
    }
    return QTreeView::visualRect(index);
}

void GridTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (start == end && insertedHere(parent, start))
        QAbstractItemView::rowsInserted(parent, start, end);
    else
        QTreeView::rowsInserted(parent, start, end);
}

bool GridTreeView::insertedHere(const QModelIndex &parent, int row)
{
    // Flat rows are laid out again in the block they lie in, at less cost
    // than every later row moved and renumbered.
    QTreeViewPrivate &tree = treeOf(this);
    if (!m_removesHere || tree.delayedPendingLayout || !tree.hiddenIndexes.isEmpty() ||
        tree.viewItems.isEmpty() || (parent.isValid() && parent.column() != 0) || flatRowsOf(this))
        return false;
    const QModelIndex index = model()->index(row, 0, parent);
    if (model()->hasChildren(index))
        return false;
    QList<QTreeViewItem> &items = tree.viewItems;
    int parentItem = -1;
    if (parent != rootIndex()) {
        // Under a closed group Qt lays out nothing either.
        parentItem = tree.viewIndex(parent);
        if (parentItem < 0 || !items.at(parentItem).expanded)
            return false;
    }
    // Right after the row above with what it shows under it, or first.
    int at = parentItem + 1;
    int above = -1;
    if (row > 0) {
        above = tree.viewIndex(model()->index(row - 1, 0, parent));
        if (above < 0)
            return false;
        at = above + 1 + (items.at(above).expanded ? int(items.at(above).total) : 0);
    }
    QTreeViewItem item;
    item.index = index;
    item.parentItem = parentItem;
    item.level = parentItem < 0 ? 0 : items.at(parentItem).level + 1;
    item.spanning = isFirstColumnSpanned(row, parent);
    item.hasMoreSiblings = row + 1 < model()->rowCount(parent);
    tree.insertViewItems(at, 1, item);
    if (above >= 0)
        items[above].hasMoreSiblings = true;
    for (int owner = parentItem; owner >= 0; owner = items.at(owner).parentItem)
        items[owner].total += 1;
    // The later rows under the same parent moved down: their indexes say so.
    for (int later = at + 1; later < items.size() && items.at(later).parentItem == parentItem;) {
        QTreeViewItem &moved = items[later];
        moved.index = model()->index(moved.index.row() + 1, 0, parent);
        later += 1 + (moved.expanded ? int(moved.total) : 0);
    }
    if (tree.lastViewedItem >= at)
        ++tree.lastViewedItem;
    updateGeometries();
    viewport()->update();
    return true;
}

void GridTreeView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The current row moves off the rows that go first (it may open a group),
    // then the laid-out rows are looked at as they stand.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    m_removal = m_removesHere ? planRemoval(parent, start, end) : std::nullopt;
    if (!m_removal)
        treeOf(this).viewItems.clear(); // Qt's way: everything laid out again
}

std::optional<GridTreeView::Removal> GridTreeView::planRemoval(const QModelIndex &parent, int start,
                                                               int end) const
{
    const QTreeViewPrivate &tree = treeOf(this);
    if (tree.delayedPendingLayout || !tree.hiddenIndexes.isEmpty() || tree.viewItems.isEmpty() ||
        (parent.isValid() && parent.column() != 0))
        return std::nullopt;
    Removal removal;
    if (parent != rootIndex()) {
        removal.parentItem = tree.viewIndex(parent);
        // Rows under a closed group, or under one not laid out, were never
        // laid out themselves.
        if (removal.parentItem < 0 || !tree.viewItems.at(removal.parentItem).expanded)
            return removal;
    }
    const int first = tree.viewIndex(model()->index(start, 0, parent));
    const int last = tree.viewIndex(model()->index(end, 0, parent));
    if (first < 0 || last < first)
        return std::nullopt;
    const QTreeViewItem &lastItem = tree.viewItems.at(last);
    removal.first = first;
    removal.count = last + 1 + (lastItem.expanded ? int(lastItem.total) : 0) - first;
    if (start > 0 && end == model()->rowCount(parent) - 1)
        removal.lastSiblingBefore = tree.viewIndex(model()->index(start - 1, 0, parent));
    return removal;
}

void GridTreeView::rowsRemovedHere(const QModelIndex &parent, int start, int end)
{
    std::optional<Removal> removal;
    removal.swap(m_removal);
    if (!removal) {
        QTreeView::rowsRemoved(parent, start, end);
        return;
    }
    applyRemoval(*removal, parent, end - start + 1);
    QTreeViewPrivate &tree = treeOf(this);
    // Persistent indexes of the rows that went are dropped at the next full
    // layout, as after Qt's own removal.
    tree.hasRemovedItems = true;
    tree._q_rowsRemoved(parent, start, end);
    updateGeometries();
    viewport()->update();
}

void GridTreeView::applyRemoval(const Removal &removal, const QModelIndex &parent, int removed)
{
    QTreeViewPrivate &tree = treeOf(this);
    QList<QTreeViewItem> &items = tree.viewItems;
    if (removal.first >= 0) {
        tree.removeViewItems(removal.first, removal.count);
        for (int item = removal.parentItem; item >= 0; item = items.at(item).parentItem)
            items[item].total -= uint(removal.count);
        // The later rows under the same parent moved up: their indexes say so.
        for (int item = removal.first;
             item < items.size() && items.at(item).parentItem == removal.parentItem;) {
            QTreeViewItem &later = items[item];
            later.index = model()->index(later.index.row() - removed, 0, parent);
            item += 1 + (later.expanded ? int(later.total) : 0);
        }
        if (removal.lastSiblingBefore >= 0 && removal.lastSiblingBefore < items.size())
            items[removal.lastSiblingBefore].hasMoreSiblings = false;
    }
    if (removal.parentItem >= 0) {
        QTreeViewItem &owner = items[removal.parentItem];
        owner.hasChildren = owner.expanded ? owner.total > 0 : model()->hasChildren(owner.index);
    }
    tree.lastViewedItem = std::clamp(tree.lastViewedItem, 0, std::max(0, int(items.size()) - 1));
}

void GridTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles)
{
    const QTreeViewPrivate &tree = treeOf(this);
    if (!m_removesHere || tree.delayedPendingLayout || !tree.uniformRowHeights || state() == EditingState ||
        !topLeft.isValid() || topLeft.parent() != bottomRight.parent() || showsAnyOf(topLeft, bottomRight))
        QTreeView::dataChanged(topLeft, bottomRight, roles);
}

bool GridTreeView::showsAnyOf(const QModelIndex &topLeft, const QModelIndex &bottomRight) const
{
    const QTreeViewPrivate &tree = treeOf(this);
    const int first = tree.firstVisibleItem();
    if (first < 0)
        return false;
    const int last = std::min(tree.lastVisibleItem(first), int(tree.viewItems.size()) - 1);
    const QModelIndex parent = topLeft.parent();
    for (int item = first; item <= last; ++item) {
        const QModelIndex &shown = tree.viewItems.at(item).index;
        if (shown.row() >= topLeft.row() && shown.row() <= bottomRight.row() && shown.parent() == parent)
            return true;
    }
    return false;
}

bool GridTreeView::showsCurrentRow() const
{
    const QTreeViewPrivate &tree = treeOf(this);
    const QModelIndex current = currentIndex();
    // Nothing laid out yet shows nothing; looking would lay out every row.
    if (!current.isValid() || tree.delayedPendingLayout || tree.viewItems.isEmpty())
        return false;
    const int first = tree.firstVisibleItem();
    if (first < 0)
        return false;
    const QModelIndex row = current.sibling(current.row(), 0);
    const int last = std::min(tree.lastVisibleItem(first), int(tree.viewItems.size()) - 1);
    for (int item = first; item <= last; ++item) {
        if (tree.viewItems.at(item).index == row)
            return true;
    }
    return false;
}

void GridTreeView::keepCurrentRowShown()
{
    const QModelIndex current = currentIndex();
    if (!std::exchange(m_currentShown, false) || !current.isValid())
        return;
    // A row now in a closed group (the journal just grouped) stays there:
    // Qt would open the group to show it.
    if (underOpenGroups(current))
        scrollTo(current);
}

bool GridTreeView::underOpenGroups(const QModelIndex &index) const
{
    for (QModelIndex above = index.parent(); above.isValid() && above != rootIndex();
         above = above.parent()) {
        if (!isExpanded(above))
            return false;
    }
    return true;
}

void GridTreeView::selectAll()
{
    QItemSelectionModel *selection = selectionModel();
    QAbstractItemModel *rows = model();
    const SelectionMode mode = selectionMode();
    if (!selection || !rows || mode == SingleSelection || mode == NoSelection)
        return;
    if (!sameQt() || !treeOf(this).hiddenIndexes.isEmpty()) {
        QTreeView::selectAll(); // rows hidden leave holes in the ranges
        return;
    }
    QItemSelection every;
    const auto addChildren = [&](const QModelIndex &parent) {
        const int count = rows->rowCount(parent);
        const int columns = rows->columnCount(parent);
        if (count > 0 && columns > 0)
            every.append(
                QItemSelectionRange(rows->index(0, 0, parent), rows->index(count - 1, columns - 1, parent)));
    };
    addChildren(rootIndex());
    // The rows under every open group whose groups above are open too.
    for (const QPersistentModelIndex &open : std::as_const(treeOf(this).expandedIndexes)) {
        if (open.isValid() && open.model() == rows && underOpenGroups(open))
            addChildren(open);
    }
    selection->select(every, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridTreeView::setSelectionModel(QItemSelectionModel *selection)
{
    QTreeView::setSelectionModel(selection);
    if (!selection || !header())
        return;
    if (!m_headerSelection)
        m_headerSelection = new QItemSelectionModel(selection->model(), this);
    else
        m_headerSelection->setModel(selection->model());
    header()->setSelectionModel(m_headerSelection);
}

} // namespace ui
