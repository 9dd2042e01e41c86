/*
 * Works out the figures behind the charts: it cuts a period into steps, sums the operations of
 * each step, carries a running balance through them and extends a series by a fitted parabola. A
 * run first resolves its filters to ID sets and turns those into SQL conditions. The database then
 * answers one sum query per interval between step boundaries, and each later figure is a
 * difference of two prefix sums. Planner events are read separately, handed in through the run's
 * options and added in memory. Day ranges are half-open throughout: the first day belongs to a
 * range, its end day does not.
 */
#include "ChartRules.h"

#include "BalanceRule.h"
#include "MainFilterRules.h"
#include "OperationSums.h"
#include "ServiceArticles.h"
#include "Servis.h"
#include "SqlText.h"
#include "uSchedulerRules.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace charts {

namespace {

const QString DayFormat = QStringLiteral("dd.MM.yyyy");

// Moves the period's first day back to the start of its week, month, quarter or year, so the first
// step may begin before the period does. For the quarter, August gives (8 - 1) / 3 * 3 + 1 = 7,
// which is 1 July; the integer division does the rounding down.
QDate firstStepStart(Grouping grouping, const QDate &d1)
{
    switch (grouping) {
    case Grouping::Weekly:
        // The Monday on or before d1, so that a period starting on a Sunday
        // keeps its first day.
        return d1.addDays(1 - d1.dayOfWeek());
    case Grouping::Monthly:
        return QDate(d1.year(), d1.month(), 1);
    case Grouping::Quarterly:
        return QDate(d1.year(), (d1.month() - 1) / 3 * 3 + 1, 1);
    case Grouping::Yearly:
        return QDate(d1.year(), 1, 1);
    default:
        return d1;
    }
}

// Returns the day after the step, which is also the next step's start. The month, quarter and year
// lengths are those of the unit holding the given day, so the start must be the first day of its
// unit, as firstStepStart makes it. From 15 January a month would end on 15 February.
QDate stepEnd(Grouping grouping, const QDate &start)
{
    switch (grouping) {
    case Grouping::Weekly:
        return start.addDays(7);
    case Grouping::Monthly:
        return start.addDays(MonthDayCountOfDate(start));
    case Grouping::Quarterly:
        return start.addDays(QuarterDayCountOfDate(start));
    case Grouping::Yearly:
        return start.addDays(YearDayCountOfDate(start));
    default:
        return start.addDays(1);
    }
}

// An ID of zero or less gives an inactive filter, which the condition builders leave out of the
// SQL.
IdFilter subtree(db::Database &database, mainrules::TreeKind kind, int id)
{
    IdFilter filter;
    if (id <= 0)
        return filter;
    filter.active = true;
    for (const qint64 key : mainrules::SubtreeIds(database, kind, id))
        filter.ids.insert(key);
    return filter;
}

// "field" IN (the IDs in order).
QString inList(const QString &field, const IdFilter &filter)
{
    // The set has no fixed order, so sorting gives equal filters the same SQL text.
    QList<qint64> ids(filter.ids.begin(), filter.ids.end());
    std::sort(ids.begin(), ids.end());
    return db::idInList(field, ids);
}

// Sums over the intervals between the run's boundaries (every step start
// and end, and the day after the period), as prefix sums: column c over
// [boundary i, boundary j) is at(c, j) - at(c, i).
class IntervalColumns {
public:
    // Row 0 stays zero as the base of the prefix sums. With bounds 1 January, 1 February and 1
    // March and interval sums 10 and 5, a column becomes 0, 10, 15, and February is 15 - 10 = 5.
    // The order of calls is fixed: set each interval, accumulate once, then read.
    IntervalColumns(std::vector<QDate> boundaries, int columns)
        : m_bounds(std::move(boundaries)), m_columns(columns),
          m_values(m_bounds.size() * size_t(columns), 0.0)
    {
    }
    const std::vector<QDate> &bounds() const { return m_bounds; }
    // The sums of interval [bound i, bound i + 1).
    void set(size_t interval, int column, double value)
    {
        // An interval's value is stored in the row of its end bound, hence the + 1; the interval
        // must therefore be below the number of bounds less one.
        m_values[(interval + 1) * size_t(m_columns) + size_t(column)] = value;
    }
    // Must run exactly once, after the last set: before it, the rows hold single intervals, and a
    // second pass would add the earlier rows again.
    void accumulate()
    {
        for (size_t i = 1; i < m_bounds.size(); ++i)
            for (int c = 0; c < m_columns; ++c)
                m_values[i * size_t(m_columns) + size_t(c)] +=
                    m_values[(i - 1) * size_t(m_columns) + size_t(c)];
    }
    // Exact only when both days are bounds, because nothing finer than an interval is stored.
    double sum(int column, const QDate &from, const QDate &to) const
    {
        return at(column, to) - at(column, from);
    }

private:
    double at(int column, const QDate &day) const
    {
        // A day between two bounds is taken as the later one, and a day past the last bound as the
        // last. There must be at least one bound, or the index below would wrap around.
        const size_t index =
            size_t(std::lower_bound(m_bounds.begin(), m_bounds.end(), day) - m_bounds.begin());
        return m_values[std::min(index, m_bounds.size() - 1) * size_t(m_columns) + size_t(column)];
    }
    // Must stay declared before the values, whose size is taken from it during construction.
    std::vector<QDate> m_bounds;
    int m_columns;
    std::vector<double> m_values;
};

} // namespace

