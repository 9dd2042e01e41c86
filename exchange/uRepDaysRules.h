#pragma once
// The figures of the reports by day and by client, without widgets.
//
// Day report: one row per day of the period (at least the start day, also
// when the start lies after the end), the balance of the filtered accounts in
// the morning and in the evening in the working currency, and that day's
// operations, planned ones included, as detail rows. Balances count actual
// operations only, each currency at its current rate ("CurCurs"); they are
// read in one grouped pass, so a morning is always the evening before.
//
// Client report: every client with at least one actual operation in the
// period (last day included), in the order of the names, and each one's
// operations of the period, planned ones included, as detail rows.
//
// Nothing here filters or moves a shared dataset.
#include "ReportData.h"

#include <QDate>
#include <QList>
#include <QString>

namespace db {
class Database;
}

namespace repdays {

struct Scope {
    QDate start;
    QDate end;
    // The filtered accounts (an account or a folder's subtree); empty: all.
    QList<qint64> accounts;
    // The filtered clients (a client or a folder's subtree); empty: all.
    QList<qint64> clients;
    // The working currency's rate: amounts in the base currency / rate.
    double workRate = 1;
};

struct DayRow {
    int number = 0; // 1 for the first day
    QDate day;
    double morning = 0;
    double evening = 0;
};
QList<DayRow> DayRows(db::Database &database, const Scope &scope);

struct ClientRow {
    qint64 id = 0;
    QString name;
};
QList<ClientRow> ClientRows(db::Database &database, const Scope &scope);

// memDays: "id_day", "DateDay", "PriceMorning", "PriceEvening".
report::ReportTable &DaysTable(report::ReportData &data, const QString &alias, const QList<DayRow> &rows);
// memContragent: "id_Client", "ClientName".
report::ReportTable &ClientsTable(report::ReportData &data, const QString &alias,
                                  const QList<ClientRow> &rows);

// memDayDetail: "id_rec", "id_day", "Article", "Project", "Account",
// "Contragent", "Comment", "Currency", "CurrencyRate", "in", "out", "state",
// "DatePay", "id_Contragent", and "inWork", "outWork": the amounts in the
// working currency at the operation's rate, empty for a planned row.
QStringList DetailColumns();
// The operations of every listed day, each with its day's number.
report::ReportTable &DayDetailTable(report::ReportData &data, const QString &alias, db::Database &database,
                                    const Scope &scope, const QList<DayRow> &days);
// The operations of the period of every listed client, each with the
// client's ID.
report::ReportTable &ClientDetailTable(report::ReportData &data, const QString &alias, db::Database &database,
                                       const Scope &scope, const QList<ClientRow> &clients);

// "<currency>, с <start in words> по <end in words>"
QString ReportTitle(const QString &currencyText, const QDate &start, const QDate &end);

} // namespace repdays
