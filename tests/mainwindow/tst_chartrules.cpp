/*
 * Checks the chart calculations against a small in-memory set of operations whose totals can be
 * worked out by hand. BuildSteps cuts a period into labelled steps, and Run fills each step with
 * income, expense and profit and returns the balance line beside them. Planner events and the
 * parabola forecast are tested first through their own functions, and the events then once more
 * inside a Run. The tests share the operations that init() inserts, so changing one of those rows
 * shifts the expected numbers in several tests at once. Steps are half-open: the start day belongs
 * to the step and the end day to the next one.
 */
#include "ChartRules.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QtTest>
#include <sqlite3.h>

using namespace charts;

// Lets the enum be a column of a QTest data table, as steps_data() needs. The macro has to stand
// at global scope, hence the qualified name and the place above the unnamed namespace.
Q_DECLARE_METATYPE(charts::Grouping)

namespace {

// The default of ten in the morning keeps an operation well inside its day; tests of a day's edge
// pass the hour and minute themselves.
QDateTime chartAt(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Flattens each step to one string, label first and then the half-open range, so that a single
// comparison checks the number of steps, their order, names and bounds, and a failure prints
// readable text.
QStringList labels(const std::vector<Step> &steps)
{
    QStringList list;
    for (const Step &s : steps)
        list << s.label + QLatin1Char('[') + s.start.toString(Qt::ISODate) + QLatin1Char(',') +
                    s.end.toString(Qt::ISODate) + QLatin1Char(')');
    return list;
}

// Builds an hour-long event on account 1 and client 1. An empty rule means a single occurrence.
// Amounts go in as already converted, since CollectPlannerEvents gets no rate; a transfer needs
// its source and target set afterwards.
PlannerEvent plannerEvent(int type, const QDateTime &start, const QString &rule, const QDate &reminder,
                          double in, double out)
{
    PlannerEvent e;
    e.type = type;
    e.timing = sched::EventTiming{start, start.addSecs(3600), false, rule};
    // Works as a lower bound: occurrences before this day are not counted, whatever range is asked
    // for.
    e.reminderDay = reminder;
    e.in = in;
    e.out = out;
    e.account = 1;
    e.client = 1;
    return e;
}

} // namespace

// Operations of the fixture (USD = currency 2 at 2): account 1 opens with
// 1000, account 3 sits beside it in folder 2.
//   2023-12-31  +7          before every step: opening balance only
//   2024-01-10  +100 RUR    article 40 (before d1, inside January)
//   2024-01-20  -30 USD     article 41 (= -60)
//   2024-02-05  +50 USD     article 40, planned (= +100)
//   2024-02-10  transfer 20 from account 1 to account 3
//   2024-03-01  -10 RUR     a debt article (service code 1), at midnight
//   2024-03-31  +5 RUR      article 40, March's last minute (after d2)
//   2024-04-01  +1000 RUR   midnight after March: no step holds it
class TestChartRules : public QObject {
    Q_OBJECT
private:
    // QtTest calls init() and cleanup() around every test function and every data row, so each
    // starts with a fresh database and may add or change rows freely.
    std::unique_ptr<MainFixture> f;

