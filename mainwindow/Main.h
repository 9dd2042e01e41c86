#pragma once
// The main window TfmMain: the one frame of the program. It owns the
// current context (ViewContext: period, bounds, the four subtree filters)
// that the data module and the other windows read through the module's
// `view`, and answers their requests through its `main` (MainServices). It builds the
// shell (tool bar, filter strip, tabs, journal panel), runs the refresh per
// tab and its own life cycle; its jobs live in units beside it, owned by it:
// the command list (MainActions) and their wiring (MainCommands), the menus
// (MainMenus), the tray (MainTray), the period and filters
// (MainPeriodFilters), the account figures (MainAccountInfo), the side
// panels (MainPanels), the remembered state (MainStateStore, filled by
// MainStoredProperties), the context (MainContext) and the refresh
// (MainRefresh); the rules behind them are GUI-free (MainPeriodRules,
// MainFilterRules, AccountPanelRules).
#include "JournalFilterFile.h"
#include "MainContext.h"
#include "MainFilterRules.h"
#include "MainRefresh.h"
#include "MainServices.h"
#include "MainStateStore.h"
#include "SavedOperationNoticeRules.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class AccountPanel;
class DatabaseFiles;
class MainAccountInfo;
class MainCommands;
class MainPanels;
class MainPeriodFilters;
class ArticlesPanel;
class TfmNOp;
class ProjectDeals;
class ProjectsTab;
class FindPanel;
class SavedOperationNotice;
class JournalCommands;
class JournalGrid;
class MainActions;
class MainFilterStrip;
class MainLook;
class MainPlanner;
class MainReports;
class MainTray;
class PostingsTab;
class QMenu;
namespace report {
class PreviewDialog;
}
class QTabWidget;
class QTreeView;
class QTimer;
class QToolBar;
class QToolButton;
class TDM;
namespace db {
class ChangeSet;
}

struct MainOptions {
    bool ArchiveMode = false; // restore-only start: no period, filters or tables
    bool StartInTray = false; // go to the tray after the first second
    QString iniPath;          // "Ledgora.ini"; empty: the home's
    // The restore-only start's archive dialog: the chosen archive, "" for
    // Cancel; empty: the open dialog.
    std::function<QString(QWidget *parent, const QString &startFolder)> restoreArchiveDialog = {};
};

class TfmMain : public QMainWindow, public MainServices {
    Q_OBJECT
public:
    // Sets the data module's view and main to this window; the destructor
    // clears them.
    TfmMain(TDM &dm, const MainOptions &options = {}, QWidget *parent = nullptr);
    ~TfmMain() override;

    // ---- MainServices
    void RecalcAccountInfo() override;
    // A transfer just saved (its expense row): the journal moves to either
    // of its rows; when the selection leaves out both, the notice says so.
    void LocateSavedTransfer(qint64 expenseId) override;
    void LocateJournalRecord(int operationId) override;
    void FilterChange() override { FilterChange(nullptr); }
    bool BackupToArchive(bool interactive) override;
    void SaveData(bool withNotice) override;

    // Hooks that later commands set: the backup (answers whether an archive
    // was written; none set: false), the data refresh after outside changes,
    // the restore of restore-only mode, the journal layout save at close.
    std::function<bool(bool interactive)> backupHook;
    std::function<void(bool withNotice)> saveDataHook;
    std::function<void()> restoreHook;
    std::function<void()> saveGridLayoutHook;
    // How the print previews of the window's commands (and of the windows
    // they print for) are shown: exec() unless the owner, a test, puts
    // another in.
    std::function<void(report::PreviewDialog &)> previewRunner;

    // ---- refresh
    // One refresh of the active tab's view (MainRefresh), whatever changed.
    void FilterChange(QObject *sender);
    // While a refresh runs: whether it was started by a control the user
    // worked (a tab, a date box, a selector) or follows a write, rather than
    // run by a command after its change. The budget page computes its facts
    // for the former and only resets them for the latter.
    bool refreshHasSender() const { return m_refreshHasSender; }
    // After a user action that wrote: one refresh, unless one already ran
    // since the write.
    void followWrites(const db::ChangeSet &changes);
    // Tables whose writes only their own window shows, and shows itself;
    // a write to these alone is not followed.
    void leaveWritesToTheirWindow(const QStringList &tables);

    // The subtree conditions other windows build their queries with:
    // `field` IN (the row and every non-folder row below it).
    QString ArticleSubtreeCondition(const QString &field, int id) const;
    QString ProjectSubtreeCondition(const QString &field, int id) const;
    QString ClientSubtreeCondition(const QString &field, int id) const;
    QString AccountSubtreeCondition(const QString &field, int id) const;
    QString ScenarioSubtreeCondition(const QString &field, int id) const;

