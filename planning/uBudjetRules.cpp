/*
 * Budget calculations over values the caller hands in: periods and their texts, values put in
 * order before a save, the display figures of one position, and the recompute of a whole tree of
 * positions. The recompute in ComputeFigures has a fixed order: article facts and constant plans
 * are seeded, groups are summed from their children, then percentage positions read their parent's
 * figures. Its steps share one output vector that runs parallel to the input rows, so an index
 * means the same position in both. No function keeps results between calls.
 */
#include "uBudjetRules.h"

#include "DateTexts.h"
#include "FormatFloat.h"
#include "Servis.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace budgetrules {

namespace {

// Dates read the same whatever the machine's locale.
QString shortDate(const QDate &date)
{
    return ShortDateText(date);
}

// A limit in the program's number form: thousands grouped, decimals only
// when it has them ("90 000", "1 500,5").
QString limitText(double value)
{
    return formatFloat(value, QStringLiteral(",0.##"));
}

// "[+]a", "[-]b" or "[+]a, [-]b" by which limits are above 0; empty when none is.
QString limitsText(double plus, double minus)
{
    if (plus > 0 && minus > 0)
        return QStringLiteral("[+]") + limitText(plus) + QStringLiteral(", [-]") + limitText(minus);
    if (plus > 0)
        return QStringLiteral("[+]") + limitText(plus);
    if (minus > 0)
        return QStringLiteral("[-]") + limitText(minus);
    return {};
}

// The result has no sign: a part of -30 against a whole of 120 gives 25. A whole of 0 or less
// answers 0 and so never becomes a divisor.
double percentOf(double part, double whole)
{
    return whole > 0 ? std::fabs(RoundDigits(part * 100 / whole, 0)) : 0.0;
}

// The exact comparison with 0 works because the callers round to two digits first, so a remnant
// such as 0.004 also ends empty.
std::optional<double> nonZero(double value)
{
    return value == 0 ? std::nullopt : std::optional<double>(value);
}

} // namespace

QDate MondayOf(const QDate &day)
{
    // A Wednesday is day 3, so 1 - 3 steps back two days; a Monday adds 0 and stays.
    return day.addDays(1 - day.dayOfWeek()); // Qt counts Monday 1 .. Sunday 7
}

QDate QuarterStart(const QDate &day)
{
    // The integer division drops the month's place inside its quarter: August gives (8 - 1) / 3 =
    // 2, then 2 * 3 + 1 = 7, so July.
    return QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
}

std::optional<Period> BudgetPeriod(int type, const QDate &today, int days, const QDate &start,
                                   const QDate &finish)
{
    switch (type) {
    case ThisYear:
        return Period{QDate(today.year(), 1, 1), today};
    case ThisQuarter:
        return Period{QuarterStart(today), today};
    case ThisMonth:
        return Period{QDate(today.year(), today.month(), 1), today};
    case LastTenDays:
        return Period{today.addDays(-10), today};
    case ThisWeek:
        return Period{MondayOf(today), today};
    case LastTwoWeeks:
        return Period{today.addDays(-14), today};
    case LastDays:
        // Both ends count, so days = 30 covers 31 dates and days = 0 leaves today alone.
        return Period{today.addDays(-days), today};
    case OwnPeriod:
        // The given dates go out as they are; their order and validity are up to the caller.
        return Period{start, finish};
    default:
        return std::nullopt;
    }
}

QString BudgetTypeText(int budgetId, int type, int days, const QDate &start, const QDate &finish)
{
    if (budgetId < 1)
        return {};
    switch (type) {
    case ThisYear:
        return QStringLiteral("этот год");
    case ThisQuarter:
        return QStringLiteral("этот квартал");
    case ThisMonth:
        return QStringLiteral("этот месяц");
    case LastTenDays:
        return QStringLiteral("последние 10 дней");
    case ThisWeek:
        return QStringLiteral("эта неделя");
    case LastTwoWeeks:
        return QStringLiteral("последние 2 недели");
    case LastDays:
        return QStringLiteral("последние ") + QString::number(days) + QStringLiteral(" дней");
    case OwnPeriod:
        return QStringLiteral("с ") + shortDate(start) + QStringLiteral(" по ") + shortDate(finish);
    default:
        return QStringLiteral("???");
    }
}

