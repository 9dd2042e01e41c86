#include "OperationTotals.h"

#include "BalanceRule.h"
#include "Database.h"
#include "KeptSumsCache.h"
#include "OperationSums.h"
#include "SqlText.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sqlite3.h>
#include <tuple>

namespace datastore {

void addSums(SumsByCurrency &to, const SumsByCurrency &from)
{
    for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
        MoveSums &sums = to[it.key()];
        sums.in += it->in;
        sums.out += it->out;
    }
}

namespace {

QString accountIn(const QSet<qint64> &accounts)
{
    return db::idInList(QStringLiteral("N.Schet"), accounts.values());
}

QDateTime monthStart(const QDateTime &moment)
{
    return QDateTime(QDate(moment.date().year(), moment.date().month(), 1), QTime(0, 0));
}

struct KeptSource {
    const void *owner = nullptr;
    OperationTotals::KeptGroups groups;
};

KeptSource &keptSource()
{
    static KeptSource source;
    return source;
}

// A kept group with what orders it, held side by side, so that the sort
// compares without reaching into the groups.
struct PlacedGroup {
    int month;
    qint64 account;
    qint64 currency;
    double rate;
    bool actual;
    bool odd;
    RowSide side;
    qint64 id;
    const KeptSumsGroup *group;
};

// The groups in an order whose sums come out to the last bit as a read of
// the table gives them: a list of accounts read through the key index, every
// account in the rows' own order. Only the order of one account's groups of
// one month and currency counts for a sum, so the groups go month by month
// (each month's sums looked up once, not at every group), in that read's
// order within the month.
void orderAsRead(std::vector<PlacedGroup> &groups, bool byKey)
{
    // Field by field, as the key's columns order (a rate is never NaN).
    const auto before = [byKey](const PlacedGroup &a, const PlacedGroup &b) {
        if (a.month != b.month)
            return a.month < b.month;
        if (!byKey)
            return a.id < b.id;
        return std::tie(a.account, a.currency, a.rate, a.actual, a.odd, a.side) <
               std::tie(b.account, b.currency, b.rate, b.actual, b.odd, b.side);
    };
    if (!std::is_sorted(groups.begin(), groups.end(), before))
        std::sort(groups.begin(), groups.end(), before);
}

} // namespace

void OperationTotals::keepGroupsFrom(const void *owner, KeptGroups groups)
{
    KeptSource &source = keptSource();
    if (groups) {
        source = {owner, std::move(groups)};
    } else if (source.owner == owner) {
        source = {};
    }
}

MoveSums &OperationTotals::entry(HeldSums &held, int currency)
{
    for (auto &[id, sums] : held) {
        if (id == currency)
            return sums;
    }
    return held.emplace_back(currency, MoveSums{}).second;
}

void OperationTotals::addHeld(SumsByCurrency &to, const HeldSums &from)
{
    for (const auto &[currency, sums] : from) {
        MoveSums &into = to[currency];
        into.in += sums.in;
        into.out += sums.out;
    }
}

void OperationTotals::addAccounts(SumsByCurrency &to, const HeldByAccount &from, const QSet<qint64> &accounts)
{
    for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
        if (accounts.contains(it.key()))
            addHeld(to, it.value());
    }
}

OperationTotals OperationTotals::of(db::Database &database, const QSet<qint64> *accounts)
{
    static OperationTotals cache;
    cache.current(database);
    if (database.handle() && !sqlite3_get_autocommit(database.handle())) {
        // The transaction may still roll back: what it wrote, and accounts
        // read while it is open, go into a copy only.
        OperationTotals copy = cache;
        if (sqlite3_total_changes64(database.handle()) != cache.m_changes)
            copy.addNotes(database);
        copy.loadAccounts(database, accounts);
        return copy;
    }
    cache.loadAccounts(database, accounts);
    return cache;
}

SumsByCurrency OperationTotals::all(const QSet<qint64> &accounts) const
{
    SumsByCurrency result;
    addAccounts(result, m_undated, accounts);
    for (const auto &month : m_months)
        addAccounts(result, month, accounts);
    return result;
}

