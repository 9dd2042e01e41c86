/*
 * Works out the figures of the day and client reports by SQL and copies them into report tables.
 * DayRows carries a running balance from the opening remainders through the moves before the
 * period and then day by day, while ClientRows lists the clients with actual operations. The two
 * detail builders take those rows back and share appendDetails, which runs one query and asks a
 * callback which day or client an operation belongs to. Balances are summed in the base currency
 * and divided by the working rate only when a row is written. Nothing is kept between calls, so
 * the caller passes the same scope and the fetched rows on to the detail step.
 */
#include "uRepDaysRules.h"

#include "BalanceRule.h"
#include "Database.h"
#include "Languageconst.h"
#include "OperationSums.h"
#include "Servis.h"
#include "SqlText.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>

namespace repdays {

namespace {

// " AND <field> IN (1,2,3)"; empty for no IDs (no filter).
QString idList(const QString &field, const QList<qint64> &ids)
{
    return ids.isEmpty() ? QString() : QStringLiteral(" AND ") + db::idInList(field, ids);
}

// Periods are queried as >= midnight of the first day and < midnight of the day after the last.
// For 1 to 3 March the upper bound is 4 March 00:00, so an operation on 3 March at 23:59:59 still
// counts.
QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

// Rates are used as divisors, so a zero, negative or vanishingly small one is replaced by 1.
double usable(double rate)
{
    return rate > 1e-10 ? rate : 1.0;
}

// The last day the day report covers: the end, or the start when the period
// runs backwards.
QDate lastDay(const Scope &scope)
{
    return scope.end < scope.start ? scope.start : scope.end;
}

// The number of `count` digits at `at`; -1 when any is not a digit.
int digitsAt(const QString &text, int at, int count)
{
    // Builds the number digit by digit: "2024" goes 2, 20, 202, 2024. The caller must make sure
    // that the text reaches to at + count, since there is no length check here.
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// A stored date-time ("yyyy-MM-dd HH:mm:ss", or a bare date at midnight).
// The form every write stores is read from its digits: parsing a format
// for each of a hundred thousand detail rows cost a second.
QDateTime storedMoment(const QString &text)
{
    // The length test has to come first, because the positions after it are read without a check.
    // Anything beyond 19 characters is ignored.
    if (text.size() >= 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u' ' &&
        text.at(13) == u':' && text.at(16) == u':') {
        const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
        const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2),
                  second = digitsAt(text, 17, 2);
        // A month, day or time part that is not a number (-1) or is out of range, such as 31
        // April, fails this test and leaves the text to the parser below.
        if (QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second))
            return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    }
    // A bare date such as "2024-03-05" does not match the full format and becomes 00:00 of that
    // day. Text that fits neither form gives an invalid moment.
    const QDateTime moment = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return moment.isValid() ? moment
                            : midnight(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")));
}

// Only the value 1 means planned; an empty value converts to 0 and so reads as completed.
QString stateText(const QVariant &plan)
{
    return plan.toInt() == 1 ? tx::lg_PalaneRec() : tx::lg_ComleteRec();
}

// The left joins keep an operation whose article, project, account, client or currency is not
// found; its text is then just empty. appendDetails reads the columns by position, so a change in
// this list must be repeated there. %1 takes the extra condition, and the row ID in the ordering
// settles operations with equal times.
const QString DetailSql = QStringLiteral(
    "SELECT N.\"DATE_M\", A.\"DESCR\", D.\"Dolg_Text_Thema\", S.\"SchetName\", C.\"Name\", N.\"MEMO\", "
    "M.\"CODE\", N.\"Curs\", N.\"IN\", N.\"OUT\", N.\"PLAN_IND\", N.\"CLIENT\" FROM \"NOpM\" N "
    "LEFT JOIN \"NOp\" A ON A.\"ID_NOP\" = N.\"ID_NOP\" "
    "LEFT JOIN \"Dolg\" D ON D.\"Id_Dolg\" = N.\"SysTag1\" "
    "LEFT JOIN \"Schet\" S ON S.\"ID\" = N.\"Schet\" "
    "LEFT JOIN \"NOpClient\" C ON C.\"ID_CLIENT_NOP\" = N.\"CLIENT\" "
    "LEFT JOIN \"Money\" M ON M.\"ID\" = N.\"Valuta\" "
    "WHERE N.\"DATE_M\" >= :D1 AND N.\"DATE_M\" < :D2%1 ORDER BY N.\"DATE_M\", N.\"ID_NOP_M\"");

// Appends one detail row per operation of [from, to) that passes the extra
// condition; `owner` answers the row's day number and client for its moment
// and client (false: leave the row out).
void appendDetails(report::ReportTable &table, db::Database &database, const QDate &from, const QDate &to,
                   const QString &condition, double workRate,
                   const std::function<bool(const QDateTime &, qint64, QVariant &, QVariant &)> &owner)
{
    db::Statement q(database, DetailSql.arg(condition));
    q.bind(QStringLiteral("D1"), midnight(from));
    q.bind(QStringLiteral("D2"), midnight(to));
    const double rate = usable(workRate);
    while (q.step()) {
        const QDateTime moment = storedMoment(q.text(0));
        QVariant day, client;
        if (!owner(moment, q.int64(11), day, client))
            continue;
        // The amounts in the report's currency at the row's own rate, for
        // actual rows only: the totals sum these, so they neither add
        // dollars to roubles nor count what is only planned.
        QVariant inWork, outWork;
        if (q.value(10).toInt() != 1) {
            // The amount goes to the base currency first and then to the working one: 100 at a row
            // rate of 90 with a working rate of 45 gives 100 * 90 / 45 = 200.
            const double curs = usable(q.real(7));
            inWork = RoundDigits(q.real(8) * curs / rate, 2);
            outWork = RoundDigits(q.real(9) * curs / rate, 2);
        }
        // The values must stand in the order of DetailColumns(). The first one, id_rec, is 1 in
        // every row, so it does not identify a row. The day or the client stays empty when the
        // callback does not set it.
        table.appendRow({1, day, q.text(1).left(128), q.text(2).left(128), q.text(3).left(128),
                         q.text(4).left(128), q.text(5).left(255), q.text(6).left(16), q.value(7), q.value(8),
                         q.value(9), stateText(q.value(10)).left(32), moment, client, inWork, outWork});
    }
}

} // namespace

// Keeps one unrounded balance in the base currency: opening remainders, plus the net of actual
// operations before the start, plus the net of each day in turn. The working rate comes in only
// when a row is filled.
QList<DayRow> DayRows(db::Database &database, const Scope &scope)
{
    const QString accounts = idList(QStringLiteral("N.\"Schet\""), scope.accounts);
    const QString counts = datastore::countsInBalance(QStringLiteral("N"));
    const double rate = usable(scope.workRate);
    const QDate last = lastDay(scope);

    // Opening remainders, then everything before the first morning.
    double running = 0;
    {
        // The condition 1 = 1 is there because the account filter begins with AND and needs
        // something before it. TOTAL gives 0 rather than null when no account matches.
        db::Statement openings(database, QStringLiteral("SELECT TOTAL(S.\"Remainder\" * M.\"CurCurs\") FROM "
                                                        "\"Schet\" S INNER JOIN \"Money\" M ON M.\"ID\" = "
                                                        "S.\"Remainder_Curr\" WHERE 1 = 1%1")
                                             .arg(idList(QStringLiteral("S.\"ID\""), scope.accounts)));
        if (openings.step())
            running += openings.real(0);
    }
    // There are two ways to the same sum. When the kept sums are available they are converted here
    // in code; otherwise the query in the else branch adds up the operations. A change to one way
    // must be made to the other too, or the opening balance would depend on which one ran.
    if (const auto moves = datastore::actualMovesBefore(database, midnight(scope.start))) {
        // The kept sums answer the years before the period at once.
        QHash<int, double> rates;
        db::Statement money(database, QStringLiteral("SELECT \"ID\", \"CurCurs\" FROM \"Money\""));
        while (money.step())
            rates.insert(int(money.int64(0)), money.real(1));
        const QSet<qint64> only(scope.accounts.begin(), scope.accounts.end());
        double in = 0, out = 0;
        for (const datastore::AccountMoves &m : *moves) {
            const auto rate = rates.constFind(m.currency);
            // Skipping a currency that has no row in Money matches the inner join of the query
            // below. An empty account set means no filter, as in idList.
            if (rate == rates.constEnd() || (!only.isEmpty() && !only.contains(m.account)))
                continue;
            in += m.in * *rate;
            out += m.out * *rate;
        }
        running += in - out;
    } else {
        // The account filter is pasted straight after the name :D; its leading space ends the
        // placeholder's name.
        db::Statement before(database, QStringLiteral("SELECT TOTAL(N.\"IN\" * M.\"CurCurs\") - "
                                                      "TOTAL(N.\"OUT\" * M.\"CurCurs\") FROM \"NOpM\" N "
                                                      "INNER JOIN \"Money\" M ON M.\"ID\" = N.\"Valuta\" "
                                                      "WHERE %1 AND N.\"DATE_M\" < :D%2")
                                           .arg(counts, accounts));
        // The comparison is strict, so an operation at exactly 00:00 of the start day belongs to
        // the first day's movement and is not counted twice.
        before.bind(QStringLiteral("D"), midnight(scope.start));
        if (before.step())
            running += before.real(0);
    }
    // Each day's movement, in one grouped pass.
    QHash<QDate, double> moved;
    {
        // The first ten characters of the stored moment are its date, so grouping by them gives
        // one net sum per day that has actual operations.
        db::Statement days(database,
                           QStringLiteral("SELECT substr(N.\"DATE_M\", 1, 10), "
                                          "TOTAL(N.\"IN\" * M.\"CurCurs\") - "
                                          "TOTAL(N.\"OUT\" * M.\"CurCurs\") FROM \"NOpM\" N "
                                          "INNER JOIN \"Money\" M ON M.\"ID\" = N.\"Valuta\" "
                                          "WHERE %1 AND N.\"DATE_M\" >= :D1 AND N.\"DATE_M\" < :D2%2 "
                                          "GROUP BY 1")
                               .arg(counts, accounts));
        days.bind(QStringLiteral("D1"), midnight(scope.start));
        // Uses the adjusted last day rather than scope.end, so a period that runs backwards still
        // gets the movement of its start day.
        days.bind(QStringLiteral("D2"), midnight(last.addDays(1)));
        while (days.step())
            moved.insert(QDate::fromString(days.text(0), QStringLiteral("yyyy-MM-dd")), days.real(1));
    }
    QList<DayRow> rows;
    int number = 1;
    for (QDate day = scope.start; day <= last; day = day.addDays(1), ++number) {
        DayRow row;
        row.number = number;
        row.day = day;
        row.morning = RoundDigits(running / rate, 2);
        // A day without operations is missing from the hash and adds 0, so its evening equals its
        // morning. Only the shown figures are rounded, so rounding errors do not pile up over a
        // long period. With a rate of 50, a balance of 1000 shows 20 in the morning; a net of 500
        // makes it 1500, so the evening and the next morning show 30.
        running += moved.value(day);
        row.evening = RoundDigits(running / rate, 2);
        rows << row;
    }
    return rows;
}

QList<ClientRow> ClientRows(db::Database &database, const Scope &scope)
{
    QList<ClientRow> rows;
    // Unlike the day report, which falls back to the start day, a backwards period has no clients
    // at all.
    if (scope.end < scope.start)
        return rows;
    // The inner join leaves out operations without a known client, and DISTINCT reduces a client's
    // many operations to one row. ru_nocase is not a built-in collation of SQLite, so the
    // connection must have it registered before this runs. The ID keeps clients with equal names
    // in a fixed order.
    db::Statement q(
        database,
        QStringLiteral("SELECT DISTINCT N.\"CLIENT\", C.\"Name\" FROM \"NOpM\" N INNER JOIN \"NOpClient\" "
                       "C ON C.\"ID_CLIENT_NOP\" = N.\"CLIENT\" WHERE %1 AND N.\"DATE_M\" >= :D1 AND "
                       "N.\"DATE_M\" < :D2%2%3 ORDER BY C.\"Name\" COLLATE ru_nocase, N.\"CLIENT\"")
            .arg(datastore::countsInBalance(QStringLiteral("N")),
                 idList(QStringLiteral("N.\"Schet\""), scope.accounts),
                 idList(QStringLiteral("N.\"CLIENT\""), scope.clients)));
    q.bind(QStringLiteral("D1"), midnight(scope.start));
    q.bind(QStringLiteral("D2"), midnight(scope.end.addDays(1)));
    while (q.step())
        rows << ClientRow{q.int64(0), q.text(1).left(128)};
    return rows;
}

report::ReportTable &DaysTable(report::ReportData &data, const QString &alias, const QList<DayRow> &rows)
{
    report::ReportTable &table =
        data.addTable(alias, {QStringLiteral("id_day"), QStringLiteral("DateDay"),
                              QStringLiteral("PriceMorning"), QStringLiteral("PriceEvening")});
    for (const DayRow &row : rows)
        table.appendRow({row.number, row.day, row.morning, row.evening});
    return table;
}

report::ReportTable &ClientsTable(report::ReportData &data, const QString &alias,
                                  const QList<ClientRow> &rows)
{
    report::ReportTable &table =
        data.addTable(alias, {QStringLiteral("id_Client"), QStringLiteral("ClientName")});
    for (const ClientRow &row : rows)
        table.appendRow({row.id, row.name});
    return table;
}

// The order is a contract with appendDetails, which appends its values by position; a column added
// or moved here needs the same change there.
QStringList DetailColumns()
{
    return {QStringLiteral("id_rec"),  QStringLiteral("id_day"),        QStringLiteral("Article"),
            QStringLiteral("Project"), QStringLiteral("Account"),       QStringLiteral("Contragent"),
            QStringLiteral("Comment"), QStringLiteral("Currency"),      QStringLiteral("CurrencyRate"),
            QStringLiteral("in"),      QStringLiteral("out"),           QStringLiteral("state"),
            QStringLiteral("DatePay"), QStringLiteral("id_Contragent"), QStringLiteral("inWork"),
            QStringLiteral("outWork")};
}

report::ReportTable &DayDetailTable(report::ReportData &data, const QString &alias, db::Database &database,
                                    const Scope &scope, const QList<DayRow> &days)
{
    // The table is added before the check for days, so it exists with its columns even when it
    // stays empty.
    report::ReportTable &table = data.addTable(alias, DetailColumns());
    if (days.isEmpty())
        return table;
    QHash<QDate, int> numbers;
    for (const DayRow &day : days)
        numbers.insert(day.day, day.number);
    // The query range comes from the first and last list entries, so the days must be in ascending
    // order, as DayRows returns them.
    appendDetails(table, database, days.first().day, days.last().day.addDays(1),
                  idList(QStringLiteral("N.\"Schet\""), scope.accounts), scope.workRate,
                  [&numbers](const QDateTime &moment, qint64, QVariant &day, QVariant &) {
                      // The time of day is dropped for the lookup. An operation whose date is not
                      // among the listed days, or could not be read, is left out.
                      const auto it = numbers.constFind(moment.date());
                      if (it == numbers.constEnd())
                          return false;
                      day = it.value();
                      return true;
                  });
    return table;
}

report::ReportTable &ClientDetailTable(report::ReportData &data, const QString &alias, db::Database &database,
                                       const Scope &scope, const QList<ClientRow> &clients)
{
    report::ReportTable &table = data.addTable(alias, DetailColumns());
    // This return is needed for more than speed: idList turns an empty list into no filter, so
    // going on would list the operations of all clients.
    if (clients.isEmpty())
        return table;
    QList<qint64> ids;
    for (const ClientRow &client : clients)
        ids << client.id;
    // The clients were chosen by their actual operations, but this query also brings in their
    // planned ones. The account filter is repeated so that both tables cover the same accounts.
    appendDetails(table, database, scope.start, scope.end.addDays(1),
                  idList(QStringLiteral("N.\"Schet\""), scope.accounts) +
                      idList(QStringLiteral("N.\"CLIENT\""), ids),
                  scope.workRate, [](const QDateTime &, qint64 clientId, QVariant &, QVariant &client) {
                      client = clientId;
                      return true;
                  });
    return table;
}

QString ReportTitle(const QString &currencyText, const QDate &start, const QDate &end)
{
    return currencyText + QStringLiteral(", ") + tx::lg_with() + LongDateText(start) + tx::lg_MovePo() +
           LongDateText(end);
}

} // namespace repdays
