#pragma once
// Moving a node of a tree table (articles, projects, posting scenarios)
// under another parent, as dragging in the articles panel, the projects tab
// and the scenario editor does. A move that would hang a node below itself
// makes a circle of parents that every subtree walk then trips over, so it
// is refused, as is moving the article root or dropping onto something that
// cannot hold children.
#include <QtGlobal>

namespace db {
class Database;
}

namespace treemove {

enum class TreeTable { Articles, Projects, Scenarios };

enum class Refusal {
    None,
    Root,          // the article root never moves
    Missing,       // the node or the target is not in the table
    IntoOwnBranch, // the target is the node itself or lies below it
    NotAFolder,    // the target is an article, a project or a scenario
    TopLevel       // articles always hang below a folder
};

// Whether `node` may be moved under `newParent` (0: the top level, which
// projects and scenarios have). Walks the target's parents once, so a table
// whose parents already loop still answers.
Refusal CheckMove(db::Database &database, TreeTable table, qint64 node, qint64 newParent);

} // namespace treemove
