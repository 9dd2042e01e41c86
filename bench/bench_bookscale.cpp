// Start and the everyday actions against the size of the book: generated
// data folders of 100,000 and 1,000,000 operations, each started several
// times in a fresh process (so the resident memory is the start's own), and
// in each start: the time to an idle main window, its resident memory, then
// choosing an account, changing the period, switching tabs, saving and
// deleting one operation through the journal's commands, the account
// directory, "Все по счету" and the journal over every operation of the
// book's last 100,000 rows, then the whole book's journal and the projects,
// planning (with its events journal's first showing) and budget tabs after
// it. Each figure is printed beside the same work done as bare SQL on the
// engine (the statements the action needs, every row stepped and each
// column read), and against its target.
//
// The folders are generated once into the temporary folder and kept for
// later runs (--regenerate builds them again).
// Flags: --sizes 100000,1000000  --runs N (starts per size, default 3)
//        --regenerate  --child <folder> (internal: one start)
//        --until start|period|reload|directory (with --child: stop after
//        that step, for a profiler run of one step)
//        --reloads N (with --child: the journal's reload repeated N times,
//        default 15; each figure is the median)
//        --late (only the whole book's journal and the tabs
//        after it, straight after the start)
//        --whole (the journal reads every row it selects at once, as it did
//        before it read on demand: the figures to compare with)
#include "AccountPanelRules.h"
#include "BalanceRule.h"
#include "BareRead.h"
#include "ChildFigures.h"
#include "DataModule.h"
#include "GroupingProxyModel.h"
#include "JournalBenchData.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainBudgetTab.h"
#include "MainFilterRules.h"
#include "MainLaunchers.h"
#include "MainPeriodFilters.h"
#include "MainPeriodRules.h"
#include "MainPlanner.h"
#include "OperationSums.h"
#include "ProjectsTab.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "uBudjetData.h"
#include "uProvideRules.h"
#include "uScheduler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMap>
#include <QProcess>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

using namespace benchdata;

