#pragma once
// Where an insert command of a tree (the articles panel, the projects tab)
// puts its new row, in the parts both trees share: the focused node they
// start from, the answer, and the rule for a new item (not a folder).
namespace treeinsert {

// The focused node of the tree (`present` false: nothing is focused).
struct Node {
    bool present = false;
    int id = 0;
    int parent = 0;
    bool folder = false;
};

struct Target {
    bool insert = false; // false: the command does nothing
    int parent = 0;
    bool folder = false;
};

// A new item goes inside the focused folder or beside the focused item;
// never at the top level and never without a focused node.
Target ItemTarget(const Node &node);

} // namespace treeinsert
