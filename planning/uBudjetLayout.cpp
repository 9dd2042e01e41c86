// The budget window's widgets: the budget tree with its help page, the
// position tree with its bands, footer and cells, the position and budget
// panels, and the commands with their tool bars and menus.
#include "uBudjet.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DirectoryRules.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "Table.h"
#include "uBudjetColumns.h"
#include "uBudjetView.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <iterator>

using namespace budgetcolumns;

namespace {

// The model and the delegate of the position tree are both given this one list for ColLimitType,
// so a change of wording or order reaches both.
const QStringList LimitTypeNames = {QStringLiteral("Вычисляется"), QStringLiteral("Постоянное значение"),
                                    QStringLiteral("Процент в группе")};

// Takes the icon from the desktop's icon theme and falls back to the widget style's standard
// picture when the theme lacks the name, so commands keep an icon on systems without such a theme.
QIcon themed(const char *name, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

} // namespace

// ------------------------------------------------------------------ layout

void TfmBudjet::buildBudgetSide()
{
    // Builds the left side in a fixed order: the actions exist before the tool bar and the tree's
    // context menu take them, and the signals are wired last, when the tree and its model are in
    // place.
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    // This gives a close button to each tab; buildHelpPage takes it away again from the help tab.
    cxPageControl1->setTabsClosable(true);

    makeBudgetActions();
    auto *listPage = new QWidget(cxPageControl1);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(listPage);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The tool bar and the tree's context menu hold the same QAction objects, so enabling or
    // checking a command shows in both places.
    bar->addActions({aGenerateButget, aEditBudget, aBudgetDelete});
    bar->addSeparator();
    bar->addActions({aNewGroup, aNewSubGroup});
    bar->addSeparator();
    bar->addActions({btnEditing, btnDrop, DataSetPost1, DataSetCancel1});
    listLayout->addWidget(bar);

    listLayout->addWidget(buildBudgetTree(listPage));
    // Has to be added before the help page, which counts on being tab 1 when it removes its close
    // button.
    cxPageControl1->addTab(listPage, QStringLiteral("Журнал бюджетов"));
    buildHelpPage();
    wireBudgetActions();
}

void TfmBudjet::makeBudgetActions()
{
    // Fills the member passed by reference and returns the action, so that calls can be chained.
    // The window is the parent and therefore the owner, and the object name lets the action be
    // found by name.
    auto action = [&](QAction *&slot, const char *name, const QString &text, const QIcon &icon) {
        slot = new QAction(icon, text, this);
        slot->setObjectName(QString::fromLatin1(name));
        return slot;
    };
    action(aGenerateButget, "aGenerateButget", QStringLiteral("Создать бюджет"),
           themed("document-new", QStyle::SP_FileIcon, this));
    action(aEditBudget, "aEditBudget", QStringLiteral("Изменить"),
           themed("document-edit", QStyle::SP_FileDialogDetailedView, this));
    action(aBudgetDelete, "aBudgetDelete", QStringLiteral("Удалить"),
           themed("edit-delete", QStyle::SP_TrashIcon, this));
    action(aNewGroup, "aNewGroup", QStringLiteral("Создать группу"),
           themed("folder-new", QStyle::SP_FileDialogNewFolder, this));
    action(aNewSubGroup, "aNewSubGroup", QStringLiteral("Вложенная группа"),
           themed("folder-add", QStyle::SP_DirIcon, this));
    // This action and the drag action below are checkable switches; wireBudgetActions listens to
    // their toggled signal, not to triggered.
    action(btnEditing, "btnEditing", QStringLiteral("Разрешить изменения"),
           themed("document-edit-sign", QStyle::SP_DialogApplyButton, this))
        ->setCheckable(true);
    action(btnDrop, "btnDrop", QStringLiteral("Разрешить перетаскивания"),
           themed("transform-move", QStyle::SP_ArrowDown, this))
        ->setCheckable(true);
    action(DataSetPost1, "DataSetPost1", QStringLiteral("Сохранить изменения"),
           themed("document-save", QStyle::SP_DialogSaveButton, this));
    action(DataSetCancel1, "DataSetCancel1", QStringLiteral("Отменить изменения"),
           themed("dialog-cancel", QStyle::SP_DialogCancelButton, this));
}

QTreeView *TfmBudjet::buildBudgetTree(QWidget *listPage)
{
    DBTree = new QTreeView(listPage);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    // The model builds the tree from the flat budget table by linking ID_PARENT to Budget_id.
    m_budgets = new budgetview::EditableTreeModel(m_dm.ds_tblBudget, QStringLiteral("Budget_id"),
                                                  QStringLiteral("ID_PARENT"), this);
    // The place in this list is the column number used by the headers, the editable columns, the
    // role provider and the widths below. Inserting a field means adjusting all of them.
    m_budgets->setFieldColumns({QStringLiteral("Budget_NAME"), QStringLiteral("Budget_Label"),
                                QStringLiteral("txtCurrency"), QStringLiteral("txtTypeBudget"),
                                QStringLiteral("Budget_Tag01"), QStringLiteral("Budget_MEMO")});
    m_budgets->setHeaders({QStringLiteral("Наименование бюджета"), QStringLiteral(":)"),
                           QStringLiteral("Валюта"), QStringLiteral("Тип"), QStringLiteral("Сорт."),
                           QStringLiteral("Прим.")});
    m_budgets->setSortField(QStringLiteral("Budget_Tag01"));
    m_budgets->setFolderField(QStringLiteral("ISFOLDER"), dir::FolderMark);
    // Name, sort key and remark. Label, currency and type are left out; the last two are lookup
    // and calculated fields and have no column of their own to write to.
    m_budgets->setEditableColumns({0, 4, 5});
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon budgetIcon = themed("view-financial-budget", QStyle::SP_FileDialogContentsView, this);
    // The icons are captured by value, because the provider is called long after this function has
    // returned. It reads the row number it is given and not the current record, since the view
    // paints many rows.
    m_budgets->setRoleProvider(
        [folderIcon, budgetIcon](const db::Dataset &set, int row, int column, int role) {
            if (column == 0 && role == Qt::DecorationRole) {
                // findField may return null, and a missing ISFOLDER field leads to the budget
                // icon.
                const db::Field *folder = set.findField(QStringLiteral("ISFOLDER"));
                return QVariant(folder && set.valueAt(row, folder->index()).toString() == dir::FolderMark
                                    ? folderIcon
                                    : budgetIcon);
            }
            if (column == 1 && role == Qt::DisplayRole) {
                const db::Field *label = set.findField(QStringLiteral("Budget_Label"));
                // A label is shown only when positive: 3 gives "3", while 0 or a missing field
                // gives an empty cell instead of a zero.
                const int value = label ? set.valueAt(row, label->index()).toInt() : 0;
                return QVariant(value > 0 ? QString::number(value) : QString());
            }
            return QVariant();
        });
    DBTree->setModel(m_budgets);
    // A double click edits the cell here, unlike in the position tree, where it opens the
    // position.
    DBTree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    DBTree->setDragDropMode(QAbstractItemView::InternalMove);
    // Dragging starts switched off; btnDrop turns it on in the model and the view together.
    DBTree->setDragEnabled(false);
    DBTree->header()->setStretchLastSection(true);
    DBTree->setColumnWidth(0, 180);
    DBTree->setColumnWidth(1, 28);
    DBTree->setColumnWidth(2, 50);
    // Events of the tree reach the window first, through its eventFilter.
    DBTree->installEventFilter(this);
    // Comes after setModel, because a view gets its selection model only together with a model.
    m_budgets->followCurrentRow(DBTree);
    // With this policy Qt makes the context menu from the widget's own action list, so no menu
    // object is needed.
    DBTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBTree->addActions(
        {aGenerateButget, aEditBudget, aBudgetDelete, aNewGroup, aNewSubGroup, DataSetPost1, DataSetCancel1});
    return DBTree;
}

void TfmBudjet::buildHelpPage()
{
    // The help page, when the program ships its text.
    helpText = new QTextBrowser(cxPageControl1);
    // The browser is created in any case, so the helpText member is valid even when no help page
    // is shown.
    helpText->setObjectName(QStringLiteral("helpText"));
    helpText->setOpenExternalLinks(false);
    // An empty path means that no text was found. A file that is found but cannot be opened is
    // treated the same way.
    const QString help = AppPaths::findShipped(QStringLiteral("DOC/Бюджеты.html"));
    QFile file(help);
    if (!help.isEmpty() && file.open(QIODevice::ReadOnly))
        helpText->setHtml(QString::fromUtf8(file.readAll()));
    else
        helpText->hide();
    // In a window not yet shown, isVisible() would be false either way, while isHidden() tells
    // that hide() was called above. Without a text the browser is handed to the window and kept
    // hidden, so it neither becomes a tab nor appears over the other widgets.
    if (helpText->isHidden())
        helpText->setParent(this), helpText->hide();
    else
        cxPageControl1->addTab(helpText, QStringLiteral("Пояснения"));
    // Only the budget list closes (and comes back through btLeftPrv).
    if (cxPageControl1->count() > 1)
        for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
            cxPageControl1->tabBar()->setTabButton(1, side, nullptr);
}

void TfmBudjet::wireBudgetActions()
{
    // Closing the tab hides the whole left side and deletes nothing, so btLeftPrv can bring it
    // back with its state intact.
    connect(cxPageControl1, &QTabWidget::tabCloseRequested, this, [this] {
        cxPageControl1->hide();
        btLeftPrv->show();
    });
    // Commands run through guarded(), the window's common wrapper, so a new command should be
    // wired the same way.
    connect(aGenerateButget, &QAction::triggered, this,
            [this] { guarded([this] { aGenerateButgetExecute(); }); });
    connect(aEditBudget, &QAction::triggered, this, [this] { guarded([this] { aEditBudgetExecute(); }); });
    connect(aBudgetDelete, &QAction::triggered, this,
            [this] { guarded([this] { aBudgetDeleteExecute(); }); });
    connect(aNewGroup, &QAction::triggered, this, [this] { guarded([this] { aNewGroupExecute(); }); });
    connect(aNewSubGroup, &QAction::triggered, this, [this] { guarded([this] { aNewSubGroupExecute(); }); });
    // An unsaved edit is posted before the tree changes its mode, in both directions. The toggled
    // signal also fires when code changes the check state, not just on a click.
    connect(btnEditing, &QAction::toggled, this, [this](bool on) {
        guarded([this] { postPending(); });
        m_budgets->setEditing(on);
    });
    // The model and the view each have their own say over dragging, so they are switched together;
    // with only one of them on, a drag could not be completed.
    connect(btnDrop, &QAction::toggled, this, [this](bool on) {
        m_budgets->setDragging(on);
        DBTree->setDragEnabled(on);
        DBTree->setAcceptDrops(on);
        DBTree->setDropIndicatorShown(on);
    });
    // Post is called only while the table is in edit or insert state; otherwise the command does
    // nothing.
    connect(DataSetPost1, &QAction::triggered, this, [this] {
        guarded([this] {
            if (m_dm.tblBudget->isEditing())
                m_dm.tblBudget->post();
        });
    });
    connect(DataSetCancel1, &QAction::triggered, this, [this] {
        if (m_dm.tblBudget && m_dm.tblBudget->isEditing())
            m_dm.tblBudget->cancel();
    });
}

void TfmBudjet::buildPositionSide()
{
    // Builds the right side. The nested calls depend on each other: buildPositionActions creates
    // the actions, buildPositionTree sets DBTreeList, and the bands, the footer and the panels use
    // these. Reordering the calls would hand null pointers to the later ones.
    cxPageControl2 = new QTabWidget(this);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    positionPage = new QWidget(cxPageControl2);
    auto *pageLayout = new QVBoxLayout(positionPage);
    pageLayout->setContentsMargins(2, 2, 2, 2);

    // The stack has two pages, a centred caption and the full position table, so that one can
    // replace the other in the same place.
    positionTabs = new QStackedWidget(positionPage);
    cxTabFolder = new QWidget(positionTabs);
    auto *folderLayout = new QVBoxLayout(cxTabFolder);
    folderCaption = new QLabel(cxTabFolder);
    folderCaption->setAlignment(Qt::AlignCenter);
    folderLayout->addWidget(folderCaption);
    folderLayout->addStretch();

    cxTabBudget = new QWidget(positionTabs);
    auto *budgetLayout = new QVBoxLayout(cxTabBudget);
    budgetLayout->setContentsMargins(0, 0, 0, 0);
    budgetLayout->setSpacing(0);
    auto *bar = new QToolBar(cxTabBudget);
    bar->setIconSize(QSize(16, 16));
    // Must precede buildBudgetPanel as well, which copies the icon and text of aRunVaues for its
    // button.
    buildPositionActions(bar);
    budgetLayout->addWidget(bar);

    // The inner call creates the tree and sets DBTreeList; the band header is added first and so
    // stands above the tree, which the next line adds with all the spare height.
    budgetLayout->addWidget(buildPositionBands(buildPositionTree()));
    budgetLayout->addWidget(DBTreeList, 1);
    budgetLayout->addWidget(buildPositionFooter());
    budgetLayout->addWidget(buildPositionPanel());

    positionTabs->addWidget(cxTabFolder);
    positionTabs->addWidget(cxTabBudget);
    // Nothing is shown until a page has been chosen, so the stack starts hidden.
    positionTabs->hide();
    pageLayout->addWidget(positionTabs, 1);
    pageLayout->addWidget(buildBudgetPanel());
    cxPageControl2->addTab(positionPage, QStringLiteral("Составляющие бюджета"));
    cxPageControl2->addTab(buildTotalsPage(), QStringLiteral("Итоговые суммы, Анализ"));
    // The totals are brought up to date each time their tab is opened.
    connect(cxPageControl2, &QTabWidget::currentChanged, this, [this] {
        if (cxPageControl2->currentWidget() == totalsPage)
            showTotals();
    });

    // Queued, so the command runs after the view has finished handling the mouse press and may
    // change rows or selection without doing so in the middle of the view's own event.
    connect(
        DBTreeList, &QAbstractItemView::clicked, this, [this] { guarded([this] { DBTreeListClick(); }); },
        Qt::QueuedConnection);
    // A double click on a cell that can be edited in place is left to the cell editor; on other
    // cells it opens the position.
    connect(DBTreeList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!(m_positions->flags(index) & Qt::ItemIsEditable))
            guarded([this] { b_EditPosExecute(); });
    });
}