    // The period starts and ends in mid-month on purpose. Income and expense still cover the whole
    // of January to March, while the closing balance stops at 10 March, so the two can be told
    // apart. Options left untouched mean: no transfers, no planned operations, no events, debts
    // counted, rate 1 and no filter.
    RunOptions monthly() const
    {
        RunOptions o;
        o.d1 = QDate(2024, 1, 15);
        o.d2 = QDate(2024, 3, 10);
        o.grouping = Grouping::Monthly;
        return o;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        f->setRate(2, 2);
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 1000 WHERE \"ID\" = 1"));
        f->addAccount(3, QStringLiteral("Второй"), false, 2, 1, 0);
        f->addArticle(40, false, 2);
        f->addArticle(41, false, 3);
        f->addArticle(42, false, 5);
        // The "no debts" case rests on this mark: without it the 10 of 1 March would stay in the
        // expenses.
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"SysTag1\" = 1 WHERE \"ID_NOP\" = 42"));
        f->addOperation(1, 7, 0, 1, chartAt(2023, 12, 31), 0, 40);
        f->addOperation(1, 100, 0, 1, chartAt(2024, 1, 10), 0, 40);
        f->addOperation(1, 0, 30, 2, chartAt(2024, 1, 20), 0, 41);
        f->addOperation(1, 50, 0, 2, chartAt(2024, 2, 5), 1, 40);
        // Both halves must exist before they can be linked, because each row's IsMove holds the
        // key of the other.
        const qint64 out = f->addOperation(1, 0, 20, 1, chartAt(2024, 2, 10), 0, 4);
        const qint64 in = f->addOperation(3, 20, 0, 1, chartAt(2024, 2, 10), 0, 4);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {in, out});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {out, in});
        // The empty planned mark counts as actual: this 10 is in the March expense even when
        // planned operations are left out.
        f->addOperation(1, 0, 10, 1, chartAt(2024, 3, 1, 0, 0), QVariant(), 42);
        f->addOperation(1, 5, 0, 1, chartAt(2024, 3, 31, 23, 59), 0, 40);
        f->addOperation(1, 1000, 0, 1, chartAt(2024, 4, 1, 0, 0), 0, 40);
    }
    void cleanup() { f.reset(); }

    void steps_data()
    {
        QTest::addColumn<Grouping>("grouping");
        QTest::addColumn<QDate>("d1");
        QTest::addColumn<QDate>("d2");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("monthly, 15th to 10th: three whole months")
            << Grouping::Monthly << QDate(2024, 1, 15) << QDate(2024, 3, 10)
            << QStringList{"01.2024[2024-01-01,2024-02-01)", "02.2024[2024-02-01,2024-03-01)",
                           "03.2024[2024-03-01,2024-04-01)"};
        // The last day, 18 March, is itself a Monday, so it opens a step of its own that runs a
        // full week past the period.
        QTest::newRow("weekly from a Sunday: the Monday before")
            << Grouping::Weekly << QDate(2024, 3, 10) << QDate(2024, 3, 18)
            << QStringList{"04.03.2024[2024-03-04,2024-03-11)", "11.03.2024[2024-03-11,2024-03-18)",
                           "18.03.2024[2024-03-18,2024-03-25)"};
        QTest::newRow("one day") << Grouping::Daily << QDate(2024, 5, 5) << QDate(2024, 5, 5)
                                 << QStringList{"05.05.2024[2024-05-05,2024-05-06)"};
        // A single day is enough to bring in a whole step: 1 April adds all of the second quarter.
        QTest::newRow("quarters") << Grouping::Quarterly << QDate(2024, 2, 10) << QDate(2024, 4, 1)
                                  << QStringList{"I кв.2024г.[2024-01-01,2024-04-01)",
                                                 "II кв.2024г.[2024-04-01,2024-07-01)"};
        QTest::newRow("years") << Grouping::Yearly << QDate(2023, 6, 1) << QDate(2024, 1, 1)
                               << QStringList{"2023г.[2023-01-01,2024-01-01)",
                                              "2024г.[2024-01-01,2025-01-01)"};
        // BuildSteps answers a reversed period with an empty list, whereas Run throws, as
        // reversedPeriod() checks.
        QTest::newRow("reversed") << Grouping::Daily << QDate(2024, 5, 5) << QDate(2024, 5, 4)
                                  << QStringList{};
    }
    void steps()
    {
        QFETCH(Grouping, grouping);
        QFETCH(QDate, d1);
        QFETCH(QDate, d2);
        QFETCH(QStringList, expected);
        QCOMPARE(labels(BuildSteps(grouping, d1, d2)), expected);
    }

    void namedPeriods()
    {
        // Stored end days are inclusive, so 29 February becomes the exclusive bound 1 March. The
        // third period has Participation 0 and yields no step.
        f->exec(QStringLiteral("INSERT INTO \"Period\" (\"Period_Name\", \"Period_D1\", \"Period_D2\", "
                               "\"Participation\") VALUES ('Зима', '2024-01-01', '2024-02-29', 1), "
                               "('Отпуск', '2024-02-01', '2024-02-10', 1), ('Мимо', '2023-01-01', "
                               "'2023-01-31', 0)"));
        RunOptions o = monthly();
        o.grouping = Grouping::Manual;
        o.periods = LoadNamedPeriods(f->database());
        // Named periods are not clipped to d1 and d2: the first starts on 1 January although d1 is
        // the 15th. They may also overlap.
        QCOMPARE(labels(BuildSteps(o.grouping, o.d1, o.d2, o.periods)),
                 (QStringList{"Зима[2024-01-01,2024-03-01)", "Отпуск[2024-02-01,2024-02-11)"}));
        o.transfers = true;
        const RunResult r = Run(f->database(), o);
        // Each period counts on its own days: the transfer falls into both.
        QCOMPARE(r.income, (std::vector<double>{120, 20}));
        // First period: 60 for the dollar expense plus the transfer's 20 make 80. The second ends
        // on 10 February, the day of the transfer, and still includes it.
        QCOMPARE(r.expense, (std::vector<double>{80, 20}));
        // One point at each period's start, 1 January and 1 February, then the closing balance at
        // d2. Overlapping periods therefore do not add up twice in the balance.
        QCOMPARE(r.balance, (std::vector<double>{1007, 1047, 1037}));
    }

    void sums_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<std::vector<double>>("income");
        QTest::addColumn<std::vector<double>>("expense");
        QTest::newRow("defaults") << "" << std::vector<double>{100, 0, 5} << std::vector<double>{60, 0, 10};
        QTest::newRow("transfers") << "transfers" << std::vector<double>{100, 20, 5}
                                   << std::vector<double>{60, 20, 10};
        // The planned 50 dollars of February count at rate 2, hence 100.
        QTest::newRow("planned") << "planned" << std::vector<double>{100, 100, 5}
                                 << std::vector<double>{60, 0, 10};
        QTest::newRow("no debts") << "debts" << std::vector<double>{100, 0, 5}
                                  << std::vector<double>{60, 0, 0};
        // The rate divides every amount: 100, 60, 5 and 10 become 50, 30, 2.5 and 5.
        QTest::newRow("rate 2") << "rate" << std::vector<double>{50, 0, 2.5} << std::vector<double>{30, 0, 5};
        // Filtered to one account, a transfer shows one side: the 20 leaves account 1 as an
        // expense, and its income belongs to account 3.
        QTest::newRow("account 1 with transfers")
            << "account" << std::vector<double>{100, 0, 5} << std::vector<double>{60, 20, 10};
        QTest::newRow("an unknown client: nothing")
            << "client" << std::vector<double>{0, 0, 0} << std::vector<double>{0, 0, 0};
    }
    void sums()
    {
        QFETCH(QString, option);
        QFETCH(std::vector<double>, income);
        QFETCH(std::vector<double>, expense);
        // An option name that matches no branch, such as the empty one of the first row, leaves
        // the defaults in force.
        RunOptions o = monthly();
        if (option == QLatin1String("transfers"))
            o.transfers = true;
        else if (option == QLatin1String("planned"))
            o.planned = true;
        else if (option == QLatin1String("debts"))
            o.debts = false;
        else if (option == QLatin1String("rate"))
            o.rate = 2;
        else if (option == QLatin1String("account")) {
            o.accountId = 1;
            o.transfers = true;
        } else if (option == QLatin1String("client"))
            o.clientId = 99;
        const RunResult r = Run(f->database(), o);
        QCOMPARE(r.income, income);
        QCOMPARE(r.expense, expense);
        // Steps come from the period alone, so even a filter that matches nothing leaves three
        // steps, filled with zeros.
        QCOMPARE(r.steps.size(), size_t(3));
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(r.profit[i], income[i] - expense[i]);
        double in = 0, out = 0;
        for (size_t i = 0; i < 3; ++i) {
            in += income[i];
            out += expense[i];
        }
        QCOMPARE(r.totalIn, in);
        QCOMPARE(r.totalOut, out);
        QVERIFY(!r.articleFiltered);
        QVERIFY(r.articleNet.empty());
    }

    void balance()
    {
        RunOptions o = monthly();
        RunResult r = Run(f->database(), o);
        // One point per step start and the closing balance at 10 March.
        QCOMPARE(r.balance, (std::vector<double>{1007, 1047, 1047, 1037}));
        QCOMPARE(r.closingLabel, QStringLiteral("10.03.2024"));
        o.planned = true;
        r = Run(f->database(), o);
        // The planned 100 of 5 February first shows at the start of March: 1047 + 100 = 1147, then
        // 1137 after the 10.
        QCOMPARE(r.balance, (std::vector<double>{1007, 1047, 1147, 1137}));
        o.accountId = 3;
        o.rate = 2;
        r = Run(f->database(), o);
        // Account 3 opens at zero and receives 20 in February, which is 10 at rate 2.
        QCOMPARE(r.balance, (std::vector<double>{0, 0, 10, 10}));
    }

    // A short period late in a long book reads its own days: the balance
    // before it comes from the sums the file keeps, not from every older
    // operation (counted in the engine's own steps, which do not depend on
    // the machine).
    void shortPeriodReadsNoOlderOperations()
    {
        const auto engineSteps = [this](const RunOptions &o, double &closing) {
            int steps = 0;
            // With an interval of 1 SQLite calls back for about every instruction of its virtual
            // machine. The callback must return 0, since any other value interrupts the query; the
            // comma expression counts and then yields that 0.
            sqlite3_progress_handler(
                f->database().handle(), 1, [](void *count) { return ++*static_cast<int *>(count), 0; },
                &steps);
            closing = Run(f->database(), o).balance.back();
            // The handler points at the local counter, so it has to be removed before the lambda
            // returns.
            sqlite3_progress_handler(f->database().handle(), 0, nullptr, nullptr);
            return steps;
        };
        RunOptions o;
        o.d1 = o.d2 = QDate(2024, 3, 10);
        o.grouping = Grouping::Daily;
        double closing = 0;
        // Measured before the older rows go in, as the baseline for the second count.
        const int alone = engineSteps(o, closing);
        QCOMPARE(closing, 1037.0);
        // 3,000 older operations of account 1 in 2010: 1.00 in each, 0.50 in
        // dollars out of each tenth.
        f->exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO \"NOpM\" (\"Schet\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"DATE_M\", "
            "\"PLAN_IND\", \"ID_NOP\") SELECT 1, CASE WHEN i % 10 THEN 1 ELSE 0 END, CASE WHEN i % 10 "
            "THEN 0 ELSE 0.5 END, CASE WHEN i % 10 THEN 1 ELSE 2 END, 1, "
            "'2010-05-' || printf('%02d', 1 + i % 28) || ' 12:00:00', 0, 40 FROM n"));
        const int withOlder = engineSteps(o, closing);
        // Of the 3,000 rows 2,700 bring in 1.00 each, and 300 take out 0.50 dollars, worth 1.00
        // each at the rate of 2 set in init(). The Curs of 1 stored in those rows does not enter
        // the figure.
        QCOMPARE(closing, 1037.0 + 2700 - 300);
        // Visiting 3,000 rows would cost at least one instruction each, so a scan of the older
        // operations cannot stay under this limit.
        QVERIFY2(withOlder - alone < 3000, qPrintable(QStringLiteral("%1 engine steps more for 3,000 older "
                                                                     "operations")
                                                          .arg(withOlder - alone)));
        // Planned rows are not in the kept sums: with them the rows are read,
        // and the figure is the same.
        o.planned = true;
        // The extra 100 is the planned 50 dollars of 5 February.
        QCOMPARE(Run(f->database(), o).balance.back(), 1037.0 + 2700 - 300 + 100);
    }

    void articleSums()
    {
        RunOptions o = monthly();
        o.articleId = 2; // the income folder: article 40
        o.planned = true;
        // Lines come back in the order asked for, and the folder filter does not restrict them: 41
        // lies outside folder 2 and still has its line.
        o.listedArticles = {41, 40, 999}; // 999 was deleted: a zero line
        const RunResult r = Run(f->database(), o);
        QVERIFY(r.articleFiltered);
        QCOMPARE(r.articleIncome, (std::vector<double>{100, 100, 5}));
        QCOMPARE(r.articleExpense, (std::vector<double>{0, 0, 0}));
        QCOMPARE(r.articleNet, (std::vector<double>{100, 100, 5}));
        QCOMPARE(r.articleLines.size(), size_t(3));
        // The line of an expense article is positive: 30 dollars out in January reads as 60, not
        // -60.
        QCOMPARE(r.articleLines[0], (std::vector<double>{60, 0, 0}));
        QCOMPARE(r.articleLines[1], (std::vector<double>{100, 100, 5}));
        QCOMPARE(r.articleLines[2], (std::vector<double>{0, 0, 0}));
        // The root folder is no filter.
        o.articleId = 1;
        QVERIFY(!Run(f->database(), o).articleFiltered);
    }

    void reversedPeriod()
    {
        RunOptions o = monthly();
        o.d2 = o.d1.addDays(-1);
        QVERIFY_THROWS_EXCEPTION(InvalidRange, Run(f->database(), o));
    }

    void plannerEvents()
    {
        // A monthly payment of 100 at rate 2 with its reminder on 1 March:
        // the January and February occurrences are past.
        const PlannerEvent monthlyPay =
            plannerEvent(1, chartAt(2024, 1, 15), QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=15"),
                         QDate(2024, 3, 1), 0, 200);
        // A single payment at midnight on 1 February: it opens February.
        const PlannerEvent atMidnight =
            plannerEvent(1, chartAt(2024, 2, 1, 0, 0), QString(), QDate(2024, 1, 1), 30, 0);
        EventConditions all;
        // The range ends on the very day the reminder begins, so the occurrences of 15 January and
        // 15 February are both too early.
        QCOMPARE(CollectPlannerEvents({monthlyPay}, QDate(2024, 1, 1), QDate(2024, 3, 1), all).out, 0.0);
        QCOMPARE(CollectPlannerEvents({monthlyPay}, QDate(2024, 3, 1), QDate(2024, 4, 1), all).out, 200.0);
        // A null start leaves the range open at the front, and the reminder day alone sets the
        // limit: 15 March, 15 April and 15 May give 3 * 200.
        QCOMPARE(CollectPlannerEvents({monthlyPay}, QDate(), QDate(2024, 6, 1), all).out, 600.0);
        QCOMPARE(CollectPlannerEvents({atMidnight}, QDate(2024, 1, 1), QDate(2024, 2, 1), all).in, 0.0);
        QCOMPARE(CollectPlannerEvents({atMidnight}, QDate(2024, 2, 1), QDate(2024, 3, 1), all).in, 30.0);

        // A weekly transfer of 50 between two accounts of the filtered folder
        // counts on both sides, and only with transfers counted.
        PlannerEvent transfer = plannerEvent(2, chartAt(2024, 3, 4), QStringLiteral("RRULE:FREQ=WEEKLY"),
                                             QDate(2024, 3, 1), 50, 0);
        transfer.source = 1;
        transfer.target = 3;
        EventConditions folder;
        // Income is matched against the target account and expense against the source, each
        // through its own filter.
        folder.inAccount = folder.outAccount = IdFilter{true, {1, 3}};
        Sums s = CollectPlannerEvents({transfer}, QDate(2024, 3, 1), QDate(2024, 3, 31), folder);
        QCOMPARE(s.in, 0.0);
        folder.countTransfers = true;
        s = CollectPlannerEvents({transfer}, QDate(2024, 3, 1), QDate(2024, 3, 31), folder);
        // Mondays 4, 11, 18 and 25 March make four occurrences of 50. The amount is given once, as
        // income, and counts for both sides.
        QCOMPARE(s.in, 200.0);
        QCOMPARE(s.out, 200.0);
        // The target, account 3, no longer passes, so the income side drops to nothing while the
        // source keeps its 200.
        folder.inAccount = IdFilter{true, {2}};
        s = CollectPlannerEvents({transfer}, QDate(2024, 3, 1), QDate(2024, 3, 31), folder);
        QCOMPARE(s.in, 0.0);
        QCOMPARE(s.out, 200.0);

        // In a run: the monthly payment lowers March and the balance after it.
        RunOptions o = monthly();
        // Moved from the 10th so that the payment of 15 March falls before the closing balance:
        // 1037 - 200 = 837, and the March expense is 10 + 200.
        o.d2 = QDate(2024, 3, 20);
        o.events = true;
        o.plannerEvents = {monthlyPay};
        const RunResult r = Run(f->database(), o);
        QCOMPARE(r.expense, (std::vector<double>{60, 0, 210}));
        QCOMPARE(r.balance, (std::vector<double>{1007, 1047, 1047, 837}));
    }

    void loadPlannerEvents()
    {
        // Payments and transfers with a reminder; a plain event, and a
        // payment without a reminder, never count. Amounts at today's rate.
        const QString insert = QStringLiteral(
            "INSERT INTO \"tblScheduler\" (\"Type\", \"Start\", \"Finish\", \"Options\", \"MyReminder\", "
            "\"MyReminderTime\", \"MyType\", \"MyCurrency\", \"MyIN\", \"MyOUT\", \"MyShcet\", \"MyClient\") "
            "VALUES (0, ?, ?, 0, ?, ?, ?, 2, 0, 10, 1, 1)");
        f->exec(insert, {chartAt(2024, 5, 1), chartAt(2024, 5, 1, 11), 1, chartAt(2024, 4, 1), 1});
        f->exec(insert, {chartAt(2024, 5, 2), chartAt(2024, 5, 2, 11), 0, chartAt(2024, 4, 1), 1});
        f->exec(insert, {chartAt(2024, 5, 3), chartAt(2024, 5, 3, 11), 1, chartAt(2024, 4, 1), 0});
        // The rate comes from the callback, not from the fixture's rate of 2: 10 at 3.0 gives the
        // 30 expected below.
        const auto events =
            LoadPlannerEvents(f->database(), [](int currency) { return currency == 2 ? 3.0 : 1.0; });
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0].out, 30.0);
        QCOMPARE(events[0].reminderDay, QDate(2024, 4, 1));
    }

    void forecast()
    {
        // An exact parabola over date numbers near 45,000 comes back exactly.
        auto y = [](double x) { return 0.5 * (x - 45010) * (x - 45010) - 3 * (x - 45010) + 7; };
        std::vector<double> xs, ys;
        for (int k = 0; k < 10; ++k) {
            xs.push_back(45000 + 7 * k);
            ys.push_back(y(xs.back()));
        }
        const auto fit = FitParabola(xs, ys);
        QVERIFY(fit);
        // A sampled point, one between samples and one well past them. Powers of such date numbers
        // are huge: 45,000 to the fourth is about 4e18, beyond the 9e15 up to which a double holds
        // every integer, so a fit summing raw powers would risk missing this tolerance.
        for (const double x : {45000.0, 45033.0, 45100.0})
            QVERIFY2(std::abs(fit->at(x) - y(x)) < 1e-6, qPrintable(QString::number(fit->at(x) - y(x))));
        // Two points (or one x repeated) fix no parabola.
        QVERIFY(!FitParabola({45000, 45007}, {1, 2}));
        // Three points, but two distinct x values, which leave the curve undetermined. The next
        // check passes lists of unequal length, which gives no fit either.
        QVERIFY(!FitParabola({45000, 45000, 45007}, {1, 2, 3}));
        QVERIFY(!FitParabola({45000, 45007, 45014}, {1, 2}));
        QCOMPARE(ForecastTitle(QStringLiteral("Еда"), false), QStringLiteral("<прогноз не возможен> - Еда"));

        // Weekly steps, 12 ahead: up to 84 days past the last step start;
        // the points past the period end carry their dates.
        const QDate first(2024, 1, 1);
        const QDate last(2024, 3, 1);
        const auto points = ForecastPoints(*fit, first, QDate(2024, 3, 10), last, 12, 7);
        QVERIFY(!points.empty());
        QCOMPARE(points.front().date, first);
        // 12 steps of 7 days from 1 March reach 24 May. That day is excluded, and the last point
        // must lie within one step of it, from 17 May on.
        QVERIFY(points.back().date < last.addDays(84));
        QVERIFY(points.back().date >= last.addDays(84 - 7));
        for (const ForecastPoint &p : points)
            QCOMPARE(p.label,
                     p.date > QDate(2024, 3, 10) ? p.date.toString(QStringLiteral("dd.MM.yy")) : QString());
    }
};

LEDGORA_TEST(TestChartRules)
#include "tst_chartrules.moc"
