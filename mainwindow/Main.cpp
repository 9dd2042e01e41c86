/*
 * Builds the main window and keeps its tabs, filter strip, journal grid and panels in step with
 * the database. The constructor makes the widgets first, then the helper objects that hold
 * references to them, and last the hooks through which the refresh calls back. Tab changes,
 * commands and database writes meet in FilterChange, which copies the front tab into the shared
 * view context and runs m_refresh; that calls refreshSteps before the journal and updateCaption at
 * the end. The data module points at this window's view context until the destructor takes the
 * pointer back. Tables are opened on the first show and on activation, and closed while the window
 * is in the tray.
 */
#include "Main.h"

#include "AccountPanel.h"
#include "AccountPanelRules.h"
#include "AppPaths.h"
#include "ArticlesPanel.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatabaseFiles.h"
#include "DatasetModel.h"
#include "DatasetTreeModel.h"
#include "FindPanel.h"
#include "FormatFloat.h"
#include "IconRegistry.h"
#include "IniFile.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "MainAccountInfo.h"
#include "MainActions.h"
#include "MainCharts.h"
#include "MainCommands.h"
#include "MainExchangeBuffer.h"
#include "MainFilterStrip.h"
#include "MainIcons.h"
#include "MainLook.h"
#include "MainMenus.h"
#include "MainPanels.h"
#include "MainPeriodFilters.h"
#include "MainPlanner.h"
#include "MainPrintCommands.h"
#include "MainReports.h"
#include "MainStoredProperties.h"
#include "MainTray.h"
#include "Messages.h"
#include "MoveToUnit.h"
#include "NOpUnit.h"
#include "PostingsTab.h"
#include "ProjectReports.h"
#include "ProjectsTab.h"
#include "QuietSet.h"
#include "SQLModule.h"
#include "SavedOperationNotice.h"
#include "SavedOperationNoticeRules.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "Table.h"
#include "TreeComboBox.h"
#include "uSelectDolg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using mainrules::MainTab;

namespace {

// The name becomes the page's object name, by which tabPage and activeTab tell pages apart, so it
// must be unique; the caption is UTF-8 text.
struct TabDef {
    MainTab tab;
    const char *name;
    const char *caption;
};

// The rows are added in this order, which is the order on the tab bar. Pages are found by name and
// not by index, so moving a row changes only the display.
const TabDef Tabs[] = {
    {MainTab::Income, "TabSheet1", " Доходы   "},
    {MainTab::Expense, "TabSheet2", " Расходы   "},
    {MainTab::Planning, "TabSheetPlan", " Планирование  "},
    {MainTab::Summary, "TabSheet3", "Сводная таблица"},
    {MainTab::Postings, "TabSheet_Provide", "    Проводки    "},
    {MainTab::Projects, "TabSheetDolg", "Проекты"},
    {MainTab::Charts, "TabSheet4", "  Диаграммы  "},
    {MainTab::Budget, "TabSheetBudget", " Бюджеты "},
    {MainTab::Internet, "TabSheet8", "Интернет"},
    {MainTab::Property, "TabSheetProperty", "Имущество"},
};

// Other covers the projects tab too, and FilterChange takes it as the sign to stop the journal
// grid from following.
mainrules::JournalTab journalTabOf(MainTab tab)
{
    switch (tab) {
    case MainTab::Income:
        return mainrules::JournalTab::Income;
    case MainTab::Expense:
        return mainrules::JournalTab::Expense;
    case MainTab::Planning:
        return mainrules::JournalTab::Planning;
    case MainTab::Summary:
        return mainrules::JournalTab::Summary;
    default:
        return mainrules::JournalTab::Other;
    }
}

// A coarser division than journalTabOf: income, expense and summary are one Journal tab here,
// while the projects, charts, postings and budget tabs keep their own values.
ViewContext::Tab contextTabOf(MainTab tab)
{
    switch (tab) {
    case MainTab::Income:
    case MainTab::Expense:
    case MainTab::Summary:
        return ViewContext::Tab::Journal;
    case MainTab::Planning:
        return ViewContext::Tab::Planning;
    case MainTab::Postings:
        return ViewContext::Tab::Postings;
    case MainTab::Projects:
        return ViewContext::Tab::Projects;
    case MainTab::Charts:
        return ViewContext::Tab::Charts;
    case MainTab::Budget:
        return ViewContext::Tab::Budget;
    default:
        return ViewContext::Tab::Other;
    }
}

} // namespace

