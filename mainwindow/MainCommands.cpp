/*
 * Connects the main window's named actions, shortcuts and panel hooks to the code that carries
 * them out. The constructor does all the wiring once; after that the lambdas run on demand and
 * read the active tab, the filters and the action ticks at that moment, so nothing about the
 * window's state is cached here. Insert, Edit, DoubleRec and Delete go to the postings editors,
 * the deal commands or the journal, depending on the tab in front. The find panel gets its search
 * scope and its way of applying a filter through callbacks set here, and its visibility follows
 * the tick of its action.
 */
#include "MainCommands.h"

#include "CommandBoundary.h"
#include "FindPanel.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterRules.h"
#include "MainFilterStrip.h"
#include "MainPeriodFilters.h"
#include "MainTray.h"
#include "MoveToUnit.h"
#include "OperationSums.h"
#include "PostingsTab.h"
#include "ProjectDeals.h"
#include "ProjectsTab.h"
#include "QuietSet.h"
#include "SqlText.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>

using mainrules::MainTab;

// The window must already have its actions, filter strip, journal grid, journal commands, find
// panel and postings tab: they are dereferenced right here without a null test. As a QObject child
// of the window, this object is deleted with it.
MainCommands::MainCommands(TfmMain &window, TDM &dm) : QObject(&window), m_window(window), m_dm(dm)
{
    MainActions &a = m_window.actions();
    MainFilterStrip &strip = *m_window.filterStrip();
    JournalGrid &journal = *m_window.journalGrid();
    JournalCommands &journalCommands = *m_window.journalCommands();
    FindPanel &findPanel = *m_window.findPanel();
    wireWindowCommands(a);
    wireJournalCommands(a, journal);
    m_window.postingsTab()->wireCommands(a, journalCommands);
    wireFindPanel(a, findPanel);
    // A hook that is already set is kept; the default below is installed only into an empty one.
    if (!m_window.saveGridLayoutHook)
        m_window.saveGridLayoutHook = [this] { m_window.journalGrid()->aGridDefaltExecute(false); };
    buildJournalMenus(a, journal, strip);
    // The tick has to be cleared before the call, because aFindPanelExecute decides between
    // showing and hiding by reading it.
    findPanel.closeRequested = [this] {
        m_window.actions().action(QStringLiteral("aFindPanel"))->setChecked(false);
        aFindPanelExecute();
    };
}

// The window's own commands: leaving, the tray, moving, the filters.
void MainCommands::wireWindowCommands(MainActions &a)
{
    a.wire(QStringLiteral("Exit"), [this] { m_window.close(); });
    a.wire(QStringLiteral("trayGotoTray"), [this] { m_window.GoToTrey(); });
    a.wire(QStringLiteral("trayRestoreFrom"), [this] { m_window.trayRestoreFromExecute(); });
    a.wire(QStringLiteral("aClose"), [this] {
        // close() delivers the close event before it returns, so the flag must be set first for
        // the handling of that event to see it. Plain "Exit" leaves the flag as it is.
        m_window.tray().closeFromTray = true;
        m_window.close();
    });
    a.wire(QStringLiteral("aNavigateUp"), [this] { m_window.aNavigateUpExecute(); });
    a.wire(QStringLiteral("aNavigateDn"), [this] { m_window.aNavigateDnExecute(); });
    a.wire(QStringLiteral("NAll"), [this] { m_window.filters().NAllClick(); });
    a.wire(QStringLiteral("btRefresh"), [this] { m_window.filters().InitFilterBoxes(); });
    a.wire(QStringLiteral("NSaveFilter"), [this] { m_window.filters().NSaveFilterClick(true); });
    a.wire(QStringLiteral("NClearFilter"), [this] { m_window.filters().NClearFilterClick(); });
    a.wire(QStringLiteral("aAccDetail"), [this] { m_window.filterStrip()->btnAcInfo->toggle(); });
    for (const char *name : {"NSaveDate1", "NAutoSaveGrid"})
        a.action(QString::fromLatin1(name))->setEnabled(true);
}

