/*
 * Computes balances and turnovers for one account subtree or for all accounts: totals in a single
 * display currency, a card per currency in its own amounts, and the balance at one transaction.
 * The totals take one path: pick the accounts, sum their operations per currency up to a moment,
 * convert at the current rate, add the opening remainders and divide by the display currency's
 * divisor. Period figures are differences of two running sums, one through the last day and one
 * before the first. Since conversion uses CurCurs whatever the period, a new rate shifts past
 * totals too.
 */
#include "AccountPanelRules.h"

#include "DataModule.h"
#include "FormatFloat.h"
#include "MainFilterRules.h"
#include "OperationTotals.h"
#include "Servis.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace mainrules {

namespace {

// The SQL counterpart of accountSet. Both must pick the same accounts, or remainders and
// operations would cover different ones. Without a filter it yields "1=1", so callers can put it
// after WHERE or AND unconditionally.
QString accountCondition(db::Database &database, int accountFilterId, const QString &field)
{
    if (accountFilterId < 1)
        return QStringLiteral("1=1");
    return SubtreeCondition(database, TreeKind::Account, field, accountFilterId);
}

using datastore::MoveSums;
using datastore::OperationTotals;
using ByCurrency = datastore::SumsByCurrency;
using Sums = MoveSums;

// The accounts a figure counts: the filter's subtree, or every account on
// record (operations of an account that no longer exists count nowhere).
QSet<qint64> accountSet(db::Database &database, int accountFilterId)
{
    QSet<qint64> ids;
    if (accountFilterId > 0) {
        for (const qint64 id : SubtreeIds(database, TreeKind::Account, accountFilterId))
            ids.insert(id);
    } else {
        db::Statement q(database, QStringLiteral("SELECT \"ID\" FROM \"Schet\""));
        while (q.step())
            ids.insert(q.int64(0));
    }
    return ids;
}

// One row of "Money". The rate is the value of one unit in the base currency, so amount times rate
// gives base money.
struct Currency {
    QString code;
    double rate = 0;
};

// The currencies with their current rates ("CurCurs").
QHash<int, Currency> currencies(db::Database &database)
{
    QHash<int, Currency> result;
    db::Statement q(database, QStringLiteral("SELECT \"ID\", \"CODE\", \"CurCurs\" FROM \"Money\""));
    while (q.step())
        result.insert(int(q.int64(0)), {q.text(1), q.real(2)});
    return result;
}

// The sums in the base currency at each currency's current rate; operations
// in a currency the list lacks do not count.
Sums inBase(const ByCurrency &sums, const QHash<int, Currency> &money)
{
    Sums total;
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it) {
        const auto found = money.constFind(it.key());
        if (found == money.constEnd())
            continue;
        // Income and expense stay apart: 100 in at rate 90 and 50 in at rate 1 make 9050 in, with
        // out summed likewise.
        total.in += it->in * found->rate;
        total.out += it->out * found->rate;
    }
    return total;
}

// The condition must name the accounts table as S. The join drops remainders whose currency is not
// in "Money", in line with inBase. TOTAL gives 0.0 even when no row matches, so the single step
// has a number to read.
double openingRemainders(db::Database &database, const QString &condition)
{
    db::Statement q(database, QStringLiteral("SELECT TOTAL(S.\"Remainder\" * M.\"CurCurs\") FROM \"Money\" M "
                                             "JOIN \"Schet\" S ON S.\"Remainder_Curr\" = M.\"ID\" WHERE %1")
                                  .arg(condition));
    q.step();
    return q.real(0);
}