TfmMain::TfmMain(TDM &dm, const MainOptions &options, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_options(options), m_refresh(m_context, dm),
      m_store(options.iniPath.isEmpty() ? AppPaths::iniPath() : options.iniPath)
{
    setObjectName(QStringLiteral("fmMain"));
    // The data module gets a pointer into this window, not a copy, so m_context must outlive its
    // use there; the destructor clears it.
    m_dm.view = &m_context.view;
    m_dm.main = this;
    m_refresh.archiveMode = options.ArchiveMode;
    resize(1346, 989);

    const QString icon = AppPaths::homeFile(QStringLiteral("main.ico"));
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));

    // This must come before the helpers below, which are handed the strip, the account panel and
    // the actions as references made in it.
    buildShell();
    m_filters = new MainPeriodFilters(*this, m_dm, m_context, *m_strip);
    m_accountInfo = new MainAccountInfo(*this, m_dm, m_context, *m_strip, *m_panel, *m_actions, m_refresh);
    // Connected only now, so the page changes during buildTabs start no refresh while the filters
    // and hooks do not exist yet.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { FilterChange(PageControl1); });
    m_commands = new MainCommands(*this, m_dm);
    new MainExchangeBuffer(*this, m_dm);
    m_files = new DatabaseFiles(*this, dm, options.restoreArchiveDialog);
    m_planner = new MainPlanner(*this, m_dm);
    registerMainProperties(*this, m_store);
    m_panels = new MainPanels(*this, m_dm, m_context, m_store);

    m_refresh.beforeJournal = [this] {
        refreshSteps();
        m_planner->refreshStep();
    };
    // isVisibleTo asks whether the strip itself was hidden. Plain isVisible would also be false
    // while the whole window is not shown.
    m_refresh.filterPanelHidden = [this] { return !m_strip->isVisibleTo(this); };
    m_refresh.recalcAccountInfo = [this] { RecalcAccountInfo(); };
    m_refresh.finallyStep = [this] {
        m_filters->showFilters();
        updateCaption();
    };
    // Whatever wrote (a command of this window, a dialog, another window),
    // the views over the written rows follow once the action is done.
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) { followWrites(changes); });

    if (options.ArchiveMode) {
        // The restore is the only thing this start is for; its failure is
        // its own message, not a reason to hide the window.
        try {
            if (restoreHook)
                restoreHook();
        } catch (const std::exception &error) {
            qWarning("restore: %s", error.what());
        }
    } else {
        m_filters->applyInitialPeriod();
        m_filters->InitFilterBoxes();
    }
    m_reports = new MainReports(*this, m_dm);
    m_reports->buildMenus();
    // The projects tab's prints go through the same report layer.
    if (projectsTab() && projectDeals())
        new ProjectReports(*this, m_dm, *m_reports);
    new MainCharts(*this, m_dm);
    new MainPrintCommands(*this, m_dm);
    // Runs after the helpers are made and the window's properties registered, since it reads
    // stored state back and may move the period that m_filters shows.
    restorePlacement();
    m_look->BuildSkinMenu();
    m_look->LoadSkinBitmaps();
    m_look->ApplyInterfaceTexts();
    m_look->attachMenus();
    ui::bindIcon(m_strip->shSelect, QStringLiteral("shSelect"));
    ui::bindIcon(m_strip->nopSelect, QStringLiteral("nopSelect"));
    ui::bindIcon(m_strip->clSelect, QStringLiteral("clSelect"));
    ui::bindIcon(m_strip->prSelect, QStringLiteral("prSelect"));
    // The ledger's project selector runs like the filter selectors (through
    // the filters' runner while this window lives).
    TfmSelectDolg::installProjectSelector(
        m_dm, [filters = QPointer<MainPeriodFilters>(m_filters)](TfmSelectDolg &selector) {
            // The selector hook can outlive this window, so it holds a guarded pointer; once the
            // filters are gone, or have no runner, the selector is simply executed.
            return filters && filters->selectorRunner ? filters->selectorRunner(selector) : selector.exec();
        });
    // The account directory's "Калькулятор" is the window's own calculator
    // command (found through the one window of the run, never a stale one).
    TfmSchet::CalculatorHook = [window = QPointer<TfmMain>(this)] {
        // Triggering goes through the action, so a disabled calculator command stays disabled from
        // the account directory as well.
        if (window)
            if (QAction *calc = window->actions().action(QStringLiteral("aCalc")); calc && calc->isEnabled())
                calc->trigger();
    };
}

TfmMain::~TfmMain()
{
    m_filters->releaseArticleList();
    // Each pointer is cleared only while it still points here, so one set to something else in the
    // meantime is left alone.
    if (m_dm.view == &m_context.view)
        m_dm.view = nullptr;
    if (m_dm.main == this)
        m_dm.main = nullptr;
}

// ------------------------------------------------------------------ shell