SumsByCurrency OperationTotals::before(db::Database &database, const QSet<qint64> &accounts,
                                       const QDateTime &moment) const
{
    SumsByCurrency result;
    const QString key = moment.toString(QStringLiteral("yyyy-MM"));
    for (auto it = m_months.constBegin(); it != m_months.constEnd() && it.key() < key; ++it)
        addAccounts(result, it.value(), accounts);
    if (accounts.isEmpty())
        return result;
    db::Statement q(database,
                    QStringLiteral("SELECT N.\"Valuta\", TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") "
                                   "FROM \"NOpM\" N WHERE %2 AND %1 "
                                   "AND N.\"DATE_M\" >= :A AND N.\"DATE_M\" < :B GROUP BY N.\"Valuta\"")
                        .arg(accountIn(accounts), countsInBalance(QStringLiteral("N"))));
    q.bind(QStringLiteral("A"), monthStart(moment));
    q.bind(QStringLiteral("B"), moment);
    while (q.step()) {
        MoveSums &sums = result[int(q.int64(0))];
        sums.in += q.real(1);
        sums.out += q.real(2);
    }
    return result;
}

SumsByCurrency OperationTotals::upTo(db::Database &database, const QSet<qint64> &accounts,
                                     const QDateTime &moment, qint64 operationId) const
{
    SumsByCurrency result = before(database, accounts, moment);
    if (accounts.isEmpty())
        return result;
    db::Statement q(database, QStringLiteral("SELECT N.\"Valuta\", TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") "
                                             "FROM \"NOpM\" N WHERE %2 AND %1 AND N.\"DATE_M\" = :D "
                                             "AND N.\"ID_NOP_M\" <= :I GROUP BY N.\"Valuta\"")
                                  .arg(accountIn(accounts), countsInBalance(QStringLiteral("N"))));
    q.bind(QStringLiteral("D"), moment);
    q.bind(QStringLiteral("I"), operationId);
    while (q.step()) {
        MoveSums &at = result[int(q.int64(0))];
        at.in += q.real(1);
        at.out += q.real(2);
    }
    return result;
}

SumsByAccount OperationTotals::byAccountBefore(db::Database &database, const QDateTime &moment) const
{
    SumsByAccount result;
    const QString key = moment.toString(QStringLiteral("yyyy-MM"));
    for (auto it = m_months.constBegin(); it != m_months.constEnd() && it.key() < key; ++it) {
        for (auto account = it->constBegin(); account != it->constEnd(); ++account)
            addHeld(result[account.key()], account.value());
    }
    // The moment's own month: a range of the date index.
    db::Statement q(database,
                    QStringLiteral("SELECT N.\"Schet\", N.\"Valuta\", TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") "
                                   "FROM \"NOpM\" N WHERE %1 AND N.\"DATE_M\" >= :A "
                                   "AND N.\"DATE_M\" < :B GROUP BY 1, 2")
                        .arg(countsInBalance(QStringLiteral("N"))));
    q.bind(QStringLiteral("A"), monthStart(moment));
    q.bind(QStringLiteral("B"), moment);
    while (q.step()) {
        MoveSums &sums = result[q.int64(0)][int(q.int64(1))];
        sums.in += q.real(2);
        sums.out += q.real(3);
    }
    return result;
}

void OperationTotals::current(db::Database &database)
{
    const bool reconnected = m_handle != database.handle() || m_path != database.filePath();
    const bool notesKept = installNotes(database);
    if (reconnected || !notesKept) {
        m_months.clear();
        m_undated.clear();
        m_loaded.clear();
        m_everyAccount = false;
        m_seen =
            database
                .scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM temp.\"ledgora_operation_notes\""))
                .toLongLong();
        m_handle = database.handle();
        m_path = database.filePath();
        m_changes = sqlite3_total_changes64(database.handle());
        return;
    }
    const qint64 changes = sqlite3_total_changes64(database.handle());
    if (changes == m_changes || !sqlite3_get_autocommit(database.handle()))
        return; // inside a transaction `of` adds the notes to a copy
    addNotes(database);
    database.exec(QStringLiteral("DELETE FROM temp.\"ledgora_operation_notes\" WHERE rowid <= ?"), {m_seen});
    m_changes = sqlite3_total_changes64(database.handle());
}