QDateTime dayStart(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

AccountPanelTotals AccountPanelSums(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end, double divisor)
{
    // Written as a negation so that NaN is caught along with zero and negative divisors; the
    // figures then stay in the base currency.
    if (!(divisor > 1e-10))
        divisor = 1;
    const QSet<qint64> accounts = accountSet(database, accountFilterId);
    const double remainders =
        openingRemainders(database, accountCondition(database, accountFilterId, QStringLiteral("S.ID")));
    const OperationTotals totals = OperationTotals::of(database, &accounts);
    const QHash<int, Currency> money = currencies(database);
    AccountPanelTotals t;
    const ByCurrency byCurrency = totals.all(accounts);
    const Sums all = inBase(byCurrency, money);
    // Takes in operations after the end date as well, and unlike the other figures is left
    // unrounded.
    t.balanceNow = (remainders + all.in - all.out) / divisor;
    // The cut is midnight after the last day: for an end of 31.03 it is 01.04 00:00, so an
    // operation at 23:59 on the 31st still counts.
    const Sums upToEnd = inBase(totals.before(database, accounts, dayStart(end.addDays(1))), money);
    const Sums beforeStart = inBase(totals.before(database, accounts, dayStart(start)), money);
    t.end = RoundDigits((remainders + upToEnd.in - upToEnd.out) / divisor, 2);
    t.start = RoundDigits((remainders + beforeStart.in - beforeStart.out) / divisor, 2);
    // The opening remainders play no part here: 1500 received through the end and 1200 before the
    // start make an income of 300.
    const double income = (upToEnd.in - beforeStart.in) / divisor;
    const double expense = (upToEnd.out - beforeStart.out) / divisor;
    t.income = RoundDigits(income, 2);
    t.expense = RoundDigits(expense, 2);
    // Rounded from the exact difference, so it can be a cent off the rounded figures: 10.004 less
    // 5.006 gives 5.00, though the boxes show 10.00 and 5.01.
    t.profit = RoundDigits(income - expense, 2);
    // The currencies the figures hold: the operations' and the opening
    // remainders'.
    QSet<int> held;
    for (auto it = byCurrency.constBegin(); it != byCurrency.constEnd(); ++it) {
        // Tested on both sides and not on the net: 500 in and 500 out cancel out, yet both figures
        // depend on the rate.
        if (it->in != 0 || it->out != 0)
            held.insert(it.key());
    }
    db::Statement remainderCurrencies(
        database, QStringLiteral("SELECT DISTINCT S.\"Remainder_Curr\" FROM \"Schet\" S "
                                 "WHERE IFNULL(S.\"Remainder\", 0) <> 0 AND %1")
                      .arg(accountCondition(database, accountFilterId, QStringLiteral("S.ID"))));
    while (remainderCurrencies.step())
        held.insert(int(remainderCurrencies.int64(0)));
    for (int currency : held) {
        const auto found = money.constFind(currency);
        // A currency absent from "Money" added nothing to the totals, so it is not reported
        // either.
        if (found != money.constEnd() && !TDM::HasRateOnRecord(database, currency))
            t.unratedCurrencies << found->code;
    }
    // A QSet has no fixed order; sorting keeps the list the same from call to call.
    t.unratedCurrencies.sort();
    return t;
}

// Builds the rows in passes whose order matters: sums through the end, opening remainders,
// provisional balances, then the part before the start. No divisor applies, as each row stays in
// its own currency.
QList<CurrencyCardRow> CurrencyCard(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end)
{
    const QSet<qint64> accounts = accountSet(database, accountFilterId);
    const QString accCondition = accountCondition(database, accountFilterId, QStringLiteral("S.ID"));
    // Keyed by code then ID, so the rows come in the order of the codes.
    QMap<QPair<QString, int>, CurrencyCardRow> rows;
    // Leads from a currency ID to its row key, for the passes that know the ID alone.
    QHash<int, QPair<QString, int>> keyOf;
    auto rowFor = [&](int id, const QString &code, double rate) -> CurrencyCardRow & {
        const auto key = qMakePair(code, id);
        // Creates the row on the first request and returns the same one later, so a remainder
        // joins the row its operations made.
        if (!rows.contains(key)) {
            CurrencyCardRow row;
            row.currencyId = id;
            row.code = code;
            row.rateCur = rate > 0 ? rate : 1;
            rows.insert(key, row);
            keyOf.insert(id, key);
        }
        return rows[key];
    };
    const OperationTotals totals = OperationTotals::of(database, &accounts);
    const QHash<int, Currency> money = currencies(database);
    {
        const ByCurrency upToEnd = totals.before(database, accounts, dayStart(end.addDays(1)));
        for (auto it = upToEnd.constBegin(); it != upToEnd.constEnd(); ++it) {
            const auto currency = money.constFind(it.key());
            if (currency == money.constEnd())
                continue;
            CurrencyCardRow &row = rowFor(it.key(), currency->code, currency->rate);
            // inTemp and outTemp keep the sums through the end, while in and out are cut down to
            // the period further on.
            row.inTemp = row.in = it->in;
            row.outTemp = row.out = it->out;
        }
    }
    // Opening remainders in their own currency; a currency that has only an
    // opening remainder still gets its row.
    {
        db::Statement q(database,
                        QStringLiteral("SELECT M.\"ID\", M.\"CODE\", M.\"CurCurs\", TOTAL(S.\"Remainder\") "
                                       "FROM \"Schet\" S JOIN \"Money\" M ON S.\"Remainder_Curr\" = M.\"ID\" "
                                       "WHERE %1 GROUP BY M.\"ID\", M.\"CODE\", M.\"CurCurs\"")
                            .arg(accCondition));
        while (q.step()) {
            const int id = int(q.int64(0));
            const double remainder = q.real(3);
            // A zero remainder makes no row of its own, but a row that already exists still goes
            // through.
            if (remainder == 0 && !keyOf.contains(id))
                continue;
            rowFor(id, q.text(1), q.real(2)).remCurr = remainder;
        }
    }
    // Provisional values, as if nothing had moved before the start. A currency without earlier
    // operations keeps them as final.
    for (CurrencyCardRow &row : rows) {
        row.ost2 = row.remCurr + row.inTemp - row.outTemp;
        row.ost1 = row.remCurr;
        row.ballance = row.in - row.out;
    }
    {
        const ByCurrency beforeStart = totals.before(database, accounts, dayStart(start));
        for (auto it = beforeStart.constBegin(); it != beforeStart.constEnd(); ++it) {
            const int id = it.key();
            // A currency may lack a row here, for instance when the start lies after the end.
            if (!keyOf.contains(id) || !money.contains(id))
                continue;
            CurrencyCardRow &row = rows[keyOf.value(id)];
            const double inBefore = it->in;
            const double outBefore = it->out;
            // With a remainder of 100, 80 in and 30 out through the end, 50 in and 10 out before
            // the start: in is 30, out 20, ost1 140, ost2 150, and ballance 10.
            row.in = row.inTemp - inBefore;
            row.out = row.outTemp - outBefore;
            row.ost1 = row.remCurr + inBefore - outBefore;
            row.ballance = row.ost2 - row.ost1;
        }
    }
    return rows.values();
}

// The same sum as the closing balance, cut at one operation instead of a day. The ID goes along
// with the moment, since a moment alone cannot tell apart two operations of the same time.
double TransactionBalance(db::Database &database, int accountFilterId, qint64 operationId,
                          const QDateTime &moment, double divisor)
{
    if (!(divisor > 1e-10))
        divisor = 1;
    const QSet<qint64> accounts = accountSet(database, accountFilterId);
    const double remainders =
        openingRemainders(database, accountCondition(database, accountFilterId, QStringLiteral("S.ID")));
    const QHash<int, Currency> money = currencies(database);
    const ByCurrency sums =
        OperationTotals::of(database, &accounts).upTo(database, accounts, moment, operationId);
    const Sums total = inBase(sums, money);
    return RoundDigits((remainders + total.in - total.out) / divisor, 2);
}

// Net movement in the base currency, unrounded and undivided. Opening remainders are not included,
// so this is not a balance by itself.
double MovesBefore(db::Database &database, int accountFilterId, const QDateTime &moment)
{
    const QSet<qint64> accounts = accountSet(database, accountFilterId);
    const Sums total = inBase(OperationTotals::of(database, &accounts).before(database, accounts, moment),
                              currencies(database));
    return total.in - total.out;
}

// Currency 1 gets an empty text. Other rates are rounded to four decimals before formatting:
// 92.12346 becomes 92.1235.
QString rateHint(int currencyId, double rate)
{
    if (currencyId == 1)
        return QString();
    return QStringLiteral("курс (") + formatFloat(RoundDigits(rate, 4), QString()) + QLatin1Char(')');
}

} // namespace mainrules
