#pragma once
// The kept sums' groups in a display currency other than the base one. The
// journal shows each row's base amount divided by the display rate and
// rounded again, so the kept kopecks of a group (its rows' base amounts)
// cannot say what its rows add up to there. These groups hold each row's
// display kopecks instead, summed in one pass over the operations the first
// time a currency is shown, and serve every later choice of accounts,
// period, article or client while the rates stay as they were. After a
// write only the accounts' months it changed are summed again.
#include "KeptSumsCache.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace db {
class ChangeSet;
class Database;
} // namespace db

namespace datastore {

// The rate the journal rounds a row of `currency` with at today's rates:
// today's, 1 when it has none above 0.
double todaysRate(const QHash<qint64, double> &todays, qint64 currency);

// An amount at a row's rate as the journal shows it in the display currency
// of rate `workRate`: the base amount rounded to two places, divided by the
// display rate and rounded again, in the very same double steps
// (TDM::JournalAmountRule).
double displayAmount(double amount, double rate, double workRate);
// Its kopecks; nothing past 10^15, where a double no longer holds each one.
std::optional<qint64> displayCents(double amount, double rate, double workRate);

class DisplaySumsCache {
public:
    struct Rates {
        double workRate = 1; // the display rate
        bool today = false;  // rows rounded at today's rates, these
        QHash<qint64, double> todays;
        bool operator==(const Rates &) const = default;
    };
    // Every group of the book in the display currency, the rate of each that
    // of its rows (today's, at today's rates); nothing when an amount is past
    // what kopecks count exactly. `kept`: the kept sums' groups, when every
    // one is held current with the book (their places need no reading).
    const std::vector<KeptSumsGroup> *groups(db::Database &database, const Rates &rates,
                                             const std::vector<KeptSumsGroup> *kept = nullptr);
    // The groups of these rates are held for the book as it is now (those
    // of the accounts' months written since summed again when asked for).
    bool current(db::Database &database, const Rates &rates) const;
    // What a committed write changed: the kept sums rows among it tell which
    // accounts' months to sum again.
    void noteWritten(db::Database &database, const db::ChangeSet &changes);
    void clear() { m_kept.clear(); }

private:
    struct Kept {
        Rates rates;
        std::optional<quint64> version; // of the operations table; none once behind
        std::optional<std::vector<KeptSumsGroup>> groups;
        // Each kept sums row's account and month (yyyymm, -1 for none or an
        // odd one), and those written since the groups were summed.
        QHash<qint64, std::pair<qint64, int>> places;
        QSet<qint64> written;
    };
    static Kept read(db::Database &database, const Rates &rates, const std::vector<KeptSumsGroup> *kept);
    static bool catchUp(db::Database &database, Kept &kept);
    static bool sumAgain(db::Database &database, Kept &kept, qint64 account, int month);
    // The last two currencies shown: going back and forth between them
    // passes over the book once each.
    std::vector<Kept> m_kept;
};

} // namespace datastore