void OperationTotals::loadAccounts(db::Database &database, const QSet<qint64> *accounts)
{
    if (m_everyAccount)
        return;
    if (!accounts) {
        // The rest of the accounts, rows of no account on record included:
        // one range of the account index between each two accounts read
        // already, so the rows of those are not stepped over again.
        if (m_loaded.isEmpty()) {
            load(database, QStringLiteral("1=1"));
        } else if (OperationSums::present(database)) {
            // The kept sums are few: one read of them in their table's order,
            // the accounts read already passed over, beats a range of the key
            // index between each two of them, which looks up every row.
            loadSums(database, QStringLiteral("1=1"), nullptr, nullptr, &m_loaded);
        } else {
            QList<qint64> loaded(m_loaded.cbegin(), m_loaded.cend());
            std::sort(loaded.begin(), loaded.end());
            const QString schet = QStringLiteral("N.\"Schet\"");
            load(database, QStringLiteral("%1 < %2").arg(schet).arg(loaded.first()));
            for (qsizetype i = 1; i < loaded.size(); ++i) {
                if (loaded.at(i) - loaded.at(i - 1) > 1)
                    load(database, QStringLiteral("%1 > %2 AND %1 < %3")
                                       .arg(schet)
                                       .arg(loaded.at(i - 1))
                                       .arg(loaded.at(i)));
            }
            load(database, QStringLiteral("%1 > %2").arg(schet).arg(loaded.last()));
        }
        m_everyAccount = true;
        return;
    }
    QSet<qint64> missing = *accounts;
    missing.subtract(m_loaded);
    if (missing.isEmpty())
        return;
    load(database, accountIn(missing), &missing, accounts);
    m_loaded.unite(missing);
}

bool OperationTotals::installNotes(db::Database &database)
{
    const int present =
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name "
                                   "IN ('ledgora_operation_added', 'ledgora_operation_removed', "
                                   "'ledgora_operation_changed')"))
            .toInt();
    if (present == 3)
        return true;
    const QString columns =
        QStringLiteral("\"Schet\", \"Valuta\", \"DATE_M\", \"PLAN_IND\", \"IN\", \"OUT\"");
    auto values = [](const char *row) {
        return QStringLiteral(
                   "%1.\"Schet\", %1.\"Valuta\", %1.\"DATE_M\", %1.\"PLAN_IND\", %1.\"IN\", %1.\"OUT\"")
            .arg(QString::fromLatin1(row));
    };
    // A trigger names its target unqualified: the temporary table comes first.
    const QString note =
        QStringLiteral("INSERT INTO \"ledgora_operation_notes\" (%1, \"Sign\") VALUES (%2, %3);");
    // The notes are numbered without reuse: the notes added in are deleted,
    // and a reused number would hide the next note behind the last one seen.
    database.exec(
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"ledgora_operation_notes\" (\"Note\" INTEGER "
                       "PRIMARY KEY AUTOINCREMENT, \"Schet\", \"Valuta\", \"DATE_M\", \"PLAN_IND\", "
                       "\"IN\", \"OUT\", \"Sign\")"));
    database.exec(QStringLiteral("DELETE FROM temp.\"ledgora_operation_notes\""));
    database.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"ledgora_operation_added\""));
    database.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"ledgora_operation_removed\""));
    database.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.\"ledgora_operation_changed\""));
    database.exec(
        QStringLiteral("CREATE TEMP TRIGGER \"ledgora_operation_added\" AFTER INSERT ON main.\"NOpM\" "
                       "BEGIN %1 END")
            .arg(note.arg(columns, values("NEW"), QStringLiteral("1"))));
    database.exec(
        QStringLiteral("CREATE TEMP TRIGGER \"ledgora_operation_removed\" AFTER DELETE ON main.\"NOpM\" "
                       "BEGIN %1 END")
            .arg(note.arg(columns, values("OLD"), QStringLiteral("-1"))));
    database.exec(QStringLiteral("CREATE TEMP TRIGGER \"ledgora_operation_changed\" AFTER UPDATE OF %1 ON "
                                 "main.\"NOpM\" BEGIN %2 %3 END")
                      .arg(columns, note.arg(columns, values("OLD"), QStringLiteral("-1")),
                           note.arg(columns, values("NEW"), QStringLiteral("1"))));
    return false;
}

