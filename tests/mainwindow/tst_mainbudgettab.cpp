#include "Main.h"
#include "MainActions.h"
#include "MainBudgetTab.h"
#include "MainPeriodFilters.h"
#include "MainPeriodRules.h"
#include "SQLModule.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uBudjet.h"
#include "uBudjetColumns.h"
#include "uBudjetData.h"
#include "uBudjetView.h"
#include "uSelectNOPforB.h"

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The budget page of the main window: the budget window is made on the
// first refresh that finds the page in front, follows the journal filter,
// and the journal's insert command acts on its positions there.
class TestMainBudgetTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void budgetPageFollowsTheMainWindow()
    {
        MainFixture f;
        // The aggregate queries and the budget rules come with the connection,
        // as the program makes them.
        TSQLM sqlm;
        budgetdata::InstallBudgetRules(f.dm());
        f.dm().connect(f.folder());
        f.dm().DataPath = f.folder();
        QVERIFY(f.dm().OpenAllDataSets());
        f.addArticle(110, false, 3);
        f.addOperation(1, 0, 250, 1, QDateTime(QDate(2024, 3, 5), QTime(10, 0)), 0, 110);
        f.addAccount(30, QStringLiteral("карта"), false, 0, 1, 0);
        f.addOperation(30, 0, 40, 1, QDateTime(QDate(2024, 3, 6), QTime(10, 0)), 0, 110);
        f.exec(QStringLiteral(
            "INSERT INTO \"Budget\" (\"Budget_id\", \"ID_PARENT\", \"ISFOLDER\", \"Budget_NAME\", "
            "\"Budget_Type\", \"Budget_Start\", \"Budget_Finish\", \"Budget_Tag01\", "
            "\"Budget_Tag04\") VALUES (1, 0, 'S', 'Март', 7, '2024-03-01', '2024-03-31', 10, 1)"));
        f.exec(QStringLiteral("INSERT INTO \"b_lim\" (\"B_id\", \"Id_Parent\", \"Budget_id\", \"ISFOLDER\", "
                              "\"B_check\", \"B_Name\", \"B_id_Nop\", \"B_lim_type\", \"B_lim_ValueMinus\") "
                              "VALUES (1, 0, 1, 'S', 1, 'Еда', 110, 1, 500)"));
        f.reloadAll();

        QTemporaryDir home;
        TfmMain window(f.dm(), {false, false, home.filePath(QStringLiteral("Ledgora.ini"))});
        wireBudgetTab(window, f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!fmBudjet);
        window.setActiveTab(mainrules::MainTab::Budget);
        window.FilterChange(nullptr);
        QVERIFY(fmBudjet);
        QCOMPARE(fmBudjet->parentWidget()->objectName(), QStringLiteral("TabSheetBudget"));
        QVERIFY(fmBudjet->focusBudget(1));

        auto fact = [&] {
            return f.scalar(QStringLiteral("SELECT \"B_fact_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 1"));
        };
        // The window starts filtered by the settings row's account (1).
        fmBudjet->aRunVaues->trigger();
        QCOMPARE(fact().toDouble(), 250.0);
        // The main window follows the writes once the command is done: the
        // facts just computed stay, on the page too, without "Расчитывать
        // автоматически" (following the recompute's own write once emptied them).
        QApplication::processEvents();
        QCOMPARE(fact().toDouble(), 250.0);
        QCOMPARE(fmBudjet->positionModel()->indexOfKey(1).siblingAtColumn(budgetcolumns::ColFactMinus).data(),
                 QVariant(QStringLiteral("250,00")));
        window.filters().shClearClick();
        fmBudjet->aRunVaues->trigger();
        QCOMPARE(fact().toDouble(), 290.0);
        // The journal's account filter narrows the facts.
        window.filters().setAccountFilter(30);
        fmBudjet->aRunVaues->trigger();
        QCOMPARE(fact().toDouble(), 40.0);
        window.filters().shClearClick();
        fmBudjet->aRunVaues->trigger();
        QCOMPARE(fact().toDouble(), 290.0);

        // Coming back to the page shows the facts as the book now has them
        // (the tab change once only emptied them), and so does a write made
        // while the page is in front.
        QTabBar *tabs = window.PageControl1->tabBar();
        auto clickTab = [&](const char *name) {
            QWidget *page = window.PageControl1->findChild<QWidget *>(QString::fromLatin1(name));
            QTest::mouseClick(tabs, Qt::LeftButton, {},
                              tabs->tabRect(window.PageControl1->indexOf(page)).center());
        };
        clickTab("TabSheet3");
        QVERIFY(window.activeTab() != mainrules::MainTab::Budget);
        f.addOperation(1, 0, 60, 1, QDateTime(QDate(2024, 3, 7), QTime(10, 0)), 0, 110);
        QApplication::processEvents();
        clickTab("TabSheetBudget");
        QCOMPARE(window.activeTab(), mainrules::MainTab::Budget);
        QCOMPARE(fact().toDouble(), 350.0);
        f.addOperation(1, 0, 70, 1, QDateTime(QDate(2024, 3, 8), QTime(10, 0)), 0, 110);
        QApplication::processEvents();
        QCOMPARE(fact().toDouble(), 420.0);
        QCOMPARE(fmBudjet->positionModel()->indexOfKey(1).siblingAtColumn(budgetcolumns::ColFactMinus).data(),
                 QVariant(QStringLiteral("420,00")));

        // The journal's insert makes a position of the budget on this page.
        fmBudjet->positionArticleChooser = [](QWidget *, int) { return 110; };
        fmBudjet->runDialog = [](QDialog &dialog) {
            static_cast<TfmSelectNop_B &>(dialog).okClick();
            return dialog.result();
        };
        window.actions().action(QStringLiteral("Insert"))->trigger();
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\" WHERE \"Budget_id\" = 1")).toInt(),
                 2);
        delete fmBudjet;
    }
};

LEDGORA_TEST(TestMainBudgetTab)
#include "tst_mainbudgettab.moc"
