/*
 * Binds the behaviour of the budget and position tables to a data module and carries out deletions
 * that touch more than one row. InstallBudgetRules queues a binder on the module; when it runs,
 * BindBudgetRules first defines the calculated and lookup fields and then attaches the handlers
 * that use them. The handlers translate between dataset fields and budgetrules, which decides sort
 * keys, currencies, limits and shown figures. Both deletions move surviving children up through
 * liftChildren before they erase anything, inside one transaction.
 */
#include "uBudjetData.h"

#include "DataModule.h"
#include "Database.h"
#include "DirectoryRules.h"
#include "Field.h"
#include "Table.h"
#include "uBudjetRules.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace budgetdata {

namespace {

using db::FieldType;

bool isFolder(const db::Dataset &set, const char *field = "ISFOLDER")
{
    return set.fieldByName(QString::fromLatin1(field)).asString() == dir::FolderMark;
}

// Keeps a null field apart from a stored 0, so that LimitOnSave can tell "no limit given" from a
// limit of zero.
std::optional<double> optionalValue(const db::Dataset &set, const QString &field)
{
    const db::Field &f = set.fieldByName(field);
    return f.isNull() ? std::nullopt : std::optional<double>(f.asDouble());
}

// The way back from optionalValue: an empty optional becomes an invalid QVariant, so the field
// receives no number instead of 0.
QVariant toVariant(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The parent comes from dm.NewParentID, so whoever inserts a budget must set that member before
// the new record is started.
void budgetNewRecord(TDM &dm, db::Dataset &set)
{
    set.setValue(QStringLiteral("Budget_Type"), int(budgetrules::ThisYear));
    set.setValue(QStringLiteral("Budget_Tag04"), 1);
    set.setValue(QStringLiteral("Budget_Image"), 0);
    set.setValue(QStringLiteral("Budget_Label"), 0);
    set.setValue(QStringLiteral("ID_PARENT"), dm.NewParentID);
}

// Runs before each save of a budget row. The sort key is settled first, then the currency; both
// results go back into the row that is about to be written.
void budgetBeforePost(TDM &dm, db::Dataset &set)
{
    db::Field &sortKey = set.fieldByName(QStringLiteral("Budget_Tag01"));
    if (sortKey.asInt() < 1) {
        // The table is queried only when the row has no key of at least 1, so ordinary edits cost
        // no extra read. IFNULL turns the missing maximum of an empty table into 0.
        const int largest =
            dm.database()
                .scalar(QStringLiteral("SELECT IFNULL(MAX(\"Budget_Tag01\"), 0) FROM \"Budget\""))
                .toInt();
        sortKey.setValue(budgetrules::BudgetSortKey(sortKey.asInt(), largest));
    }
    // The rule sees whether the row is a group and which currency it has now. If it returns no
    // currency, the field is written as null, not as 0.
    const std::optional<int> currency = budgetrules::BudgetCurrencyOnSave(
        isFolder(set), set.fieldByName(QStringLiteral("Budget_Tag04")).asInt());
    set.setValue(QStringLiteral("Budget_Tag04"), currency ? QVariant(*currency) : QVariant());
}

void budgetCalcFields(db::Dataset &set)
{
    set.setValue(
        QStringLiteral("txtTypeBudget"),
        budgetrules::BudgetTypeText(set.fieldByName(QStringLiteral("Budget_id")).asInt(),
                                    set.fieldByName(QStringLiteral("Budget_Type")).asInt(),
                                    set.fieldByName(QStringLiteral("Budget_Tag02")).asInt(),
                                    set.fieldByName(QStringLiteral("Budget_Start")).value().toDate(),
                                    set.fieldByName(QStringLiteral("Budget_Finish")).value().toDate()));
}

// The position last chosen in a budget comes back with the budget.
void budgetAfterScroll(TDM &dm, db::Dataset &set)
{
    // An empty table or a row without a positive id has no remembered position to restore.
    if (set.isEmpty() || set.fieldByName(QStringLiteral("Budget_id")).asInt() < 1)
        return;
    const int remembered = set.fieldByName(QStringLiteral("Budget_Tag03")).asInt();
    db::Table *positions = dm.tbl_b_lim.get();
    if (remembered < 1 || !positions || !positions->isActive())
        return;
    // Does nothing when the position table already stands on the remembered row, which spares a
    // needless move of its cursor.
    if (!positions->isEmpty() && positions->fieldByName(QStringLiteral("B_id")).asInt() == remembered)
        return;
    dm.SafeLocate(positions, QStringLiteral("B_id"), remembered);
}

// A new position starts checked, without an article (0) and with the Constant limit type. Its
// parent is taken from dm.NewParentID, which must be set beforehand.
void positionNewRecord(TDM &dm, db::Dataset &set)
{
    set.setValue(QStringLiteral("Id_Parent"), dm.NewParentID);
    set.setValue(QStringLiteral("B_id_Nop"), 0);
    set.setValue(QStringLiteral("B_check"), 1);
    set.setValue(QStringLiteral("B_lim_type"), int(budgetrules::Constant));
    // The position is tied to the budget that is current at this moment. With no budget open or
    // none present, Budget_id is left unset here.
    if (dm.tblBudget && dm.tblBudget->isActive() && !dm.tblBudget->isEmpty())
        set.setValue(QStringLiteral("Budget_id"),
                     dm.tblBudget->fieldByName(QStringLiteral("Budget_id")).value());
}

// Both limits pass through the same rule, so the plus and minus sides cannot come to be saved
// differently.
void positionBeforePost(db::Dataset &set)
{
    for (const QString &field : {QStringLiteral("B_lim_ValuePlus"), QStringLiteral("B_lim_ValueMinus")})
        set.setValue(field, toVariant(budgetrules::LimitOnSave(optionalValue(set, field))));
}

// Adds the extra fields before labelling or formatting them, because fieldByName can only find
// PlanPlus, Itog and the others once they exist. The tables Table_Money and Table_NOP must be
// there too, since the lookups are bound to them.
void defineFields(TDM &dm)
{
    db::Table &budgets = *dm.tblBudget;
    budgets.addCalculatedField(QStringLiteral("txtTypeBudget"), FieldType::String, 128)
        .setDisplayLabel(QStringLiteral("Тип бюджета"));
    budgets
        .addLookupField(QStringLiteral("txtCurrency"), FieldType::String, 16, QStringLiteral("Budget_Tag04"),
                        *dm.Table_Money, QStringLiteral("ID"), QStringLiteral("CODE"))
        .setDisplayLabel(QStringLiteral("Валюта"));
    budgets.fieldByName(QStringLiteral("Budget_NAME"))
        .setDisplayLabel(QStringLiteral("Бюджет (наименование)"));
    budgets.fieldByName(QStringLiteral("Budget_Tag01")).setDisplayLabel(QStringLiteral("Сротировка"));
    budgets.fieldByName(QStringLiteral("Budget_Tag02")).setDisplayLabel(QStringLiteral("Дней в бюджете"));

    db::Table &positions = *dm.tbl_b_lim;
    // The four article lookups share one key: B_id_Nop of the position is matched with ID_NOP of
    // the article table, and only the result column differs.
    auto article = [&](const char *name, FieldType type, int size, const char *result) -> db::Field & {
        return positions.addLookupField(QString::fromLatin1(name), type, size, QStringLiteral("B_id_Nop"),
                                        *dm.Table_NOP, QStringLiteral("ID_NOP"), QString::fromLatin1(result));
    };
    article("txtNop", FieldType::String, 128, "DESCR").setDisplayLabel(QStringLiteral("Статья"));
    article("TColor", FieldType::Float, 0, "tColor");
    article("TColorFont", FieldType::Float, 0, "tColorFont");
    article("imageNOP", FieldType::Integer, 0, "TYPE_NOP").setDisplayLabel(QStringLiteral(":)"));
    positions.addCalculatedField(QStringLiteral("img_Tree"), FieldType::Integer);
    positions.addCalculatedField(QStringLiteral("txtFullName"), FieldType::String, 255)
        .setDisplayLabel(QStringLiteral("Наименование позиции"));
    positions.addCalculatedField(QStringLiteral("txtType"), FieldType::String, 255)
        .setDisplayLabel(QStringLiteral("Тип позиции"));
    for (const char *name : {"ispolnPlus", "ispolnPlusPercent", "ispolnMinus", "ispolnMinusPercent",
                             "PlanPlus", "PlanMinus", "Itog"})
        positions.addCalculatedField(QString::fromLatin1(name), FieldType::Float);
    positions.fieldByName(QStringLiteral("PlanPlus")).setDisplayLabel(QStringLiteral("план [+]"));
    positions.fieldByName(QStringLiteral("PlanMinus")).setDisplayLabel(QStringLiteral("план [-]"));
    positions.fieldByName(QStringLiteral("Itog")).setDisplayLabel(QStringLiteral("Итог"));
    positions.fieldByName(QStringLiteral("B_check")).setDisplayLabel(QStringLiteral("Участвует в расчетах"));
    positions.fieldByName(QStringLiteral("B_Name")).setDisplayLabel(QStringLiteral("Наименование"));
    positions.fieldByName(QStringLiteral("B_memo")).setDisplayLabel(QStringLiteral("Примечание"));
    for (const char *name : {"B_fact_ValuePlus", "B_fact_ValueMinus", "B_PlanPlus", "B_PlanMinus",
                             "B_GroupPlus", "B_GroupMinus", "B_GroupPlanPlus", "B_GroupPlanMinus",
                             "ispolnPlus", "ispolnMinus", "PlanPlus", "PlanMinus", "Itog"})
        positions.fieldByName(QString::fromLatin1(name)).setDisplayFormat(QStringLiteral("#,##0.00"));
    for (const char *name : {"B_fact_PercentPlus", "B_fact_PercentMinus"})
        positions.fieldByName(QString::fromLatin1(name)).setDisplayFormat(QStringLiteral("#,##0"));
}

// Shorthand for figures where null need not be told apart from a number; optionalValue serves the
// cases where it must.
double real(const db::Dataset &set, const char *field)
{
    return set.fieldByName(QString::fromLatin1(field)).asDouble();
}

// The rows whose parent is deleted move up to the nearest ancestor that
// stays; a chain of parents that loops ends at the top.
void liftChildren(db::Database &database, const QString &table, const QString &key,
                  const QString &parentField, const QString &scopeCondition, const QList<qint64> &deleted,
                  const QVariant &scope)
{
    // A set, because membership is tested for each row and again at each step of a climb.
    const QSet<qint64> gone(deleted.begin(), deleted.end());
    QHash<qint64, qint64> parentOf;
    // Reads all parent links of the scope into memory before the first update, so the climb needs
    // no further queries. The condition must hold exactly one placeholder, which is bound to
    // scope.
    db::Statement rows(database, QStringLiteral("SELECT \"%1\", \"%2\" FROM \"%3\" WHERE %4")
                                     .arg(key, parentField, table, scopeCondition));
    rows.bind(1, scope);
    while (rows.step())
        parentOf.insert(rows.int64(0), rows.isNull(1) ? 0 : rows.int64(1));
    db::Statement move(
        database,
        QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE \"%3\" = ?").arg(table, parentField, key));
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // Skips rows that are deleted themselves and rows whose parent stays; only the orphans are
        // rewritten.
        if (gone.contains(it.key()) || !gone.contains(it.value()))
            continue;
        // Climbs until a surviving parent or 0 is found. With links 3→2→1→0 and rows 1 and 2
        // deleted, row 3 goes 2, 1, 0 and lands at the top. If 1 pointed back to 2, the step count
        // would reach the three known rows and force 0.
        qint64 parent = it.value();
        for (int steps = 0; parent != 0 && gone.contains(parent); ++steps)
            parent = steps < parentOf.size() ? parentOf.value(parent, 0) : 0;
        // The statement is prepared once and reset before new values are bound for the next row.
        move.reset();
        move.bindAll(db::Params{parent, it.key()});
        move.step();
    }
}

} // namespace

