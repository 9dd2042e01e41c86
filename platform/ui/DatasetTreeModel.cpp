/*
 * Turns the flat rows of a dataset into a tree by matching a parent field against a key field.
 * build() makes one node per row with collectNodes() and hangs the nodes beneath m_root with
 * linkTree(); model indexes carry raw pointers to these nodes. An inserted row is spliced in by
 * insertNode() when that is possible, while other structural changes go through rebuild(), which
 * frees the nodes and carries the views' persistent indexes over by key text. The current row runs
 * both ways between view and dataset, with m_syncing marking the moves the model makes itself.
 */
#include "DatasetTreeModel.h"

#include "Collation.h"
#include "CurrentRowSync.h"
#include "Dataset.h"
#include "NumberCells.h"
#include "Refusal.h"
#include "TextCells.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>

namespace ui {

// One dataset row in the tree. m_nodes owns the nodes; parent, children and the two lookup tables
// hold plain pointers that die with it. m_root is a Node too, with row -1 and no parent.
struct DatasetTreeModel::Node {
    QVariant key;
    int row = -1; // dataset row
    bool folder = false;
    db::NoCaseKey sortKey; // of the sort field's shown text
    Node *parent = nullptr;
    std::vector<Node *> children;
    // Must equal the node's index in parent->children, because indexOfNode() makes model indexes
    // from it without searching.
    int position = 0; // among its brothers
};

DatasetTreeModel::DatasetTreeModel(db::DataSource *source, const QString &keyField,
                                   const QString &parentField, QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_keyField(keyField), m_parentField(parentField),
      m_root(std::make_unique<Node>())
{
    if (m_source) {
        connect(m_source, &db::DataSource::dataSetChanged, this, &DatasetTreeModel::rebuild);
        connect(m_source, &db::DataSource::rowInserted, this, &DatasetTreeModel::rowInserted);
        connect(m_source, &db::DataSource::rowRemoved, this, &DatasetTreeModel::rebuild);
        // A saved record may have a new key, parent, folder value or sort text, each of which can
        // move its node, so the whole tree is linked again.
        connect(m_source, &db::DataSource::recordChanged, this, &DatasetTreeModel::rebuild);
        connect(m_source, &db::DataSource::scrolled, this, [this] { showCurrentRow(); });
        // A row being edited shows what was typed into its window's boxes
        // (a client renamed on the details page) before it is saved; its
        // place in the tree follows the save.
        connect(m_source, &db::DataSource::fieldChanged, this, [this] { showEditedRow(); });
    }
    // Called without reset or layout signals: during construction no view can be attached yet.
    build();
}

DatasetTreeModel::~DatasetTreeModel() = default;

void DatasetTreeModel::setColumns(const QStringList &fieldNames)
{
    // The number of columns may change, which a layout change cannot express, so this is a full
    // reset and the views' persistent indexes become invalid.
    beginResetModel();
    m_columnNames = fieldNames;
    build();
    endResetModel();
}

// Also decides what is shown: without explicit columns the sort field is the single column, so the
// rebuild works out the columns again.
void DatasetTreeModel::setSortField(const QString &fieldName)
{
    m_sortField = fieldName;
    rebuild();
}

// Rows whose field equals the given value sort ahead of their brothers; before() tests this ahead
// of the text.
void DatasetTreeModel::setFolderField(const QString &fieldName, const QVariant &folderValue)
{
    m_folderField = fieldName;
    m_folderValue = folderValue;
    rebuild();
}

// Emits nothing, so a view already on screen meets the new provider when it next asks for data.
void DatasetTreeModel::setRoleProvider(std::function<QVariant(const db::Dataset &, int, int, int)> provider)
{
    m_roleProvider = std::move(provider);
}

QString DatasetTreeModel::keyText(const QVariant &key) const
{
    if (!key.isValid())
        return QString();
    // A key and the parent value pointing at it may come as different number types. A whole double
    // is written as an integer, so 12.0 and 12 both give "12" and match; 12.5 keeps its fraction.
    if (key.typeId() == QMetaType::Double && key.toDouble() == double(key.toLongLong()))
        return QString::number(key.toLongLong());
    return key.toString();
}

// Emits nothing itself, so once views are attached the caller must wrap it in a reset or a layout
// change. Clearing m_nodes frees the nodes, hence the tables and the root's children are emptied
// with it. With no active dataset, or without the key or parent field, the tree stays empty and
// without columns.
void DatasetTreeModel::build()
{
    m_nodes.clear();
    m_byKey.clear();
    m_byRow.clear();
    m_root->children.clear();
    m_columns.clear();
    m_built = Built();
    db::Dataset *set = dataset();
    if (!set || !set->isActive())
        return;
    const db::Field *key = set->findField(m_keyField);
    const db::Field *parent = set->findField(m_parentField);
    if (!key || !parent)
        return;
    const QStringList names = m_columnNames.isEmpty()
                                  ? QStringList{m_sortField.isEmpty() ? m_keyField : m_sortField}
                                  : m_columnNames;
    for (const QString &name : names) {
        // Names the dataset does not know are dropped, so model columns can be fewer than the
        // names given.
        if (const db::Field *field = set->findField(name))
            m_columns.append(field->index());
    }
    // Without a sort field the first column's name is used. If that field is not found either, the
    // sort keys stay equal and before() falls back to dataset order.
    const db::Field *sort = set->findField(m_sortField.isEmpty() ? names.first() : m_sortField);
    const db::Field *folder = m_folderField.isEmpty() ? nullptr : set->findField(m_folderField);

    // Remembers the field indexes this tree was built with, -1 for an absent sort or folder field.
    // insertNode() reuses them as long as the dataset's field shape is still the same.
    m_built.fieldShape = set->fieldShape();
    m_built.key = key->index();
    m_built.parent = parent->index();
    m_built.sort = sort ? sort->index() : -1;
    m_built.folder = folder ? folder->index() : -1;
    linkTree(collectNodes(*set, *key, *parent, sort, folder));
}

// Makes the nodes and groups them by the text of their parent key, with the top rows under the
// empty text. Rows (key 1, parent 0), (2, 1) and (3, 1) give "" -> row 0 and "1" -> rows 1 and 2.
// Nothing is linked yet.
DatasetTreeModel::ChildrenOf DatasetTreeModel::collectNodes(const db::Dataset &set, const db::Field &key,
                                                            const db::Field &parent, const db::Field *sort,
                                                            const db::Field *folder)
{
    const int rows = set.recordCount();
    m_byRow.assign(size_t(rows), nullptr);
    ChildrenOf childrenOf;
    m_byKey.reserve(size_t(rows));
    std::vector<QString> parentKeys(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        auto node = std::make_unique<Node>();
        node->key = set.valueAt(row, key.index());
        node->row = row;
        if (sort)
            node->sortKey = db::noCaseKey(set.displayTextAt(row, sort->index()));
        node->folder = folder && set.valueAt(row, folder->index()) == m_folderValue;
        const QString ownKey = keyText(node->key);
        // With duplicate keys the first row keeps the entry. Later ones still get a node, but
        // children are hung under the first.
        m_byKey.try_emplace(ownKey, node.get());
        parentKeys[size_t(row)] = keyText(set.valueAt(row, parent.index()));
        m_byRow[size_t(row)] = node.get();
        m_nodes.push_back(std::move(node));
    }
    for (int row = 0; row < rows; ++row) {
        Node *node = m_byRow[size_t(row)];
        const QString &parentKey = parentKeys[size_t(row)];
        // A row naming itself as parent counts as top, like one with an empty or "0" parent.
        // insertNode() repeats this test and the two must agree.
        const bool top =
            parentKey.isEmpty() || parentKey == QLatin1String("0") || parentKey == keyText(node->key);
        childrenOf[top ? QString() : parentKey].push_back(node);
    }
    return childrenOf;
}

DatasetTreeModel::Node *DatasetTreeModel::nodeOfKey(const QString &key) const
{
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? nullptr : it->second;
}

// Folders first, then text without regard to case, then dataset row. The row settles ties, so two
// different rows never compare equal, and the binary searches in insertNode() find the same places
// as the sort in linkTree().
bool DatasetTreeModel::before(const Node *a, const Node *b)
{
    if (a->folder != b->folder)
        return a->folder;
    const int order = db::compareNoCase(a->sortKey, b->sortKey);
    if (order != 0)
        return order < 0;
    return a->row < b->row;
}

void DatasetTreeModel::linkTree(const ChildrenOf &childrenOf)
{
    const int rows = int(m_byRow.size());
    // Walk down from the top; every row joins the tree once, whatever its
    // parents say, so a circle of parents ends the walk.
    std::vector<bool> placed(size_t(rows), false);
    // Sorts a copy of the children, hangs those not yet placed after what the parent already has,
    // and returns just the newly placed ones, so the walk never enters a node twice.
    auto attach = [&](Node *parentNode, std::vector<Node *> children) {
        std::vector<Node *> queue;
        std::sort(children.begin(), children.end(), before);
        for (Node *child : children) {
            if (placed[size_t(child->row)])
                continue;
            placed[size_t(child->row)] = true;
            child->parent = parentNode;
            child->position = int(parentNode->children.size());
            parentNode->children.push_back(child);
            queue.push_back(child);
        }
        return queue;
    };
    // Walks with an explicit stack, so deep trees do not deepen the call stack. The order of
    // visits does not affect the order of brothers, since a node's children are attached in one
    // go.
    auto grow = [&](std::vector<Node *> queue) {
        while (!queue.empty()) {
            Node *node = queue.back();
            queue.pop_back();
            const QString key = keyText(node->key);
            const auto it = childrenOf.find(key);
            // Of several rows with the same key, just the one m_byKey holds takes the children.
            if (it == childrenOf.end() || nodeOfKey(key) != node)
                continue;
            for (Node *child : attach(node, it->second))
                queue.push_back(child);
        }
    };
    const auto top = childrenOf.find(QString());
    grow(attach(m_root.get(), top == childrenOf.end() ? std::vector<Node *>() : top->second));
    // Splits the root's children in two: those before this count are real top rows sorted by
    // before(), those after it are stranded rows in dataset order. insertNode() searches the two
    // parts separately.
    m_built.topReached = int(m_root->children.size());
    // Collects parent keys that rows name but no row has. When a row with such a key arrives,
    // existing nodes must move under it, so insertNode() leaves that case to a rebuild.
    for (const auto &[parentKey, children] : childrenOf) {
        if (!parentKey.isEmpty() && !nodeOfKey(parentKey))
            m_built.awaited.insert(parentKey);
    }
    // Rows not reached from the top have a missing parent or sit in a circle. If row 0 has key 1
    // and parent 2, and row 1 has key 2 and parent 1, row 0 goes to the top level, row 1 under it,
    // and the walk ends because row 0 is already placed.
    std::vector<Node *> stranded;
    for (int row = 0; row < rows; ++row) {
        if (!placed[size_t(row)])
            stranded.push_back(m_byRow[size_t(row)]);
    }
    for (Node *node : stranded) {
        // An earlier stranded row may have brought this one in as its descendant.
        if (placed[size_t(node->row)])
            continue;
        grow(attach(m_root.get(), {node}));
    }
}

// Adds one row without rebuilding. It returns false before changing anything, so the caller can
// still rebuild from an intact tree.
bool DatasetTreeModel::insertNode(int row)
{
    const db::Dataset *set = dataset();
    // The tree must be exactly one row behind the dataset and built with the same fields;
    // otherwise the stored rows and field indexes cannot be relied on.
    if (!set || !set->isActive() || set->fieldShape() != m_built.fieldShape || m_built.key < 0 || row < 0 ||
        row > int(m_byRow.size()) || set->recordCount() != int(m_byRow.size()) + 1)
        return false;
    auto node = std::make_unique<Node>();
    node->key = set->valueAt(row, m_built.key);
    const QString key = keyText(node->key);
    // A duplicate key may have to take over the m_byKey entry if its row comes first, and an
    // awaited key has children to collect; both need the full linking.
    if (key.isEmpty() || nodeOfKey(key) || m_built.awaited.count(key))
        return false;
    const QString parentKey = keyText(set->valueAt(row, m_built.parent));
    const bool top = parentKey.isEmpty() || parentKey == QLatin1String("0") || parentKey == key;
    Node *found = top ? nullptr : nodeOfKey(parentKey);
    Node *parentNode = top || !found ? m_root.get() : found;
    node->row = row;
    if (m_built.sort >= 0)
        node->sortKey = db::noCaseKey(set->displayTextAt(row, m_built.sort));
    node->folder = m_built.folder >= 0 && set->valueAt(row, m_built.folder) == m_folderValue;
    node->parent = parentNode;
    // The rows below it moved down by one.
    for (const std::unique_ptr<Node> &other : m_nodes) {
        if (other->row >= row)
            ++other->row;
    }
    std::vector<Node *> &brothers = parentNode->children;
    int position = 0;
    if (top) {
        // Among the top rows reached from the top, in their order.
        const auto reached = brothers.begin() + m_built.topReached;
        position = int(std::upper_bound(brothers.begin(), reached, node.get(), before) - brothers.begin());
        // Moves the border to the stranded rows along. With 3 real top rows out of 5, a new one
        // sorting after the first gets position 1 and the count becomes 4.
        ++m_built.topReached;
    } else if (!found) {
        // Its parent is not there: after the top rows, among the others
        // without theirs, in the dataset's order.
        const auto after = std::upper_bound(brothers.begin() + m_built.topReached, brothers.end(), node.get(),
                                            [](const Node *a, const Node *b) { return a->row < b->row; });
        position = int(after - brothers.begin());
        m_built.awaited.insert(parentKey);
    } else {
        position =
            int(std::upper_bound(brothers.begin(), brothers.end(), node.get(), before) - brothers.begin());
    }
    node->position = position;
    // Qt wants this announced before the children change. For the root indexOfNode() gives an
    // invalid index, which is how Qt names the top level.
    beginInsertRows(indexOfNode(parentNode, 0), position, position);
    brothers.insert(brothers.begin() + position, node.get());
    // Later brothers moved by one, and their indexes are made from the stored position.
    for (size_t i = size_t(position) + 1; i < brothers.size(); ++i)
        brothers[i]->position = int(i);
    // Shifts the later entries by one, matching the rows raised above, so m_byRow[node->row] is
    // the node again.
    m_byRow.insert(m_byRow.begin() + row, node.get());
    m_byKey.emplace(key, node.get());
    m_nodes.push_back(std::move(node));
    endInsertRows();
    return true;
}

void DatasetTreeModel::rowInserted(int row)
{
    if (insertNode(row))
        showCurrentRow();
    else
        rebuild();
}

void DatasetTreeModel::rebuild()
{
    // Keep what the views hold (expanded and current items) by key; views
    // take their persistent indexes when told the layout is about to change.
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList persistent = persistentIndexList();
    QList<QPair<QString, int>> keys;
    // The key texts must be taken before build() frees the nodes these indexes point to.
    for (const QModelIndex &index : persistent)
        keys.append({keyText(keyOf(index)), index.column()});
    build();
    QModelIndexList replacements;
    for (const auto &key : keys) {
        const Node *node = nodeOfKey(key.first);
        // A key that is gone gives an invalid index, which drops the item from the views. The
        // column is capped at the last one; with no columns that is -1, which also gives an
        // invalid index. One entry is added per key, keeping both lists in step.
        replacements.append(node ? indexOfNode(node, std::min(key.second, int(m_columns.size()) - 1))
                                 : QModelIndex());
    }
    changePersistentIndexList(persistent, replacements);
    Q_EMIT layoutChanged();
    showCurrentRow();
}

QModelIndex DatasetTreeModel::indexOfNode(const Node *node, int column) const
{
    if (!node || node == m_root.get() || column < 0)
        return {};
    return createIndex(node->position, column, const_cast<Node *>(node));
}

// The index carries the child node itself, not its parent, so parent() can climb from it without a
// lookup.
QModelIndex DatasetTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *owner = parent.isValid() ? static_cast<const Node *>(parent.internalPointer()) : m_root.get();
    if (row < 0 || column < 0 || column >= int(m_columns.size()) || row >= int(owner->children.size()))
        return {};
    return createIndex(row, column, owner->children[size_t(row)]);
}

// Parents are given in column 0, as Qt's tree views expect; a top row's parent is the root, which
// becomes an invalid index.
QModelIndex DatasetTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Node *node = static_cast<const Node *>(child.internalPointer());
    return indexOfNode(node->parent, 0);
}

int DatasetTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention just the first column has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node *owner = parent.isValid() ? static_cast<const Node *>(parent.internalPointer()) : m_root.get();
    return int(owner->children.size());
}

int DatasetTreeModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

QVariant DatasetTreeModel::data(const QModelIndex &index, int role) const
{
    db::Dataset *set = dataset();
    if (!index.isValid() || !set || !set->isActive())
        return {};
    const Node *node = static_cast<const Node *>(index.internalPointer());
    // Until the tree catches up with the dataset, a node may name a row beyond its end.
    if (node->row >= set->recordCount())
        return {};
    // Exceptions must not escape into the view's painting code, so a failed read is logged and the
    // cell stays empty.
    try {
        // The provider is asked first for any role; an invalid answer leaves the cell to the
        // model.
        if (m_roleProvider) {
            const QVariant provided = m_roleProvider(*set, node->row, index.column(), role);
            if (provided.isValid())
                return provided;
        }
        const int field = m_columns.value(index.column(), -1);
        if (role == Qt::DisplayRole)
            return set->displayTextAt(node->row, field);
        if (role == Qt::EditRole)
            return field < 0 ? set->valueAt(node->row, field)
                             : cellEditValue(set->field(field), set->valueAt(node->row, field));
        // Gives the size of a text field, and 0 for fields of other types.
        if (role == FieldSizeRole && field >= 0)
            return set->field(field).type() == db::FieldType::String ? set->field(field).size() : 0;
    } catch (const std::exception &error) {
        qWarning("%s: %s", qPrintable(set->name()), error.what());
    }
    return {};
}

