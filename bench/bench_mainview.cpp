// The main window's period change on a data folder of 1,000,000 operations
// over 20 years: the real data module connected, TfmMain built offscreen and
// shown, then the period set to one month through the period menu's month
// item (SetPeriod) for 15 different months. Each change is timed with the
// repaint that follows it, then taken apart: the journal's reload (Query1)
// and the account panel's recompute (RecalcAccountInfo), each beside the
// same SQL run bare on the engine (the journal's SELECT with the month's
// bounds, every row stepped and read; the panel's sums). Once with every
// account in the journal, once with the account the settings row filters
// by default. The generated folder lives in a temporary folder removed at
// the end.
//
// Flags: --runs N (months per case, default 15), --profile (only the
// period changes of the first case, in a loop, for a profiler).
#include "AccountPanelRules.h"
#include "BareRead.h"
#include "DataModule.h"
#include "JournalBenchData.h"
#include "Main.h"
#include "MainFilterRules.h"
#include "MainFilterStrip.h"
#include "MainPeriodFilters.h"
#include "MainPeriodRules.h"
#include "SQLModule.h"
#include "Servis.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>

using namespace benchdata;

namespace {

constexpr int OperationCount = 1'000'000;
constexpr double TargetMs = 100.0;

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The account panel's figures on the engine alone: the opening remainders
// and the three sums of actual operations (every date, before the day after
// the end, before the start), the statements the panel's rules run.
double barePanel(db::Database &database, const QString &accountCondition, const QString &remainderCondition,
                 const QDate &start, const QDate &end)
{
    double total = 0;
    {
        db::Statement q(database,
                        QStringLiteral("SELECT TOTAL(S.\"Remainder\" * M.\"CurCurs\") FROM \"Money\" M "
                                       "JOIN \"Schet\" S ON S.\"Remainder_Curr\" = M.\"ID\" WHERE %1")
                            .arg(remainderCondition));
        q.step();
        total += q.real(0);
    }
    const QString sums =
        QStringLiteral("SELECT TOTAL(N.\"IN\" * M.\"CurCurs\"), TOTAL(N.\"OUT\" * M.\"CurCurs\") "
                       "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                       "JOIN \"Schet\" S ON N.\"Schet\" = S.\"ID\" "
                       "WHERE IFNULL(N.\"PLAN_IND\", 0) <> 1 AND %1 AND (:All = 1 OR N.\"DATE_M\" < :D)")
            .arg(accountCondition);
    const QDateTime bounds[] = {QDateTime(), QDateTime(end.addDays(1), QTime(0, 0)),
                                QDateTime(start, QTime(0, 0))};
    for (const QDateTime &before : bounds) {
        db::Statement q(database, sums);
        q.bind(QStringLiteral("All"), before.isValid() ? 0 : 1);
        q.bind(QStringLiteral("D"), before.isValid() ? QVariant(before) : QVariant());
        q.step();
        total += q.real(0) - q.real(1);
    }
    return total;
}

// The months of the runs: one per year from 2006 on, the month moving on
// by five each time, so neither the year nor the month repeats a pattern.
QList<QPair<int, int>> monthsOfRuns(int runs)
{
    QList<QPair<int, int>> months;
    for (int i = 0; i < runs; ++i)
        months.append({2006 + i % 19, 1 + (i * 5 + 2) % 12});
    return months;
}

struct CaseFigures {
    std::vector<double> change, setPeriod, paint, journal, panel, bareJournal, barePanel;
    std::vector<int> rows;
};

CaseFigures runCase(TfmMain &window, TDM &dm, int runs, bool verbose)
{
    CaseFigures f;
    db::Database &database = dm.database();
    const int accountFilter = window.view().accountFilterId;
    const QString accountCondition =
        accountFilter > 0 ? mainrules::SubtreeCondition(database, mainrules::TreeKind::Account,
                                                        QStringLiteral("N.Schet"), accountFilter)
                          : QStringLiteral("1=1");
    const QString remainderCondition =
        accountFilter > 0 ? mainrules::SubtreeCondition(database, mainrules::TreeKind::Account,
                                                        QStringLiteral("S.ID"), accountFilter)
                          : QStringLiteral("1=1");
    for (const auto &[year, month] : monthsOfRuns(runs)) {
        // The month items take the year of the period start.
        window.view().DateEdit1 = QDate(year, 1, 1);
        QElapsedTimer timer;
        timer.start();
        window.filters().SetPeriod({mainrules::PeriodItem::Month, month});
        const double setPeriod = msSince(timer);
        QCoreApplication::processEvents(); // the repaint of the journal and the strip
        const double change = msSince(timer);
        const int rows = dm.Query1->recordCount();
        const QDate start = window.view().DateEdit1;
        const QDate end = window.view().DateEdit2;

        // The same change taken apart.
        timer.restart();
        dm.Query1->refresh();
        const double journal = msSince(timer);
        timer.restart();
        window.RecalcAccountInfo();
        const double panel = msSince(timer);
        timer.restart();
        const int bareRows = benchdata::bareRows(database, dm.Query1->selectSql(), dm.Query1->filterParams());
        const double bareJournalMs = msSince(timer);
        timer.restart();
        barePanel(database, accountCondition, remainderCondition, start, end);
        const double barePanelMs = msSince(timer);
        if (bareRows != rows)
            std::printf("  row counts differ: journal %d, bare %d\n", rows, bareRows);

        f.change.push_back(change);
        f.setPeriod.push_back(setPeriod);
        f.paint.push_back(change - setPeriod);
        f.journal.push_back(journal);
        f.panel.push_back(panel);
        f.bareJournal.push_back(bareJournalMs);
        f.barePanel.push_back(barePanelMs);
        f.rows.push_back(rows);
        if (verbose)
            std::printf("  %04d-%02d: %5d rows | change %7.1f ms (SetPeriod %7.1f + repaint %5.1f) | journal "
                        "reload %6.1f, account panel %6.1f | bare: journal %6.1f, panel sums %6.1f ms\n",
                        year, month, rows, change, setPeriod, change - setPeriod, journal, panel,
                        bareJournalMs, barePanelMs);
    }
    return f;
}

void printCase(const char *title, const CaseFigures &f)
{
    std::vector<double> rows(f.rows.begin(), f.rows.end());
    std::printf("%s\n", title);
    std::printf(
        "  period change (SetPeriod + repaint): median %.1f ms, min %.1f ms; journal rows median %.0f "
        "(min %.0f, max %.0f)\n",
        median(f.change), minimum(f.change), median(rows), minimum(rows),
        *std::max_element(rows.begin(), rows.end()));
    std::printf("    of it: SetPeriod %.1f ms, repaint %.1f ms (medians)\n", median(f.setPeriod),
                median(f.paint));
    std::printf("  journal reload (Query1) median %.1f ms  vs bare SELECT %.1f ms (ratio %.1f)\n",
                median(f.journal), median(f.bareJournal), median(f.journal) / median(f.bareJournal));
    std::printf("  account panel (RecalcAccountInfo) median %.1f ms  vs bare sums %.1f ms (ratio %.2f)\n",
                median(f.panel), median(f.barePanel), median(f.panel) / median(f.barePanel));
    std::printf("  bare SQL together: median %.1f ms\n", median(f.bareJournal) + median(f.barePanel));
    std::printf("  target < %.0f ms per change: %s (median %.1f ms)\n", TargetMs,
                median(f.change) < TargetMs ? "MET" : "NOT MET", median(f.change));
}

// The statements one period change starts, counted and listed.
void printStatements(TfmMain &window, TDM &dm)
{
    window.view().DateEdit1 = QDate(2015, 1, 1);
    StatementCounter counter(dm.database().handle(), true);
    window.filters().SetPeriod({mainrules::PeriodItem::Month, 3});
    QCoreApplication::processEvents();
    std::printf("  statements of one change: %d, %d of them on the operations table\n", counter.all,
                counter.operations);
    for (const std::string &text : counter.texts) {
        if (text.find("NOpM") == std::string::npos)
            continue;
        std::printf("    %.160s%s\n", text.c_str(), text.size() > 160 ? " ..." : "");
        db::Statement plan(dm.database(),
                           QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromStdString(text));
        while (plan.step())
            std::printf("      plan: %s\n", qPrintable(plan.text(3)));
    }
}

int run(QApplication &app, const QString &root)
{
    const QStringList arguments = app.arguments();
    int runs = 15;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());
    const bool profile = arguments.contains(QStringLiteral("--profile"));

