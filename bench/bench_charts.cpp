// The charts' period run on 1,000,000 operations over 20 years: a monthly
// run (240 steps) with the article filter, three listed articles and the
// balance series, printed beside the same step sums taken by one grouped
// SQL statement (income and expense per month, nothing else). Then the
// command "Рассчитать" of the main window's charts tab over the same 20
// years by week (1,044 steps), drawn on the profit page, beside the weekly
// grouped statement, with the memory it took. Target: the run under 1 s.
// Last "Рассчитать" for one month on the page "Расходы - анализ средних"
// (a pie of some 260 articles and their table), beside the averages'
// statement read bare. Target: under 100 ms.
// Pass a number of operations to change the size.
#include "ChartRules.h"
#include "JournalBenchData.h"
#include "Main.h"
#include "MainCharts.h"

#include "BareRead.h"
#include "ChartPies.h"
#include "MainActions.h"

#include <QAction>
#include <QChartView>
#include <QElapsedTimer>
#include <QPieSeries>
#include <QTabWidget>

namespace {

// Income and expense per step, grouped by the engine; `step` is the SQL of
// a step's key over "Nopm"."DATE_M".
double groupedMs(db::Database &database, const QString &step, const QDate &first, const QDate &last)
{
    QElapsedTimer t;
    t.start();
    db::Statement s(database, QStringLiteral(R"(SELECT %1,
       TOTAL("Nopm"."IN" * "CurCurs"."CurCurs"), TOTAL("Nopm"."OUT" * "CurCurs"."CurCurs")
FROM "NOpM" AS "Nopm" INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID")
   INNER JOIN "NOp" AS "Nop" ON ("Nopm"."ID_NOP" = "Nop"."ID_NOP")
WHERE "Nopm"."DATE_M" >= ?1 AND "Nopm"."DATE_M" < ?2 AND IFNULL("Nopm"."IsMove", 0) = 0
   AND IFNULL("Nopm"."PLAN_IND", 0) <> 1
GROUP BY 1)")
                                  .arg(step));
    s.bind(1, first);
    s.bind(2, last.addDays(1));
    while (s.step())
        ;
    return double(t.nsecsElapsed()) / 1e6;
}

// The engine's monthly run beside one grouped statement over the same months.
void benchMonthlyRun(const QString &folder, const QDate &first, const QDate &last)
{
    auto database = std::make_unique<db::Database>(folder, datastore::dataFolderCatalogue());

    charts::RunOptions o;
    o.d1 = first;
    o.d2 = last;
    o.grouping = charts::Grouping::Monthly;
    o.articleId = benchdata::ExpenseFolderFirst;
    o.listedArticles = {benchdata::IncomeArticleFirst, benchdata::ExpenseArticleFirst,
                        benchdata::ExpenseFolderFirst + 1};
    std::vector<double> runs;
    size_t steps = 0;
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const charts::RunResult r = charts::Run(*database, o);
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        steps = r.steps.size();
        total = r.totalOut;
    }

    // The reference: income and expense per month in one statement.
    std::vector<double> grouped;
    double reference = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        db::Statement s(*database, QStringLiteral(
                                       R"(SELECT substr("Nopm"."DATE_M", 1, 7),
   TOTAL("Nopm"."IN" * "CurCurs"."CurCurs"), TOTAL("Nopm"."OUT" * "CurCurs"."CurCurs")
FROM "NOpM" AS "Nopm" INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID")
   INNER JOIN "NOp" AS "Nop" ON ("Nopm"."ID_NOP" = "Nop"."ID_NOP")
WHERE "Nopm"."DATE_M" >= ?1 AND "Nopm"."DATE_M" < ?2 AND IFNULL("Nopm"."IsMove", 0) = 0
   AND IFNULL("Nopm"."PLAN_IND", 0) <> 1
GROUP BY 1)"));
        s.bind(1, first);
        s.bind(2, last.addDays(1));
        reference = 0;
        while (s.step())
            reference += s.real(2);
        grouped.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "monthly run, %zu steps, article filter, 3 article lines, balances: median %.0f ms (min %.0f)\n",
        steps, benchdata::median(runs), benchdata::minimum(runs));
    std::printf("the same months' income and expense as one grouped statement: median %.0f ms (min %.0f)\n",
                benchdata::median(grouped), benchdata::minimum(grouped));
    std::printf("expense over the run %.2f, by the grouped statement %.2f\n", total, reference);
    database.reset();
}

// The main window over the book, shown, its period set.
struct ChartsWindow {
    ChartsWindow(const QString &folder, const QString &root, const QDate &first, const QDate &last)
    {
        benchdata::openBook(dm, folder);
        window = std::make_unique<TfmMain>(
            dm, MainOptions{false, false, QDir(root).filePath(QStringLiteral("home.ini"))});
        window->resize(1280, 800);
        window->show();
        benchdata::settle();
        tab = window->findChild<MainCharts *>();
        if (!tab)
            throw std::runtime_error("no charts tab");
        window->view().DateEdit1 = first;
        window->view().DateEdit2 = last;
    }

    TDM dm;
    std::unique_ptr<TfmMain> window;
    MainCharts *tab = nullptr;
};

