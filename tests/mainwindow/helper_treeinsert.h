#pragma once
// The case table both trees' insert commands are checked with: the command,
// the focused node, and where the new row goes (when it goes anywhere).
#include "TreeInsertRules.h"

#include <QtTest>
#include <functional>

namespace treeinsert {

inline void addInsertTargetColumns()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("parent");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("inserts");
    QTest::addColumn<int>("newParent");
    QTest::addColumn<bool>("newFolder");
}

// Runs the current row of the table through `resolve`.
inline void checkInsertTarget(const std::function<Target(int command, const Node &node)> &resolve)
{
    QFETCH(int, command);
    QFETCH(bool, present);
    QFETCH(int, id);
    QFETCH(int, parent);
    QFETCH(bool, folder);
    QFETCH(bool, inserts);
    QFETCH(int, newParent);
    QFETCH(bool, newFolder);
    const Target target = resolve(command, Node{present, id, parent, folder});
    QCOMPARE(target.insert, inserts);
    if (inserts) {
        QCOMPARE(target.parent, newParent);
        QCOMPARE(target.folder, newFolder);
    }
}

} // namespace treeinsert