// A week is labelled by its first day. Manual steps get an empty label here because BuildSteps
// names them after their periods.
QString StepLabel(Grouping grouping, const QDate &start)
{
    switch (grouping) {
    case Grouping::Daily:
    case Grouping::Weekly:
        return start.toString(DayFormat);
    case Grouping::Monthly:
        return start.toString(QStringLiteral("MM.yyyy"));
    case Grouping::Quarterly:
        return QuarterNumeral(start) + QStringLiteral(" кв.") + QString::number(start.year()) +
               QStringLiteral("г.");
    case Grouping::Yearly:
        return QString::number(start.year()) + QStringLiteral("г.");
    case Grouping::Manual:
        break;
    }
    return QString();
}

// Steps are whole units, so they can reach past both ends of the period: monthly steps for 10
// January to 5 March start on 1 January, 1 February and 1 March, and the last ends on 1 April. An
// invalid or reversed period gives no steps.
std::vector<Step> BuildSteps(Grouping grouping, const QDate &d1, const QDate &d2,
                             const std::vector<NamedPeriod> &periods)
{
    std::vector<Step> steps;
    if (!d1.isValid() || !d2.isValid() || d2 < d1)
        return steps;
    // Named periods are taken as they stand, without being cut to d1 and d2. They may overlap or
    // leave gaps, so code that uses the steps cannot assume that one begins where the previous one
    // ended.
    if (grouping == Grouping::Manual) {
        for (const NamedPeriod &period : periods) {
            if (!period.first.isValid() || !period.last.isValid() || period.last < period.first)
                continue; // a period that holds no day
            // The stored last day is inclusive, while a step's end is exclusive.
            steps.push_back({period.first, period.last.addDays(1), period.name});
        }
        return steps;
    }
    QDate start = firstStepStart(grouping, d1);
    while (start <= d2) {
        const QDate end = stepEnd(grouping, start);
        steps.push_back({start, end, StepLabel(grouping, start)});
        start = end;
    }
    return steps;
}

// Only the first ten characters, the date part, are parsed. Text that is not an ISO date becomes
// an invalid date, and BuildSteps then skips that period.
std::vector<NamedPeriod> LoadNamedPeriods(db::Database &database)
{
    std::vector<NamedPeriod> periods;
    db::Statement rows(database,
                       QStringLiteral("SELECT \"Period_Name\", \"Period_D1\", \"Period_D2\" FROM \"Period\" "
                                      "WHERE \"Participation\" = 1 ORDER BY \"Period_D1\", \"Id_Period\""));
    while (rows.step())
        periods.push_back({rows.text(0), QDate::fromString(rows.text(1).left(10), Qt::ISODate),
                           QDate::fromString(rows.text(2).left(10), Qt::ISODate)});
    return periods;
}

// ---- planner events ----------------------------------------------------------

