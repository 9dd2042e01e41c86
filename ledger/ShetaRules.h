#pragma once
// Rules of the account directory, without the window: whether an account can
// go, the texts of the refusals, the balances at a chosen date and the title
// of the printed account plan.
#include "DirectoryRules.h"

#include <QDate>
#include <QString>

class TDM;
class TSQLM;

namespace db {
class Database;
}

namespace sheta {

// Makes the accounts table show every account's balance at the end of
// `date` (operations dated during that day count): BalanceDate := the next
// day, the rates of `date` filled into "CC", the account sums and the folder
// sums (through `sqlm` when given) computed again, BalanceCurrencyRate := the
// display currency's rate on `date`, and the accounts table's calculated
// fields refreshed. A pending account edit is saved first.
void ApplyBalanceDate(TDM &dm, TSQLM *sqlm, const QDate &date);

// "План счетов, остатки на " + the date in the short date format.
QString printTitle(const QDate &date);

} // namespace sheta
