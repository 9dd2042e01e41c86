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

// Whether a newly made account is offered as the default account: the book's
// default account (the settings row's "Shet") has no operations and the new
// one is the only other account. The journal opens on the default account,
// so a user who books to his own first account saw an empty journal.
bool OfferAsDefaultAccount(TDM &dm, int accountId);
// The book's default account is another one and was never booked to.
bool DefaultAccountUnused(TDM &dm, int accountId);
// The question of that offer, naming the account.
QString defaultAccountQuestion(const QString &accountName);
// Makes the account the settings row's default account ("Shet").
void MakeDefaultAccount(TDM &dm, int accountId);

} // namespace sheta
