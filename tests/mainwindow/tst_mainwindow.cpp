#include "AccountPanel.h"
#include "ArticlesPanel.h"
#include "Commands.h"
#include "DatasetTreeModel.h"
#include "FindPanel.h"
#include "FormatFloat.h"
#include "GroupingProxyModel.h"
#include "IniFile.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainAccountInfo.h"
#include "MainActions.h"
#include "MainCharts.h"
#include "MainFilterStrip.h"
#include "MainPeriodFilters.h"
#include "MainPlanner.h"
#include "MainTray.h"
#include "MoveToUnit.h"
#include "ProjectDeals.h"
#include "ProjectsTab.h"
#include "QtTexts.h"
#include "SQLModule.h"
#include "SavedOperationNotice.h"
#include "ScriptedPrompt.h"
#include "SilentButtons.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "TreeDragView.h"
#include "Typing.h"
#include "helper_mainfixture.h"
#include "uScheduler.h"
#include "uSchedulerPanel.h"
#include "uSchedulerRules.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <cstring>
#include <sqlite3.h>

namespace {

// Counts the events of one type a widget receives.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type counted) : type(counted) {}
    QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<QTemporaryDir> iniDir;
    QString iniPath() const { return iniDir->filePath(QStringLiteral("Ledgora.ini")); }

