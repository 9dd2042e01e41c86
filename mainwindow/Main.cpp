#include "Main.h"

#include "AccountPanel.h"
#include "AccountPanelRules.h"
#include "AppPaths.h"
#include "ArticlesPanel.h"
#include "CommandBoundary.h"
#include "DataModule.h"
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
#include "MainActions.h"
#include "MainCharts.h"
#include "ShetaUnit.h"
#include "Table.h"
#include "DataSource.h"
#include "MainExchangeBuffer.h"
#include "MainFilterStrip.h"
#include "MainIcons.h"
#include "MainLook.h"
#include "MainMenus.h"
#include "MainPlanner.h"
#include "MainPrintCommands.h"
#include "MainReports.h"
#include "MainTray.h"
#include "Messages.h"
#include "MoveToUnit.h"
#include "PostingsTab.h"
#include "ProjectsTab.h"
#include "Servis.h"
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
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

TfmMain *fmMain = nullptr;

using mainrules::MainTab;

namespace {

struct TabDef {
    MainTab tab;
    const char *name;
    const char *caption;
};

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

// Values set from code must not start refreshes of their own.
template <typename W, typename F> void quietly(W *widget, F &&set)
{
    const QSignalBlocker block(widget);
    set();
}

} // namespace

TfmMain::TfmMain(TDM &dm, const MainOptions &options, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_options(options), m_refresh(m_context, dm),
      m_store(options.iniPath.isEmpty() ? AppPaths::iniPath() : options.iniPath)
{
    setObjectName(QStringLiteral("fmMain"));
    fmMain = this;
    m_dm.view = &m_context.view;
    m_dm.main = this;
    m_refresh.archiveMode = options.ArchiveMode;
    resize(1346, 989);

    const QString icon = AppPaths::homeFile(QStringLiteral("main.ico"));
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));

    buildShell();
    wireFilterStrip();
    wireActions();
    new MainExchangeBuffer(*this, m_dm);
    m_files = new DatabaseFiles(*this, dm);
    m_planner = new MainPlanner(*this, m_dm);
    registerStoredProperties();
    wirePanels();

    m_refresh.beforeJournal = [this] {
        refreshSteps();
        m_planner->refreshStep();
    };
    m_refresh.recalcAccountInfo = [this] { RecalcAccountInfo(); };
    m_refresh.finallyStep = [this] { finalRefreshStep(); };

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
        applyInitialPeriod();
        InitFilterBoxes();
    }
    m_reports = new MainReports(*this, m_dm);
    m_reports->buildMenus();
    new MainCharts(*this, m_dm);
    new MainPrintCommands(*this, m_dm);
    restorePlacement();
    m_look->BuildSkinMenu();
    m_look->LoadSkinBitmaps();
    m_look->ApplyInterfaceTexts();
    m_look->attachMenus();
    ui::bindIcon(m_strip->shSelect, QStringLiteral("shSelect"));
    ui::bindIcon(m_strip->nopSelect, QStringLiteral("nopSelect"));
    ui::bindIcon(m_strip->clSelect, QStringLiteral("clSelect"));
    ui::bindIcon(m_strip->prSelect, QStringLiteral("prSelect"));
    TfmSelectDolg::installProjectSelector();
    // The account directory's "Калькулятор" is the window's own calculator
    // command (found through the one window of the run, never a stale one).
    TfmSchet::CalculatorHook = [] {
        if (fmMain)
            if (QAction *calc = fmMain->actions().action(QStringLiteral("aCalc")); calc && calc->isEnabled())
                calc->trigger();
    };
}

TfmMain::~TfmMain()
{
    if (m_articleListSource)
        m_articleListSource->setDataset(nullptr);
    m_articleList.reset();
    if (m_dm.view == &m_context.view)
        m_dm.view = nullptr;
    if (m_dm.main == this)
        m_dm.main = nullptr;
    if (fmMain == this)
        fmMain = nullptr;
}

// ------------------------------------------------------------------ shell

