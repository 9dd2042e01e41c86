// The projects tab's tree: its columns and pictures, its commands (new
// folder, sub-folder and project, delete, save, cancel, the closed projects
// and the counterparty column) and moving a node by dragging.
#include "ProjectsTab.h"

#include "AppPaths.h"
#include "BalanceRule.h"
#include "BandHeader.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "DirectoryRules.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalColumnProvider.h"
#include "Languageconst.h"
#include "MainFilterRules.h"
#include "Messages.h"
#include "PanelActions.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"
#include "ViewContext.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

using namespace projectstab;

namespace {

// The tree's columns: the title, three pictures, the balance, the
// counterparty (shown on demand).
enum TreeColumn { TitleColumn, MarkColumn, TypeColumn, StateColumn, SumColumn, ContragentColumn };

// A set without the ISFOLDER column has no folders, so the answer is false and not an error.
bool folder(const db::Dataset &set, int row)
{
    const db::Field *field = set.findField(QStringLiteral("ISFOLDER"));
    return field && set.valueAt(row, field->index()).toString() == dir::FolderMark;
}

// The descriptions of the type and state pictures.
QString TypeName(int type)
{
    // Every type other than 1 is named as a debt, including a null that toInt() has turned into 0.
    return type == 1 ? QStringLiteral("Бизнес") : QStringLiteral("Долги");
}

// States 0 to 8 index the table directly; anything outside that range gives an empty string, so
// adding a name means raising the bound too.
QString StateName(int state)
{
    static const char *const names[] = {"Пустой", "Работаем",  "Отвечаем",  "Ждем ответа", "Проблемы",
                                        "Ок",     "Непонятно", "Внимание!", "Закрыто"};
    return state >= 0 && state <= 8 ? QString::fromUtf8(names[state]) : QString();
}

} // namespace

// Builds the left side in a fixed order: the actions come first, because both toolbars add them
// and the tree's column layout reads whether btnMemo is checked. The layout then stacks caption,
// toolbar, tree, bottom bar and progress bar, with only the tree stretching.
void ProjectsTab::buildTree(QWidget *side)
{
    Panel1 = new QLabel(QStringLiteral("    Долговые-Бизнес проекты "), side);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 3px; }"));
    createTreeCommands();
    buildTreeBar(side);
    buildTreeView(side);

    bottomBar = new QToolBar(QStringLiteral("Нижняя панель"), side);
    bottomBar->setIconSize(QSize(16, 16));
    bottomBar->addActions({DataSetEdit1, DataSetPost1, DataSetCancel1});
    pbDolg = new QProgressBar(side);
    pbDolg->setObjectName(QStringLiteral("pbDolg"));
    pbDolg->setVisible(false);

    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(treeBar);
    layout->addWidget(DBTree, 1);
    layout->addWidget(bottomBar);
    layout->addWidget(pbDolg);
}

