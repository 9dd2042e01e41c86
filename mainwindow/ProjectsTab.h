#pragma once
// The projects tab "Проекты": the tree of debts and business projects of
// the data module's tblDolg, the card of the clicked project or folder
// (balance, interest, repayment date, note, receipts) and the list of its
// deals, the journal rows of the clicked subtree shown through the journal's
// grouping and footers. A click recomputes and shows the balance in the
// tab's currency, colours the card by the repayment date and filters the
// deals. The tree is also a small editor behind "Разрешить изменения". The
// deal, closing and receipt commands live in ProjectDeals; the rules in
// ProjectsTabRules and TreeMoveRules. The tab's own parts live in units of
// their own: the tree and its commands (ProjectsTabTree.cpp), the card
// (ProjectsTabCard.cpp), the deals (ProjectsTabDeals.cpp) and the click
// rule (ProjectsTabClick.cpp).
#include "ProjectsTabRules.h"

#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QHBoxLayout;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QTreeView;
class TDM;
class TreeDragView;
class ViewContext;

namespace db {
class DataSource;
class Dataset;
} // namespace db
namespace ui {
class DatasetModel;
class DatasetTreeModel;
class FieldBinder;
class GridFooter;
class GridLayoutFile;
class GroupingProxyModel;
} // namespace ui

class ProjectsTab : public QWidget {
    Q_OBJECT
public:
    ProjectsTab(TDM &dm, ViewContext &view, QWidget *parent = nullptr);
    ~ProjectsTab() override;

    // Whether the tab is in front (the main window answers).
    std::function<bool()> isActiveTab;

    // ---- state
    int DBTreeTag = 0;      // the last clicked node, remembered in Ledgora.ini
    double InterestDue = 0; // interest still due on the clicked project, tab currency
    QList<int> CurrencyIds; // ComboBoxValuta3 position -> "Money" ID

    // The view refresh: on the tab the closed-project filter follows
    // btnCloseView, the deals layout is read once, the tree is focused on
    // DBTreeTag and the click rule runs; elsewhere tblDolg shows every row.
    void refreshStep(bool active);
    // Refills the tab currency box from the currencies (base selected).
    void fillCurrencies();

    // The click rule for the focused node.
    void TreeClick();
    // The card page in front changed: the balance panel moves onto it when
    // it is the info, interest-payment or interest-rate page.
    void cxPageControl2Change(int page);
    bool focusProject(int id);
    int focusedProject() const;
    bool focusedIsFolder() const;
    bool IsProjectFolder(int id) const;
    bool ProjectHasChildren(int id) const;
    QString tabCurrencyCode() const;
    double tabRate() const;

    // ---- tree commands
    void DataSetEdit1Execute();
    void InsertFolderExecute();
    void InsertSubFolderExecute();
    void DataSetInsert1Execute();
    void DataSetDelete1Execute();
    void DataSetPost1Execute();
    void DataSetCancel1Execute();
    void btnCloseViewClick();
    void btnMemoClick();
    void SetCurrencyDolg();
    bool editingAllowed() const;
    // A drop: `node` under `newParent` (0: the top level), checked and saved
    // through tblDolg's rules; false when refused.
    bool moveProject(int node, int newParent);

    // ---- deals grid
    QTreeView *dealsView() const { return cxGrid2; }
    ui::GroupingProxyModel *dealsProxy() const { return m_proxy; }
    ui::DatasetModel *dealsModel() const { return m_dealsModel; }
    ui::GridLayoutFile &dealsLayout() const { return *m_layout; }
    static QString dealsLayoutPath(); // <home>/lg_FileNameGrid2
    static QString dealsLayoutSection() { return QStringLiteral("grid_storage_X"); }
    // The footer's format of the deals' sum (set by the click rule).
    QString footerMask() const { return m_footerMask; }
    QString footerText(const QString &field) const;