    // ---- shell
    void GoToTrey();
    void trayRestoreFromExecute();
    void aNavigateUpExecute();
    void aNavigateDnExecute();
    void setPostingsTabVisible(bool visible);
    mainrules::MainTab activeTab() const;
    void setActiveTab(mainrules::MainTab tab);
    // Files this run made that closing removes (exact paths).
    void registerOwnFile(const QString &path) { m_ownFiles << path; }
    // Started with the switch "archiv": the restore is all this run does.
    bool restoreOnly() const { return m_options.ArchiveMode; }
    // Rebuilds the caption from the settings row, the period and the folder.
    void updateCaption();
    // An integer field of the settings row; 0 while it is not open.
    int settingsInt(const QString &field) const;

    // ---- parts (tests and later commands reach them)
    MainContext &context() { return m_context; }
    ViewContext &view() { return m_context.view; }
    MainRefresh &refresher() { return m_refresh; }
    MainActions &actions() const { return *m_actions; }
    MainCommands &commands() const { return *m_commands; }
    MainPeriodFilters &filters() const { return *m_filters; }
    MainAccountInfo &accountInfo() const { return *m_accountInfo; }
    MainPanels &panels() const { return *m_panels; }
    MainLook &look() const { return *m_look; }
    MainStateStore &stateStore() { return m_store; }
    MainTray &tray() const { return *m_tray; }
    MainPlanner &planner() const { return *m_planner; }
    MainFilterStrip *filterStrip() const { return m_strip; }
    AccountPanel *accountPanel() const { return m_panel; }
    JournalGrid *journalGrid() const { return m_journal; }
    JournalCommands *journalCommands() const { return m_journalCommands; }
    FindPanel *findPanel() const { return m_findPanel; }
    // The strip that says an operation just saved is not in the journal.
    SavedOperationNotice *savedNotice() const { return m_savedNotice; }
    DatabaseFiles *databaseFiles() const { return m_files; }
    PostingsTab *postingsTab() const { return m_postingsTab; }
    MainReports &reports() const { return *m_reports; }
    ArticlesPanel *articlesPanel() const { return m_articles; }
    // An article directory opened from here: when it closes having changed
    // the tree, the articles panel shows the new tree.
    void followArticleDirectory(TfmNOp &directory);
    ProjectsTab *projectsTab() const { return m_projects; }
    ProjectDeals *projectDeals() const;

    // ---- the shell's widgets
    QToolButton *btnLeft = nullptr; // "Показать статьи", shown while the articles panel is hidden
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *cxPageControlBUF = nullptr;
    QWidget *Panel_GRID = nullptr;
    QTreeView *cxGrid1 = nullptr;
    QWidget *Panel_Outlook = nullptr;
    QToolBar *PanelTop = nullptr;
    QMenu *FileMenu = nullptr;
    QMenu *PopupMenuPeriod = nullptr;
    QMenu *NReport = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    // Sets the window's minimum size and brings it inside the screen.
    void fitToScreen();
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildShell();
    void buildTabs();
    void restorePlacement();
    void savePlacement();
    // The refresh's steps of the active tab before the journal reads.
    void refreshSteps();
    void ensureTablesOpen();
    QWidget *tabPage(mainrules::MainTab tab) const;
    // An operation just saved that the journal leaves out (0: it is shown):
    // the notice says why; "Показать" widens the selection to it.
    void savedOutOfView(qint64 operationId);
    // The same for a transfer by both of its rows (expense 0: shown).
    void savedTransferOutOfView(qint64 expenseId, qint64 incomeId);
    // Shows the reason an operation is out of view, "Показать" bringing it
    // in; nothing: the notice goes.
    void announceHidden(const std::optional<savednotice::HiddenOperation> &hidden, qint64 operationId);
    void showSavedOperation(qint64 operationId);

    TDM &m_dm;
    MainOptions m_options;
    MainContext m_context;
    MainRefresh m_refresh;
    MainStateStore m_store;
    MainActions *m_actions = nullptr;
    MainCommands *m_commands = nullptr;
    MainPeriodFilters *m_filters = nullptr;
    MainAccountInfo *m_accountInfo = nullptr;
    MainPanels *m_panels = nullptr;
    MainLook *m_look = nullptr;
    MainTray *m_tray = nullptr;
    MainPlanner *m_planner = nullptr;
    MainFilterStrip *m_strip = nullptr;
    AccountPanel *m_panel = nullptr;
    JournalGrid *m_journal = nullptr;
    JournalCommands *m_journalCommands = nullptr;
    FindPanel *m_findPanel = nullptr;
    SavedOperationNotice *m_savedNotice = nullptr;
    DatabaseFiles *m_files = nullptr;
    PostingsTab *m_postingsTab = nullptr;
    MainReports *m_reports = nullptr;
    ArticlesPanel *m_articles = nullptr;
    ProjectsTab *m_projects = nullptr;
    QTimer *tStart = nullptr;
    bool m_shown = false;
    bool m_closed = false;
    bool m_postingsVisible = true;
    QStringList m_ownFiles;
    QStringList m_tablesOfTheirWindow; // lower case
    bool m_refreshHasSender = false;
};