int BudgetSortKey(int current, int largestInTable)
{
    // With a largest key of 40 a new row gets 50, which leaves nine free keys between the two.
    return current < 1 ? largestInTable + 10 : current;
}

std::optional<int> BudgetCurrencyOnSave(bool isFolder, int currency)
{
    // The folder test comes first, so a group ends without a currency even when one was set.
    if (isFolder)
        return std::nullopt;
    return currency > 0 ? currency : 1;
}

std::optional<double> LimitOnSave(std::optional<double> limit)
{
    // The test for a value must precede the dereference. Empty, 0 and negative limits all become
    // one state, empty, which ComputeFigures then reads as no plan.
    if (!limit || *limit <= 0)
        return std::nullopt;
    return limit;
}

Period PresetPeriod(PeriodPreset preset, int number, const QDate &today, const QDate &start)
{
    // Only the numbered month and quarter presets use this year; LastYear and the running periods
    // go by today.
    const int year = start.isValid() ? start.year() : today.year();
    switch (preset) {
    case PeriodPreset::YearToDate:
        return {QDate(today.year(), 1, 1), today};
    case PeriodPreset::Week:
        return {MondayOf(today), today};
    case PeriodPreset::Month:
        return {QDate(today.year(), today.month(), 1), today};
    case PeriodPreset::Quarter:
        return {QuarterStart(today), today};
    case PeriodPreset::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case PeriodPreset::MonthOfYear: {
        const QDate first(year, std::clamp(number, 1, 12), 1);
        // Stepping to the next month and back one day finds the month's length: for February 2024
        // that is 1 March minus a day, the 29th.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case PeriodPreset::QuarterOfYear: {
        // Quarter 4 starts in month (4 - 1) * 3 + 1 = 10. A number outside 1..4 is pulled to the
        // nearest end, so 0 counts as 1.
        const QDate first(year, (std::clamp(number, 1, 4) - 1) * 3 + 1, 1);
        return {first, first.addMonths(3).addDays(-1)};
    }
    }
    // Every named preset has returned by now; only a value outside the enum gets this one-day
    // period.
    return {today, today};
}

int TypeOfItem(int itemIndex)
{
    // The position in the array is the item index, the entry is the stored type. The 8 in the
    // range test and in the loop of ItemOfType must follow the array's length. An index outside
    // the list, such as -1 for no selection, gives ThisMonth.
    static const int types[] = {ThisYear,    ThisQuarter,  ThisMonth, ThisWeek,
                                LastTenDays, LastTwoWeeks, LastDays,  OwnPeriod};
    return itemIndex >= 0 && itemIndex < 8 ? types[itemIndex] : ThisMonth;
}

int ItemOfType(int type)
{
    // The search goes through TypeOfItem, so the order of the items is written down once. The loop
    // stays within 0..7, so the ThisMonth fallback can't cause a false match.
    for (int item = 0; item < 8; ++item)
        if (TypeOfItem(item) == type)
            return item;
    return -1;
}