// The tree's commands and what they run.
void ProjectsTab::createTreeCommands()
{
    InsertFolder =
        panelAction(this, "InsertFolder", QStringLiteral("Добавить папку"), QString(), "folder-new");
    InsertSubFolder = panelAction(this, "InsertSubFolder", QStringLiteral("Вложенная папка"),
                                  QStringLiteral("добавить Вложенную папку"), "folder-add");
    DataSetInsert1 =
        panelAction(this, "DataSetInsert1", QStringLiteral("Добавить проект"), QString(), "list-add");
    DataSetDelete1 = panelAction(this, "DataSetDelete1", QStringLiteral("Удалить"), QString(), "edit-delete");
    DataSetEdit1 =
        panelAction(this, "DataSetEdit1", tx::lg_CanEdit(), QStringLiteral("Редактировать"), "document-edit");
    DataSetPost1 =
        panelAction(this, "DataSetPost1", QStringLiteral("Сохранить изменения"), QString(), "document-save");
    DataSetCancel1 =
        panelAction(this, "DataSetCancel1", QStringLiteral("Отменить изменения"), QString(), "edit-undo");
    btnMove =
        panelAction(this, "btnMove", QStringLiteral("Разрешить перетаскивание"), QString(), "transform-move");
    btnMove->setCheckable(true);
    btnCloseView =
        panelAction(this, "btnCloseView", QStringLiteral("Показывать закрытые?"), QString(), "view-hidden");
    btnCloseView->setCheckable(true);
    btnMemo =
        panelAction(this, "btnMemo", QStringLiteral("Показывать контрагента"), QString(), "user-identity");
    btnMemo->setCheckable(true);
    // Each action calls one Execute or Click method. btnMove has no handler here: its checked
    // state is simply read when a drag is about to start.
    connect(InsertFolder, &QAction::triggered, this, [this] { InsertFolderExecute(); });
    connect(InsertSubFolder, &QAction::triggered, this, [this] { InsertSubFolderExecute(); });
    connect(DataSetInsert1, &QAction::triggered, this, [this] { DataSetInsert1Execute(); });
    connect(DataSetDelete1, &QAction::triggered, this, [this] { DataSetDelete1Execute(); });
    connect(DataSetEdit1, &QAction::triggered, this, [this] { DataSetEdit1Execute(); });
    connect(DataSetPost1, &QAction::triggered, this, [this] { DataSetPost1Execute(); });
    connect(DataSetCancel1, &QAction::triggered, this, [this] { DataSetCancel1Execute(); });
    connect(btnCloseView, &QAction::triggered, this, [this] { btnCloseViewClick(); });
    connect(btnMemo, &QAction::triggered, this, [this] { btnMemoClick(); });
}

void ProjectsTab::buildTreeBar(QWidget *side)
{
    treeBar = new QToolBar(QStringLiteral("Панель инструментов"), side);
    treeBar->setIconSize(QSize(16, 16));
    treeBar->addActions({InsertFolder, InsertSubFolder, DataSetInsert1});
    treeBar->addSeparator();
    treeBar->addActions({DataSetDelete1, DataSetPost1, DataSetCancel1});
    treeBar->addSeparator();
    treeBar->addActions({btnMove, btnCloseView, btnMemo});
}

// The tree over tblDolg: the titles with the folder pictures, the mark,
// type and state as pictures, the balance; dragging and clicking.
void ProjectsTab::buildTreeView(QWidget *side)
{
    DBTree = new TreeDragView(side);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    m_treeModel = new ui::DatasetTreeModel(m_dm.ds_tblDolg, KeyField, QStringLiteral("ID_PARENT"), DBTree);
    // The order must match TreeColumn, since treeRole and layoutTreeColumns address the columns by
    // those numbers.
    m_treeModel->setColumns({QStringLiteral("Dolg_Text_Thema"), QStringLiteral("ImageIndex"),
                             QStringLiteral("Dolg_Type"), QStringLiteral("Dolg_State"),
                             QStringLiteral("SUM_currency"), QStringLiteral("Dolg_Contragent")});
    m_treeModel->setSortField(QStringLiteral("Dolg_Text_Thema"));
    m_treeModel->setFolderField(QStringLiteral("ISFOLDER"), dir::FolderMark);
    // Passed as a callback, so switching editing on or off takes effect without touching the
    // model.
    m_treeModel->setInPlaceEditing([this] { return editingAllowed(); });
    m_treeModel->setRoleProvider([this](const db::Dataset &set, int row, int column, int role) {
        return treeRole(set, row, column, role);
    });
    DBTree->setModel(m_treeModel);
    // The pictures are fetched while painting, so a change of icons needs only a repaint of the
    // viewport.
    connect(&ui::icons(), &ui::IconRegistry::changed, DBTree->viewport(), qOverload<>(&QWidget::update));
    DBTree->setHeader(new ui::BandHeader(QStringLiteral("Структура номенклатора"), DBTree));
    DBTree->header()->setStretchLastSection(false);
    layoutTreeColumns();
    DBTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    DBTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeModel->followCurrentRow(DBTree);
    DBTree->dragAllowed = [this] { return btnMove->isChecked(); };
    // A drop on a folder puts the node inside it, a drop on a project puts it beside that project,
    // and a drop on empty space moves it to the top level. Dropping on project 12 that lies in
    // folder 5 therefore gives parent 5, while dropping on folder 5 itself gives the same parent
    // directly.
    DBTree->dropRequested = [this](const QModelIndex &dragged, const QModelIndex &target) {
        const int node = m_treeModel->keyOf(dragged).toInt();
        int parent = 0;
        if (target.isValid()) {
            const int key = m_treeModel->keyOf(target).toInt();
            parent = IsProjectFolder(key) ? key : m_treeModel->keyOf(target.parent()).toInt();
        }
        moveProject(node, parent);
    };
    connect(DBTree, &QTreeView::clicked, this, [this] { TreeClick(); });
    // Moving through the tree by keyboard or from code must refresh the card as a click does.
    // m_clicking stops a current-row change made during a click from starting a second one, and a
    // tab that is not active is left alone; an unset isActiveTab counts as active.
    connect(DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_clicking && (!isActiveTab || isActiveTab()))
            TreeClick();
    });
    DBTree->installEventFilter(this);
    DBTree->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The title bold over children, the balance red while owed and grey when
