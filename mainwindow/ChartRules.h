#pragma once
// The charts' computations without widgets: the steps of a run and their
// labels, the sums per step (income, expense, profit, the filtered article,
// one line per listed article), the balance series, the planner's future
// payments and transfers, and the least-squares forecast. The chart pages
// only draw what these functions answer.
//
// Days are half-open everywhere: a step [start, end) holds the operations
// dated on or after `start` and before `end`; a balance "at D" counts what is
// dated before D; the closing balance counts the journal period's last day.
#include "Database.h"
#include "RecurrenceEngine.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

namespace charts {

enum class Grouping { Daily = 0, Weekly = 1, Monthly = 2, Quarterly = 3, Yearly = 4, Manual = 5 };

// A named period of "Period": its first and last days, both counted.
struct NamedPeriod {
    QString name;
    QDate first;
    QDate last;
};

// One step of a run: [start, end) with its axis label.
struct Step {
    QDate start;
    QDate end;
    QString label;
};

// The label of a step starting on `start`: the date ("dd.MM.yyyy") for days
// and weeks, "MM.yyyy", "I кв.2024г.", "2024г."; empty for named periods.
QString StepLabel(Grouping grouping, const QDate &start);

// The steps that cover the journal period [d1, d2]: whole calendar units
// from the unit holding d1 until one ends after d2. A week starts on the
// Monday on or before its first day. Named periods give one step each, in the
// order given. Empty when d2 is before d1 (or no period is given).
std::vector<Step> BuildSteps(Grouping grouping, const QDate &d1, const QDate &d2,
                             const std::vector<NamedPeriod> &periods = {});

// The participating named periods ("Participation" 1) in the order of their
// first days.
std::vector<NamedPeriod> LoadNamedPeriods(db::Database &database);

// ---- planner events ----------------------------------------------------------

// A planner payment (type 1) or transfer (type 2) with a reminder, its
// amounts already at today's rate of its currency.
struct PlannerEvent {
    qint64 id = 0;
    int type = 1;
    QDate reminderDay; // occurrences before it do not count
    sched::EventTiming timing;
    double in = 0;   // "MyIN" x rate (a transfer's amount)
    double out = 0;  // "MyOUT" x rate
    int account = 0; // "MyShcet"
    int source = 0;  // "MySchetSource"
    int target = 0;  // "MySchetDistance"
    int client = 0;
    int project = 0;
    int article = 0;
};

// The payments and transfers with a reminder ("MyReminder" 1); `rateToday`
// gives a currency's rate on today's date.
std::vector<PlannerEvent> LoadPlannerEvents(db::Database &database,
                                            const std::function<double(int)> &rateToday);

// A set of allowed IDs; inactive: anything passes.
struct IdFilter {
    bool active = false;
    QSet<qint64> ids;
    bool accepts(qint64 id) const { return !active || ids.contains(id); }
};

// The three filters of one count: payments on their account, client,
// project and article; incoming transfers on their target account and
// client; outgoing transfers on their source account and client.
struct EventConditions {
    IdFilter payAccount, payClient, payProject, payArticle;
    IdFilter inAccount, inClient;
    IdFilter outAccount, outClient;
    bool countTransfers = false; // "Учитывать переводы"
};

struct Sums {
    double in = 0;
    double out = 0;
};

// The occurrences of the events whose start day lies in [from, to) and on or
// after the event's reminder day (an invalid `from`: no lower bound). A
// payment adds "MyIN" to income and "MyOUT" to expense; an incoming transfer
// adds its amount to income, an outgoing one to expense (a transfer inside
// the filtered accounts counts on both sides).
Sums CollectPlannerEvents(const std::vector<PlannerEvent> &events, const QDate &from, const QDate &to,
                          const EventConditions &conditions);

// ---- the run -----------------------------------------------------------------

struct RunOptions {
    QDate d1; // the journal period, both days counted
    QDate d2;
    Grouping grouping = Grouping::Monthly;
    std::vector<NamedPeriod> periods; // for Grouping::Manual
    bool transfers = false;           // "Учитывать переводы"
    bool planned = false;             // "Учитывать планируемые"
    bool debts = true;                // "Учитывать долги"
    bool events = false;              // "События Ежедневника"
    double rate = 1.0;                // display rate; not above 0 counts as 1
    int accountId = 0;                // the journal's filters; 0: none
    int clientId = 0;
    int projectId = 0;
    int articleId = 0;               // 0 or the root folder (1): no article filter
    std::vector<int> listedArticles; // the chart article list, in its order
    std::vector<PlannerEvent> plannerEvents;
};

struct RunResult {
    std::vector<Step> steps;
    std::vector<double> income; // per step, at the display rate, rounded to 2 decimals
    std::vector<double> expense;
    std::vector<double> profit;
    bool articleFiltered = false;
    std::vector<double> articleIncome; // the filtered article (empty without one)
    std::vector<double> articleExpense;
    std::vector<double> articleNet;                // |income - expense|
    std::vector<std::vector<double>> articleLines; // per listed article, per step: |income - expense|
    std::vector<double> balance;                   // one per step start, then the closing balance at d2
    QString closingLabel;                          // d2 as "dd.MM.yyyy"
    double totalIn = 0;
    double totalOut = 0;
    double totalProfit = 0;
};

// Thrown for a reversed period (lg_InvalidDiapazon); the run changes nothing.
struct InvalidRange : std::runtime_error {
    InvalidRange() : std::runtime_error("reversed period") {}
};

// The whole run in one pass over the operations of the covered days (grouped
// by day in SQL) plus one sum for everything before the first step. Totals
// honour the account, client and project filters, transfers, planned rows
// and the debt articles; the balance honours the account filter and planned
// rows only and starts from the opening balances. Every amount is a
// base-currency amount at the currencies' current rates divided by the
// display rate. Throws InvalidRange, db::DbError. No steps (no named period
// takes part) answers an empty result.
RunResult Run(db::Database &database, const RunOptions &options);

// ---- forecast ----------------------------------------------------------------

// y = a·u² + b·u + c with u = (x - x0) / scale: the fit works on centred,
// scaled x values so that large date numbers keep their precision.
struct Parabola {
    double a = 0;
    double b = 0;
    double c = 0;
    double x0 = 0;
    double scale = 1;
    double at(double x) const
    {
        const double u = (x - x0) / scale;
        return (a * u + b) * u + c;
    }
};

// The least-squares parabola through the points; nothing when the normal
// equations are singular within a relative tolerance (fewer than three
// distinct x values) or the lists differ in length.
std::optional<Parabola> FitParabola(const std::vector<double> &xs, const std::vector<double> &ys);

struct ForecastPoint {
    QDate date;
    double value = 0; // rounded to 2 decimals
    QString label;    // "dd.MM.yy" past the period end, empty before
};

// The forecast line from the period start while before lastStart + steps ×
// stepDays, every stepDays days; points past the period end carry their date.
std::vector<ForecastPoint> ForecastPoints(const Parabola &fit, const QDate &periodStart,
                                          const QDate &periodEnd, const QDate &lastStart, int steps,
                                          int stepDays);

// The titles of a forecast line.
QString ForecastTitle(const QString &articleName, bool possible);

} // namespace charts
