#pragma once
// The articles panel at the left of the journal: the tree of income and
// expense articles on a dataset of its own (so editing here never disturbs a
// dialog on the data module's article table). A click filters the journal by
// the article's subtree, a double click or Enter starts a payment on it, and
// behind "Разрешить изменения" it adds folders and articles, renames them in
// place, moves them by dragging and deletes them, keeping the root, the
// transfers article and the hidden service rows safe. The rules sit in
// ArticlesPanelRules and TreeMoveRules.
#include "ArticlesPanelRules.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class TDM;
class TreeDragView;

namespace db {
class Dataset;
class DataSource;
class Table;
} // namespace db
namespace ui {
class DatasetTreeModel;
}

class ArticlesPanel : public QWidget {
    Q_OBJECT
public:
    explicit ArticlesPanel(TDM &dm, QWidget *parent = nullptr);
    ~ArticlesPanel() override;

    // The main window's side: filter the journal by an article's subtree,
    // start a new operation on an article.
    std::function<void(int articleId)> articleClicked;
    std::function<void(int articleId)> newOperation;

    // The panel's own article table ("Table_NOP"); null while disconnected.
    db::Table *table() const { return m_table.get(); }
    ui::DatasetTreeModel *treeModel() const { return m_model; }
    // (Re)opens the panel's tables on the data module's connection.
    bool openTables();
    void closeTables();

    // The last clicked article ("DBTreeCL.Tag").
    int DBTreeCLTag = 0;
    int currentArticle() const;
    // Focuses the article in the tree (and the table); false when not shown.
    bool focusArticle(int id);
    // Whether the article is a folder (looked up among every row, hidden
    // ones included); false for an unknown ID.
    bool IsArticleFolder(int id) const;
    bool editingAllowed() const { return m_editAllowed; }

    // ---- commands
    void DBTreeCLClick();
    void NewOperation();
    void aEditNopExecute();
    void aNewFolderExecute();
    void aNewSubFolderExecute();
    void aNewNopExecute();
    void aDeleteNopExecute();
    void aRefreshNOPExecute();
    void btnSelectedOpClick();
    void btnMove_NOPClick();
    // Renames an article through the table's rules (the tree's in-place
    // editor ends here); false when refused.
    bool renameArticle(int id, const QString &name);
    // A drop: `node` under `newParent`, checked and saved through the
    // table's rules; false when refused.
    bool moveArticle(int node, int newParent);

    QLabel *PanelCaption = nullptr;
    TreeDragView *DBTreeCL = nullptr;
    QToolBar *topBar = nullptr;
    QToolBar *bottomBar = nullptr;
    QAction *aNewOperation = nullptr;
    QAction *aEditNop = nullptr;
    QAction *aNewFolder = nullptr;
    QAction *aNewSubFolder = nullptr;
    QAction *aNewNop = nullptr;
    QAction *aDeleteNop = nullptr;
    QAction *DataSetPost4 = nullptr;
    QAction *DataSetCancel4 = nullptr;
    QAction *aClosePanel = nullptr;
    QAction *aRefreshNOP = nullptr;
    QAction *btnSelectedOp = nullptr; // "Показывать папки Долги-бизнес"
    QAction *btnMove_NOP = nullptr;   // "Разрешить перетаскивания"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCommands();
    void buildTopBar();
    void buildTree();
    QVariant treeRole(const db::Dataset &set, int row, int column, int role) const;
    void buildBottomBar();
    void clickRule();
    void buildTable();
    void releaseTable();
    void postPending();
    articlespanel::FocusedNode focusedNode() const;
    void insertRow(const articlespanel::InsertTarget &target);
    void updateCommands();

    TDM &m_dm;
    std::unique_ptr<db::Table> m_table;
    db::DataSource *m_source = nullptr;
    ui::DatasetTreeModel *m_model = nullptr;
    bool m_editAllowed = false;
    bool m_clicking = false;
};