namespace {

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// What the journal shows, read bare, plus the account panel's sums over
// the filtered accounts (every date, up to the period end, before its start).
double bareView(db::Database &database, TDM &dm, int accountFilterId, const QDate &start, const QDate &end)
{
    QElapsedTimer timer;
    timer.start();
    bareRows(database, dm.Query1->selectSql(), dm.Query1->filterParams());
    const QString accounts = accountFilterId > 0
                                 ? mainrules::SubtreeCondition(database, mainrules::TreeKind::Account,
                                                               QStringLiteral("N.Schet"), accountFilterId)
                                 : QStringLiteral("1=1");
    const QString sums =
        QStringLiteral("SELECT TOTAL(N.\"IN\" * M.\"CurCurs\"), TOTAL(N.\"OUT\" * M.\"CurCurs\") "
                       "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                       "WHERE IFNULL(N.\"PLAN_IND\", 0) <> 1 AND %1 AND (:All = 1 OR N.\"DATE_M\" < :D)")
            .arg(accounts);
    for (const QDateTime &before :
         {QDateTime(), QDateTime(end.addDays(1), QTime(0, 0)), QDateTime(start, QTime(0, 0))}) {
        db::Statement q(database, sums);
        q.bind(QStringLiteral("All"), before.isValid() ? 0 : 1);
        q.bind(QStringLiteral("D"), before.isValid() ? QVariant(before) : QVariant());
        q.step();
    }
    return msSince(timer);
}

double bareView(db::Database &database, TDM &dm, TfmMain &window)
{
    return bareView(database, dm, window.view().accountFilterId, window.view().DateEdit1,
                    window.view().DateEdit2);
}

void figure(const char *name, double value)
{
    std::printf("figure %s %.2f\n", name, value);
}

double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall time and this process's processor time since the last restart: on a
// shared machine the processor time is the steadier figure.
struct Clock {
    QElapsedTimer wall;
    double processor = 0;
    Clock()
    {
        wall.start();
        processor = processorMs();
    }
    void restart()
    {
        wall.restart();
        processor = processorMs();
    }
    // Prints "<name>" (wall) and "<name>_cpu" divided by `times`.
    void report(const char *name, int times = 1) const
    {
        figure(name, msSince(wall) / times);
        std::printf("figure %s_cpu %.2f\n", name, (processorMs() - processor) / times);
    }
};

// One start on the folder and the actions after it; prints "figure" lines.
// The data module opened on the book; with LEDGORA_BENCH_TRACE set, every
// statement that takes a millisecond or more is written out with its time.
void openDataModule(TDM &dm, const QString &folder)
{
    if (qEnvironmentVariableIsSet("LEDGORA_BENCH_TRACE")) {
        // Every statement that takes a millisecond or more, with its time.
        dm.connect(folder);
        sqlite3_trace_v2(
            dm.database().handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *, void *statement, void *nanoseconds) {
                const auto ns = *static_cast<sqlite3_int64 *>(nanoseconds);
                if (ns >= 1'000'000)
                    std::fprintf(stderr, "trace %7.1f ms  %.300s\n", ns / 1e6,
                                 sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                return 0;
            },
            nullptr);
        dm.DataPath = folder;
        dm.UpgradeSchema();
        dm.OpenAllDataSets();
    } else {
        benchdata::openBook(dm, folder);
    }
}

// What every step of a started program works on.
struct Session {
    const QStringList &arguments;
    ui::ScriptedPrompt &prompt;
    Clock &timer;
    TDM &dm;
    TfmMain &window;
    db::Database &database;
    mainrules::MainTab startTab;
};

// Brings a tab to the front as a click on it does: the window follows
// the change of its tab.
void showTab(Session &s, mainrules::MainTab tab)
{
    s.window.setActiveTab(tab);
    s.window.FilterChange(s.window.PageControl1);
    settle();
}

// The footer's sums of the whole book's journal: from the sums the file
// keeps, the same read row by row (the sums dropped inside a transaction
// that is rolled back), beside an engine aggregate over the same rows; and
// the kept sums made anew, as the upgrade of an older book does, beside the
// bare read of the rows they come from.
void footerSums(Session &s)
{
    TDM &dm = s.dm;
    db::Database &database = s.database;
    const QStringList names{QStringLiteral("IN_Currency"), QStringLiteral("OUT_Currency"),
                            QStringLiteral("Ballance_Currency")};
    std::vector<double> sums;
    QElapsedTimer timer;
    timer.start();
    if (!dm.JournalTotalsFromSums(names, sums))
        std::printf("note: the footer's sums did not come from the kept sums\n");
    figure("period_all_footer", msSince(timer));
    {
        QElapsedTimer bare;
        bare.start();
        db::Statement total(database,
                            QStringLiteral("SELECT TOTAL(\"IN\" * \"Curs\"), TOTAL(\"OUT\" * \"Curs\") ") +
                                dm.Query1->fromWhereSql());
        total.bindAll(dm.Query1->selectParams());
        total.step();
        figure("period_all_footer_bare", msSince(bare));
        figure("period_all_footer_rows_bare", msSince(bare));
    }
    {
        db::Transaction undone(database);
        datastore::OperationSums::drop(database);
        timer.restart();
        dm.JournalTotals(names, sums);
        figure("period_all_footer_rows", msSince(timer));
        timer.restart();
        datastore::OperationSums::ensure(database);
        figure("sums_fill", msSince(timer));
    }
    timer.restart();
    bareRows(database, QStringLiteral("SELECT \"Schet\", \"DATE_M\", \"Valuta\", \"PLAN_IND\", \"IN\", "
                                      "\"OUT\", \"Curs\" FROM \"NOpM\" ORDER BY \"Schet\", \"DATE_M\""));
    figure("sums_fill_bare", msSince(timer));
}

// Beside the planner's first visit its events read bare; then its events
// journal shown the first time (its page is filled then), beside the same
// read, and the diary brought back.
void planningParts(Session &s)
{
    const auto bareEvents = [&s] {
        QElapsedTimer bare;
        bare.start();
        bareRows(s.database, QStringLiteral("SELECT * FROM \"tblScheduler\""));
        return msSince(bare);
    };
    figure("planning_bare", bareEvents());
    TfmScheduler *planner = s.window.planner().scheduler();
    if (!planner)
        return;
    s.timer.restart();
    planner->cxPageControl2->setCurrentIndex(planner->cxPageControl2->count() - 1);
    settle();
    s.timer.report("planning_journal");
    figure("planning_journal_bare", bareEvents());
    planner->cxPageControl2->setCurrentIndex(0);
    settle();
}

void timedDelete(Session &s, bool fromEnd, const char *name);

// The whole book's journal grouped by the account, as its header's menu
// does, a group opened, the rows sorted by the expense as a click on its
// header does, an operation deleted there, and the plain journal back; each
// beside the engine's own pass over the column it needs.
void stepGroupAndSort(Session &s)
{
    JournalGrid &grid = *s.window.journalGrid();
    ui::GroupingProxyModel &proxy = *grid.proxy();
    TDM &dm = s.dm;
    const double rssBefore = residentMb();
    s.timer.restart();
    grid.setGroupFields({QStringLiteral("SchetText")});
    settle();
    s.timer.report("group_account");
    figure("group_account_groups", proxy.rowCount());
    figure("group_account_held", dm.Query1->heldRowCount());
    figure("group_account_rss_growth", residentMb() - rssBefore);
    const auto bareColumn = [&](const QString &column) {
        QElapsedTimer bare;
        bare.start();
        bareRows(s.database,
                 QStringLiteral("SELECT rowid, %1 ").arg(column) + dm.Query1->fromWhereSql() +
                     QStringLiteral(" ORDER BY \"DATE_M\", \"CLIENT\", rowid"),
                 dm.Query1->selectParams());
        return msSince(bare);
    };
    figure("group_account_bare",
           bareColumn(QStringLiteral("\"Schet\", \"IN\", \"OUT\", \"Curs\", \"Valuta\"")));

    s.timer.restart();
    grid.view()->expand(proxy.index(0, 0));
    settle();
    s.timer.report("group_expand");

    const int expense = grid.columnOf("OUT");
    s.timer.restart();
    grid.view()->header()->setSortIndicator(expense, Qt::DescendingOrder);
    settle();
    s.timer.report("sort_column");
    figure("sort_column_held", dm.Query1->heldRowCount());
    figure("sort_column_rss_growth", residentMb() - rssBefore);
    figure("sort_column_bare", bareColumn(QStringLiteral("\"OUT\"")));

    timedDelete(s, true, "grouped_delete");

    s.timer.restart();
    grid.setGroupFields({});
    grid.view()->header()->setSortIndicator(grid.columnOf("DateOnly"), Qt::AscendingOrder);
    settle();
    s.timer.report("ungroup");
    figure("ungroup_rss_growth", residentMb() - rssBefore);
}

// The whole book's journal, the projects, planning and budget tabs
// after it (alone with --late, straight after the start).
void lateSteps(Session &s)
{
    Clock &timer = s.timer;
    TDM &dm = s.dm;
    TfmMain &window = s.window;
    db::Database &database = s.database;
    // "Все по счету" with every account: the whole book in the journal.
    {
        const double rssBefore = residentMb();
        timer.restart();
        window.filters().NAllClick();
        settle();
        timer.report("period_all");
        figure("period_all_rows", dm.Query1->recordCount());
        figure("period_all_rss_growth", residentMb() - rssBefore);
        figure("period_all_bare", bareView(database, dm, window));
        footerSums(s);
        // Its parts: the journal read again by the dataset layer alone,
        // the views following it, and the window repainted after that.
        {
            QElapsedTimer part;
            dm.Query1->disableControls();
            part.start();
            dm.Query1->refresh();
            figure("period_all_layer", msSince(part));
            part.restart();
            dm.Query1->enableControls();
            figure("period_all_views", msSince(part));
            settle();
            figure("period_all_painted", msSince(part));
        }
    }
    stepGroupAndSort(s);
    // "Проекты" after that reload: the deals of a generated project
    // (the one the tab remembers from the last session).
    {
        window.projectsTab()->DBTreeTag = ProjectFirst;
        const double rssBefore = residentMb();
        timer.restart();
        showTab(s, mainrules::MainTab::Projects);
        timer.report("projects");
        figure("projects_rss_growth", residentMb() - rssBefore);
        figure("projects_rows", dm.Query1->recordCount());
        // Bare: the deals, and the card's balance and interest in one
        // aggregate over the project's operations.
        QElapsedTimer bare;
        bare.start();
        bareRows(database, dm.Query1->selectSql(), dm.Query1->filterParams());
        bareRows(database, datastore::projectBothSumsSql(QStringLiteral("N.\"SysTag1\" = :D")),
                 {{QStringLiteral("D"), ProjectFirst}});
        figure("projects_bare", msSince(bare));
        timer.restart();
        showTab(s, s.startTab);
        timer.report("projects_leave");
    }
    // The first visits of "Планирование" and "Бюджеты"; the planner's
    // events read bare beside the first.
    for (const auto &[tab, name] : {std::pair{mainrules::MainTab::Planning, "planning"},
                                    std::pair{mainrules::MainTab::Budget, "budget"}}) {
        timer.restart();
        showTab(s, tab);
        timer.report(name);
        if (tab == mainrules::MainTab::Planning)
            planningParts(s);
    }
    showTab(s, s.startTab);
}

// A month of the book (the window starts on this month, past the
// generated years).
void stepPeriod(Session &s)
{
    s.window.view().DateEdit1 = QDate(2015, 1, 1);
    s.timer.restart();
    s.window.filters().SetPeriod({mainrules::PeriodItem::Month, 3});
    settle();
    s.timer.report("period");
    figure("period_bare", bareView(s.database, s.dm, s.window));
    figure("journal_rows_period", s.dm.Query1->recordCount());
}

void stepAccounts(Session &s)
{
    // Choosing an account in the filter (one of the busy ones).
    s.timer.restart();
    s.window.filters().setAccountFilter(AccountFirst + 1);
    settle();
    s.timer.report("account");
    figure("account_bare", bareView(s.database, s.dm, s.window));
    figure("journal_rows_account", s.dm.Query1->recordCount());

    // "Все счета": the account filter cleared, the first time in this
    // start; then the account chosen again for the steps below.
    s.timer.restart();
    s.window.filters().shClearClick();
    settle();
    s.timer.report("all_accounts");
    figure("all_accounts_bare", bareView(s.database, s.dm, s.window));
    s.window.filters().setAccountFilter(AccountFirst + 1);
    settle();
}

// The journal's reload, several times over: the dataset layer alone
// (its views hear nothing while its controls are disabled) beside the
// bare loop over the same rows, then the views following it (the
// models and grids told once the controls are enabled again) and the
// window repainted after that.
void stepReloads(Session &s)
{
    TDM &dm = s.dm;
    const qsizetype repeatAt = s.arguments.indexOf(QStringLiteral("--reloads"));
    const int repeats = repeatAt >= 0 ? std::max(1, s.arguments.value(repeatAt + 1).toInt()) : 15;
    std::vector<double> layer, bare, views, painted;
    QElapsedTimer reload;
    for (int i = 0; i < repeats; ++i) {
        dm.Query1->disableControls();
        reload.start();
        dm.Query1->refresh();
        layer.push_back(msSince(reload));
        reload.restart();
        dm.Query1->enableControls();
        views.push_back(msSince(reload));
        settle();
        painted.push_back(msSince(reload));
        reload.restart();
        bareRows(s.database, dm.Query1->selectSql(), dm.Query1->selectParams());
        bare.push_back(msSince(reload));
    }
    figure("journal_reload", median(layer));
    figure("journal_reload_bare", median(bare));
    figure("journal_views", median(views));
    figure("journal_views_painted", median(painted));
}

// Saving one operation through the journal's edit command, the
// editor replaced by a change of its memo.
void replaceEditors(Session &s)
{
    JournalCommands &commands = *s.window.journalCommands();
    commands.runTransferEditor = {}; // no modal dialog may stop the run
    commands.runPostingEditor = {};
    commands.runEditor = [&dm = s.dm](QWidget *, const QString &, bool, bool) {
        const QString memo = QStringLiteral("правка ") + QString::number(QDateTime::currentMSecsSinceEpoch());
        dm.Table1->setValue(QStringLiteral("MEMO"), memo);
        return int(QDialog::Accepted);
    };
}

void toOrdinaryRow(TDM &dm, bool fromEnd = false)
{
    // Not a transfer or a posting's row: those open other dialogs.
    db::Table &journal = *dm.Query1;
    fromEnd ? journal.last() : journal.first();
    while (!(fromEnd ? journal.bof() : journal.eof())) {
        if (journal.fieldByName(QStringLiteral("IsMove")).asInt() == 0 &&
            journal.fieldByName(QStringLiteral("id_PrvList")).asInt() < 1)
            break;
        fromEnd ? journal.prior() : journal.next();
    }
}

// Saving or deleting the ordinary row nearest the journal's start
// (or its end) through the journal's commands, timed.
qint64 timedSave(Session &s, bool fromEnd, const char *name)
{
    toOrdinaryRow(s.dm, fromEnd);
    const qint64 id = s.dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    s.timer.restart();
    const bool saved = s.window.journalCommands()->EditExecute(&s.window);
    settle();
    s.timer.report(name);
    if (!saved)
        std::printf("note: %s: the edit of operation %lld was not saved\n", name, id);
    return id;
}

void timedDelete(Session &s, bool fromEnd, const char *name)
{
    toOrdinaryRow(s.dm, fromEnd);
    s.prompt.answer(ui::PromptButton::Yes);
    s.timer.restart();
    const int deleted = s.window.journalCommands()->DeleteExecute();
    settle();
    s.timer.report(name);
    if (deleted != 1)
        std::printf("note: %s removed %d rows\n", name, deleted);
}

void stepSaveAndDelete(Session &s)
{
    replaceEditors(s);
    const qint64 edited = timedSave(s, false, "save");
    {
        QElapsedTimer bare;
        bare.start();
        db::Statement update(s.database,
                             QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = ? WHERE \"ID_NOP_M\" = ?"));
        update.bind(1, QStringLiteral("правка"));
        update.bind(2, edited);
        update.step();
        figure("save_bare", msSince(bare) + bareView(s.database, s.dm, s.window));
    }

    // Deleting one operation (an ordinary one: not a transfer or a
    // posting's row), the question answered Yes.
    timedDelete(s, false, "delete");
    {
        QElapsedTimer bare;
        bare.start();
        db::Statement remove(s.database, QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = -5"));
        remove.step();
        figure("delete_bare", msSince(bare) + bareView(s.database, s.dm, s.window));
    }
}

// The account directory, shown and closed.
void stepDirectory(Session &s)
{
    s.timer.restart();
    {
        TfmSchet directory(s.dm, &s.window);
        directory.show();
        settle();
    }
    s.timer.report("directory");
    {
        QElapsedTimer bare;
        bare.start();
        bareRows(s.database,
                 QStringLiteral("SELECT N.\"Schet\", TOTAL(N.\"IN\" * M.\"CC\"), TOTAL(N.\"OUT\" * M.\"CC\") "
                                "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                                "WHERE IFNULL(N.\"PLAN_IND\", 0) <> 1 AND N.\"DATE_M\" < '2030-01-01' "
                                "GROUP BY N.\"Schet\""));
        figure("directory_bare", msSince(bare));
    }
}

// "Все по счету" on the chosen account.
void stepAllAccount(Session &s)
{
    const double rssBefore = residentMb();
    s.timer.restart();
    s.window.filters().NAllClick();
    settle();
    s.timer.report("all_account");
    figure("all_account_rows", s.dm.Query1->recordCount());
    figure("all_account_held", s.dm.Query1->heldRowCount());
    figure("all_account_rss_growth", residentMb() - rssBefore);
    figure("all_account_bare", bareView(s.database, s.dm, s.window));
}

// Bare: the write, the count of the journal's rows and one page of them
// around the same place.
double barePage(Session &s, const QString &write, qint64 id)
{
    db::Database &database = s.database;
    TDM &dm = s.dm;
    QElapsedTimer bare;
    bare.start();
    db::Statement statement(database, write);
    statement.bind(1, id);
    statement.step();
    db::Statement count(database, QStringLiteral("SELECT COUNT(*) ") + dm.Query1->fromWhereSql());
    count.bindAll(dm.Query1->selectParams());
    count.step();
    // The last page, read backwards from the end of the journal's order.
    bareRows(database,
             QStringLiteral("SELECT rowid, * ") + dm.Query1->fromWhereSql() +
                 QStringLiteral(" ORDER BY \"DATE_M\" DESC, \"CLIENT\" DESC, rowid DESC LIMIT %1")
                     .arg(TDM::JournalPageRows),
             dm.Query1->selectParams());
    return msSince(bare);
}

// Saving and deleting one operation in front of that journal (near
// its end, where it opens): the journal is read again around its
// current row.
void stepAllAccountWrites(Session &s)
{
    TDM &dm = s.dm;
    const qint64 editedInAll = timedSave(s, true, "all_account_save");
    figure("all_account_save_bare",
           barePage(s, QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'правка' WHERE \"ID_NOP_M\" = ?"),
                    editedInAll));
    figure("all_account_save_held", dm.Query1->heldRowCount());

    timedDelete(s, true, "all_account_delete");
    figure("all_account_delete_bare",
           barePage(s, QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), qint64(-5)));
    figure("all_account_delete_held", dm.Query1->heldRowCount());

    // The journal's own share of such an action: a write, then the
    // journal read again around its current row, with its views
    // not told (what remains of the figures above is theirs).
    toOrdinaryRow(dm, true);
    const qint64 written = dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    const QString memo = QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'сверка' WHERE \"ID_NOP_M\" = ?");
    {
        db::ControlsDisabler quiet(*dm.Query1);
        s.timer.restart();
        db::Statement update(s.database, memo);
        update.bind(1, written);
        update.step();
        dm.Query1->refresh();
        s.timer.report("all_account_journal");
    }
    figure("all_account_journal_bare", barePage(s, memo, written));
    settle();
}

