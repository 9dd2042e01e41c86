// The journal's clicks against the size of the book, as the user makes them
// in the main window: the account box set to "Мои счета" with no period
// bounds (the whole book), the "Доходы", "Расходы" and "Планирование" (its
// page "Обычное планирование") tabs from "Сводная таблица", an article chosen
// in the articles panel (the "Доходы" or "Расходы" folder, a group, one
// article), a client in the filter strip (a group, one client), the
// operations with a reminder (of every article, unticked again, of the
// "Расходы" folder), the same clicks in dollars ("USD" in the currency box),
// the projects tab and back with nothing changed, a project chosen in the
// project box (with "Основной счет", then with "Мои счета"),
// "Групповые обработки" ticked and a row picked with Ctrl, the "Дата" header
// clicked twice (then, newest day first, an edit saved, one deleted and
// "Дата" clicked back and again), the journal grouped by "Счет" (its
// "Расходы" tab, "USD" and "RUR" chosen) and then sorted by "Расход",
// an edit saved (OK) and an operation deleted ("Да"), the same in dollars
// with the "Расходы" folder and the flat journal sorted by "Расход", and the
// flat journal sorted by "Расход" with its filter changed (articles, an
// account). Each action goes
// through the window's own box, tab, header or menu action, and is timed
// until the window is idle and painted again. Before each the user pauses,
// as the program's heap keeper sees a pause after input (it keeps memory
// ahead of the next click then). Each figure is printed beside
// a bare SQLite baseline (the least the engine must read or write for what
// the window then shows) and the ratio.
//
// The books (10,000, 100,000 and 1,000,000 operations) are generated once
// into the temporary folder and kept; their account folders are moved under
// "Мои счета", so that choosing it selects every operation.
// Flags: --sizes 10000,100000,1000000  --runs N (starts per size, default 3)
//        --child <folder> (internal: one start)
//        --only tabs|choices|project|display|projects|select|date|group|write|flatsort|sortedfilter
//        (with --child: the whole book, then those steps alone, for a profile)
#include "ArticlesPanel.h"
#include "BareRead.h"
#include "ChildFigures.h"
#include "DataModule.h"
#include "DatasetTreeModel.h"
#include "GroupingProxyModel.h"
#include "HeapReserve.h"
#include "JournalBenchData.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "MainBudgetTab.h"
#include "MainFilterStrip.h"
#include "MainLaunchers.h"
#include "ProjectsTab.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "TreeComboBox.h"
#include "TreeDragView.h"
#include "uBudjetData.h"
#include "uProvideRules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMap>
#include <QMouseEvent>
#include <QProcess>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace benchdata;

namespace {

constexpr int MyAccounts = 2; // the first data folder's "Мои счета"

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void figure(const char *name, double value)
{
    std::printf("figure %s %.2f\n", name, value);
}

// What the window shows, made as the screen is: the posted work done, the
// window painted.
void settlePainted(TfmMain &window)
{
    settle();
    window.grab();
    settle();
}

// The book of this size for these clicks, generated when missing.
QString clicksBook(int size)
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("ledgora-bench-clicks-%1/data").arg(size));
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("ledgora.sqlite")))) {
        QDir().mkpath(folder);
        printGenerated(generateJournal(folder, {size, QDate(2005, 1, 1), QDate(2024, 12, 31), 42}));
        sqlite3 *handle = nullptr;
        sqlite3_open(QDir(folder).filePath(QStringLiteral("ledgora.sqlite")).toUtf8().constData(), &handle);
        const QByteArray move =
            QStringLiteral("UPDATE \"Schet\" SET \"ID_PARENT\" = %1 WHERE \"ID\" BETWEEN %2 AND %3")
                .arg(MyAccounts)
                .arg(AccountFolderFirst)
                .arg(AccountFolderFirst + AccountFolderCount - 1)
                .toUtf8();
        sqlite3_exec(handle, move.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    }
    return folder;
}

// The last screen of the journal's rows read bare, in its order, through
// the order's index: what any reader must read to show them.
double bareScreen(db::Database &database, TDM &dm)
{
    QElapsedTimer bare;
    bare.start();
    QString fromWhere = dm.Query1->fromWhereSql();
    fromWhere.replace(QStringLiteral("FROM \"NOpM\""),
                      QStringLiteral("FROM \"NOpM\" INDEXED BY \"NOpM.DateIndex\""));
    bareRows(database,
             QStringLiteral("SELECT * ") + fromWhere +
                 QStringLiteral(" ORDER BY \"DATE_M\" DESC, \"CLIENT\" DESC, rowid DESC LIMIT 64"),
             dm.Query1->selectParams());
    return msSince(bare);
}

// One pass of the engine over the journal's rows reading `columns`.
double bareColumns(db::Database &database, TDM &dm, const QString &columns)
{
    QElapsedTimer bare;
    bare.start();
    bareRows(database, QStringLiteral("SELECT rowid, %1 ").arg(columns) + dm.Query1->fromWhereSql(),
             dm.Query1->selectParams());
    return msSince(bare);
}