// settled, the mark, type and state as pictures with their names.
QVariant ProjectsTab::treeRole(const db::Dataset &set, int row, int column, int role) const
{
    const auto field = [&](const char *name) {
        return set.valueAt(row, set.fieldByName(QString::fromLatin1(name)).index());
    };
    if (role == Qt::FontRole && column == 0) {
        // The rows shown in the model decide this, not the folder flag: an empty folder stays in
        // the normal font.
        const QModelIndex index = m_treeModel->indexOfKey(field("Id_Dolg"));
        if (index.isValid() && m_treeModel->rowCount(index) > 0) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
    } else if (role == Qt::ForegroundRole && column == SumColumn) {
        // tColor holds the colour as a number: 255 is painted red, 8421504 grey, and any other
        // value keeps the view's default colour.
        const qint64 colour = field("tColor").toLongLong();
        return colour == 255 ? QColor(Qt::red) : colour == 8421504 ? QColor(Qt::gray) : QVariant();
    } else if (role == Qt::TextAlignmentRole && column == SumColumn) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    } else if (role == Qt::DecorationRole && column == 0) {
        // This local name hides the helper folder() inside this branch only; the next condition
        // calls the helper again.
        const bool folder = field("ISFOLDER").toString() == dir::FolderMark;
        return ui::icons().picture(ui::PictureList::ArticleTree, folder ? 0 : 2);
    } else if (column >= MarkColumn && column <= StateColumn && folder(set, row)) {
        // Folders have no mark, type or state. The empty display text keeps the raw numbers from
        // showing, and the other roles fall back to the defaults.
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    } else if (column >= MarkColumn && column <= StateColumn &&
               (role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        // The mark, the type and the state are shown as pictures.
        static const char *const fields[] = {"ImageIndex", "Dolg_Type", "Dolg_State"};
        // Runs parallel to the field names above; both are indexed by column - MarkColumn, so
        // StateColumn (3) picks entry 2, Dolg_State. A new picture column must be added to both
        // arrays in the same place.
        static const ui::PictureList lists[] = {ui::PictureList::Marks, ui::PictureList::ProjectType,
                                                ui::PictureList::ProjectState};
        const QVariant value = field(fields[column - MarkColumn]);
        // An empty string, so that the number behind the picture is not drawn beside it.
        if (role == Qt::DisplayRole)
            return QString();
        if (role == Qt::ToolTipRole)
            return column == TypeColumn    ? QVariant(TypeName(value.toInt()))
                   : column == StateColumn ? QVariant(StateName(value.toInt()))
                                           : QVariant();
        // A null must be caught before toInt(), which would turn it into 0 and show the picture of
        // value 0.
        return value.isNull() ? QVariant()
                              : QVariant(ui::icons().picture(lists[column - MarkColumn], value.toInt()));
    }
    return {};
}

// Works as a toggle: the same action switches editing on and off again.
void ProjectsTab::DataSetEdit1Execute()
{
    allowEditing(!editingAllowed());
}