void TfmMain::buildShell()
{
    m_actions = new MainActions(this);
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
    m_look = new MainLook(*this, *m_actions);
    m_look->settingsInt = [this](const QString &field) { return settingsInt(field); };
    PanelTop = m_look->PanelTop;

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_strip = new MainFilterStrip(central);
    layout->addWidget(m_strip);
    PopupMenuPeriod = mainmenus::buildPeriodMenu(
        *m_actions, this, [this](const mainrules::PeriodItem &item) { SetPeriod(item); });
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

    tStart = new QTimer(this);
    tStart->setObjectName(QStringLiteral("tStart"));
    tStart->setInterval(1000);
    tStart->setSingleShot(true);
    connect(tStart, &QTimer::timeout, this, [this] {
        if (m_options.StartInTray) {
            m_options.StartInTray = false;
            GoToTrey();
        }
    });

    m_tray = new MainTray(this, mainmenus::buildTrayMenu(*m_actions, this));
    m_tray->beforeHide = [this] {
        m_store.active = false;
        if (activeTab() == MainTab::Planning) {
            setActiveTab(MainTab::Summary);
            FilterChange(nullptr);
        }
        m_dm.CloseAllDataSets();
    };
    m_tray->afterRestore = [this] {
        m_store.active = true;
        ensureTablesOpen();
    };
}

void TfmMain::buildTabs()
{
    for (const TabDef &def : Tabs) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(def.name));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        PageControl1->addTab(page, QString::fromUtf8(def.caption));
    }
    PageControl1->setTabVisible(PageControl1->indexOf(tabPage(MainTab::Internet)), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tabPage(MainTab::Property)), false);
    m_postingsTab = new PostingsTab(m_dm, *this, tabPage(MainTab::Postings));

    // The journal panel travels to whichever journal tab is in front.
    Panel_GRID = new QWidget;
    Panel_GRID->setObjectName(QStringLiteral("Panel_GRID"));
    auto *gridLayout = new QVBoxLayout(Panel_GRID);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_findPanel = new FindPanel(Panel_GRID);
    m_findPanel->setVisible(false);
    gridLayout->addWidget(m_findPanel);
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
    journalRow->setSizes({230, 0, 1000});
    gridLayout->addWidget(journalRow, 1);
    m_journalCommands = new JournalCommands(m_dm, m_journal, this, this);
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
    PageControl1->setCurrentWidget(summary);

    m_projects = new ProjectsTab(m_dm, m_context.view, tabPage(MainTab::Projects));
    tabPage(MainTab::Projects)->layout()->addWidget(m_projects);
}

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
    return MainTab::Summary;
}

void TfmMain::setActiveTab(MainTab tab)
{
    if (QWidget *page = tabPage(tab))
        quietly(PageControl1, [&] { PageControl1->setCurrentWidget(page); });
}