void MainCommands::wireJournalCommands(MainActions &a, JournalGrid &journal)
{
    // The journal's own commands.
    // The postings tab hands the commands to its own editors, the projects
    // tab to its deal commands (the deals are the journal's rows, and the
    // project card follows them); on the budget tab they do nothing.
    auto onJournalTab = [this] {
        const MainTab tab = m_window.activeTab();
        return tab == MainTab::Income || tab == MainTab::Expense || tab == MainTab::Planning ||
               tab == MainTab::Summary;
    };
    // The pointer doubles as the tab test: it is null on every tab but Projects, so callers need
    // no separate check.
    auto dealsInFront = [this]() -> ProjectDeals * {
        return m_window.activeTab() == MainTab::Projects ? m_window.projectDeals() : nullptr;
    };
    a.wire(QStringLiteral("Delete"), [this, onJournalTab, dealsInFront] {
        if (m_window.activeTab() == MainTab::Postings)
            m_window.postingsTab()->DeleteExecute();
        else if (ProjectDeals *deals = dealsInFront())
            deals->aDeleteDolgEventExecute();
        else if (onJournalTab())
            m_window.journalCommands()->DeleteExecute();
    });
    a.wire(QStringLiteral("aDeleteEndRec"), [this] { m_window.journalCommands()->aDeleteEndRecExecute(); });
    a.wire(QStringLiteral("Insert"), [this, onJournalTab, dealsInFront] {
        if (m_window.activeTab() == MainTab::Postings)
            m_window.postingsTab()->aProvideNewExecute(true);
        // The postings case has no return of its own. With that tab in front deals is null and
        // onJournalTab() is false, so the guard below ends the command, just as it does on the
        // budget tab.
        ProjectDeals *deals = dealsInFront();
        if (!onJournalTab() && !deals)
            return;
        journalrules::InsertRequest request;
        // The account is passed on only while an account filter with a positive id is active; a
        // filter id of 0 or below gives 0, whatever filterAccountId holds.
        request.accountFilter = m_window.view().accountFilterId > 0 ? m_window.view().filterAccountId : 0;
        request.filterCurrency = m_window.view().filterCurrencyId;
        request.planned = m_window.activeTab() == MainTab::Planning;
        const JournalCommands::Inserted inserted =
            m_window.journalCommands()->InsertExecute(&m_window, request);
        // The project card and its deals show the new operation.
        if (deals)
            m_window.projectsTab()->TreeClick();
        // A row dated just after the period end stretches the period to it.
        if (const auto end = journalrules::PeriodEndAfterInsert(inserted.date, m_window.view().DateEdit2))
            m_window.filterStrip()->DateEdit2->setDate(*end);
    });
    a.wire(QStringLiteral("aCopyToCB"), [this] { m_window.journalCommands()->aCopyToCBExecute(); });
    a.wire(QStringLiteral("DoubleRec"), [this, onJournalTab, dealsInFront] {
        if (m_window.activeTab() == MainTab::Postings)
            m_window.postingsTab()->DoubleRecExecute();
        else if (ProjectDeals *deals = dealsInFront())
            deals->aDoublePay_for_DolgExecute();
        else if (onJournalTab())
            m_window.journalCommands()->DoubleRecExecute(&m_window);
    });
    // This action is connected directly and not through a.wire, so the lambda enters RunCommand
    // itself. The grid's double click and Enter keys below do the same.
    connect(journal.NEditGroup, &QAction::triggered, this,
            [this] { RunCommand([this] { m_window.journalCommands()->NEditGroupClick(&m_window); }); });
    // Lets the journal commands open the transfer dialog without creating it themselves. exec()
    // blocks until the dialog closes; its result is ignored, and the caller learns the outcome
    // from the returned savedExpenseId().
    m_window.journalCommands()->runTransferEditor = [this](QWidget *owner, qint64 journalRowId,
                                                           bool duplicate) {
        TfmMoveTo transfer(m_dm, owner);
        transfer.EditTransfer(journalRowId, duplicate);
        transfer.exec();
        return transfer.savedExpenseId();
    };
    // A transfer needs no journal row: it opens from every tab (the
    // postings grid's menu offers it too).
    a.wire(QStringLiteral("Move"), [this] {
        // The id is declared outside the block because the dialog is destroyed at the block's end,
        // before the refresh starts. The order after it matters too: LocateSavedTransfer comes
        // last, so it works on the journal as already refiltered.
        qint64 saved = 0;
        {
            TfmMoveTo transfer(m_dm, &m_window);
            transfer.NewTransfer(m_window.view().accountFilterId);
            transfer.exec();
            saved = transfer.savedExpenseId();
        }
        // Refreshed also when the dialog ended with an error.
        m_window.FilterChange();
        m_window.RecalcAccountInfo();
        // A transfer between accounts the journal does not show must not
        // seem to vanish.
        m_window.LocateSavedTransfer(saved);
    });
    a.wire(QStringLiteral("Edit"), [this, onJournalTab, dealsInFront] {
        if (m_window.activeTab() == MainTab::Postings)
            m_window.postingsTab()->aProvideNewExecute(false);
        else if (ProjectDeals *deals = dealsInFront())
            deals->aEditDolgEventExecute();
        else if (onJournalTab())
            m_window.journalCommands()->EditExecute(&m_window);
    });
    // No tab test is needed here, since the click comes from the journal grid itself.
    connect(m_window.cxGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { RunCommand([this] { m_window.journalCommands()->EditExecute(&m_window); }); });
    // Return is the main key and Enter the keypad one; Qt treats them as different keys, so each
    // gets its own shortcut.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // WidgetShortcut limits the key to moments when the grid itself has the focus. With a
        // wider context Enter would also open the editor while the user is typing in another field
        // of the window.
        auto *enter =
            new QShortcut(QKeySequence(key), m_window.cxGrid1, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this,
                [this] { RunCommand([this] { m_window.journalCommands()->EditExecute(&m_window); }); });
    }
}