std::vector<PlannerEvent> LoadPlannerEvents(db::Database &database,
                                            const std::function<double(int)> &rateToday)
{
    std::vector<PlannerEvent> events;
    const auto rows = planner::loadRows(
        database,
        QStringLiteral("\"MyReminder\" = 1 AND \"MyType\" IN (1, 2) AND \"MyReminderTime\" IS NOT NULL"));
    for (const planner::PlannerRow &row : rows) {
        // The query only rules out a missing time; a value that does not parse to a valid one is
        // dropped here, since the reminder day bounds the counting later.
        if (!row.reminder || !row.reminderTime.isValid())
            continue;
        // Amounts are converted once, on loading, so the events can be added to operation sums
        // that are already multiplied by their currency's rate. Without a rate function they are
        // taken one to one.
        const double rate = rateToday ? rateToday(row.currency) : 1.0;
        PlannerEvent e;
        e.id = row.id;
        e.type = row.kind;
        e.reminderDay = row.reminderTime.date();
        e.timing = row.timing();
        e.in = row.in * rate;
        e.out = row.out * rate;
        e.account = row.account;
        e.source = row.source;
        e.target = row.target;
        e.client = row.client;
        e.project = row.project;
        e.article = row.article;
        events.push_back(e);
    }
    return events;
}

// Counts each event's occurrences in [from, to) and multiplies its amount by that count. A null
// from means no lower bound but the reminder day, which the balance uses to gather everything up
// to a day. An event of 100 that occurs three times in the range adds 300.
Sums CollectPlannerEvents(const std::vector<PlannerEvent> &events, const QDate &from, const QDate &to,
                          const EventConditions &c)
{
    Sums sums;
    for (const PlannerEvent &e : events) {
        const bool payment = e.type == planner::PaymentEvent;
        const bool transfer = e.type == planner::TransferEvent;
        bool asPayment = false;
        bool asIncoming = false;
        bool asOutgoing = false;
        if (payment) {
            asPayment = c.payAccount.accepts(e.account) && c.payClient.accepts(e.client) &&
                        c.payProject.accepts(e.project) && c.payArticle.accepts(e.article);
        } else if (transfer && c.countTransfers) {
            // The two sides are tested apart: the target account decides the income and the source
            // account the expense. When both pass, the transfer is added to both sums and cancels
            // out in their difference.
            asIncoming = c.inAccount.accepts(e.target) && c.inClient.accepts(e.client);
            asOutgoing = c.outAccount.accepts(e.source) && c.outClient.accepts(e.client);
        }
        if (!asPayment && !asIncoming && !asOutgoing)
            continue;
        // Only the occurrences from the reminder on are still to come.
        const QDate first = from.isValid() ? std::max(from, e.reminderDay) : e.reminderDay;
        // Nothing is left to count when the reminder falls on or after the end of the range.
        if (!first.isValid() || first >= to)
            continue;
        const qint64 fromKey = sched::floatingKey(QDateTime(first, QTime(0, 0)));
        const qint64 toKey = sched::floatingKey(QDateTime(to, QTime(0, 0)));
        int count = 0;
        for (const qint64 key : sched::RecurrenceEngine::occurrenceKeys(e.timing, fromKey, toKey))
            if (key >= fromKey) // one that started earlier and still lasts counts where it started
                ++count;
        if (asPayment) {
            sums.in += count * e.in;
            sums.out += count * e.out;
        }
        if (asIncoming)
            sums.in += count * e.in;
        if (asOutgoing)
            sums.out += count * e.in; // a transfer keeps its amount in "MyIN"
    }
    return sums;
}

// ---- the run -----------------------------------------------------------------