void PositionCalcFields(TDM &dm, db::Dataset &set)
{
    // Gathers the row into a plain struct so that the arithmetic and the texts stay in
    // ViewOfPosition, which knows nothing of datasets.
    budgetrules::PositionValues v;
    v.isFolder = isFolder(set);
    v.id = set.fieldByName(QStringLiteral("B_id")).asInt();
    v.articleId = set.fieldByName(QStringLiteral("B_id_Nop")).asInt();
    v.limitType = set.fieldByName(QStringLiteral("B_lim_type")).asInt();
    v.name = set.fieldByName(QStringLiteral("B_Name")).asString();
    v.articleName = set.fieldByName(QStringLiteral("txtNop")).asString();
    v.limitPlus = real(set, "B_lim_ValuePlus");
    v.limitMinus = real(set, "B_lim_ValueMinus");
    v.factPlus = real(set, "B_fact_ValuePlus");
    v.factMinus = real(set, "B_fact_ValueMinus");
    v.factPercentPlus = real(set, "B_fact_PercentPlus");
    v.factPercentMinus = real(set, "B_fact_PercentMinus");
    v.planPlus = real(set, "B_PlanPlus");
    v.planMinus = real(set, "B_PlanMinus");
    v.groupPlus = real(set, "B_GroupPlus");
    v.groupMinus = real(set, "B_GroupMinus");
    // Stays empty when no budget is current; the view is then built without a currency text.
    QString currency;
    if (dm.tblBudget && dm.tblBudget->isActive() && !dm.tblBudget->isEmpty())
        currency = dm.tblBudget->fieldByName(QStringLiteral("txtCurrency")).asString();
    const budgetrules::PositionView view = budgetrules::ViewOfPosition(v, currency);
    set.setValue(QStringLiteral("img_Tree"), view.image);
    set.setValue(QStringLiteral("txtFullName"), view.fullName);
    set.setValue(QStringLiteral("txtType"), view.typeText);
    // Remaining amounts, fulfilment and plans may be absent, and such cells become null. The total
    // is a plain number and is stored as it is.
    set.setValue(QStringLiteral("ispolnPlus"), toVariant(view.remainingPlus));
    set.setValue(QStringLiteral("ispolnMinus"), toVariant(view.remainingMinus));
    set.setValue(QStringLiteral("ispolnPlusPercent"), toVariant(view.fulfilledPlus));
    set.setValue(QStringLiteral("ispolnMinusPercent"), toVariant(view.fulfilledMinus));
    set.setValue(QStringLiteral("Itog"), view.total);
    set.setValue(QStringLiteral("PlanPlus"), toVariant(view.planPlus));
    set.setValue(QStringLiteral("PlanMinus"), toVariant(view.planMinus));
}

