/*
 * Joins the articles panel and the projects tab to the rest of the main window. The constructor
 * installs callbacks on both, so that a click or a payment started in a panel ends in the window's
 * context, a journal refresh or a JournalCommands insert, and it registers the panels' properties
 * with the state store. The articles panel's visibility is mirrored by btnLeft, nopCheck and the
 * aPanelStatey action, which btnLeftClick and aClosePanelExecute keep in step. showPanels does its
 * work once the data module is connected: it opens the tables and focuses the remembered article.
 */
#include "MainPanels.h"

#include "ArticlesPanel.h"
#include "DataModule.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "MainContext.h"
#include "MainFilterStrip.h"
#include "MainStateStore.h"
#include "ProjectDeals.h"
#include "ProjectsTab.h"
#include "Table.h"

#include <QAction>
#include <QDateEdit>
#include <QToolButton>

using mainrules::MainTab;

// The window must have built its articles panel, projects tab, filter strip and journal commands
// before this runs, because their pointers are dereferenced into references here.
MainPanels::MainPanels(TfmMain &window, TDM &dm, MainContext &context, MainStateStore &store)
    : QObject(&window), m_window(window), m_dm(dm), m_context(context), m_articles(*window.articlesPanel()),
      m_projects(*window.projectsTab()), m_strip(*window.filterStrip()), m_actions(window.actions()),
      m_journalCommands(*window.journalCommands())
{
    // The articles panel: a click filters the journal by the article's
    // subtree, a payment starts on it without the article chooser.
    m_articles.articleClicked = [this](int id) {
        // An id of 0 or below keeps the article filter as it is; the journal is refreshed either
        // way.
        if (id > 0)
            m_context.setArticle(m_dm, id);
        m_window.FilterChange(nullptr);
    };
    m_articles.newOperation = [this](int id) {
        journalrules::InsertRequest request;
        // accountFilterId tells whether an account filter is on, while filterAccountId is the
        // value handed over; without a filter the request carries 0.
        request.accountFilter = m_context.view.accountFilterId > 0 ? m_context.view.filterAccountId : 0;
        request.filterCurrency = m_context.view.filterCurrencyId;
        request.planned = m_window.activeTab() == MainTab::Planning;
        request.panelArticle = id;
        request.fromArticlesPanel = true;
        request.fromInsertCommand = false;
        const JournalCommands::Inserted inserted = m_journalCommands.InsertExecute(&m_window, request);
        // An empty answer leaves the period alone. A new end goes through the edit, not straight
        // into the context, so that dateChanged runs Date2Change, which updates the view and
        // refreshes the journal.
        if (const auto end = journalrules::PeriodEndAfterInsert(inserted.date, m_context.view.DateEdit2))
            m_strip.DateEdit2->setDate(*end);
    };
    connect(m_articles.aClosePanel, &QAction::triggered, this, [this] { aClosePanelExecute(); });
    connect(m_window.btnLeft, &QToolButton::clicked, this, [this] { btnLeftClick(); });
    connect(m_strip.nopCheck, &QToolButton::clicked, this, [this] { nopCheckClick(); });
    QAction *state = m_actions.action(QStringLiteral("aPanelStatey"));
    state->setCheckable(true);
    state->setChecked(true);
    state->setEnabled(true);
    m_actions.wire(QStringLiteral("aPanelStatey"), [this] { aPanelStateyExecute(); });

    // The projects tab and its deal commands.
    m_projects.isActiveTab = [this] { return m_window.activeTab() == MainTab::Projects; };
    m_deals = new ProjectDeals(m_dm, m_context.view, m_projects, &m_journalCommands, &m_window);
    m_deals->locateJournalRecord = [this](int id) { m_window.LocateJournalRecord(id); };
    m_deals->recalcAccountInfo = [this] { m_window.RecalcAccountInfo(); };
    m_deals->insertDeal = [this] {
        if (!m_dm.isConnected() || !m_dm.tblDolg->isActive() || m_dm.tblDolg->isEmpty())
            return;
        db::Table &project = *m_dm.tblDolg;
        journalrules::InsertRequest request;
        request.accountFilter = m_context.view.accountFilterId > 0 ? m_context.view.filterAccountId : 0;
        request.filterCurrency = m_context.view.filterCurrencyId;
        // On a folder row request.project keeps its default, so the deal is not tied to the
        // folder's id.
        if (project.fieldByName(QStringLiteral("ISFOLDER")).asString() != QLatin1String("F"))
            request.project = project.fieldByName(QStringLiteral("Id_Dolg")).asInt();
        request.projectAccount = int(project.fieldByName(QStringLiteral("fSys2")).asDouble());
        request.projectDeal = true;
        request.fromInsertCommand = false;
        m_journalCommands.InsertExecute(&m_window, request);
    };

    // Remembered between runs.
    auto number = [](int value) { return QString::number(value); };
    store.addProperty(
        QStringLiteral("DBTreeCL.Tag"), [this, number] { return number(m_articles.DBTreeCLTag); },
        [this](const QString &v) { m_articles.DBTreeCLTag = v.toInt(); });
    store.addProperty(
        QStringLiteral("btnSelectedOp.Down"),
        [this] { return m_articles.btnSelectedOp->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [this](const QString &v) { m_articles.btnSelectedOp->setChecked(v == QLatin1String("1")); });
    store.addProperty(
        QStringLiteral("cxPageControlNOP.Width"), [this, number] { return number(m_articles.width()); },
        [this](const QString &v) {
            // Text that is not a number reads as 0 and is skipped together with stored widths up
            // to 40; 41 is the smallest one restored.
            if (v.toInt() > 40)
                m_articles.resize(v.toInt(), m_articles.height());
        });
    store.addProperty(
        QStringLiteral("DBTree.Tag"), [this, number] { return number(m_projects.DBTreeTag); },
        [this](const QString &v) { m_projects.DBTreeTag = v.toInt(); });

    // The panel is hidden from the start when the settings row says so.
    if (m_dm.isConnected() && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty() &&
        m_dm.Table_FirmInfo->fieldByName(QStringLiteral("DefSys3")).asInt() == 1)
        aClosePanelExecute();
}

void MainPanels::showPanels(bool runClickRule)
{
    if (m_window.restoreOnly() || !m_dm.isConnected())
        return;
    if (!m_articles.table() || !m_articles.table()->isActive())
        m_articles.openTables();
    m_articles.btnSelectedOpClick();
    // The state store can set this tag before the articles table is open, so the article is
    // focused here, after openTables.
    if (m_articles.DBTreeCLTag > 0)
        m_articles.focusArticle(m_articles.DBTreeCLTag);
    if (runClickRule && m_articles.isVisible())
        m_articles.DBTreeCLClick();
    m_projects.fillCurrencies();
    m_deals->updateCommands();
}

void MainPanels::btnLeftClick()
{
    m_articles.setVisible(true);
    m_window.btnLeft->setVisible(false);
    // setChecked does not emit clicked, so nopCheckClick is not entered again from here.
    m_strip.nopCheck->setChecked(true);
    m_actions.action(QStringLiteral("aPanelStatey"))->setChecked(true);
}

void MainPanels::aClosePanelExecute()
{
    m_articles.setVisible(false);
    m_window.btnLeft->setVisible(true);
    m_strip.nopCheck->setChecked(false);
    m_actions.action(QStringLiteral("aPanelStatey"))->setChecked(false);
}

void MainPanels::nopCheckClick()
{
    if (m_strip.nopCheck->isChecked())
        btnLeftClick();
    else
        aClosePanelExecute();
}

void MainPanels::aPanelStateyExecute()
{
    // nopCheck still holds the state before the command, so the wanted state is its opposite:
    // checked gives show = false and stores 1, unchecked gives show = true and stores 77. The
    // constructor hides the panel for 1 and leaves it shown for other values.
    const bool show = !m_strip.nopCheck->isChecked();
    if (m_dm.isConnected() && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty()) {
        db::Table &settings = *m_dm.Table_FirmInfo;
        // A failed write is dropped and the edit cancelled; the panel is still switched, the
        // choice is just not remembered.
        try {
            if (!settings.isEditing())
                settings.edit();
            settings.setValue(QStringLiteral("DefSys3"), show ? 77 : 1);
            settings.post();
        } catch (const std::exception &) {
            if (settings.isEditing())
                settings.cancel();
        }
    }
    m_strip.nopCheck->setChecked(show);
    nopCheckClick();
}