// An ordinary row near the end of the journal (not a transfer or a
// posting's row: those open other dialogs) made current, as a click on it.
void toOrdinaryRow(TDM &dm)
{
    db::Table &journal = *dm.Query1;
    journal.last();
    while (!journal.bof()) {
        if (journal.fieldByName(QStringLiteral("IsMove")).asInt() == 0 &&
            journal.fieldByName(QStringLiteral("id_PrvList")).asInt() < 1)
            break;
        journal.prior();
    }
}

struct Session {
    TDM &dm;
    TfmMain &window;
    ui::ScriptedPrompt &prompt;
    db::Database &database;
    heapreserve::Keeper &heap;
};

// The user reads the screen before the next click: what the program does at
// such a pause is done, untimed.
void userPause(Session &s)
{
    s.heap.pause();
    while (s.heap.taking()) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
}

void timed(Session &s, const char *name, const std::function<void()> &click)
{
    userPause(s);
    QElapsedTimer timer;
    timer.start();
    click();
    settlePainted(s.window);
    figure(name, msSince(timer));
}

void stepWholeBook(Session &s)
{
    // The bounds off, one by one as the user unticks them.
    MainFilterStrip &strip = *s.window.filterStrip();
    strip.cbDate1->setChecked(false);
    strip.cbDate2->setChecked(false);
    settlePainted(s.window);
    timed(s, "my_accounts", [&strip] { Q_EMIT strip.shList->keyChosen(MyAccounts); });
    figure("my_accounts_rows", s.dm.Query1->recordCount());
    figure("my_accounts_bare", bareScreen(s.database, s.dm));
}

void stepProjectsAndBack(Session &s)
{
    QTabWidget &tabs = *s.window.PageControl1;
    const int journalTab = tabs.currentIndex();
    int projectsTab = -1;
    for (int i = 0; i < tabs.count(); ++i) {
        if (tabs.tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Проекты"))
            projectsTab = i;
    }
    s.window.projectsTab()->DBTreeTag = ProjectFirst;
    tabs.setCurrentIndex(projectsTab);
    settlePainted(s.window);
    timed(s, "projects_back", [&] { tabs.setCurrentIndex(journalTab); });
    figure("projects_back_bare", bareScreen(s.database, s.dm));
}

// "Доходы", "Расходы" and "Планирование" each clicked from "Сводная
// таблица": the journal of one side of the whole book or of its planned
// rows, its row count and footer.
void stepIncomeAndExpenseTabs(Session &s)
{
    QTabWidget &tabs = *s.window.PageControl1;
    const auto tabOf = [&](const char *sheet) {
        return tabs.indexOf(s.window.findChild<QWidget *>(QString::fromLatin1(sheet)));
    };
    const int summary = tabOf("TabSheet3");
    for (const auto &[name, sheet] :
         {std::pair("income_tab", "TabSheet1"), std::pair("expense_tab", "TabSheet2")}) {
        tabs.setCurrentIndex(summary);
        settlePainted(s.window);
        timed(s, name, [&] { tabs.setCurrentIndex(tabOf(sheet)); });
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")), bareScreen(s.database, s.dm));
    }
    // The planning tab shows its journal on the page "Обычное планирование",
    // which it keeps once chosen.
    tabs.setCurrentIndex(tabOf("TabSheetPlan"));
    settlePainted(s.window);
    auto *planPages = s.window.findChild<QTabWidget *>(QStringLiteral("cxPageControlPlan"));
    planPages->setCurrentWidget(s.window.findChild<QWidget *>(QStringLiteral("cxTabSheetClassicPlan")));
    tabs.setCurrentIndex(summary);
    settlePainted(s.window);
    timed(s, "plan_tab", [&] { tabs.setCurrentIndex(tabOf("TabSheetPlan")); });
    figure("plan_tab_bare", bareScreen(s.database, s.dm));
    tabs.setCurrentIndex(summary);
    settlePainted(s.window);
}

// The last screen of the journal's rows read bare, the quicker of the order's
// walk and the engine's own plan: a choice of a few rows is best found through
// their own index, a wide one along the order.
double bareChosenScreen(db::Database &database, TDM &dm)
{
    QElapsedTimer bare;
    bare.start();
    bareRows(database,
             QStringLiteral("SELECT * ") + dm.Query1->fromWhereSql() +
                 QStringLiteral(" ORDER BY \"DATE_M\" DESC, \"CLIENT\" DESC, rowid DESC LIMIT 64"),
             dm.Query1->selectParams());
    return std::min(msSince(bare), bareScreen(database, dm));
}

// A press and a release of the left button on the item, as the mouse makes
// a click (with Ctrl held, say).
void clickItem(QTreeView &tree, const QModelIndex &index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint at = tree.visualRect(index).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
        QApplication::sendEvent(tree.viewport(), &event);
    }
}

// The article of this id clicked in the articles panel, its folders open
// and it in sight first; timed as `name`.
void clickArticle(Session &s, const char *name, int id)
{
    QTreeView &tree = *s.window.articlesPanel()->DBTreeCL;
    const QModelIndex index = dynamic_cast<ui::DatasetTreeModel *>(tree.model())->indexOfKey(id);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        tree.expand(up);
    tree.scrollTo(index);
    settlePainted(s.window);
    timed(s, name, [&] { clickItem(tree, index); });
}

