#include "MainRefresh.h"

#include "DataModule.h"
#include "Servis.h"

MainRefresh::MainRefresh(MainContext &context, TDM &dm) : m_context(context), m_dm(dm) {}

namespace {

class Flag {
public:
    explicit Flag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Flag() { m_flag = false; }
    Flag(const Flag &) = delete;
    Flag &operator=(const Flag &) = delete;

private:
    bool &m_flag;
};

} // namespace

bool MainRefresh::run()
{
    if (m_running || archiveMode)
        return false;
    Flag running(m_running);
    ++m_count;
    // A command refreshes as soon as it has written, before the event loop
    // has let the views follow its write: the name lists and codes the
    // steps read (the currency boxes, say) are brought up to date first.
    // Following later would find this refresh already done and skip it.
    if (m_dm.isConnected())
        m_dm.followWritesNow();
    TSaveCursor busy;
    struct Finally {
        MainRefresh &refresh;
        ~Finally()
        {
            if (refresh.finallyStep)
                refresh.finallyStep();
            if (refresh.m_dm.isConnected())
                refresh.m_seenCommits = refresh.m_dm.database().commitCount();
        }
    } finally{*this};

    if (beforeJournal)
        beforeJournal();
    if (!m_dm.isConnected())
        return true;
    db::Table *journal = m_dm.Query1.get();
    const bool panelHidden = filterPanelHidden && filterPanelHidden();
    if (tab == mainrules::JournalTab::Other || panelHidden) {
        if (!panelHidden && recalcAccountInfo)
            recalcAccountInfo();
        return true;
    }
    const ViewContext &v = m_context.view;
    mainrules::JournalFilterInput input;
    input.tab = tab;
    input.start = v.DateEdit1;
    input.end = v.DateEdit2;
    input.useStart = v.startBoundOn;
    input.useEnd = v.endBoundOn;
    input.accountId = v.accountFilterId;
    input.clientId = v.filterClientId;
    input.projectId = v.projectFilterId;
    input.articleId = v.articleFilterId;
    input.reminderOnly = v.reminderOnly;
    if (searchCondition)
        input.searchCondition = searchCondition();
    input.searchLeads = searchLeads && searchLeads();
    m_lastFilter = mainrules::JournalFilter(m_dm.database(), input);
    const bool newFilter =
        journal && (journal->filter() != m_lastFilter.text ||
                    journal->filterParams() != m_lastFilter.params || !journal->isFiltered());
    const bool newData = journal && journal->isOutdated();
    m_journalReloads = journal && (newFilter || newData || !journal->isActive());
    if (recalcAccountInfo)
        recalcAccountInfo();
    const bool reads = m_journalReloads;
    m_journalReloads = false;
    // A journal that shows the book as it is tells its views nothing: they
    // would read every group and sum of a million rows again for no change
    // (after a delete or a save, whose own steps showed it).
    if (reads) {
        db::ControlsDisabler quiet(*journal);
        if (newFilter) {
            journal->setFilter(m_lastFilter.text, m_lastFilter.params);
            journal->setFiltered(true);
            if (!journal->isActive())
                journal->open();
            journal->last();
        } else if (!journal->isActive()) {
            journal->open();
            journal->last();
        } else if (newData) {
            journal->refresh(); // keeps the current row
        }
    }
    return true;
}

bool MainRefresh::behindTheBook() const
{
    return m_dm.isConnected() && m_dm.database().commitCount() != m_seenCommits;
}
