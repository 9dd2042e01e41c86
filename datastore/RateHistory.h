#pragma once
// The rate history "Curs" as its callers ask it: the rate of one currency on
// one date, whether a currency has a usable rate, one currency's rates for a
// chart, and the download's "this rate on this date". Each question is one
// range of the history's index by currency and date, so its cost follows the
// rows it answers with, not the years of rates the book keeps.
//
//     datastore::RateHistory history(database);
//     const std::optional<double> rate = history.storedRateOn(2, day);
#include <QDate>
#include <QList>

#include <optional>

namespace db {
class Database;
} // namespace db

namespace datastore {

struct RatePoint {
    QDate date;
    double rate = 0;
    bool operator==(const RatePoint &) const = default;
};

class RateHistory {
public:
    // The database must outlive the history.
    explicit RateHistory(db::Database &database) : m_database(database) {}

    // The stored rate that holds on `date`: the currency's latest row dated
    // on or before it (of one date, the last entered), else its earliest row
    // (its history has not begun yet). Nothing when the currency has no rows.
    // The value as stored: no rounding, no correction of a broken rate.
    std::optional<double> storedRateOn(int currencyId, const QDate &date) const;
    // Whether any row of the currency holds a rate above 1e-10.
    bool hasUsableRate(int currencyId) const;
    // Every row of the currency with a date, oldest first.
    QList<RatePoint> ratesOf(int currencyId) const;
    // Gives every row the currency has on `date` the rate, or adds one row
    // when it has none there; answers the rows written. The rate goes in as
    // given (the caller applies the rate rule) and in the caller's
    // transaction, if any. Errors of the engine reach the caller (DbError).
    int writeRate(int currencyId, const QDate &date, double rate);

private:
    db::Database &m_database;
};

} // namespace datastore