// Over "Мои счета" and the whole book: articles clicked in the articles
// panel, from the widest folder to one article, then, with every article
// again, a client group and one client chosen in the filter strip's box.
void stepChoices(Session &s)
{
    QTreeView &tree = *s.window.articlesPanel()->DBTreeCL;
    auto *model = dynamic_cast<ui::DatasetTreeModel *>(tree.model());
    const auto article = [&](const char *name, int id) {
        clickArticle(s, name, id);
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareChosenScreen(s.database, s.dm));
    };
    article("article_income", 2);
    article("article_expense", 3);
    article("article_group", ExpenseFolderFirst);
    article("article_leaf", ExpenseArticleFirst);
    article("article_all", 1);
    ui::TreeComboBox &clients = *s.window.filterStrip()->clList;
    for (const auto &[name, id] :
         {std::pair("client_group", ClientFolderFirst), std::pair("client_leaf", ClientFirst)}) {
        timed(s, name, [&clients, id] { Q_EMIT clients.keyChosen(id); });
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareChosenScreen(s.database, s.dm));
    }
    s.window.filterStrip()->clClear->click();
    settlePainted(s.window);
    QCheckBox &reminders = *s.window.filterStrip()->CheckBox1;
    timed(s, "reminders", [&reminders] { reminders.click(); });
    figure("reminders_bare", bareChosenScreen(s.database, s.dm));
    timed(s, "reminders_off", [&reminders] { reminders.click(); });
    figure("reminders_off_bare", bareChosenScreen(s.database, s.dm));
    // The reminders of the "Расходы" folder: the folder chosen, then the
    // switch ticked; every article again after.
    clickItem(tree, model->indexOfKey(3));
    settlePainted(s.window);
    timed(s, "expense_reminders", [&reminders] { reminders.click(); });
    figure("expense_reminders_bare", bareChosenScreen(s.database, s.dm));
    reminders.click();
    clickItem(tree, model->indexOfKey(1));
    settlePainted(s.window);
}

// A project chosen in the strip's project box over the whole book: with
// "Основной счет" in the account box (the start's default), which holds
// two fifths of the book, then with "Мои счета"; both boxes as they were
// after.
void stepProject(Session &s)
{
    MainFilterStrip &strip = *s.window.filterStrip();
    Q_EMIT strip.shList->keyChosen(1);
    settlePainted(s.window);
    for (const auto &[name, project] :
         {std::pair("project_account", ProjectFirst), std::pair("project_my_accounts", ProjectFirst + 1)}) {
        if (project != ProjectFirst) {
            Q_EMIT strip.shList->keyChosen(MyAccounts);
            settlePainted(s.window);
        }
        timed(s, name, [&strip, id = project] { Q_EMIT strip.prList->keyChosen(id); });
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_rows")), s.dm.Query1->recordCount());
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareChosenScreen(s.database, s.dm));
    }
    strip.prClear->click();
    settlePainted(s.window);
}

// In dollars over the whole book: "USD" chosen in the strip's currency box
// (each row's figure divided by the dollar's rate and rounded again), then
// the "Расходы" folder in the articles panel, every article again, and
// "с Напоминанием" ticked and unticked; the roubles chosen again after.
// The currency `code` chosen in the strip's currency box, as a click on it does.
void chooseCurrency(Session &s, const QString &code)
{
    QComboBox &currency = *s.window.filterStrip()->ComboBoxValuta2;
    const int at = currency.findText(code);
    currency.setCurrentIndex(at);
    Q_EMIT currency.activated(at);
}

void stepDisplayCurrency(Session &s)
{
    const auto choose = [&s](const QString &code) { chooseCurrency(s, code); };
    timed(s, "usd_first", [&] { choose(QStringLiteral("USD")); });
    figure("usd_first_bare", bareColumns(s.database, s.dm, QStringLiteral("\"IN\", \"OUT\", \"Curs\"")));
    for (const auto &[name, id] : {std::pair("usd_expense", 3), std::pair("usd_all", 1)}) {
        clickArticle(s, name, id);
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareChosenScreen(s.database, s.dm));
    }
    QCheckBox &reminders = *s.window.filterStrip()->CheckBox1;
    for (const char *name : {"usd_reminders", "usd_reminders_off"}) {
        timed(s, name, [&reminders] { reminders.click(); });
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareChosenScreen(s.database, s.dm));
    }
    choose(QStringLiteral("RUR"));
    settlePainted(s.window);
}