void TfmMain::buildShell()
{
    m_actions = new MainActions(this);
    // The actions are added to the window itself because the shortcut of an action works only
    // through a visible widget holding it, and the menu bar is hidden below.
    addActions([this] {
        QList<QAction *> all;
        for (const QString &name : m_actions->names())
            all << m_actions->action(name);
        return all;
    }());

    FileMenu = mainmenus::buildFileMenu(*m_actions, this);
    NReport = FileMenu->findChild<QMenu *>(QStringLiteral("NReport"));
    // The classic interface: the window menu instead of the large tool bar
    // (switched by the look's commands; hidden here).
    mainmenus::buildClassicMenu(*m_actions, menuBar());
    menuBar()->setVisible(false);
    m_look = new MainLook(*this, m_dm, *m_actions);
    m_look->settingsInt = [this](const QString &field) { return settingsInt(field); };
    PanelTop = m_look->PanelTop;

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_strip = new MainFilterStrip(central);
    layout->addWidget(m_strip);
    // m_filters is still unset here. The callback reads the member when a period is picked, by
    // which time the constructor has filled it.
    PopupMenuPeriod = mainmenus::buildPeriodMenu(
        *m_actions, this, [this](const mainrules::PeriodItem &item) { m_filters->SetPeriod(item); });
    m_strip->btnPeriod->setMenu(PopupMenuPeriod);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    buildTabs();

    Panel_Outlook = new QWidget(central);
    Panel_Outlook->setObjectName(QStringLiteral("Panel_Outlook"));
    Panel_Outlook->setVisible(false);
    layout->addWidget(Panel_Outlook);
    setCentralWidget(central);

    // Started at the end of the first show, so the move to the tray happens a second after the
    // window has appeared.
    tStart = new QTimer(this);
    tStart->setObjectName(QStringLiteral("tStart"));
    tStart->setInterval(1000);
    tStart->setSingleShot(true);
    connect(tStart, &QTimer::timeout, this, [this] {
        if (m_options.StartInTray) {
            // Cleared before hiding, so the start option works once and a restored window is not
            // sent back.
            m_options.StartInTray = false;
            GoToTrey();
        }
    });

    m_tray = new MainTray(this, mainmenus::buildTrayMenu(*m_actions, this));
    // The order matters: the planning tab is left and the view refreshed while the tables are
    // still open, and only then are they closed. setActiveTab starts no refresh, hence the
    // explicit FilterChange.
    m_tray->beforeHide = [this] {
        m_store.active = false;
        if (activeTab() == MainTab::Planning) {
            setActiveTab(MainTab::Summary);
            FilterChange(nullptr);
        }
        m_dm.CloseAllDataSets();
    };
    // Opens again what beforeHide closed, with the store switched back on first.
    m_tray->afterRestore = [this] {
        m_store.active = true;
        ensureTablesOpen();
    };
}

void TfmMain::buildTabs()
{
    for (const TabDef &def : Tabs) {
        auto *page = new QWidget;
        // Without this name the page cannot be found by tabPage, which the lines after the loop
        // depend on.
        page->setObjectName(QString::fromLatin1(def.name));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        PageControl1->addTab(page, QString::fromUtf8(def.caption));
    }
    // Hidden pages stay in the tab widget, so their indexes and the lookup by name still work.
    PageControl1->setTabVisible(PageControl1->indexOf(tabPage(MainTab::Internet)), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tabPage(MainTab::Property)), false);
    m_postingsTab = new PostingsTab(m_dm, *this, tabPage(MainTab::Postings));

    // The journal panel travels to whichever journal tab is in front.
    Panel_GRID = new QWidget;
    // The panel has no parent yet; the summary page's layout adopts it further down, and
    // refreshSteps moves it from there.
    Panel_GRID->setObjectName(QStringLiteral("Panel_GRID"));
    auto *gridLayout = new QVBoxLayout(Panel_GRID);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_findPanel = new FindPanel(Panel_GRID);
    m_findPanel->setVisible(false);
    gridLayout->addWidget(m_findPanel);
    m_savedNotice = new SavedOperationNotice(Panel_GRID);
    gridLayout->addWidget(m_savedNotice);
    m_journal = new JournalGrid(m_dm, Panel_GRID);
    cxGrid1 = m_journal->view();
    // The articles panel stands at the left of the journal and travels with it.
    auto *journalRow = new QSplitter(Qt::Horizontal, Panel_GRID);
    journalRow->setObjectName(QStringLiteral("JournalRow"));
    journalRow->setChildrenCollapsible(false);
    m_articles = new ArticlesPanel(m_dm, journalRow);
    btnLeft = new QToolButton(journalRow);
    btnLeft->setObjectName(QStringLiteral("btnLeft"));
    btnLeft->setToolTip(QStringLiteral("Показать статьи"));
    ui::icons().define(QStringLiteral("btnLeft"), {QStringLiteral("go-next")});
    ui::bindIcon(btnLeft, QStringLiteral("btnLeft"));
    btnLeft->setAutoRaise(true);
    btnLeft->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    btnLeft->setVisible(false);
    journalRow->addWidget(m_articles);
    journalRow->addWidget(btnLeft);
    journalRow->addWidget(m_journal);
    journalRow->setStretchFactor(2, 1);
    // The sizes follow the order in which the widgets were added: articles, btnLeft, journal. The
    // stretch index 2 above is the journal, which therefore takes the extra width.
    journalRow->setSizes({230, 0, 1000});
    gridLayout->addWidget(journalRow, 1);
    m_journalCommands = new JournalCommands(m_dm, m_journal, this, this);
    // Both callbacks end in announceHidden, which shows or hides the notice above the grid.
    m_journalCommands->savedOutOfView = [this](qint64 id) { savedOutOfView(id); };
    m_journalCommands->savedTransferOutOfView = [this](qint64 expense, qint64 income) {
        savedTransferOutOfView(expense, income);
    };
    cxPageControlBUF = new QTabWidget(Panel_GRID);
    cxPageControlBUF->setObjectName(QStringLiteral("cxPageControlBUF"));
    cxPageControlBUF->addTab(new QWidget, QStringLiteral("Буфер обмена данными"));
    cxPageControlBUF->setVisible(false);
    gridLayout->addWidget(cxPageControlBUF);

    m_panel = new AccountPanel;
    m_panel->setVisible(false);
    auto *summary = tabPage(MainTab::Summary);
    auto *row = new QWidget(summary);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_panel);
    summary->layout()->addWidget(row);
    summary->layout()->addWidget(Panel_GRID);
    // The start page is the one that holds Panel_GRID, so the panel and the front tab agree before
    // the first refresh.
    PageControl1->setCurrentWidget(summary);

    m_projects = new ProjectsTab(m_dm, m_context.view, tabPage(MainTab::Projects));
    tabPage(MainTab::Projects)->layout()->addWidget(m_projects);
}