QTreeView *TfmBudjet::buildPositionTree()
{
    DBTreeList = new QTreeView(cxTabBudget);
    DBTreeList->setObjectName(QStringLiteral("DBTreeList"));
    // Same scheme as the budget tree, with Id_Parent linked to B_id.
    m_positions = new budgetview::EditableTreeModel(m_dm.ds_tbl_b_lim, QStringLiteral("B_id"),
                                                    QStringLiteral("Id_Parent"), this);
    // The columns, headers and providers are set before the view sees the model, so it starts with
    // the final column count.
    setupPositionModel();
    DBTreeList->setModel(m_positions);
    auto *delegate = new budgetview::FulfilmentDelegate(DBTreeList);
    // The four percentage columns are drawn as bars: two for the share of the facts, two for
    // fulfilment.
    delegate->setBarColumns({ColPercentPlus, ColPercentMinus, ColFulfilledPlus, ColFulfilledMinus});
    // Income and expense get separate colour sets, because going past the plan is good news for
    // one and bad news for the other.
    delegate->setOverrun({ColFulfilledPlus, QColor(0, 128, 0), QColor(Qt::green), QColor(Qt::yellow)});
    delegate->setOverrun({ColFulfilledMinus, QColor(Qt::blue), QColor(Qt::red), QColor(Qt::yellow)});
    delegate->setChoiceColumn(ColLimitType, LimitTypeNames);
    DBTreeList->setItemDelegate(delegate);
    // Editing starts with a click on a cell already selected or with the edit key. Double click is
    // left out, as it opens the position.
    DBTreeList->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    DBTreeList->setDragDropMode(QAbstractItemView::InternalMove);
    DBTreeList->setDragEnabled(false);
    // Lets the view measure a single row instead of all of them, which speeds up long budgets. It
    // requires that no row is ever taller than the others.
    DBTreeList->setUniformRowHeights(true);
    DBTreeList->setAlternatingRowColors(true);
    DBTreeList->installEventFilter(this);
    // A custom menu is used here because it has separators and a command set that differs from the
    // tool bar's.
    DBTreeList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu pointer is read at the moment of the click. The point comes in viewport
    // coordinates, hence the mapping through the viewport and not through the tree, whose header
    // would shift it.
    connect(DBTreeList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_positionsMenu->popup(DBTreeList->viewport()->mapToGlobal(at)); });
    DBTreeList->header()->setStretchLastSection(false);
    // One width per PositionColumn, in enum order: the seventh, 120, is ColMemo and the
    // fourteenth, 140, is ColLimitType. A new column needs its width at the matching place, or
    // those after it get the wrong ones.
    const int widths[] = {220, 26, 28, 150, 80, 80, 120, 90, 90, 80, 80, 80, 80, 140, 90, 90};
    for (int column = 0; column < int(std::size(widths)); ++column)
        DBTreeList->setColumnWidth(column, widths[column]);
    // The remark column starts hidden; btnMemo shows it.
    DBTreeList->setColumnHidden(ColMemo, true);
    m_positions->followCurrentRow(DBTreeList);
    return DBTreeList;
}