// Every account over the book's last 100,000 rows: the journal with
// its calculated fields and footers.
void stepJournal100k(Session &s)
{
    db::Statement from(s.database, QStringLiteral("SELECT \"DATE_M\" FROM \"NOpM\" ORDER BY \"DATE_M\" "
                                                  "DESC LIMIT 1 OFFSET 99999"));
    QDate first(2005, 1, 1);
    if (from.step())
        first = QDate::fromString(from.text(0).left(10), QStringLiteral("yyyy-MM-dd"));
    s.window.filters().shClearClick();
    settle();
    s.window.view().DateEdit1 = first;
    s.window.view().DateEdit2 = QDate(2030, 12, 31);
    s.timer.restart();
    s.window.FilterChange();
    settle();
    s.timer.report("journal_100k");
    figure("journal_100k_rows", s.dm.Query1->recordCount());
    figure("journal_100k_held", s.dm.Query1->heldRowCount());
    figure("journal_100k_bare", bareView(s.database, s.dm, s.window));
}

int child(QApplication &app, const QString &folder)
{
    const QStringList arguments = app.arguments();
    const qsizetype untilAt = arguments.indexOf(QStringLiteral("--until"));
    const QString until = untilAt >= 0 ? arguments.value(untilAt + 1) : QString();
    ui::ScriptedPrompt prompt;
    Clock timer;
    timer.restart();
    // As the program starts: the aggregate module, the data module with the
    // rules of the later windows, connected, brought up to date and open,
    // then the main window shown.
    TSQLM sqlm;
    TDM dm;
    budgetdata::InstallBudgetRules(dm);
    provide::installPostingRules(dm);
    openDataModule(dm, folder);
    if (arguments.contains(QStringLiteral("--whole")))
        dm.Query1->setFetchOnDemand(0);
    const double openMs = msSince(timer.wall);
    {
        TfmMain window(dm, MainOptions{false, false, QDir(folder).filePath(QStringLiteral("../home.ini"))});
        wireLedgerCommands(window, dm);
        wireBudgetTab(window, dm);
        window.show();
        settle();
        timer.report("start");
        figure("start_datamodule", openMs);
        figure("rss_start", residentMb());
        db::Database &database = dm.database();
        {
            QElapsedTimer bare;
            bare.start();
            bareView(database, dm, window);
            figure("start_bare", msSince(bare));
        }
        if (until == QStringLiteral("start"))
            return 0;

        Session session{arguments, prompt, timer, dm, window, database, window.activeTab()};
        if (arguments.contains(QStringLiteral("--late"))) {
            window.filters().shClearClick();
            settle();
            lateSteps(session);
            return 0;
        }

        stepPeriod(session);
        if (until == QStringLiteral("period"))
            return 0;
        stepAccounts(session);
        stepReloads(session);
        if (until == QStringLiteral("reload"))
            return 0;

        // Switching tabs: to expenses and back.
        timer.restart();
        showTab(session, mainrules::MainTab::Expense);
        showTab(session, session.startTab);
        timer.report("tabs", 2);

        stepSaveAndDelete(session);
        stepDirectory(session);
        if (until == QStringLiteral("directory"))
            return 0;
        stepAllAccount(session);
        stepAllAccountWrites(session);
        stepJournal100k(session);
        lateSteps(session);
        figure("rss_end", residentMb());
    }
    dm.disconnect();
    return 0;
}