// Gives nullptr for a tab without a row in Tabs. Several callers use the result directly, so a tab
// they name must keep its row.
QWidget *TfmMain::tabPage(MainTab tab) const
{
    for (const TabDef &def : Tabs) {
        if (def.tab == tab)
            return PageControl1->findChild<QWidget *>(QString::fromLatin1(def.name));
    }
    return nullptr;
}

MainTab TfmMain::activeTab() const
{
    const QWidget *current = PageControl1->currentWidget();
    for (const TabDef &def : Tabs) {
        if (current && current->objectName() == QLatin1String(def.name))
            return def.tab;
    }
    // With no current page, or one of an unknown name, the window behaves as if the summary were
    // in front.
    return MainTab::Summary;
}

// Switches the page without starting a refresh, so the caller follows up with FilterChange and can
// name its own sender, as the two navigation commands do.
void TfmMain::setActiveTab(MainTab tab)
{
    if (QWidget *page = tabPage(tab))
        quietly(PageControl1, [&] { PageControl1->setCurrentWidget(page); });
}

void TfmMain::setPostingsTabVisible(bool visible)
{
    // Remembered because the next and previous tab commands need it to know whether the postings
    // page takes part.
    m_postingsVisible = visible;
    PageControl1->setTabVisible(PageControl1->indexOf(tabPage(MainTab::Postings)), visible);
}

void TfmMain::aNavigateDnExecute()
{
    setActiveTab(mainrules::nextTab(activeTab(), m_postingsVisible));
    FilterChange(m_actions->action(QStringLiteral("aNavigateDn")));
}

void TfmMain::aNavigateUpExecute()
{
    setActiveTab(mainrules::previousTab(activeTab(), m_postingsVisible));
    FilterChange(m_actions->action(QStringLiteral("aNavigateUp")));
}

void TfmMain::GoToTrey()
{
    m_tray->goToTray();
}

void TfmMain::trayRestoreFromExecute()
{
    m_tray->restoreFromTray();
}

// ------------------------------------------------------------------ state

void TfmMain::restorePlacement()
{
    // Stored properties come back before the checked states of NSaveDate1 and btnAcInfo are read
    // below, so a restored state of theirs already counts.
    m_store.restoreProperties();
    const bool keepStart = m_actions->action(QStringLiteral("NSaveDate1"))->isChecked();
    const MainStateStore::Placement placement = m_store.restore(size(), m_context.view.DateEdit1, keepStart);
    resize(placement.size);
    // The saved start replaces the current one only if NSaveDate1 is checked. The view is written
    // directly here, so the date widgets have to be told afterwards.
    if (keepStart && placement.periodStart != m_context.view.DateEdit1) {
        m_context.view.DateEdit1 = placement.periodStart;
        mainrules::startChanged(m_context.view.DateEdit1, m_context.view.DateEdit2);
        m_filters->showPeriodInWidgets();
    }
    m_panel->setVisible(m_strip->btnAcInfo->isChecked());
}