void TfmBudjet::setupPositionModel()
{
    // PositionFields and PositionHeaders run parallel to the PositionColumn enum, and each Col
    // constant below relies on that.
    m_positions->setFieldColumns(PositionFields);
    m_positions->setHeaders(PositionHeaders);
    m_positions->setSortField(QStringLiteral("B_Name"));
    m_positions->setFolderField(QStringLiteral("ISFOLDER"), dir::FolderMark);
    // B_check is shown as a check box and so is not among the editable columns of the next line.
    m_positions->setCheckColumn(ColCheck);
    // These are the columns that may be edited at all; bEditToTable acts on whether editing is on
    // through applyTableEditing.
    m_positions->setEditableColumns({ColLimitPlus, ColLimitMinus, ColMemo, ColLimitType});
    m_positions->setChoiceColumn(ColLimitType, LimitTypeNames);
    // Four pictures for two distinctions, group or position and with or without an article; the
    // link variants stand for articles.
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon articleFolderIcon = style()->standardIcon(QStyle::SP_DirLinkIcon);
    const QIcon positionIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon articleIcon = style()->standardIcon(QStyle::SP_FileLinkIcon);
    // Copies the four icons into the provider, since these locals are gone when it is called.
    m_positions->setRoleProvider([=](const db::Dataset &set, int row, int column, int role) -> QVariant {
        // Looks the field up by name in the given row. A missing field gives an invalid QVariant,
        // which converts to 0 and so ends in the default branches below.
        auto value = [&](const char *name) {
            const db::Field *field = set.findField(QString::fromLatin1(name));
            return field ? set.valueAt(row, field->index()) : QVariant();
        };
        // img_Tree is calculated by PositionCalcFields. The values 2, 5 and 6 have their own
        // icons; any other value, including none, shows the folder.
        if (column == ColName && role == Qt::DecorationRole) {
            switch (value("img_Tree").toInt()) {
            case 2:
                return positionIcon;
            case 5:
                return articleFolderIcon;
            case 6:
                return articleIcon;
            default:
                return folderIcon;
            }
        }
        // imageNOP is looked up from the article, so a position without one shows an empty cell,
        // as does any kind outside 1 to 3.
        if (column == ColLabel && role == Qt::DisplayRole) {
            // The article's kind: income, expense or both.
            switch (value("imageNOP").toInt()) {
            case 1:
                return QStringLiteral("+");
            case 2:
                return QStringLiteral("−");
            case 3:
                return QStringLiteral("±");
            default:
                return QString();
            }
        }
        // The fact cell is coloured by the fulfilment percentage, not by its own amount. The limit
        // is strict: 100 stays plain and 100.5 turns green. Other roles fall through to the
        // alignment rule.
        if (column == ColFactPlus && value("ispolnPlusPercent").toDouble() > 100) {
            if (role == Qt::BackgroundRole)
                return QColor(Qt::green); // lime
            if (role == Qt::ForegroundRole)
                return QColor(Qt::black);
        }
        // The same strict limit for expenses, but in red and yellow, as spending beyond the plan
        // is a warning.
        if (column == ColFactMinus && value("ispolnMinusPercent").toDouble() > 100) {
            if (role == Qt::BackgroundRole)
                return QColor(Qt::red);
            if (role == Qt::ForegroundRole)
                return QColor(Qt::yellow);
        }
        // Amounts and percentages are right-aligned. They start at ColLimitPlus, and the remark
        // and limit type are excepted because they are texts lying within that range.
        if (role == Qt::TextAlignmentRole && column >= ColLimitPlus && column != ColMemo &&
            column != ColLimitType)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    });
}

