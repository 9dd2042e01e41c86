#pragma once
// Rules of the article directory, without the window: whether an article can
// go, the texts of the refusals, the mark given to an article's operations
// and the finder's test.
#include <QString>

namespace db {
class Database;
}

namespace nop {

// -1 when "NOp" has a row under the article (hidden service articles
// count); otherwise 1 when anything refers to it: an operation, planned or
// actual ("NOpM"), a receipt line ("Split"), a budget position ("b_lim"), a
// planner event ("tblScheduler") or a posting-scenario line ("tPrvDetail");
// otherwise 0. A secondary table that is missing refers to nothing.
int ArticleInUse(db::Database &database, int articleId);

enum class DeleteRefusal {
    None,
    Root,      // article 1, the root folder
    Transfers, // article 4, the service record of transfers
    NotEmpty,  // a folder with rows under it
    InUse      // referred to by operations, lines, budgets, the planner
};

// The protected records first, then ArticleInUse.
DeleteRefusal deleteRefusal(db::Database &database, int articleId);
// The message of a refusal (empty for None).
QString refusalText(DeleteRefusal refusal);
// "ВНИМАНИЕ! Удалить папку: <name> ?" or "... статью: ...".
QString deleteQuestion(bool folder, const QString &name);

// Gives every operation of the article (not of its subtree) the mark.
// Answers how many operations changed.
int SetMarkToOperations(db::Database &database, int articleId, int mark);

// The finder: the search text occurs in the name, without regard to case
// (Unicode). An empty search finds everything.
bool finderMatches(const QString &search, const QString &name);

} // namespace nop
