#include "AccountPanelRules.h"

#include "BalanceRule.h"
#include "DataModule.h"
#include "MainFilterRules.h"
#include "Servis.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <sqlite3.h>

namespace mainrules {

namespace {

QString accountCondition(db::Database &database, int accountFilterId, const QString &field)
{
    if (accountFilterId < 1)
        return QStringLiteral("1=1");
    return SubtreeCondition(database, TreeKind::Account, field, accountFilterId);
}

struct Sums {
    double in = 0;
    double out = 0;
};
using ByCurrency = QHash<int, Sums>;

// The accounts a figure counts: the filter's subtree, or every account on
// record (operations of an account that no longer exists count nowhere).
struct AccountSet {
    QSet<qint64> ids;
    QString condition; // the same in SQL, on "N"."Schet"
};

AccountSet accountSet(db::Database &database, int accountFilterId)
{
    AccountSet set;
    if (accountFilterId > 0) {
        for (const qint64 id : SubtreeIds(database, TreeKind::Account, accountFilterId))
            set.ids.insert(id);
    } else {
        db::Statement q(database, QStringLiteral("SELECT \"ID\" FROM \"Schet\""));
        while (q.step())
            set.ids.insert(q.int64(0));
    }
    QStringList ids;
    for (const qint64 id : std::as_const(set.ids))
        ids << QString::number(id);
    set.condition = QStringLiteral("N.\"Schet\" IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
    return set;
}

void add(ByCurrency &to, const ByCurrency &from)
{
    for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
        Sums &sums = to[it.key()];
        sums.in += it->in;
        sums.out += it->out;
    }
}

// The actual operations summed by month, account and currency: read in one
// pass once per connection and kept current after that, so that a new
// period, another account or a saved operation costs no scan of the
// journal. Temporary triggers of this connection (nothing is stored in the
// file) note each written operation row, the old row taken out and the new
// one added, and the next use adds those notes in. Inside a transaction the
// notes are added to a copy only: the transaction may still roll back.
class OperationTotals {
public:
    static OperationTotals of(db::Database &database)
    {
        static OperationTotals cache;
        return cache.current(database);
    }

    ByCurrency all(const AccountSet &accounts) const
    {
        ByCurrency result;
        addAccounts(result, m_undated, accounts);
        for (const auto &month : m_months)
            addAccounts(result, month, accounts);
        return result;
    }

    // Operations of the accounts dated before `moment`: the whole months
    // from the totals, the part of its own month from one indexed range.
    ByCurrency before(db::Database &database, const AccountSet &accounts, const QDateTime &moment) const
    {
        ByCurrency result;
        const QString key = moment.toString(QStringLiteral("yyyy-MM"));
        for (auto it = m_months.constBegin(); it != m_months.constEnd() && it.key() < key; ++it)
            addAccounts(result, it.value(), accounts);
        db::Statement q(database,
                        QStringLiteral("SELECT N.\"Valuta\", TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") "
                                       "FROM \"NOpM\" N WHERE %2 AND %1 "
                                       "AND N.\"DATE_M\" >= :A AND N.\"DATE_M\" < :B GROUP BY N.\"Valuta\"")
                            .arg(accounts.condition, datastore::countsInBalance(QStringLiteral("N"))));
        q.bind(QStringLiteral("A"),
               QDateTime(QDate(moment.date().year(), moment.date().month(), 1), QTime(0, 0)));
        q.bind(QStringLiteral("B"), moment);
        while (q.step()) {
            Sums &sums = result[int(q.int64(0))];
            sums.in += q.real(1);
            sums.out += q.real(2);
        }
        return result;
    }

private:
    using ByAccount = QHash<qint64, ByCurrency>;

    static void addAccounts(ByCurrency &to, const ByAccount &from, const AccountSet &accounts)
    {
        for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
            if (accounts.ids.contains(it.key()))
                add(to, it.value());
        }
    }

    OperationTotals current(db::Database &database)
    {
        const bool reconnected = m_handle != database.handle() || m_path != database.filePath();
        const bool notesKept = installNotes(database);
        if (reconnected || !notesKept) {
            load(database);
            m_handle = database.handle();
            m_path = database.filePath();
            m_changes = sqlite3_total_changes64(database.handle());
            return *this;
        }
        const qint64 changes = sqlite3_total_changes64(database.handle());
        if (changes == m_changes)
            return *this;
        if (!sqlite3_get_autocommit(database.handle())) {
            OperationTotals copy = *this;
            copy.addNotes(database);
            return copy;
        }
        addNotes(database);
        database.exec(QStringLiteral("DELETE FROM temp.\"ledgora_operation_notes\" WHERE rowid <= ?"), {m_seen});
        m_changes = sqlite3_total_changes64(database.handle());
        return *this;
    }

