/*
 * Picks the parent by the node's kind; a parent id of 0 or below inserts nothing.
 */
#include "TreeInsertRules.h"

namespace treeinsert {

Target ItemTarget(const Node &node)
{
    Target target;
    if (!node.present)
        return target;
    const int parent = node.folder ? node.id : node.parent;
    if (parent > 0)
        target = {true, parent, false};
    return target;
}

} // namespace treeinsert
