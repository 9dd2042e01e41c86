/*
 * Answers which rows a tree filter covers. One query reads a table's keys, parents and folder
 * marks into a map from parent to children, and the walk then runs on that map without the
 * database. The map is a snapshot: a Subtree kept while the tree is edited answers with the old
 * shape, whereas SubtreeIds and SubtreeCondition load a new one per call.
 */
#include "Subtree.h"

#include "Database.h"
#include "SqlText.h"

#include <QSet>
#include <vector>

namespace datastore {

namespace {

struct TreeTable {
    const char *table;
    const char *key;
};

TreeTable treeTable(TreeKind kind)
{
    switch (kind) {
    case TreeKind::Article:
        return {"NOp", "ID_NOP"};
    case TreeKind::Project:
        return {"Dolg", "Id_Dolg"};
    case TreeKind::Client:
        return {"NOpClient", "ID_CLIENT_NOP"};
    case TreeKind::Account:
        return {"Schet", "ID"};
    case TreeKind::Scenario:
        return {"tPrv", "Prv_id"};
    }
    return {"NOp", "ID_NOP"};
}

} // namespace

Subtree Subtree::load(db::Database &database, TreeKind kind)
{
    const TreeTable tree = treeTable(kind);
    Subtree result;
    db::Statement rows(
        database, QStringLiteral("SELECT \"%1\", \"ID_PARENT\", \"ISFOLDER\" FROM \"%2\" ORDER BY \"%1\"")
                      .arg(QLatin1String(tree.key), QLatin1String(tree.table)));
    while (rows.step()) {
        if (rows.isNull(0))
            continue;
        // Rows without a parent are filed under 0.
        const qint64 parent = rows.isNull(1) ? 0 : rows.int64(1);
        result.m_children[parent].append({rows.int64(0), rows.text(2) == QLatin1String("F")});
    }
    return result;
}

QList<qint64> Subtree::ids(qint64 root) const
{
    // Folder 5 holding folder 6 and row 7, with row 8 in folder 6, gives 5, 8, 7.
    QList<qint64> result{root};
    if (root <= 0)
        return result;
    QSet<qint64> visited{root};
    // An explicit stack, so that a deep tree cannot exhaust the call stack.
    struct Frame {
        const QList<Child> *rows;
        qsizetype next;
    };
    std::vector<Frame> stack;
    const auto enter = [&](qint64 id) {
        const auto it = m_children.constFind(id);
        if (it != m_children.constEnd())
            stack.push_back({&it.value(), 0});
    };
    enter(root);
    while (!stack.empty()) {
        // This reference must not be used after enter(), whose push may move the vector's frames;
        // next is therefore advanced before the child is entered.
        Frame &frame = stack.back();
        if (frame.next >= frame.rows->size()) {
            stack.pop_back();
            continue;
        }
        const Child child = frame.rows->at(frame.next++);
        if (visited.contains(child.id))
            continue; // a loop in the parent chain
        visited.insert(child.id);
        if (!child.isFolder)
            result.append(child.id);
        // A child with key 0 would otherwise lead to the rows without a parent.
        if (child.id > 1)
            enter(child.id);
    }
    return result;
}

QList<qint64> SubtreeIds(db::Database &database, TreeKind kind, qint64 id)
{
    return Subtree::load(database, kind).ids(id);
}

QString SubtreeCondition(db::Database &database, TreeKind kind, const QString &field, qint64 id)
{
    return db::idInList(field, SubtreeIds(database, kind, id));
}

} // namespace datastore