void stepGroupAndSort(Session &s)
{
    JournalGrid &grid = *s.window.journalGrid();
    timed(s, "group_account", [&grid] { grid.setGroupFields({QStringLiteral("SchetText")}); });
    figure("group_account_bare", bareColumns(s.database, s.dm, QStringLiteral("\"Schet\"")));
    // While grouped: the "Расходы" folder chosen in the articles panel, then
    // every article again; each regroups the rows the filter keeps.
    const auto bare = [&s](const char *name) {
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareColumns(s.database, s.dm, QStringLiteral("\"Schet\"")));
    };
    for (const auto &[name, id] :
         {std::pair("grouped_expense", 3), std::pair("grouped_all", 1), std::pair("grouped_income", 2),
          std::pair("grouped_expense_group", 0), std::pair("grouped_all_again", 1)}) {
        clickArticle(s, name, id == 0 ? ExpenseFolderFirst : id);
        bare(name);
    }
    // "с Напоминанием" ticked and unticked, then the "Расходы" tab and back
    // to "Сводная таблица", all while grouped.
    QCheckBox &reminders = *s.window.filterStrip()->CheckBox1;
    timed(s, "grouped_reminders", [&reminders] { reminders.click(); });
    bare("grouped_reminders");
    timed(s, "grouped_reminders_off", [&reminders] { reminders.click(); });
    bare("grouped_reminders_off");
    QTabWidget &tabs = *s.window.PageControl1;
    const auto tabOf = [&](const char *sheet) {
        return tabs.indexOf(s.window.findChild<QWidget *>(QString::fromLatin1(sheet)));
    };
    timed(s, "grouped_expense_tab", [&] { tabs.setCurrentIndex(tabOf("TabSheet2")); });
    bare("grouped_expense_tab");
    timed(s, "grouped_summary_tab", [&] { tabs.setCurrentIndex(tabOf("TabSheet3")); });
    bare("grouped_summary_tab");
    // "USD" chosen while grouped, then the roubles again: every group's sums
    // and the footer in the other currency.
    for (const auto &[name, code] : {std::pair("grouped_usd", "USD"), std::pair("grouped_rur", "RUR")}) {
        timed(s, name, [&s, code] { chooseCurrency(s, QString::fromLatin1(code)); });
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareColumns(s.database, s.dm, QStringLiteral("\"IN\", \"OUT\", \"Curs\"")));
    }
    const int expense = grid.columnOf(QStringLiteral("OUT"));
    timed(s, "sort_expense",
          [&grid, expense] { grid.view()->header()->setSortIndicator(expense, Qt::DescendingOrder); });
    figure("sort_expense_bare", bareColumns(s.database, s.dm, QStringLiteral("\"OUT\"")));
    // Newest first inside the groups, then the "Расходы" folder and every
    // article again: each choice needs its rows' days.
    grid.view()->header()->setSortIndicator(grid.columnOf(QStringLiteral("DateOnly")), Qt::DescendingOrder);
    settlePainted(s.window);
    for (const auto &[name, id] : {std::pair("grouped_day_expense", 3), std::pair("grouped_day_all", 1)}) {
        clickArticle(s, name, id);
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareColumns(s.database, s.dm, QStringLiteral("\"Schet\", \"DATE_M\"")));
    }
    grid.setGroupFields({});
    grid.view()->header()->setSortIndicator(grid.columnOf(QStringLiteral("DateOnly")), Qt::AscendingOrder);
    settlePainted(s.window);
}

// "Групповые обработки" ticked over the whole book, then a row picked with
// Ctrl: the footer adds up the selected rows. Beside the bare read of the
// rows shown.
void stepSelect(Session &s)
{
    QCheckBox &group = *s.window.filterStrip()->cxCheckBoxGroup;
    timed(s, "group_switch", [&group] { group.click(); });
    figure("group_switch_bare", bareScreen(s.database, s.dm));
    QTreeView &view = *s.window.journalGrid()->view();
    const QModelIndex third = view.indexAt(QPoint(40, 4 + 2 * view.sizeHintForRow(0)));
    timed(s, "ctrl_click", [&view, &third] { clickItem(view, third, Qt::ControlModifier); });
    figure("ctrl_click_bare", bareScreen(s.database, s.dm));
    group.click();
    settlePainted(s.window);
}

qint64 saveEdit(Session &s, const char *name, bool bare = true);
void bareSave(Session &s, const char *name, qint64 edited);
void deleteCurrent(Session &s, const char *name, bool bare = true);
void bareDelete(Session &s, const char *name);

// The "Дата" header clicked over the whole book read in date order: the days
// turned round, then back. Beside one bare pass over the journal's dates.
// Then, newest day first again, an edit saved and one deleted, and "Дата"
// clicked back and again: the days of the book less that row.
void stepDate(Session &s)
{
    QHeaderView &header = *s.window.journalGrid()->view()->header();
    const int date = s.window.journalGrid()->columnOf(QStringLiteral("DateOnly"));
    timed(s, "date_down", [&header, date] { header.setSortIndicator(date, Qt::DescendingOrder); });
    figure("date_down_bare", bareColumns(s.database, s.dm, QStringLiteral("\"DATE_M\"")));
    timed(s, "date_up", [&header, date] { header.setSortIndicator(date, Qt::AscendingOrder); });
    figure("date_up_bare", bareScreen(s.database, s.dm));
    header.setSortIndicator(date, Qt::DescendingOrder);
    settlePainted(s.window);
    // The bare writes after the clicks: a write of another's leaves the
    // journal to be read again, which the user's clicks never meet.
    const qint64 edited = saveEdit(s, "date_save", false);
    deleteCurrent(s, "date_delete", false);
    header.setSortIndicator(date, Qt::AscendingOrder);
    settlePainted(s.window);
    timed(s, "date_down_deleted", [&header, date] { header.setSortIndicator(date, Qt::DescendingOrder); });
    figure("date_down_deleted_bare", bareColumns(s.database, s.dm, QStringLiteral("\"DATE_M\"")));
    bareSave(s, "date_save", edited);
    bareDelete(s, "date_delete");
    header.setSortIndicator(date, Qt::AscendingOrder);
    settlePainted(s.window);
}