QWidget *TfmBudjet::buildPositionBands(QTreeView *tree)
{
    // Each of the 16 columns belongs to exactly one band. ColLimitType counts to the first band
    // although the enum places it after the fulfilment columns, so a band is not simply a range of
    // numbers.
    auto *bands = new budgetview::BandHeader(
        tree,
        {{QStringLiteral("Позиция бюджета"),
          {ColName, ColLabel, ColCheck, ColType, ColLimitPlus, ColLimitMinus, ColMemo, ColLimitType}},
         {QStringLiteral("Фактически"), {ColFactPlus, ColFactMinus, ColPercentPlus, ColPercentMinus}},
         {QStringLiteral("Исполнение"), {ColFulfilledPlus, ColFulfilledMinus}},
         {QStringLiteral("Планируется"), {ColPlanPlus, ColPlanMinus}}},
        cxTabBudget);
    return bands;
}

QWidget *TfmBudjet::buildPositionFooter()
{
    footer = new ui::GridFooter(DBTreeList, cxTabBudget);
    // The footer asks for a value per column and role at the time it paints, so the sums follow
    // the table without being stored.
    footer->setDataProvider([this](int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole)
            return column == ColName ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                     : int(Qt::AlignRight | Qt::AlignVCenter);
        // Also covers a closed table: while it is not active there is nothing to count or add.
        if (role != Qt::DisplayRole || !m_dm.tbl_b_lim || !m_dm.tbl_b_lim->isActive())
            return {};
        db::Dataset &set = *m_dm.tbl_b_lim;
        // The count takes in all records, groups and nested rows too, unlike the sums below.
        if (column == ColName)
            return QString::number(set.recordCount());
        // Only facts and plans are added up; limits may be percentages, whose sum would mean
        // nothing.
        if (column != ColFactPlus && column != ColFactMinus && column != ColPlanPlus &&
            column != ColPlanMinus)
            return {};
        // The top level: groups already hold the sums of their rows.
        const int field = set.fieldByName(PositionFields[column]).index();
        // rowCount() without a parent yields the top-level rows only. A group of 300 with children
        // of 100 and 200 thus adds 300, not 600. datasetRowOf is needed because a row's place in
        // the tree is not its place in the table.
        double sum = 0;
        for (int row = 0; row < m_positions->rowCount(); ++row)
            sum += set.valueAt(m_positions->datasetRowOf(m_positions->index(row, 0)), field).toDouble();
        return formatMoney(sum);
    });
    return footer;
}