PositionView ViewOfPosition(const PositionValues &v, const QString &currency)
{
    PositionView view;
    if (v.isFolder) {
        // The article test comes second and overrides: a folder with an article gets 5 even when
        // its id is 1.
        view.image = v.id == 1 ? 4 : 0;
        if (v.articleId > 0)
            view.image = 5;
    } else {
        view.image = v.articleId > 0 ? 6 : 2;
    }

    if (v.articleName.isEmpty())
        view.fullName = v.name + QStringLiteral(" (без статьи)");
    else if (v.name == v.articleName)
        view.fullName = v.name;
    else
        view.fullName = v.name + QStringLiteral(" (") + v.articleName + QLatin1Char(')');

    // The question mark stays for an unknown limit type, and for a constant or percentage position
    // that has no limit above 0.
    QString text = QStringLiteral("?");
    switch (v.limitType) {
    case Computed:
        text = QStringLiteral("вычисляется");
        // The sign is dropped: a plan of 100 with a fact of 120 shows 20, the same as a fact of
        // 80. Which side of the plan it is on can be told from IncomeLabel and ExpenseLabel, which
        // test the sign.
        view.remainingPlus = std::fabs(RoundDigits(v.planPlus - v.factPlus, 2));
        view.remainingMinus = std::fabs(RoundDigits(v.planMinus - v.factMinus, 2));
        view.fulfilledPlus = percentOf(v.factPlus, v.planPlus);
        view.fulfilledMinus = percentOf(v.factMinus, v.planMinus);
        break;
    case Constant: {
        const QString limits = limitsText(v.limitPlus, v.limitMinus);
        if (!limits.isEmpty())
            text = limits + QStringLiteral(" (") + currency + QLatin1Char(')');
        // A constant position is measured against its limits, not against the plan values in the
        // row.
        view.remainingPlus = std::fabs(RoundDigits(v.limitPlus - v.factPlus, 2));
        view.remainingMinus = std::fabs(RoundDigits(v.limitMinus - v.factMinus, 2));
        view.fulfilledPlus = percentOf(v.factPlus, v.limitPlus);
        view.fulfilledMinus = percentOf(v.factMinus, v.limitMinus);
        break;
    }
    case PercentOfGroup: {
        const QString limits = limitsText(v.limitPlus, v.limitMinus);
        if (!limits.isEmpty())
            text = limits + QStringLiteral("% в группе");
        // The limit is a share of the group's amount: 25 % of a group of 2000 is 500, so a fact of
        // 300 leaves 200. That fact is 15 % of the group, and 15 / 25 * 100 shows it as 60 %
        // fulfilled.
        view.remainingPlus = std::fabs(RoundDigits(v.limitPlus * (v.groupPlus * 0.01) - v.factPlus, 2));
        view.remainingMinus = std::fabs(RoundDigits(v.limitMinus * (v.groupMinus * 0.01) - v.factMinus, 2));
        // The fact percentage of the group against the limit percentage.
        view.fulfilledPlus =
            v.limitPlus > 0 ? std::fabs(RoundDigits(v.factPercentPlus / v.limitPlus * 100, 0)) : 0;
        view.fulfilledMinus =
            v.limitMinus > 0 ? std::fabs(RoundDigits(v.factPercentMinus / v.limitMinus * 100, 0)) : 0;
        break;
    }
    default:
        break;
    }
    // Remainders left unset by an unknown limit type count as 0. The others are already absolute,
    // so this is a difference of sizes: 200 and 50 give 150.
    view.total = RoundDigits(view.remainingPlus.value_or(0) - view.remainingMinus.value_or(0), 2);
    view.typeText = text;
    view.planPlus = nonZero(RoundDigits(v.planPlus, 2));
    view.planMinus = nonZero(RoundDigits(v.planMinus, 2));
    return view;
}

BalanceLabel IncomeLabel(double plan, double fact)
{
    // The comparison is strict, so a fact equal to the plan still takes the normal caption.
    return plan - fact < 0 ? BalanceLabel{QStringLiteral("СверхДоход"), true}
                           : BalanceLabel{QStringLiteral("Доход")};
}

BalanceLabel ExpenseLabel(double plan, double fact)
{
    return plan - fact < 0 ? BalanceLabel{QStringLiteral("ПереРасход"), true}
                           : BalanceLabel{QStringLiteral("Расход")};
}