void MainCommands::wireFindPanel(MainActions &a, FindPanel &findPanel)
{
    a.wire(QStringLiteral("aFindPanel"), [this] { aFindPanelExecute(); });
    a.wire(QStringLiteral("aToFindPanel"), [this] {
        QAction *panel = m_window.actions().action(QStringLiteral("aFindPanel"));
        // A panel that is already open keeps its state and only receives the focus. Otherwise the
        // tick goes first, since aFindPanelExecute reads it.
        if (!panel->isChecked()) {
            panel->setChecked(true);
            aFindPanelExecute();
        }
        m_window.findPanel()->focusEdit();
    });
    // Called whenever the panel needs a scope, so each call sees the current account filter and
    // period. An account filter of 0 means no account restriction: the id list and the condition
    // both stay empty. Any other value is expanded to its subtree, so child accounts are searched
    // too.
    findPanel.scopeProvider = [this] {
        const ViewContext &v = m_window.view();
        db::Database &database = m_dm.database();
        const QList<qint64> accounts =
            v.accountFilterId == 0
                ? QList<qint64>{}
                : mainrules::SubtreeIds(database, mainrules::TreeKind::Account, v.accountFilterId);
        const QString condition =
            v.accountFilterId == 0 ? QString() : db::idInList(QStringLiteral("\"Nopm\".\"Schet\""), accounts);
        const MainFilterStrip &bounds = *m_window.filterStrip();
        const bool start = bounds.cbDate1->isChecked();
        const bool end = bounds.cbDate2->isChecked();
        journalrules::FindScope scope =
            journalrules::BuildFindScope(condition, start, end, v.DateEdit1, v.DateEdit2);
        // How the search reads the operations depends on how many of them
        // the scope holds.
        const QDate from = start ? v.DateEdit1 : QDate();
        // An unticked bound becomes a null date, which leaves that side open. With only cbDate1
        // ticked, from is DateEdit1 and to is null.
        const QDate to = end ? v.DateEdit2 : QDate();
        // The count is deferred until rows is called. Accounts and dates are copied, because these
        // locals are gone by then and the count must match the condition built above; the database
        // is held by reference and must outlive the scope.
        scope.rows = [&database, accounts, from, to] {
            return datastore::operationsAbout(database, accounts, from, to);
        };
        return scope;
    };
    findPanel.applyFilter = [this] { m_window.FilterChange(nullptr); };
}

