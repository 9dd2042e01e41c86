/*
 * Decides whether a tree node may hang under a given parent and moves nothing itself. CheckMove
 * settles the refusals that need no climb first, then goes up from the target through its parents,
 * with one query per level, looking for the node.
 */
#include "TreeMoveRules.h"

#include "CreateMissingTables.h"
#include "Database.h"

#include <QSet>
#include <QString>

namespace treemove {

namespace {

// The names carry their SQL quotes, since they are joined into the statement text as they are.
struct TableNames {
    QString table;
    QString key;
};

TableNames namesOf(TreeTable table)
{
    if (table == TreeTable::Articles)
        return {QStringLiteral("\"NOp\""), QStringLiteral("\"ID_NOP\"")};
    if (table == TreeTable::Scenarios)
        return {QStringLiteral("\"tPrv\""), QStringLiteral("\"Prv_id\"")};
    return {QStringLiteral("\"Dolg\""), QStringLiteral("\"Id_Dolg\"")};
}

struct NodeFacts {
    bool found = false;
    bool folder = false;
    qint64 parent = 0;
};

NodeFacts factsOf(db::Database &database, const TableNames &names, qint64 id)
{
    NodeFacts facts;
    db::Statement row(database,
                      QStringLiteral("SELECT IFNULL(\"ISFOLDER\", ''), IFNULL(\"ID_PARENT\", 0) FROM ") +
                          names.table + QStringLiteral(" WHERE ") + names.key + QStringLiteral(" = ?"));
    row.bind(1, id);
    if (row.step()) {
        facts.found = true;
        facts.folder = row.text(0) == QLatin1String("F");
        facts.parent = row.int64(1);
    }
    return facts;
}

} // namespace

Refusal CheckMove(db::Database &database, TreeTable table, qint64 node, qint64 newParent)
{
    if (table == TreeTable::Articles && node == datastore::RootArticleId)
        return Refusal::Root;
    const TableNames names = namesOf(table);
    if (!factsOf(database, names, node).found)
        return Refusal::Missing;
    // The top level has no row of its own, so it is settled before the target is looked up.
    if (newParent <= 0)
        return table == TreeTable::Articles ? Refusal::TopLevel : Refusal::None;
    // The climb below starts at the target's parent and would not notice the target itself.
    if (newParent == node)
        return Refusal::IntoOwnBranch;
    const NodeFacts target = factsOf(database, names, newParent);
    if (!target.found)
        return Refusal::Missing;
    if (!target.folder)
        return Refusal::NotAFolder;
    // Up from the target: meeting the node means the target is below it.
    QSet<qint64> seen{newParent};
    // Moving 4 under 9, where 9 lies in 7 and 7 in 4: up is 7, then 4, and the move is refused.
    qint64 up = target.parent;
    while (up > 0 && !seen.contains(up)) {
        if (up == node)
            return Refusal::IntoOwnBranch;
        seen.insert(up);
        // A parent key without a row reads as parent 0, which ends the climb.
        up = factsOf(database, names, up).parent;
    }
    return Refusal::None;
}

} // namespace treemove