// Adds a folder or project at a target from ResolveInsert, then focuses it and opens its title for
// typing. Shared by the three insert commands, which allow editing and post pending changes before
// calling it. `type` is used for projects only; folders get neither a type nor a counterparty
// here.
void ProjectsTab::insertRow(const InsertTarget &target, const QString &name, int type)
{
    db::Table &projects = *m_dm.tblDolg;
    // A target that refuses the insert ends the command silently, for example a new project with
    // no place to go.
    if (!target.insert || !projects.isActive())
        return;
    // The parent is handed over through the data module and not written to the row here, so it has
    // to be set before append().
    m_dm.NewParentID = target.parent;
    try {
        projects.append();
        // The letters are easy to misread: "F" marks a folder and "T" a project.
        projects.setValue(QStringLiteral("ISFOLDER"),
                          target.folder ? QStringLiteral("F") : QStringLiteral("T"));
        projects.setValue(QStringLiteral("Dolg_Text_Thema"), name);
        if (!target.folder) {
            projects.setValue(QStringLiteral("Dolg_Type"), type);
            projects.setValue(QStringLiteral("Dolg_Contragent"), QString());
        }
        projects.post();
    } catch (const std::exception &) {
        // A failed append or post must not leave the table in edit mode with a half-filled row.
        // The user gets no message.
        if (projects.isEditing())
            projects.cancel();
        return;
    }
    // The key is read after post(), from the row just saved. If the row can't be focused, no title
    // editor is opened, as it would belong to another row.
    if (focusProject(projects.fieldByName(KeyField).asInt())) {
        TreeClick();
        DBTree->edit(DBTree->currentIndex());
    }
}

void ProjectsTab::InsertFolderExecute()
{
    if (!editingAllowed())
        allowEditing(true);
    // Pending edits are saved before the focused node is read and a new row begun, so they are not
    // mixed up with the insert.
    postPending();
    insertRow(ResolveInsert(projectstab::InsertCommand::Folder, focusedNode()), tx::lg_NewGroup(), 0);
}

void ProjectsTab::InsertSubFolderExecute()
{
    if (!editingAllowed())
        allowEditing(true);
    postPending();
    insertRow(ResolveInsert(projectstab::InsertCommand::SubFolder, focusedNode()), tx::lg_NewGroup(), 0);
}