struct Target {
    const char *name;
    const char *caption;
    double limit; // 0: none
    const char *unit;
};

const Target targets[] = {
    {"start", "start to an idle main window", 1000, "ms"},
    {"rss_start", "resident memory after start", 250, "MB"},
    {"account", "choosing an account", 100, "ms"},
    {"period", "changing the period (a month)", 100, "ms"},
    {"journal_reload", "journal reload of that month (the layer)", 0, "ms"},
    {"journal_views", "  the views following it", 0, "ms"},
    {"journal_views_painted", "  and the window repainted", 100, "ms"},
    {"tabs", "switching a tab", 100, "ms"},
    {"save", "saving one operation", 100, "ms"},
    {"delete", "deleting one operation", 100, "ms"},
    {"directory", "the account directory", 300, "ms"},
    {"all_account", "\"Все по счету\" (first screen)", 500, "ms"},
    {"all_account_rss_growth", "  its memory growth", 0, "MB"},
    {"all_account_save", "  saving one operation there", 100, "ms"},
    {"all_account_delete", "  deleting one operation there", 100, "ms"},
    {"all_account_journal", "  a write and the journal's refresh alone", 0, "ms"},
    {"journal_100k", "journal of 100,000 rows with footers", 300, "ms"},
    {"all_accounts", "\"Все счета\" (first time)", 100, "ms"},
    {"period_all", "\"Все по счету\", every account", 100, "ms"},
    {"period_all_rss_growth", "  its memory growth", 0, "MB"},
    {"period_all_layer", "  its journal read again (the layer)", 0, "ms"},
    {"period_all_views", "  the views following it", 0, "ms"},
    {"period_all_painted", "  and the window repainted", 0, "ms"},
    {"period_all_footer", "  its footer's sums (kept sums)", 0, "ms"},
    {"period_all_footer_rows", "  the same read row by row", 0, "ms"},
    {"sums_fill", "kept sums made anew (an upgrade)", 0, "ms"},
    {"group_account", "grouping it by \"Счет\"", 1000, "ms"},
    {"group_account_rss_growth", "  its memory growth", 250, "MB"},
    {"group_expand", "  a group opened", 1000, "ms"},
    {"sort_column", "  sorted by \"Расход\" (header)", 1000, "ms"},
    {"sort_column_rss_growth", "  memory growth, grouped and sorted", 250, "MB"},
    {"grouped_delete", "  deleting one operation there", 1000, "ms"},
    {"ungroup", "  the plain journal back", 1000, "ms"},
    {"ungroup_rss_growth", "  memory growth after it all", 250, "MB"},
    {"projects", "\"Проекты\" after that", 100, "ms"},
    {"projects_rss_growth", "  its memory growth", 0, "MB"},
    {"projects_leave", "  and back to the first tab", 100, "ms"},
    {"planning", "\"Планирование\" (first visit)", 100, "ms"},
    {"planning_journal", "  its events journal, first shown", 100, "ms"},
    {"budget", "\"Бюджеты\" (first visit)", 100, "ms"},
    {"rss_end", "resident memory at the end", 0, "MB"},
};