// The header section of this column clicked, as the mouse clicks it.
void clickHeader(QHeaderView &header, int column)
{
    const QPoint at(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
                    header.height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, header.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header.viewport(), &event);
    }
}

// In dollars, the "Расходы" folder chosen and the flat journal sorted by
// "Расход": an edit saved (OK) and one deleted ("Да"), each beside its bare
// write and screen.
void stepSortedWrite(Session &s)
{
    JournalGrid &grid = *s.window.journalGrid();
    grid.setGroupFields({});
    QComboBox &currency = *s.window.filterStrip()->ComboBoxValuta2;
    const int dollar = currency.findText(QStringLiteral("USD"));
    currency.setCurrentIndex(dollar);
    Q_EMIT currency.activated(dollar);
    QTreeView &tree = *s.window.articlesPanel()->DBTreeCL;
    clickItem(tree, dynamic_cast<ui::DatasetTreeModel *>(tree.model())->indexOfKey(3));
    settlePainted(s.window);
    clickHeader(*grid.view()->header(), grid.columnOf(QStringLiteral("OUT")));
    settlePainted(s.window);
    saveEdit(s, "flat_save");
    deleteCurrent(s, "flat_delete");
}

// The flat journal of the whole book sorted by "Расход" (its header clicked
// once, then again to turn it round), then by "Приход", then grouped by
// "Счет". Run in starts of its own (--only flatsort), so that its first sort
// reads the amounts and the other steps' figures stay as they were.
void stepFlatSort(Session &s)
{
    JournalGrid &grid = *s.window.journalGrid();
    QHeaderView &header = *grid.view()->header();
    const int expense = grid.columnOf(QStringLiteral("OUT"));
    timed(s, "flat_expense", [&header, expense] { clickHeader(header, expense); });
    figure("flat_expense_bare", bareColumns(s.database, s.dm, QStringLiteral("\"OUT\"")));
    timed(s, "flat_expense_back", [&header, expense] { clickHeader(header, expense); });
    figure("flat_expense_back_bare", bareScreen(s.database, s.dm));
    const int income = grid.columnOf(QStringLiteral("IN"));
    timed(s, "flat_income", [&header, income] { clickHeader(header, income); });
    figure("flat_income_bare", bareScreen(s.database, s.dm));
    // The group sums then want the amounts the sorts did not read.
    timed(s, "flat_group", [&grid] { grid.setGroupFields({QStringLiteral("SchetText")}); });
    figure("flat_group_bare", bareColumns(s.database, s.dm, QStringLiteral("\"Schet\"")));
    stepSortedWrite(s);
}

// The flat journal of the whole book sorted by "Расход" (its header clicked
// once), then its filter changed while sorted: the "Расходы" folder, an
// expense group and every article again in the articles panel, then
// "Основной счет" and "Мои счета" again in the account box. Each beside one
// bare pass over the chosen rows' expense. Then the "Расходы" tab, and the
// same tab once the journal is grouped by "Счет", each beside the bare
// screen. Run in starts of its own (--only sortedfilter), as the flat sort
// is.
void stepSortedFilter(Session &s)
{
    JournalGrid &grid = *s.window.journalGrid();
    QHeaderView &header = *grid.view()->header();
    const int expense = grid.columnOf(QStringLiteral("OUT"));
    timed(s, "sorted_first", [&header, expense] { clickHeader(header, expense); });
    figure("sorted_first_bare", bareColumns(s.database, s.dm, QStringLiteral("\"OUT\"")));
    const auto bare = [&s](const char *name) {
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
               bareColumns(s.database, s.dm, QStringLiteral("\"OUT\"")));
    };
    for (const auto &[name, id] :
         {std::pair("sorted_expense", 3), std::pair("sorted_group", 0), std::pair("sorted_all", 1)}) {
        clickArticle(s, name, id == 0 ? ExpenseFolderFirst : id);
        bare(name);
    }
    MainFilterStrip &strip = *s.window.filterStrip();
    for (const auto &[name, account] :
         {std::pair("sorted_account", 1), std::pair("sorted_my_accounts", MyAccounts)}) {
        timed(s, name, [&strip, id = account] { Q_EMIT strip.shList->keyChosen(id); });
        bare(name);
    }
    QTabWidget &tabs = *s.window.PageControl1;
    const int summary = tabs.currentIndex();
    const int expenses = tabs.indexOf(s.window.findChild<QWidget *>(QStringLiteral("TabSheet2")));
    for (const auto &[name, grouped] :
         {std::pair("sorted_expense_tab", false), std::pair("sorted_grouped_expense_tab", true)}) {
        tabs.setCurrentIndex(summary);
        if (grouped)
            grid.setGroupFields({QStringLiteral("SchetText")});
        settlePainted(s.window);
        timed(s, name, [&tabs, expenses] { tabs.setCurrentIndex(expenses); });
        figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")), bareScreen(s.database, s.dm));
    }
}