namespace {

// The run's ID sets: the journal's four subtree filters and one subtree per
// listed article, in the list's order.
struct RunFilters {
    IdFilter accounts;
    IdFilter clients;
    IdFilter projects;
    IdFilter article;
    // One entry per listed article, in the same order, because the position decides both the SQL
    // columns and the place in the result's article lines.
    std::vector<IdFilter> lines;
};

RunFilters readFilters(db::Database &database, const RunOptions &o)
{
    using mainrules::TreeKind;
    RunFilters f;
    f.accounts = subtree(database, TreeKind::Account, o.accountId);
    f.clients = subtree(database, TreeKind::Client, o.clientId);
    f.projects = subtree(database, TreeKind::Project, o.projectId);
    // Article ID 1 counts as no article filter, just like zero, so it gives no separate article
    // series.
    f.article = subtree(database, TreeKind::Article, o.articleId > 1 ? o.articleId : 0);
    for (const int id : o.listedArticles)
        f.lines.push_back(subtree(database, TreeKind::Article, id));
    return f;
}

// Each condition gets its own parentheses because some contain OR, which would otherwise bind more
// loosely than the joining AND. The callers start their lists with "1", since an empty list would
// yield "()", which is not valid SQL.
QString allOf(const QStringList &conditions)
{
    return QLatin1Char('(') + conditions.join(QStringLiteral(") AND (")) + QLatin1Char(')');
}

// The totals' condition: filters, transfers, planned rows, debt articles.
QString totalCondition(db::Database &database, const RunOptions &o, const RunFilters &f)
{
    // The filtered article is not part of this condition: its sums are a separate pair of columns,
    // so the totals still cover the other articles.
    QStringList totals{QStringLiteral("1")};
    if (f.accounts.active)
        totals << inList(QStringLiteral("\"Nopm\".\"Schet\""), f.accounts);
    if (f.clients.active)
        totals << inList(QStringLiteral("\"Nopm\".\"CLIENT\""), f.clients);
    if (f.projects.active)
        totals << inList(QStringLiteral("\"Nopm\".\"SysTag1\""), f.projects);
    // A missing transfer mark is read as zero, so such rows count as ordinary operations.
    if (!o.transfers)
        totals << QStringLiteral("IFNULL(\"Nopm\".\"IsMove\", 0) = 0");
    if (!o.planned)
        totals << datastore::countsInBalance(QStringLiteral("Nopm"));
    if (!o.debts) {
        // The debt service articles as a list: no join per operation.
        IdFilter debts;
        db::Statement service(database,
                              QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" IN ") +
                                  datastore::service::debtCodesSql());
        while (service.step())
            debts.ids.insert(service.int64(0));
        // Rows without an article need the IS NULL test: for them the list test is NULL, its
        // negation is NULL too, and they would drop out of the totals. When there are no debt
        // articles, no condition is added.
        if (!debts.ids.isEmpty())
            totals << QStringLiteral("\"Nopm\".\"ID_NOP\" IS NULL OR NOT ") +
                          inList(QStringLiteral("\"Nopm\".\"ID_NOP\""), debts);
    }
    return allOf(totals);
}

// The balance's condition: the account filter, planned rows only when
// asked for.
QString balanceCondition(const RunOptions &o, const RunFilters &f)
{
    // The client, project, transfer and debt options do not narrow this condition, so under those
    // filters the balance can move by more than the shown income less the shown expense.
    QStringList balance{QStringLiteral("1")};
    if (f.accounts.active)
        balance << inList(QStringLiteral("\"Nopm\".\"Schet\""), f.accounts);
    if (!o.planned)
        balance << datastore::countsInBalance(QStringLiteral("Nopm"));
    return allOf(balance);
}

// The inner join leaves out operations whose currency is not listed, and keptMovesBefore skips the
// same ones, so both ways to the opening balance agree. The text starts with a space because it is
// appended directly to a select list.
const QString RunFrom = QStringLiteral(R"( FROM "NOpM" AS "Nopm"
   INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID"))");

// What the range sums select: each row's switches, worked out once in the
// inner select (its LIMIT keeps it from being merged into the sums), and the
// sums that only test them, two columns (income, expense) each: the totals
// (0, 1), the balance (2, 3), the filtered article (4, 5) when there is one,
// then the listed articles.
struct SumColumns {
    QStringList flags;
    // Each entry is an SQL fragment with two sums, so the query returns twice as many columns as
    // this list has entries.
    QStringList columns;
};

// A row that fails the test yields NULL, which TOTAL ignores, and TOTAL returns 0.0 rather than
// NULL when no row is left. An interval without operations thus reads as zero.
QString flaggedSums(const QString &flag)
{
    return QStringLiteral("TOTAL(CASE WHEN %1 THEN \"i\" END), TOTAL(CASE WHEN %1 THEN \"o\" END)").arg(flag);
}

