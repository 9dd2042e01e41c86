#pragma once
// The account information panel's figures without widgets: the balance now,
// the balance at the period start, income, expense, profit and the balance
// at the period end in a display currency, and one card row per currency in
// that currency's own amounts. Only actual operations count (planned rows
// never do); amounts are converted at each currency's current rate
// ("CurCurs"). The period is a half-open interval of whole days, like the
// journal's: an operation at 23:59:59 on the last day is inside.
#include "Database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace mainrules {

struct AccountPanelTotals {
    double balanceNow = 0; // every date, also rows dated in the future
    double start = 0;      // balance at the start of the first day
    double income = 0;     // within the period
    double expense = 0;
    double profit = 0; // income - expense
    double end = 0;    // balance at the end of the last day
    // Codes of the currencies in these figures that have no rate on record
    // and were counted at 1.0.
    QStringList unratedCurrencies;
};

// A card row, in the currency's own amounts ("dxMemCurrInfo").
struct CurrencyCardRow {
    int currencyId = 0;
    QString code;
    double ost1 = 0;     // balance at the period start
    double in = 0;       // income in the period
    double out = 0;      // expense in the period
    double ballance = 0; // ost2 - ost1
    double ost2 = 0;     // balance at the period end
    double inTemp = 0;   // income up to the period end
    double outTemp = 0;  // expense up to the period end
    double rateCur = 1;  // current rate (1 when not above 0)
    double remCurr = 0;  // opening remainders in this currency
};

// Accounts of the filter: 0 or less = every account, else the account or
// folder with its subtree.
// `divisor` is the display currency's rate (1 for the base currency); the
// totals are rounded half up to 2 decimals, except balanceNow.
AccountPanelTotals AccountPanelSums(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end, double divisor);
// One row per currency that has operations up to the end or an opening
// remainder on the filtered accounts, in the order of the currency codes.
QList<CurrencyCardRow> CurrencyCard(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end);
// The balance at a journal row: every actual operation dated before it plus
// those at the same moment whose ID is not greater; in the display currency,
// rounded to 2 decimals.
double TransactionBalance(db::Database &database, int accountFilterId, qint64 operationId,
                          const QDateTime &moment, double divisor);

// Income less expense of every actual operation of the filtered accounts
// dated before `moment`, in the base currency at today's rates, not
// rounded: the whole months from the kept sums, the rest of the moment's
// month from one range of the operations.
double MovesBefore(db::Database &database, int accountFilterId, const QDateTime &moment);

// The hint of the currency box: "курс (<rate to 4 decimals>)", empty for the
// base currency.
QString rateHint(int currencyId, double rate);

} // namespace mainrules