QWidget *TfmBudjet::buildTotalsPage()
{
    totalsPage = new QWidget(cxPageControl2);
    totalsPage->setObjectName(QStringLiteral("totalsPage"));
    auto *layout = new QVBoxLayout(totalsPage);
    totalsCaption = new QLabel(totalsPage);
    totalsCaption->setObjectName(QStringLiteral("totalsCaption"));
    totalsCaption->setWordWrap(true);
    // Three rows by five columns; the first column has an empty header, leaving it free for the
    // row names.
    TotalsGrid = new QTableWidget(3, 5, totalsPage);
    TotalsGrid->setObjectName(QStringLiteral("TotalsGrid"));
    TotalsGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("План"), QStringLiteral("Факт"),
                                           QStringLiteral("Остаток плана"), QStringLiteral("Исполнение")});
    TotalsGrid->verticalHeader()->hide();
    // The grid is for reading only: neither editing nor selection is possible.
    TotalsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TotalsGrid->setSelectionMode(QAbstractItemView::NoSelection);
    TotalsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The grid takes just the size of its cells, and the stretch at the end of the layout absorbs
    // the rest of the page.
    TotalsGrid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(totalsCaption);
    layout->addWidget(TotalsGrid);
    layout->addStretch(1);
    return totalsPage;
}

