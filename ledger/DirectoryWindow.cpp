/*
 * Shows one tree table as a tree that can be edited and rearranged, and turns menu, key and mouse
 * commands into changes of the dataset behind it. The model writes a cell edit straight through
 * the dataset, the tree view turns drags into pairs of keys for its callbacks, and the window
 * supplies those callbacks and the actions. finishLayout() must run before the window is shown,
 * because it gives the tree its model. Commands that change a row first save a pending edit
 * through postPending(). DBTreeTag carries the last focused key from the stored settings through
 * the window's life and back to them in done().
 */
#include "DirectoryWindow.h"
#include "CommandBoundary.h"
#include "IconRegistry.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "Dataset.h"
#include "IniFile.h"
#include "Messages.h"
#include "NumberCells.h"
#include "ProgressUnit.h"
#include "Refusal.h"
#include "Servis.h"
#include "Table.h"
#include "Teardown.h"
#include "TextCells.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Marks a drag as a tree row. The payload is the key as decimal text, and a drag without this
// format, such as files or plain text, counts as key 0.
const QString KeyMime = QStringLiteral("application/x-ledgora-tree-key");
// Holds the last focused key in the window's settings section: read in the constructor, written in
// done().
const QString TagKey = QStringLiteral("DBTree.Tag");

} // namespace

// ---------------------------------------------------------------- model

void DirectoryTreeModel::setFieldColumns(const QStringList &fields, const QStringList &headers)
{
    m_fields = fields;
    m_headers = headers;
    // A set of editable fields chosen earlier is kept; without one, only the first column can be
    // edited.
    if (m_editableFields.isEmpty() && !fields.isEmpty())
        m_editableFields = {fields.first()};
    setColumns(fields);
}

Qt::ItemFlags DirectoryTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = DatasetTreeModel::flags(index);
    // value() gives an empty name for a column beyond the list, so such a column is editable only
    // if the list itself held an empty name.
    if (m_editable && index.isValid() && m_editableFields.contains(m_fields.value(index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

DirectoryTreeModel::DirectoryTreeModel(db::DataSource *source, const QString &keyField,
                                       const QString &parentField, QObject *parent)
    : DatasetTreeModel(source, keyField, parentField, parent), m_keyField(keyField)
{
}

bool DirectoryTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    db::Dataset *set = dataset();
    const QString field = m_fields.value(index.column());
    // m_writing turns away the second save that arrives when writeField() moves the row and
    // thereby closes the editor.
    if (role != Qt::EditRole || !m_editable || !set || !index.isValid() || field.isEmpty() || m_writing)
        return false;
    // The key is kept instead of the index, because an index may no longer fit the rows when the
    // deferred write runs.
    const QVariant key = keyOf(index);
    // While the tree is changing its current row, moving the dataset would interfere with that
    // change, so the write waits for the event loop. True then means only that the value was
    // taken; the save can still fail later. With `this` as context, the write is dropped if the
    // model is destroyed first.
    if (mustDefer && mustDefer()) {
        QTimer::singleShot(0, this, [this, key, field, value] { writeField(key, field, value); });
        return true;
    }
    return writeField(key, field, value);
}

// Moves the dataset to the edited row, saves the one field and returns to the row that was
// current. Example: the editor of row 5 closes after the user has gone to row 8; the set goes to
// 5, posts, and goes back to 8.
bool DirectoryTreeModel::writeField(const QVariant &key, const QString &field, const QVariant &value)
{
    db::Dataset *set = dataset();
    if (!set || !set->isActive() || m_writing)
        return false;
    // Moving the row closes the editor, which would save again.
    const QScopedValueRollback<bool> writing(m_writing, true);
    try {
        // Stays invalid when the set is empty or being edited, which means there is no row to go
        // back to.
        const QVariant current =
            set->isEmpty() || set->isEditing() ? QVariant() : set->fieldByName(m_keyField).value();
        if (!set->locate(m_keyField, key))
            return false;
        // An editor opened on an empty amount and left (Tab from the cell
        // above opens it) gives back 0: nothing was typed, nothing is written.
        const db::Field &edited = set->fieldByName(field);
        if (ui::sameCellValue(edited, edited.value(), value))
            return true;
        set->edit();
        set->setValue(field, value);
        set->post();
        if (current.isValid() && current != key)
            set->locate(m_keyField, current);
        return true;
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        // The table's save-error rule has told the user and dropped the edit.
        qWarning("%s: %s", qPrintable(set->name()), error.what());
    }
    // Reached only after an exception. An edit that is still open is dropped here, so the set does
    // not stay in edit state with a refused value.
    if (set->isEditing())
        set->cancel();
    return false;
}

QVariant DirectoryTreeModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::FontRole && index.isValid() && m_boldFields.contains(m_fields.value(index.column()))) {
        // Starts from the font the base model gives, so bold is added to it and replaces nothing.
        const QVariant provided = DatasetTreeModel::data(index, role);
        QFont font = provided.isValid() ? provided.value<QFont>() : QFont();
        // Only rows with children are bold. They are counted at column 0, since in a tree model
        // the children hang under the first column whichever column is being drawn.
        if (rowCount(index.siblingAtColumn(0)) > 0)
            font.setBold(true);
        return font;
    }
    return DatasetTreeModel::data(index, role);
}