// The current operation deleted ("Да"), beside the bare delete of a row
// (unless `bare` is false: then bareDelete gives it).
void deleteCurrent(Session &s, const char *name, bool bare)
{
    const int before = s.dm.Query1->recordCount();
    s.prompt.answer(ui::PromptButton::Yes);
    timed(s, name, [&s] { s.window.actions().action(QStringLiteral("Delete"))->trigger(); });
    if (s.dm.Query1->recordCount() != before - 1)
        std::printf("note: %s left %d rows of %d\n", name, s.dm.Query1->recordCount(), before);
    if (bare)
        bareDelete(s, name);
}

void bareDelete(Session &s, const char *name)
{
    QElapsedTimer bare;
    bare.start();
    db::Transaction write(s.database);
    db::Statement remove(s.database, QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = -5"));
    remove.step();
    write.commit();
    figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
           msSince(bare) + bareScreen(s.database, s.dm));
}

// A new operation saved (the editor's OK: an expense of the current row's
// article and account, now) with the journal grouped by "Счет", beside the
// bare insert of such a row; the journal then holds one row more.
void addGrouped(Session &s)
{
    db::Table &journal = *s.dm.Query1;
    const qint64 article = journal.fieldByName(QStringLiteral("ID_NOP")).asInt64();
    const qint64 account = journal.fieldByName(QStringLiteral("Schet")).asInt64();
    s.window.journalCommands()->runEditor = [&dm = s.dm, article, account](QWidget *, const QString &, bool,
                                                                           bool) {
        db::Table &row = *dm.Table1;
        row.setValue(QStringLiteral("ID_NOP"), article);
        row.setValue(QStringLiteral("Schet"), account);
        row.setValue(QStringLiteral("OUT"), 555);
        row.setValue(QStringLiteral("DATE_M"), QDateTime::currentDateTime());
        return int(QDialog::Accepted);
    };
    const int before = journal.recordCount();
    timed(s, "add_grouped", [&s] { s.window.actions().action(QStringLiteral("Insert"))->trigger(); });
    if (journal.recordCount() != before + 1)
        std::printf("note: add_grouped left %d rows of %d\n", journal.recordCount(), before);
    QElapsedTimer bare;
    bare.start();
    db::Transaction write(s.database);
    db::Statement insert(s.database, QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"OUT\", "
                                                    "\"DATE_M\") VALUES (?, ?, 555, datetime('now'))"));
    insert.bind(1, article);
    insert.bind(2, account);
    insert.step();
    db::Statement remove(s.database,
                         QStringLiteral("DELETE FROM \"NOpM\" WHERE rowid = last_insert_rowid()"));
    remove.step();
    write.commit();
    figure("add_grouped_bare", msSince(bare) + bareScreen(s.database, s.dm));
}

// One more added and one deleted with the journal grouped by "Счет", its
// group open.
void stepDeleteGrouped(Session &s)
{
    JournalGrid &grid = *s.window.journalGrid();
    grid.setGroupFields({QStringLiteral("SchetText")});
    toOrdinaryRow(s.dm);
    grid.view()->expand(grid.view()->currentIndex().parent());
    settlePainted(s.window);
    addGrouped(s);
    toOrdinaryRow(s.dm);
    settlePainted(s.window);
    deleteCurrent(s, "delete_grouped");
    grid.setGroupFields({});
    settlePainted(s.window);
}

// The editor's OK on an ordinary row near the end, its memo changed;
// timed as `name`, beside the bare update of a memo (unless `bare` is false:
// then bareSave gives it). Answers the row's id.
qint64 saveEdit(Session &s, const char *name, bool bare)
{
    JournalCommands &commands = *s.window.journalCommands();
    commands.runTransferEditor = {};
    commands.runPostingEditor = {};
    commands.runEditor = [&dm = s.dm](QWidget *, const QString &, bool, bool) {
        dm.Table1->setValue(QStringLiteral("MEMO"),
                            QStringLiteral("правка %1").arg(QDateTime::currentSecsSinceEpoch()));
        return int(QDialog::Accepted);
    };
    toOrdinaryRow(s.dm);
    const qint64 edited = s.dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    settlePainted(s.window);
    timed(s, name, [&s] { s.window.actions().action(QStringLiteral("Edit"))->trigger(); });
    if (bare)
        bareSave(s, name, edited);
    return edited;
}

void bareSave(Session &s, const char *name, qint64 edited)
{
    QElapsedTimer bare;
    bare.start();
    db::Transaction write(s.database);
    db::Statement update(s.database,
                         QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = ? WHERE \"ID_NOP_M\" = ?"));
    update.bind(1, QStringLiteral("правка"));
    update.bind(2, edited);
    update.step();
    write.commit();
    figure(qPrintable(QString::fromLatin1(name) + QStringLiteral("_bare")),
           msSince(bare) + bareScreen(s.database, s.dm));
}

