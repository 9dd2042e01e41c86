#pragma once
// A tree over a dataset whose rows carry a key and a parent key (articles,
// accounts, clients, projects, budgets, scenarios). Rows whose parent is 0,
// empty or themselves are top-level; among brothers folders come first, then
// the order of the sort field (case-free, "ё" beside "е"), then the key.
// Rows that cannot be reached from the top (a parent that does not exist, or
// a circle of parents) are shown at the top level, each once, so a damaged
// table still shows every row and never hangs the view. Changes of the rows
// keep the views' expanded and current items by key.
#include "DataSource.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAbstractItemView;

namespace ui {

class DatasetTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    DatasetTreeModel(db::DataSource *source, const QString &keyField, const QString &parentField,
                     QObject *parent = nullptr);
    ~DatasetTreeModel() override;

    db::Dataset *dataset() const { return m_source ? m_source->dataset() : nullptr; }

    // Columns by field name; the first holds the tree. Default: the sort field.
    void setColumns(const QStringList &fieldNames);
    void setSortField(const QString &fieldName);
    // A row is a folder when the field holds this value (ISFOLDER = "F").
    void setFolderField(const QString &fieldName, const QVariant &folderValue);
    // Extra roles (icons, colours) for a dataset row and column.
    void
    setRoleProvider(std::function<QVariant(const db::Dataset &, int row, int column, int role)> provider);

    // In-place editing of one column while `allowed` answers true: the new
    // text goes into the row's field and the row is saved at once, so the
    // dataset's own rules decide (a refused save keeps the old text).
    void setInPlaceEditing(std::function<bool()> allowed, int column = 0);

    QModelIndex indexOfKey(const QVariant &key) const;
    QVariant keyOf(const QModelIndex &index) const;
    int datasetRowOf(const QModelIndex &index) const; // -1 for none

    // The view's current item follows the dataset's current row and moves it.
    void followCurrentRow(QAbstractItemView *view);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct Node;
    // Keys are hashed by the standard hash of their UTF-16 text: a tree of a
    // few thousand rows looks every key up several times at each build, and
    // QHash's keyed hash took a third of the build.
    struct KeyHash {
        size_t operator()(const QString &key) const noexcept
        {
            return std::hash<std::u16string_view>{}(
                std::u16string_view(QStringView(key).utf16(), size_t(key.size())));
        }
    };
    using ChildrenOf = std::unordered_map<QString, std::vector<Node *>, KeyHash>;
    void rebuild();
    void build();
    // A row the dataset gained at `row`: its node joins its parent's
    // children (or, without a parent, the rows at the top for want of one)
    // where a build would put it. False (nothing changed) where a build
    // would move other rows too: a new key that is there already, or that
    // rows without their parent wait for.
    bool insertNode(int row);
    void rowInserted(int row);
    // Makes one node per row and groups them under their parent's key ("" for the top).
    ChildrenOf collectNodes(const db::Dataset &set, const db::Field &key, const db::Field &parent,
                            const db::Field *sort, const db::Field *folder);
    void linkTree(const ChildrenOf &childrenOf); // sorted, safe against circles
    // The order of brothers: folders first, then the sort text, then the row.
    static bool before(const Node *a, const Node *b);
    // The node of the first row with the key, or null.
    Node *nodeOfKey(const QString &key) const;
    QModelIndex indexOfNode(const Node *node, int column) const;
    QString keyText(const QVariant &key) const;
    void showCurrentRow();
    void showEditedRow();
    void viewItemChanged(const QModelIndex &current);

    QPointer<db::DataSource> m_source;
    QString m_keyField;
    QString m_parentField;
    QString m_sortField;
    QString m_folderField;
    QVariant m_folderValue;
    QStringList m_columnNames;
    QList<int> m_columns;
    std::function<QVariant(const db::Dataset &, int, int, int)> m_roleProvider;
    std::function<bool()> m_editAllowed;
    int m_editColumn = 0;
    std::unique_ptr<Node> m_root;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::unordered_map<QString, Node *, KeyHash> m_byKey;
    std::vector<Node *> m_byRow; // dataset row -> node
    // What the last build read, for a row inserted after it.
    struct Built {
        quint64 fieldShape = 0;
        int key = -1, parent = -1, sort = -1, folder = -1;
        // The top rows reached from the top; the rows without their parent
        // follow them, in the dataset's order.
        int topReached = 0;
        std::unordered_set<QString, KeyHash> awaited; // parent keys no row has
    } m_built;
    QPointer<QAbstractItemView> m_view;
    bool m_syncing = false;
};

} // namespace ui