void BindBudgetRules(TDM &dm)
{
    if (!dm.tblBudget || !dm.tbl_b_lim)
        return;
    defineFields(dm);
    // The handlers keep this pointer, so the module must stay alive for as long as its datasets
    // can fire them.
    TDM *module = &dm;
    db::Table &budgets = *dm.tblBudget;
    budgets.onNewRecord = [module](db::Dataset &set) { budgetNewRecord(*module, set); };
    budgets.beforePost = [module](db::Dataset &set) { budgetBeforePost(*module, set); };
    budgets.onCalcFields = [](db::Dataset &set) { budgetCalcFields(set); };
    budgets.afterScroll = [module](db::Dataset &set) { budgetAfterScroll(*module, set); };
    db::Table &positions = *dm.tbl_b_lim;
    positions.onNewRecord = [module](db::Dataset &set) { positionNewRecord(*module, set); };
    positions.beforePost = [](db::Dataset &set) { positionBeforePost(set); };
    positions.onCalcFields = [module](db::Dataset &set) { PositionCalcFields(*module, set); };
}

void InstallBudgetRules(TDM &dm)
{
    // Marked on the module itself: a later module may be made at the address
    // of an earlier one.
    const char *const mark = "budgetRulesInstalled";
    if (dm.property(mark).toBool())
        return;
    dm.setProperty(mark, true);
    // The binder takes the module as its argument and captures nothing, so it holds no pointer of
    // its own.
    dm.datasetBinders.push_back([](TDM &module) { BindBudgetRules(module); });
}