    const QString folder = QDir(root).filePath(QStringLiteral("data"));
    printGenerated(generateJournal(folder, {OperationCount, QDate(2005, 1, 1), QDate(2024, 12, 31), 42}));

    // As the start-up does it: the aggregate-query module, the data module
    // connected and brought up to date, every dataset open.
    TSQLM sqlm;
    TDM dm;
    QElapsedTimer timer;
    timer.start();
    dm.connect(folder);
    dm.DataPath = folder;
    dm.UpgradeSchema();
    const double connectMs = msSince(timer);
    timer.restart();
    if (!dm.OpenAllDataSets()) {
        std::printf("the data module could not open its datasets\n");
        return 1;
    }
    const double openMs = msSince(timer);
    timer.restart();
    int result = 0;
    {
        TfmMain window(dm,
                       MainOptions{false, false, QDir(root).filePath(QStringLiteral("home/Ledgora.ini"))});
        window.show();
        QCoreApplication::processEvents();
        const double windowMs = msSince(timer);
        std::printf(
            "start: connect and upgrade %.0f ms, open datasets %.0f ms, main window built and shown %.0f "
            "ms; account panel card %s\n",
            connectMs, openMs, windowMs,
            window.filterStrip()->btnAcInfo->isChecked() ? "shown" : "hidden (the default)");
        const int defaultAccount = window.view().accountFilterId;

        // Every account: the largest journal a month can give.
        window.filters().shClearClick();
        if (profile) {
            for (int round = 0; round < 3; ++round)
                runCase(window, dm, runs, false);
            return 0;
        }
        runCase(window, dm, 2, false); // warms the page cache and the code paths
        std::printf("case 1: every account in the journal, %d months\n", runs);
        const CaseFigures all = runCase(window, dm, runs, true);
        printStatements(window, dm);

        // The account the settings row filters the journal by at start.
        window.filters().setAccountFilter(defaultAccount);
        std::printf(
            "case 2: the journal filtered by the default account %d (as the window starts), %d months\n",
            defaultAccount, runs);
        const CaseFigures one = runCase(window, dm, runs, true);

        std::printf("\n== summary (%d operations)\n", OperationCount);
        printCase("case 1, every account:", all);
        printCase("case 2, the default account:", one);
        result = 0;
    }
    dm.disconnect();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv,
                                   [](QApplication &app, const QString &root) { return run(app, root); });
}
