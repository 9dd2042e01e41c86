#pragma once
// The common ground of the three tree directories (articles, accounts,
// clients): a tree over a data module table whose current row follows the
// focused node, the selector protocol, the insert commands, drag and drop
// onto folders, the keys of the tree and the remembered focused row.
//
// Selector protocol (what a caller does):
//     TfmSchet window(dm, parent);
//     window.AllowFolderSelect = 0;          // 1 where a folder is a fine choice
//     window.Select->setVisible(false);      // to open it as a plain directory
//     window.DBTreeTag = accountId;          // optional: the row to focus
//     if (window.exec() == QDialog::Accepted) use(dm.Table_Schet's current row);
#include "DatasetTreeModel.h"
#include "DirectoryRules.h"
#include "IconRegistry.h"
#include "UiPrompt.h"

#include <QDialog>
#include <QSet>
#include <QTreeView>
#include <optional>

class QAction;
class QMenu;
class QToolBar;
class QVBoxLayout;
class TDM;

namespace ini {
class IniFile;
}

namespace db {
class DataSource;
class Dataset;
class Table;
} // namespace db

// The tree model of a directory: named columns with their own headers, a
// bold name for nodes with children, and in-place editing of data fields
// while the window allows editing (each edit is saved at once).
class DirectoryTreeModel : public ui::DatasetTreeModel {
    Q_OBJECT
public:
    DirectoryTreeModel(db::DataSource *source, const QString &keyField, const QString &parentField,
                       QObject *parent = nullptr);

    // While this answers true (the view is changing its current item and an
    // editor is being closed), a write waits for the event loop: saving
    // rebuilds the tree, which must not happen under the view's feet.
    std::function<bool()> mustDefer;

    void setFieldColumns(const QStringList &fields, const QStringList &headers);
    const QStringList &fieldColumns() const { return m_fields; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }
    // Columns the user may edit in place (by field name); default the first.
    void setEditableFields(const QStringList &fields) { m_editableFields = fields; }
    // Columns drawn bold for nodes with children (by field name).
    void setBoldFields(const QStringList &fields) { m_boldFields = fields; }

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool writeField(const QVariant &key, const QString &field, const QVariant &value);

    QString m_keyField;
    QStringList m_fields;
    QStringList m_headers;
    QStringList m_editableFields;
    QStringList m_boldFields;
    bool m_editable = false;
    bool m_writing = false;
};

// The tree view: while dragging is allowed a node can be dragged onto a
// folder (or the empty area, the top level); the window decides.
class DirectoryTree : public QTreeView {
    Q_OBJECT
public:
    explicit DirectoryTree(QWidget *parent = nullptr);

    // Saves and closes an open in-place editor, so that a command never
    // runs under an editor that would save into a row that has moved.
    void finishEditing();

    bool dragAllowed = false;
    std::function<bool(int dragged, int target)> canDrop;
    std::function<void(int dragged, int target)> drop;
    std::function<int(const QModelIndex &)> keyOf;

    bool changingCurrent() const { return m_changingCurrent; }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int targetAt(const QPoint &position) const;
    int draggedKey(const QMimeData *mime) const;
    bool m_changingCurrent = false;
    QPoint m_pressPosition;
    QPersistentModelIndex m_pressIndex;
};

class DirectoryWindow : public QDialog {
    Q_OBJECT
public:
    ~DirectoryWindow() override;

    // 1 lets a folder be chosen; 0 (the default) refuses folders.
    int AllowFolderSelect = 0;
    // The key of the focused row ("DBTree.Tag"): read from Ledgora.ini at
    // creation, preset by a caller before showing, focused at show and
    // written back at close.
    int DBTreeTag = 0;
    // False for an embedded directory: nothing is read from or written to
    // Ledgora.ini.
    bool StoreState = true;

    DirectoryTree *DBTree = nullptr;
    QToolBar *ToolBar = nullptr; // the first row of commands
    // Every row of commands, ToolBar first: the commands of a directory do
    // not fit one row at 1280 pixels, and those past its end hid behind the
    // bar's "»" ("Выбрать" of the article chooser, "Печать").
    const QList<QToolBar *> &toolBarRows() const { return m_toolBarRows; }
    QMenu *PopupMenu = nullptr;

    QAction *ActionClose = nullptr;
    QAction *InsertFolder = nullptr;
    QAction *InsertSubFolder = nullptr;
    QAction *Select = nullptr;
    QAction *DataSetInsert1 = nullptr;
    QAction *DataSetDelete1 = nullptr;
    QAction *DataSetPost1 = nullptr;
    QAction *DataSetCancel1 = nullptr;
    QAction *DataSetEdit1 = nullptr;
    QAction *aPrint = nullptr;
    QAction *btnMove = nullptr; // "Разрешить перетаскивание" (toggle)

