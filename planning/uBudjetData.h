#pragma once
// The rules of the data module's two budget tables, bound from above the
// data store through TDM::datasetBinders: defaults of new budgets and
// positions, their checks before a save, the remembered position of a
// budget, the period text and currency of a budget and the shown figures of
// a position (budgetrules::ViewOfPosition) as calculated fields.
//
// Also the writes on budgets that go beyond one row: deleting a budget with
// its positions, and deleting groups without losing sight of their children.
#include <QList>

class TDM;

namespace db {
class Dataset;
class Database;
} // namespace db

namespace budgetdata {

// Adds the binder to dm.datasetBinders (once), so that every connect binds
// the rules. Call before the first connect.
void InstallBudgetRules(TDM &dm);
// Defines the fields and binds the rules on the closed datasets of `dm`.
void BindBudgetRules(TDM &dm);

// The shown figures of the position table's current row, as its calculated
// fields hold them.
void PositionCalcFields(TDM &dm, db::Dataset &positions);

// Deletes a budget row with all its positions, or a budget group; the rows
// that stood in the deleted group move up to its parent, so none is left
// hanging out of sight. One transaction.
void DeleteBudget(db::Database &database, qint64 budgetId);
// Deletes positions of one budget; the children of a deleted group that are
// not deleted themselves move up to the group's parent. One transaction.
void DeletePositions(db::Database &database, const QList<qint64> &positionIds);

} // namespace budgetdata