void TfmMain::savePlacement()
{
    // A failed save is reported and swallowed: closeEvent calls this after the close is decided,
    // and an exception would skip the disconnect and the removal of the run's files.
    try {
        m_store.save({size(), m_dm.DataPath, m_context.view.DateEdit1});
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

// ------------------------------------------------------------------ life cycle

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden, for instance from the tray; the work below
    // belongs to the first show alone.
    if (m_shown || m_options.ArchiveMode)
        return;
    m_shown = true;
    m_look->checkSizeImageClick();
    m_look->ApplyToolbarLook();
    // After the toolbar look is applied, because the minimum height depends on whether PanelTop is
    // visible and how tall it is.
    fitToScreen();
    // The default layout is read once, at the first show.
    m_journal->loadLayout(JournalGrid::defaultLayoutPath());
    m_postingsTab->loadLayout(PostingsTab::layoutPath());
    m_findPanel->setVisible(m_actions->action(QStringLiteral("aFindPanel"))->isChecked());
    ensureTablesOpen();
    if (m_dm.isConnected() && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty()) {
        // settingsInt needs an open settings table, so this stands after ensureTablesOpen. If the
        // stored account is not found, the panel's currency is left as it is.
        const int account = settingsInt(QStringLiteral("Shet"));
        if (m_dm.SafeLocate(m_dm.Table_Schet.get(), QStringLiteral("ID"), account))
            m_accountInfo->SelectPanelCurrency(
                m_dm.Table_Schet->fieldByName(QStringLiteral("ID_Currency")).asInt());
    }
    cxGrid1->setFocus();
    m_panels->showPanels();
    FilterChange(nullptr);
    tStart->start();
    m_accountInfo->btnAcInfoClick();
    // The refresh above has read the journal; the cursor is then put on its last row.
    if (m_dm.isConnected() && m_dm.Query1->isActive())
        m_dm.Query1->last();
    // The saved default filter of the journal view, when there is one.
    m_journal->setViewFilter(
        JournalFilterFile::load(JournalFilterFile::defaultPath(), JournalGrid::columnFields()));
    // The reminder check runs once now, then every minute.
    m_planner->firstShow();
}

void TfmMain::fitToScreen()
{
    // The smallest useful window: the filter strip up to its reminder box,
    // and the tool bar, the strip and the tab bar with room for some rows.
    const int width = m_strip->CheckBox1->mapTo(this, QPoint(0, 0)).x() + 23;
    // The last 100 pixels are the room for rows; the bar counted is the tool panel or the menu
    // bar, depending on which interface is in use.
    const int height = (PanelTop->isVisible() ? PanelTop->height() : menuBar()->height()) +
                       m_strip->sizeHint().height() + PageControl1->tabBar()->sizeHint().height() + 100;
    // With the box at x 900 the least width is 923; at x 150 it would be 173, and 200 is used
    // instead.
    setMinimumSize(std::max(width, 200), height);
    // A remembered or default size larger than the screen is brought inside
    // it (a 1280 x 800 screen shows the whole window).
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // Each side is cut separately: 1346 x 989 on an available 1280 x 1000 becomes 1280 x 989.
        // The minimum size set above still bounds the result.
        if (this->width() > available.width() || this->height() > available.height())
            resize(std::min(this->width(), available.width()), std::min(this->height(), available.height()));
        // The frame is tested, not the inner area, so a title bar outside the screen also brings
        // the window to the top left corner.
        if (!isMaximized() && !available.contains(frameGeometry()))
            move(available.topLeft());
    }
}

void TfmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The event comes on losing activation too, so the second test keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // In archive mode the window closes once it becomes active. The close is put off to the
        // event loop so that it does not run inside this handler.
        if (m_options.ArchiveMode) {
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        // In the tray the tables were closed on purpose, and an activation must not open them
        // again.
        if (!m_tray->inTray()) {
            ensureTablesOpen();
            m_look->ApplyToolbarLook();
        }
    }
}