    DirectoryTreeModel *treeModel() const { return m_model; }
    db::Dataset *dataset() const;
    const dir::TreeTable &treeTable() const { return m_table; }

    // The focused node's key (0 for none) and whether it is a folder.
    int focusedKey() const;
    bool IsSelectedFolder(int key) const;
    // Moves the focus to a key (false when the tree lacks it).
    bool focusKey(int key);

    // The focused node changed: remembers its key and enables Select.
    void TreeClick();
    // Closes with Accepted when Select is enabled and visible.
    void SelectExecute();
    // The three insert commands.
    void InsertFolderExecute();
    void InsertSubFolderExecute();
    void DataSetInsert1Execute();
    void DataSetPostExecute();
    void DataSetCancelExecute();

    // Drag and drop: whether `dragged` may go under `target` (0 = the top),
    // and the move itself (false, with nothing changed, when refused).
    dir::DropRefusal dropRefusal(int dragged, int target) const;
    bool moveNode(int dragged, int target);

    void done(int result) override;

protected:
    DirectoryWindow(TDM &dm, QWidget *parent, db::DataSource *source, const dir::TreeTable &table,
                    const QString &storageSection);

    // Builds the window; subclasses call it at the end of their constructor
    // once their columns are set. `extra` goes above the tree.
    void finishLayout(QWidget *top, QWidget *bottom);

    // What the windows do differently.
    virtual void fillNewRow(db::Dataset &set, bool folder) = 0;
    virtual void enterPressed() = 0;
    virtual void allowEditingForInsert() = 0;
    virtual void beforeClose() {}
    virtual void afterClose() {}
    virtual void afterShow() {}
    // Called after every insert command that inserted.
    virtual void rowInserted() {}
    // Called after a pending edit was saved; `inserted` for a new row.
    virtual void rowSaved(db::Dataset &, bool /*inserted*/) {}

    void insertRow(dir::InsertKind kind);
    // Posts a pending edit of the table; false (the error shown by the
    // table's rule) when it failed.
    bool postPending();
    // Runs `command` and shows what it throws (a failed save has been shown
    // by the table's rule already).
    void guarded(const std::function<void()> &command);
    // The delete command of a directory whose rows the operations name: the
    // protected row's box (the directory's caption and icon), the question,
    // the refusal of a row in use, then the focused row goes (a pending edit
    // with it) and its children move up; after a folder the tree is read
    // again.
    void deleteNamedRow(db::Table &table, const dir::DeletePolicy &policy, const QString &protectedCaption,
                        ui::PromptIcon protectedIcon);
    void setTreeEditable(bool editable);
    // The picture column's choices: a pop-up submenu "Рисунок" with one item
    // per value ("4  Ящик") that gives the focused row that picture.
    void addPictureChoices(const QList<QString> &names, ui::PictureList pictures);
    // Gives the focused row the picture `value` ("img_Tree").
    bool setFocusedPicture(int value);

    // Manual order: exchanges the focused row's number with the row above
    // (up) or below; only the focus moves past a folder.
    void moveInOrder(bool up);
    // Numbers the whole table alphabetically, folders first.
    void resortAlphabetically();
    // When the row the caller preset (DBTreeTag) has no order number yet,
    // numbers the table and puts the focus back on that row. For the tables
    // kept in manual order ("SysTag1").
    void numberPresetRow();

    // The row of commands `index` (0: ToolBar), made on first use; rows are
    // made before finishLayout.
    QToolBar *toolBarRow(int index);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The window's place and size come back at every opening; with this on,
    // the tree's column widths too ("DBTree<field>.Width").
    bool m_rememberColumnWidths = false;
    // Whether Ledgora.ini keeps a width the user gave the column.
    bool hasStoredWidth(int column) const;

    TDM &m_dm;
    db::DataSource *m_source;
    DirectoryTreeModel *m_model = nullptr;
    QVBoxLayout *m_layout = nullptr;
    bool m_previousAutoEdit = true;

private:
    // The commands every directory has, on the window and its tree.
    void createTreeCommands();
    std::optional<dir::Focus> currentFocus() const;
    // The window's place and column widths in Ledgora.ini, under the
    // window's section.
    void restoreLayout();
    void saveColumnWidths(ini::IniFile &ini) const;
    // A window is never narrower than its widest row of commands (a size
    // remembered from before may be), as far as the screen allows.
    void fitToolBars();
    static QString widthKey(const QString &field);

    dir::TreeTable m_table;
    QString m_storageSection;
    QList<QToolBar *> m_toolBarRows;
    bool m_shown = false;
    bool m_closed = false;
};
