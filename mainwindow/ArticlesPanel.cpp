/*
 * Shows the tree of income and expense articles and turns clicks, keys, drags and bar commands
 * into changes of one table, which a data source feeds to the tree model. The constructor builds
 * the widgets without data; openTables() creates and opens the table once the data module is
 * connected, and releaseTable() takes it apart before that connection goes. Edits pass through the
 * table's own handlers, which stamp or refuse a row and then reopen the data module's article
 * table. The main window hears of a clicked article or a requested payment through two callbacks.
 * The flag m_clicking mutes the click rule while code, not the user, moves the focus.
 */
#include "ArticlesPanel.h"

#include "BandHeader.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatasetTreeModel.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PanelActions.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

using namespace articlespanel;

namespace {

const QString KeyField = QStringLiteral("ID_NOP");
const QString ParentField = QStringLiteral("ID_PARENT");
// The field holds "F" for a folder; insertRow() writes "T" for an article, and the tests in this
// panel treat whatever is not "F" as an article.
const QString FolderField = QStringLiteral("ISFOLDER");
const QString NameField = QStringLiteral("DESCR");
// A value of -1 hides the row from the tree until btnSelectedOp switches the filter off.
const QString HiddenField = QStringLiteral("VisibleIND");

} // namespace

// The actions are made before the bars and the tree, because those add the same action objects to
// themselves. The closing updateCommands() runs with no table yet, so the commands that need one
// start disabled.
ArticlesPanel::ArticlesPanel(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("cxPageControlNOP"));
    m_source = new db::DataSource(nullptr, this);
    // Stays off until aEditNopExecute() allows changes, so that the tree starts read-only.
    m_source->setAutoEdit(false);

    PanelCaption = new QLabel(QStringLiteral("       Статьи доходов и расходов"), this);
    PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
    PanelCaption->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 3px; }"));
    buildCommands();
    buildTopBar();
    buildTree();
    buildBottomBar();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelCaption);
    layout->addWidget(topBar);
    layout->addWidget(DBTreeCL, 1);
    layout->addWidget(bottomBar);
    resize(230, height());

    // The panel's table lives on the data module's connection and goes
    // before it closes.
    QPointer<ArticlesPanel> self(this);
    // The callback sits in the data module's list and can outlive the panel, so it holds a
    // QPointer: once the panel is destroyed the pointer is null and the call does nothing.
    m_dm.datasetReleasers.push_back([self](TDM &) {
        if (self)
            self->releaseTable();
    });
    updateCommands();
}