QVariant DatasetTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    db::Dataset *set = dataset();
    if (set && orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return set->field(m_columns[section]).displayLabel();
    return QAbstractItemModel::headerData(section, orientation, role);
}

// The callback is asked anew by flags() and setData(), so permission can change without telling
// the model. Without a callback nothing is editable.
void DatasetTreeModel::setInPlaceEditing(std::function<bool()> allowed, int column)
{
    m_editAllowed = std::move(allowed);
    m_editColumn = column;
}

Qt::ItemFlags DatasetTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    // Dragging needs a view that asks for it; the view decides what a drop does.
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.isValid() && index.column() == m_editColumn && m_editAllowed && m_editAllowed())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    db::Dataset *set = dataset();
    // Repeats the conditions of flags(), since setData() can be called without an editor having
    // been opened.
    if (role != Qt::EditRole || !index.isValid() || index.column() != m_editColumn || !set ||
        !set->isActive() || !m_editAllowed || !m_editAllowed())
        return false;
    const Node *node = static_cast<const Node *>(index.internalPointer());
    const int field = m_columns.value(index.column(), -1);
    if (field < 0 || node->row >= set->recordCount())
        return false;
    // An editor that closes unchanged writes nothing and moves nothing.
    if (set->valueAt(node->row, field) == value)
        return false;
    try {
        if (set->isEditing())
            set->post();
        set->setCurrentRow(node->row);
        set->edit();
        set->field(field).setValue(value);
        set->post();
    } catch (const std::exception &error) {
        // A rule's refusal is shown here; a failed save has been told by
        // the dataset's save-error rule. The row keeps its text.
        if (set->isEditing())
            set->cancel();
        // A SilentAbort is neither shown nor logged; other errors that showIfRefusal() does not
        // take go to the log.
        if (!showIfRefusal(error) && !dynamic_cast<const db::SilentAbort *>(&error))
            qWarning("%s: %s", qPrintable(set->name()), error.what());
        return false;
    }
    return true;
}

