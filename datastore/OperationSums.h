#pragma once
// The operations' sums kept in the data file itself, so that a figure over
// many operations (the journal's footer over a whole account or the whole
// book, the balances of every account after start) reads a few thousand
// rows rather than every operation.
//
// The table "ledgora_operation_sums" holds, for each account, month,
// currency, stored rate (the rate the journal rounds with: "Curs", 1 when
// not above 0), actual or planned mark, regular or odd date and side (the
// journal's income or expense tab, or neither: RowSide), the count
// of operations, the income and expense in the currency's own amounts, and
// the income and expense in the base currency as the journal rounds them
// row by row (kopecks of round(amount * rate, 2)). Triggers stored in the
// file keep it current with every write of every program that writes the
// file, inside the write's own transaction. The triggers are plain SQL (no
// function of ours), so a program that does not know the table still keeps
// it right.
//
// A month is the first seven characters of "DATE_M" ("" when it has fewer
// or none). A date is regular when it reads "yyyy-MM-dd hh:mm:ss" with a
// day from 01: only then does its month say for sure on which side of a
// month's first midnight it lies. Readers give up on odd ones.
#include "ProgressUnit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace db {
class Database;
} // namespace db

namespace datastore {

class OperationSums {
public:
    static QString tableName();

    // The table and its triggers are all in the file, in the shape this
    // program keeps them (a table made by an earlier version, without the
    // side, counts as missing).
    static bool present(db::Database &database);
    // Some part of the table or its triggers is there, but not in this
    // program's shape.
    static bool outdated(db::Database &database);
    // Creates the table and the triggers and fills the table from the
    // operations when any of them is missing or outdated, in one
    // transaction; `progress` hears of the pass over the operations when
    // there is one.
    static void ensure(db::Database &database, const ProgressReport &progress = {});
    // Drops the table and its triggers (before the operations table itself
    // is rebuilt, which triggers on it would stop) and makes them again.
    static void rebuild(db::Database &database);
    static void drop(db::Database &database);
    // The table counts as many operations as the operations table holds.
    // A write the triggers did not follow (the triggers dropped and made
    // again by another program, a row replaced on a conflict) shows here.
    static bool agrees(db::Database &database);

    // For a write that changes no sum (an empty amount made 0, which the
    // sums count as 0 already), at a seventh of the time: the trigger that
    // follows updated operations is dropped (answers whether it was there)
    // and made again after the write, both inside the caller's transaction,
    // whose rollback brings the trigger back.
    static bool unfollowUpdates(db::Database &database);
    static void followUpdates(db::Database &database);

