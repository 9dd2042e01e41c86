// Every view follows every write at once: a command of the main window
// (or of a window it opens) writes, control goes back to the event loop as
// after any click, and the journal, the balance, the name lists, the
// project tree and the captions already show the new book. Nobody presses
// a refresh button between the rows of this table.
#include "AccountPanel.h"
#include "ArticlesPanel.h"
#include "ChartArticles.h"
#include "ChartPies.h"
#include "DatabaseFiles.h"
#include "DatasetTreeModel.h"
#include "EditNOpUnit.h"
#include "FormatFloat.h"
#include "GroupingProxyModel.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainCharts.h"
#include "MainFilterStrip.h"
#include "MainLaunchers.h"
#include "MainPeriodFilters.h"
#include "MainPlanner.h"
#include "MoneyUnit.h"
#include "NOpUnit.h"
#include "PostingsTab.h"
#include "ProjectDeals.h"
#include "ProjectsTab.h"
#include "ScriptedPrompt.h"
#include "ShetaUnit.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "TreeDragView.h"
#include "Typing.h"
#include "helper_mainfixture.h"
#include "uCalc.h"
#include "uRemainder.h"
#include "uScheduler.h"
#include "uSchedulerCommands.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace {

// Read once at start-up, so that the dates given to operations and those expected in the checks
// share the same month.
const QDate Today = QDate::currentDate();

// The day is capped at the length of the month, so at(31) in a 30-day month gives the 30th. An
// uncapped day could make an invalid QDate.
QDateTime at(int day, int hour = 9)
{
    // Days of the current month, so that the opening period shows them.
    return QDateTime(QDate(Today.year(), Today.month(), std::min(day, Today.daysInMonth())), QTime(hour, 0));
}

// Expected sums go through the same mask as the program's own, so the checks compare text with
// text and hold for whatever separators the mask produces.
QString money(double value)
{
    return formatFloat(value, tx::lg_mask_currency());
}

} // namespace

