#include "MainBudgetTab.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterRules.h"
#include "Messages.h"
#include "Refusal.h"
#include "Table.h"
#include "uBudjet.h"

#include <QAction>
#include <QLayout>
#include <QTabWidget>

namespace {

using mainrules::MainTab;

bool budgetInFront(const TfmMain &window)
{
    return window.activeTab() == MainTab::Budget;
}

// The budget rules are bound by the data module's binder; without them (a
// data module made without it) there is no budget page to show.
bool budgetsReady(const TDM &dm)
{
    return dm.isConnected() && dm.tblBudget && dm.tblBudget->findField(QStringLiteral("txtTypeBudget"));
}

void showBudgets(TfmMain &window, TDM &dm)
{
    if (!budgetInFront(window) || !budgetsReady(dm))
        return;
    QWidget *page = window.PageControl1->findChild<QWidget *>(QStringLiteral("TabSheetBudget"));
    if (!page)
        return;
    // Coming to the page (or following a write) shows the facts as they are
    // now; a command's own refresh after its change resets them.
    const bool compute = window.refreshHasSender();
    if (!fmBudjet) {
        auto *budgets = new TfmBudjet(dm, page);
        page->layout()->addWidget(budgets);
        budgets->show(); // the first showing resets the budget's facts
        if (!compute)
            return;
    } else if (fmBudjet->parentWidget() != page) {
        page->layout()->addWidget(fmBudjet);
    }
    fmBudjet->aRunVauesExecute(compute);
}

} // namespace

void wireBudgetTab(TfmMain &window, TDM &dm)
{
    TfmMain *main = &window;
    // The budget window shows what it writes into its own tables itself.
    window.leaveWritesToTheirWindow({QStringLiteral("Budget"), QStringLiteral("b_lim")});
    TfmBudjet::BudgetPageActiveHook = [main] { return budgetInFront(*main); };
    // The journal filter's account, client and project narrow the facts.
    TfmBudjet::JournalFilterHook = [main] {
        const ViewContext &v = main->view();
        QStringList parts;
        if (v.accountFilterId > 0)
            parts << main->AccountSubtreeCondition(QStringLiteral("Nopm.Schet"), v.accountFilterId);
        if (v.filterClientId > 0)
            parts << main->ClientSubtreeCondition(QStringLiteral("Nopm.CLIENT"), v.filterClientId);
        if (v.projectFilterId > 0)
            parts << main->ProjectSubtreeCondition(QStringLiteral("Nopm.SysTag1"), v.projectFilterId);
        QString condition = QStringLiteral("0=0");
        for (const QString &part : parts)
            condition += QStringLiteral(" AND (") + part + QLatin1Char(')');
        return condition;
    };

    MainRefresh &refresh = window.refresher();
    std::function<void()> previous = refresh.beforeJournal;
    refresh.beforeJournal = [previous, main, &dm] {
        if (previous)
            previous();
        showBudgets(*main, dm);
    };

    auto route = [main](const char *name, void (TfmBudjet::*command)()) {
        QAction *action = main->actions().action(QString::fromLatin1(name));
        if (!action)
            return;
        QObject::connect(action, &QAction::triggered, main, [main, command] {
            if (!budgetInFront(*main) || !fmBudjet)
                return;
            RunCommand([command] { (fmBudjet->*command)(); }, EngineText);
        });
    };
    route("Insert", &TfmBudjet::b_newObjectExecute);
    route("Edit", &TfmBudjet::b_EditPosExecute);
    route("Delete", &TfmBudjet::b_Delete_tbl_b_limExecute);
    route("aPRN_MAIN", &TfmBudjet::aPrintExecute);
}
