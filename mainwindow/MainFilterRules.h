#pragma once
// The main window's filter rules without widgets: the subtree of a tree row
// (articles, projects, clients, accounts, posting scenarios) as an IN list,
// and the journal's filter by tab, period, subtrees, reminder mark and search.
#include "Database.h"
#include "MainPeriodRules.h"
#include "Subtree.h"

#include <QList>
#include <QString>

namespace mainrules {

// The subtree rules live with the data (Subtree.h); the filters name them here.
using datastore::SubtreeCondition;
using datastore::SubtreeIds;
using datastore::TreeKind;

// Which rows the journal of a tab shows.
enum class JournalTab { Income, Expense, Planning, Summary, Other };

struct JournalFilterInput {
    JournalTab tab = JournalTab::Summary;
    QDate start;
    QDate end;
    bool useStart = true;
    bool useEnd = true;
    int accountId = 0; // each 0: no filter
    int clientId = 0;
    int projectId = 0;
    int articleId = 0; // the root folder (1) holds every article: no filter either
    bool reminderOnly = false;
    QString searchCondition;  // " AND (...)" of the find panel, built by our code; empty: none
    bool searchLeads = false; // the search's few hits are read by their IDs (TSQLM::SearchLeads)
};

// The journal's filter: the tab's rows, the period, the subtrees, the
// reminder mark and the search, every value bound.
SqlFilter JournalFilter(db::Database &database, const JournalFilterInput &input);

} // namespace mainrules
