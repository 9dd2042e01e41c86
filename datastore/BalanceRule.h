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

} // namespace datastore