// The panel's commands, shared by its two bars and the tree's menu.
void ArticlesPanel::buildCommands()
{
    aNewOperation = panelAction(this, "aNewOperation", QStringLiteral("Платеж по статье"),
                                QStringLiteral("Новая Сделка по статье"), "document-new");
    aEditNop = panelAction(this, "aEditNop", QStringLiteral("Разрешить изменения"),
                           QStringLiteral("Редактировать"), "document-edit");
    aNewFolder = panelAction(this, "aNewFolder", QStringLiteral("Добавить папку"), QString(), "folder-new");
    aNewSubFolder = panelAction(this, "aNewSubFolder", QStringLiteral("Вложенная папка"),
                                QStringLiteral("добавить Вложенную папку"), "folder-add");
    aNewNop = panelAction(this, "aNewNop", QStringLiteral("Добавить статью"), QString(), "list-add");
    aDeleteNop = panelAction(this, "aDeleteNop", QStringLiteral("Удалить статью"), QString(), "edit-delete");
    DataSetPost4 =
        panelAction(this, "DataSetPost4", QStringLiteral("Сохранить изменения"), QString(), "document-save");
    DataSetCancel4 =
        panelAction(this, "DataSetCancel4", QStringLiteral("Отменить изменения"), QString(), "edit-undo");
    aClosePanel =
        panelAction(this, "aClosePanel", QStringLiteral("Спрятать панель"), QString(), "go-previous");
    aRefreshNOP = panelAction(this, "aRefreshNOP", QStringLiteral("Обновить"), QString(), "view-refresh");
    btnSelectedOp = panelAction(this, "btnSelectedOp", QStringLiteral("Показывать папки Долги-бизнес"),
                                QString(), "folder-favorites");
    // The checked state is the inverse of the table's filter: checked means the filter is off and
    // rows with VisibleIND = -1 are shown. buildTable() and btnSelectedOpClick() both read it this
    // way, so a table built later takes over the button's current state.
    btnSelectedOp->setCheckable(true);
    btnMove_NOP = panelAction(this, "btnMove_NOP", QStringLiteral("Разрешить перетаскивания"), QString(),
                              "transform-move");
    btnMove_NOP->setCheckable(true);

    connect(aNewOperation, &QAction::triggered, this, [this] { NewOperation(); });
    connect(aEditNop, &QAction::triggered, this, [this] { aEditNopExecute(); });
    connect(aNewFolder, &QAction::triggered, this, [this] { aNewFolderExecute(); });
    connect(aNewSubFolder, &QAction::triggered, this, [this] { aNewSubFolderExecute(); });
    connect(aNewNop, &QAction::triggered, this, [this] { aNewNopExecute(); });
    connect(aDeleteNop, &QAction::triggered, this, [this] { aDeleteNopExecute(); });
    connect(DataSetPost4, &QAction::triggered, this, [this] { postPending(); });
    // The action can fire with no table or with nothing being edited, and both cases are passed
    // over.
    connect(DataSetCancel4, &QAction::triggered, this, [this] {
        if (m_table && m_table->isEditing())
            m_table->cancel();
    });
    connect(aRefreshNOP, &QAction::triggered, this, [this] { aRefreshNOPExecute(); });
    connect(btnSelectedOp, &QAction::triggered, this, [this] { btnSelectedOpClick(); });
    connect(btnMove_NOP, &QAction::triggered, this, [this] { btnMove_NOPClick(); });
}

void ArticlesPanel::buildTopBar()
{
    topBar = new QToolBar(QStringLiteral("Панель сделок (верхняя)"), this);
    topBar->setIconSize(QSize(16, 16));
    topBar->addActions({aNewFolder, aNewSubFolder, aNewNop});
    topBar->addSeparator();
    topBar->addAction(aDeleteNop);
    topBar->addSeparator();
    topBar->addActions({btnSelectedOp, btnMove_NOP});
    topBar->addSeparator();
    topBar->addAction(aNewOperation);
}