void stepSaveAndDelete(Session &s)
{
    saveEdit(s, "save");
    // The same edit saved again with the journal grouped by "Счет", its
    // group open.
    JournalGrid &grid = *s.window.journalGrid();
    grid.setGroupFields({QStringLiteral("SchetText")});
    toOrdinaryRow(s.dm);
    grid.view()->expand(grid.view()->currentIndex().parent());
    settlePainted(s.window);
    timed(s, "save_grouped", [&s] { s.window.actions().action(QStringLiteral("Edit"))->trigger(); });
    grid.setGroupFields({});
    toOrdinaryRow(s.dm);
    settlePainted(s.window);
    deleteCurrent(s, "delete");
    stepDeleteGrouped(s);
}

int child(QApplication &app, const QString &folder)
{
    ui::ScriptedPrompt prompt;
    TSQLM sqlm;
    TDM dm;
    budgetdata::InstallBudgetRules(dm);
    provide::installPostingRules(dm);
    openBook(dm, folder);
    {
        TfmMain window(dm, MainOptions{false, false, QDir(folder).filePath(QStringLiteral("../home.ini"))});
        wireLedgerCommands(window, dm);
        wireBudgetTab(window, dm);
        window.resize(1280, 800);
        window.show();
        settlePainted(window);
        heapreserve::Keeper heap;
        Session session{dm, window, prompt, dm.database(), heap};
        // --only <step>: the whole book, then that step alone (for a profile).
        const QStringList arguments = app.arguments();
        const qsizetype onlyAt = arguments.indexOf(QStringLiteral("--only"));
        const QString only = onlyAt >= 0 ? arguments.value(onlyAt + 1) : QString();
        stepWholeBook(session);
        const std::pair<const char *, void (*)(Session &)> steps[] = {{"tabs", stepIncomeAndExpenseTabs},
                                                                      {"choices", stepChoices},
                                                                      {"project", stepProject},
                                                                      {"display", stepDisplayCurrency},
                                                                      {"projects", stepProjectsAndBack},
                                                                      {"select", stepSelect},
                                                                      {"date", stepDate},
                                                                      {"group", stepGroupAndSort},
                                                                      {"write", stepSaveAndDelete},
                                                                      {"flatsort", stepFlatSort},
                                                                      {"sortedfilter", stepSortedFilter}};
        for (const auto &[name, step] : steps) {
            // The flat sorts run in starts of their own (see stepFlatSort).
            if (only == QLatin1String(name) ||
                (only.isEmpty() && step != stepFlatSort && step != stepSortedFilter))
                step(session);
        }
        figure("rss_end", residentMb());
    }
    dm.disconnect();
    return 0;
}

struct Row {
    const char *name;
    const char *caption;
    double limit;
};

