/*
 * Reads and writes the "Curs" table with SQL run afresh on each call; nothing is cached here, so a
 * read on the same database sees what writeRate has just put there. Each read picks its rows by
 * currency, and where one date has several rows, "ID" decides between them.
 */
#include "RateHistory.h"

#include "Database.h"

namespace datastore {

std::optional<double> RateHistory::storedRateOn(int currencyId, const QDate &date) const
{
    {
        // With rates 5 on 1 March and 6 on 10 March, 9 March finds 5 and 10 March finds 6; 1
        // February finds no row here and falls through to the earliest, 5.
        db::Statement onOrBefore(m_database,
                                 QStringLiteral("SELECT \"Curs\" FROM \"Curs\" WHERE \"ID_Money\" = :M "
                                                "AND \"Date\" <= :D ORDER BY \"Date\" DESC, \"ID\" DESC "
                                                "LIMIT 1"));
        onOrBefore.bind(QStringLiteral("M"), currencyId);
        onOrBefore.bind(QStringLiteral("D"), date);
        if (onOrBefore.step())
            return onOrBefore.real(0);
    }
    // The earliest date first, then its first row: ordered by date and key
    // at once, the engine would sort the currency's whole history.
    db::Statement earliest(
        m_database, QStringLiteral("SELECT \"Curs\" FROM \"Curs\" WHERE \"ID_Money\" = :M AND \"Date\" IS "
                                   "(SELECT \"Date\" FROM \"Curs\" WHERE \"ID_Money\" = :M "
                                   "ORDER BY \"Date\" LIMIT 1) ORDER BY \"ID\" LIMIT 1"));
    // IS also matches an empty date, which sorts first: a currency with undated rows gets the
    // first of them here.
    earliest.bind(QStringLiteral("M"), currencyId);
    if (earliest.step())
        return earliest.real(0);
    return std::nullopt;
}

bool RateHistory::hasUsableRate(int currencyId) const
{
    db::Statement usable(m_database, QStringLiteral("SELECT 1 FROM \"Curs\" WHERE \"ID_Money\" = :M "
                                                    "AND \"Curs\" > 1e-10 LIMIT 1"));
    usable.bind(QStringLiteral("M"), currencyId);
    return usable.step();
}

QList<RatePoint> RateHistory::ratesOf(int currencyId) const
{
    db::Statement rows(m_database,
                       QStringLiteral("SELECT \"Date\", \"Curs\" FROM \"Curs\" WHERE \"ID_Money\" = :M "
                                      "AND \"Date\" IS NOT NULL ORDER BY \"Date\", \"ID\""));
    rows.bind(QStringLiteral("M"), currencyId);
    QList<RatePoint> points;
    while (rows.step()) {
        // A date text that does not parse drops its row, so there may be fewer points than rows.
        const QDate date = db::dateFromSql(rows.text(0));
        if (date.isValid())
            points.append({date, rows.real(1)});
    }
    return points;
}

int RateHistory::writeRate(int currencyId, const QDate &date, double rate)
{
    // Every row the currency has on that day gets the rate: a second row
    // typed in by hand would otherwise hide the written one.
    m_database.exec(
        QStringLiteral("UPDATE \"Curs\" SET \"Curs\" = ? WHERE \"ID_Money\" = ? AND \"Date\" = ?"),
        {rate, currencyId, date});
    // Read before another statement replaces the count. A row that already held this rate counts
    // too, so no duplicate is added.
    const int updated = m_database.changes();
    if (updated > 0)
        return updated;
    m_database.exec(
        QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (?, ?, ?)"),
        {currencyId, rate, date});
    return 1;
}

} // namespace datastore