// The order of the appends fixes the column numbers StepFigures reads. Without a filtered article
// the listed ones start at column 4, with it at column 6; a new pair put in between has to shift
// those numbers as well.
SumColumns sumColumns(const RunFilters &f, const QString &totals, const QString &balance)
{
    SumColumns s;
    s.flags = QStringList{totals + QStringLiteral(" AS \"t\""), balance + QStringLiteral(" AS \"b\"")};
    s.columns = QStringList{flaggedSums(QStringLiteral("\"t\"")), flaggedSums(QStringLiteral("\"b\""))};
    if (f.article.active) {
        s.flags << inList(QStringLiteral("\"Nopm\".\"ID_NOP\""), f.article) + QStringLiteral(" AS \"a\"");
        // The article's sums also require the totals' condition, so they are a part of the totals
        // and never exceed their scope.
        s.columns << flaggedSums(QStringLiteral("\"t\" AND \"a\""));
    }
    for (size_t k = 0; k < f.lines.size(); ++k) {
        const QString name = QStringLiteral("\"l%1\"").arg(k + 1);
        s.flags << inList(QStringLiteral("\"Nopm\".\"ID_NOP\""), f.lines[k]) + QStringLiteral(" AS ") + name;
        s.columns << flaggedSums(QStringLiteral("\"t\" AND ") + name);
    }
    return s;
}

// Every step start and end and the day after the period, sorted, once each.
std::vector<QDate> runBoundaries(const RunOptions &o, const std::vector<Step> &steps)
{
    // The day after the period is a bound of its own because the closing balance is read there.
    // For monthly steps up to 5 March the bounds end with 1 March, 6 March and 1 April: the
    // balance stops at 6 March while the last step sums on to 1 April.
    std::vector<QDate> bounds{o.d2.addDays(1)};
    for (const Step &step : steps) {
        bounds.push_back(step.start);
        bounds.push_back(step.end);
    }
    std::sort(bounds.begin(), bounds.end());
    // Neighbouring steps share a day as end and start, and each repeat would cost a query over an
    // empty interval.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    return bounds;
}

