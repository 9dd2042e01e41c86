#pragma once
// The budget rules without widgets or storage: the period of a budget type,
// its text, the checks a budget or position row gets before it is saved, the
// figures a position shows (fulfilment, type text, picture), the plan-and-fact
// arithmetic over a budget's positions, the period menu of the properties
// dialog and the placing of copied positions. All plain functions over plain
// values, so they are tested without a data folder.
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace budgetrules {

// ---- budgets ------------------------------------------------------------------

// The values of "Budget_Type".
enum BudgetPeriodType {
    ThisYear = 0,
    ThisQuarter = 1,
    ThisMonth = 2,
    LastTenDays = 3,
    ThisWeek = 4,
    LastTwoWeeks = 5,
    LastDays = 6,
    OwnPeriod = 7,
};

// A budget period: both days counted. The operations that count are those
// dated from `first` 00:00:00 up to, not including, `endExclusive()`, so the
// whole last day counts, its last second too.
struct Period {
    QDate first;
    QDate last;
    QDate endExclusive() const { return last.addDays(1); }
    bool operator==(const Period &other) const = default;
};

// The Monday of the week `day` lies in (a Sunday belongs to the week that
// started six days before).
QDate MondayOf(const QDate &day);
// The first day of the quarter `day` lies in.
QDate QuarterStart(const QDate &day);

// The period of a budget type on `today`: `days` is "Budget_Tag02" (type 6),
// `start` and `finish` are "Budget_Start" and "Budget_Finish" (type 7).
// Types 3, 5 and 6 count back from today and include it (type 3 covers
// eleven days). Nothing for a type outside 0..7: the caller keeps its last
// period.
std::optional<Period> BudgetPeriod(int type, const QDate &today, int days, const QDate &start,
                                   const QDate &finish);

// "txtTypeBudget": "этот год" ... "с 01.03.2024 по 31.03.2024", "???" for an
// unknown type; empty for a row not yet saved (budgetId below 1). Dates in
// the locale's short format.
QString BudgetTypeText(int budgetId, int type, int days, const QDate &start, const QDate &finish);

// "Budget_Tag01" before a save: a key below 1 becomes the largest key of the
// table plus 10 (an empty table counts as 0); a key of 1 or more stays.
int BudgetSortKey(int current, int largestInTable);
// "Budget_Tag04" before a save: a group has no currency (nothing), a budget
// without one (0 or less) gets the base currency 1.
std::optional<int> BudgetCurrencyOnSave(bool isFolder, int currency);
// A position limit before a save: a negative limit becomes 0 and 0 is stored
// empty.
std::optional<double> LimitOnSave(std::optional<double> limit);

// The period menu of the properties dialog: the items that set dates.
enum class PeriodPreset {
    YearToDate,   // "С начала года"
    Week,         // "Эта неделя"
    Month,        // "Этот месяц"
    Quarter,      // "Этот квартал"
    LastYear,     // "Прошлый год"
    MonthOfYear,  // "Январь" .. "Декабрь" (number 1..12)
    QuarterOfYear // "I   квартал" .. "IV квартал" (number 1..4)
};
// The dates a menu item sets. Month and quarter items take the year of the
// budget's current start (`start`; today's year when it is empty).
Period PresetPeriod(PeriodPreset preset, int number, const QDate &today, const QDate &start);

// The radio group " Тип бюджета " lists the types in another order than
// their values: item 3 "Эта неделя" is type 4, item 4 the ten days type 3.
int TypeOfItem(int itemIndex);
int ItemOfType(int type);

// ---- positions ----------------------------------------------------------------

// "B_lim_type".
enum LimitType { Computed = 0, Constant = 1, PercentOfGroup = 2 };

// What a position row holds (an empty number reads as 0).
struct PositionValues {
    bool isFolder = false;
    int id = 0;
    int articleId = 0;
    int limitType = Constant;
    QString name;
    QString articleName; // empty without an article
    double limitPlus = 0, limitMinus = 0;
    double factPlus = 0, factMinus = 0;
    double factPercentPlus = 0, factPercentMinus = 0;
    double planPlus = 0, planMinus = 0;
    double groupPlus = 0, groupMinus = 0;
};

// What a position shows besides its stored fields.
struct PositionView {
    int image = 0;                                       // "img_Tree"
    QString fullName;                                    // "txtFullName"
    QString typeText;                                    // "txtType"
    std::optional<double> remainingPlus, remainingMinus; // "ispolnPlus", "ispolnMinus"
    std::optional<double> fulfilledPlus, fulfilledMinus; // "ispolnPlusPercent", "ispolnMinusPercent"
    double total = 0;                                    // "Itog"
    std::optional<double> planPlus, planMinus;           // "PlanPlus", "PlanMinus": empty for 0
};

// The shown figures of a position; `currency` is the budget's currency code.
// Every division is behind a test that its divisor is above 0.
PositionView ViewOfPosition(const PositionValues &values, const QString &currency);

// The captions over a position's remaining amounts: "Доход" while the
// income plan is not exceeded, else "СверхДоход"; "Расход", else
// "ПереРасход". `over` asks for the warning colour.
struct BalanceLabel {
    QString text;
    bool over = false;
    bool operator==(const BalanceLabel &other) const = default;
};
BalanceLabel IncomeLabel(double plan, double fact);
BalanceLabel ExpenseLabel(double plan, double fact);

// ---- the totals page ------------------------------------------------------------

// A budget's totals over its top-level positions (a group already holds
// the sums of its rows): the plans and facts of income and expense.
struct BudgetTotals {
    double planPlus = 0;
    double planMinus = 0;
    double factPlus = 0;
    double factMinus = 0;
};
// One line of the page "Итоговые суммы, Анализ", in the program's number
// form: plan, fact, what is left of the plan (plan − fact) and the
// fulfilment in percent of the plan (empty without a plan). The lines are
// income, expense and their difference.
struct TotalsLine {
    QString caption;
    QString plan;
    QString fact;
    QString rest;
    QString percent;
    bool operator==(const TotalsLine &other) const = default;
};
QList<TotalsLine> TotalsLines(const BudgetTotals &totals);

// ---- plan and fact --------------------------------------------------------------

// A position as the recompute reads it.
struct PositionRow {
    qint64 id = 0;
    qint64 parent = 0;
    int limitType = Constant;
    qint64 articleId = 0;
    bool counted = true; // "B_check"
    std::optional<double> limitPlus, limitMinus;
    std::optional<double> planPlus, planMinus; // as stored before the run
};

// The figures the recompute writes back, one per position in input order.
struct PositionFigures {
    std::optional<double> factPlus, factMinus;
    std::optional<double> factPercentPlus, factPercentMinus;
    std::optional<double> planPlus, planMinus;
    std::optional<double> groupPlus, groupMinus;
    std::optional<double> groupPlanPlus, groupPlanMinus;
};

// The facts of an article subtree in the budget currency, already rounded.
using ArticleFacts = QHash<qint64, QPair<double, double>>; // article -> (income, expense)

// The figures of a budget's positions:
// - facts: every position with an article gets its article's facts;
// - plans: constant positions take their limits; computed and percentage
//   plans start empty at every run, so a second run gives the same figures;
// - groups (computed positions and positions without an article), children
//   first: facts are the sums of the counted direct children's facts, and a
//   computed position's plans the sums of their plans. Positions caught in a
//   cycle of parents are left out after as many passes as there are groups;
// - percentage positions: the group values are the parent's facts and plans,
//   the fact percentages the facts over the group's (where it is above 0),
//   the plans the group's plan times the limit percentage (where above 0);
// - facts not above 0 end empty.
std::vector<PositionFigures> ComputeFigures(const std::vector<PositionRow> &rows, const ArticleFacts &facts);

// ---- copy and paste ---------------------------------------------------------------

// A copied position: its key, its parent and its place in the tree it was
// copied from (parents come before their children).
struct CopiedNode {
    qint64 id = 0;
    qint64 parent = 0;
    int level = 0; // "bufLevel"
};

// A copied position row with every value it carries into its copy: the
// budget window's copy buffer and the budget wizard's chosen articles.
struct CopiedPosition {
    CopiedNode node;
    QString folder;
    int check = 1;
    QString name;
    int article = 0;
    int limitType = Constant;
    QVariant limitPlus, limitMinus, factPlus, factMinus, percentPlus, percentMinus;
    QString memo;
};

// The parent each pasted copy takes, in paste order (by `level`): the copy
// of its parent when that was copied too, else `target`. `insert` saves one
// copy under the given parent and answers its new key; it may throw, and
// what was pasted before stays.
void PasteCopies(std::vector<CopiedNode> nodes, qint64 target,
                 const std::function<qint64(const CopiedNode &node, qint64 parent)> &insert);

// ---- drawing --------------------------------------------------------------------

// Where an overrun cell (fulfilment above 100 %) turns from the part within
// the plan to the overrun: x = right − (1 − 100/percent) × (right − left),
// truncated to whole pixels. Answers `right` for 100 % or less.
int OverrunSplit(int left, int right, double percent);

} // namespace budgetrules