QWidget *TfmBudjet::buildPositionPanel()
{
    // Only creates and arranges the widgets; apart from the captions they are empty here and must
    // be filled for the current position.
    GroupBox1 = new QGroupBox(QStringLiteral("свойства позиции"), cxTabBudget);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    LabelPeriod = new QLabel(GroupBox1);
    LabelPeriod->setObjectName(QStringLiteral("LabelPeriod"));
    grid->addWidget(LabelPeriod, 0, 0, 1, 6);

    // Makes the four figure boxes alike. They are plain line edits without a link to a field, so
    // nothing typed or shown in them reaches the table.
    auto readOnly = [this](const char *name) {
        auto *edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        edit->setAutoFillBackground(true);
        return edit;
    };
    // Created under GroupBox1, but the layouts of the two inner boxes become their parents'
    // layouts later: adding a widget to a layout moves it to the widget that layout belongs to.
    LabelPlus = new QLabel(QStringLiteral("Доход"), GroupBox1);
    LabelMinus = new QLabel(QStringLiteral("Расход"), GroupBox1);
    currencyPlus = new QLabel(GroupBox1);
    currencyMinus = new QLabel(GroupBox1);
    cxDBTextEdit1 = readOnly("cxDBTextEdit1");
    cxDBTextEdit2 = readOnly("cxDBTextEdit2");
    planPlusEdit = readOnly("planPlusEdit");
    planMinusEdit = readOnly("planMinusEdit");
    cxProgressBar1 = new QProgressBar(GroupBox1);
    cxProgressBar2 = new QProgressBar(GroupBox1);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    cxProgressBar2->setObjectName(QStringLiteral("cxProgressBar2"));

    auto *remaining = new QGroupBox(QStringLiteral(" Осталось до исполнения бюджета "), GroupBox1);
    auto *remainingGrid = new QGridLayout(remaining);
    remainingGrid->addWidget(LabelPlus, 0, 0);
    remainingGrid->addWidget(cxDBTextEdit1, 0, 1);
    remainingGrid->addWidget(currencyPlus, 0, 2);
    remainingGrid->addWidget(LabelMinus, 1, 0);
    remainingGrid->addWidget(cxDBTextEdit2, 1, 1);
    remainingGrid->addWidget(currencyMinus, 1, 2);

    auto *plans = new QGroupBox(QStringLiteral(" План и Исполнение "), GroupBox1);
    auto *plansGrid = new QGridLayout(plans);
    plansGrid->addWidget(new QLabel(QStringLiteral("план [+]"), plans), 0, 0);
    plansGrid->addWidget(planPlusEdit, 0, 1);
    plansGrid->addWidget(cxProgressBar1, 0, 2);
    plansGrid->addWidget(new QLabel(QStringLiteral("план [-]"), plans), 1, 0);
    plansGrid->addWidget(planMinusEdit, 1, 1);
    plansGrid->addWidget(cxProgressBar2, 1, 2);
    // The progress bars take the spare width, while captions and amounts keep their natural size.
    plansGrid->setColumnStretch(2, 1);

    cxChFooter = new QCheckBox(QStringLiteral("План в таблице"), GroupBox1);
    cxChFooter->setObjectName(QStringLiteral("cxChFooter"));
    // The outer grid has six columns, so the two boxes fill three each and the period line and the
    // check box span all six.
    grid->addWidget(remaining, 1, 0, 1, 3);
    grid->addWidget(plans, 1, 3, 1, 3);
    grid->addWidget(cxChFooter, 2, 0, 1, 6);
    // Shows or hides both plan columns as a pair; the footer and the figures themselves are not
    // touched.
    connect(cxChFooter, &QCheckBox::toggled, this, [this](bool on) {
        DBTreeList->setColumnHidden(ColPlanPlus, !on);
        DBTreeList->setColumnHidden(ColPlanMinus, !on);
    });
    return GroupBox1;
}

QWidget *TfmBudjet::buildBudgetPanel()
{
    suiPanel_B = new QGroupBox(QStringLiteral("свойства бюджета"), positionPage);
    suiPanel_B->setObjectName(QStringLiteral("suiPanel_B"));
    auto *row = new QHBoxLayout(suiPanel_B);
    cbPlan = new QCheckBox(QStringLiteral("Учитывать планируемые"), suiPanel_B);
    cbPlan->setObjectName(QStringLiteral("cbPlan"));
    cxCheckBox_RunAuto = new QCheckBox(QStringLiteral("Расчитывать автоматически"), suiPanel_B);
    cxCheckBox_RunAuto->setObjectName(QStringLiteral("cxCheckBox_RunAuto"));
    cbMove = new QCheckBox(QStringLiteral("Учитывать переводы"), suiPanel_B);
    cbMove->setObjectName(QStringLiteral("cbMove"));
    // Matches the default of RunInput::withTransfers. It is set before the signals are connected,
    // so building the panel starts no calculation.
    cbMove->setChecked(true);
    // Takes a copy of the action's icon and text, so aRunVaues must exist already, and later
    // changes to the action's caption do not reach the button.
    cxButton1 = new QPushButton(aRunVaues->icon(), aRunVaues->text(), suiPanel_B);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    row->addWidget(cbPlan);
    row->addWidget(cxCheckBox_RunAuto);
    row->addWidget(cbMove);
    row->addStretch();
    row->addWidget(cxButton1);
    // The button triggers the action instead of calling the command, so it takes the same guarded
    // path as the menu and the tool bar, and a disabled action blocks it too.
    connect(cxButton1, &QPushButton::clicked, aRunVaues, &QAction::trigger);
    // The switches change the figures at once.
    connect(cbPlan, &QCheckBox::clicked, aRunVaues, &QAction::trigger);
    // The clicked signal comes only from the user. Code that sets these boxes, for example to
    // restore a state, does not start a calculation, as toggled would.
    connect(cbMove, &QCheckBox::clicked, aRunVaues, &QAction::trigger);
    return suiPanel_B;
}