void ArticlesPanel::buildTree()
{
    DBTreeCL = new TreeDragView(this);
    DBTreeCL->setObjectName(QStringLiteral("DBTreeCL"));
    // The model reads through the data source and not the table itself, so it can exist while
    // disconnected; buildTable() attaches a table later and releaseTable() detaches it.
    m_model = new ui::DatasetTreeModel(m_source, KeyField, ParentField, DBTreeCL);
    m_model->setColumns({NameField, QStringLiteral("TYPE_NOP")});
    m_model->setFolderField(FolderField, QStringLiteral("F"));
    // The flag is read through a callback, so aEditNopExecute() only has to set m_editAllowed and
    // need not tell the model.
    m_model->setInPlaceEditing([this] { return m_editAllowed; });
    m_model->setRoleProvider([this](const db::Dataset &set, int row, int column, int role) {
        return treeRole(set, row, column, role);
    });
    DBTreeCL->setModel(m_model);
    DBTreeCL->setHeader(new ui::BandHeader(QStringLiteral("Структура номенклатора"), DBTreeCL));
    // The name takes the width; the mark keeps a picture's. The columns
    // exist only once the connection gives them.
    DBTreeCL->header()->setStretchLastSection(false);
    // Runs again whenever the number of sections changes, since a mode can be set only on a
    // section that exists. Below two sections there is no mark column to fix at 22 pixels.
    connect(DBTreeCL->header(), &QHeaderView::sectionCountChanged, this, [this](int, int count) {
        if (count < 2)
            return;
        DBTreeCL->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        DBTreeCL->header()->setSectionResizeMode(1, QHeaderView::Fixed);
        DBTreeCL->header()->resizeSection(1, 22);
    });
    // treeRole() fetches pictures when the view asks for them, so a repaint is enough to show a
    // changed set. The qOverload picks the update() that takes no arguments.
    connect(&ui::icons(), &ui::IconRegistry::changed, DBTreeCL->viewport(), qOverload<>(&QWidget::update));
    DBTreeCL->setSelectionMode(QAbstractItemView::SingleSelection);
    DBTreeCL->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // A double click starts a payment here, so it must not fold or unfold the node as well.
    DBTreeCL->setExpandsOnDoubleClick(false);
    m_model->followCurrentRow(DBTreeCL);
    DBTreeCL->dragAllowed = [this] { return btnMove_NOP->isChecked(); };
    // Turns the drop place into a parent. A folder takes the node itself, an article passes it on
    // to its own parent, and empty space gives 0. For example, a drop on article 30 that lies in
    // folder 5 moves the node under 5, beside 30.
    DBTreeCL->dropRequested = [this](const QModelIndex &dragged, const QModelIndex &target) {
        const int node = m_model->keyOf(dragged).toInt();
        int parent = 0;
        if (target.isValid()) {
            const int key = m_model->keyOf(target).toInt();
            parent = IsArticleFolder(key) ? key : m_model->keyOf(target.parent()).toInt();
        }
        moveArticle(node, parent);
    };
    connect(DBTreeCL, &QTreeView::clicked, this, [this] { DBTreeCLClick(); });
    // The payment waits until the view has taken the double click in full:
    // the click before it, on the selected article, has started the view's
    // wait for an in-place edit, which the view drops only after this signal.
    // A modal editor opened right here let that wait end under it, and the
    // keys typed after the editor closed renamed the article.
    connect(
        DBTreeCL, &QTreeView::doubleClicked, this, [this] { NewOperation(); }, Qt::QueuedConnection);
    // Covers moves by keyboard, while the clicked signal above also covers a click on the row that
    // is already current. It must be connected after setModel(), which gives the view a new
    // selection model. A hidden panel does not filter the journal.
    connect(DBTreeCL->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (isVisible() && !m_clicking)
            DBTreeCLClick();
    });
    DBTreeCL->installEventFilter(this);
    DBTreeCL->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBTreeCL->addActions({aNewOperation, panelSeparator(this), aEditNop, aNewFolder, aNewSubFolder, aNewNop,
                          aDeleteNop, panelSeparator(this), DataSetPost4, DataSetCancel4,
                          panelSeparator(this), aClosePanel, aRefreshNOP});
}

// The tree's look: the mark column shows the article's mark as a picture,
// the name column its tree picture, bold for a node with children.
QVariant ArticlesPanel::treeRole(const db::Dataset &set, int row, int column, int role) const
{
    if (column == 1) {
        // The article's mark, as its picture.
        if (role == Qt::DisplayRole)
            return QString();
        if (role != Qt::DecorationRole)
            return {};
        // A null mark leaves the cell without a picture, while a mark of 0 is still looked up as a
        // picture number.
        const QVariant mark = set.valueAt(row, set.fieldByName(QStringLiteral("TYPE_NOP")).index());
        return mark.isNull() ? QVariant()
                             : QVariant(ui::icons().picture(ui::PictureList::Marks, mark.toInt()));
    }
    if (column != 0)
        return {};
    // The test counts the node's rows in the tree and ignores the folder field, so an empty folder
    // is drawn in the normal weight. The dataset row is first turned into a tree index by its key,
    // because the two number their rows differently.
    if (role == Qt::FontRole) {
        // A node with children is drawn bold.
        const QModelIndex index = m_model->indexOfKey(set.valueAt(row, set.fieldByName(KeyField).index()));
        if (index.isValid() && m_model->rowCount(index) > 0) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
    } else if (role == Qt::DecorationRole) {
        const bool folder =
            set.valueAt(row, set.fieldByName(FolderField).index()).toString() == QLatin1String("F");
        const int id = set.valueAt(row, set.fieldByName(KeyField).index()).toInt();
        return ui::icons().picture(ui::PictureList::ArticleTree, TreePicture(id, folder));
    }
    return {};
}

void ArticlesPanel::buildBottomBar()
{
    bottomBar = new QToolBar(QStringLiteral("Панель сделок"), this);
    bottomBar->setIconSize(QSize(16, 16));
    bottomBar->addAction(aClosePanel);
    bottomBar->addSeparator();
    bottomBar->addActions({aEditNop, aRefreshNOP, DataSetPost4, DataSetCancel4});
}