    // Beside the sums, the operations are counted by account and day (the
    // first ten bytes of a date that starts "yyyy-MM-dd"), by triggers of
    // their own in the file; ensure() makes them with the sums, or alone
    // in a file that has the sums without them, and drop() takes both.
    static QString daysTableName();
    static bool daysPresent(db::Database &database);
};

// The journal's income and expense tabs choose rows by their expense alone:
// an income carries none (a zero amount is stored empty), an expense one
// above 0 (a text counts as above any number there, as the engine orders
// them). A row of neither (an expense below 0) shows on no such tab.
enum class RowSide { Income = 0, Expense = 1, Neither = 2 };

// The condition the journal selects a side's rows by (Income or Expense),
// for the row `row` of a trigger ("NEW", "OLD") or, empty, for the table's
// own rows; the kept sums tell their rows apart by the very same text.
QString sideCondition(RowSide side, const QString &row = QString());

// The kopecks of the row `row`'s amount `field` ("IN" or "OUT") in the base
// currency at its stored rate, in SQL: as the kept sums count them and the
// journal rounds each row (RoundDigits(amount * rate, 2)), in the very same
// double steps. A figure summed from these agrees with the kept sums.
QString rowCentsSql(const QString &row, const char *field);

// The condition the journal's planning tab selects its rows by: those the
// kept sums count as not actual. In the INTEGER column a mark stored as
// text or as a real that reads 1 is kept as the integer 1, so the two
// agree on every value the column can hold.
QString plannedCondition();

// A condition of the journal written so that no index serves it (the unary
// plus): the engine reads the rows through the index of another condition,
// whose rows are the fewer, and checks this one on those alone. The
// accounts where the chosen project's rows are the fewer, or the project
// where the accounts' are.
QString checkedOnly(const QString &condition);
// Whether the journal's "FROM ... WHERE ..." weighs a project against its
// accounts so: its rows are then a few of the book.
bool projectWeighed(const QString &fromWhere);

// One group of the kept sums worked out from the operations themselves.
struct RowGroup {
    qint64 account = 0;
    qint64 currency = 0;
    double rate = 1.0; // the stored one, 1 when not above 0
    int month = -1;    // yyyymm; -1 without a date, and for an odd one
    bool odd = false;
    RowSide side = RowSide::Income;
    bool actual = true;
    qint64 rows = 0;
    qint64 inCents = 0;
    qint64 outCents = 0;
};
// Kopecks of one amount of a row at its group's rate, in its currency;
// nothing past what a count of kopecks holds exactly.
using RowCents = std::function<std::optional<qint64>(double amount, double rate, qint64 currency)>;
// Every operation in its kept group, in one pass over the account index,
// each amount counted by `cents`; nothing when it refuses one. Given an
// account and a month (its day aside), only the rows of that account dated
// in that month.
// Over the whole book, `halfway` (when given) names the account and month
// ("yyyy-MM") where about half the rows lie before in the account index's
// order: the later half is then read on a connection of its own, at the
// same time as the first.
struct RowsHalfway {
    qint64 account = 0;
    QString month;
};
std::optional<std::vector<RowGroup>>
groupOperations(db::Database &database, const RowCents &cents,
                std::optional<std::pair<qint64, QDate>> accountMonth = {},
                const std::optional<RowsHalfway> &halfway = {});

// A pass of this program over many rows: a function the engine calls with
// each row's values where it holds them, no row made for a caller to step
// over. Made once for a connection; neither the file's triggers nor its
// views can call it. Its first argument is the pass's state, bound as a
// pointer of type `pointerType`, which only this program's code can give.
using PassStep = void (*)(sqlite3_context *context, int arguments, sqlite3_value **values);
void ensurePassFunction(db::Database &database, const char *name, int arguments, PassStep step);
// The same on a connection of a side read; false when it cannot be made.
bool makePassFunction(sqlite3 *connection, const char *name, int arguments, PassStep step);
// The pass's state from its first argument (its type checked by name once a
// pass, kept after that); null when none was given.
void *passState(sqlite3_context *context, sqlite3_value *first, const char *pointerType);

// Income and expense of one account in one currency, in its own amounts.
struct AccountMoves {
    qint64 account = 0; // 0: none stored
    int currency = 0;   // 0: none stored
    double in = 0;
    double out = 0;
};

// Whether every actual operation's date is stored in the regular form (a
// "yyyy-MM-dd hh:mm:ss" text from day 01): only then do the stored texts
// order the operations as their moments do, and does a month say on which
// side of a month's first midnight an operation lies. False also when the
// file keeps no sums.
bool actualDatesRegular(db::Database &database);

// The actual operations whose stored date is below `moment`'s text, by
// account and currency: the whole months from the kept sums, the rest of
// the moment's month from one range of the date index. Empty when the sums
// cannot say (actualDatesRegular is false): the caller reads the
// operations.
std::optional<std::vector<AccountMoves>> actualMovesBefore(db::Database &database, const QDateTime &moment);

// What the journal selects when its filter is one the sums can answer:
// every operation, or those of some accounts, of every side or only the
// income or the expense tab's, or only the planned ones, with a period bound
// or two, and the row kept in view after a write. Read from the journal's
// own SQL, so that anything else it may ask for takes the row-by-row path.
struct JournalScope {
    bool everyAccount = true;
    QList<qint64> accounts;
    std::optional<RowSide> side;    // Income or Expense; none: every row
    bool planned = false;           // only the planned rows (not actual)
    std::optional<QDateTime> start; // DATE_M >= start
    std::optional<QDateTime> end;   // DATE_M < end
    QString filter;                 // the filter's SQL, without the kept row
    std::optional<qint64> keptRow;  // "OR rowid = :pinned_row"
};
// Empty when `fromWhere` (with its parameters) is anything else.
std::optional<JournalScope> journalScope(const QString &fromWhere, const QVariantMap &params);

// About how many operations the accounts `accounts` (every account when
// empty) hold from the month of `from` to the month of `to` (an invalid date
// leaves that side open), edge months whole: enough to choose how to read
// them. None when the book keeps no sums.
std::optional<qint64> operationsAbout(db::Database &database, const QList<qint64> &accounts,
                                      const QDate &from, const QDate &to);

// A journal the sums answer but for one condition of its filter, the last:
// the articles ("ID_NOP") or the clients ("CLIENT") chosen, `ids`. The rows
// are the scope's less those of any other value of the field. Only the
// operations with a reminder among them when `reminder` (the switch's
// condition after the choice): the kept sums do not count those apart, so
// the scope's are read, through the reminders' own index.
struct JournalChoice {
    JournalScope scope; // the filter without the choice (and the reminder)
    QString field;      // "ID_NOP" or "CLIENT"
    QList<qint64> ids;
    bool reminder = false;
};
// Empty when `fromWhere` is anything else.
std::optional<JournalChoice> journalChoice(const QString &fromWhere, const QVariantMap &params);

// The journal's rows of one day, the day as yyyymmdd.
struct DayRows {
    int day = 0;
    qint64 rows = 0;
};
// The rows a journal of `scope` selects, by day in the days' order, from the
// days kept in the file, its parameters `params` (for the row kept after a
// write). Empty when they cannot say: no days kept, a tab's side or its
// planned rows, a period bound, or a row of the scope whose date does not
// start with a day in digits. The caller checks that they count its rows.
std::optional<std::vector<DayRows>> journalDays(db::Database &database, const JournalScope &scope,
                                                const QVariantMap &params);

} // namespace datastore