void TfmBudjet::buildPositionActions(QToolBar *bar)
{
    // Has to come first: the menus and the tool bar below take the action pointers, and a menu
    // icon is borrowed from an action.
    makePositionActions();
    auto *bufferMenu = new QMenu(QStringLiteral("Буфер обмена"), this);
    bufferMenu->setIcon(aCopyToBuffer->icon());
    bufferMenu->addActions({aCopyToBuffer, aPasteRec, aPasteOnlyValue, aClearBuf});
    // Holds the commands that work on several rows; aPasteOnlyValue is shared with the buffer
    // menu.
    selectionMenu = new QMenu(QStringLiteral("Выделенному"), this);
    selectionMenu->setIcon(btnMultiSelect->icon());
    selectionMenu->addActions({aPasteOnlyValue, bsCalc, bsConst, bsPercent, bsClearNop, bsChekOn, bsChekOff});
    // Hiding the menu's action hides its tool bar button as well. btnMultiSelect shows it again
    // together with multiple selection.
    selectionMenu->menuAction()->setVisible(false);

    bar->addAction(aRunVaues);
    bar->addAction(aPrint);
    bar->addSeparator();
    bar->addActions({b_newFolder, b_newSubFolder, b_newObject, b_EditPos, b_Delete_tbl_b_lim});
    bar->addSeparator();
    bar->addAction(aMasterInsert);
    bar->addAction(bufferMenu->menuAction());
    bar->addAction(btnMultiSelect);
    bar->addAction(selectionMenu->menuAction());
    bar->addSeparator();
    bar->addActions({btnMove, bEditToTable, btnMemo, DataSetPost2, DataSetCancel2});
    // Without this mode a menu action's button opens its menu only from the arrow or after a long
    // press. The cast guards against a tool bar widget that is not a tool button.
    for (QAction *menuAction : {bufferMenu->menuAction(), selectionMenu->menuAction()})
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(menuAction)))
            button->setPopupMode(QToolButton::InstantPopup);

    // Stored for the context menu handler of buildPositionTree, which reads the member when the
    // user asks for the menu.
    m_positionsMenu = buildPositionsMenu();
    wirePositionActions();
}

void TfmBudjet::makePositionActions()
{
    // Like the helper in makeBudgetActions, with an optional icon, since the commands of the
    // selection menu have none.
    auto make = [this](QAction *&slot, const char *name, const QString &text, const QIcon &icon = {}) {
        slot = new QAction(icon, text, this);
        slot->setObjectName(QString::fromLatin1(name));
        return slot;
    };
    make(aRunVaues, "aRunVaues", QStringLiteral("Пересчитать"),
         themed("view-refresh", QStyle::SP_BrowserReload, this));
    // Whether printing is available is read from PrintHook once, as the action is made, so the
    // hook must be set before the window is built for it to count here.
    make(aPrint, "aPrint", QStringLiteral("Печать"), themed("document-print", QStyle::SP_FileIcon, this))
        ->setToolTip(QStringLiteral("Печать бюджета"));
    // The print preview needs a printer of the report layer.
    aPrint->setEnabled(bool(PrintHook));
    make(b_newFolder, "b_newFolder", QStringLiteral("Новая папка"),
         themed("folder-new", QStyle::SP_FileDialogNewFolder, this));
    make(b_newSubFolder, "b_newSubFolder", QStringLiteral("Вложенная папка"),
         themed("folder-add", QStyle::SP_DirIcon, this));
    make(b_newObject, "b_newObject", QStringLiteral("Новая позиция"),
         themed("list-add", QStyle::SP_FileIcon, this))
        ->setToolTip(QStringLiteral("Новая позиция бюджета"));
    make(b_EditPos, "b_EditPos", QStringLiteral("Изменить"),
         themed("document-edit", QStyle::SP_FileDialogDetailedView, this));
    make(b_Delete_tbl_b_lim, "b_Delete_tbl_b_lim", QStringLiteral("Удалить"),
         themed("edit-delete", QStyle::SP_TrashIcon, this));
    make(aMasterInsert, "aMasterInsert", QStringLiteral("Мастер вставки"),
         themed("tools-wizard", QStyle::SP_FileDialogListView, this))
        ->setToolTip(QStringLiteral("Мастер вставки статей"));
    make(aCopyToBuffer, "aCopyToBuffer", QStringLiteral("Скопировать в буфер обмена"),
         themed("edit-copy", QStyle::SP_FileIcon, this));
    make(aPasteRec, "aPasteRec", QStringLiteral("Вставить"), themed("edit-paste", QStyle::SP_FileIcon, this))
        ->setToolTip(QStringLiteral("Вставить из буфера"));
    make(aPasteOnlyValue, "aPasteOnlyValue", QStringLiteral("Назначить расчетные значения"),
         themed("format-number-percent", QStyle::SP_ArrowUp, this));
    make(aClearBuf, "aClearBuf", QStringLiteral("Очистить буфер обмена"),
         themed("edit-clear", QStyle::SP_DialogResetButton, this))
        ->setToolTip(QStringLiteral("Очистить буфер обмена данными"));
    // Pasting and clearing need something in the buffer, so both start disabled and stay so until
    // they are enabled explicitly.
    aPasteRec->setEnabled(false);
    aClearBuf->setEnabled(false);
    // A switch, not a command: its toggled signal changes the selection mode.
    make(btnMultiSelect, "btnMultiSelect", QStringLiteral("Групповые обработки"),
         themed("edit-select-all", QStyle::SP_DialogYesButton, this))
        ->setCheckable(true);
    make(bsCalc, "bsCalc", QStringLiteral("Назначить тип \"Вычисляется по сотавляющим\""));
    make(bsConst, "bsConst", QStringLiteral("Назначить тип \"Постоянное значение\""));
    make(bsPercent, "bsPercent", QStringLiteral("Назначить тип \"Процент в группе\""));
    make(bsClearNop, "bsClearNop", QStringLiteral("Очистить статью"));
    make(bsChekOn, "bsChekOn", QStringLiteral("Пометить"));
    make(bsChekOff, "bsChekOff", QStringLiteral("Снять пометку"));
    make(btnMove, "btnMove", QStringLiteral("Разрешить перетаскивания"),
         themed("transform-move", QStyle::SP_ArrowDown, this))
        ->setCheckable(true);
    make(bEditToTable, "bEditToTable", QStringLiteral("Редактировать в таблице"),
         themed("table", QStyle::SP_FileDialogDetailedView, this))
        ->setCheckable(true);
    make(btnMemo, "btnMemo", QStringLiteral("Примечание"),
         themed("note", QStyle::SP_FileDialogInfoView, this))
        ->setCheckable(true);
    make(DataSetPost2, "DataSetPost2", QStringLiteral("Сохранить изменения"),
         themed("document-save", QStyle::SP_DialogSaveButton, this));
    make(DataSetCancel2, "DataSetCancel2", QStringLiteral("Отменить изменения"),
         themed("dialog-cancel", QStyle::SP_DialogCancelButton, this));
}