// The table has to go in the destructor's body: m_source and the actions are child objects that
// the base class deletes later, and the source would otherwise keep a pointer to a destroyed
// table.
ArticlesPanel::~ArticlesPanel()
{
    releaseTable();
}

// Creates the table and wires its rules without opening it. openTables() calls this only when
// there is no table, so the handlers stay in place over repeated reopenings.
void ArticlesPanel::buildTable()
{
    m_table = std::make_unique<db::Table>(m_dm.database(), QStringLiteral("NOp"));
    db::Table &table = *m_table;
    table.setName(QStringLiteral("Table_NOP"));
    table.setIndexName(QStringLiteral("NameIndex"));
    table.setFilter(QStringLiteral("VisibleIND<>-1"));
    table.setFiltered(!btnSelectedOp->isChecked());
    table.addCalculatedField(QStringLiteral("img_Tree"), db::FieldType::Integer);
    table.onCalcFields = [](db::Dataset &set) {
        set.setValue(QStringLiteral("img_Tree"),
                     TreePicture(set.fieldByName(KeyField).asInt(),
                                 set.fieldByName(FolderField).asString() == QLatin1String("F")));
    };
    table.onNewRecord = [this](db::Dataset &set) { m_dm.Table_NOPNewRecord(set); };
    // Runs before each save of this table, whether it comes from a new row, a rename or a drop. A
    // refused row is cancelled before the exception leaves, so the table is no longer editing when
    // the caller catches it and shows the reason.
    table.beforePost = [](db::Dataset &set) {
        TDM::StampRecord(set);
        if (EditRefused(set.fieldByName(KeyField).asInt(), set.fieldByName(HiddenField).asInt())) {
            set.cancel();
            throw msg::infoRefusal(tx::lg_WarnEditServiceRec());
        }
    };
    // Every other window reads articles through the data module's table.
    table.afterPost = [this](db::Dataset &) {
        if (m_dm.Table_NOP && m_dm.Table_NOP->isActive())
            m_dm.ReopenDataSet(m_dm.Table_NOP.get());
    };
    table.onPostError = [this](db::Dataset &set, const std::exception &error) {
        return m_dm.PostError(set, error);
    };
    table.beforeClose = [this](db::Dataset &set) { m_dm.PostBeforeClose(set); };
    m_source->setDataset(m_table.get());
    // An article made or renamed in another window (the editor's chooser)
    // shows in this tree at once.
    m_dm.followDataset(m_table.get());
}