QVariant DirectoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A column without a caption of its own falls through to the base model's header.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers[section];
    return DatasetTreeModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------- view

DirectoryTree::DirectoryTree(QWidget *parent) : QTreeView(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Drag events arrive at the viewport, so it has to accept drops itself. The view's built-in
    // drag and drop stays off, and the handlers below do the work.
    viewport()->setAcceptDrops(true);
    // Lets the view measure one row for all of them, which holds only while every row has the same
    // height.
    setUniformRowHeights(true);
    // Double click is left out on purpose of the triggers: the window uses it to choose the row.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new ui::TextCellDelegate(this));
}

void DirectoryTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base call commits an editor still open on the row being left. The flag is up during that
    // time, so the model's mustDefer hook postpones the write.
    const QScopedValueRollback<bool> changing(m_changingCurrent, true);
    QTreeView::currentChanged(current, previous);
}

void DirectoryTree::finishEditing()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // Commits before closing, because closing an editor alone throws away what was typed. The
    // commit goes through the model's setData(), so the dataset may already have been saved when
    // this returns.
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DirectoryTree::mousePressEvent(QMouseEvent *event)
{
    // Remembers where the button went down. The drag starts later, in mouseMoveEvent(), when the
    // pointer may already be over another row.
    m_pressPosition = event->position().toPoint();
    m_pressIndex = indexAt(m_pressPosition);
    QTreeView::mousePressEvent(event);
}

void DirectoryTree::mouseMoveEvent(QMouseEvent *event)
{
    // A drag needs permission, the left button held, a press that hit a row and enough distance
    // travelled. Anything less is an ordinary mouse move for the base class.
    if (!dragAllowed || !(event->buttons() & Qt::LeftButton) || !m_pressIndex.isValid() || !keyOf ||
        (event->position().toPoint() - m_pressPosition).manhattanLength() <
            QApplication::startDragDistance()) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    auto *mime = new QMimeData;
    mime->setData(KeyMime, QByteArray::number(keyOf(m_pressIndex)));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // Cleared before exec(), which runs its own event loop until the drop, so that one press
    // starts no second drag.
    m_pressIndex = QPersistentModelIndex();
    drag->exec(Qt::MoveAction);
}

int DirectoryTree::targetAt(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    // Empty space beside or below the rows gives 0, the top level, so a row dropped there leaves
    // its folder.
    return index.isValid() && keyOf ? keyOf(index) : 0;
}

int DirectoryTree::draggedKey(const QMimeData *mime) const
{
    return mime && mime->hasFormat(KeyMime) ? mime->data(KeyMime).toInt() : 0;
}

void DirectoryTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags begun in this very tree are let in; a key from another window could belong to
    // another table. Whether the spot under the pointer fits is decided in dragMoveEvent().
    if (draggedKey(event->mimeData()) > 0 && event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DirectoryTree::dragMoveEvent(QDragMoveEvent *event)
{
    const int dragged = draggedKey(event->mimeData());
    // Accepting or ignoring here sets the cursor the user sees, so the same test as for the drop
    // is asked at each move.
    if (dragged > 0 && canDrop && canDrop(dragged, targetAt(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DirectoryTree::dropEvent(QDropEvent *event)
{
    const int dragged = draggedKey(event->mimeData());
    const int target = targetAt(event->position().toPoint());
    // The test is repeated for the final position, and the change is made only through the drop
    // callback.
    if (dragged > 0 && canDrop && canDrop(dragged, target) && drop) {
        event->acceptProposedAction();
        drop(dragged, target);
    } else {
        event->ignore();
    }
}

// ---------------------------------------------------------------- window

DirectoryWindow::DirectoryWindow(TDM &dm, QWidget *parent, db::DataSource *source,
                                 const dir::TreeTable &table, const QString &storageSection)
    : QDialog(parent), m_dm(dm), m_source(source), m_table(table), m_storageSection(storageSection)
{
    // The tree edits only when the user allows it; the source's own setting
    // comes back at close, so other windows on the same table are not
    // affected by this one.
    m_previousAutoEdit = m_source->autoEdit();
    m_source->setAutoEdit(false);

    try {
        // 0 means that no row is remembered. A settings file that cannot be read is only logged,
        // and the window opens all the same.
        DBTreeTag = ini::IniFile(AppPaths::iniPath()).readInteger(m_storageSection, TagKey, 0);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }

    // Created before the tree, whose callbacks below reach into it. The tree receives it only in
    // finishLayout().
    m_model = new DirectoryTreeModel(m_source, table.keyField, table.parentField, this);
    m_model->setFolderField(QStringLiteral("ISFOLDER"), dir::FolderMark);

    DBTree = new DirectoryTree(this);
    // Joins the two halves of deferred saving: the tree knows when its current row is changing,
    // and the model asks before it writes.
    m_model->mustDefer = [this] { return DBTree->changingCurrent(); };
    DBTree->setObjectName(QStringLiteral("DBTree"));
    DBTree->keyOf = [this](const QModelIndex &index) { return m_model->keyOf(index).toInt(); };
    // Asked at every drag move, and each time it reads folder marks and parents from the database.
    DBTree->canDrop = [this](int dragged, int target) {
        return dropRefusal(dragged, target) == dir::DropRefusal::None;
    };
    DBTree->drop = [this](int dragged, int target) { moveNode(dragged, target); };
    // Lets eventFilter() see the tree's keys before the tree acts on them.
    DBTree->installEventFilter(this);
    // The context menu is made of the actions added to the tree itself, which is where
    // addPictureChoices() puts its submenu.
    DBTree->setContextMenuPolicy(Qt::ActionsContextMenu);

    createTreeCommands();
    connect(DBTree, &QTreeView::doubleClicked, this, [this] { SelectExecute(); });

    ToolBar = toolBarRow(0);
    PopupMenu = new QMenu(this);
}

QToolBar *DirectoryWindow::toolBarRow(int index)
{
    // Fills the list up to the index, so it has no gaps: asking for row 2 when only row 0 exists
    // creates rows 1 and 2. Rows have to be asked for before finishLayout(), which places those
    // that exist by then.
    while (m_toolBarRows.size() <= index) {
        auto *row = new QToolBar(this);
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_toolBarRows.append(row);
    }
    return m_toolBarRows.at(index);
}

void DirectoryWindow::fitToolBars()
{
    if (!isWindow())
        return; // embedded, the host lays it out
    int widest = 0;
    for (const QToolBar *row : m_toolBarRows)
        widest = std::max(widest, row->sizeHint().width());
    const QMargins margins = m_layout ? m_layout->contentsMargins() : QMargins();
    int needed = widest + margins.left() + margins.right();
    // Limits the width to the screen: a bar of 700 with margins of 2 and 2 needs 704, but on a
    // screen with 640 available the minimum becomes 640.
    if (const QScreen *shownOn = screen())
        needed = std::min(needed, shownOn->availableGeometry().width());
    setMinimumWidth(needed);
}

void DirectoryWindow::createTreeCommands()
{
    // Takes the member pointer by reference and fills it, so each action is created, named and
    // registered in one call. The object name equals the member's name.
    auto action = [this](QAction *&member, const char *name, const QString &caption, const QString &hint,
                         const QKeySequence &shortcut = QKeySequence()) {
        member = new QAction(caption, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setToolTip(hint);
        member->setStatusTip(hint);
        if (!shortcut.isEmpty()) {
            member->setShortcut(shortcut);
            // The shortcut works wherever the focus is inside this window. Adding the action to
            // the window below makes this hold even if no menu or tool bar shows it.
            member->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(member);
    };
    action(ActionClose, "ActionClose", QStringLiteral("Закрыть"), QStringLiteral("Закрыть"),
           QKeySequence(Qt::ALT | Qt::Key_X));
    action(InsertFolder, "InsertFolder", QStringLiteral("Добавить папку"), QStringLiteral("Добавить папку"),
           QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    action(InsertSubFolder, "InsertSubFolder", QStringLiteral("Вложенная папка"),
           QStringLiteral("добавить Вложенную папку"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    action(Select, "Select", QStringLiteral("Выбрать"), QStringLiteral("Выбрать"),
           QKeySequence(Qt::CTRL | Qt::Key_Return));
    action(DataSetInsert1, "DataSetInsert1", QStringLiteral("Добавить статью"),
           QStringLiteral("Добавить статью"), QKeySequence(Qt::Key_Insert));
    action(DataSetDelete1, "DataSetDelete1", QStringLiteral("Удалить"), QStringLiteral("Удалить"),
           QKeySequence(Qt::CTRL | Qt::Key_Delete));
    action(DataSetPost1, "DataSetPost1", QStringLiteral("Сохранить изменения"),
           QStringLiteral("Сохранить изменения"));
    action(DataSetCancel1, "DataSetCancel1", QStringLiteral("Отменить изменения"),
           QStringLiteral("Отменить изменения"));
    action(DataSetEdit1, "DataSetEdit1", QStringLiteral("Разрешить изменения"),
           QStringLiteral("Редактировать"));
    action(aPrint, "aPrint", QStringLiteral("Печать"), QStringLiteral("Печать"));
    action(btnMove, "btnMove", QStringLiteral("Разрешить перетаскивание"),
           QStringLiteral("Разрешить перетаскивание"));
    // Must be checkable, because dragging is switched by the toggled signal, which a plain action
    // does not send.
    btnMove->setCheckable(true);
    btnMove->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    ActionClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Select->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    InsertFolder->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    DataSetDelete1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    DataSetPost1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    DataSetCancel1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    // reject() ends in done(), so closing by this action also saves a pending edit and stores the
    // settings.
    connect(ActionClose, &QAction::triggered, this, &QDialog::reject);
    connect(Select, &QAction::triggered, this, &DirectoryWindow::SelectExecute);
    connect(InsertFolder, &QAction::triggered, this, &DirectoryWindow::InsertFolderExecute);
    connect(InsertSubFolder, &QAction::triggered, this, &DirectoryWindow::InsertSubFolderExecute);
    connect(DataSetInsert1, &QAction::triggered, this, &DirectoryWindow::DataSetInsert1Execute);
    connect(DataSetPost1, &QAction::triggered, this, &DirectoryWindow::DataSetPostExecute);
    connect(DataSetCancel1, &QAction::triggered, this, &DirectoryWindow::DataSetCancelExecute);
    connect(btnMove, &QAction::toggled, this, [this](bool down) { DBTree->dragAllowed = down; });
}

DirectoryWindow::~DirectoryWindow()
{
    // The subclass is gone by now, yet the dialog still hides and deletes the
    // tree below, which asks the model for its rows: what the subclass gave
    // the model and hooked to the data source must not run any more.
    m_model->setRoleProvider({});
    ui::disconnectFrom(this, {m_source});
    // For a window destroyed without passing through done(); otherwise done() has already given
    // the setting back.
    if (!m_closed && m_source)
        m_source->setAutoEdit(m_previousAutoEdit);
}

void DirectoryWindow::finishLayout(QWidget *top, QWidget *bottom)
{
    // The selection model connected below comes into being with this call, so the order of these
    // lines is fixed.
    DBTree->setModel(m_model);
    m_model->followCurrentRow(DBTree);
    connect(DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeClick(); });
    DBTree->setHeaderHidden(false);
    DBTree->header()->setStretchLastSection(true);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    // The rows stand one under another in index order, above the optional top widget.
    for (QToolBar *row : m_toolBarRows)
        m_layout->addWidget(row);
    if (top)
        m_layout->addWidget(top);
    // Stretch 1 gives the tree all the spare height, while the other widgets keep their own.
    m_layout->addWidget(DBTree, 1);
    if (bottom)
        m_layout->addWidget(bottom);
    resize(640, 520);
}

db::Dataset *DirectoryWindow::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

int DirectoryWindow::focusedKey() const
{
    const QModelIndex current = DBTree->currentIndex();
    // 0 stands for no focused row; the callers treat it as nothing to act on.
    return current.isValid() ? m_model->keyOf(current).toInt() : 0;
}

bool DirectoryWindow::IsSelectedFolder(int key) const
{
    db::Dataset *set = dataset();
    if (!set || !set->database() || key <= 0)
        return false;
    try {
        // Asks the table and not the loaded rows, so the answer does not depend on where the
        // dataset stands. An error counts as not a folder.
        return dir::isFolder(*set->database(), m_table, key);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
        return false;
    }
}

bool DirectoryWindow::focusKey(int key)
{
    db::Dataset *set = dataset();
    // The dataset moves first and decides the answer. A key that the dataset has but the tree does
    // not show still gives true, with the tree's focus left alone.
    if (!m_dm.SafeLocate(set, m_table.keyField, key))
        return false;
    const QModelIndex index = m_model->indexOfKey(key);
    if (index.isValid()) {
        DBTree->setCurrentIndex(index);
        DBTree->scrollTo(index);
    }
    return true;
}

std::optional<dir::Focus> DirectoryWindow::currentFocus() const
{
    const QModelIndex current = DBTree->currentIndex();
    db::Dataset *set = dataset();
    if (!current.isValid() || !set)
        return std::nullopt;
    // The values are read by row number, so the dataset's current row does not move.
    const int row = m_model->datasetRowOf(current);
    // Refuses a row number that does not fit the loaded rows, such as 12 when there are 10.
    if (row < 0 || row >= set->recordCount())
        return std::nullopt;
    dir::Focus focus;
    focus.key = m_model->keyOf(current).toInt();
    const db::Field *parent = set->findField(m_table.parentField);
    const db::Field *folder = set->findField(QStringLiteral("ISFOLDER"));
    // A table without the parent field counts as flat, with each row at the top level.
    focus.parent = parent ? set->valueAt(row, parent->index()).toInt() : 0;
    focus.folder = folder && set->valueAt(row, folder->index()).toString() == dir::FolderMark;
    return focus;
}

void DirectoryWindow::TreeClick()
{
    db::Dataset *set = dataset();
    // A row being inserted is not saved yet, so its key must not become the remembered one.
    if (!set || set->state() == db::DatasetState::Insert)
        return;
    const int key = focusedKey();
    // Losing the focus keeps the last remembered key.
    if (key == 0)
        return;
    const bool folder = IsSelectedFolder(key);
    DBTreeTag = key;
    // Folders can be chosen only when AllowFolderSelect is not 0; other rows can be chosen in
    // either case.
    Select->setEnabled(dir::selectEnabled(AllowFolderSelect != 0, folder));
}

void DirectoryWindow::SelectExecute()
{
    // Brings the state of Select up to date for the current row before it is tested; double click
    // and Ctrl+Enter come here without using the action.
    TreeClick();
    // A hidden Select also blocks the choice, so a double click then leaves the window open.
    if (Select->isEnabled() && Select->isVisible())
        accept();
}

// Saves whatever the user has begun and answers whether the way is free: true also when there was
// nothing to save, false when the save failed.
bool DirectoryWindow::postPending()
{
    // The open cell editor comes first. Its text may be saved by the model at once, in which case
    // the set is no longer editing below.
    DBTree->finishEditing();
    db::Dataset *set = dataset();
    if (!set || !set->isEditing())
        return true;
    try {
        // Read before post(), which ends the insert state.
        const bool inserted = set->state() == db::DatasetState::Insert;
        set->post();
        rowSaved(*set, inserted);
        return true;
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        // The table's save-error rule has shown the message and dropped the edit.
        qWarning("%s: %s", qPrintable(set->name()), error.what());
    }
    return false;
}

void DirectoryWindow::guarded(const std::function<void()> &command)
{
    // Gives no answer about success; a caller who needs one sets a flag as the last step of its
    // command, as setFocusedPicture() does.
    RunCommand(command, EngineText);
}

void DirectoryWindow::deleteNamedRow(db::Table &table, const dir::DeletePolicy &policy,
                                     const QString &protectedCaption, ui::PromptIcon protectedIcon)
{
    if (!table.isActive() || table.isEmpty())
        return;
    const int id = table.fieldByName(m_table.keyField).asInt();
    // The protected row is refused before any question, with the caption and icon the caller
    // chose. The in-use test, which searches the operations, waits until the user has agreed.
    if (id == policy.protectedKey) {
        msg::ask(protectedCaption, protectedIcon, dir::refusalText(dir::DeleteRefusal::Protected, policy),
                 ui::PromptButton::Ok);
        return;
    }
    const bool folder = table.fieldByName(QStringLiteral("ISFOLDER")).asString() == dir::FolderMark;
    if (msg::okCancel(dir::deleteQuestion(policy, folder, table.value(m_table.nameField).toString())) !=
        ui::PromptButton::Ok)
        return;
    // Redraws at once where the question stood, without waiting for the event loop, since the
    // search below keeps the window busy.
    repaint();
    TSaveCursor hourglass;
    const dir::DeleteRefusal refusal = dir::deleteRefusal(m_dm.database(), id, policy);
    if (refusal != dir::DeleteRefusal::None) {
        msg::forbidden(dir::refusalText(refusal, policy));
        return;
    }
    guarded([&] {
        // A pending edit of the row goes with it.
        if (table.isEditing())
            table.cancel();
        dir::deleteCurrentKeepingChildren(table, m_table);
    });
    // The folder's children were moved to the top by SQL, past the open table, so it is read again
    // for the tree to show them there. An ordinary row skips this reload, even though the same
    // deletion routine ran.
    if (folder) {
        m_dm.ReopenDataSet(&table);
        DBTree->expandAll();
    }
}

void DirectoryWindow::addPictureChoices(const QList<QString> &names, ui::PictureList pictures)
{
    auto *menu = new QMenu(QStringLiteral("Рисунок"), this);
    menu->setObjectName(QStringLiteral("PictureMenu"));
    // The position in the list is the number stored in "img_Tree", so the names must stay in
    // picture order. With accountPictureNames(), value 3 reads "3  Выбран".
    for (int value = 0; value < names.size(); ++value) {
        QAction *choice = menu->addAction(ui::icons().picture(pictures, value),
                                          QString::number(value) + QStringLiteral("  ") + names.at(value));
        // `value` is captured by copy; each choice keeps its own number after the loop has moved
        // on.
        connect(choice, &QAction::triggered, this, [this, value] { setFocusedPicture(value); });
    }
    DBTree->addAction(menu->menuAction());
}

bool DirectoryWindow::setFocusedPicture(int value)
{
    db::Dataset *set = dataset();
    // An earlier edit is saved on its own first. If that fails, the picture is not touched.
    if (!set || !set->isActive() || focusedKey() <= 0 || !postPending())
        return false;
    bool done = false;
    guarded([&] {
        set->edit();
        set->setValue(QStringLiteral("img_Tree"), value);
        set->post();
        // Reached only when post() did not throw, so true means the picture is stored.
        done = true;
    });
    return done;
}

void DirectoryWindow::DataSetPostExecute()
{
    // The answer is not needed here: nothing follows that would depend on the save.
    postPending();
}

void DirectoryWindow::DataSetCancelExecute()
{
    db::Dataset *set = dataset();
    // Without a pending edit this does nothing, so the command may be given at any time.
    if (set && set->isEditing())
        set->cancel();
}

void DirectoryWindow::setTreeEditable(bool editable)
{
    m_model->setEditable(editable);
}

void DirectoryWindow::InsertFolderExecute()
{
    insertRow(dir::InsertKind::Folder);
}

void DirectoryWindow::InsertSubFolderExecute()
{
    insertRow(dir::InsertKind::SubFolder);
}

void DirectoryWindow::DataSetInsert1Execute()
{
    insertRow(dir::InsertKind::Item);
}

// Common path of the three insert commands. They differ in the parent chosen by insertParent() and
// in whether the new row is a folder.
void DirectoryWindow::insertRow(dir::InsertKind kind)
{
    db::Dataset *set = dataset();
    if (!set || !set->isActive())
        return;
    allowEditingForInsert();
    // A pending edit that cannot be saved stops the insert and stays the user's concern.
    if (!postPending())
        return;
    // The focus is taken after the save, so the parent is worked out from the tree as it stands
    // then.
    const std::optional<int> parent = dir::insertParent(kind, currentFocus());
    if (!parent)
        return;
    int key = 0;
    try {
        // Lives only to the end of the try block, so the controls are active again before
        // focusKey() looks for the new row in the tree.
        db::ControlsDisabler quiet(*set);
        // Set before insert(), since the parent is handed over through the data module and not as
        // an argument to insert() or fillNewRow().
        m_dm.NewParentID = *parent;
        set->insert();
        fillNewRow(*set, kind != dir::InsertKind::Item);
        set->post();
        // Read after post(), when the row and its key are saved.
        key = set->fieldByName(m_table.keyField).asInt();
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
        return;
    } catch (const std::exception &error) {
        qWarning("%s: %s", qPrintable(set->name()), error.what());
        if (set->isEditing())
            set->cancel();
        return;
    }
    rowInserted();
    if (focusKey(key)) {
        const QModelIndex index = m_model->indexOfKey(key);
        // Opens the editor on the new row straight away, so the user can type over its first text.
        // A tree that is not editable just shows the row.
        if (index.isValid() && m_model->isEditable())
            DBTree->edit(index);
    }
}

dir::DropRefusal DirectoryWindow::dropRefusal(int dragged, int target) const
{
    db::Dataset *set = dataset();
    // Without a database nothing can be checked, and any answer other than None refuses the drop.
    if (!set || !set->database())
        return dir::DropRefusal::NoNode;
    db::Database &database = *set->database();
    // Supplies the shared rule with lookups in this window's table. The lambdas hold references to
    // locals, which is enough because the rule calls them before it returns.
    return dir::dropRefusal(
        dragged, target, [&](int key) { return dir::parentOf(database, m_table, key); },
        [&](int key) { return dir::isFolder(database, m_table, key); });
}

bool DirectoryWindow::moveNode(int dragged, int target)
{
    db::Dataset *set = dataset();
    // The order counts: a drop that is refused does not save the pending edit as a side effect.
    if (!set || dropRefusal(dragged, target) != dir::DropRefusal::None || !postPending())
        return false;
    // The dragged row need not be the current one, so the dataset is placed on it before the edit.
    if (!m_dm.SafeLocate(set, m_table.keyField, dragged))
        return false;
    try {
        set->edit();
        // A target of 0 moves the row to the top level. The change goes through the dataset's own
        // edit and post, unlike the order numbers, which are written by SQL.
        set->setValue(m_table.parentField, target);
        set->post();
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
        return false;
    } catch (const std::exception &error) {
        qWarning("%s: %s", qPrintable(set->name()), error.what());
        if (set->isEditing())
            set->cancel();
        return false;
    }
    // The row now hangs elsewhere in the tree, so the focus is set on it again by key.
    focusKey(dragged);
    return true;
}

void DirectoryWindow::moveInOrder(bool up)
{
    db::Dataset *set = dataset();
    if (!set || !set->isActive())
        return;
    const int key = focusedKey();
    if (key < 1 || !postPending())
        return;
    TSaveCursor hourglass;
    // Must be read before setCurrentIndex() below, which takes the dataset along to the neighbour.
    const int number = set->fieldByName(QStringLiteral("SysTag1")).asInt();
    const QModelIndex current = DBTree->currentIndex().siblingAtColumn(0);
    // The neighbour is the next visible row, not the next sibling, so it can belong to another
    // level.
    const QModelIndex neighbour = up ? DBTree->indexAbove(current) : DBTree->indexBelow(current);
    if (!neighbour.isValid())
        return;
    // The focus moves even when no numbers are exchanged. At a folder, therefore, the command only
    // steps onto it.
    DBTree->setCurrentIndex(neighbour);
    const int neighbourKey = m_model->keyOf(neighbour).toInt();
    const int row = m_model->datasetRowOf(neighbour);
    const db::Field &sortField = set->fieldByName(QStringLiteral("SysTag1"));
    // Taken by row number from the loaded rows, which works wherever the dataset stands.
    const int neighbourNumber = set->valueAt(row, sortField.index()).toInt();
    const auto swap =
        dir::manualOrderSwap(key, number, neighbourKey, neighbourNumber, IsSelectedFolder(neighbourKey));
    if (!swap)
        return;
    guarded([&] {
        db::Database &database = *set->database();
        // Both numbers change together; with only one written, two rows would share a number.
        db::Transaction transaction(database);
        dir::setSortNumber(database, m_table, swap->first.key, swap->first.number);
        dir::setSortNumber(database, m_table, swap->second.key, swap->second.number);
        transaction.commit();
    });
    // The numbers were written past the dataset, so it is read again to show the new order. The
    // focus then returns to the moved row, and repeating the command moves it further.
    m_dm.ReopenDataSet(set);
    focusKey(key);
}

void DirectoryWindow::numberPresetRow()
{
    db::Dataset *set = dataset();
    // Acts only when the remembered row is the current one and has no order number yet, which is
    // 0. The whole table is then numbered, not just this row.
    if (DBTreeTag <= 0 || !set || !set->isActive() || set->isEmpty() ||
        set->fieldByName(m_table.keyField).asInt() != DBTreeTag ||
        set->fieldByName(QStringLiteral("SysTag1")).asInt() != 0)
        return;
    // Copied because the reload below can move the focus, and TreeClick() would then overwrite
    // DBTreeTag.
    const int preset = DBTreeTag;
    resortAlphabetically();
    DBTree->expandAll();
    focusKey(preset);
}

void DirectoryWindow::resortAlphabetically()
{
    db::Dataset *set = dataset();
    if (!set || !set->database())
        return;
    // Saved first, since the table is read anew at the end. A failed save does not stop the
    // sorting.
    postPending();
    guarded([&] {
        db::Database &database = *set->database();
        // The progress window needs the total before the work starts, so the order is queried here
        // for its size and again inside renumberAlphabetically().
        const int rows = int(dir::alphabeticalOrder(database, m_table).size());
        TPauseProgress progress(rows, QStringLiteral("Сортировка..."));
        dir::renumberAlphabetically(database, m_table, [&](int position) { progress.SetPosition(position); });
    });
    m_dm.ReopenDataSet(set);
}

bool DirectoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Answering true keeps the key from the tree; keys that reach the end go on to the usual
    // handling.
    if (watched == DBTree && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        db::Dataset *set = dataset();
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Handled here for both the main and the keypad Enter, whereas the Select shortcut
            // names only the main one.
            if (key->modifiers() & Qt::ControlModifier)
                SelectExecute();
            else
                enterPressed();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Saves the row before the arrow leaves it. The answer is ignored, so the tree still
            // gets the key after a failed save.
            postPending();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const QModelIndex current = DBTree->currentIndex().siblingAtColumn(0);
            // Left and Right fold and unfold only a row with children while nothing is being
            // edited; otherwise the tree gives them their usual meaning. Left on a folder that is
            // already closed is used up without effect.
            if (set && !set->isEditing() && current.isValid() && m_model->rowCount(current) > 0) {
                if (key->key() == Qt::Key_Left)
                    DBTree->collapse(current);
                else
                    DBTree->expand(current);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString DirectoryWindow::widthKey(const QString &field)
{
    // For the field "DESCR" this gives "DBTreeDESCR.Width". Reading and writing share it, and
    // widths follow the field name, so they survive a change in column order.
    return QStringLiteral("DBTree") + field + QStringLiteral(".Width");
}

void DirectoryWindow::restoreLayout()
{
    RestoreWindowPlacement(*this, m_storageSection.toLatin1().constData());
    if (!m_rememberColumnWidths)
        return;
    try {
        const ini::IniFile ini(AppPaths::iniPath());
        const QStringList &fields = m_model->fieldColumns();
        for (int column = 0; column < fields.size(); ++column) {
            // 0 means nothing is stored, and the column keeps the width it has.
            const int width = ini.readInteger(m_storageSection, widthKey(fields[column]), 0);
            if (width > 0)
                DBTree->header()->resizeSection(column, width);
        }
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

bool DirectoryWindow::hasStoredWidth(int column) const
{
    // An index outside the columns counts as not stored, and so does a settings file that cannot
    // be read.
    const QStringList &fields = m_model->fieldColumns();
    if (!m_rememberColumnWidths || column < 0 || column >= fields.size())
        return false;
    try {
        const ini::IniFile ini(AppPaths::iniPath());
        return ini.readInteger(m_storageSection, widthKey(fields[column]), 0) > 0;
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
        return false;
    }
}

void DirectoryWindow::saveColumnWidths(ini::IniFile &ini) const
{
    if (!m_rememberColumnWidths)
        return;
    const QStringList &fields = m_model->fieldColumns();
    // Only fills the settings object; the caller, done(), writes the file with save().
    for (int column = 0; column < fields.size(); ++column)
        ini.writeInteger(m_storageSection, widthKey(fields[column]), DBTree->header()->sectionSize(column));
}

void DirectoryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The steps below belong to the first showing. Hiding and showing the window again keeps the
    // user's folding and focus.
    if (m_shown)
        return;
    m_shown = true;
    // An embedded window has no placement of its own, and its stored column widths are skipped
    // along with it.
    if (StoreState && isWindow())
        restoreLayout();
    // Comes after the stored placement, so a width too small for the tool bars is raised.
    fitToolBars();
    DBTree->expandAll();
    // 0 means no remembered row, and the tree keeps the focus it has.
    if (DBTreeTag > 0)
        focusKey(DBTreeTag);
    afterShow();
    DBTree->setFocus();
    // Called directly, because without a change of the current row no signal would have set the
    // state of Select.
    TreeClick();
}

void DirectoryWindow::done(int result)
{
    if (!m_closed) {
        // Set before the closing steps, so a second call only passes the result on, and the
        // destructor leaves the auto-edit setting alone.
        m_closed = true;
        db::Dataset *set = dataset();
        // Saves before the key is read, so that a row just being inserted is included. A failed
        // save does not keep the window open.
        postPending();
        // The last focused row, before the closing steps move the tree.
        const int focused = DBTreeTag;
        // Stays invalid for a closed or empty set, and both returns to the row below are then
        // skipped.
        const QVariant key =
            set && set->isActive() && !set->isEmpty() ? set->value(m_table.keyField) : QVariant();
        beforeClose();
        if (key.isValid())
            m_dm.SafeLocate(set, m_table.keyField, key);
        afterClose();
        // Those who follow a changed directory read their tables anew (the
        // articles panel reopens the article table, which then stands on its
        // first row); the caller reads the choice from the current row, so
        // it is put back. A new article chosen in the filter's selector gave
        // the filter "Мои статьи" instead.
        if (key.isValid())
            m_dm.SafeLocate(set, m_table.keyField, key);
        // Moving the rows during the steps above can run TreeClick() and change the tag, so the
        // user's own last row is restored before it is stored.
        DBTreeTag = focused;
        if (StoreState) {
            try {
                ini::IniFile ini(AppPaths::iniPath());
                ini.writeInteger(m_storageSection, TagKey, DBTreeTag);
                if (isWindow())
                    saveColumnWidths(ini);
                ini.save();
            } catch (const std::exception &error) {
                qWarning("%s", error.what());
            }
            if (isWindow())
                SaveWindowPlacement(*this, m_storageSection.toLatin1().constData());
        }
        if (m_source)
            m_source->setAutoEdit(m_previousAutoEdit);
    }
    // Comes last, so whoever waits for the dialog's result finds the chosen row current and the
    // settings written.
    QDialog::done(result);
}
