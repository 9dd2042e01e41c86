// The journal grid over 100,000 operations, all inside the journal's
// period: the real data module connected, JournalGrid built offscreen and
// shown, then (a) the journal (TDM::Query1) given the period and loaded,
// timed until the view's model has every row, (b) every shown cell of every
// row read through the model (which computes every row's calculated
// fields), (c) the first frame, and (d) scrolling: to the top, to the end and
// to 200 places in between, a frame rendered at each, with the statements
// the engine starts and the model's resets counted meanwhile (scrolling
// must read the rows already loaded, never load them again).
//
// Only the grid's constructor, its view and the view's model are used: the
// grid's insides may change (a tree over a grouping proxy), so the rows are
// walked as an item model, group rows and all.
#include "DataModule.h"
#include "JournalBenchData.h"
#include "JournalGrid.h"
#include "MainFilterRules.h"
#include "SQLModule.h"
#include "Servis.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

using namespace benchdata;

namespace {

constexpr int OperationCount = 100'000;
constexpr double TargetMs = 500.0;
const QDate PeriodStart(2024, 1, 1);
const QDate PeriodEnd(2024, 12, 31);

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Calls `visit` for every row without children (an operation), below
// whatever group rows the model has; answers how many there were.
template <typename Visit> int forEachLeaf(QAbstractItemModel &model, const QModelIndex &parent, Visit &&visit)
{
    while (model.canFetchMore(parent))
        model.fetchMore(parent);
    int leaves = 0;
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.hasChildren(index)) {
            leaves += forEachLeaf(model, index, visit);
        } else {
            visit(index);
            ++leaves;
        }
    }
    return leaves;
}

int leafRows(QAbstractItemModel &model)
{
    return forEachLeaf(model, QModelIndex(), [](const QModelIndex &) {});
}

bool columnShown(QAbstractItemView *view, int column)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return !table->isColumnHidden(column);
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return !tree->isColumnHidden(column);
    return true;
}

// Every shown cell of every operation as the view would ask for it.
qint64 readShownCells(QAbstractItemView *view)
{
    QAbstractItemModel &model = *view->model();
    QList<int> columns;
    for (int column = 0; column < model.columnCount(); ++column) {
        if (columnShown(view, column))
            columns << column;
    }
    qint64 characters = 0;
    forEachLeaf(model, QModelIndex(), [&](const QModelIndex &first) {
        for (int column : columns)
            characters += model.data(first.siblingAtColumn(column), Qt::DisplayRole).toString().size();
    });
    return characters;
}

// One frame of the grid as the screen would get it.
void renderFrame(JournalGrid &grid, QImage &frame)
{
    QCoreApplication::processEvents(); // pending layout and scroll updates first
    frame.fill(Qt::white);
    grid.render(&frame);
}

// Where a load's time goes: the rows read into the journal, the views
// catching up when its controls are enabled again, the events after.
struct LoadParts {
    double rows = 0;
    double catchUp = 0;
    double events = 0;
};

// The journal's filter for the period, set the way the main window's
// refresh sets it (controls quiet meanwhile, then one catch-up).
LoadParts loadPeriod(TDM &dm, const mainrules::SqlFilter &filter)
{
    db::Table &journal = *dm.Query1;
    LoadParts parts;
    QElapsedTimer timer;
    timer.start();
    {
        db::ControlsDisabler quiet(journal);
        journal.setFilter(filter.text, filter.params);
        journal.setFiltered(true);
        if (!journal.isActive())
            journal.open();
        journal.last();
        parts.rows = msSince(timer);
        timer.restart();
    }
    parts.catchUp = msSince(timer);
    timer.restart();
    QCoreApplication::processEvents();
    parts.events = msSince(timer);
    return parts;
}

// Back to no rows, so the next load starts from an empty grid.
void emptyJournal(TDM &dm)
{
    loadPeriod(dm, {QStringLiteral("ID_NOP_M = (-1)"), {}});
}