    // Makes the notes table and its triggers on this connection; false when
    // they were missing (a new connection, or the operations table made
    // anew), so that the totals are read afresh.
    static bool installNotes(db::Database &database)
    {
        const int present =
            database
                .scalar(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name "
                                       "IN ('ledgora_operation_added', 'ledgora_operation_removed', "
                                       "'ledgora_operation_changed')"))
                .toInt();
        if (present == 3)
            return true;
        const QString columns = QStringLiteral("\"Schet\", \"Valuta\", \"DATE_M\", \"PLAN_IND\", \"IN\", \"OUT\"");
        auto values = [](const char *row) {
            return QStringLiteral("%1.\"Schet\", %1.\"Valuta\", %1.\"DATE_M\", %1.\"PLAN_IND\", %1.\"IN\", %1.\"OUT\"")
                .arg(QString::fromLatin1(row));
        };
        // A trigger names its target unqualified: the temporary table comes first.
        const QString note = QStringLiteral("INSERT INTO \"ledgora_operation_notes\" (%1, \"Sign\") VALUES (%2, %3);");
        database.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"ledgora_operation_notes\" (\"Schet\", "
                                     "\"Valuta\", \"DATE_M\", \"PLAN_IND\", \"IN\", \"OUT\", \"Sign\")"));
        database.exec(QStringLiteral("DELETE FROM temp.\"ledgora_operation_notes\""));
        database.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"ledgora_operation_added\""));
        database.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"ledgora_operation_removed\""));
        database.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"ledgora_operation_changed\""));
        database.exec(QStringLiteral("CREATE TEMP TRIGGER \"ledgora_operation_added\" AFTER INSERT ON main.\"NOpM\" "
                                     "BEGIN %1 END")
                          .arg(note.arg(columns, values("NEW"), QStringLiteral("1"))));
        database.exec(QStringLiteral("CREATE TEMP TRIGGER \"ledgora_operation_removed\" AFTER DELETE ON main.\"NOpM\" "
                                     "BEGIN %1 END")
                          .arg(note.arg(columns, values("OLD"), QStringLiteral("-1"))));
        database.exec(QStringLiteral("CREATE TEMP TRIGGER \"ledgora_operation_changed\" AFTER UPDATE OF %1 ON "
                                     "main.\"NOpM\" BEGIN %2 %3 END")
                          .arg(columns, note.arg(columns, values("OLD"), QStringLiteral("-1")),
                               note.arg(columns, values("NEW"), QStringLiteral("1"))));
        return false;
    }

    void load(db::Database &database)
    {
        m_months.clear();
        m_undated.clear();
        m_seen = database.scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM temp.\"ledgora_operation_notes\""))
                     .toLongLong();
        db::Statement q(database,
                        QStringLiteral("SELECT N.\"Schet\", N.\"Valuta\", substr(N.\"DATE_M\", 1, 7), TOTAL(N.\"IN\"), "
                                       "TOTAL(N.\"OUT\") FROM \"NOpM\" N WHERE %1 GROUP BY 1, 2, 3")
                            .arg(datastore::countsInBalance(QStringLiteral("N"))));
        addRows(q);
    }

    void addNotes(db::Database &database)
    {
        db::Statement q(database,
                        QStringLiteral("SELECT N.\"Schet\", N.\"Valuta\", substr(N.\"DATE_M\", 1, 7), "
                                       "TOTAL(N.\"Sign\" * N.\"IN\"), TOTAL(N.\"Sign\" * N.\"OUT\"), MAX(rowid) "
                                       "FROM temp.\"ledgora_operation_notes\" N WHERE rowid > :S AND %1 "
                                       "GROUP BY 1, 2, 3")
                            .arg(datastore::countsInBalance(QStringLiteral("N"))));
        q.bind(QStringLiteral("S"), m_seen);
        addRows(q);
        m_seen = database.scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM temp.\"ledgora_operation_notes\""))
                     .toLongLong();
    }

    void addRows(db::Statement &q)
    {
        while (q.step()) {
            ByAccount &month = q.isNull(2) ? m_undated : m_months[q.text(2)];
            Sums &sums = month[q.int64(0)][int(q.int64(1))];
            sums.in += q.real(3);
            sums.out += q.real(4);
        }
    }

    sqlite3 *m_handle = nullptr;
    QString m_path;
    qint64 m_changes = -1;
    qint64 m_seen = 0; // the last note added in
    QMap<QString, ByAccount> m_months; // "yyyy-MM" -> account -> sums by currency
    ByAccount m_undated;
};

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
        total.in += it->in * found->rate;
        total.out += it->out * found->rate;
    }
    return total;
}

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
    if (!(divisor > 1e-10))
        divisor = 1;
    const AccountSet accounts = accountSet(database, accountFilterId);
    const double remainders =
        openingRemainders(database, accountCondition(database, accountFilterId, QStringLiteral("S.ID")));
    const OperationTotals totals = OperationTotals::of(database);
    const QHash<int, Currency> money = currencies(database);
    AccountPanelTotals t;
    const ByCurrency byCurrency = totals.all(accounts);
    const Sums all = inBase(byCurrency, money);
    t.balanceNow = (remainders + all.in - all.out) / divisor;
    const Sums upToEnd = inBase(totals.before(database, accounts, dayStart(end.addDays(1))), money);
    const Sums beforeStart = inBase(totals.before(database, accounts, dayStart(start)), money);
    t.end = RoundDigits((remainders + upToEnd.in - upToEnd.out) / divisor, 2);
    t.start = RoundDigits((remainders + beforeStart.in - beforeStart.out) / divisor, 2);
    const double income = (upToEnd.in - beforeStart.in) / divisor;
    const double expense = (upToEnd.out - beforeStart.out) / divisor;
    t.income = RoundDigits(income, 2);
    t.expense = RoundDigits(expense, 2);
    t.profit = RoundDigits(income - expense, 2);
    // The currencies the figures hold: the operations' and the opening
    // remainders'.
    QSet<int> held;
    for (auto it = byCurrency.constBegin(); it != byCurrency.constEnd(); ++it) {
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
        if (found != money.constEnd() && !TDM::HasRateOnRecord(database, currency))
            t.unratedCurrencies << found->code;
    }
    t.unratedCurrencies.sort();
    return t;
}