// Repaints the edited row in place and leaves its node where it is. A row still being inserted is
// passed over, because just the Edit state is let through.
void DatasetTreeModel::showEditedRow()
{
    db::Dataset *set = dataset();
    if (!set || set->state() != db::DatasetState::Edit || m_columns.isEmpty())
        return;
    const int row = set->currentRow();
    if (row < 0 || row >= int(m_byRow.size()) || !m_byRow[size_t(row)])
        return;
    const Node *node = m_byRow[size_t(row)];
    Q_EMIT dataChanged(indexOfNode(node, 0), indexOfNode(node, int(m_columns.size()) - 1));
}

// Looks the key up by its text, so its number type need not match the field's. An unknown key
// gives an invalid index.
QModelIndex DatasetTreeModel::indexOfKey(const QVariant &key) const
{
    return indexOfNode(nodeOfKey(keyText(key)), 0);
}

QVariant DatasetTreeModel::keyOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<const Node *>(index.internalPointer())->key : QVariant();
}

int DatasetTreeModel::datasetRowOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<const Node *>(index.internalPointer())->row : -1;
}

// Call this after the view has its model: setting a model gives the view a new selection model,
// and the connection is made to the one present now. A null view ends the pushing of the dataset's
// row in showCurrentRow().
void DatasetTreeModel::followCurrentRow(QAbstractItemView *view)
{
    m_view = view;
    if (!view || !view->selectionModel())
        return;
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { viewItemChanged(current); });
    showCurrentRow();
}

void DatasetTreeModel::showCurrentRow()
{
    db::Dataset *set = dataset();
    if (!m_view || !m_view->selectionModel() || !set || m_syncing)
        return;
    const int row = set->currentRow();
    if (row < 0 || row >= int(m_byRow.size()))
        return;
    const QModelIndex wanted = indexOfNode(m_byRow[size_t(row)], 0);
    // Compared in column 0, so a view already on the right row keeps its current column.
    if (!wanted.isValid() || m_view->currentIndex().siblingAtColumn(0) == wanted)
        return;
    // setCurrentIndex() emits currentChanged, which comes straight back to viewItemChanged(). The
    // flag tells that call that the move came from the dataset, and also stops this method from
    // entering itself.
    m_syncing = true;
    m_view->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_syncing = false;
}

void DatasetTreeModel::viewItemChanged(const QModelIndex &current)
{
    db::Dataset *set = dataset();
    const int row = datasetRowOf(current);
    // When the helper returns true, the view is put back on the dataset's own current row. An
    // invalid item arrives here as row -1.
    if (moveDatasetToViewRow(set, row, m_syncing))
        showCurrentRow();
}

} // namespace ui