void TfmMain::setPostingsTabVisible(bool visible)
{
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

void TfmMain::wireActions()
{
    MainActions &a = *m_actions;
    a.wire(QStringLiteral("Exit"), [this] { close(); });
    a.wire(QStringLiteral("trayGotoTray"), [this] { GoToTrey(); });
    a.wire(QStringLiteral("trayRestoreFrom"), [this] { trayRestoreFromExecute(); });
    a.wire(QStringLiteral("aClose"), [this] {
        m_tray->closeFromTray = true;
        close();
    });
    a.wire(QStringLiteral("aNavigateUp"), [this] { aNavigateUpExecute(); });
    a.wire(QStringLiteral("aNavigateDn"), [this] { aNavigateDnExecute(); });
    a.wire(QStringLiteral("NAll"), [this] { NAllClick(); });
    a.wire(QStringLiteral("btRefresh"), [this] { InitFilterBoxes(); });
    a.wire(QStringLiteral("NSaveFilter"), [this] { NSaveFilterClick(true); });
    a.wire(QStringLiteral("NClearFilter"), [this] { NClearFilterClick(); });
    a.wire(QStringLiteral("aAccDetail"), [this] { m_strip->btnAcInfo->toggle(); });
    for (const char *name : {"NSaveDate1", "NAutoSaveGrid"})
        a.action(QString::fromLatin1(name))->setEnabled(true);

    // The journal's own commands.
    // The postings tab hands the commands to its own editors; the budget and
    // projects tabs bring theirs later;
    // until then the journal commands act only on the journal tabs.
    auto onJournalTab = [this] {
        const MainTab tab = activeTab();
        return tab == MainTab::Income || tab == MainTab::Expense || tab == MainTab::Planning ||
               tab == MainTab::Summary;
    };
    a.wire(QStringLiteral("Delete"), [this, onJournalTab] {
        if (activeTab() == MainTab::Postings)
            m_postingsTab->DeleteExecute();
        else if (onJournalTab())
            m_journalCommands->DeleteExecute();
    });
    a.wire(QStringLiteral("aDeleteEndRec"), [this] { m_journalCommands->aDeleteEndRecExecute(); });
    a.wire(QStringLiteral("Insert"), [this, onJournalTab] {
        if (activeTab() == MainTab::Postings)
            m_postingsTab->aProvideNewExecute(true);
        if (!onJournalTab())
            return;
        journalrules::InsertRequest request;
        request.accountFilter = m_context.view.accountFilterId > 0 ? m_context.view.filterAccountId : 0;
        request.filterCurrency = m_context.view.filterCurrencyId;
        request.planned = activeTab() == MainTab::Planning;
        const JournalCommands::Inserted inserted = m_journalCommands->InsertExecute(this, request);
        // A row dated just after the period end stretches the period to it.
        if (const auto end = journalrules::PeriodEndAfterInsert(inserted.date, m_context.view.DateEdit2))
            m_strip->DateEdit2->setDate(*end);
    });
    a.wire(QStringLiteral("aCopyToCB"), [this] { m_journalCommands->aCopyToCBExecute(); });
    a.wire(QStringLiteral("DoubleRec"), [this, onJournalTab] {
        if (activeTab() == MainTab::Postings)
            m_postingsTab->DoubleRecExecute();
        else if (onJournalTab())
            m_journalCommands->DoubleRecExecute(this);
    });
    connect(m_journal->NEditGroup, &QAction::triggered, this,
            [this] { RunCommand([this] { m_journalCommands->NEditGroupClick(this); }); });
    m_journalCommands->runTransferEditor = [](QWidget *owner, qint64 journalRowId, bool duplicate) {
        TfmMoveTo transfer(owner);
        transfer.EditTransfer(journalRowId, duplicate);
        transfer.exec();
    };
    a.wire(QStringLiteral("Move"), [this, onJournalTab] {
        if (!onJournalTab())
            return;
        {
            TfmMoveTo transfer(this);
            transfer.NewTransfer(m_context.view.accountFilterId);
            transfer.exec();
        }
        // Refreshed also when the dialog ended with an error.
        FilterChange();
        RecalcAccountInfo();
    });
    a.wire(QStringLiteral("Edit"), [this, onJournalTab] {
        if (activeTab() == MainTab::Postings)
            m_postingsTab->aProvideNewExecute(false);
        else if (onJournalTab())
            m_journalCommands->EditExecute(this);
    });
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { RunCommand([this] { m_journalCommands->EditExecute(this); }); });
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(QKeySequence(key), cxGrid1, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this,
                [this] { RunCommand([this] { m_journalCommands->EditExecute(this); }); });
    }
    m_postingsTab->wireCommands(a, *m_journalCommands);
    a.wire(QStringLiteral("aFindPanel"), [this] { aFindPanelExecute(); });
    a.wire(QStringLiteral("aToFindPanel"), [this] {
        QAction *panel = m_actions->action(QStringLiteral("aFindPanel"));
        if (!panel->isChecked()) {
            panel->setChecked(true);
            aFindPanelExecute();
        }
        m_findPanel->focusEdit();
    });
    m_findPanel->scopeProvider = [this] {
        const ViewContext &v = m_context.view;
        const QString accounts =
            v.accountFilterId == 0
                ? QString()
                : AccountSubtreeCondition(QStringLiteral("\"Nopm\".\"Schet\""), v.accountFilterId);
        return journalrules::BuildFindScope(accounts, m_strip->cbDate1->isChecked(),
                                            m_strip->cbDate2->isChecked(), v.DateEdit1, v.DateEdit2);
    };
    m_findPanel->applyFilter = [this] { FilterChange(nullptr); };
    if (!saveGridLayoutHook)
        saveGridLayoutHook = [this] { m_journal->aGridDefaltExecute(false); };
    // The journal's context menu: the window's commands first.
    QAction *firstOwn = m_journal->pmGrid->actions().value(0);
    for (const char *name : {"Insert", "Edit", "Move", "aProvideNew", "DoubleRec", "aCopyToCB", "", "Delete",
                             "aDeleteEndRec", ""}) {
        if (*name == 0)
            m_journal->pmGrid->insertSeparator(firstOwn);
        else if (QAction *command = a.action(QString::fromLatin1(name)))
            m_journal->pmGrid->insertAction(firstOwn, command);
    }
    // The grid's layout and view commands in the file menu, the window's
    // filter and preview commands in the grid's own menu.
    if (auto *gridMenu = FileMenu->findChild<QMenu *>(QStringLiteral("NGridSettings"))) {
        QAction *first = gridMenu->actions().value(0);
        m_journal->NGridToFile->setText(QStringLiteral("Сохранить настройки таблиц в файл"));
        m_journal->NGridRestoreFromFile->setText(QStringLiteral("Восстановить настройки таблиц из файла"));
        gridMenu->insertActions(first, {m_journal->NGridToFile, m_journal->NGridRestoreFromFile,
                                        m_journal->aGridDefalt, m_journal->aGridTools,
                                        m_journal->NSpilitInGrid, m_journal->aGridToolsClear});
    }
    m_journal->NpmGridTools->addActions(
        {a.action(QStringLiteral("NSaveFilter")), a.action(QStringLiteral("NClearFilter")),
         a.action(QStringLiteral("ActionCUBE")), a.action(QStringLiteral("NAutoSaveGrid"))});
    QAction *preview = a.action(QStringLiteral("ActionCUBE"));
    preview->setText(tx::lg_Comm1());
    a.wire(QStringLiteral("ActionCUBE"), [this] { m_journal->NMemoClick(); });
    connect(m_journal, &JournalGrid::previewToggled, preview,
            [preview](bool shown) { preview->setText(shown ? tx::lg_Comm2() : tx::lg_Comm1()); });
    // "Групповые обработки" and "Суммы по выделенному" are one switch.
    connect(m_strip->cxCheckBoxGroup, &QCheckBox::toggled, m_journal->NQSumm, &QAction::setChecked);
    connect(m_journal->NQSumm, &QAction::toggled, m_strip->cxCheckBoxGroup, [this](bool on) {
        quietly(m_strip->cxCheckBoxGroup, [&] { m_strip->cxCheckBoxGroup->setChecked(on); });
    });
    m_findPanel->closeRequested = [this] {
        m_actions->action(QStringLiteral("aFindPanel"))->setChecked(false);
        aFindPanelExecute();
    };
}

