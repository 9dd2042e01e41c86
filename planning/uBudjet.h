#pragma once
// The budget page "Бюджеты" of the main window: on the left the tree of
// budget groups and budgets ("Журнал бюджетов") with the help page, on the
// right the positions of the current budget ("Составляющие бюджета") with
// their limits, facts and fulfilment, a panel with the figures of the chosen
// position and the budget's own switches and "Пересчитать".
//
// One instance (fmBudjet), made by the main window's refresh on first use of
// the budget page and kept for the run. The commands that change positions
// live in uBudjetPositions.cpp; the recompute in uBudjetCalc; the rules of
// the two tables in uBudjetData.
//
// What the window needs of the main window comes through hooks that the main
// window sets: the journal filter as a condition on the operations, the
// subtree of an article, and whether its budget page is in front.
#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

#include "uBudjetRules.h"

class QAction;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QToolBar;
class QToolButton;
class QTreeView;
class TDM;

namespace ui {
class GridFooter;
}
namespace budgetview {
class EditableTreeModel;
}

class TfmBudjet : public QWidget {
    Q_OBJECT
public:
    explicit TfmBudjet(TDM &dm, QWidget *parent = nullptr);
    ~TfmBudjet() override;

    // ---- hooks set by the main window (empty: no filter, in front)
    static std::function<QString()> JournalFilterHook;
    static std::function<bool()> BudgetPageActiveHook;
    // Prints the position tree with a title; the command stays disabled
    // while no printer is installed.
    static std::function<void(QTreeView *view, const QString &title)> PrintHook;

    // How the window's dialogs are shown (the budget and position dialogs,
    // the wizard): exec() unless the owner, a test, puts another in.
    std::function<int(QDialog &dialog)> runDialog;
    // The article chooser of the position dialogs (folders allowed): the
    // chosen "ID_NOP", 0 for none. Empty: the dialog's own, the article
    // directory.
    std::function<int(QWidget *owner, int current)> positionArticleChooser;

    // ---- the recompute ("Пересчитать"); `compute` false resets the facts
    // and computes only when "Расчитывать автоматически" is ticked.
    void aRunVauesExecute(bool compute);
    // The period of the last run (the budget's own, or kept for unknown types).
    budgetrules::Period lastPeriod() const { return m_period; }

    // ---- the trees
    void DBTreeClick();     // a budget was chosen
    void DBTreeListClick(); // a position was chosen
    int currentBudgetId() const;
    bool currentBudgetIsFolder() const;
    int currentPositionId() const;
    bool currentPositionIsFolder() const;
    bool focusBudget(int budgetId);
    bool focusPosition(int positionId);
    // The chosen positions' keys in the order of the tree; the current one
    // when none is chosen.
    QList<int> selectedPositionIds() const;
    void selectPositions(const QList<int> &ids);

    // ---- budget commands
    void aGenerateButgetExecute();
    void aEditBudgetExecute();
    void aBudgetDeleteExecute();
    void aNewGroupExecute();
    void aNewSubGroupExecute();

    // ---- position commands (uBudjetPositions.cpp)
    void b_newFolderExecute();
    void b_newSubFolderExecute();
    void b_newObjectExecute();
    void b_EditPosExecute();
    void b_Delete_tbl_b_limExecute();
    void aCopyToBufferExecute();
    void aPasteRecExecute();
    void aPasteOnlyValueExecute();
    void aClearBufExecute();
    // The selection commands: limit type 0/1/2, no article, counted or not.
    enum class SelectionChange { Computed, Constant, Percent, ClearArticle, CheckOn, CheckOff };
    void changeSelection(SelectionChange change);
    void aMasterInsertExecute();
    // Print preview of the positions; waits for the report layer.
    void aPrintExecute();

    // ---- widgets and commands (named as the main window and tests reach them)
    QTabWidget *cxPageControl1 = nullptr; // the budget list and the help page
    QTreeView *DBTree = nullptr;
    QTreeView *DBTreeList = nullptr;
    QTabWidget *cxPageControl2 = nullptr; // "Составляющие бюджета", "Итоговые суммы, Анализ"
    QWidget *positionPage = nullptr; // the page the insertion wizard borrows
    QStackedWidget *positionTabs = nullptr;
    QWidget *cxTabFolder = nullptr;
    QWidget *cxTabBudget = nullptr;
    QLabel *folderCaption = nullptr;
    QTextBrowser *helpText = nullptr;
    QToolButton *btLeftPrv = nullptr; // "Показать дерево бюджетов"
    ui::GridFooter *footer = nullptr;
    // The page "Итоговые суммы, Анализ": the budget's plan and fact of
    // income and expense, what is left and the fulfilment.
    QWidget *totalsPage = nullptr;
    QLabel *totalsCaption = nullptr;
    QTableWidget *TotalsGrid = nullptr;