QList<TotalsLine> TotalsLines(const BudgetTotals &totals)
{
    // The rest keeps its sign here, unlike the remainders in ViewOfPosition: plan 100 and fact 120
    // give -20. A fact of 150 against a plan of 200 gives "75%".
    const auto line = [](const QString &caption, double plan, double fact, bool withPercent) {
        TotalsLine l{caption, formatMoney(plan), formatMoney(fact), formatMoney(RoundDigits(plan - fact, 2)),
                     QString()};
        if (withPercent && plan > 0)
            l.percent =
                formatFloat(RoundDigits(fact * 100 / plan, 0), QStringLiteral(",0")) + QLatin1Char('%');
        return l;
    };
    // The last line passes false, so its percentage stays empty even when the net plan is above 0.
    return {line(QStringLiteral("Доходы"), totals.planPlus, totals.factPlus, true),
            line(QStringLiteral("Расходы"), totals.planMinus, totals.factMinus, true),
            line(QStringLiteral("Итог (доходы − расходы)"), totals.planPlus - totals.planMinus,
                 totals.factPlus - totals.factMinus, false)};
}

namespace {

// Facts of the articles; plans of the constant positions. Computed and
// percentage plans are made afresh by the steps after this one.
void seedFigures(const std::vector<PositionRow> &rows, const ArticleFacts &facts,
                 std::vector<PositionFigures> &out)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const PositionRow &row = rows[i];
        PositionFigures &f = out[i];
        if (row.articleId > 0) {
            // An article without an entry counts as 0 in both sums; ComputeFigures later turns
            // such zeros into empty values.
            const QPair<double, double> sums = facts.value(row.articleId, {0.0, 0.0});
            f.factPlus = sums.first;
            f.factMinus = sums.second;
        }
        if (row.limitType == Constant) {
            f.planPlus = row.limitPlus;
            f.planMinus = row.limitMinus;
        } else if (row.limitType != Computed && row.limitType != PercentOfGroup) {
            // Only an unknown limit type keeps its stored plan. Computed and percentage rows fall
            // through both branches and stay empty.
            f.planPlus = row.planPlus;
            f.planMinus = row.planMinus;
        }
    }
}

// Groups, children first: a group is summed once none of its children
// that are groups themselves is still waiting.
void sumGroups(const std::vector<PositionRow> &rows, const QHash<qint64, QList<size_t>> &children,
               std::vector<PositionFigures> &out)
{
    // A position without an article is a group whatever its limit type, so a constant one gets its
    // facts from its children and keeps the plan seeded from its limits.
    std::vector<size_t> groups;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].limitType == Computed || rows[i].articleId == 0)
            groups.push_back(i);
    std::vector<bool> done(rows.size(), false);
    // This must stay the same test as the one that fills the list above; otherwise a parent could
    // be summed before a child group is ready.
    auto isWaitingGroup = [&](size_t i) {
        return !done[i] && (rows[i].limitType == Computed || rows[i].articleId == 0);
    };
    size_t remaining = groups.size();
    // In a tree each pass finishes at least one group, so as many passes as groups are enough. A
    // chain listed from the top down needs them all: three nested groups finish from the innermost
    // outwards in passes 1, 2 and 3.
    for (size_t pass = 0; remaining > 0 && pass < groups.size(); ++pass) {
        for (const size_t g : groups) {
            if (done[g])
                continue;
            const QList<size_t> kids = children.value(rows[g].id);
            // A row that names itself as parent would wait for itself for ever, so it is passed
            // over here and in the sum.
            if (std::any_of(kids.begin(), kids.end(), [&](size_t k) { return k != g && isWaitingGroup(k); }))
                continue;
            done[g] = true;
            --remaining;
            double fp = 0, fm = 0, pp = 0, pm = 0;
            for (const size_t k : kids) {
                // An uncounted child adds nothing, though the group has still waited for it if it
                // is a group itself.
                if (k == g || !rows[k].counted)
                    continue;
                fp += out[k].factPlus.value_or(0);
                fm += out[k].factMinus.value_or(0);
                // Percentage children are still without a plan at this point and add 0: their plan
                // is derived from this very sum afterwards.
                pp += out[k].planPlus.value_or(0);
                pm += out[k].planMinus.value_or(0);
            }
            // A group without counted children gets 0. For a computed position that also has an
            // article, this sum replaces the seeded article facts.
            out[g].factPlus = RoundDigits(fp, 2);
            out[g].factMinus = RoundDigits(fm, 2);
            if (rows[g].limitType == Computed) {
                out[g].planPlus = RoundDigits(pp, 2);
                out[g].planMinus = RoundDigits(pm, 2);
            }
        }
    }
}