// A table-driven test: a Case pairs a command with the view that must follow it, and
// viewFollowsCommand runs one Case on a new book and a new window. Env holds the user's gestures
// and the reading of the screen, so the cases read as a scenario. To add a check, add a Case;
// init() states the book it starts from.
class TestViewsFollow : public QObject {
    Q_OBJECT
public:
    // Holds references only: the book, the window, the folder and the prompt belong to the running
    // test row and outlive it. The helpers can be const because they change those objects and not
    // Env itself. A failed QVERIFY or QCOMPARE inside a helper leaves the helper, not the case
    // that called it.
    struct Env {
        MainFixture &f;
        TfmMain &window;
        QTemporaryDir &scratch;
        ui::ScriptedPrompt &prompt; // informations pass unanswered; questions are answered
        JournalGrid &grid() const { return *window.journalGrid(); }
        // What the user sees once the command returned to the event loop.
        void settle() const
        {
            // Several rounds, so that work queued by a handler in one round still gets its turn in
            // a later one. A view that needs more than this, or needs a refresh command, fails its
            // check.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
        // Read from the grid's footer and not from the dataset, so the footer has to be up to date
        // as well. Text that is not a number counts as 0.
        int shownRows() const { return grid().footerText(QStringLiteral("DateOnly")).toInt(); }
        QString balance() const { return window.filterStrip()->CurrencyEdit1->text(); }
        // The text the journal shows in a column for the operation.
        QString journalText(qint64 operation, const QString &field) const
        {
            // Searches the rows loaded in Query1, so an operation hidden by the filter is not
            // found even though the book has it. The marker returned then differs from an empty
            // cell, which keeps the two outcomes apart in a failure message.
            db::Table &journal = *f.dm().Query1;
            const int key = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
            const int column = journal.fieldByName(field).index();
            for (int row = 0; row < journal.recordCount(); ++row) {
                if (journal.valueAt(row, key).toLongLong() == operation)
                    return journal.displayTextAt(row, column);
            }
            return QStringLiteral("<not shown>");
        }
        // The names are indexed by the value of the tab, so their order must match the order of
        // MainTab. Choosing the page that is already in front emits no signal and therefore
        // refreshes nothing.
        void showTab(mainrules::MainTab tab) const
        {
            // As a click on the tab: the tab widget's own signal refreshes.
            const QString names[] = {QStringLiteral("TabSheet1"),        QStringLiteral("TabSheet2"),
                                     QStringLiteral("TabSheetPlan"),     QStringLiteral("TabSheet3"),
                                     QStringLiteral("TabSheet_Provide"), QStringLiteral("TabSheetDolg")};
            QWidget *page = window.PageControl1->findChild<QWidget *>(names[int(tab)]);
            window.PageControl1->setCurrentWidget(page);
        }
        // Writes past the datasets and tells no view. The callers add their projects before they
        // open the projects tab, which then reads them.
        void addProject(int id, const QString &name, int state = 0) const
        {
            f.exec(QStringLiteral(
                       "INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", \"ID_PARENT\", "
                       "\"Dolg_State\", \"Dolg_id_Currency\", \"Dolg_Type\", \"SUM_Value\", "
                       "\"Dolg_Cur_Rate\") VALUES (?, ?, 'T', 0, ?, 1, 0, 0, 1)"),
                   {id, name, QString::number(state)});
        }
        // The tab is brought to the front before it is handed out, so calling this also changes
        // what the user sees. Code that must not switch tabs asks window.projectsTab() instead.
        ProjectsTab &projects() const
        {
            showTab(mainrules::MainTab::Projects);
            return *window.projectsTab();
        }
        // A click on the project in the tab's tree.
        void clickProject(int id) const
        {
            QTreeView *tree = window.projectsTab()->DBTree;
            auto *model = qobject_cast<ui::DatasetTreeModel *>(tree->model());
            QVERIFY(model);
            const QModelIndex index = model->indexOfKey(id);
            QVERIFY(index.isValid());
            // The click goes to a point in the viewport, so the row has to be scrolled into view
            // first; a row outside it would get no click.
            tree->scrollTo(index);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
            settle();
            // Confirms that the click reached the row, so a later failure concerns the view under
            // test and not the aim of the mouse.
            QCOMPARE(window.projectsTab()->focusedProject(), id);
        }
        // Project 60 "Брат" with an expense of the given amount, clicked on the tab.
        void showProjectWithDeal(double amount) const
        {
            addProject(60, QStringLiteral("Брат"));
            // The last argument ties the expense to project 60, which is why the project has to
            // exist under that fixed id.
            f.addOperation(1, 0, amount, 1, at(1), 0, 2, 1, 60);
            // The rows came in by SQL, so the project balances are written explicitly, and before
            // the tab opens and shows them.
            f.dm().WriteAllProjectBalances();
            projects();
            settle();
            clickProject(60);
        }
        // A tool-bar command whose dialog is shown; `use` works in it as the
        // user does and closes it.
        void runDialogCommand(const char *command, const std::function<void(QDialog &)> &use) const
        {
            // Swaps the way dialogs are run: the dialog is shown, driven by the given function and
            // its result returned, all inside trigger(). When this method returns, the command has
            // also finished what it does after its dialog closes.
            launchers::Runners runners;
            // Captures the function by value, because the runner is handed to the window's
            // commands and may be kept there after this call ends.
            runners.runDialog = [use](QDialog &dialog) {
                // Modal, as the command runs it: the window behind defers
                // what it follows until the dialog closes.
                dialog.setWindowModality(Qt::ApplicationModal);
                dialog.show();
                // If the dialog never appears, the function is not run and the default result goes
                // back to the command. The case then fails on its own checks.
                if (QTest::qWaitForWindowExposed(&dialog))
                    use(dialog);
                return dialog.result();
            };
            wireLedgerCommands(window, f.dm(), runners);
            window.actions().action(QString::fromLatin1(command))->trigger();
        }
        // In "Валюты" the base currency's code is typed over and the window
        // closed: it saves as it closes.
        void renameBaseCurrency(const QString &code) const
        {
            runDialogCommand("Money", [this, code](QDialog &dialog) {
                auto &money = static_cast<TfmMoney &>(dialog);
                // The code box edits the current row of Table_Money, so the row with ID 1 must be
                // current before anything is typed.
                QVERIFY(f.dm().SafeLocate(f.dm().Table_Money.get(), "ID", 1));
                QTest::mouseClick(money.EditCode, Qt::LeftButton);
                // Selects the old code, so the typing replaces it instead of adding to it.
                QTest::keyClick(money.EditCode, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(money.EditCode, code);
                settle(); // the user looks before closing; the windows behind paint meanwhile
                clickButton(dialog, QStringLiteral("Закрыть"));
            });
            // Checks the stored code first: if the save itself failed, the case should say so here
            // and not blame a view for showing the old code.
            QCOMPARE(f.scalar(QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = 1")).toString(),
                     code);
        }
        // The currency the postings tab shows in its journal's first row and
        // in its scenario tree's first row, as on screen.
        QStringList postingsCurrencies() const
        {
            PostingsTab *tab = window.postingsTab();
            // Finds the column by the start of its heading, so the same function serves the flat
            // journal and the tree whatever their column order. A missing column gives a marker
            // text instead of an empty string.
            const auto shown = [](const QAbstractItemModel *model, const QModelIndex &parent) {
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    if (model->headerData(column, Qt::Horizontal)
                            .toString()
                            .startsWith(QStringLiteral("Валют")))
                        return model->index(0, column, parent).data().toString();
                }
                return QStringLiteral("<no column>");
            };
            // The order is journal first, scenario tree second; the callers compare against a list
            // of two in that order.
            return {shown(tab->cxGridPrv->model(), {}), shown(tab->DBTreePrv->model(), {})};
        }
        // "Создать архив данных" into the scratch folder.
        void archive() const
        {
            // Replaces the file dialog with a fixed path. restoreArchive() reads the same name, so
            // archive() has to run first in the same case. The handler keeps a pointer to this
            // Env, which lives until the end of the test row.
            window.databaseFiles()->saveArchiveDialog = [this](QWidget *, const QString &) {
                return scratch.filePath(QStringLiteral("copy.ldg"));
            };
            window.actions().action(QStringLiteral("ActionCopyInArchiv"))->trigger();
        }
        // "Восстановить из архива" of that copy, confirmed.
        void restoreArchive() const
        {
            window.databaseFiles()->openArchiveDialog = [this](QWidget *, const QString &) {
                return scratch.filePath(QStringLiteral("copy.ldg"));
            };
            // The restore asks for confirmation inside trigger(), so the answer is queued before
            // it.
            prompt.answer(ui::PromptButton::Ok);
            window.actions().action(QStringLiteral("ActionRestoreOfArchive"))->trigger();
        }
        // Whether the window holds on screen what a fresh painting of the
        // view shows: a view nobody told of a change keeps its old picture.
        bool screenIsCurrent(QAbstractItemView *view) const
        {
            // Compares two pictures of the same area: the pixels now on the screen, cut out in
            // window coordinates, and a rendering that grab() makes on the spot. Model data alone
            // cannot show this difference, since a model may return new text while the old
            // painting still stands.
            QWidget *viewport = view->viewport();
            const QRect area(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
            const QImage onScreen =
                window.screen()
                    ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
                    .toImage();
            // Both pictures are brought to one pixel format, so that a difference in format or
            // alpha channel alone does not count as a stale view.
            return onScreen.convertToFormat(QImage::Format_RGB32) ==
                   viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        // The articles of the income averages table, as on screen.
        QStringList averagedArticles() const
        {
            const QAbstractItemModel *model =
                window.findChild<MainCharts *>()->pies()->cxGridDBBandedTableView1->model();
            QStringList names;
            for (int group = 0; group < model->rowCount(); ++group) {
                // The table has two levels: the top rows are groups and their children are the
                // articles, so only the children's texts are collected.
                const QModelIndex parent = model->index(group, 0);
                for (int row = 0; row < model->rowCount(parent); ++row)
                    names << model->index(row, 0, parent).data().toString();
            }
            // Sorted, so that the result does not depend on the order of the groups or of the rows
            // within them.
            names.sort();
            return names;
        }
        // Compares captions without the shortcut ampersand and clicks the first match. It is
        // static because some dialog functions in the table capture no Env. Without a match the
        // test fails by name instead of leaving the dialog untouched in silence.
        static void clickButton(QWidget &dialog, const QString &text)
        {
            for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
                if (button->text().remove(QLatin1Char('&')) == text) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            QFAIL(qPrintable(QStringLiteral("no button ") + text));
        }
        bool treeShows(int project) const
        {
            auto *model = qobject_cast<ui::DatasetTreeModel *>(window.projectsTab()->DBTree->model());
            // A tree without the expected model also counts as not showing the project.
            return model && model->indexOfKey(project).isValid();
        }
        // A click on the operation's row, as the user picks it.
        void clickJournalRow(qint64 operation) const
        {
            // Finds the row in the dataset first and only then its place on screen. The two can
            // differ, because the grid shows the journal through a grouping proxy.
            db::Table &journal = *f.dm().Query1;
            const int key = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
            int row = -1;
            for (int r = 0; r < journal.recordCount(); ++r) {
                if (journal.valueAt(r, key).toLongLong() == operation)
                    row = r;
            }
            QVERIFY(row >= 0);
            QTreeView *view = grid().view();
            // Translates the dataset row into the proxy's index. Using the row number directly
            // could hit another operation or a group heading.
            const QModelIndex index = grid().proxy()->indexOfSourceRow(row, 1);
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            // currentRow() is compared with the dataset row, so this also checks the way back from
            // the view to the data.
            QCOMPARE(grid().currentRow(), row);
        }
        // "подробнее", then "На транзакцию": the balance at the focused row.
        void showBalanceAtRow() const
        {
            QTest::mouseClick(window.filterStrip()->btnAcInfo, Qt::LeftButton);
            QCheckBox *box = window.accountPanel()->CheckBox_CalcTansact;
            // Clicks near the left edge, on the tick itself. The box may be wider than its
            // caption, and a click in the empty part at its centre would not toggle it.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        QString balanceAtRow() const { return window.accountPanel()->Text_CalcTansact->text(); }
        // Moves the dataset's cursor without a mouse click, for cases where only the current row
        // matters to the command that follows.
        void focusJournal(qint64 operation) const
        {
            QVERIFY(f.dm().Query1->locate(QStringLiteral("ID_NOP_M"), operation));
        }
        // Identifies an operation by its income, so the amount must be unique in the book at the
        // time of the call. After an edit from 100 to 120 the same operation is found under 120.
        // With no match the result is 0.
        qint64 operationOf(double in) const
        {
            return f.scalar(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"IN\" = ?"), {in})
                .toLongLong();
        }
        // Looks an article up by its SysTag1 code, so the cases do not depend on the id it has in
        // the fixture's book. An unknown code gives 0.
        int serviceArticle(int code) const
        {
            return f.scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = ?"), {code})
                .toInt();
        }
    };

    // One row of the table. Both texts are UTF-8 and together make the row's name in the test
    // output; act and check are kept apart so that the event loop runs between them.
    struct Case {
        const char *command;
        const char *view;
        std::function<void(Env &)> act;   // the command, as the user gives it
        std::function<void(Env &)> check; // what the view shows at once
    };
    // Shared by the data function and the test, which must see the same order, since an index is
    // all that passes between them.
    static const std::vector<Case> &cases();

private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<QTemporaryDir> scratch;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        scratch = std::make_unique<QTemporaryDir>();
        // Account 1 ("Основной счет", the default) has 100 of income and a
        // planned expense of 40; account 2 has 30 of income.
        f->addOperation(1, 100, 0, 1, at(2), 0, 2);
        // The seventh argument marks the row as planned: the journal shows it, but the balance
        // leaves it out. So account 1 starts with 2 rows and a balance of 100, and all accounts
        // together with 3 rows and 130. The figures in the checks build on these numbers.
        f->addOperation(1, 0, 40, 1, at(3), 1);
        f->addOperation(2, 30, 0, 1, at(4));
        f->reloadAll();
    }
    void cleanup()
    {
        scratch.reset();
        f.reset();
    }

    // Passes only the index through QtTest: a column type must be known to Qt's type system, and a
    // Case with its functions is not.
    void viewFollowsCommand_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(cases().size()); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 -> %2")
                                         .arg(QString::fromUtf8(cases()[size_t(i)].command),
                                              QString::fromUtf8(cases()[size_t(i)].view))))
                << i;
    }