    QGroupBox *GroupBox1 = nullptr; // the position panel
    QLabel *LabelPeriod = nullptr;
    QLabel *LabelPlus = nullptr;
    QLabel *LabelMinus = nullptr;
    QLabel *currencyPlus = nullptr;
    QLabel *currencyMinus = nullptr;
    QLineEdit *cxDBTextEdit1 = nullptr; // remaining income
    QLineEdit *cxDBTextEdit2 = nullptr; // remaining expense
    QLineEdit *planPlusEdit = nullptr;
    QLineEdit *planMinusEdit = nullptr;
    QProgressBar *cxProgressBar1 = nullptr;
    QProgressBar *cxProgressBar2 = nullptr;
    QCheckBox *cxChFooter = nullptr; // "План в таблице"

    QGroupBox *suiPanel_B = nullptr; // the budget panel
    QCheckBox *cbPlan = nullptr;
    QCheckBox *cxCheckBox_RunAuto = nullptr;
    QCheckBox *cbMove = nullptr;
    QPushButton *cxButton1 = nullptr;

    QAction *aGenerateButget = nullptr;
    QAction *aEditBudget = nullptr;
    QAction *aBudgetDelete = nullptr;
    QAction *aNewGroup = nullptr;
    QAction *aNewSubGroup = nullptr;
    QAction *btnEditing = nullptr;
    QAction *btnDrop = nullptr;
    QAction *DataSetPost1 = nullptr;
    QAction *DataSetCancel1 = nullptr;
    QAction *aRunVaues = nullptr;
    QAction *aPrint = nullptr;

    QAction *b_newFolder = nullptr;
    QAction *b_newSubFolder = nullptr;
    QAction *b_newObject = nullptr;
    QAction *b_EditPos = nullptr;
    QAction *b_Delete_tbl_b_lim = nullptr;
    QAction *aMasterInsert = nullptr;
    QAction *aCopyToBuffer = nullptr;
    QAction *aPasteRec = nullptr;
    QAction *aPasteOnlyValue = nullptr;
    QAction *aClearBuf = nullptr;
    QAction *btnMultiSelect = nullptr;
    QAction *bsCalc = nullptr;
    QAction *bsConst = nullptr;
    QAction *bsPercent = nullptr;
    QAction *bsClearNop = nullptr;
    QAction *bsChekOn = nullptr;
    QAction *bsChekOff = nullptr;
    QAction *btnMove = nullptr;
    QAction *bEditToTable = nullptr;
    QAction *btnMemo = nullptr;
    QAction *DataSetPost2 = nullptr;
    QAction *DataSetCancel2 = nullptr;
    QMenu *selectionMenu = nullptr; // "Выделенному"

    budgetview::EditableTreeModel *budgetModel() const { return m_budgets; }
    budgetview::EditableTreeModel *positionModel() const { return m_positions; }

    // The copy buffer: one row per copied position.
    using CopiedPosition = budgetrules::CopiedPosition;
    const std::vector<CopiedPosition> &copyBuffer() const { return m_buffer; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDM &m_dm;

    // The left side: the budget list page (its commands, tool bar and tree)
    // and the help page.
    void buildBudgetSide();
    void makeBudgetActions();
    QTreeView *buildBudgetTree(QWidget *listPage);
    void buildHelpPage();
    void wireBudgetActions();
    // The right side: the position page (its commands, tree with bands and
    // footer, the position panel) and the budget panel below it.
    void buildPositionSide();
    void buildPositionActions(QToolBar *bar);
    void makePositionActions();
    QMenu *buildPositionsMenu();
    void wirePositionActions();
    QTreeView *buildPositionTree();
    void setupPositionModel();
    QWidget *buildPositionBands(QTreeView *tree);
    QWidget *buildPositionFooter();
    QWidget *buildPositionPanel();
    QWidget *buildTotalsPage();
    // Fills the totals page from the positions shown (nothing for a group).
    void showTotals();
    QWidget *buildBudgetPanel();
    void applyTableEditing();
    void readSettings();
    void writeSettings() const;
    void newBudgetGroup(bool nested);
    // Runs a command, showing what it throws; the dataset's own rule has
    // shown a failed save already.
    void guarded(const std::function<void()> &command);
    // Posts pending edits of the budget and the position rows.
    void postPending();
    // A new position row under the parent the focused row gives.
    void insertPosition(bool folder, bool nested);
    void runIfAuto();
    bool positionEditable() const;
    QString positionText(const char *field) const;
    void updateFooter();
    void insertCopies(const std::vector<CopiedPosition> &rows, int target);

    budgetview::EditableTreeModel *m_budgets = nullptr;
    budgetview::EditableTreeModel *m_positions = nullptr;
    std::vector<CopiedPosition> m_buffer;
    QMenu *m_positionsMenu = nullptr;
    budgetrules::Period m_period;
    bool m_shown = false;
    bool m_inClick = false;
    int m_clickedBudget = -1; // the budget the click rule last ran for
};

// The one budget window of the run (null until the budget page is first shown).
extern TfmBudjet *fmBudjet;