void DeleteBudget(db::Database &database, qint64 budgetId)
{
    db::Transaction transaction(database);
    // Budgets have no narrower scope, so "1 = ?" bound to 1 selects the whole table and still
    // supplies the one placeholder liftChildren expects.
    liftChildren(database, QStringLiteral("Budget"), QStringLiteral("Budget_id"), QStringLiteral("ID_PARENT"),
                 QStringLiteral("1 = ?"), {budgetId}, 1);
    // The positions go before the budget row they refer to.
    database.exec(QStringLiteral("DELETE FROM \"b_lim\" WHERE \"Budget_id\" = ?"), db::Params{budgetId});
    database.exec(QStringLiteral("DELETE FROM \"Budget\" WHERE \"Budget_id\" = ?"), db::Params{budgetId});
    transaction.commit();
}

void DeletePositions(db::Database &database, const QList<qint64> &positionIds)
{
    if (positionIds.isEmpty())
        return;
    db::Transaction transaction(database);
    // The first id decides the budget for the whole call, so the ids must all belong to it.
    // Children are looked up in that budget alone, while the erasing below goes by id only.
    const QVariant budget =
        database.scalar(QStringLiteral("SELECT \"Budget_id\" FROM \"b_lim\" WHERE \"B_id\" = ?"),
                        db::Params{positionIds.first()});
    // Must run before the erasing: the climb reads the parent links of the very rows that are
    // about to disappear.
    liftChildren(database, QStringLiteral("b_lim"), QStringLiteral("B_id"), QStringLiteral("Id_Parent"),
                 QStringLiteral("\"Budget_id\" = ?"), positionIds, budget);
    db::Statement erase(database, QStringLiteral("DELETE FROM \"b_lim\" WHERE \"B_id\" = ?"));
    for (const qint64 id : positionIds) {
        erase.reset();
        erase.bind(1, id);
        erase.step();
    }
    transaction.commit();
}

} // namespace budgetdata