    // A debt project at the top of the tree.
    void addProject(int id, const QString &name)
    {
        f->exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", "
                               "\"ID_PARENT\", \"Dolg_State\", \"Dolg_id_Currency\", \"Dolg_Type\", "
                               "\"SUM_Value\", \"Dolg_Cur_Rate\") VALUES (?, ?, 'T', 0, '0', 1, 0, 0, 1)"),
                {id, name});
    }
    // Shows the window with the projects tab in front on the project `id`,
    // clicked.
    static bool showProject(TfmMain &window, int id)
    {
        window.resize(1280, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        if (!tabs)
            return false;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(window.projectsTab()))
                tabs->setCurrentIndex(i);
        }
        if (!window.projectsTab()->focusProject(id))
            return false;
        window.projectsTab()->TreeClick();
        return window.activeTab() == mainrules::MainTab::Projects;
    }

    // Two accounts beside the default one, "Карта" (7) and "Вклад" (8),
    // that the journal does not show at first.
    void addCardAndDeposit()
    {
        f->addAccount(7, QStringLiteral("Карта"), false, 2, 1, 0);
        f->addAccount(8, QStringLiteral("Вклад"), false, 2, 1, 0);
        f->reloadAll();
    }

    // In the transfer dialog F6 opened: the amount typed, the accounts
    // chosen with the arrow keys, "Перевести" clicked. Answers whether the
    // dialog was there and took the accounts.
    static bool typeTransfer(const QString &amount, int from, int to)
    {
        auto *dialog = qobject_cast<TfmMoveTo *>(QApplication::activeModalWidget());
        if (!dialog)
            return false;
        QTest::keyClicks(dialog->CalcEdit, amount); // none: the amount as it stands
        const auto pick = [](ui::TreeComboBox *box, int key) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Home);
            for (int step = 0; step < 20 && box->currentKey() != key; ++step)
                QTest::keyClick(box, Qt::Key_Down);
            return box->currentKey() == key;
        };
        const bool picked = pick(dialog->DBLookupComboBox3, from) && pick(dialog->CBSchet, to);
        if (picked)
            QTest::mouseClick(dialog->btOk, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
        return picked;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        iniDir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        f.reset();
        iniDir.reset();
    }

    void showsTabsAndRefreshes()
    {
        f->addOperation(1, 25, 0, 1, QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
        TfmMain window(f->dm(), {false, false, iniPath()});
        QCOMPARE(f->dm().view, &window.view());
        QCOMPARE(f->dm().main, static_cast<MainServices *>(&window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTabWidget *tabs = window.PageControl1;
        QCOMPARE(tabs->count(), 10);
        const QStringList names{"TabSheet1",        "TabSheet2",       "TabSheetPlan", "TabSheet3",
                                "TabSheet_Provide", "TabSheetDolg",    "TabSheet4",    "TabSheetBudget",
                                "TabSheet8",        "TabSheetProperty"};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(tabs->widget(i)->objectName(), names[i]);
        QVERIFY(!tabs->isTabVisible(8));
        QVERIFY(!tabs->isTabVisible(9));
        QCOMPARE(window.activeTab(), mainrules::MainTab::Summary);
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Ledgora >> ")));

        // The default account is filtered and this month is shown.
        QCOMPARE(window.view().accountFilterId, 1);
        QVERIFY(f->dm().Query1->isActive());
        QCOMPARE(f->dm().Query1->recordCount(), 1);
        QCOMPARE(window.filterStrip()->CurrencyEdit1->text(), QStringLiteral("25,00"));
        // A balance of tens of millions shows whole, its sign too.
        {
            QLineEdit *balance = window.filterStrip()->CurrencyEdit1;
            const QString large = formatFloat(-10003599.5, tx::lg_mask_currency());
            QVERIFY(balance->fontMetrics().horizontalAdvance(large) < balance->contentsRect().width() - 4);
        }

        // A period choice refreshes once and names itself in the caption.
        const int before = window.refresher().refreshCount();
        window.filters().SetPeriod({mainrules::PeriodItem::Month, 2});
        QCOMPARE(window.refresher().refreshCount(), before + 1);
        QVERIFY(window.windowTitle().contains(QStringLiteral(", Выборка за февраль")));
        QCOMPARE(window.view().DateEdit1.month(), 2);

        // Ctrl+PageDown skips the hidden postings tab.
        window.setPostingsTabVisible(false);
        window.aNavigateDnExecute();
        QCOMPARE(window.activeTab(), mainrules::MainTab::Charts);
        window.aNavigateUpExecute();
        QCOMPARE(window.activeTab(), mainrules::MainTab::Projects);
        window.aNavigateUpExecute();
        QCOMPARE(window.activeTab(), mainrules::MainTab::Summary);

        // Without a tray the window is only minimised; the tables stay open.
        window.tray().trayAvailable = [] { return false; };
        window.GoToTrey();
        QVERIFY(!window.tray().inTray());
        QVERIFY(f->dm().Query1->isActive());
        // With one, the tables close and the restore opens them again.
        window.tray().trayAvailable = [] { return true; };
        window.GoToTrey();
        QVERIFY(window.tray().inTray());
        QVERIFY(!f->dm().Query1->isActive());
        QVERIFY(!window.stateStore().active);
        window.trayRestoreFromExecute();
        QVERIFY(f->dm().Query1->isActive());
        QVERIFY(window.stateStore().active);
    }

    void accountPanelFollowsTheButton()
    {
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 10 WHERE \"ID\" = 1"));
        f->exec(QStringLiteral(
            "UPDATE \"Schet\" SET \"Remainder\" = 3, \"Remainder_Curr\" = 2 WHERE \"ID\" = 2"));
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.filterStrip()->btnAcInfo, Qt::LeftButton);
        QVERIFY(window.accountPanel()->isVisible());
        // Folder 2 holds account 1: RUR 10 and the folder's own USD opening 3.
        window.filters().setAccountFilter(2);
        QCOMPARE(window.view().filterAccountId, -1);
        QCOMPARE(window.accountPanel()->dxMemCurrInfo->rowCount(), 2);
        QCOMPARE(window.accountPanel()->ev2->text(), QStringLiteral("13,00"));
        // "По валютам ^^^": every caption of the card reads whole, the
        // balances' dates too.
        QTest::mouseClick(window.accountPanel()->btnCurrInfo, Qt::LeftButton);
        QTableView *card = window.accountPanel()->grCurrInfo;
        QVERIFY(card->isVisible());
        QCoreApplication::processEvents();
        for (int column = 0; column < card->model()->columnCount(); ++column) {
            const QString caption = card->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(card->horizontalHeader()->sectionSize(column) >=
                         card->horizontalHeader()->fontMetrics().horizontalAdvance(caption),
                     qPrintable(caption));
        }
    }

    // The balance and the panel's figures are read for an account and a
    // period: an article clicked in the articles panel, or the reminders
    // ticked and unticked, show them again without reading the book (and
    // leave the tinted account box as it was), and a write or another
    // account reads them anew.
    void accountFiguresAreReadOncePerAccountAndPeriod()
    {
        f->addOperation(1, 25, 0, 1, QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainFilterStrip &strip = *window.filterStrip();
        QTest::mouseClick(strip.btnAcInfo, Qt::LeftButton);
        QVERIFY(window.accountPanel()->isVisible());
        int reads = 0; // the remainders the figures and the card start from
        sqlite3 *handle = f->database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                if (std::strstr(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)), "S.\"Remainder\""))
                    ++*static_cast<int *>(context);
                return 0;
            },
            &reads);
        const auto untraced = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
        EventCounter restyled(QEvent::StyleChange);
        strip.shList->installEventFilter(&restyled);
        QTreeView &articles = *window.articlesPanel()->DBTreeCL;
        const auto clickArticle = [&](int id) {
            const QModelIndex index = window.articlesPanel()->treeModel()->indexOfKey(id);
            articles.scrollTo(index);
            QTest::mouseClick(articles.viewport(), Qt::LeftButton, {}, articles.visualRect(index).center());
            QCoreApplication::processEvents();
        };
        clickArticle(4);
        QCOMPARE(window.view().articleFilterId, 4);
        QTest::mouseClick(strip.CheckBox1, Qt::LeftButton, {}, QPoint(6, strip.CheckBox1->height() / 2));
        QTest::mouseClick(strip.CheckBox1, Qt::LeftButton, {}, QPoint(6, strip.CheckBox1->height() / 2));
        clickArticle(1);
        QCOMPARE(reads, 0);
        QCOMPARE(restyled.count, 0);
        QCOMPARE(strip.shList->styleSheet(), QStringLiteral("background: #FFFFE1;"));
        QCOMPARE(strip.CurrencyEdit1->text(), QStringLiteral("25,00"));
        QCOMPARE(window.accountPanel()->ev2->text(), QStringLiteral("25,00"));

        f->addOperation(1, 10, 0, 1, QDateTime(QDate::currentDate(), QTime(0, 0, 2)));
        clickArticle(4);
        QVERIFY(reads > 0);
        QCOMPARE(strip.CurrencyEdit1->text(), QStringLiteral("35,00"));
        QCOMPARE(window.accountPanel()->ev2->text(), QStringLiteral("35,00"));
        reads = 0;
        window.filters().setAccountFilter(2);
        QVERIFY(reads > 0);
    }

    void closeBacksUpAndKeepsThePlacement()
    {
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"DefSys1\" = 1, \"DefSys2\" = 1, \"TagSys3\" = 0"));
        f->reloadAll();
        int backups = 0;
        QSize shown;
        {
            TfmMain window(f->dm(), {false, false, iniPath()});
            window.backupHook = [&](bool interactive) {
                ++backups;
                return !interactive;
            };
            window.show();
            window.resize(1500, 1100);
            shown = window.size();
            QVERIFY(window.close());
        }
        QCOMPARE(backups, 1);
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"TagSys3\" FROM \"Family\"")).toInt(),
                 mainrules::dayNumber(QDate::currentDate()));
        QVERIFY(f->dm().view == nullptr);
        QVERIFY(f->dm().main == nullptr);

        ini::IniFile stored(iniPath());
        QCOMPARE(stored.readInteger(QStringLiteral("TfmMain"), QStringLiteral("fmMain_Width")),
                 shown.width());
        QCOMPARE(stored.readInteger(QStringLiteral("TfmMain"), QStringLiteral("fmMain_Height")),
                 shown.height());
        QCOMPARE(stored.readString(QStringLiteral("TfmMain"), QStringLiteral("DIRDATA")), f->dm().DataPath);
        QCOMPARE(stored.readString(QStringLiteral("TfmMain"), QStringLiteral("PageControl1_ActivePage")),
                 QStringLiteral("TabSheet3"));

        // With "Сохранять начало отчетного периода" ticked the start comes back.
        stored.writeString(QStringLiteral("TfmMain"), QStringLiteral("NSaveDate1_Checked"),
                           QStringLiteral("1"));
        stored.writeInteger(QStringLiteral("TfmMain"), QStringLiteral("NSaveDate1"),
                            mainrules::dayNumber(QDate(2020, 1, 15)));
        stored.writeString(QStringLiteral("TfmMain"), QStringLiteral("PageControl1_ActivePage"),
                           QStringLiteral("TabSheet2"));
        stored.save();
        TfmMain again(f->dm(), {false, false, iniPath()});
        QCOMPARE(again.view().DateEdit1, QDate(2020, 1, 15));
        QCOMPARE(again.size(), shown);
        QCOMPARE(again.activeTab(), mainrules::MainTab::Expense);
    }

    void exitQuestionAndTrayClose()
    {
        ini::IniFile settings(iniPath());
        settings.writeString(QStringLiteral("DM"), QStringLiteral("QueryExit"), QStringLiteral("ON"));
        settings.save();
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, iniPath()});
        int layoutSaves = 0;
        window.saveGridLayoutHook = [&] { ++layoutSaves; };
        window.actions()[QStringLiteral("NAutoSaveGrid")]->setChecked(true);
        window.show();
        prompt.answer(ui::PromptButton::No);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(layoutSaves, 0);
        // From the tray menu: no question and no layout save.
        window.actions()[QStringLiteral("aClose")]->trigger();
        QVERIFY(!window.isVisible());
        QCOMPARE(layoutSaves, 0);
        QCOMPARE(prompt.count(), 1);
    }

    // What a user does: Insert, the editor filled and confirmed; the grid
    // then stands on the new row and its footer counts it.
    void insertFromTheWindow()
    {
        const QDateTime today(QDate::currentDate(), QTime(9, 0));
        f->addOperation(1, 25, 0, 1, today);
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        JournalGrid *grid = window.journalGrid();
        const QString before = grid->footerText(QStringLiteral("IN"));
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("1"));
        window.journalCommands()->runEditor = [this](QWidget *, const QString &, bool isNew, bool) {
            db::Table &row = *f->dm().Table1;
            [&] { QVERIFY(isNew); }();
            row.setValue(QStringLiteral("ID_NOP"), 4);
            row.setValue(QStringLiteral("IN"), 1000);
            row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate::currentDate(), QTime(10, 0)));
            return int(QDialog::Accepted);
        };
        window.actions().action(QStringLiteral("Insert"))->trigger();
        const qint64 added = f->scalar(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\"")).toLongLong();
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("2"));
        QVERIFY(grid->footerText(QStringLiteral("IN")) != before);
        QCOMPARE(grid->footerText(QStringLiteral("IN")), formatFloat(1025.0, QStringLiteral(",0.00")));
        const int row = grid->currentRow();
        QVERIFY(row >= 0);
        QCOMPARE(f->dm().Query1->valueAt(row, f->dm().Query1->fieldByName("ID_NOP_M").index()).toLongLong(),
                 added);
        QCOMPARE(grid->proxy()->sourceRowOf(grid->view()->currentIndex()), row);
    }

    // Every button that shows an icon alone names its command in its tip,
    // on each tab.
    void everyIconButtonNamesItsCommand()
    {
        QVERIFY(InstallQtRussianTexts()); // as the program does: Qt's own buttons too
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QVERIFY(tabs);
        QStringList silent;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            for (const QString &button : silentButtons(window))
                if (!silent.contains(button))
                    silent << button;
        }
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
    }

    // The account filter's list opens as wide as its longest name and the
    // box names the chosen account whole in its tip (both were cut at
    // 138 px).
    void filterBoxShowsWholeNames()
    {
        const QString name = QStringLiteral("Вклад в долларах под пять процентов");
        f->addAccount(7, name, false, 2, 2, 0);
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.filters().setAccountFilter(7);
        auto *box = window.findChild<ui::TreeComboBox *>(QStringLiteral("shList"));
        QVERIFY(box);
        QCOMPARE(box->currentText(), name);
        QCOMPARE(box->toolTip(), name);
        QTest::mouseClick(box, Qt::LeftButton);
        QTreeView *list = box->popupView();
        QTRY_VERIFY(list && list->isVisible());
        QVERIFY(list->window()->width() >= box->namesWidth());
        QVERIFY(box->namesWidth() > box->fontMetrics().horizontalAdvance(name));
        QTest::keyClick(list, Qt::Key_Escape);
    }

    // An operation saved on an account the journal does not show: the window
    // says so at once and "Показать" brings it into the journal; one the
    // journal shows takes the notice away.
    void savedOperationOutOfTheSelectionIsShownOnAClick()
    {
        f->addAccount(7, QStringLiteral("Карта"), false, 2, 1, 0);
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.view().accountFilterId, 1); // the default account
        int account = 7;
        window.journalCommands()->runEditor = [&](QWidget *, const QString &, bool, bool) {
            db::Table &row = *f->dm().Table1;
            row.setValue(QStringLiteral("Schet"), account);
            row.setValue(QStringLiteral("ID_NOP"), 4);
            row.setValue(QStringLiteral("IN"), 5000);
            return int(QDialog::Accepted);
        };
        window.actions().action(QStringLiteral("Insert"))->trigger();
        const qint64 added = f->scalar(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\"")).toLongLong();
        SavedOperationNotice *notice = window.savedNotice();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
                 QStringLiteral("Операция сохранена на счет «Карта», он не входит в выборку"));
        QTest::mouseClick(notice->ShowButton, Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(window.view().accountFilterId, 7);
        JournalGrid *grid = window.journalGrid();
        const int row = grid->currentRow();
        QVERIFY(row >= 0);
        QCOMPARE(f->dm().Query1->valueAt(row, f->dm().Query1->fieldByName("ID_NOP_M").index()).toLongLong(),
                 added);

        // Another one on the default account, out of view: said; then one
        // in view: the notice goes.
        account = 1;
        window.actions().action(QStringLiteral("Insert"))->trigger();
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("«Основной счет»")));
        account = 7;
        window.actions().action(QStringLiteral("Insert"))->trigger();
        QVERIFY(!notice->isVisible());
    }

    // A transfer made with F6 between two accounts the journal does not
    // show: the window names both at once and "Показать" brings it in.
    void savedTransferOutOfTheSelectionIsShownOnAClick()
    {
        addCardAndDeposit();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.view().accountFilterId, 1); // the default account
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes); // "Перевести?"
        bool typed = false;
        QTimer::singleShot(0, &window, [&typed] { typed = typeTransfer(QStringLiteral("250"), 7, 8); });
        QTest::keyClick(&window, Qt::Key_F6);
        QVERIFY(typed);
        const qint64 expense =
            f->scalar(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"Schet\" = 7")).toLongLong();
        QVERIFY(expense > 0);
        SavedOperationNotice *notice = window.savedNotice();
        QVERIFY(notice->isVisible());
        QCOMPARE(
            notice->text(),
            QStringLiteral("Перевод сохранен со счета «Карта» на счет «Вклад», они не входят в выборку"));
        QTest::mouseClick(notice->ShowButton, Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(window.view().accountFilterId, 7);
        const int row = window.journalGrid()->currentRow();
        QVERIFY(row >= 0);
        QCOMPARE(f->dm().Query1->valueAt(row, f->dm().Query1->fieldByName("ID_NOP_M").index()).toLongLong(),
                 expense);

        // A transfer the journal shows (from the account it now shows) leaves
        // no notice.
        notice->showText(QStringLiteral("прежнее"));
        prompt.answer(ui::PromptButton::Yes);
        typed = false;
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
        window.cxGrid1->setFocus();
        QTimer::singleShot(0, &window, [&typed] { typed = typeTransfer(QStringLiteral("10"), 7, 8); });
        QTest::keyClick(window.cxGrid1, Qt::Key_F6);
        QVERIFY(typed);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"Schet\" = 7")).toInt(), 2);
        QVERIFY(!notice->isVisible());
        QCOMPARE(prompt.unscripted(), 0);
    }

    // Ctrl+D on a transfer the journal shows, its copy moved in the dialog
    // to two accounts the journal leaves out: the window names both at once,
    // as for a transfer made with F6, and "Показать" brings the copy in.
    void duplicatedTransferOutOfTheSelectionIsShownOnAClick()
    {
        addCardAndDeposit();
        moveto::TransferDraft pair;
        pair.sourceAccount = 1;
        pair.targetAccount = 7;
        pair.amount = 100;
        pair.date = QDateTime(QDate::currentDate(), QTime(0, 0, 1));
        const qint64 original = moveto::writeTransfer(f->dm(), pair);
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The default account, where the copied transfer's expense lies.
        QCOMPARE(window.view().accountFilterId, 1);
        QTreeView *grid = window.cxGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 3)).center());
        const auto currentId = [&] {
            const int row = window.journalGrid()->currentRow();
            return row < 0 ? qint64(-1)
                           : f->dm()
                                 .Query1->valueAt(row, f->dm().Query1->fieldByName("ID_NOP_M").index())
                                 .toLongLong();
        };
        QCOMPARE(currentId(), original);

        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes); // "Перевести?"
        bool typed = false;
        QTimer::singleShot(0, &window, [&typed] { typed = typeTransfer(QString(), 8, 7); });
        QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(typed);
        QCOMPARE(prompt.unscripted(), 0);
        const qint64 copy =
            f->scalar(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"Schet\" = 8")).toLongLong();
        QVERIFY(copy > original);
        SavedOperationNotice *notice = window.savedNotice();
        QVERIFY(notice->isVisible());
        QCOMPARE(
            notice->text(),
            QStringLiteral("Перевод сохранен со счета «Вклад» на счет «Карта», они не входят в выборку"));
        QTest::mouseClick(notice->ShowButton, Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(window.view().accountFilterId, 8);
        QCOMPARE(currentId(), copy);
    }

    // "Провести сделку" clicked on a planned transfer between two accounts
    // the journal leaves out: the transfer dialog's "Перевести" writes it and
    // the window names both accounts, as for a payment carried out, and
    // "Показать" brings it into the journal.
    void carriedOutTransferOutOfTheSelectionIsAnnounced()
    {
        addCardAndDeposit();
        planner::PlannerRow event;
        event.caption = QStringLiteral("Копилка");
        event.start = QDateTime(QDate::currentDate(), QTime(10, 0));
        event.finish = event.start.addSecs(1800);
        event.kind = planner::TransferEvent;
        event.source = 7;
        event.target = 8;
        event.in = 300;
        const qint64 eventId = planner::writeEvent(f->dm(), event);
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.view().accountFilterId, 1);

        QTabBar *tabs = window.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(window.PageControl1->indexOf(
                                            window.findChild<QWidget *>(QStringLiteral("TabSheetPlan"))))
                              .center());
        MainPlanner &planner = window.planner();
        QTRY_VERIFY(planner.scheduler() && planner.scheduler()->isVisible());
        TfmScheduler &scheduler = *planner.scheduler();
        QListWidget *day = nullptr;
        for (QListWidget *list : scheduler.cxScheduler->findChildren<QListWidget *>()) {
            if (list->isVisible() && list->count() == 1)
                day = list;
        }
        QVERIFY(day);
        QTest::mouseClick(day->viewport(), Qt::LeftButton, {}, day->visualItemRect(day->item(0)).center());
        QCOMPARE(scheduler.ScrollBox1->eventId(), eventId);
        QPushButton *provide = scheduler.ScrollBox1->btProvideTransfer;
        QTRY_VERIFY(provide->isVisible());

        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes); // "Перевести?"
        bool clicked = false;
        QTimer::singleShot(0, &window, [&clicked] {
            auto *dialog = qobject_cast<TfmMoveTo *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QTest::mouseClick(dialog->btOk, Qt::LeftButton);
            clicked = !dialog->isVisible();
            if (dialog->isVisible())
                dialog->reject();
        });
        QTest::mouseClick(provide, Qt::LeftButton);
        QVERIFY(clicked);
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"Schet\" IN (7, 8)")).toInt(),
                 2);
        SavedOperationNotice *notice = window.savedNotice();
        QVERIFY(!notice->isHidden());
        QCOMPARE(
            notice->text(),
            QStringLiteral("Перевод сохранен со счета «Карта» на счет «Вклад», они не входят в выборку"));
        // It waits above the journal, for the journal's tab.
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(window.PageControl1->indexOf(
                                            window.findChild<QWidget *>(QStringLiteral("TabSheet3"))))
                              .center());
        QTRY_VERIFY(notice->isVisible());
        QTest::mouseClick(notice->ShowButton, Qt::LeftButton);
        QCOMPARE(window.view().accountFilterId, 7);
        const int row = window.journalGrid()->currentRow();
        QVERIFY(row >= 0);
        QCOMPARE(
            f->dm().Query1->valueAt(row, f->dm().Query1->fieldByName("ID_NOP_M").index()).toLongLong(),
            f->scalar(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"Schet\" = 7")).toLongLong());
    }

    // "Сделка по проекту (выбор)" on the projects tab: the editor
    // opens on a deal of the project with the article chooser at once, as
    // the toolbar's "Добавить" does.
    void projectDealOpensTheArticleChooser()
    {
        addProject(51, QStringLiteral("Брат"));
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        QVERIFY(showProject(window, 51));
        QAction *deal = window.projectDeals()->aNewDolgEventDefault;
        QVERIFY(deal->isVisible() && deal->isEnabled());
        // The chooser and then the editor are closed as they show; a chooser
        // that never shows lets the editor go after a while.
        bool chooserShown = false;
        int project = 0;
        int ticks = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            ++ticks;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(top);
                if (!dialog || !dialog->isVisible())
                    continue;
                if (dialog->windowTitle() == QStringLiteral("Выберите статью")) {
                    chooserShown = true;
                    dialog->reject();
                    return;
                }
                if (dialog->windowTitle() == QStringLiteral("Запись будет добавлена") &&
                    (chooserShown || ticks > 50) && QApplication::activeModalWidget() == dialog) {
                    project = f->dm().Table1->fieldByName(QStringLiteral("SysTag1")).asInt();
                    dialog->reject();
                    closer.stop();
                    return;
                }
            }
        });
        closer.start(20);
        deal->trigger();
        closer.stop();
        QVERIFY(chooserShown);
        QCOMPARE(project, 51);
    }

    // Back from the projects tab with nothing written, the journal grid is
    // as it was: it did not follow the deals there and back (at a million
    // rows each way a reset and a layout of every row), yet shows the
    // journal's rows, and the tool bar's "Удалить" acts on its focused row.
    void backFromProjectsTheJournalGridIsAsItWas()
    {
        addProject(53, QStringLiteral("Дача"));
        const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
        f->addOperation(1, 0, 250, 1, today, 0, 4, 1, 53);
        f->addOperation(1, 40, 0, 1, today);
        f->addOperation(1, 60, 0, 1, today);
        f->reloadAll();
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int journalTab = window.PageControl1->currentIndex();
        JournalGrid &grid = *window.journalGrid();
        QCOMPARE(grid.proxy()->rowCount(), 3);
        QSignalSpy resets(grid.proxy(), &QAbstractItemModel::modelReset);
        QSignalSpy layouts(grid.proxy(), &QAbstractItemModel::layoutChanged);
        QVERIFY(showProject(window, 53));
        QCOMPARE(f->dm().Query1->recordCount(), 1);
        window.PageControl1->setCurrentIndex(journalTab);
        QCOMPARE(f->dm().Query1->recordCount(), 3);
        QCOMPARE(grid.proxy()->rowCount(), 3);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), 0);
        const QModelIndex last = grid.proxy()->index(2, grid.columnOf(QStringLiteral("IN")));
        grid.view()->setCurrentIndex(last);
        QCOMPARE(last.data(Qt::EditRole).toDouble(), 60.0);
        prompt.answer(ui::PromptButton::Yes);
        window.actions().action(QStringLiteral("Delete"))->trigger();
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"IN\" = 60")).toInt(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
    }

    // With the projects tab in front, the tool bar's "Удалить" acts on the
    // focused deal, and the project card follows at once.
    void toolBarDeletesTheFocusedDeal()
    {
        addProject(52, QStringLiteral("Сестра"));
        const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
        f->addOperation(1, 0, 250, 1, today, 0, 4, 1, 52);
        f->addOperation(1, 40, 0, 1, today);
        f->reloadAll();
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, iniPath()});
        QVERIFY(showProject(window, 52));
        prompt.answer(ui::PromptButton::Yes);
        window.actions().action(QStringLiteral("Delete"))->trigger();
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"SysTag1\" = 52")).toInt(),
                 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
    }

    // Dollars chosen in the panel: the footer reads in dollars (300 and 60
    // roubles at 30 roubles a dollar) and names the currency.
    void footersFollowThePanelCurrency()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale::c());
        f->setRate(2, 30);
        f->exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 30, ?)"),
                {QDate::currentDate().addDays(-1)});
        const QDateTime today(QDate::currentDate(), QTime(9, 0));
        f->addOperation(1, 300, 0, 1, today);
        f->addOperation(1, 0, 60, 1, today.addSecs(60));
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        JournalGrid *grid = window.journalGrid();
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("300,00"));
        window.accountInfo().SelectPanelCurrency(2);
        const QString dollars = window.filterStrip()->ComboBoxValuta2->currentText();
        QVERIFY(!dollars.isEmpty());
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("10,00"));
        QCOMPARE(grid->footerText(QStringLiteral("OUT")), QStringLiteral("2,00"));
        QCOMPARE(grid->footerText(QStringLiteral("ClientName_copy")),
                 QStringLiteral("ост.= 8,00 ") + dollars);
        QLocale::setDefault(previous);
    }

    // An expense of 99 999 999 999: the balance beside the period boxes, the
    // account panel's profit and the charts' "Прибыль:" show the whole figure
    // with its minus (the box widens; the tool tip holds it too). The balance
    // says it counts at today's rates, the journal's balance at the
    // operations' own unless the settings ask for today's.
    void largeFiguresShowWholeAndNameTheirRate()
    {
        f->addOperation(1, 0, 99999999999.0, 1, QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString figure = formatFloat(-99999999999.0, tx::lg_mask_currency());
        QVERIFY(figure.startsWith(QLatin1Char('-')));
        auto showsWhole = [&figure](QLineEdit *box) {
            QCoreApplication::processEvents();
            return box->text() == figure && box->toolTip() == figure &&
                   box->fontMetrics().horizontalAdvance(figure) < box->contentsRect().width() - 4;
        };
        QVERIFY(showsWhole(window.filterStrip()->CurrencyEdit1));
        QTest::mouseClick(window.filterStrip()->btnAcInfo, Qt::LeftButton);
        QVERIFY(showsWhole(window.accountPanel()->evBALANCE));
        window.setActiveTab(mainrules::MainTab::Charts);
        auto *charts = window.findChild<MainCharts *>();
        QVERIFY(charts);
        QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
        QVERIFY(showsWhole(charts->StaticText5));

        window.setActiveTab(mainrules::MainTab::Summary);
        QVERIFY(window.filterStrip()->lbRateRule->isVisible());
        QCOMPARE(window.filterStrip()->lbRateRule->text(), QStringLiteral("по текущему курсу"));
        JournalGrid *grid = window.journalGrid();
        QCOMPARE(grid->footerText(QStringLiteral("SchetText")), QStringLiteral("по курсу операций"));
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = 1"));
        f->dm().Table_FirmInfo->refresh();
        window.FilterChange();
        QCOMPARE(grid->footerText(QStringLiteral("SchetText")), QStringLiteral("по текущему курсу"));
    }

    // The panel's currency renamed in "Валюты": the window saves the row as
    // it closes and the currency command refreshes the main window at once,
    // before the write is followed; the box and the journal's footer then
    // both name the currency anew.
    void footerNamesACurrencyRenamedInTheCurrencyWindow()
    {
        f->addOperation(1, 300, 0, 1, QDateTime(QDate::currentDate(), QTime(9, 0)));
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        JournalGrid *grid = window.journalGrid();
        QComboBox *box = window.filterStrip()->ComboBoxValuta2;
        QCOMPARE(grid->footerText(QStringLiteral("ClientName_copy")),
                 QStringLiteral("ост.= 300,00 ") + box->currentText());
        db::Table &money = *f->dm().Table_Money;
        QVERIFY(f->dm().SafeLocate(&money, QStringLiteral("ID"), 1));
        money.edit();
        money.setValue(QStringLiteral("CODE"), QStringLiteral("XBS"));
        money.post();
        window.FilterChange();
        QTRY_COMPARE(box->currentText(), QStringLiteral("XBS"));
        QCOMPARE(grid->footerText(QStringLiteral("ClientName_copy")), QStringLiteral("ост.= 300,00 XBS"));
    }

    // A search stays in force across a period change: it is run again over
    // the new period, so the February hit shows once the quarter is chosen.
    void searchKeptAcrossAPeriodChange()
    {
        TSQLM sqlm(&f->database());
        const int year = QDate::currentDate().year();
        const qint64 feb = f->addOperation(1, 10, 0, 1, QDateTime(QDate(year, 2, 10), QTime(9, 0)));
        const qint64 march = f->addOperation(1, 20, 0, 1, QDateTime(QDate(year, 3, 10), QTime(9, 0)));
        const qint64 other = f->addOperation(1, 30, 0, 1, QDateTime(QDate(year, 3, 11), QTime(9, 0)));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'кофе' WHERE \"ID_NOP_M\" IN (?, ?)"),
                {feb, march});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'чай' WHERE \"ID_NOP_M\" = ?"), {other});
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.filters().SetPeriod({mainrules::PeriodItem::Month, 3});
        QCOMPARE(f->dm().Query1->recordCount(), 2);
        FindPanel *find = window.findPanel();
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        find->setKind(0); // by comment
        testsupport::typeText(find->dxFindText, QStringLiteral("кофе"));
        QTest::keyClick(find->dxFindText, Qt::Key_Return);
        QCOMPARE(f->dm().Query1->recordCount(), 1);
        window.filters().SetPeriod({mainrules::PeriodItem::Quarter, 1});
        QCOMPARE(f->dm().Query1->recordCount(), 2);
        // Typing alone refreshes but keeps the search that was run.
        QTest::keyClicks(find->dxFindText, QStringLiteral("x"));
        QCOMPARE(f->dm().Query1->recordCount(), 2);
        QVERIFY(testsupport::click(find, QStringLiteral("Очистить запрос")));
        QCOMPARE(f->dm().Query1->recordCount(), 3);
    }

    // The article selector lists no service article ("VisibleIND" -1); an
    // empty mark is an ordinary article.
    void articleSelectorHidesServiceArticles()
    {
        f->addArticle(50, false, 1);
        f->addArticle(51, false, 1);
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"VisibleIND\" = -1 WHERE \"ID_NOP\" = 50"));
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"VisibleIND\" = NULL WHERE \"ID_NOP\" = 51"));
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        auto *model = qobject_cast<ui::DatasetTreeModel *>(window.filterStrip()->nopList->model());
        QVERIFY(model);
        QVERIFY(!model->indexOfKey(50).isValid());
        QVERIFY(model->indexOfKey(51).isValid());
    }

    void closeRemovesOnlyItsOwnFiles()
    {
        QTemporaryDir folder;
        const QString own = folder.filePath(QStringLiteral("rates.xml"));
        const QString foreign = folder.filePath(QStringLiteral("user.xml"));
        for (const QString &path : {own, foreign}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.registerOwnFile(own);
        window.show();
        QVERIFY(window.close());
        QVERIFY(!QFile::exists(own));
        QVERIFY(QFile::exists(foreign));
    }
};

LEDGORA_TEST(TestMainWindow)
#include "tst_mainwindow.moc"
