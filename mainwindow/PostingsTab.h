#pragma once
// The main window's postings tab "    Проводки    ": the postings journal
// (the module's qPrvList) and, beside it, the tree of posting scenarios with its own
// tool bar and the scenario filter; and the window's postings commands
// (the scenario editor, a new posting from a scenario, editing, duplicating
// and deleting a posting). The journal's own filter is built by the main
// window's refresh, which asks this tab for the scenario to filter by.
#include <QColor>
#include <QDate>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class DirectoryTreeModel;
class JournalCommands;
class MainActions;
class QAction;
class QDialog;
class QLabel;
class QTableView;
class QTabWidget;
class QToolButton;
class QTreeView;
class TDM;
class TfmMain;
class TfmMovePrv;

namespace ui {
class DatasetModel;
class GridFooter;
class GridLayoutFile;
} // namespace ui

class PostingsTab : public QWidget {
    Q_OBJECT
public:
    PostingsTab(TDM &dm, TfmMain &main, QWidget *page);
    ~PostingsTab() override;

    QTableView *cxGridPrv = nullptr;
    QAction *aPrintGrid = nullptr; // the grid's "Печать", enabled once a print is attached
    QTabWidget *cxPageControlPrv = nullptr;
    QTreeView *DBTreePrv = nullptr;
    QToolButton *btLeftPrv = nullptr;
    ui::GridFooter *footer = nullptr; // the count of postings under both date columns
    QAction *aNewPrvDetail = nullptr;
    QAction *editPrv = nullptr;
    QAction *btnFilterPrv = nullptr;
    // "DBTreePrv.Tag": the last clicked scenario.
    int treeTag = 0;

    // The grid's layout ("PrvGrid.ini", section "prv_storage"): read when
    // the main window is first shown (and again whenever the grid's columns
    // come back with a data folder), written when it closes. A missing or
    // damaged file leaves the grid as built.
    static QString layoutPath();
    void loadLayout(const QString &path);
    void saveLayout(const QString &path) const;

    // The grid's column of a field of the journal (-1 when not shown).
    int columnOf(const QString &field) const;

    // The scenario whose subtree filters the journal (0: no filter).
    int filterScenarioId() const;
    // The postings journal's current posting (0 for none).
    qint64 currentPostingId() const;

    // "Сценарии": the scenario editor, with the filter off meanwhile.
    void aProvideExecute();
    // "Проводка" with a sender: a new posting from a chosen scenario;
    // without one: the posting editor on the current posting (on this tab
    // the journal's, elsewhere the operations journal row's).
    void aProvideNewExecute(bool withSender);
    // "Создать проводку" on the tree: a new posting on the focused scenario,
    // on a group the same as aProvideNewExecute.
    void aNewPrvDetailExecute(bool withSender);
    // Opens the posting editor on a posting (from the journal: located on
    // the operation); a freshly duplicated posting that is cancelled is
    // removed again. Answers whether the editor saved.
    bool EditPosting(qint64 postingId, bool duplicate, qint64 operationId = 0);
    // The window's Delete on this tab: the current posting, after the lock
    // check and the question.
    void DeleteExecute();
    // Starts a new posting on a scenario; answers the saved posting's ID
    // (0 when cancelled, and then nothing is left behind).
    qint64 NewPostingOn(int scenarioId);

    // Wires the window's postings commands ("Проводка", "Сценарии"), the
    // journal's hand-over of posting rows and this tab's grid menu.
    void wireCommands(MainActions &actions, JournalCommands &journal);
    // The window's Duplicate on this tab: copies the current posting with
    // its operations and opens the editor on the copy.
    void DoubleRecExecute();

    // The scenario panel's close button and the picture button.
    void closeScenarioPanel();
    void btLeftPrvClick();

    // The date cell's colour: weekends by the date itself, before today or
    // today and later.
    static QColor dateColour(const QDate &date, const QDate &today);

    // How the editors are shown (exec() unless the owner, a test, puts
    // another in).
    std::function<int(QDialog &)> runDialog;

private:
    void buildActions();
    void buildScenarioPanel();
    QStringList buildJournalGrid();
    void shapeViews(const QStringList &columns);
    void buildFooter();
    QWidget *buildJournalPanel();
    void wireCommands();
    void treeClicked();
    void locatePosting(qint64 id);
    void showFooter();

    TDM &m_dm;
    TfmMain &m_main;
    ui::DatasetModel *m_model = nullptr;
    DirectoryTreeModel *m_tree = nullptr;
    std::unique_ptr<ui::GridLayoutFile> m_layout;
    QString m_layoutPath; // the file read at the first show, read again when the columns come back
};