// One range sum per interval between boundaries: each walks its part of the
// date index once, and no grouping has to sort the rows.
IntervalColumns sumIntervals(db::Database &database, std::vector<QDate> bounds, const SumColumns &s)
{
    const int columnCount = int(s.columns.size()) * 2;
    IntervalColumns sums(std::move(bounds), columnCount);
    {
        db::Statement range(
            database,
            QStringLiteral("SELECT ") + s.columns.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM (SELECT ") + s.flags.join(QStringLiteral(", ")) +
                QStringLiteral(", \"Nopm\".\"IN\" * \"CurCurs\".\"CurCurs\" AS \"i\", "
                               "\"Nopm\".\"OUT\" * \"CurCurs\".\"CurCurs\" AS \"o\"") +
                RunFrom +
                QStringLiteral(" WHERE \"Nopm\".\"DATE_M\" >= :D1 AND \"Nopm\".\"DATE_M\" < :D2 LIMIT -1)"));
        // The bounds were moved into the sums object, so from here on they can only be read
        // through it.
        const std::vector<QDate> &b = sums.bounds();
        // N bounds make N - 1 intervals; a single bound runs no query and leaves all sums at zero.
        for (size_t i = 0; i + 1 < b.size(); ++i) {
            range.reset();
            range.bind(QStringLiteral("D1"), b[i]);
            range.bind(QStringLiteral("D2"), b[i + 1]);
            if (range.step())
                for (int c = 0; c < columnCount; ++c)
                    sums.set(i, c, range.real(c));
        }
    }
    sums.accumulate();
    return sums;
}

// The actual operations' part of the balance before the first covered day,
// from the sums the file keeps: a period late in a long book would otherwise
// read every operation before it. Empty when the sums cannot answer.
std::optional<double> keptMovesBefore(db::Database &database, const IdFilter &accounts, const QDate &first)
{
    // No value here means the kept sums cannot be used and the caller must read the operations
    // itself, which is different from moves that add up to zero.
    const auto kept = datastore::actualMovesBefore(database, QDateTime(first, QTime(0, 0)));
    if (!kept)
        return std::nullopt;
    // The kept moves are per account and currency, so they are converted here at the same listed
    // rates the range query multiplies by.
    QHash<qint64, double> rates;
    db::Statement money(database, QStringLiteral("SELECT \"ID\", \"CurCurs\" FROM \"Money\""));
    while (money.step())
        rates.insert(money.int64(0), money.real(1));
    double moves = 0;
    for (const datastore::AccountMoves &m : *kept) {
        const auto rate = rates.constFind(m.currency);
        // An operation in a currency the book does not list has no rate to count at.
        if (rate != rates.constEnd() && accounts.accepts(m.account))
            moves += m.in * rate.value() - m.out * rate.value();
    }
    return moves;
}

// What the balance holds before the first covered day.
double openingBalance(db::Database &database, const RunOptions &o, const IdFilter &accounts,
                      const QString &balance, const QDate &first)
{
    double opening = 0;
    QString sql = QStringLiteral("SELECT TOTAL(\"Schet\".\"Remainder\" * \"Currencyt\".\"CurCurs\") FROM "
                                 "\"Money\" AS \"Currencyt\" INNER JOIN \"Schet\" AS \"Schet\" ON "
                                 "(\"Schet\".\"Remainder_Curr\" = \"Currencyt\".\"ID\")");
    if (accounts.active)
        sql += QStringLiteral(" WHERE ") + inList(QStringLiteral("\"Schet\".\"ID\""), accounts);
    opening += database.scalar(sql).toDouble();
    // The kept sums cover actual operations only, so once planned rows are wanted the earlier
    // operations have to be read in full.
    if (!o.planned) {
        if (const std::optional<double> kept = keptMovesBefore(database, accounts, first))
            return opening + *kept;
    }
    const QString sumPair =
        QStringLiteral("TOTAL(CASE WHEN %1 THEN \"Nopm\".\"IN\" * \"CurCurs\".\"CurCurs\" END), "
                       "TOTAL(CASE WHEN %1 THEN \"Nopm\".\"OUT\" * \"CurCurs\".\"CurCurs\" END)")
            .arg(balance);
    // The upper bound is exclusive, because operations on the first day itself belong to the first
    // interval and would otherwise count twice.
    db::Statement before(database, QStringLiteral("SELECT ") + sumPair + RunFrom +
                                       QStringLiteral(" WHERE \"Nopm\".\"DATE_M\" < :D1"));
    before.bind(QStringLiteral("D1"), first);
    if (before.step())
        opening += before.real(0) - before.real(1);
    return opening;
}

// The planner's three counts: all payments and transfers under the
// filters, those of the filtered article, and those the balance takes.
struct PlannerCounts {
    EventConditions payments;
    EventConditions articlePayments;
    EventConditions balance;
};

PlannerCounts plannerCounts(const RunOptions &o, const RunFilters &f)
{
    PlannerCounts counts;
    EventConditions &payments = counts.payments;
    // Payments and transfers have separate condition fields, so each filter is set for both. For a
    // transfer the account filter is applied to the receiving side and to the paying side.
    payments.payAccount = f.accounts;
    payments.payClient = f.clients;
    payments.payProject = f.projects;
    payments.inAccount = f.accounts;
    payments.inClient = f.clients;
    payments.outAccount = f.accounts;
    payments.outClient = f.clients;
    payments.countTransfers = o.transfers;
    // Copied once the shared filters are in place, so that only the article conditions differ.
    counts.articlePayments = payments;
    counts.articlePayments.payArticle = f.article;
    // A planned transfer belongs to the transfers article alone.
    counts.articlePayments.countTransfers = o.transfers && f.article.ids.contains(4);
    // The balance takes a payment on its account alone.
    counts.balance = payments;
    counts.balance.payClient = IdFilter();
    counts.balance.payProject = IdFilter();
    return counts;
}

// The figures of the run's steps from the interval sums and the planner.
class StepFigures {
public:
    // Options, filters and interval sums are held by reference and must outlive this object. A
    // rate of zero or less is replaced by 1, because each figure is divided by it.
    StepFigures(const RunOptions &o, const RunFilters &f, const IntervalColumns &sums, double opening)
        : m_o(o), m_f(f), m_sums(sums), m_counts(plannerCounts(o, f)), m_opening(opening),
          m_first(sums.bounds().front()), m_rate(o.rate > 0 ? o.rate : 1.0),
          m_withEvents(o.events && !o.plannerEvents.empty())
    {
    }

    // Gives the balance at the start of the day, before that day's own operations. The opening
    // value must belong to the first bound, from which the sums run on. With an opening of 1000,
    // income of 200, expense of 50 and a rate of 2 the result is 1150 / 2 = 575.
    double balanceAt(const QDate &day) const
    {
        double value = m_opening + m_sums.sum(2, m_first, day) - m_sums.sum(3, m_first, day);
        if (m_withEvents) {
            // The null start takes in all occurrences before the day, not just those of one step,
            // since a balance carries earlier ones forward.
            const Sums e = CollectPlannerEvents(m_o.plannerEvents, QDate(), day, m_counts.balance);
            value += e.in - e.out;
        }
        return RoundDigits(value / m_rate, 2);
    }

    // Appends one value to each series, so steps have to be added in their display order. The
    // article lines must already have one entry per listed article.
    void add(RunResult &result, const Step &step) const
    {
        const bool article = m_f.article.active;
        double inT = m_sums.sum(0, step.start, step.end);
        double outT = m_sums.sum(1, step.start, step.end);
        double inP = 0;
        double outP = 0;
        if (article) {
            inP = m_sums.sum(4, step.start, step.end);
            outP = m_sums.sum(5, step.start, step.end);
        }
        if (m_withEvents) {
            const Sums all = CollectPlannerEvents(m_o.plannerEvents, step.start, step.end, m_counts.payments);
            inT += all.in;
            outT += all.out;
            if (article) {
                const Sums own =
                    CollectPlannerEvents(m_o.plannerEvents, step.start, step.end, m_counts.articlePayments);
                inP += own.in;
                outP += own.out;
            }
        }
        inT /= m_rate;
        outT /= m_rate;
        inP /= m_rate;
        outP /= m_rate;
        result.income.push_back(RoundDigits(inT, 2));
        result.expense.push_back(RoundDigits(outT, 2));
        // Rounded from the exact difference, not from the two rounded figures: 10.004 less 5.006
        // gives 5.00, while 10.00 less 5.01 would give 4.99.
        result.profit.push_back(RoundDigits(inT - outT, 2));
        if (article) {
            result.articleIncome.push_back(RoundDigits(inP, 2));
            result.articleExpense.push_back(RoundDigits(outP, 2));
            // The net is kept as a magnitude, so an article with more expense than income also
            // gives a positive value.
            result.articleNet.push_back(RoundDigits(std::abs(inP - outP), 2));
        }
        const int lineBase = article ? 6 : 4;
        // The listed articles are figured from the operations alone; planner events enter the
        // totals, the filtered article and the balance.
        for (size_t k = 0; k < m_f.lines.size(); ++k) {
            const double in = m_sums.sum(lineBase + int(k) * 2, step.start, step.end);
            const double out = m_sums.sum(lineBase + int(k) * 2 + 1, step.start, step.end);
            result.articleLines[k].push_back(RoundDigits(std::abs(in - out) / m_rate, 2));
        }
        result.balance.push_back(balanceAt(step.start));
        // Totals gather unrounded values and are rounded once in Run. Three steps of 0.004 each
        // show 0.00 but total 0.01. Days shared by overlapping manual periods count once per
        // period.
        result.totalIn += inT;
        result.totalOut += outT;
        result.totalProfit += inT - outT;
    }

private:
    const RunOptions &m_o;
    const RunFilters &m_f;
    const IntervalColumns &m_sums;
    PlannerCounts m_counts;
    double m_opening;
    QDate m_first;
    double m_rate;
    bool m_withEvents;
};

} // namespace