void benchWeeklyInWindow(const QString &folder, const QString &root, const QDate &first, const QDate &last)
{
    // "Рассчитать" in the window, 20 years by week, on the profit page.
    ChartsWindow w(folder, root, first, last);
    TDM &dm = w.dm;
    MainCharts *tab = w.tab;
    tab->setGrouping(charts::Grouping::Weekly);
    tab->PageControl2->setCurrentWidget(tab->TabSheet7);
    std::vector<double> weekly, weeklyGrouped;
    double rssGrowth = 0;
    for (int i = 0; i < 3; ++i) {
        const double before = benchdata::residentMb();
        QElapsedTimer t;
        t.start();
        tab->RunDiagrammExecute();
        tab->Chart->grab(); // drawn, as the page in front is
        benchdata::settle();
        weekly.push_back(double(t.nsecsElapsed()) / 1e6);
        rssGrowth = std::max(rssGrowth, benchdata::residentMb() - before);
        weeklyGrouped.push_back(
            groupedMs(dm.database(), QStringLiteral("strftime('%Y-%W', \"Nopm\".\"DATE_M\")"), first, last));
    }
    std::printf("\"Рассчитать\" by week in the window, %zu steps, drawn: median %.0f ms (min %.0f), "
                "memory +%.0f MB, resident %.0f MB\n",
                tab->lastRun().steps.size(), benchdata::median(weekly), benchdata::minimum(weekly), rssGrowth,
                benchdata::residentMb());
    std::printf("the same weeks' income and expense as one grouped statement: median %.0f ms; "
                "ratio %.1fx (target: the run under 1000 ms)\n",
                benchdata::median(weeklyGrouped),
                benchdata::median(weekly) / benchdata::median(weeklyGrouped));
}

// The averages of expense for the last month of the book: "Рассчитать"
// clicked with their page in front, until the pie is drawn.
void benchAveragesInWindow(const QString &folder, const QString &root, const QDate &last)
{
    const QDate first(last.year(), last.month(), 1);
    ChartsWindow w(folder, root, first, last);
    TDM &dm = w.dm;
    MainCharts *tab = w.tab;
    TfmMain &window = *w.window;
    for (int i = 0; i < window.PageControl1->count(); ++i)
        if (window.PageControl1->tabText(i).trimmed() == QStringLiteral("Диаграммы"))
            window.PageControl1->setCurrentIndex(i);
    tab->PageControl2->setCurrentWidget(tab->tabMidleAnaliseOUT);
    benchdata::settle();
    QAction *run = window.actions().action(QStringLiteral("RunDiagramm"));
    QChartView *pie = tab->pies()->DBChart6;
    if (!pie->isVisible())
        throw std::runtime_error("the averages pie is not in sight");
    std::vector<double> clicks, bare;
    int rows = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        run->trigger();
        benchdata::settle(); // the page in front repaints
        clicks.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        rows = benchdata::bareRows(
            dm.database(), QStringLiteral(R"(SELECT Nop."DESCR", TOTAL(Nopm."IN" * M."CurCurs") AS "SUM_IN",
   TOTAL(Nopm."OUT" * M."CurCurs") AS "SUM_OUT", Nop."ID_NOP", Nop_parent."DESCR"
FROM "NOpM" Nopm INNER JOIN "NOp" Nop ON (Nopm."ID_NOP" = Nop."ID_NOP")
   INNER JOIN "Money" M ON (Nopm."Valuta" = M."ID")
   LEFT OUTER JOIN "NOp" Nop_parent ON (Nop."ID_PARENT" = Nop_parent."ID_NOP")
WHERE Nopm."DATE_M" >= :D1 AND Nopm."DATE_M" < :D2 AND IFNULL(Nopm."IsMove", 0) = 0
   AND IFNULL(Nopm."PLAN_IND", 0) <> 1
GROUP BY Nop."ID_NOP", Nop."DESCR", Nop_parent."DESCR" ORDER BY "SUM_OUT" DESC)"),
            {{QStringLiteral("D1"), first}, {QStringLiteral("D2"), last.addDays(1)}});
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const auto *series = pie->chart()->series().value(0);
    std::printf("\"Рассчитать\" on \"Расходы - анализ средних\" for %s in the window, %d slices, drawn: "
                "median %.0f ms (min %.0f)\n",
                qPrintable(first.toString(QStringLiteral("MM.yyyy"))),
                series ? int(static_cast<const QPieSeries *>(series)->count()) : 0, benchdata::median(clicks),
                benchdata::minimum(clicks));
    std::printf("the month's averages statement read bare, %d articles: median %.1f ms; ratio %.0fx "
                "(target: the click under 100 ms)\n",
                rows, benchdata::median(bare), benchdata::median(clicks) / benchdata::median(bare));
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv, [argc, argv](QApplication &, const QString &root) {
        const int operations = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
        const QString folder = QDir(root).filePath(QStringLiteral("data"));
        const QDate first(2005, 1, 1);
        const QDate last(2024, 12, 31);
        benchdata::printGenerated(benchdata::generateJournal(folder, {operations, first, last, 42}));
        benchMonthlyRun(folder, first, last);

        benchWeeklyInWindow(folder, root, first, last);
        benchAveragesInWindow(folder, root, last);
        return 0;
    });
}
