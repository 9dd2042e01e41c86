#pragma once
// Creation of the secondary tables of a data folder when they are missing, with
// the rows the program cannot work without: the hidden service articles of the
// deal kinds and a few example project groups.
//
// Every step creates only what is missing: a table that exists is never
// replaced or emptied. Each step runs in one transaction (a savepoint when the
// caller holds one), so a table is never left without its seed rows. Tables are
// created in the current layout of the catalogue.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace db {
class Database;
}

namespace datastore {

// Appends one row to a table and answers its new key. The data module can pass
// one that goes through its own tables so that their new-row rules apply.
using RowAppender = std::function<qint64(db::Database &db, const QString &table, const QVariantMap &values)>;

// Inserts one row with exactly the given values (fields by name, any case) and
// answers its key. Throws db::DbError for a field the table does not have.
qint64 insertRow(db::Database &db, const QString &table, const QVariantMap &values);

// The default appender: fills the new-row defaults of the article and project
// tables ("NOp": the window colours; "Dolg": state 0, image 0, type 0, currency
// 1 at rate 1, started today, balance 0), then the given values, then "GUID"
// and "LastModif" for a stamped table. Throws db::DbError for a field the
// table does not have.
qint64 appendWithNewRowDefaults(db::Database &db, const QString &table, const QVariantMap &values);

// Creates one table of the catalogue with its indexes when it is missing;
// answers whether it created it.
bool createTableIfMissing(db::Database &db, const QString &table);

// The creation steps in the order the schema upgrade runs them. Each answers
// whether it created anything.
bool createCommentListIfMissing(db::Database &db);   // "comment_list"
bool createPostingTablesIfMissing(db::Database &db); // "tPrvList", "tPrv", "tPrvDetail"
bool createSplitIfMissing(db::Database &db);         // "Split"
bool createProjectsIfMissing(db::Database &db, const RowAppender &append = {}); // "Dolg" + seeds
bool createPeriodIfMissing(db::Database &db);                                   // "Period"
bool createReceiptIfMissing(db::Database &db);                                  // "Receipt"
bool createBudgetTablesIfMissing(db::Database &db);                             // "BudgetM", "Budget"
bool createBudgetPositionsIfMissing(db::Database &db);                          // "b_lim"
bool createSchedulerResourcesIfMissing(db::Database &db);                       // "shedulerres"
bool createSchedulerIfMissing(db::Database &db);                                // "tblScheduler"
bool createArticleListIfMissing(db::Database &db);                              // "tListArticle"

// Every step above in order; answers the names of the tables created.
QStringList createMissingTables(db::Database &db, const RowAppender &append = {});

// The hidden service articles: folders "Долги" (100), "Бизнес" (200) and
// "Проценты" (300) under the root article folder 1, each with its deal
// articles (codes 1 to 10). A code that an article already carries is kept as
// it is, so operations on it keep their article; only missing ones are added.
void seedServiceArticles(db::Database &db, const RowAppender &append = {});
// The interest folder (300) with "Платим проценты!" (9) and "Получаем
// проценты!" (10), for an old projects table; also adds only missing codes.
void seedInterestArticles(db::Database &db, const RowAppender &append = {});
// The eight example project groups under "Долги", "Бизнес" and "Кредиты".
void seedProjectGroups(db::Database &db, const RowAppender &append = {});

// Article keys other rules rely on.
inline constexpr int RootArticleId = 1;
inline constexpr int TransferArticleId = 4;

} // namespace datastore