QList<CurrencyCardRow> CurrencyCard(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end)
{
    const AccountSet accounts = accountSet(database, accountFilterId);
    const QString accCondition = accountCondition(database, accountFilterId, QStringLiteral("S.ID"));
    // Keyed by code then ID, so the rows come in the order of the codes.
    QMap<QPair<QString, int>, CurrencyCardRow> rows;
    QHash<int, QPair<QString, int>> keyOf;
    auto rowFor = [&](int id, const QString &code, double rate) -> CurrencyCardRow & {
        const auto key = qMakePair(code, id);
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
    const OperationTotals totals = OperationTotals::of(database);
    const QHash<int, Currency> money = currencies(database);
    {
        const ByCurrency upToEnd = totals.before(database, accounts, dayStart(end.addDays(1)));
        for (auto it = upToEnd.constBegin(); it != upToEnd.constEnd(); ++it) {
            const auto currency = money.constFind(it.key());
            if (currency == money.constEnd())
                continue;
            CurrencyCardRow &row = rowFor(it.key(), currency->code, currency->rate);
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
            if (remainder == 0 && !keyOf.contains(id))
                continue;
            rowFor(id, q.text(1), q.real(2)).remCurr = remainder;
        }
    }
    for (CurrencyCardRow &row : rows) {
        row.ost2 = row.remCurr + row.inTemp - row.outTemp;
        row.ost1 = row.remCurr;
        row.ballance = row.in - row.out;
    }
    {
        const ByCurrency beforeStart = totals.before(database, accounts, dayStart(start));
        for (auto it = beforeStart.constBegin(); it != beforeStart.constEnd(); ++it) {
            const int id = it.key();
            if (!keyOf.contains(id) || !money.contains(id))
                continue;
            CurrencyCardRow &row = rows[keyOf.value(id)];
            const double inBefore = it->in;
            const double outBefore = it->out;
            row.in = row.inTemp - inBefore;
            row.out = row.outTemp - outBefore;
            row.ost1 = row.remCurr + inBefore - outBefore;
            row.ballance = row.ost2 - row.ost1;
        }
    }
    return rows.values();
}

double TransactionBalance(db::Database &database, int accountFilterId, qint64 operationId,
                          const QDateTime &moment, double divisor)
{
    if (!(divisor > 1e-10))
        divisor = 1;
    const AccountSet accounts = accountSet(database, accountFilterId);
    const double remainders =
        openingRemainders(database, accountCondition(database, accountFilterId, QStringLiteral("S.ID")));
    const QHash<int, Currency> money = currencies(database);
    // Everything before the row's moment, then the rows at that very moment
    // up to the row itself.
    ByCurrency sums = OperationTotals::of(database).before(database, accounts, moment);
    db::Statement q(database, QStringLiteral("SELECT N.\"Valuta\", TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") "
                                             "FROM \"NOpM\" N WHERE %2 AND %1 AND N.\"DATE_M\" = :D "
                                             "AND N.\"ID_NOP_M\" <= :I GROUP BY N.\"Valuta\"")
                                  .arg(accounts.condition, datastore::countsInBalance(QStringLiteral("N"))));
    q.bind(QStringLiteral("D"), moment);
    q.bind(QStringLiteral("I"), operationId);
    while (q.step()) {
        Sums &at = sums[int(q.int64(0))];
        at.in += q.real(1);
        at.out += q.real(2);
    }
    const Sums total = inBase(sums, money);
    return RoundDigits((remainders + total.in - total.out) / divisor, 2);
}

QString rateHint(int currencyId, double rate)
{
    if (currencyId == 1)
        return QString();
    return QStringLiteral("курс (") + QString::number(RoundDigits(rate, 4), 'g', 15) + QLatin1Char(')');
}

} // namespace mainrules