void TfmMain::ensureTablesOpen()
{
    // Table_NOP stands for the whole set: if it is open nothing is done, which makes this cheap
    // enough to call on each activation.
    if (m_options.ArchiveMode || !m_dm.isConnected() || m_dm.Table_NOP->isActive())
        return;
    // A failure ends the program through a queued call, because QApplication::exit has no effect
    // before the event loop is running, and the first show can come earlier than that.
    if (!m_dm.OpenAllDataSets()) {
        // The data cannot be shown; the message has been given.
        QTimer::singleShot(0, qApp, [] { QApplication::exit(-1); });
        return;
    }
    // Reached only when the tables were really opened, so the filter boxes are filled anew after a
    // return from the tray as well.
    m_filters->InitFilterBoxes();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    // A second close event finds the work done and is just accepted, so nothing is saved or
    // disconnected twice.
    if (m_closed) {
        event->accept();
        return;
    }
    m_postingsTab->saveLayout(PostingsTab::layoutPath());
    if (!m_options.ArchiveMode) {
        // Read from the file at each close, so a QueryExit changed during the run counts without a
        // restart.
        const ini::IniFile settings(m_store.iniPath());
        const bool ask = settings.readString(QStringLiteral("DM"), QStringLiteral("QueryExit"),
                                             QStringLiteral("OFF")) == QLatin1String("ON");
        if (ask && !m_tray->closeFromTray &&
            msg::ask(tx::lg_Close(), msg::PromptIcon::Question, tx::lg_CloseQuery(),
                     msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes) {
            // m_closed is still false here, so a refused close leaves the window fully usable and
            // the next attempt asks again.
            event->ignore();
            return;
        }
        const bool autoSaveGrid = m_actions->action(QStringLiteral("NAutoSaveGrid"))->isChecked();
        if (autoSaveGrid && !m_tray->closeFromTray && saveGridLayoutHook)
            saveGridLayoutHook();
    }
    // From here on the close is final. The placement is saved before the database is told to
    // prepare for disconnecting.
    m_closed = true;
    savePlacement();
    if (!m_options.ArchiveMode && m_dm.isConnected())
        m_dm.DBBeforeDisconnect();
    // Only the files this run made go; nothing is deleted by a pattern.
    for (const QString &file : std::as_const(m_ownFiles))
        QFile::remove(file);
    m_ownFiles.clear();
    event->accept();
}

// ------------------------------------------------------------------ refresh

void TfmMain::FilterChange(QObject *sender)
{
    // A nested call (a setter inside the refresh) is dropped by the refresh
    // and leaves what the running one was started by.
    const QScopedValueRollback bySender(m_refreshHasSender,
                                        m_refresh.isRunning() ? m_refreshHasSender : sender != nullptr);
    // The tab is read once and translated twice, so the refresh and the shared view context cannot
    // disagree about it.
    const MainTab tab = activeTab();
    m_refresh.tab = journalTabOf(tab);
    m_context.view.currentTab = contextTabOf(tab);
    // The search is run again before the refresh, which asks for its condition through the two
    // functions set below.
    m_findPanel->rerunActiveSearch();
    // Passed as functions so that the refresh reads the search state at the moment it needs it;
    // without SQLM there is no condition.
    m_refresh.searchCondition = [] { return SQLM ? SQLM->SearchCondition() : QString(); };
    m_refresh.searchLeads = [] { return SQLM && SQLM->SearchLeads(); };
    // The journal grid follows the journal only while a journal tab is in
    // front (the projects tab shows its deals through the same journal); it
    // catches up once the refresh has read the journal's own rows again.
    const bool journalInFront = m_refresh.tab != mainrules::JournalTab::Other;
    if (m_journal && !journalInFront)
        m_journal->setFollowing(false);
    m_refresh.run();
    if (m_journal && journalInFront)
        m_journal->setFollowing(true);
}

namespace {

// Runs a step once the dialog is hidden or gone.
class AfterDialog : public QObject {
public:
    // Being a child of the dialog, the object needs no owner: it is destroyed together with it.
    AfterDialog(QWidget *dialog, std::function<void()> step) : QObject(dialog), m_step(std::move(step))
    {
        dialog->installEventFilter(this);
    }
    // Covers a dialog destroyed without a hide event reaching the filter. After a hide the step
    // has been taken out and nothing runs twice.
    ~AfterDialog() override
    {
        if (m_step)
            QTimer::singleShot(0, qApp, std::move(m_step));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The exchange empties m_step, so the step runs once however often the dialog is hidden.
        // The zero timer lets the dialog finish closing first.
        if (event->type() == QEvent::Hide && m_step)
            QTimer::singleShot(0, qApp, std::exchange(m_step, {}));
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_step;
};

bool followAfterDialog = false; // a follow of the window waits for a dialog to close

} // namespace

void TfmMain::leaveWritesToTheirWindow(const QStringList &tables)
{
    // Names are stored in lower case and followWrites looks the written ones up as they come, so a
    // match needs them in lower case there.
    for (const QString &table : tables)
        m_tablesOfTheirWindow << table.toLower();
}

void TfmMain::followWrites(const db::ChangeSet &changes)
{
    // The budget window writes its facts and its remembered places as it
    // computes and shows them; following that write would run its step of
    // the refresh again, which empties the facts just computed.
    const QStringList written = changes.tables();
    // The test for an empty set is needed because all_of is true for an empty list, and the call
    // with {} below would be dropped. One table outside the set is enough to go on: a budget table
    // written together with another one is followed.
    if (!changes.isEmpty() && !changes.everything() &&
        std::all_of(written.cbegin(), written.cend(),
                    [this](const QString &table) { return m_tablesOfTheirWindow.contains(table); }))
        return;
    // A refresh that ran after the write (the command's own) has shown it.
    if (m_options.ArchiveMode || m_refresh.isRunning() || !m_refresh.behindTheBook())
        return;
    // Under a dialog that wrote (a directory opened from the editor) the
    // window's own steps could save what the dialog is editing: the window
    // follows once the dialog is closed.
    if (QWidget *dialog = QApplication::activeModalWidget(); dialog && dialog != this) {
        // Further writes under the same dialog add no second waiter; one refresh after it closes
        // shows them together.
        if (!followAfterDialog) {
            followAfterDialog = true;
            new AfterDialog(dialog, [window = QPointer<TfmMain>(this)] {
                // Reset before the window is checked, because the flag is shared by the file: if
                // it stayed set after the window was gone, later follows under a dialog would be
                // blocked.
                followAfterDialog = false;
                if (!window)
                    return;
                // The empty set means no particular tables. The conditions are tested again, so
                // another open dialog makes the follow wait once more, and a window that has
                // caught up does nothing.
                window->followWrites({});
            });
        }
        return;
    }
    // What was written shows on every page, the budget's facts included.
    FilterChange(this);
}

void TfmMain::refreshSteps()
{
    // Must be first: the caption and the postings conditions below use the filter ids, and one
    // whose record is gone would still narrow the view.
    m_context.dropVanishedFilters(m_dm);
    const QString accountText =
        m_context.view.accountFilterId > 0 ? m_strip->shList->currentText() : QString();
    // Three outcomes inside the brackets: the account's text, the text for all accounts when no
    // filter is set, and that text with "!" when a filter is set but the box shows no name.
    m_panel->setCaption(
        tx::lg_InfoAcc() + QStringLiteral(":[") +
        (accountText.trimmed().isEmpty()
             ? tx::lg_AllAccount() + (m_context.view.accountFilterId > 0 ? QStringLiteral("!") : QString())
             : accountText) +
        QLatin1Char(']'));
    // A date can be edited only while its bound is on; the charts tab overrides this further down.
    m_strip->DateEdit1->setEnabled(m_context.view.startBoundOn);
    m_strip->DateEdit2->setEnabled(m_context.view.endBoundOn);
    Panel_Outlook->setVisible(false);
    m_strip->setVisible(true);
    const MainTab tab = activeTab();
    m_strip->cxCheckBoxGroup->setVisible(tab != MainTab::Postings);
    // The journal panel follows the journal tabs.
    if (tab == MainTab::Income || tab == MainTab::Expense || tab == MainTab::Summary ||
        tab == MainTab::Planning) {
        QWidget *page = tabPage(tab);
        // Adding the panel to the other page's layout also moves it to that parent, so it is done
        // only when the page really changed.
        if (Panel_GRID->parentWidget() != page)
            page->layout()->addWidget(Panel_GRID);
        // On the summary tab the panel's visibility is left as it was, while the other three
        // journal tabs force it on.
        if (tab != MainTab::Summary)
            Panel_GRID->show();
        const int inColumn = m_journal->columnOf(QStringLiteral("IN"));
        const int outColumn = m_journal->columnOf(QStringLiteral("OUT"));
        if (inColumn >= 0 && outColumn >= 0) {
            // Each one-sided tab hides the opposite amount: expense hides "IN", income hides
            // "OUT". Summary and planning show both, which also undoes an earlier hiding.
            cxGrid1->setColumnHidden(inColumn, tab == MainTab::Expense);
            cxGrid1->setColumnHidden(outColumn, tab == MainTab::Income);
        }
    }
    if (tab == MainTab::Postings && m_dm.isConnected()) {
        const ViewContext &v = m_context.view;
        // The filter grows from the period by AND: with a client and a project chosen it reads
        // period AND (client subtree) AND (project subtree). The brackets keep an OR inside one
        // part from loosening the others.
        mainrules::SqlFilter postings = mainrules::periodCondition(v.DateEdit1, v.DateEdit2, v.startBoundOn,
                                                                   v.endBoundOn, QStringLiteral("PrvDate"));
        if (v.filterClientId > 0)
            postings.text += QStringLiteral(" AND (") +
                             ClientSubtreeCondition(QStringLiteral("Id_Client"), v.filterClientId) +
                             QLatin1Char(')');
        if (v.projectFilterId > 0)
            postings.text += QStringLiteral(" AND (") +
                             ProjectSubtreeCondition(QStringLiteral("Id_Prj"), v.projectFilterId) +
                             QLatin1Char(')');
        if (const int scenario = m_postingsTab->filterScenarioId(); scenario > 0)
            postings.text += QStringLiteral(" AND (") +
                             ScenarioSubtreeCondition(QStringLiteral("Id_Prv"), scenario) + QLatin1Char(')');
        // The text and its parameters are set together, as the period's values are carried in the
        // parameters, and before filtering is switched on.
        m_dm.qPrvList->setFilter(postings.text, postings.params);
        m_dm.qPrvList->setFiltered(true);
    }
    if (tab == MainTab::Charts) {
        // Charts keep both dates editable and lock the two bound boxes. The else branch must
        // unlock them, or they would stay locked on the next tab.
        m_strip->DateEdit1->setEnabled(true);
        m_strip->DateEdit2->setEnabled(true);
        m_strip->cbDate1->setEnabled(false);
        m_strip->cbDate2->setEnabled(false);
    } else {
        m_strip->cbDate1->setEnabled(true);
        m_strip->cbDate2->setEnabled(true);
    }
    if (m_dm.isConnected() && tab != MainTab::Projects && m_dm.tblDolg->isActive()) {
        // An edit left open on the projects tab is saved when another tab is refreshed. This is
        // the kind of step that makes followWrites wait while a dialog is open.
        if (m_dm.tblDolg->isEditing())
            m_dm.tblDolg->post();
    }
    m_projects->refreshStep(tab == MainTab::Projects);
}

void TfmMain::followArticleDirectory(TfmNOp &directory)
{
    // The panel is the receiver, so the connection ends by itself when either the directory or the
    // panel is destroyed.
    connect(&directory, &TfmNOp::articlesChanged, m_articles, &ArticlesPanel::aRefreshNOPExecute);
}

void TfmMain::updateCaption()
{
    // The family name comes from the settings table when it is open and has a row; otherwise
    // CurrentFamilyName stands in, so a caption can be built without a connection.
    const QString family =
        m_dm.isConnected() && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty()
            ? m_dm.Table_FirmInfo->fieldByName(QStringLiteral("FamilyName")).asString()
            : CurrentFamilyName;
    // The day planner's page hides the filter strip: no period applies to
    // what it shows, and the caption names none.
    const bool periodApplies = !m_strip || m_strip->isVisibleTo(this);
    setWindowTitle(mainrules::windowCaption(family, QDate::currentDate(),
                                            periodApplies ? m_context.captionPeriodText() : QString(),
                                            m_dm.DataPath, tx::partner_ImportActive() == QLatin1String("Y")));
    if (m_files)
        m_files->updateRatesCaption();
}

// ------------------------------------------------------------------ services

void TfmMain::RecalcAccountInfo()
{
    if (m_accountInfo)
        m_accountInfo->RecalcAccountInfo();
}

ProjectDeals *TfmMain::projectDeals() const
{
    // Null while the panels do not exist; the constructor tests the result before it builds the
    // project reports.
    return m_panels ? m_panels->deals() : nullptr;
}

bool TfmMain::BackupToArchive(bool interactive)
{
    // Without a hook no backup is made, and the caller learns it from false.
    return backupHook ? backupHook(interactive) : false;
}

void TfmMain::SaveData(bool withNotice)
{
    // The hook replaces the plain refresh entirely, so showing the saved data is then left to it.
    if (saveDataHook) {
        saveDataHook(withNotice);
        return;
    }
    FilterChange(nullptr);
}

void TfmMain::LocateJournalRecord(int operationId)
{
    if (m_dm.isConnected() && operationId > 0)
        m_journalCommands->LocateJournalRecord(operationId);
}

void TfmMain::savedOutOfView(qint64 operationId)
{
    // An id below 1 stands for no saved operation: no reason is looked up, and announceHidden
    // takes the notice away.
    announceHidden(operationId < 1 ? std::nullopt
                                   : savednotice::whyHidden(m_dm.database(), m_context.view, operationId),
                   operationId);
}

void TfmMain::savedTransferOutOfView(qint64 expenseId, qint64 incomeId)
{
    // The transfer is judged by both of its rows, but the notice carries the expense id, so
    // showing it leads to the expense row.
    announceHidden(expenseId < 1
                       ? std::nullopt
                       : savednotice::whyTransferHidden(m_dm.database(), m_context.view, expenseId, incomeId),
                   expenseId);
}

void TfmMain::announceHidden(const std::optional<savednotice::HiddenOperation> &hidden, qint64 operationId)
{
    // No reason means the operation can be seen, so a notice left from an earlier save is removed
    // as well.
    if (!hidden) {
        m_savedNotice->hide();
        return;
    }
    // The id is captured by value and the reason is not kept: showSavedOperation works it out
    // again, since the filters may have changed before the user clicks.
    m_savedNotice->onShow = [this, operationId] { showSavedOperation(operationId); };
    m_savedNotice->showText(savednotice::noticeText(*hidden));
}

void TfmMain::LocateSavedTransfer(qint64 expenseId)
{
    if (m_dm.isConnected() && expenseId > 0)
        m_journalCommands->LocateSavedTransfer(expenseId);
}

void TfmMain::showSavedOperation(qint64 operationId)
{
    if (!m_dm.isConnected())
        return;
    const std::optional<savednotice::HiddenOperation> hidden =
        savednotice::whyHidden(m_dm.database(), m_context.view, operationId);
    if (!hidden)
        return;
    // The order matters: first the view is changed to let the operation in, then the widgets show
    // it, then the journal is read again, and only then can the row be located.
    savednotice::showIn(m_context.view, *hidden);
    m_filters->showPeriodInWidgets();
    // Just one of the two branches runs, because setAccountFilter refreshes by itself and a
    // FilterChange after it would read the journal twice.
    if (hidden->byAccount)
        m_filters->setAccountFilter(hidden->account); // refreshes the view
    else
        FilterChange(nullptr);
    LocateJournalRecord(int(operationId));
}

int TfmMain::settingsInt(const QString &field) const
{
    db::Table &settings = *m_dm.Table_FirmInfo;
    // A closed or empty settings table gives 0, the same as a stored 0, so callers cannot tell the
    // two apart.
    if (!settings.isActive() || settings.isEmpty())
        return 0;
    return settings.fieldByName(field).asInt();
}

QString TfmMain::ArticleSubtreeCondition(const QString &field, int id) const
{
    // This and the four methods below differ only in the tree they name. They give a bare
    // condition, and refreshSteps puts the brackets round it and checks that the id is above 0
    // before asking.
    return mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Article, field, id);
}

QString TfmMain::ProjectSubtreeCondition(const QString &field, int id) const
{
    return mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Project, field, id);
}

QString TfmMain::ClientSubtreeCondition(const QString &field, int id) const
{
    return mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Client, field, id);
}

QString TfmMain::AccountSubtreeCondition(const QString &field, int id) const
{
    return mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Account, field, id);
}

QString TfmMain::ScenarioSubtreeCondition(const QString &field, int id) const
{
    return mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Scenario, field, id);
}
