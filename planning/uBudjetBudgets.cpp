// The budget window's commands on the budget tree: new budgets and groups,
// the properties dialog, delete.
#include "uBudjet.h"

#include "DataModule.h"
#include "DirectoryRules.h"
#include "Messages.h"
#include "Servis.h"
#include "Table.h"
#include "uBudgetProp.h"
#include "uBudjetData.h"
#include "uBudjetView.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QTabWidget>
#include <QTreeView>

namespace {

} // namespace

// ------------------------------------------------------------------ budget commands

void TfmBudjet::newBudgetGroup(bool nested)
{
    // Open edits are posted first because append() below moves the dataset on to another row.
    postPending();
    btnEditing->setChecked(true);
    const QModelIndex focused = DBTree->currentIndex();
    int parent = 0;
    if (focused.isValid()) {
        const bool folder = m_budgets->isFolder(focused);
        // A nested group goes into the focused folder, any other beside the focused row. With
        // group 7 focused inside group 3, nested gives parent 7 and not nested gives 3; a focused
        // budget gives its own parent either way.
        parent =
            nested && folder ? m_budgets->keyOf(focused).toInt() : m_budgets->keyOf(focused.parent()).toInt();
    }
    m_dm.NewParentID = parent;
    db::Table &budget = *m_dm.tblBudget;
    {
        db::ControlsDisabler quiet(budget);
        budget.append();
        budget.setValue(QStringLiteral("ISFOLDER"), dir::FolderMark);
        budget.setValue(QStringLiteral("Budget_NAME"), QStringLiteral("Новая группа"));
        budget.post();
    }
    // The key is read only after post(), when the row is stored; the tree is then searched by it
    // to focus the row and open its name for editing.
    const int id = budget.fieldByName(QStringLiteral("Budget_id")).asInt();
    focusBudget(id);
    DBTree->edit(m_budgets->indexOfKey(id));
}

void TfmBudjet::aNewGroupExecute()
{
    newBudgetGroup(false);
}

void TfmBudjet::aNewSubGroupExecute()
{
    newBudgetGroup(true);
}

void TfmBudjet::aGenerateButgetExecute()
{
    postPending();
    const QModelIndex focused = DBTree->currentIndex();
    int parent = 0;
    // Unlike a new group, a new budget always enters a focused folder: with group 5 focused, or a
    // budget inside group 5, the parent is 5.
    if (focused.isValid())
        parent = m_budgets->isFolder(focused) ? m_budgets->keyOf(focused).toInt()
                                              : m_budgets->keyOf(focused.parent()).toInt();
    m_dm.NewParentID = parent;
    db::Table &budget = *m_dm.tblBudget;
    budget.append();
    budget.setValue(QStringLiteral("Budget_Image"), 2);
    budget.setValue(QStringLiteral("Budget_Type"), int(budgetrules::ThisMonth));
    budget.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("S"));
    budget.setValue(QStringLiteral("Budget_NAME"), QStringLiteral("Новый бюджет"));
    // The row is stored before the dialog opens, so a rejected dialog has to delete it again
    // below.
    budget.post();
    const int id = budget.fieldByName(QStringLiteral("Budget_id")).asInt();
    focusBudget(id);
    int result = QDialog::Rejected;
    {
        TfmBudgetPropertis dialog(m_dm, this);
        result = runDialog(dialog);
    }
    if (result == QDialog::Accepted) {
        DBTreeClick();
        return;
    }
    // Edits still open on the row are dropped before the row itself is deleted.
    if (budget.isEditing())
        budget.cancel();
    // Deletes only while the new budget is still the current one, so a moved focus cannot lead to
    // another budget's reload.
    if (currentBudgetId() == id) {
        budgetdata::DeleteBudget(m_dm.database(), id);
        // DeleteBudget works on the database directly, so the dataset must reread before the click
        // rule reloads the positions.
        budget.refresh();
        DBTreeClick();
    }
}

void TfmBudjet::aEditBudgetExecute()
{
    postPending();
    const int id = currentBudgetId();
    if (id < 1)
        return;
    // A group gets no properties dialog; its name is edited in the tree, which needs editing
    // switched on first.
    if (currentBudgetIsFolder()) {
        btnEditing->setChecked(true);
        DBTree->edit(m_budgets->indexOfKey(id));
        return;
    }
    int result = QDialog::Rejected;
    {
        TfmBudgetPropertis dialog(m_dm, this);
        result = runDialog(dialog);
    }
    if (result == QDialog::Accepted)
        DBTreeClick();
}

void TfmBudjet::aBudgetDeleteExecute()
{
    const int id = currentBudgetId();
    if (id < 1)
        return;
    postPending();
    const QString name = m_dm.tblBudget->fieldByName(QStringLiteral("Budget_NAME")).asString();
    const QString question =
        currentBudgetIsFolder()
            ? QString(QStringLiteral("ВНИМАНИЕ! Удалить группу бюджетов: ") + name +
                      QStringLiteral("?\nВложенные бюджеты НЕ УДАЛЯЮТСЯ."))
            : QString(QStringLiteral("ВНИМАНИЕ! Удалить бюджет: ") + name + QLatin1Char('?'));
    // Nothing has been deleted up to here, though pending edits are already posted even if the
    // user declines.
    if (msg::okCancel(question) != ui::PromptButton::Ok)
        return;
    TSaveCursor busy;
    budgetdata::DeleteBudget(m_dm.database(), id);
    m_dm.tblBudget->refresh();
    DBTreeClick();
}