    // ---- widgets
    QLabel *Panel1 = nullptr;
    QToolBar *treeBar = nullptr;
    QToolBar *bottomBar = nullptr;
    TreeDragView *DBTree = nullptr;
    QProgressBar *pbDolg = nullptr;
    QTabWidget *cxPageControl2 = nullptr;
    QWidget *cxTabSheetInfo = nullptr;
    QWidget *PanelEditPr = nullptr;
    QWidget *Panel9 = nullptr;
    QWidget *PanelX1 = nullptr;
    QLabel *LabelTypeOst = nullptr;
    QLineEdit *cxTextEdit1 = nullptr; // balance
    QLineEdit *cxTextEdit2 = nullptr; // interest paid
    QComboBox *ComboBoxValuta3 = nullptr;
    QComboBox *cxImageMark = nullptr; // the project's mark ("ImageIndex")
    QLabel *StaticTextRazPercent = nullptr;
    QDateTimeEdit *cxDBDateEdit3 = nullptr; // repayment date, info page
    QDateTimeEdit *cxDBDateEdit2 = nullptr; // repayment date, interest page
    QComboBox *accountBox = nullptr;        // "Счет по умолчанию:"
    QLineEdit *contragentEdit = nullptr;
    QPlainTextEdit *cxDBMemo1 = nullptr;
    QTableView *receiptsGrid = nullptr;
    QToolBar *receiptsBar = nullptr;
    // The save, cancel and receipt buttons of the info, interest-payments
    // and interest-rates pages (the receipt's is added by the deals).
    QList<QHBoxLayout *> cardButtonRows;
    QToolBar *eventsBar = nullptr; // "События проектов"
    QTabWidget *cxPageControl1 = nullptr;
    QTreeView *cxGrid2 = nullptr;
    QLabel *dealMemo = nullptr;
    QCheckBox *cxCheckBox1 = nullptr; // "Группировки"

    QAction *InsertFolder = nullptr;
    QAction *InsertSubFolder = nullptr;
    QAction *DataSetInsert1 = nullptr;
    QAction *DataSetDelete1 = nullptr;
    QAction *DataSetEdit1 = nullptr;
    QAction *DataSetPost1 = nullptr;
    QAction *DataSetCancel1 = nullptr;
    QAction *btnMove = nullptr;
    QAction *btnCloseView = nullptr;
    QAction *btnMemo = nullptr;

    // The commands the click rule hides on a folder (ProjectDeals fills it).
    QList<QAction *> projectOnlyCommands;

Q_SIGNALS:
    void clicked(int id, bool folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The projects' key field in "tblDolg".
    static inline const QString KeyField = QStringLiteral("Id_Dolg");

    void buildTree(QWidget *side);
    void createTreeCommands();
    void buildTreeBar(QWidget *side);
    void buildTreeView(QWidget *side);
    QVariant treeRole(const db::Dataset &set, int row, int column, int role) const;
    QWidget *buildCard();
    void buildBalancePanel(QWidget *card);
    QWidget *panelPage(QWidget *content);
    QComboBox *cardCurrencyBox(QWidget *parent);
    QComboBox *cardStateBox(QWidget *parent);
    QHBoxLayout *cardButtons(QWidget *parent);
    void allowEditingFrom(std::initializer_list<QWidget *> editors);
    QWidget *buildInfoPage();
    QWidget *buildPaymentsPage();
    QWidget *buildRatesPage();
    QWidget *buildNotePage();
    QWidget *buildReceiptsPage();
    void fillCardLists();
    QWidget *buildDeals();
    void buildDealsGrid(QWidget *page);
    void layoutDealsGrid(QWidget *page);
    void buildGroupingMenu();
    void clickRule();
    void layoutTreeColumns();
    void showFolder(int id, double rate);
    void showProject(double rate);
    void applyDealsFilter(int id);
    void setTone(QWidget *edit, projectstab::Tone tone);
    void insertRow(const projectstab::InsertTarget &target, const QString &name, int type);
    void postPending();
    void allowEditing(bool on);
    void showMemo();
    void showDealMemo();
    projectstab::ProjectNode focusedNode() const;

    TDM &m_dm;
    ViewContext &m_view;
    ui::DatasetTreeModel *m_treeModel = nullptr;
    ui::FieldBinder *m_binder = nullptr;
    QList<QHBoxLayout *> m_panelSlots;   // the pages PanelX1 moves onto, in page order
    QList<QComboBox *> m_cardCurrencies; // the project currency of each page, bound together
    // The deals follow the journal only while the tab is in front: over a
    // journal of every operation they would read and sort all its rows.
    db::DataSource *m_dealsSource = nullptr;
    ui::DatasetModel *m_dealsModel = nullptr;
    ui::GroupingProxyModel *m_proxy = nullptr;
    ui::GridFooter *m_footer = nullptr;
    std::unique_ptr<ui::GridLayoutFile> m_layout;
    QString m_footerMask;
    bool m_layoutRead = false;
    bool m_clicking = false;
    bool m_showingMemo = false;
};