const Row rows[] = {
    {"my_accounts", "\"Мои счета\", no bounds (whole book)", 300},
    {"income_tab", "\"Доходы\" from \"Сводная таблица\"", 100},
    {"expense_tab", "\"Расходы\" from \"Сводная таблица\"", 100},
    {"plan_tab", "\"Планирование\" from \"Сводная таблица\"", 100},
    {"article_income", "article folder \"Доходы\" in the panel", 100},
    {"article_expense", "article folder \"Расходы\" in the panel", 100},
    {"article_group", "an expense group in the panel", 100},
    {"article_leaf", "one article in the panel", 100},
    {"article_all", "back to every article (\"Мои статьи\")", 100},
    {"client_group", "a client group in the client box", 100},
    {"client_leaf", "one client in the client box", 100},
    {"reminders", "\"с Напоминанием\" ticked", 100},
    {"reminders_off", "\"с Напоминанием\" unticked again", 100},
    {"expense_reminders", "\"с Напоминанием\" ticked, \"Расходы\" chosen", 100},
    {"project_account", "a project chosen, \"Основной счет\"", 100},
    {"project_my_accounts", "a project chosen, \"Мои счета\"", 100},
    {"usd_first", "\"USD\" chosen in the currency box", 300},
    {"usd_expense", "in USD, folder \"Расходы\" in the panel", 100},
    {"usd_all", "in USD, back to every article", 100},
    {"usd_reminders", "in USD, \"с Напоминанием\" ticked", 100},
    {"usd_reminders_off", "in USD, \"с Напоминанием\" unticked", 100},
    {"projects_back", "back from \"Проекты\", nothing changed", 100},
    {"group_switch", "\"Групповые обработки\" ticked", 100},
    {"ctrl_click", "then a row picked with Ctrl", 100},
    {"date_down", "\"Дата\" clicked: newest day first", 300},
    {"date_up", "\"Дата\" clicked again: oldest first", 300},
    {"date_save", "newest first, an edit saved (OK)", 100},
    {"date_delete", "newest first, one deleted (\"Да\")", 100},
    {"date_down_deleted", "then \"Дата\" clicked back and again", 100},
    {"group_account", "grouped by \"Счет\"", 1000},
    {"grouped_expense", "grouped, folder \"Расходы\" in the panel", 300},
    {"grouped_all", "grouped, back to every article", 300},
    {"grouped_income", "grouped, folder \"Доходы\" in the panel", 100},
    {"grouped_expense_group", "grouped, an expense group in the panel", 100},
    {"grouped_all_again", "grouped, every article again", 100},
    {"grouped_reminders", "grouped, \"с Напоминанием\" ticked", 100},
    {"grouped_reminders_off", "grouped, \"с Напоминанием\" unticked", 100},
    {"grouped_expense_tab", "grouped, \"Расходы\" tab", 100},
    {"grouped_summary_tab", "grouped, back to \"Сводная таблица\"", 100},
    {"grouped_usd", "grouped, \"USD\" chosen in the currency box", 300},
    {"grouped_rur", "grouped, \"RUR\" chosen again", 300},
    {"grouped_day_expense", "grouped newest first, folder \"Расходы\"", 100},
    {"grouped_day_all", "grouped newest first, every article", 100},
    {"sort_expense", "then sorted by \"Расход\"", 300},
    {"flat_expense", "flat, \"Расход\" clicked (first sort)", 300},
    {"flat_expense_back", "flat, \"Расход\" clicked again", 100},
    {"flat_income", "flat, then \"Приход\" clicked", 100},
    {"flat_group", "flat and sorted, then grouped by \"Счет\"", 1000},
    {"sorted_first", "flat, \"Расход\" clicked (before the filters)", 300},
    {"sorted_expense", "by \"Расход\", folder \"Расходы\" in the panel", 200},
    {"sorted_group", "by \"Расход\", an expense group in the panel", 200},
    {"sorted_all", "by \"Расход\", back to every article", 200},
    {"sorted_account", "by \"Расход\", \"Основной счет\" chosen", 200},
    {"sorted_my_accounts", "by \"Расход\", \"Мои счета\" again", 200},
    {"sorted_expense_tab", "by \"Расход\", \"Расходы\" tab", 100},
    {"sorted_grouped_expense_tab", "by \"Расход\", grouped, \"Расходы\" tab", 100},
    {"flat_save", "USD, \"Расходы\", by \"Расход\": an edit saved", 100},
    {"flat_delete", "USD, \"Расходы\", by \"Расход\": one deleted", 100},
    {"save", "an edit saved (OK)", 100},
    {"save_grouped", "an edit saved, grouped by \"Счет\"", 100},
    {"delete", "one deleted (\"Да\")", 100},
    {"add_grouped", "a new one saved, grouped by \"Счет\"", 100},
    {"delete_grouped", "one deleted, grouped by \"Счет\"", 100},
};

void printFigures(const Figures &figures)
{
    std::printf("  %-42s %9s %9s %9s %10s %8s  %s\n", "what", "median", "min", "max", "bare SQL", "ratio",
                "target");
    for (const Row &row : rows) {
        const std::vector<double> &values = figures.value(QString::fromLatin1(row.name));
        if (values.empty())
            continue;
        const std::vector<double> &bare = figures.value(QString::fromLatin1(row.name) + "_bare");
        const double value = median(values);
        const double bareValue = median(bare);
        const QString caption = QString::fromUtf8(row.caption).leftJustified(42);
        std::printf("  %s %6.1f ms %6.1f ms %6.1f ms %7.1f ms %7.1fx  < %.0f ms: %s\n", qPrintable(caption),
                    value, minimum(values), *std::max_element(values.begin(), values.end()), bareValue,
                    bareValue > 0 ? value / bareValue : 0.0, row.limit,
                    value < row.limit ? "MET" : "NOT MET");
    }
    if (const std::vector<double> &shown = figures.value(QStringLiteral("my_accounts_rows")); !shown.empty())
        std::printf("  rows in the journal: %.0f\n", median(shown));
    if (const std::vector<double> &rss = figures.value(QStringLiteral("rss_end")); !rss.empty())
        std::printf("  resident memory at the end: %.0f MB\n", median(rss));
}

int parent(const QStringList &arguments)
{
    QList<int> sizes = {10'000, 100'000, 1'000'000};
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
    for (const int size : sizes) {
        const QString folder = clicksBook(size);
        std::printf("\n== %d operations (%s), %d starts\n", size, qPrintable(folder), runs);
        Figures figures = collectChildFigures({QStringLiteral("--child"), folder}, runs);
        const Figures flat = collectChildFigures(
            {QStringLiteral("--child"), folder, QStringLiteral("--only"), QStringLiteral("flatsort")}, runs);
        for (auto it = flat.begin(); it != flat.end(); ++it) {
            if (it.key().startsWith(QLatin1String("flat_")))
                figures[it.key()] = it.value();
        }
        const Figures sortedFilter = collectChildFigures(
            {QStringLiteral("--child"), folder, QStringLiteral("--only"), QStringLiteral("sortedfilter")},
            runs);
        for (auto it = sortedFilter.begin(); it != sortedFilter.end(); ++it) {
            if (it.key().startsWith(QLatin1String("sorted_")))
                figures[it.key()] = it.value();
        }
        printFigures(figures);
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
