#pragma once
// The central view refresh (FilterChange) without widgets: it builds the
// journal filter from the context and gives it to the data module's journal,
// then asks for the account panel's recompute. The window plugs its own
// steps in (moving the journal panel, docking windows, colours).
//
// One refresh at a time: setting a widget from inside a refresh fires its
// change signal, which calls FilterChange again; that nested call is
// dropped, because the running refresh reads the context after every
// setter has run. So a user action gives exactly one refresh.
//
// The journal is read anew when its filter changed or when a table it reads
// was written since it was last read. Writes the data module has not
// followed yet are followed first, so the steps read lists that show them.
#include "MainContext.h"
#include "MainFilterRules.h"

#include <functional>

class TDM;
class TSQLM;

class MainRefresh {
public:
    MainRefresh(MainContext &context, TDM &dm);

    // Which journal the active tab shows; Other skips the journal filter
    // (postings, projects, charts, budgets own their views).
    mainrules::JournalTab tab = mainrules::JournalTab::Summary;
    bool archiveMode = false;
    // The filter panel is hidden (the day planner page): no journal filter.
    // Asked after the tab steps, which show or hide the panel for the tab
    // now in front; empty: never hidden.
    std::function<bool()> filterPanelHidden;

    // The window's steps; each may be empty.
    std::function<void()> beforeJournal; // tab steps before the filter (panel moves, docking)
    std::function<void()> recalcAccountInfo;
    std::function<QString()> searchCondition; // the find panel's " AND (...)"; empty: none
    std::function<bool()> searchLeads;        // its hits are few: read by their IDs
    std::function<void()> finallyStep;        // lookup colours and texts; runs also after a failure

    // Runs one refresh; answers false (and does nothing) when one is
    // already running or in archive mode. Errors reach the caller after
    // the final step ran.
    bool run();
    bool isRunning() const { return m_running; }
    // While the account panel is recomputed inside a refresh: the journal is
    // about to be read anew, so its calculated fields need no pass of their own.
    bool journalReloads() const { return m_journalReloads; }
    int refreshCount() const { return m_count; }
    // Whether anything was committed since the last refresh ended: a write
    // the views have not followed yet.
    bool behindTheBook() const;
    // The filter the journal got from the last refresh.
    mainrules::SqlFilter lastFilter() const { return m_lastFilter; }

private:
    MainContext &m_context;
    TDM &m_dm;
    bool m_running = false;
    bool m_journalReloads = false;
    int m_count = 0;
    mainrules::SqlFilter m_lastFilter;
    // The connection's commit count when the last refresh ended (its own
    // writes, such as a project balance brought up to date, included).
    quint64 m_seenCommits = 0;
};