// The order matters: the data module and the tree let go of the table first, so that neither
// follows it while it closes. Calling this again with no table does nothing, which lets the data
// module's releaser, closeTables() and the destructor all use it.
void ArticlesPanel::releaseTable()
{
    if (!m_table)
        return;
    m_dm.unfollowDataset(m_table.get());
    m_source->setDataset(nullptr);
    // An unfinished edit is dropped rather than saved, and before close(), so the beforeClose
    // handler finds nothing pending. Errors are only logged, because this also runs from the
    // destructor, where an escaping exception would end the program.
    try {
        if (m_table->isEditing())
            m_table->cancel();
        m_table->close();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    m_table.reset();
    updateCommands();
}

// Serves both the first opening and a refresh, as an existing table is reopened and not rebuilt.
// Returns false when disconnected, else what the reopening returned; the commands are brought up
// to date even when it failed.
bool ArticlesPanel::openTables()
{
    if (!m_dm.isConnected())
        return false;
    if (!m_table)
        buildTable();
    const bool opened = m_dm.ReopenDataSet(m_table.get());
    // The root's folders are in view at once. expandToDepth() would first
    // fold every other folder: a refresh (and every directory closed) would
    // shut the folders the user had opened.
    for (int row = 0; row < m_model->rowCount(); ++row)
        DBTreeCL->expand(m_model->index(row, 0));
    updateCommands();
    return opened;
}

void ArticlesPanel::closeTables()
{
    releaseTable();
}

// Returns 0 when there is no table, it is closed or it has no rows; callers take 0 as no article.
int ArticlesPanel::currentArticle() const
{
    return m_table && m_table->isActive() && !m_table->isEmpty() ? m_table->fieldByName(KeyField).asInt() : 0;
}

bool ArticlesPanel::focusArticle(int id)
{
    const QModelIndex index = m_model->indexOfKey(id);
    if (id <= 0 || !index.isValid())
        return false;
    // Mutes the currentChanged handler, so focusing from code does not filter the journal. The
    // flag is cleared afterwards even if the caller had set it, so a caller with a muted stretch
    // of its own must make this its last step there.
    m_clicking = true;
    DBTreeCL->setCurrentIndex(index);
    DBTreeCL->scrollTo(index);
    m_clicking = false;
    return true;
}

bool ArticlesPanel::IsArticleFolder(int id) const
{
    // The answer comes from the database and not from the panel's table, whose filter may leave
    // the row out. An unknown ID yields an empty value, which is not "F".
    if (!m_dm.isConnected() || id <= 0)
        return false;
    const QVariant folder =
        m_dm.database().scalar(QStringLiteral("SELECT \"ISFOLDER\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {id});
    return folder.toString() == QLatin1String("F");
}

// Failures end here and are not passed on, so a caller carries on with its command whether or not
// the edit was saved.
void ArticlesPanel::postPending()
{
    if (m_table && m_table->isActive() && m_table->isEditing()) {
        try {
            m_table->post();
        } catch (const std::exception &error) {
            // A refusal is shown here; the save-error rule has shown any
            // other failure and cancelled.
            ui::showIfRefusal(error);
        }
    }
}

FocusedNode ArticlesPanel::focusedNode() const
{
    // The tree's focus and the table's current row move together; the
    // table's is current at once, also right after an insert.
    FocusedNode node;
    if (!m_table || !m_table->isActive() || m_table->isEmpty())
        return node;
    const int row = m_table->currentRow();
    // The table can have rows and still no valid current one; the node is then returned with
    // present unset, and callers stop on that.
    if (row < 0 || row >= m_table->recordCount())
        return node;
    node.present = true;
    node.id = m_table->valueAt(row, m_table->fieldByName(KeyField).index()).toInt();
    node.parent = m_table->valueAt(row, m_table->fieldByName(ParentField).index()).toInt();
    node.folder =
        m_table->valueAt(row, m_table->fieldByName(FolderField).index()).toString() == QLatin1String("F");
    return node;
}

// Has to be called after each change of the table's state made here, as nothing in the panel calls
// it by itself.
void ArticlesPanel::updateCommands()
{
    const bool open = m_table && m_table->isActive();
    for (QAction *action : {aNewFolder, aNewSubFolder, aNewNop, aDeleteNop, aRefreshNOP, aNewOperation})
        action->setEnabled(open);
    const bool editing = open && m_table->isEditing();
    DataSetPost4->setEnabled(editing);
    DataSetCancel4->setEnabled(editing);
    // Narrows the state set in the loop above: a payment needs an article, so a current folder
    // disables it. With an open but empty table the action stays enabled, and NewOperation() then
    // returns for want of a node.
    if (open && !m_table->isEmpty())
        aNewOperation->setEnabled(!IsArticleFolder(currentArticle()));
}

bool ArticlesPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBTreeCL && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With the in-place editor open, Enter belongs to the editor, so the key is let
            // through. Otherwise it saves the pending edit, filters the journal, starts a payment
            // and is consumed, so the view does not act on it too.
            if (DBTreeCL->isEditing())
                return false;
            postPending();
            DBTreeCLClick();
            NewOperation();
            return true;
        }
        // The edit is saved while its row is still current; the key then goes on to the view,
        // which moves the focus.
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            postPending();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- commands

void ArticlesPanel::DBTreeCLClick()
{
    RunCommand([this] { clickRule(); }, EngineText);
}

void ArticlesPanel::clickRule()
{
    // A row still being inserted is passed over, so the journal is not filtered by an article that
    // has not been saved.
    if (!m_table || !m_table->isActive() || m_table->state() == db::DatasetState::Insert)
        return;
    DBTreeCLTag = currentArticle();
    const FocusedNode node = focusedNode();
    if (!node.present)
        return;
    DBTreeCLTag = node.id;
    aNewOperation->setEnabled(!IsArticleFolder(node.id));
    // The callback is optional, and calling an empty std::function would throw.
    if (articleClicked)
        articleClicked(node.id);
}

// The pending edit is saved first so the payment starts on the stored article. A folder is refused
// both by the row's own field and by the database, so a double click or Enter on one starts
// nothing.
void ArticlesPanel::NewOperation()
{
    postPending();
    const FocusedNode node = focusedNode();
    if (!node.present || node.folder || IsArticleFolder(node.id))
        return;
    if (newOperation)
        newOperation(node.id);
}

// Works one way: nothing in the panel takes the permission back, and the command hides itself once
// used. The three add commands call it too, since a new row is opened for renaming straight away.
void ArticlesPanel::aEditNopExecute()
{
    if (m_editAllowed)
        return;
    m_editAllowed = true;
    aEditNop->setVisible(false);
    m_source->setAutoEdit(true);
}

// Saves the new row at once under a default name and only then opens the in-place editor on it.
// Leaving that editor without a change therefore keeps the row under its default name.
void ArticlesPanel::insertRow(const InsertTarget &target)
{
    if (!target.insert || !m_table || !m_table->isActive())
        return;
    // Must be set before append(), which triggers the new-record handler in the data module.
    m_dm.NewParentID = target.parent;
    try {
        m_table->append();
        m_table->setValue(FolderField, target.folder ? QStringLiteral("F") : QStringLiteral("T"));
        m_table->setValue(NameField, target.folder ? tx::lg_NewGroup() : tx::lg_NewNop());
        m_table->post();
    } catch (const std::exception &error) {
        // Refused (shown here) or reported by the save-error rule.
        ui::showIfRefusal(error);
        // A row refused by the beforePost handler is already cancelled; this covers failures that
        // leave the insert open, so no half-made row remains in the tree.
        if (m_table->isEditing())
            m_table->cancel();
        updateCommands();
        return;
    }
    const int id = m_table->fieldByName(KeyField).asInt();
    // The editor opens only if the new row can be found in the tree; otherwise it would open on
    // whichever node was current before.
    if (focusArticle(id))
        DBTreeCL->edit(DBTreeCL->currentIndex());
    updateCommands();
}

void ArticlesPanel::aNewFolderExecute()
{
    aEditNopExecute();
    postPending();
    // The focused node is read after postPending(), so the place of the new row is worked out from
    // the saved state. aNewSubFolderExecute() and aNewNopExecute() follow the same steps with
    // another InsertCommand.
    insertRow(ResolveInsert(InsertCommand::Folder, focusedNode()));
}

void ArticlesPanel::aNewSubFolderExecute()
{
    aEditNopExecute();
    postPending();
    insertRow(ResolveInsert(InsertCommand::SubFolder, focusedNode()));
}

void ArticlesPanel::aNewNopExecute()
{
    aEditNopExecute();
    postPending();
    insertRow(ResolveInsert(InsertCommand::Article, focusedNode()));
}

// Checks in two stages: the first needs only the ID and the hidden mark and spares the user a
// pointless question, the second asks the database after the user has agreed. Cancelling the
// question leaves the article as it was.
void ArticlesPanel::aDeleteNopExecute()
{
    if (!m_table || !m_table->isActive() || m_table->isEmpty())
        return;
    const int id = currentArticle();
    if (id < 1)
        return;
    postPending();
    const DeleteVerdict before = CheckBeforeQuestion(id, m_table->fieldByName(HiddenField).asInt());
    if (before != DeleteVerdict::Allowed) {
        msg::info(RefusalText(before));
        return;
    }
    const bool folder = m_table->fieldByName(FolderField).asString() == QLatin1String("F");
    if (msg::okCancel(DeleteQuestion(folder, m_table->fieldByName(NameField).asString())) !=
        msg::PromptButton::Ok)
        return;
    // Paints the panel immediately, because the database check and the deletion that follow keep
    // the event loop from doing it.
    repaint();
    TSaveCursor busy;
    const DeleteVerdict after = CheckAfterQuestion(m_dm.database(), id);
    if (after != DeleteVerdict::Allowed) {
        msg::forbidden(RefusalText(after));
        return;
    }
    if (!focusedNode().present)
        return;
    // Read before the deletion, since afterwards the current row is a different article.
    const int parent = m_table->fieldByName(ParentField).asInt();
    // The row that takes the deleted one's place in the tree is passed over:
    // the parent is the article the journal shows next.
    m_clicking = true;
    try {
        m_table->deleteRecord();
    } catch (const std::exception &error) {
        m_clicking = false;
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // A deletion does not pass through the afterPost handler, so the data module's table is
    // reopened here by hand.
    if (m_dm.Table_NOP && m_dm.Table_NOP->isActive())
        m_dm.ReopenDataSet(m_dm.Table_NOP.get());
    m_clicking = false;
    // An article from the top level has parent 0, so the focus stays on the row that the table
    // itself moved to, and the click rule below filters by that one.
    if (parent > 0)
        focusArticle(parent);
    updateCommands();
    if (isVisible())
        DBTreeCLClick();
}

void ArticlesPanel::aRefreshNOPExecute()
{
    m_clicking = true; // the change-of-focus rule waits
    // Remembered before the reopening so that the same article can be focused again. If there was
    // none, the last clicked one is used: with no current row and DBTreeCLTag = 7, article 7 is
    // focused.
    const int id = currentArticle();
    openTables();
    if (m_dm.Table_NOP && m_dm.Table_NOP->isActive())
        m_dm.ReopenDataSet(m_dm.Table_NOP.get());
    focusArticle(id > 0 ? id : DBTreeCLTag);
    m_clicking = false;
    if (isVisible())
        DBTreeCLClick();
}

void ArticlesPanel::btnSelectedOpClick()
{
    if (!m_table)
        return;
    const int id = currentArticle();
    m_table->setFiltered(!btnSelectedOp->isChecked());
    // Once the filter is on again the article may have left the tree; focusArticle() then returns
    // false and the focus stays where the table put it.
    focusArticle(id);
}

void ArticlesPanel::btnMove_NOPClick()
{
    // The view asks dragAllowed when a drag starts; nothing more to switch.
    DBTreeCL->setDragDropMode(btnMove_NOP->isChecked() ? QAbstractItemView::DragDrop
                                                       : QAbstractItemView::NoDragDrop);
}

// Moves the table's current row to the article before editing it. A failed save is rolled back, so
// the old name stays.
bool ArticlesPanel::renameArticle(int id, const QString &name)
{
    if (!m_table || !m_dm.SafeLocate(m_table.get(), KeyField, id))
        return false;
    try {
        m_table->edit();
        m_table->setValue(NameField, name);
        m_table->post();
    } catch (const std::exception &error) {
        ui::showIfRefusal(error);
        if (m_table->isEditing())
            m_table->cancel();
        return false;
    }
    return true;
}

// Checks the move against the database before touching the table. If folder 5 contains folder 8,
// moving 5 under 8 is refused, as the two would hang from each other and no longer from the root.
// A newParent of 0 comes from a drop on empty space.
bool ArticlesPanel::moveArticle(int node, int newParent)
{
    if (!m_table || !m_dm.isConnected())
        return false;
    const treemove::Refusal refusal =
        treemove::CheckMove(m_dm.database(), treemove::TreeTable::Articles, node, newParent);
    if (refusal == treemove::Refusal::Root) {
        msg::info(tx::lg_WarnEditServiceRec());
        return false;
    }
    if (refusal == treemove::Refusal::IntoOwnBranch) {
        msg::forbidden(QStringLiteral("Папку нельзя переместить в ее собственную ветку!"));
        return false;
    }
    // The remaining refusals end without a message; only the two above are explained to the user.
    if (refusal != treemove::Refusal::None)
        return false;
    if (!m_dm.SafeLocate(m_table.get(), KeyField, node))
        return false;
    try {
        m_table->edit();
        m_table->setValue(ParentField, newParent);
        m_table->post();
    } catch (const std::exception &error) {
        ui::showIfRefusal(error);
        if (m_table->isEditing())
            m_table->cancel();
        return false;
    }
    // Brings the node into view at its new place, with the click rule muted by focusArticle().
    focusArticle(node);
    return true;
}
