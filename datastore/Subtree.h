#pragma once
// The subtree of a tree row (articles, projects, clients, accounts, posting
// scenarios): the rows a filter on a folder takes in, read from one pass over
// the tree's table. Every subtree filter and every folder sum walks the tree
// here, so that no two windows disagree about what a folder holds.
#include <QHash>
#include <QList>
#include <QString>

namespace db {
class Database;
}

namespace datastore {

enum class TreeKind { Article, Project, Client, Account, Scenario };

// One tree table read once; walk it for as many rows as needed.
class Subtree {
public:
    // Reads the keys, parents and folder marks of `kind`'s table.
    static Subtree load(db::Database &database, TreeKind kind);

    // The row itself (folder or not), then every row below it that is not a
    // folder, depth first in the order of their keys. The root folder (key
    // 1) is listed but never entered, and a parent chain that loops back is
    // walked once. A key not above 0 stands for itself alone.
    QList<qint64> ids(qint64 root) const;

private:
    struct Child {
        qint64 id;
        bool isFolder;
    };
    QHash<qint64, QList<Child>> m_children;
};

// Subtree::load(database, kind).ids(id).
QList<qint64> SubtreeIds(db::Database &database, TreeKind kind, qint64 id);
// `field` IN (the subtree's keys); `field` is a plain or qualified name.
QString SubtreeCondition(db::Database &database, TreeKind kind, const QString &field, qint64 id);

} // namespace datastore
