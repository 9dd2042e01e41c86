#pragma once
// What a balance counts. Every balance the program shows or carries (an
// account's, a folder's, a project's, the balances a clearing or a new data
// folder carries over, the transfer dialog's source balance) sums the actual
// operations only. An operation is planned when its mark "PLAN_IND" is 1,
// which is also what the journal shows as planned; any other mark, and an
// empty (NULL) one above all, is an actual operation. Every balance query
// takes its condition from here, so no two windows can disagree about the
// same account.
#include <QString>

namespace datastore {

// The condition, in SQL, that an operation row counts in balances. `alias`
// is the name the operations table has in the query ("N", "Nopm"); empty
// for the bare table.
QString countsInBalance(const QString &alias = QString());

// A project's balance counts every actual operation of the project outside
// the two interest articles, each at its currency's current rate ("CurCurs",
// 1 while a rate was never set): interest paid or received is the project's
// cost, not a move of what is owed. Its interest is the same sum over the
// two interest articles alone.
enum class ProjectPart { Balance, Interest };

// The condition that the article row `articleAlias` belongs to `part`
// (ordinary articles carry no service code: read as 0).
QString projectPartCondition(ProjectPart part, const QString &articleAlias);
// A currency's current rate as a multiplier: the "Money" row `moneyAlias`'s
// "CurCurs", 1 when it is not above 0.
QString currentRateSql(const QString &moneyAlias);
// SELECT of the project sums, "SUM OF  IN * CurCurs" and "SUM OF  OUT *
// CurCurs", over the operations "N" (joined with "Money" M and "NOp" Nop)
// of `part` that count in balances and meet `condition` (SQL over N, built
// by our code; parameters stay the caller's). `perProject` adds the column
// "SysTag1" and groups by it, so that a project without operations has no row.
QString projectSumsSql(ProjectPart part, const QString &condition, bool perProject = false);
// SELECT of both parts at once, in one pass over the operations: the
// balance's two sums, then the interest's, each over the very rows and in
// the order projectSumsSql(part, condition) reads them, so each sum is the
// same figure.
// `perProject` adds the column "SysTag1" and groups by it, each project's
// rows read in the order of its own SELECT.
QString projectBothSumsSql(const QString &condition, bool perProject = false);

} // namespace datastore