// Throws InvalidRange for an invalid or reversed period, before anything is read.
RunResult Run(db::Database &database, const RunOptions &o)
{
    if (!o.d1.isValid() || !o.d2.isValid() || o.d2 < o.d1)
        throw InvalidRange();
    RunResult result;
    result.steps = BuildSteps(o.grouping, o.d1, o.d2, o.periods);
    // Reached with manual grouping when no named period holds a day; the result then stays empty
    // and no query is run.
    if (result.steps.empty())
        return result;

    const RunFilters filters = readFilters(database, o);
    result.articleFiltered = filters.article.active;
    const QString totals = totalCondition(database, o, filters);
    const QString balance = balanceCondition(o, filters);
    const IntervalColumns sums =
        sumIntervals(database, runBoundaries(o, result.steps), sumColumns(filters, totals, balance));
    // The opening ends exactly where the first interval starts. Any other day would leave out
    // operations or count them twice.
    const double opening = openingBalance(database, o, filters.accounts, balance, sums.bounds().front());

    const StepFigures figures(o, filters, sums, opening);
    result.articleLines.assign(filters.lines.size(), {});
    for (const Step &step : result.steps)
        figures.add(result, step);
    // The balance series holds one value more than there are steps: one at each step's start and
    // this one after the period's last day.
    result.balance.push_back(figures.balanceAt(o.d2.addDays(1)));
    result.closingLabel = o.d2.toString(DayFormat);
    result.totalIn = RoundDigits(result.totalIn, 2);
    result.totalOut = RoundDigits(result.totalOut, 2);
    result.totalProfit = RoundDigits(result.totalProfit, 2);
    return result;
}

