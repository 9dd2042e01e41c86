#pragma once
// The operations' sums that windows read over "all rows" (the account
// panel's balances and turnovers, the account directory's balances), kept so
// that no action reads the whole operations table. Only actual operations
// count (datastore::countsInBalance). The sums are held by month, account and
// currency for the connection: an account's are read the first time a figure
// asks for it, from the sums the file keeps (OperationSums) or, in a file
// without them, streamed in the order of the account index (one range of it,
// no sort), and kept current after that by notes
// that temporary triggers of the connection take of every written operation
// row (nothing is stored in the file). Inside an open transaction the notes
// are added to a copy only: the transaction may still roll back.
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

struct sqlite3;

namespace db {
class Database;
class Statement;
} // namespace db

namespace datastore {

struct KeptSumsGroup;

struct MoveSums {
    double in = 0;
    double out = 0;
};
// Currency ID -> income and expense in that currency's own amounts.
using SumsByCurrency = QHash<int, MoveSums>;
// Account ID -> its sums by currency.
using SumsByAccount = QHash<qint64, SumsByCurrency>;

void addSums(SumsByCurrency &to, const SumsByCurrency &from);

class OperationTotals {
public:
    // The totals of this connection for `accounts` (every account when
    // null), current with every write on it. Figures of other accounts are
    // not to be asked of the answer.
    static OperationTotals of(db::Database &database, const QSet<qint64> *accounts);

    // Every date of the accounts, rows without a date included.
    SumsByCurrency all(const QSet<qint64> &accounts) const;
    // Rows of the accounts dated before `moment`: the whole months from the
    // totals, the part of the moment's own month from one indexed range.
    SumsByCurrency before(db::Database &database, const QSet<qint64> &accounts,
                          const QDateTime &moment) const;
    // Rows of the accounts dated before `moment`, and those at that very
    // moment whose ID is not greater than `operationId` (a journal row's
    // running balance).
    SumsByCurrency upTo(db::Database &database, const QSet<qint64> &accounts, const QDateTime &moment,
                        qint64 operationId) const;
    // Every account's rows dated before `moment`, by account.
    SumsByAccount byAccountBefore(db::Database &database, const QDateTime &moment) const;

    // The kept sums' groups a connection holds in memory (the data module's,
    // which the journal reads for the same choice of accounts): given the
    // accounts asked for (none: every one), the groups current with the file
    // of at least those, or nothing. The totals add these up rather than
    // read the same groups again. `owner` sets it, and only it takes it back.
    using KeptGroups =
        std::function<const std::vector<KeptSumsGroup> *(db::Database &, const QSet<qint64> *accounts)>;
    static void keepGroupsFrom(const void *owner, KeptGroups groups);

private:
    void current(db::Database &database);
    void loadAccounts(db::Database &database, const QSet<qint64> *accounts);
    static bool installNotes(db::Database &database);
    // The rows `accountCondition` takes: those of `only` (none: every
    // account) asked for as `asked`.
    void load(db::Database &database, const QString &accountCondition, const QSet<qint64> *only = nullptr,
              const QSet<qint64> *asked = nullptr);
    // The kept sums of the rows `accountCondition` takes (those of `only`),
    // but those of the accounts in `passOver`.
    void loadSums(db::Database &database, const QString &accountCondition, const QSet<qint64> *only,
                  const QSet<qint64> *asked, const QSet<qint64> *passOver = nullptr);
    // The same from the groups held in memory; false when none are held.
    bool loadKept(db::Database &database, const QSet<qint64> *only, const QSet<qint64> *asked,
                  const QSet<qint64> *passOver);
    void addNotes(db::Database &database);
    void addRows(db::Statement &q);

    // What a month holds for one account: a currency or two, so a short
    // list (a hash each would cost more than the sums).
    using HeldSums = std::vector<std::pair<int, MoveSums>>;
    using HeldByAccount = QHash<qint64, HeldSums>;
    static MoveSums &entry(HeldSums &held, int currency);
    static void addHeld(SumsByCurrency &to, const HeldSums &from);
    static void addAccounts(SumsByCurrency &to, const HeldByAccount &from, const QSet<qint64> &accounts);

    sqlite3 *m_handle = nullptr;
    QString m_path;
    qint64 m_changes = -1;
    qint64 m_seen = 0;                     // the last note added in
    QMap<QString, HeldByAccount> m_months; // "yyyy-MM" -> account -> sums by currency
    HeldByAccount m_undated;
    QSet<qint64> m_loaded; // the accounts read so far
    bool m_everyAccount = false;
};

// Fills the connection's temporary table "ledgora_account_moves" ("Schet",
// "Valuta", "IN", "OUT": every account's actual operations dated before
// `moment`, by currency) from the totals, for queries that join it with the
// accounts and the rates of the day.
void WriteAccountMoves(db::Database &database, const QDateTime &moment);

} // namespace datastore