QMenu *TfmBudjet::buildPositionsMenu()
{
    // A null entry stands for a separator, which keeps order and grouping readable in one list.
    QList<QAction *> items{aRunVaues,      aPrint,
                           nullptr,        b_newFolder,
                           b_newSubFolder, b_newObject,
                           b_EditPos,      aPasteOnlyValue,
                           nullptr,        aCopyToBuffer,
                           aPasteRec,      aClearBuf,
                           nullptr,        b_Delete_tbl_b_lim,
                           DataSetPost2,   DataSetCancel2};
    // The window owns the menu; the actions belong to the window as well, so the menu only refers
    // to them.
    auto *menu = new QMenu(this);
    for (QAction *item : items) {
        if (item)
            menu->addAction(item);
        else
            menu->addSeparator();
    }
    return menu;
}

void TfmBudjet::wirePositionActions()
{
    // The command is copied into the connection, because the parameter is gone once wire returns.
    // Each command wired here thereby runs inside guarded().
    auto wire = [this](QAction *action, std::function<void()> command) {
        connect(action, &QAction::triggered, this, [this, command] { guarded(command); });
    };
    wire(aRunVaues, [this] { aRunVauesExecute(true); });
    wire(aPrint, [this] { aPrintExecute(); });
    wire(b_newFolder, [this] { b_newFolderExecute(); });
    wire(b_newSubFolder, [this] { b_newSubFolderExecute(); });
    wire(b_newObject, [this] { b_newObjectExecute(); });
    wire(b_EditPos, [this] { b_EditPosExecute(); });
    wire(b_Delete_tbl_b_lim, [this] { b_Delete_tbl_b_limExecute(); });
    wire(aMasterInsert, [this] { aMasterInsertExecute(); });
    wire(aCopyToBuffer, [this] { aCopyToBufferExecute(); });
    wire(aPasteRec, [this] { aPasteRecExecute(); });
    wire(aPasteOnlyValue, [this] { aPasteOnlyValueExecute(); });
    wire(aClearBuf, [this] { aClearBufExecute(); });
    // The six selection commands share one method and differ only in the change they name.
    wire(bsCalc, [this] { changeSelection(SelectionChange::Computed); });
    wire(bsConst, [this] { changeSelection(SelectionChange::Constant); });
    wire(bsPercent, [this] { changeSelection(SelectionChange::Percent); });
    wire(bsClearNop, [this] { changeSelection(SelectionChange::ClearArticle); });
    wire(bsChekOn, [this] { changeSelection(SelectionChange::CheckOn); });
    wire(bsChekOff, [this] { changeSelection(SelectionChange::CheckOff); });
    // Saving fires the beforePost rule and writes to the database, so it goes through guarded();
    // without an open edit nothing happens.
    wire(DataSetPost2, [this] {
        if (m_dm.tbl_b_lim->isEditing())
            m_dm.tbl_b_lim->post();
    });
    // Checks that the table exists and is being edited, since cancelling has nothing to undo
    // otherwise.
    connect(DataSetCancel2, &QAction::triggered, this, [this] {
        if (m_dm.tbl_b_lim && m_dm.tbl_b_lim->isEditing())
            m_dm.tbl_b_lim->cancel();
    });
    // Multiple selection and the menu that works on it are switched together, so the menu is never
    // offered while only one row can be selected.
    connect(btnMultiSelect, &QAction::toggled, this, [this](bool on) {
        DBTreeList->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::SingleSelection);
        selectionMenu->menuAction()->setVisible(on);
    });
    // As in the budget tree, the model and the view must agree before a row can be dragged to
    // another group.
    connect(btnMove, &QAction::toggled, this, [this](bool on) {
        m_positions->setDragging(on);
        DBTreeList->setDragEnabled(on);
        DBTreeList->setAcceptDrops(on);
        DBTreeList->setDropIndicatorShown(on);
    });
    // The new state is not passed on, so applyTableEditing has to find it out for itself.
    connect(bEditToTable, &QAction::toggled, this, [this] { applyTableEditing(); });
    // The flag is inverted: checked means shown, while the view asks whether to hide.
    connect(btnMemo, &QAction::toggled, this, [this](bool on) { DBTreeList->setColumnHidden(ColMemo, !on); });
}