void OperationTotals::load(db::Database &database, const QString &accountCondition, const QSet<qint64> *only,
                           const QSet<qint64> *asked)
{
    if (OperationSums::present(database)) {
        loadSums(database, accountCondition, only, asked);
        return;
    }
    // In the order of the account index ("Schet", "DATE_M", ...), which holds
    // every column read here: the rows of one account and month come
    // together, so they are added up as they stream by, with no sort.
    db::Statement q(database,
                    QStringLiteral("SELECT N.\"Schet\", N.\"DATE_M\", N.\"Valuta\", N.\"IN\", N.\"OUT\" "
                                   "FROM \"NOpM\" N WHERE %1 AND %2 ORDER BY N.\"Schet\", N.\"DATE_M\"")
                        .arg(accountCondition, countsInBalance(QStringLiteral("N"))));
    sqlite3_stmt *handle = q.handle();
    qint64 account = 0;
    char month[8] = {};
    bool dated = false;
    HeldSums *sums = nullptr;
    // The rows of an account and month are mostly in one currency: its
    // entry is kept at hand rather than looked up for every row.
    int currencyId = 0;
    MoveSums *currency = nullptr;
    while (q.step()) {
        const qint64 rowAccount = sqlite3_column_int64(handle, 0);
        const auto *date = reinterpret_cast<const char *>(sqlite3_column_text(handle, 1));
        const bool rowDated = date && sqlite3_column_bytes(handle, 1) >= 7;
        if (!sums || rowAccount != account || rowDated != dated ||
            (rowDated && std::memcmp(date, month, 7) != 0)) {
            account = rowAccount;
            dated = rowDated;
            if (dated) {
                std::memcpy(month, date, 7);
                sums = &m_months[QString::fromLatin1(month, 7)][account];
            } else {
                sums = &m_undated[account];
            }
            currency = nullptr;
        }
        const int rowCurrency = int(sqlite3_column_int64(handle, 2));
        if (!currency || rowCurrency != currencyId) {
            currencyId = rowCurrency;
            currency = &entry(*sums, currencyId);
        }
        currency->in += sqlite3_column_double(handle, 3);
        currency->out += sqlite3_column_double(handle, 4);
    }
}

bool OperationTotals::loadKept(db::Database &database, const QSet<qint64> *only, const QSet<qint64> *asked,
                               const QSet<qint64> *passOver)
{
    const KeptSource &source = keptSource();
    const std::vector<KeptSumsGroup> *groups = source.groups ? source.groups(database, asked) : nullptr;
    if (!groups)
        return false;
    std::vector<PlacedGroup> wanted;
    wanted.reserve(groups->size());
    for (const KeptSumsGroup &group : *groups) {
        if (!group.actual || (only && !only->contains(group.account)) ||
            (passOver && passOver->contains(group.account)))
            continue;
        // A month's text of another shape is kept only as the table has it.
        if (!group.monthAsRead)
            return false;
        wanted.push_back({group.month, group.account, group.currency, group.rate, group.actual, group.odd,
                          group.side, group.id, &group});
    }
    orderAsRead(wanted, only != nullptr);
    int month = INT_MIN;
    HeldByAccount *held = &m_undated;
    for (const PlacedGroup &placed : wanted) {
        if (placed.month != month) {
            month = placed.month;
            held = month < 0 ? &m_undated : &m_months[keptMonthText(month)];
        }
        MoveSums &sums = entry((*held)[placed.account], int(placed.currency));
        sums.in += placed.group->in;
        sums.out += placed.group->out;
    }
    return true;
}