void ProjectsTab::DataSetInsert1Execute()
{
    if (!editingAllowed())
        allowEditing(true);
    postPending();
    // The target is worked out first because its parent decides the new project's type: in a
    // folder whose Dolg_Type is 1 the project also starts as 1.
    const InsertTarget target = ResolveInsert(projectstab::InsertCommand::Project, focusedNode());
    // A new project is of its folder's kind.
    const QVariant type =
        target.parent > 0
            ? m_dm.database().scalar(
                  QStringLiteral("SELECT \"Dolg_Type\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {target.parent})
            : QVariant();
    // No parent, or no value found for it, makes the project type 0.
    insertRow(target, tx::lg_NewProject(), type.isValid() ? type.toInt() : 0);
}

// Deletes the current row of tblDolg after a confirmation. A node with children is refused, so a
// branch has to be emptied from the bottom up; the tree, the operations and the card are then
// brought up to date in that order.
void ProjectsTab::DataSetDelete1Execute()
{
    db::Table &projects = *m_dm.tblDolg;
    if (!projects.isActive() || projects.isEmpty())
        return;
    // Read before the prompt, and used later for the child check. Ids below 1 are not deletable.
    const int id = projects.fieldByName(KeyField).asInt();
    if (id < 1)
        return;
    // Saving first means the question shows the title as it is stored now, including an edit still
    // in progress.
    postPending();
    const bool folder = projects.fieldByName(QStringLiteral("ISFOLDER")).asString() == dir::FolderMark;
    if (msg::okCancel(projectstab::DeleteQuestion(
            folder, projects.fieldByName(QStringLiteral("Dolg_Text_Thema")).asString())) !=
        msg::PromptButton::Ok)
        return;
    TSaveCursor busy;
    // Closed projects count as children too.
    if (ProjectHasChildren(id)) {
        msg::forbidden(tx::lg_DelFolderStop());
        return;
    }
    if (!focusedNode().present)
        return;
    // Must be read before deleteRecord(), since afterwards the current row is a different one or
    // none.
    const int parent = projects.fieldByName(QStringLiteral("ID_PARENT")).asInt();
    try {
        projects.deleteRecord();
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // Focus goes up to the folder that held the node. For a top-level node there is no such
    // folder, so the position is left as the deletion made it.
    if (parent > 0)
        focusProject(parent);
    // The operations keep the project's number; their lookups show it gone.
    m_dm.ReopenDataSet(m_dm.Table1.get());
    TreeClick();
}

// The changes are saved whether or not the tab is active; only the refresh of the card and deals
// depends on that.
void ProjectsTab::DataSetPost1Execute()
{
    postPending();
    if (!isActiveTab || isActiveTab())
        TreeClick();
}

void ProjectsTab::DataSetCancel1Execute()
{
    db::Table &projects = *m_dm.tblDolg;
    if (projects.isActive() && projects.isEditing())
        projects.cancel();
    // Runs even when the table was not being edited, so the bound widgets are refreshed after
    // every cancel.
    m_binder->refresh();
    if (!isActiveTab || isActiveTab())
        TreeClick();
}

void ProjectsTab::btnCloseViewClick()
{
    db::Table &projects = *m_dm.tblDolg;
    if (!projects.isActive())
        return;
    // Remembered before posting and filtering, because both can move the current row.
    const int id = focusedProject();
    postPending();
    // The filter hides closed projects, so it is on while the button is unchecked.
    projects.setFiltered(!btnCloseView->isChecked());
    // The tree read anew went through its first row; the card and the
    // deals follow the project highlighted again (or what stands in its
    // place when it is hidden now).
    focusProject(id);
    if (!isActiveTab || isActiveTab())
        TreeClick();
}

void ProjectsTab::btnMemoClick()
{
    layoutTreeColumns();
}

// Sets the column widths and shows or hides the counterparty. Called while the tree is built and
// again whenever btnMemo is clicked, so it must stay repeatable.
void ProjectsTab::layoutTreeColumns()
{
    // Without a connection the tree has no columns yet.
    QHeaderView *header = DBTree->header();
    // All six columns must exist: the calls below address sections by number, and Qt does not
    // accept a resize mode for a missing section.
    if (header->count() <= ContragentColumn)
        return;
    header->setStretchLastSection(false);
    // The title takes whatever width the fixed picture columns and the balance leave over.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = MarkColumn; column <= StateColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 20);
    }
    header->setSectionResizeMode(SumColumn, QHeaderView::ResizeToContents);
    DBTree->setColumnHidden(ContragentColumn, !btnMemo->isChecked());
}

// Gives a node a new parent, where 0 is the top level, and returns true only once the change is
// posted. CheckMove decides first whether the move is allowed; a move into the node's own branch
// is the one refusal explained to the user, the others just return false.
bool ProjectsTab::moveProject(int node, int newParent)
{
    if (!m_dm.isConnected())
        return false;
    const treemove::Refusal refusal =
        treemove::CheckMove(m_dm.database(), treemove::TreeTable::Projects, node, newParent);
    if (refusal == treemove::Refusal::IntoOwnBranch) {
        msg::forbidden(QStringLiteral("Папку нельзя переместить в ее собственную ветку!"));
        return false;
    }
    if (refusal != treemove::Refusal::None)
        return false;
    db::Table &projects = *m_dm.tblDolg;
    // edit() works on the current row, so without a successful locate another project would be
    // moved.
    if (!m_dm.SafeLocate(&projects, KeyField, node))
        return false;
    try {
        projects.edit();
        projects.setValue(QStringLiteral("ID_PARENT"), newParent);
        projects.post();
    } catch (const std::exception &) {
        // Drops the unsaved parent so the table does not stay in edit mode after a failed post.
        if (projects.isEditing())
            projects.cancel();
        return false;
    }
    // Brings the highlight back to the moved node in its new place.
    focusProject(node);
    return true;
}