void TfmMain::aFindPanelExecute()
{
    const bool shown = m_actions->action(QStringLiteral("aFindPanel"))->isChecked();
    m_findPanel->setVisible(shown);
    if (shown)
        m_findPanel->focusEdit();
    else
        m_findPanel->dxFindTextClearClick();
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

void TfmMain::registerStoredProperties()
{
    auto checked = [this](const char *actionName) {
        QAction *action = m_actions->action(QString::fromLatin1(actionName));
        m_store.addProperty(
            QString::fromLatin1(actionName) + QStringLiteral("_Checked"),
            [action] { return action->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
            [action](const QString &v) { action->setChecked(v == QLatin1String("1")); });
    };
    checked("NSaveDate1");
    checked("aFindPanel");
    m_store.addProperty(
        QStringLiteral("NSpilitInGrid_Checked"),
        [this] { return m_journal->NSpilitInGrid->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [this](const QString &v) { m_journal->NSpilitInGrid->setChecked(v == QLatin1String("1")); });
    m_store.addProperty(
        QStringLiteral("dxBoxFind_ItemIndex"), [this] { return QString::number(m_findPanel->kind()); },
        [this](const QString &v) {
            const int kind = v.toInt();
            if (kind >= 0 && kind < m_findPanel->dxBoxFind->count())
                m_findPanel->setKind(kind);
        });
    m_store.addProperty(
        QStringLiteral("btnAcInfo_Down"),
        [this] { return m_strip->btnAcInfo->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [this](const QString &v) {
            quietly(m_strip->btnAcInfo, [&] { m_strip->btnAcInfo->setChecked(v == "1"); });
        });
    m_store.addProperty(
        QStringLiteral("CheckBox_CalcTansact_Checked"),
        [this] {
            return m_panel->CheckBox_CalcTansact->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        },
        [this](const QString &v) { m_panel->CheckBox_CalcTansact->setChecked(v == QLatin1String("1")); });
    m_store.addProperty(
        QStringLiteral("cxPageControlBUF_Height"),
        [this] { return QString::number(cxPageControlBUF->height()); },
        [this](const QString &v) {
            if (v.toInt() > 0)
                cxPageControlBUF->resize(cxPageControlBUF->width(), v.toInt());
        });
    for (auto [key, box] : {std::pair{"shList", m_strip->shList}, std::pair{"nopList", m_strip->nopList},
                            std::pair{"prList", m_strip->prList}, std::pair{"clList", m_strip->clList}}) {
        ui::TreeComboBox *lookup = box;
        m_store.addProperty(
            QString::fromLatin1(key) + QStringLiteral("_DropDownRows"),
            [lookup] { return QString::number(lookup->dropDownRows()); },
            [lookup](const QString &v) { lookup->setDropDownRows(v.toInt()); });
        m_store.addProperty(
            QString::fromLatin1(key) + QStringLiteral("_DropDownWidth"),
            [lookup] { return QString::number(lookup->dropDownWidth()); },
            [lookup](const QString &v) { lookup->setDropDownWidth(v.toInt()); });
    }
    m_store.addProperty(
        QStringLiteral("PageControl1_ActivePage"),
        [this] {
            return PageControl1->currentWidget() ? PageControl1->currentWidget()->objectName() : QString();
        },
        [this](const QString &v) {
            if (auto *page = PageControl1->findChild<QWidget *>(v);
                page && PageControl1->isTabVisible(PageControl1->indexOf(page)))
                quietly(PageControl1, [&] { PageControl1->setCurrentWidget(page); });
        });
}

void TfmMain::restorePlacement()
{
    m_store.restoreProperties();
    const bool keepStart = m_actions->action(QStringLiteral("NSaveDate1"))->isChecked();
    const MainStateStore::Placement placement = m_store.restore(size(), m_context.view.DateEdit1, keepStart);
    resize(placement.size);
    if (keepStart && placement.periodStart != m_context.view.DateEdit1) {
        m_context.view.DateEdit1 = placement.periodStart;
        mainrules::startChanged(m_context.view.DateEdit1, m_context.view.DateEdit2);
        showPeriodInWidgets();
    }
    m_panel->setVisible(m_strip->btnAcInfo->isChecked());
}

void TfmMain::savePlacement()
{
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
    if (m_shown || m_options.ArchiveMode)
        return;
    m_shown = true;
    m_look->checkSizeImageClick();
    m_look->ApplyToolbarLook();
    fitToScreen();
    // The default layout is read once, at the first show.
    m_journal->loadLayout(JournalGrid::defaultLayoutPath());
    m_findPanel->setVisible(m_actions->action(QStringLiteral("aFindPanel"))->isChecked());
    ensureTablesOpen();
    if (m_dm.isConnected() && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty()) {
        const int account = settingsInt(QStringLiteral("Shet"));
        if (m_dm.SafeLocate(m_dm.Table_Schet.get(), QStringLiteral("ID"), account))
            SelectPanelCurrency(m_dm.Table_Schet->fieldByName(QStringLiteral("ID_Currency")).asInt());
    }
    cxGrid1->setFocus();
    showPanels();
    FilterChange(nullptr);
    tStart->start();
    btnAcInfoClick();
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
    const int height = (PanelTop->isVisible() ? PanelTop->height() : menuBar()->height()) +
                       m_strip->sizeHint().height() + PageControl1->tabBar()->sizeHint().height() + 100;
    setMinimumSize(std::max(width, 200), height);
    // A remembered or default size larger than the screen is brought inside
    // it (a 1280 x 800 screen shows the whole window).
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        if (this->width() > available.width() || this->height() > available.height())
            resize(std::min(this->width(), available.width()), std::min(this->height(), available.height()));
        if (!isMaximized() && !available.contains(frameGeometry()))
            move(available.topLeft());
    }
}

void TfmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (m_options.ArchiveMode) {
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        if (!m_tray->inTray()) {
            ensureTablesOpen();
            m_look->ApplyToolbarLook();
        }
    }
}

void TfmMain::ensureTablesOpen()
{
    if (m_options.ArchiveMode || !m_dm.isConnected() || m_dm.Table_NOP->isActive())
        return;
    if (!m_dm.OpenAllDataSets()) {
        // The data cannot be shown; the message has been given.
        QTimer::singleShot(0, qApp, [] { QApplication::exit(-1); });
        return;
    }
    InitFilterBoxes();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_options.ArchiveMode) {
        const ini::IniFile settings(m_store.iniPath());
        const bool ask = settings.readString(QStringLiteral("DM"), QStringLiteral("QueryExit"),
                                             QStringLiteral("OFF")) == QLatin1String("ON");
        if (ask && !m_tray->closeFromTray &&
            msg::ask(tx::lg_Close(), msg::PromptIcon::Question, tx::lg_CloseQuery(),
                     msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes) {
            event->ignore();
            return;
        }
        const bool autoSaveGrid = m_actions->action(QStringLiteral("NAutoSaveGrid"))->isChecked();
        if (autoSaveGrid && !m_tray->closeFromTray && saveGridLayoutHook)
            saveGridLayoutHook();
    }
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

// ------------------------------------------------------------------ services

bool TfmMain::BackupToArchive(bool interactive)
{
    return backupHook ? backupHook(interactive) : false;
}

void TfmMain::SaveData(bool withNotice)
{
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

int TfmMain::settingsInt(const QString &field) const
{
    db::Table &settings = *m_dm.Table_FirmInfo;
    if (!settings.isActive() || settings.isEmpty())
        return 0;
    return settings.fieldByName(field).asInt();
}

QString TfmMain::ArticleSubtreeCondition(const QString &field, int id) const
{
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