void OperationTotals::loadSums(db::Database &database, const QString &accountCondition,
                               const QSet<qint64> *only, const QSet<qint64> *asked,
                               const QSet<qint64> *passOver)
{
    if (loadKept(database, only, asked, passOver))
        return;
    // The sums the file keeps by account, month and currency (split further
    // by rate and date form, which these figures do not need), added up here
    // as they come in the table's own order: a grouped read walks the key
    // index and looks every row up in the table, three times as long.
    db::Statement q(database, QStringLiteral("SELECT N.\"Schet\", N.\"Month\", N.\"Valuta\", N.\"IN\", "
                                             "N.\"OUT\" FROM %1 N WHERE %2 AND N.\"Actual\" = 1")
                                  .arg(db::quoteIdentifier(OperationSums::tableName()), accountCondition));
    sqlite3_stmt *handle = q.handle();
    QString month;
    HeldByAccount *held = &m_undated;
    while (q.step()) {
        // As a month of the rows reads: its bytes, one character each.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(handle, 1));
        const int bytes = sqlite3_column_bytes(handle, 1);
        if (bytes == 0) {
            held = &m_undated;
            month.clear();
        } else if (month.size() != bytes || month != QLatin1String(text, bytes)) {
            month = QString::fromLatin1(text, bytes);
            held = &m_months[month];
        }
        const qint64 account = sqlite3_column_int64(handle, 0);
        if (passOver && passOver->contains(account))
            continue;
        MoveSums &sums = entry((*held)[account], int(sqlite3_column_int64(handle, 2)));
        sums.in += sqlite3_column_double(handle, 3);
        sums.out += sqlite3_column_double(handle, 4);
    }
}

void OperationTotals::addNotes(db::Database &database)
{
    db::Statement q(database,
                    QStringLiteral("SELECT N.\"Schet\", N.\"Valuta\", substr(N.\"DATE_M\", 1, 7), "
                                   "TOTAL(N.\"Sign\" * N.\"IN\"), TOTAL(N.\"Sign\" * N.\"OUT\") "
                                   "FROM temp.\"ledgora_operation_notes\" N WHERE rowid > :S AND %1 "
                                   "GROUP BY 1, 2, 3")
                        .arg(countsInBalance(QStringLiteral("N"))));
    q.bind(QStringLiteral("S"), m_seen);
    addRows(q);
    m_seen =
        database.scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM temp.\"ledgora_operation_notes\""))
            .toLongLong();
}

void OperationTotals::addRows(db::Statement &q)
{
    while (q.step()) {
        // An account not read yet takes these rows from the table when it is.
        if (!m_everyAccount && !m_loaded.contains(q.int64(0)))
            continue;
        HeldByAccount &month = q.isNull(2) ? m_undated : m_months[q.text(2)];
        MoveSums &sums = entry(month[q.int64(0)], int(q.int64(1)));
        sums.in += q.real(3);
        sums.out += q.real(4);
    }
}

void WriteAccountMoves(db::Database &database, const QDateTime &moment)
{
    const SumsByAccount moves = OperationTotals::of(database, nullptr).byAccountBefore(database, moment);
    database.exec(
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"ledgora_account_moves\" (\"Schet\" INTEGER, "
                       "\"Valuta\" INTEGER, \"IN\" REAL, \"OUT\" REAL)"));
    database.exec(QStringLiteral("DELETE FROM temp.\"ledgora_account_moves\""));
    db::Statement insert(database, QStringLiteral("INSERT INTO temp.\"ledgora_account_moves\" (\"Schet\", "
                                                  "\"Valuta\", \"IN\", \"OUT\") VALUES (?, ?, ?, ?)"));
    for (auto account = moves.constBegin(); account != moves.constEnd(); ++account) {
        for (auto currency = account->constBegin(); currency != account->constEnd(); ++currency) {
            insert.reset();
            insert.bind(1, account.key());
            insert.bind(2, currency.key());
            insert.bind(3, currency->in);
            insert.bind(4, currency->out);
            insert.step();
        }
    }
}

} // namespace datastore