// (a)-(c) figures, one entry per measured load.
struct LoadFigures {
    std::vector<double> load, cells, first, total, totalWithCells, partRows, partCatchUp, partEvents,
        counting;
    int rows = 0;
};

// What scrolling over the loaded rows cost and what the model did meanwhile.
struct ScrollFigures {
    int resets = 0, inserts = 0, layouts = 0;
    int recordsBefore = 0;
    double toTop = 0, toEnd = 0;
    std::vector<double> jumps;
    int statements = 0, loads = 0;
    bool atEnd = false;
};

// The grid the figures are taken on, with the frame it is drawn into.
struct GridBench {
    TDM &dm;
    JournalGrid &grid;
    QAbstractItemView *view;
    QImage &frame;
};

// (a)-(c), five times from an empty grid after a run that only warms up.
LoadFigures measureLoads(GridBench &bench, const mainrules::SqlFilter &period, int loadRuns, bool profile)
{
    LoadFigures f;
    for (int run = 0; run < loadRuns + 1; ++run) {
        emptyJournal(bench.dm);
        renderFrame(bench.grid, bench.frame);
        QElapsedTimer timer;
        timer.start();
        const LoadParts parts = loadPeriod(bench.dm, period);
        QElapsedTimer countTimer;
        countTimer.start();
        f.rows = leafRows(*bench.view->model());
        const double countMs = msSince(countTimer);
        const double loadMs = msSince(timer);
        timer.restart();
        renderFrame(bench.grid, bench.frame);
        const double firstMs = msSince(timer);
        double cellsMs = 0;
        if (!profile) {
            timer.restart();
            readShownCells(bench.view);
            cellsMs = msSince(timer);
        }
        if (run == 0)
            continue;
        f.partRows.push_back(parts.rows);
        f.partCatchUp.push_back(parts.catchUp);
        f.partEvents.push_back(parts.events);
        f.counting.push_back(countMs);
        f.load.push_back(loadMs);
        f.first.push_back(firstMs);
        f.cells.push_back(cellsMs);
        f.total.push_back(loadMs + firstMs);
        f.totalWithCells.push_back(loadMs + firstMs + cellsMs);
    }
    return f;
}

// A reload of the same period (the refresh after an edit elsewhere).
std::vector<double> measureReloads(GridBench &bench)
{
    std::vector<double> reload;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        bench.dm.Query1->refresh();
        QCoreApplication::processEvents();
        leafRows(*bench.view->model());
        renderFrame(bench.grid, bench.frame);
        reload.push_back(msSince(timer));
    }
    return reload;
}

// (d) scrolling over the loaded rows; the model's signals are counted into
// the figures, which outlive the scrolling.
void measureScrolling(GridBench &bench, ScrollFigures &s)
{
    QAbstractItemView *view = bench.view;
    QAbstractItemModel *model = view->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, [&s] { ++s.resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&s] { ++s.inserts; });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, [&s] { ++s.layouts; });
    s.recordsBefore = bench.dm.Query1->recordCount();
    {
        StatementCounter counter(bench.dm.database().handle());
        QElapsedTimer timer;
        timer.start();
        view->scrollToTop();
        renderFrame(bench.grid, bench.frame);
        s.toTop = msSince(timer);
        timer.restart();
        view->scrollToBottom();
        renderFrame(bench.grid, bench.frame);
        s.toEnd = msSince(timer);
        QRandomGenerator random(3);
        QScrollBar *bar = view->verticalScrollBar();
        for (int jump = 0; jump < 200; ++jump) {
            timer.restart();
            bar->setValue(int(random.bounded(bar->maximum() + 1)));
            renderFrame(bench.grid, bench.frame);
            s.jumps.push_back(msSince(timer));
        }
        view->scrollToBottom();
        renderFrame(bench.grid, bench.frame);
        s.statements = counter.all;
        s.loads = counter.operations;
    }
    s.atEnd = view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum();
}