    void viewFollowsCommand()
    {
        QFETCH(int, index);
        const Case &row = cases()[size_t(index)];
        // The settings file goes into the scratch folder, so a run neither reads nor changes the
        // user's settings, and one row leaves nothing behind for the next.
        TfmMain window(f->dm(), {false, false, scratch->filePath(QStringLiteral("Ledgora.ini"))});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui::ScriptedPrompt prompt;
        Env env{*f, window, *scratch, prompt};
        // Lets the window finish its opening work first. Otherwise a refresh still pending from
        // the start could hide that the command itself triggers none.
        env.settle();
        row.act(env);
        // This is the only help the views get between the command and the check.
        env.settle();
        row.check(env);
    }
};

const std::vector<TestViewsFollow::Case> &TestViewsFollow::cases()
{
    using mainrules::MainTab;
    // Built on the first call and kept to the end of the program, so the reference taken by the
    // test stays valid while its functions run.
    static const std::vector<Case> all = {
        {"\"Провести сделку\" from the planner's diary", "\"Сводная таблица\": rows and balance",
         [](Env &e) {
             // A monthly payment of 25 from account 1 carried out through the editor.
             e.f.exec(
                 QStringLiteral(
                     "INSERT INTO \"tblScheduler\" (\"Type\", \"Start\", \"Finish\", \"Options\", "
                     "\"Caption\", \"MyReminder\", \"MyReminderTime\", \"MyType\", \"MyShcet\", "
                     "\"MyProject\", \"MyClient\", \"MyNOP\", \"MyCurrency\", \"MyOUT\", \"Tag1\", \"Tag2\") "
                     "VALUES (0, ?, ?, 0, 'Квартплата', 1, ?, 1, 1, -1, 1, 3, 1, 25, 1, 1)"),
                 {at(1), at(1), at(1)});
             // Must be read straight after the INSERT; another insert in between would change the
             // id.
             const qint64 event = e.f.database().lastInsertId();
             e.showTab(MainTab::Planning);
             MainPlanner &planner = e.window.planner();
             planner.cxPageControlPlan->setCurrentWidget(planner.cxTabSheetSheduler);
             e.settle();
             // Stands in for the editor and accepts at once, so the operation is saved with the
             // values the planner filled in from the event.
             planner.scheduler()->commands().runOperationEditor = [](QWidget *) {
                 return int(QDialog::Accepted);
             };
             QVERIFY(planner.scheduler()->commands().provideEvent(&e.window, event));
             e.settle();
             e.showTab(MainTab::Summary);
         },
         [](Env &e) {
             // Account 1: 100 in, 40 planned and 25 paid now; its balance
             // counts the actual rows: 100 - 25 = 75.
             QCOMPARE(e.shownRows(), 3);
             QCOMPARE(e.balance(), money(75));
         }},
        {"planner diary page, then \"Сводная таблица\"", "every row of the account",
         [](Env &e) {
             e.showTab(MainTab::Planning);
             e.settle();
             MainPlanner &planner = e.window.planner();
             planner.cxPageControlPlan->setCurrentWidget(planner.cxTabSheetSheduler);
             e.settle();
             e.showTab(MainTab::Summary);
         },
         [](Env &e) {
             // Account 1 is the default filter: its income of 100 and its planned 40 make two
             // rows, and only the income counts. A diary page that left its own narrower selection
             // behind would show fewer.
             QCOMPARE(e.shownRows(), 2);
             QCOMPARE(e.balance(), money(100));
         }},
        {"new article, then an operation of it", "articles tree and journal \"Статья\" cell",
         [](Env &e) {
             db::Table &articles = *e.f.dm().Table_NOP;
             articles.append();
             articles.setValue(QStringLiteral("DESCR"), QStringLiteral("Репетитор"));
             articles.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("T"));
             articles.setValue(QStringLiteral("ID_PARENT"), 1);
             articles.post();
             e.settle();
             // The id is known only after post(), so it is read back from the row that is still
             // current.
             const int article = articles.fieldByName(QStringLiteral("ID_NOP")).asInt();
             // The article id is captured by value because the handler stays assigned to the
             // window after this function has returned. The handler does what the user would do in
             // the editor: it fills the open row of Table1 and accepts.
             e.window.journalCommands()->runEditor = [&e, article](QWidget *, const QString &, bool, bool) {
                 db::Table &row = *e.f.dm().Table1;
                 row.setValue(QStringLiteral("ID_NOP"), article);
                 row.setValue(QStringLiteral("OUT"), 15);
                 row.setValue(QStringLiteral("DATE_M"), at(5));
                 return int(QDialog::Accepted);
             };
             e.window.actions().action(QStringLiteral("Insert"))->trigger();
         },
         [](Env &e) {
             // The newest operation has the highest id, so this finds the row just inserted
             // without knowing its number.
             const qint64 added =
                 e.f.scalar(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\"")).toLongLong();
             QCOMPARE(e.journalText(added, QStringLiteral("NOpText")), QStringLiteral("Репетитор"));
             const int article =
                 e.f.scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"DESCR\" = 'Репетитор'"))
                     .toInt();
             QVERIFY(e.window.articlesPanel()->treeModel()->indexOfKey(article).isValid());
             QCOMPARE(e.balance(), money(100 - 15));
         }},
        {"article renamed", "journal \"Статья\" cell",
         [](Env &e) {
             db::Table &articles = *e.f.dm().Table_NOP;
             // Article 2 is the one used by the income of 100 from init(), so renaming it must
             // change a cell that is already on screen.
             QVERIFY(articles.locate(QStringLiteral("ID_NOP"), 2));
             articles.edit();
             articles.setValue(QStringLiteral("DESCR"), QStringLiteral("Зарплата"));
             articles.post();
         },
         [](Env &e) {
             // The lowest id belongs to the first operation added in init(), the one with article
             // 2.
             const qint64 first =
                 e.f.scalar(QStringLiteral("SELECT MIN(\"ID_NOP_M\") FROM \"NOpM\"")).toLongLong();
             QCOMPARE(e.journalText(first, QStringLiteral("NOpText")), QStringLiteral("Зарплата"));
         }},
        {"\"Все по счету\"", "window caption",
         [](Env &e) {
             // Narrows the period to November first and confirms the caption, so that its
             // disappearance afterwards is due to the command.
             e.window.filters().SetPeriod({mainrules::PeriodItem::Month, 11});
             QVERIFY(e.window.windowTitle().contains(QStringLiteral("Выборка за ноябрь")));
             e.window.actions().action(QStringLiteral("NAll"))->trigger();
         },
         [](Env &e) {
             QVERIFY(!e.window.windowTitle().contains(QStringLiteral("Выборка")));
             // The period now starts at the account's first operation, the income on day 2, and
             // takes in the planned row on day 3.
             QCOMPARE(e.window.view().DateEdit1, at(2).date());
             QCOMPARE(e.shownRows(), 2);
         }},
        {"\"Создать архив данных\"", "account filter, balance, its \"x\"",
         [](Env &e) {
             // A card with 45 of income, chosen in the filter.
             e.f.addAccount(20, QStringLiteral("Карта"), false, 2, 1, 0);
             e.f.addOperation(20, 45, 0, 1, at(7));
             e.settle();
             // A filter other than the default account 1, so that falling back to the default
             // after the backup would be noticed.
             e.window.filters().setAccountFilter(20);
             e.settle();
             QCOMPARE(e.balance(), money(45));
             e.archive();
         },
         [](Env &e) {
             // The backup changes nothing of the book: the account the user
             // chose stays, and what the box names is what the balance and
             // the journal count.
             ui::TreeComboBox *accounts = e.window.filterStrip()->shList;
             QCOMPARE(e.window.view().accountFilterId, 20);
             QCOMPARE(accounts->currentKey(), 20);
             QCOMPARE(accounts->currentText(), QStringLiteral("Карта"));
             QCOMPARE(e.balance(), money(45));
             QCOMPARE(e.shownRows(), 1);
             // Pressed twice: the second press finds the filter already empty and must leave
             // everything as it is.
             for (int press = 0; press < 2; ++press) {
                 e.window.filterStrip()->shClear->click();
                 e.settle();
                 QCOMPARE(accounts->currentKey(), 0);
                 QCOMPARE(accounts->currentText(), QString());
                 QCOMPARE(accounts->placeholderText(), tx::lg_AllAccount());
                 QCOMPARE(e.shownRows(), 4);
                 // The incomes of all accounts: 100 + 30 + 45 = 175. The planned 40 is among the 4
                 // rows but not in the sum.
                 QCOMPARE(e.balance(), money(130 + 45));
             }
         }},

        {"\"Списать проект\"", "deals grid and its footer",
         [](Env &e) {
             e.showProjectWithDeal(4000);
             // On the projects tab Query1 holds the deals of the focused project, here the single
             // expense.
             QCOMPARE(e.f.dm().Query1->recordCount(), 1);
             ProjectDeals *deals = e.window.projectDeals();
             // Stands in for the editor: it chooses the article the request names by its code and
             // accepts, so the write-off keeps the amount the command filled in.
             deals->runEditor = [&e](QWidget *, const ProjectDeals::EditorRequest &request) {
                 e.f.dm().Table1->setValue(QStringLiteral("ID_NOP"), e.serviceArticle(request.articleCode));
                 return int(QDialog::Accepted);
             };
             e.prompt.answer(ui::PromptButton::No); // written off, left open
             deals->aCloseDolgEvent->trigger();
         },
         [](Env &e) {
             ProjectsTab &tab = *e.window.projectsTab();
             // The expense of 4000 and its write-off of 4000: two deals that sum to nothing.
             QCOMPARE(e.f.dm().Query1->recordCount(), 2);
             // Formatted with the tab's own footer mask, which need not be the currency mask that
             // money() uses.
             QCOMPARE(tab.footerText(QStringLiteral("NOPDESCR_Template")),
                      formatFloat(0.0, tab.footerMask()));
             QCOMPARE(tab.cxTextEdit1->text(), money(0));
         }},
        {"project saved closed, closed ones hidden", "project tree",
         [](Env &e) {
             e.addProject(61, QStringLiteral("Ремонт"));
             e.addProject(62, QStringLiteral("Отпуск"));
             ProjectsTab &tab = e.projects();
             e.settle();
             // The case depends on closed projects being hidden, so the state of the button is
             // confirmed before anything is saved.
             QVERIFY(!tab.btnCloseView->isChecked());
             QVERIFY(e.treeShows(61));
             QVERIFY(tab.focusProject(61));
             // Called directly after the focus is moved, so that the table stands on project 61
             // before edit() opens its current row.
             tab.TreeClick();
             db::Table &projects = *e.f.dm().tblDolg;
             projects.edit();
             projects.setValue(QStringLiteral("Dolg_State"), QStringLiteral("8"));
             tab.DataSetPost1->trigger();
         },
         [](Env &e) {
             QVERIFY(!e.treeShows(61));
             // Project 62 must remain, otherwise a tree that came back empty would pass the check
             // above.
             QVERIFY(e.treeShows(62));
         }},
        {"account renamed in the directory", "opening-balance panel and account panel captions",
         [](Env &e) {
             // A local object, gone when this function ends. The captions are therefore checked in
             // a window that no longer has the directory open.
             TfmSchet directory(e.f.dm(), &e.window);
             directory.show();
             e.settle();
             QVERIFY(e.f.dm().Table_Schet->locate(QStringLiteral("ID"), 1));
             directory.cxCheckBox1->setChecked(true);
             db::Table &accounts = *e.f.dm().Table_Schet;
             // Ticking the box may already have put the row in edit, so edit() is called only when
             // it has not.
             if (!accounts.isEditing())
                 accounts.edit();
             accounts.setValue(QStringLiteral("SchetName"), QStringLiteral("Кошелек"));
             accounts.post();
             e.settle();
             const QList<QLabel *> labels = directory.OpeningPage->findChildren<QLabel *>();
             QVERIFY(!labels.isEmpty());
             QCOMPARE(labels.first()->text(), QStringLiteral("Кошелек"));
         },
         [](Env &e) {
             QVERIFY(e.window.accountPanel()->cxPageControlAcInfo->tabText(0).contains(
                 QStringLiteral("[Кошелек]")));
             QCOMPARE(e.window.filterStrip()->shList->currentText(), QStringLiteral("Кошелек"));
         }},
        {"\"Показывать закрытые?\" over the project tree", "the card and deals of the highlighted project",
         [](Env &e) {
             e.showProjectWithDeal(500);
             ProjectsTab &tab = *e.window.projectsTab();
             // Confirms the starting state, so that one deal after the click means the list was
             // kept and not that it had been wrong before.
             QCOMPARE(tab.dealsView()->model()->rowCount(), 1);
             QTest::mouseClick(tab.treeBar->widgetForAction(tab.btnCloseView), Qt::LeftButton);
             QVERIFY(tab.btnCloseView->isChecked());
         },
         [](Env &e) {
             ProjectsTab &tab = *e.window.projectsTab();
             // Showing closed projects changes the contents of the tree. If the highlight were
             // lost on the way, the card and the deals would belong to no project or to another
             // one.
             QCOMPARE(tab.focusedProject(), 60);
             QVERIFY2(tab.cxPageControl2->tabText(0).contains(QStringLiteral("[Брат]")),
                      qPrintable(tab.cxPageControl2->tabText(0)));
             QCOMPARE(tab.dealsView()->model()->rowCount(), 1);
         }},
        {"an opening balance saved in \"Счета\"", "the balance box while the directory is still open",
         [](Env &e) {
             QCOMPARE(e.balance(), money(100));
             e.runDialogCommand("Schet", [&e](QDialog &dialog) {
                 auto &accounts = static_cast<TfmSchet &>(dialog);
                 QVERIFY(accounts.focusKey(1));
                 QTest::mouseClick(accounts.cxCheckBox1, Qt::LeftButton); // allows editing
                 testsupport::typeAndLeave(accounts.RemainderEdit, QStringLiteral("50"));
                 // The first button on the opening-balance page saves what was typed. The second
                 // half of the case saves the other way, by leaving the row.
                 QTest::mouseClick(accounts.OpeningPage->findChildren<QPushButton *>().value(0),
                                   Qt::LeftButton);
                 e.settle();
                 // 50 to begin with and the 100 of income.
                 QCOMPARE(e.balance(), money(150));
                 // Saved by moving on to another account: 70 and the 100.
                 testsupport::typeAndLeave(accounts.RemainderEdit, QStringLiteral("70"));
                 const QModelIndex second = accounts.treeModel()->indexOfKey(2);
                 QVERIFY(second.isValid());
                 QTest::mouseClick(accounts.DBTree->viewport(), Qt::LeftButton, {},
                                   accounts.DBTree->visualRect(second).center());
                 e.settle();
                 // Reads the stored value before the balance: a missing save and a balance box
                 // that was not told are different failures.
                 QCOMPARE(e.f.scalar(QStringLiteral("SELECT \"Remainder\" FROM \"Schet\" WHERE \"ID\" = 1"))
                              .toDouble(),
                          70.0);
                 QCOMPARE(e.balance(), money(170));
                 Env::clickButton(dialog, QStringLiteral("Закрыть"));
             });
         },
         [](Env &e) { QCOMPARE(e.balance(), money(170)); }},
        {"the filtered account deleted in the directory", "the account box and the journal: every account",
         [](Env &e) {
             e.f.addAccount(5, QStringLiteral("Временный"), false, 2, 1, 0);
             // The account came in by SQL, so the datasets are reloaded before the filter can name
             // it.
             e.f.reloadAll();
             e.window.filters().setAccountFilter(5);
             e.settle();
             QCOMPARE(e.window.filterStrip()->shList->currentText(), QStringLiteral("Временный"));
             // The new account has no operations, so an empty journal proves that the filter took
             // effect.
             QCOMPARE(e.shownRows(), 0);
             TfmSchet directory(e.f.dm(), &e.window);
             directory.show();
             e.settle();
             QVERIFY(e.f.dm().Table_Schet->locate(QStringLiteral("ID"), 5));
             e.prompt.answer(ui::PromptButton::Ok);
             QTest::mouseClick(directory.ToolBar->widgetForAction(directory.DataSetDelete1), Qt::LeftButton);
             e.settle();
             // An invalid result means that no row was found, so the account is gone from the book
             // and not just from the tree.
             QVERIFY(!e.f.scalar(QStringLiteral("SELECT 1 FROM \"Schet\" WHERE \"ID\" = 5")).isValid());
             directory.close();
         },
         [](Env &e) {
             // The box reads "Все счета" and the journal shows what it says.
             QCOMPARE(e.window.view().accountFilterId, 0);
             QCOMPARE(e.window.filterStrip()->shList->currentText(), QString());
             QCOMPARE(e.window.filterStrip()->shList->placeholderText(), tx::lg_AllAccount());
             // All three operations from init() are visible again; a filter still holding the
             // deleted id would show none.
             QCOMPARE(e.shownRows(), 3);
             QVERIFY(e.window.accountPanel()->cxPageControlAcInfo->tabText(0).endsWith(
                 QLatin1Char('[') + tx::lg_AllAccount() + QLatin1Char(']')));
         }},
        {"\"Изменить\" an operation", "journal amount and balance",
         [](Env &e) {
             e.focusJournal(e.operationOf(100));
             // Replaces the editor: it changes the income in the row that the command has opened
             // in Table1, and the command does the saving.
             e.window.journalCommands()->runEditor = [&e](QWidget *, const QString &, bool, bool) {
                 e.f.dm().Table1->setValue(QStringLiteral("IN"), 120);
                 return int(QDialog::Accepted);
             };
             e.window.actions().action(QStringLiteral("Edit"))->trigger();
         },
         [](Env &e) {
             QCOMPARE(e.journalText(e.operationOf(120), QStringLiteral("IN")).isEmpty(), false);
             QCOMPARE(e.balance(), money(120));
         }},
        {"\"Изменить\" the focused operation, \"На транзакцию\" ticked", "the balance at that row",
         [](Env &e) {
             e.showBalanceAtRow();
             e.clickJournalRow(e.operationOf(100));
             QCOMPARE(e.balanceAtRow(), money(100));
             e.window.journalCommands()->runEditor = [&e](QWidget *, const QString &caption, bool isNew,
                                                          bool duplicate) {
                 TfmEditNOp editor(e.f.dm());
                 // Prepares the editor through the program's own function, so the caption and the
                 // new or duplicate state are set as the command asked.
                 JournalCommands::prepareEditor(editor, caption, isNew, duplicate);
                 editor.show();
                 QTest::keyClick(editor.RxDBCalcEdit1, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClicks(editor.RxDBCalcEdit1, QStringLiteral("120"));
                 QTest::mouseClick(editor.btOk, Qt::LeftButton);
                 return editor.result();
             };
             e.window.actions().action(QStringLiteral("Edit"))->trigger();
         },
         [](Env &e) {
             // The same row stays in front; what it shows is its new balance.
             QCOMPARE(e.balance(), money(120));
             // The focused row is the same before and after, so a refresh tied only to moving
             // between rows would leave 100 here.
             QCOMPARE(e.balanceAtRow(), money(120));
         }},
        {"dollars chosen for the balance, \"На транзакцию\" ticked", "the balance at the row in dollars",
         [](Env &e) {
             // A rate of 50 for currency 2, dated yesterday so that it already applies today. The
             // balance of 100 then becomes 100 / 50 = 2.
             e.f.exec(
                 QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 50, ?)"),
                 {Today.addDays(-1)});
             e.showBalanceAtRow();
             e.clickJournalRow(e.operationOf(100));
             QCOMPARE(e.balanceAtRow(), money(100));
             QComboBox *currency = e.window.filterStrip()->ComboBoxValuta2;
             currency->setFocus();
             // Changes the currency from the keyboard, so the box emits its signals as it does for
             // a user.
             QTest::keyClick(currency, Qt::Key_Down);
             QCOMPARE(currency->currentText(), QStringLiteral("USD"));
         },
         [](Env &e) {
             QCOMPARE(e.balance(), money(2));
             QCOMPARE(e.balanceAtRow(), money(2));
         }},
        {"an unused article deleted in the articles panel", "the journal's article filter and the panel",
         [](Env &e) {
             e.f.addArticle(210, true, 1);
             e.f.addArticle(212, false, 210);
             // The second article keeps the folder from being empty once 212 is deleted.
             e.f.addArticle(213, false, 210);
             e.window.articlesPanel()->aRefreshNOPExecute();
             ArticlesPanel &panel = *e.window.articlesPanel();
             QTreeView *tree = panel.DBTreeCL;
             const QModelIndex article = panel.treeModel()->indexOfKey(212);
             QVERIFY(article.isValid());
             tree->scrollTo(article);
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(article).center());
             // The click on the tree also sets the journal's filter, so the deletion below removes
             // the very article the journal is filtered by.
             QCOMPARE(e.window.view().articleFilterId, 212);
             e.prompt.answer(ui::PromptButton::Ok);
             QTest::mouseClick(panel.topBar->widgetForAction(panel.aDeleteNop), Qt::LeftButton);
         },
         [](Env &e) {
             QCOMPARE(
                 e.f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"ID_NOP\" = 212")).toInt(),
                 0);
             // The tree stands on the folder, and the journal shows the folder.
             QCOMPARE(e.window.articlesPanel()->currentArticle(), 210);
             // The tree has moved to the parent folder and the filter must move with it. Left at
             // 212, it would refer to an article that no longer exists.
             QCOMPARE(e.window.view().articleFilterId, 210);
             QCOMPARE(e.window.filterStrip()->nopList->currentText(), QStringLiteral("статья 210"));
         }},
        {"\"Дублировать\" an operation", "journal rows and balance",
         [](Env &e) {
             // The real editor copies the row as it opens; its OK saves the copy.
             e.focusJournal(e.operationOf(100));
             e.window.journalCommands()->runEditor = [&e](QWidget *, const QString &caption, bool isNew,
                                                          bool duplicate) {
                 TfmEditNOp editor(e.f.dm());
                 JournalCommands::prepareEditor(editor, caption, isNew, duplicate);
                 editor.show();
                 QTest::mouseClick(editor.btOk, Qt::LeftButton);
                 return editor.result();
             };
             e.window.actions().action(QStringLiteral("DoubleRec"))->trigger();
         },
         [](Env &e) {
             QCOMPARE(e.f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"IN\" = 100")).toInt(),
                      2);
             // The income, its copy and the planned row: three rows, and a balance of 100 + 100 =
             // 200.
             QCOMPARE(e.shownRows(), 3);
             QCOMPARE(e.balance(), money(200));
         }},
        {"\"Редактировать выделенное\"", "journal amounts and balance",
         [](Env &e) {
             // The group edit writes 70 over the income of 100.
             e.focusJournal(e.operationOf(100));
             // Writes by SQL and so informs no dataset. If the journal and the balance change, it
             // is the command's own refresh after the edit that did it.
             e.window.journalCommands()->runGroupEdit = [&e](QWidget *, const QList<qint64> &,
                                                             qint64 focused) {
                 e.f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IN\" = 70 WHERE \"ID_NOP_M\" = ?"),
                          {focused});
                 return 1;
             };
             e.window.journalCommands()->NEditGroupClick(&e.window);
         },
         [](Env &e) {
             QCOMPARE(e.journalText(e.operationOf(70), QStringLiteral("IN")).isEmpty(), false);
             QCOMPARE(e.balance(), money(70));
         }},
        {"\"Удалить\" an operation", "journal rows and balance",
         [](Env &e) {
             e.focusJournal(e.operationOf(100));
             e.prompt.answer(ui::PromptButton::Yes);
             e.window.actions().action(QStringLiteral("Delete"))->trigger();
         },
         [](Env &e) {
             QCOMPARE(e.shownRows(), 1); // the planned row stays
             // The planned 40 remains in the journal but does not count, so the balance is 0 and
             // not -40.
             QCOMPARE(e.balance(), money(0));
         }},
        {"transfer changed in its dialog", "journal rows and balance",
         [](Env &e) {
             // A transfer of 10 from account 1 to account 2; the dialog
             // then writes both rows with 50.
             const qint64 out = e.f.addOperation(1, 0, 10, 1, at(6), 0, 4);
             const qint64 in = e.f.addOperation(2, 10, 0, 1, at(6), 0, 4);
             // Links the two halves: each row stores the id of the other in IsMove, which is how
             // the journal can tell a transfer from a plain operation.
             e.f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {in, out});
             e.f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {out, in});
             // The setup wrote by SQL, so it refreshes by hand here. From the Edit command on, the
             // window has to do it itself.
             e.window.FilterChange();
             QCOMPARE(e.balance(), money(90));
             e.focusJournal(out);
             e.window.journalCommands()->runTransferEditor = [&e, out, in](QWidget *, qint64, bool) {
                 e.f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 50 WHERE \"ID_NOP_M\" = ?"), {out});
                 e.f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IN\" = 50 WHERE \"ID_NOP_M\" = ?"), {in});
                 return out;
             };
             e.window.actions().action(QStringLiteral("Edit"))->trigger();
         },
         [](Env &e) {
             // The income, the planned row and the outgoing half; the incoming half belongs to
             // account 2 and stays hidden. The balance is 100 - 50 = 50.
             QCOMPARE(e.shownRows(), 3);
             QCOMPARE(e.balance(), money(50));
         }},
        {"a currency added while the calculator is open", "every currency box and the calculator's lists",
         [](Env &e) {
             // Visits the projects tab and leaves it again, so its currency box has to learn of
             // the new currency while it is out of sight.
             e.projects();
             e.settle();
             e.showTab(MainTab::Summary);
             ShowCurrencyCalculator(e.f.dm(), &e.window);
             // Puts the choice on index 1, so that refilling the list and falling back to the
             // first entry would show.
             fmCalc->ComboBoxTo->setCurrentIndex(1);
             QTest::keyClick(e.window.filterStrip()->ComboBoxValuta2, Qt::Key_Down);
             e.settle();
             db::Table &money = *e.f.dm().Table_Money;
             money.append();
             money.setValue(QStringLiteral("CODE"), QStringLiteral("CHF"));
             money.setValue(QStringLiteral("DESCR"), QStringLiteral("Швейцарский франк"));
             money.post();
         },
         [](Env &e) {
             // The new currency is expected as the last entry: with N currencies in the book it
             // stands at index N - 1 in each of the five boxes.
             const int added = e.f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Money\"")).toInt() - 1;
             QComboBox *panel = e.window.filterStrip()->ComboBoxValuta2;
             QComboBox *projects = e.window.projectsTab()->ComboBoxValuta3;
             QComboBox *charts = e.window.findChild<QComboBox *>(QStringLiteral("ComboBoxValuta1"));
             QVERIFY(charts);
             for (QComboBox *box : {panel, projects, charts, fmCalc->ComboBoxFrom, fmCalc->ComboBoxTo})
                 QCOMPARE(box->itemText(added), QStringLiteral("CHF"));
             // What was chosen stays chosen.
             QCOMPARE(panel->currentIndex(), 1);
             QCOMPARE(e.window.view().selectedCurrencyIndex, 1);
             QCOMPARE(fmCalc->ComboBoxTo->currentIndex(), 1);
         }},
        {"a currency code changed in \"Валюты\"", "\"Проекты\": the currency boxes and the deals footer",
         [](Env &e) {
             e.showProjectWithDeal(500);
             // Confirms that the old code is shown first; the amount stays 500 and only the code
             // after it may change.
             QCOMPARE(e.window.projectsTab()->footerText(QStringLiteral("NOPDESCR_Template")),
                      QStringLiteral("->> 500 RUR"));
             e.renameBaseCurrency(QStringLiteral("RUB"));
         },
         [](Env &e) {
             ProjectsTab &tab = *e.window.projectsTab();
             QCOMPARE(tab.ComboBoxValuta3->currentText(), QStringLiteral("RUB"));
             QCOMPARE(tab.footerText(QStringLiteral("NOPDESCR_Template")), QStringLiteral("->> 500 RUB"));
             auto *projectCurrency = tab.findChild<QComboBox *>(QStringLiteral("txtCurrency"));
             // Found by object name because this box is on the project's card, apart from the
             // tab's own currency box.
             QVERIFY(projectCurrency);
             QCOMPARE(projectCurrency->currentText(), QStringLiteral("RUB"));
         }},
        {"a currency code changed in \"Валюты\"", "\"Проводки\": the postings' and the scenarios' currency",
         [](Env &e) {
             // Scenario 7 has currency 1 as its default, and the posting below uses the same
             // currency. One renamed code must therefore reach two separate views.
             e.f.exec(QStringLiteral("INSERT INTO \"tPrv\" (\"Prv_id\", \"Id_Parent\", \"ISFOLDER\", "
                                     "\"Prv_Name\", \"Prv_def_Curr\") VALUES (7, 0, 'P', 'Займ', 1)"));
             e.f.exec(QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_Prv\", \"PrvDate\", \"PrvValue\", "
                                     "\"PrvCurr\", \"Id_Client\", \"PrvPlan\") VALUES (7, ?, 300, 1, 1, 0)"),
                      {at(2)});
             e.f.reloadAll();
             e.showTab(MainTab::Postings);
             e.settle();
             QCOMPARE(e.postingsCurrencies(), (QStringList{QStringLiteral("RUR"), QStringLiteral("RUR")}));
             e.renameBaseCurrency(QStringLiteral("RUB"));
         },
         [](Env &e) {
             QCOMPARE(e.postingsCurrencies(), (QStringList{QStringLiteral("RUB"), QStringLiteral("RUB")}));
             // The texts above come from the models. These checks add that both views were
             // repainted, because a view nobody notified keeps the old code on screen.
             QVERIFY(e.screenIsCurrent(e.window.postingsTab()->cxGridPrv));
             QVERIFY(e.screenIsCurrent(e.window.postingsTab()->DBTreePrv));
         }},
        {"an article renamed in \"Статьи\"", "\"Диаграммы\": the income averages",
         [](Env &e) {
             e.f.addArticle(50, false, 1);
             // Gives the new article an income, since the averages table is about incomes and
             // needs one to list it.
             e.f.addOperation(1, 70, 0, 1, at(5), 0, 50);
             e.window.setActiveTab(MainTab::Charts);
             auto *charts = e.window.findChild<MainCharts *>();
             QVERIFY(charts);
             charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseIN);
             QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
             e.settle();
             // The old name has to be in the table first, or its absence later would mean nothing.
             QVERIFY(e.averagedArticles().contains(QStringLiteral("статья 50")));
             e.runDialogCommand("Plateg", [](QDialog &dialog) {
                 auto &articles = static_cast<TfmNOp &>(dialog);
                 articles.DataSetEdit1->trigger(); // "Разрешить изменения"
                 QVERIFY(articles.focusKey(50));
                 QTest::keyClick(articles.DBTree, Qt::Key_F2);
                 // F2 opens an editor inside the tree cell and moves the focus there. The next
                 // line makes sure the focus did leave the tree, or the typing would go to the
                 // wrong widget.
                 QWidget *name = QApplication::focusWidget();
                 QVERIFY(name && name != articles.DBTree);
                 testsupport::typeOver(name, QStringLiteral("Подработка"));
                 QTest::keyClick(name, Qt::Key_Return);
                 Env::clickButton(dialog, QStringLiteral("Закрыть"));
             });
         },
         [](Env &e) {
             QCOMPARE(
                 e.f.scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = 50")).toString(),
                 QStringLiteral("Подработка"));
             const QStringList shown = e.averagedArticles();
             // Both halves are needed: a table that added the new name and kept the old row would
             // pass the first one alone.
             QVERIFY2(shown.contains(QStringLiteral("Подработка")) &&
                          !shown.contains(QStringLiteral("статья 50")),
                      qPrintable(shown.join(QLatin1Char(','))));
         }},
        {"an account added in \"Счета\"", "\"Проекты\": the card's \"Счет по умолчанию:\" list",
         [](Env &e) {
             e.addProject(60, QStringLiteral("Брат"));
             e.projects();
             e.settle();
             e.clickProject(60);
             // findText gives -1 for a name that is not in the list, so the account is known to be
             // absent before it is added.
             QCOMPARE(e.window.projectsTab()->accountBox->findText(QStringLiteral("Карта")), -1);
             e.runDialogCommand("Schet", [](QDialog &dialog) {
                 auto &accounts = static_cast<TfmSchet &>(dialog);
                 QTest::mouseClick(accounts.ToolBar->widgetForAction(accounts.DataSetInsert1),
                                   Qt::LeftButton);
                 // The insert button leaves the focus in the name editor of the new row, so the
                 // focused widget is the one to type into.
                 QWidget *name = QApplication::focusWidget();
                 QVERIFY(name);
                 testsupport::typeOver(name, QStringLiteral("Карта"));
                 QTest::keyClick(name, Qt::Key_Return);
                 Env::clickButton(dialog, QStringLiteral("Закрыть"));
             });
         },
         [](Env &e) {
             QCOMPARE(
                 e.f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Schet\" WHERE \"SchetName\" = 'Карта'"))
                     .toInt(),
                 1);
             // Above 0 and not just found: the new account must come after the first entry of the
             // list.
             QVERIFY(e.window.projectsTab()->accountBox->findText(QStringLiteral("Карта")) > 0);
         }},
        {"\"Восстановить из архива\"", "journal, filter and balance of the restored book",
         [](Env &e) {
             // An archive of today's book, then an operation the archive lacks.
             e.archive();
             e.settle();
             // The archive was written with an income of 100. Changing it to 500 in the live book
             // gives the restore something visible to undo.
             e.f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IN\" = 500 WHERE \"IN\" = 100"));
             e.window.FilterChange();
             QCOMPARE(e.balance(), money(500));
             e.restoreArchive();
         },
         [](Env &e) {
             QCOMPARE(e.window.view().accountFilterId, 1);
             QCOMPARE(e.window.filterStrip()->shList->currentText(), QStringLiteral("Основной счет"));
             QCOMPARE(e.shownRows(), 2);
             // The restored income of 100 counts again, without the planned 40; a balance still at
             // 500 would come from the replaced book.
             QCOMPARE(e.balance(), money(100));
         }},
        {"\"Восстановить из архива\"",
         "\"Диаграммы\": periods, article list and figures of the restored book",
         [](Env &e) {
             // Named periods and two articles in the analysis list, the
             // charts run; then an expense of 700 the archive lacks, run again.
             e.f.exec(QStringLiteral("INSERT INTO \"Period\" (\"Period_Name\", \"Period_D1\", \"Period_D2\", "
                                     "\"Participation\") VALUES ('Месяц', ?, ?, 1)"),
                      {at(1).date(), QDate(Today.year(), Today.month(), Today.daysInMonth())});
             e.f.exec(QStringLiteral("INSERT INTO \"tListArticle\" (\"Id_Art\", \"NameArt\", \"Sys1\") "
                                     "VALUES (1, 'Зарплата', 1), (2, 'Еда', 1)"));
             e.window.setActiveTab(MainTab::Charts);
             auto *charts = e.window.findChild<MainCharts *>();
             QVERIFY(charts);
             QTest::mouseClick(charts->RadioGroupDiagram->button(5), Qt::LeftButton, {}, QPoint(4, 4));
             QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
             e.settle();
             // The figure that belongs to the archived book, kept for the comparison after the
             // restore.
             const QString expense = charts->StaticText3->text();
             e.archive();
             e.settle();
             e.f.addOperation(1, 0, 700, 1, at(5));
             QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
             e.settle();
             // The extra 700 must change the figure. Without this, equality after the restore
             // could mean that the chart had never been recalculated.
             QVERIFY(charts->StaticText3->text() != expense);
             e.restoreArchive();
             e.settle();
             // The run button is not pressed again after the restore, so the charts have to
             // recalculate by themselves.
             QCOMPARE(charts->StaticText3->text(), expense);
         },
         [](Env &e) {
             auto *charts = e.window.findChild<MainCharts *>();
             const QAbstractItemModel *periods = charts->cxGrid3DBTableView1->model();
             QVERIFY(periods);
             QStringList captions;
             for (int column = 0; column < periods->columnCount(); ++column)
                 captions << periods->headerData(column, Qt::Horizontal).toString();
             // Checks the headings as well as the rows, because a table tied to a reopened dataset
             // could come back with raw field names or another set of columns.
             QCOMPARE(captions, (QStringList{QStringLiteral("Участвует"), QStringLiteral("Период"),
                                             QStringLiteral("Начало"), QStringLiteral("Конец"),
                                             QStringLiteral("Примечание")}));
             QCOMPARE(periods->rowCount() >= 1, true);
             const QAbstractItemModel *articles = charts->articles()->cxGrid6DBTableView1->model();
             QVERIFY(articles);
             // The two entries inserted before the archive was made, so the list must come back
             // complete and not empty.
             QCOMPARE(articles->rowCount(), 2);
             QCOMPARE(articles->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Статья"));
         }},
        {"\"Восстановить из архива\"", "\"Окно напоминаний\": the restored book's due events",
         [](Env &e) {
             e.archive();
             e.settle();
             // An event the archive lacks, its reminder due since yesterday.
             const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
             e.f.exec(QStringLiteral("INSERT INTO \"tblScheduler\" (\"Type\", \"Start\", \"Finish\", "
                                     "\"Options\", \"Caption\", \"MyReminder\", \"MyReminderTime\", "
                                     "\"MyType\") VALUES (0, ?, ?, 0, 'Звонок', 1, ?, 0)"),
                      {yesterday, yesterday, yesterday});
             e.window.actions().action(QStringLiteral("aRemaiderWindow"))->trigger();
             e.settle();
             TfmRemainder *reminders = e.window.planner().remainder();
             QVERIFY(reminders && reminders->isVisible());
             // The reminder is listed before the restore, so the empty list afterwards is a change
             // and not the starting state.
             QCOMPARE(reminders->rowCount(), 1);
             e.restoreArchive();
         },
         [](Env &e) {
             // The archive was made before the event was added, so the restored book has none.
             QCOMPARE(e.f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\"")).toInt(), 0);
             TfmRemainder *reminders = e.window.planner().remainder();
             QVERIFY(reminders->isVisible());
             QCOMPARE(reminders->rowCount(), 0);
             // Checks the list widget besides rowCount(), so that an old line left on screen does
             // not go unnoticed.
             QCOMPARE(reminders->cxGrid1->topLevelItemCount(), 0);
         }},
    };
    return all;
}

LEDGORA_TEST(TestViewsFollow)
#include "tst_viewsfollow.moc"