// The figures of the starts on the book, with the switches of this run.
Figures collectFigures(const QString &folder, int runs, bool whole, bool late)
{
    QStringList childArguments = {QStringLiteral("--child"), folder};
    if (whole)
        childArguments << QStringLiteral("--whole");
    if (late)
        childArguments << QStringLiteral("--late");
    return collectChildFigures(childArguments, runs);
}

void printFigures(const Figures &figures)
{
    std::printf("  %-40s %10s %10s %10s %12s %12s %7s  %s\n", "what", "median", "min", "max", "processor",
                "bare SQL", "ratio", "target");
    for (const Target &target : targets) {
        const std::vector<double> &values = figures.value(QString::fromLatin1(target.name));
        if (values.empty())
            continue;
        const std::vector<double> &bare = figures.value(QString::fromLatin1(target.name) + "_bare");
        const double value = median(values);
        const QString bareText =
            bare.empty() ? QStringLiteral("-") : QString::asprintf("%.1f %s", median(bare), target.unit);
        const QString ratioText = bare.empty() || median(bare) <= 0
                                      ? QStringLiteral("-")
                                      : QString::asprintf("%.2fx", value / median(bare));
        QString verdict;
        if (target.limit > 0)
            verdict = QString::asprintf("< %.0f %s: %s", target.limit, target.unit,
                                        value < target.limit ? "MET" : "NOT MET");
        const std::vector<double> &processor = figures.value(QString::fromLatin1(target.name) + "_cpu");
        const QString processorText = processor.empty()
                                          ? QStringLiteral("-")
                                          : QString::asprintf("%.1f %s", median(processor), target.unit);
        // Padded by characters, not bytes: the captions hold Cyrillic.
        const QString caption = QString::fromUtf8(target.caption).leftJustified(40);
        std::printf("  %s %7.1f %-2s %7.1f %-2s %7.1f %-2s %12s %12s %7s  %s\n", qPrintable(caption), value,
                    target.unit, minimum(values), target.unit,
                    *std::max_element(values.begin(), values.end()), target.unit, qPrintable(processorText),
                    qPrintable(bareText), qPrintable(ratioText), qPrintable(verdict));
    }
    for (const char *rows : {"journal_rows_period", "journal_rows_account", "all_account_rows",
                             "all_account_held", "all_account_save_held", "all_account_delete_held",
                             "journal_100k_rows", "journal_100k_held", "period_all_rows", "projects_rows"}) {
        const std::vector<double> &values = figures.value(QString::fromLatin1(rows));
        if (!values.empty())
            std::printf("  rows: %s %.0f\n", rows, median(values));
    }
    const std::vector<double> &reload = figures.value(QStringLiteral("journal_reload"));
    const std::vector<double> &bareReload = figures.value(QStringLiteral("journal_reload_bare"));
    if (!reload.empty() && !bareReload.empty())
        std::printf("  dataset layer / bare loop for a month's journal: %.2f (target <= 2)\n",
                    median(reload) / median(bareReload));
}

int parent(const QStringList &arguments)
{
    QList<int> sizes = {100'000, 1'000'000};
    int runs = 3;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--sizes"));
        at >= 0 && at + 1 < arguments.size()) {
        sizes.clear();
        for (const QString &size : arguments.at(at + 1).split(QLatin1Char(',')))
            sizes.append(size.toInt());
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());
    const bool regenerate = arguments.contains(QStringLiteral("--regenerate"));
    const bool whole = arguments.contains(QStringLiteral("--whole"));
    const bool late = arguments.contains(QStringLiteral("--late"));

    for (int size : sizes) {
        const QString folder = keptBook(size, regenerate);
        std::printf("\n== %d operations (%s), %d starts\n", size, qPrintable(folder), runs);
        printFigures(collectFigures(folder, runs, whole, late));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv, [](QApplication &app, const QString &) {
        const QStringList arguments = app.arguments();
        if (const qsizetype at = arguments.indexOf(QStringLiteral("--child"));
            at >= 0 && at + 1 < arguments.size())
            return child(app, arguments.at(at + 1));
        return parent(arguments);
    });
}