// Percentage positions against their group (the parent position).
void percentOfGroups(const std::vector<PositionRow> &rows, const QHash<qint64, size_t> &byId,
                     std::vector<PositionFigures> &out)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].limitType != PercentOfGroup)
            continue;
        PositionFigures &f = out[i];
        const auto parent = byId.constFind(rows[i].parent);
        // Without a matching parent the group values stay empty, and the ratio and plan below then
        // come out empty too.
        if (parent != byId.cend()) {
            const PositionFigures &p = out[*parent];
            f.groupPlus = p.factPlus;
            f.groupMinus = p.factMinus;
            f.groupPlanPlus = p.planPlus;
            f.groupPlanMinus = p.planMinus;
        }
        // A fact of 300 in a group of 2000 gives 15. A missing side or a group not above 0 gives
        // nothing, which also guards the division.
        auto ratio = [](std::optional<double> part, std::optional<double> whole) -> std::optional<double> {
            if (!part || !whole || *whole <= 0)
                return std::nullopt;
            return *part / *whole * 100;
        };
        f.factPercentPlus = ratio(f.factPlus, f.groupPlus);
        f.factPercentMinus = ratio(f.factMinus, f.groupMinus);
        // A group plan of 2000 and a limit of 25 give 500.
        auto plan = [](std::optional<double> groupPlan,
                       std::optional<double> limit) -> std::optional<double> {
            if (!groupPlan || *groupPlan <= 0 || !limit)
                return std::nullopt;
            return *groupPlan / 100 * *limit;
        };
        f.planPlus = plan(f.groupPlanPlus, rows[i].limitPlus);
        f.planMinus = plan(f.groupPlanMinus, rows[i].limitMinus);
    }
}

} // namespace

std::vector<PositionFigures> ComputeFigures(const std::vector<PositionRow> &rows, const ArticleFacts &facts)
{
    std::vector<PositionFigures> out(rows.size());
    QHash<qint64, size_t> byId;
    QHash<qint64, QList<size_t>> children;
    for (size_t i = 0; i < rows.size(); ++i) {
        // If an id occurs twice, the later row wins here, while the list of children keeps every
        // row.
        byId.insert(rows[i].id, i);
        children[rows[i].parent].append(i);
    }
    seedFigures(rows, facts, out);
    sumGroups(rows, children, out);
    percentOfGroups(rows, byId, out);
    // Clearing comes last because negative facts must still count in the sums: -50 and 80 make a
    // group of 30, but clearing first would make it 80.
    for (PositionFigures &f : out) {
        if (f.factPlus && *f.factPlus <= 0)
            f.factPlus.reset();
        if (f.factMinus && *f.factMinus <= 0)
            f.factMinus.reset();
    }
    return out;
}

void PasteCopies(std::vector<CopiedNode> nodes, qint64 target,
                 const std::function<qint64(const CopiedNode &node, qint64 parent)> &insert)
{
    // A parent has to be pasted before its children, since its new key is known only after the
    // insert. The stable sort keeps rows of one level in their given order.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const CopiedNode &a, const CopiedNode &b) { return a.level < b.level; });
    QHash<qint64, qint64> copies; // copied key -> key of its copy
    for (const CopiedNode &node : nodes) {
        const auto parentCopy = copies.constFind(node.parent);
        // With target 20, a copied row 5 goes under 20 and gets, say, key 31; its copied child 7
        // then finds 5 in the map and goes under 31.
        const qint64 parent = parentCopy != copies.cend() ? *parentCopy : target;
        copies.insert(node.id, insert(node, parent));
    }
}

int OverrunSplit(int left, int right, double percent)
{
    // Past this test the divisor is above 100. The part within the plan takes 100 / percent of the
    // width: at 200 % a cell from 0 to 200 splits at 100.
    if (percent <= 100)
        return right;
    return int(right - (1.0 - 100.0 / percent) * (right - left));
}

} // namespace budgetrules