// ---- forecast ----------------------------------------------------------------

std::optional<Parabola> FitParabola(const std::vector<double> &xs, const std::vector<double> &ys)
{
    // Three unknowns need at least three points, and each x needs its y.
    if (xs.size() != ys.size() || xs.size() < 3)
        return std::nullopt;
    const double n = double(xs.size());
    Parabola p;
    double mean = 0;
    for (const double x : xs)
        mean += x;
    // Centring and scaling bring each x into [-1, 1]. For x values 0, 10 and 20 the centre and the
    // scale are both 10, giving -1, 0 and 1. Raw day numbers in the millions would reach about
    // 1e25 at the fourth power, beyond what a double holds exactly.
    p.x0 = mean / n;
    double spread = 0;
    for (const double x : xs)
        spread = std::max(spread, std::abs(x - p.x0));
    // When all x values are equal the spread is zero; the 1.0 avoids dividing by it, and the
    // determinant test below then rejects the fit.
    p.scale = spread > 0 ? spread : 1.0;
    double sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double u = (xs[i] - p.x0) / p.scale;
        const double u2 = u * u;
        sx += u;
        sx2 += u2;
        sx3 += u2 * u;
        sx4 += u2 * u2;
        sy += ys[i];
        sxy += u * ys[i];
        sx2y += u2 * ys[i];
    }
    // Each row holds one unknown's coefficients in the three equations.
    const Matrix3 m{{{sx2, sx3, sx4}, {sx, sx2, sx3}, {n, sx, sx2}}};
    const Vector3 rhs{sy, sxy, sx2y};
    // The entries lie within [0, n] after scaling: a determinant this small
    // against n³ means fewer than three distinct x values.
    const double det = Determinant3(m);
    if (std::abs(det) <= 1e-9 * n * n * n)
        return std::nullopt;
    SolveLinear3(m, rhs, p.a, p.b, p.c);
    return p;
}

// Walks from the period's start in equal strides, over the known part and then the forecast. The
// fit is evaluated at Julian day numbers, so it must have been made over those as well.
std::vector<ForecastPoint> ForecastPoints(const Parabola &fit, const QDate &periodStart,
                                          const QDate &periodEnd, const QDate &lastStart, int steps,
                                          int stepDays)
{
    std::vector<ForecastPoint> points;
    // A stride below one day would never reach the end of the loop.
    if (stepDays < 1 || !periodStart.isValid() || !lastStart.isValid())
        return points;
    // This end is exclusive, and a negative step count is treated as zero. A last start of 22
    // January with 2 steps of 7 days gives 5 February, so a walk from 1 January has its last point
    // on 29 January.
    const QDate last = lastStart.addDays(qint64(std::max(steps, 0)) * stepDays);
    // Stays empty up to the period's end, so only points beyond it carry a date.
    QString label;
    for (QDate x = periodStart; x < last; x = x.addDays(stepDays)) {
        if (x > periodEnd)
            label = x.toString(QStringLiteral("dd.MM.yy"));
        points.push_back({x, RoundDigits(fit.at(double(x.toJulianDay())), 2), label});
    }
    return points;
}

QString ForecastTitle(const QString &articleName, bool possible)
{
    return (possible ? QStringLiteral("[прогноз] - ") : QStringLiteral("<прогноз не возможен> - ")) +
           articleName;
}

} // namespace charts