void printReport(TDM &dm, const LoadFigures &f, const std::vector<double> &reload, const ScrollFigures &s)
{
    std::printf("\n== journal grid, %d operations in the period %s .. %s\n", OperationCount,
                qPrintable(PeriodStart.toString(Qt::ISODate)), qPrintable(PeriodEnd.toString(Qt::ISODate)));
    std::printf("(a) load until the view's model has all %d rows: median %.1f ms, min %.1f ms\n", f.rows,
                median(f.load), minimum(f.load));
    std::printf(
        "    of it: rows read into the journal (Query1 open) %.1f ms, the model catching up when the "
        "journal's controls come back %.1f ms, events after %.1f ms, walking the model's rows %.1f ms "
        "(medians)\n",
        median(f.partRows), median(f.partCatchUp), median(f.partEvents), median(f.counting));
    std::printf("(c) first frame after the load: median %.1f ms\n", median(f.first));
    std::printf("    load + first frame: median %.1f ms, min %.1f ms (target < %.0f ms: %s)\n",
                median(f.total), minimum(f.total), TargetMs, median(f.total) < TargetMs ? "MET" : "NOT MET");
    std::printf("(b) every shown cell of every row read through the model (any calculated field not "
                "yet computed gets computed): median %.1f ms\n",
                median(f.cells));
    std::printf("    load + all calculated fields + first frame: median %.1f ms, min %.1f ms (target < %.0f "
                "ms: %s)\n",
                median(f.totalWithCells), minimum(f.totalWithCells), TargetMs,
                median(f.totalWithCells) < TargetMs ? "MET" : "NOT MET");
    std::printf("    reload of the same period (refresh) with a frame: median %.1f ms\n", median(reload));
    std::printf("(d) scroll to top + frame %.1f ms, to the end + frame %.1f ms (at the end: %s); 200 jumps: "
                "median %.2f ms, max %.2f ms per frame\n",
                s.toTop, s.toEnd, s.atEnd ? "yes" : "NO", median(s.jumps),
                *std::max_element(s.jumps.begin(), s.jumps.end()));
    std::printf("    while scrolling: %d statements started (%d on the operations table), model resets %d, "
                "rows inserted %d, layout changes %d; journal records %d -> %d: %s\n",
                s.statements, s.loads, s.resets, s.inserts, s.layouts, s.recordsBefore,
                dm.Query1->recordCount(),
                s.loads == 0 && s.resets == 0 && s.inserts == 0 && s.recordsBefore == dm.Query1->recordCount()
                    ? "no rows reloaded"
                    : "ROWS RELOADED");
}

int run(const QStringList &arguments, const QString &root)
{
    // --profile: only the loads, in a loop, for a profiler.
    const bool profile = arguments.contains(QStringLiteral("--profile"));
    const int loadRuns = profile ? 8 : 5;
    const QString folder = QDir(root).filePath(QStringLiteral("data"));
    printGenerated(generateJournal(folder, {OperationCount, PeriodStart, PeriodEnd, 7}));

    TSQLM sqlm;
    TDM dm;
    benchdata::openBook(dm, folder);
    {
        JournalGrid grid(dm);
        grid.resize(1346, 800);
        grid.show();
        QCoreApplication::processEvents();
        QAbstractItemView *view = grid.view();
        QImage frame(grid.size(), QImage::Format_ARGB32_Premultiplied);
        GridBench bench{dm, grid, view, frame};

        mainrules::JournalFilterInput input;
        input.start = PeriodStart;
        input.end = PeriodEnd;
        const mainrules::SqlFilter period = mainrules::JournalFilter(dm.database(), input);

        const LoadFigures loads = measureLoads(bench, period, loadRuns, profile);
        if (profile)
            return 0;
        if (loads.rows != OperationCount || dm.Query1->recordCount() != OperationCount)
            std::printf("rows differ: model %d, journal %d, expected %d\n", loads.rows,
                        dm.Query1->recordCount(), OperationCount);

        const std::vector<double> reload = measureReloads(bench);
        ScrollFigures scrolling;
        measureScrolling(bench, scrolling);
        printReport(dm, loads, reload, scrolling);
    }
    dm.disconnect();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(
        argc, argv, [](QApplication &app, const QString &root) { return run(app.arguments(), root); });
}