// The journal's menus: its context menu, the grid menu of the file menu,
// the grid's own tools menu.
void MainCommands::buildJournalMenus(MainActions &a, JournalGrid &journal, MainFilterStrip &strip)
{
    // The journal's context menu: the window's commands first.
    QAction *firstOwn = journal.pmGrid->actions().value(0);
    // Each command is inserted before the same firstOwn action, so the commands appear in the
    // order of this list, ahead of the grid's own items. In an empty menu firstOwn is null and Qt
    // appends instead. A name without an action is skipped.
    for (const char *name : {"Insert", "Edit", "Move", "aProvideNew", "DoubleRec", "aCopyToCB", "", "Delete",
                             "aDeleteEndRec", ""}) {
        if (*name == 0)
            journal.pmGrid->insertSeparator(firstOwn);
        else if (QAction *command = a.action(QString::fromLatin1(name)))
            journal.pmGrid->insertAction(firstOwn, command);
    }
    // The grid's layout and view commands in the file menu, the window's
    // filter and preview commands in the grid's own menu.
    if (auto *gridMenu = m_window.FileMenu->findChild<QMenu *>(QStringLiteral("NGridSettings"))) {
        QAction *first = gridMenu->actions().value(0);
        // A QAction carries one text for every menu it appears in, so these longer captions show
        // wherever the two actions are used.
        journal.NGridToFile->setText(QStringLiteral("Сохранить настройки таблиц в файл"));
        journal.NGridRestoreFromFile->setText(QStringLiteral("Восстановить настройки таблиц из файла"));
        gridMenu->insertActions(first,
                                {journal.NGridToFile, journal.NGridRestoreFromFile, journal.aGridDefalt,
                                 journal.aGridTools, journal.NSpilitInGrid, journal.aGridToolsClear});
    }
    // The classic window menu has no grid menu: the receipt lines switch
    // sits under its "Вид".
    if (auto *classicView = m_window.menuBar()->findChild<QMenu *>(QStringLiteral("tmView")))
        classicView->addAction(journal.NSpilitInGrid);
    journal.NpmGridTools->addActions(
        {a.action(QStringLiteral("NSaveFilter")), a.action(QStringLiteral("NClearFilter")),
         a.action(QStringLiteral("ActionCUBE")), a.action(QStringLiteral("NAutoSaveGrid"))});
    // The caption starts as lg_Comm1 and afterwards follows previewToggled, not the click, so it
    // stays right when the preview is switched by other means.
    QAction *preview = a.action(QStringLiteral("ActionCUBE"));
    preview->setText(tx::lg_Comm1());
    a.wire(QStringLiteral("ActionCUBE"), [this] { m_window.journalGrid()->NMemoClick(); });
    connect(&journal, &JournalGrid::previewToggled, preview,
            [preview](bool shown) { preview->setText(shown ? tx::lg_Comm2() : tx::lg_Comm1()); });
    // "Групповые обработки" and "Суммы по выделенному" are one switch.
    connect(strip.cxCheckBoxGroup, &QCheckBox::toggled, journal.NQSumm, &QAction::setChecked);
    // The way back from the action to the check box. The pair cannot loop: ticking the box checks
    // NQSumm, whose toggled signal arrives here with on = true, and the box already has that
    // value. Setting a checked state that is already in place emits nothing.
    connect(journal.NQSumm, &QAction::toggled, strip.cxCheckBoxGroup, [this](bool on) {
        QCheckBox *group = m_window.filterStrip()->cxCheckBoxGroup;
        quietly(group, [&] { group->setChecked(on); });
    });
}

// Brings the panel in line with its action's tick and never changes the tick, so callers set it
// beforehand. Hiding also runs the panel's clear command, so a search text does not stay behind in
// a panel that is out of sight.
void MainCommands::aFindPanelExecute()
{
    const bool shown = m_window.actions().action(QStringLiteral("aFindPanel"))->isChecked();
    FindPanel *panel = m_window.findPanel();
    panel->setVisible(shown);
    if (shown)
        panel->focusEdit();
    else
        panel->dxFindTextClearClick();
}
