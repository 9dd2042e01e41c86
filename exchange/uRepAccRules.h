#pragma once
// The account report's figures without widgets: the period menu, the
// balances of the ticked accounts and folders at the start and at the end of
// a period, and the ticks themselves ("fSys1" of "Schet", kept between
// runs).
//
// A balance at a date is a pure function of the accounts, the date and the
// working currency: the opening balances plus the actual operations dated
// before the date (planned rows never count), each currency converted at its
// rate on the date (a currency without a usable rate counts at 1). Nothing of
// the data module's shared balance state is read or changed.
#include "ReportData.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace db {
class Database;
}

namespace repacc {

// The items of the period menu.
enum class PeriodItem {
    ThisWeek,    // "Эта неделя": Monday of this week .. today
    YearToDate,  // "С начала года"
    ThisMonth,   // "Этот месяц"
    ThisQuarter, // "Этот квартал"
    Month,       // "Январь" .. "Декабрь": number 1..12, in the year of the start box
    Quarter,     // "I   квартал" .. "IV квартал": number 1..4, in the year of the start box
    LastYear,    // "Прошлый год"
};
struct Period {
    QDate start;
    QDate end;
};
Period PeriodOf(PeriodItem item, int number, const QDate &today, const QDate &startBox);

// Balances of every account and account folder at one moment.
class BalancesAt {
public:
    // Operations dated before `before` (a whole day: 00:00 of it) count;
    // rates are those of `ratesDate`; the working currency's rate is the
    // rate shown for it on that date (rounded like every shown rate).
    BalancesAt(db::Database &database, const QDate &before, const QDate &ratesDate, int workCurrencyId);
    // In the working currency; a folder answers its whole subtree.
    double work(qint64 accountId) const;
    // In the account's own currency.
    double own(qint64 accountId) const;

private:
    double base(qint64 accountId) const;
    QHash<qint64, double> m_base;       // per account, in the base currency
    QHash<qint64, double> m_folderBase; // per folder, its subtree
    QHash<qint64, double> m_ownRate;    // per account, its currency's rate
    double m_workRate = 1;
};

// One row of "Остатки на счетах" (the memory table tAccount).
struct AccountRow {
    qint64 id = 0;
    QString type; // "Группа" or "Счет"
    QString name;
    QString currency; // the account's currency code
    double startOwn = 0, startWork = 0;
    double endOwn = 0, endWork = 0;
};

// The ticked rows of "Schet" ("fSys1" = 1), in the directory's order
// ("SysTag1", then the name), hidden accounts included: the balances at the
// start of `start` and at the end of `end` (its rates are those of `end`).
QList<AccountRow> AccountReportRows(db::Database &database, const QDate &start, const QDate &end,
                                    int workCurrencyId);

// tAccount's fields: "id_Acc", "Type_Acc", "Acc_Name", "Ass_Rem",
// "Acc_Currency", "Rem_Calc", "Currency_Calc", "Ass_Rem1", "Rem_Calc1";
// the texts cut to their declared lengths.
report::ReportTable &AccountTable(report::ReportData &data, const QString &alias,
                                  const QList<AccountRow> &rows, const QString &workCurrencyCode);

// Ticks or unticks every account and folder, hidden ones included.
void SetAllTicks(db::Database &database, bool ticked);

// "Остатки на счетах: " and today's date in words.
QString ReportTitle(const QDate &today);

} // namespace repacc
