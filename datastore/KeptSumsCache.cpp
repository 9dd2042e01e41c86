#include "KeptSumsCache.h"
#include "ChangeSet.h"
#include "Database.h"
#include "OperationSums.h"
#include "SqlText.h"

#include <algorithm>
#include <sqlite3.h>

namespace datastore {

namespace {

// A kept group's "yyyy-MM" (a regular date's first seven characters) as
// yyyymm, which orders as the text does; -1 for "" (no date) and for any
// other text.
int monthNumber(const char *text, int length)
{
    if (length != 7 || text[4] != '-')
        return -1;
    int number = 0;
    for (int i : {0, 1, 2, 3, 5, 6}) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// Beyond this share of the groups written, reading them all is as quick.
constexpr size_t WrittenShare = 8;

// Each group of a read, as the engine hands its values to the read's own
// function (see ensurePassFunction).
const char *const GroupFunction = "ledgora_kept_group";
const char *const GroupsPointer = "ledgora_kept_groups";

void keptGroupStep(sqlite3_context *context, int arguments, sqlite3_value **values)
{
    auto *groups = static_cast<std::vector<KeptSumsGroup> *>(passState(context, values[0], GroupsPointer));
    if (!groups || arguments != 14) {
        sqlite3_result_error(context, "ledgora_kept_group: no read", -1);
        return;
    }
    sqlite3_value **v = values + 1;
    KeptSumsGroup &group = groups->emplace_back();
    group.id = sqlite3_value_int64(v[0]);
    group.account = sqlite3_value_int64(v[1]);
    group.currency = sqlite3_value_int64(v[2]);
    group.rate = sqlite3_value_double(v[3]);
    const auto *month = reinterpret_cast<const char *>(sqlite3_value_text(v[4]));
    const int monthBytes = sqlite3_value_bytes(v[4]);
    group.month = monthNumber(month, monthBytes);
    group.monthAsRead = monthBytes == 0 || group.month >= 0;
    group.odd = sqlite3_value_int64(v[5]) != 0;
    group.rows = sqlite3_value_int64(v[6]);
    group.exact = sqlite3_value_type(v[7]) == SQLITE_INTEGER && sqlite3_value_type(v[8]) == SQLITE_INTEGER;
    group.inCents = sqlite3_value_int64(v[7]);
    group.outCents = sqlite3_value_int64(v[8]);
    group.side = RowSide(sqlite3_value_int(v[9]));
    group.actual = sqlite3_value_int64(v[10]) != 0;
    group.in = sqlite3_value_double(v[11]);
    group.out = sqlite3_value_double(v[12]);
}

} // namespace

QString keptMonthText(int month)
{
    if (month < 0)
        return QString();
    return QStringLiteral("%1-%2")
        .arg(month / 100, 4, 10, QLatin1Char('0'))
        .arg(month % 100, 2, 10, QLatin1Char('0'));
}

void KeptSumsCache::Held::makeIndex()
{
    if (indexed)
        return;
    index.clear();
    index.reserve(qsizetype(groups.size()));
    for (size_t position = 0; position < groups.size(); ++position)
        index.insert(groups[position].id, position);
    indexed = true;
}

void KeptSumsCache::Held::takeRead(std::vector<KeptSumsGroup> read, const QList<qint64> &whose)
{
    // A row id comes once in a read: the groups need no lookup to go in.
    groups = std::move(read);
    index.clear();
    indexed = false;
    accounts = whose;
    valid = true;
}

void KeptSumsCache::Held::put(const KeptSumsGroup &group)
{
    makeIndex();
    if (const auto at = index.constFind(group.id); at != index.constEnd()) {
        groups[*at] = group;
        return;
    }
    index.insert(group.id, groups.size());
    groups.push_back(group);
}

void KeptSumsCache::Held::remove(qint64 id)
{
    makeIndex();
    const auto at = index.constFind(id);
    if (at == index.constEnd())
        return;
    // The readers add the groups up: their order does not count.
    const size_t position = *at;
    index.erase(at);
    if (position + 1 != groups.size()) {
        groups[position] = std::move(groups.back());
        index[groups[position].id] = position;
    }
    groups.pop_back();
}

void KeptSumsCache::Held::reset()
{
    groups.clear();
    index.clear();
    indexed = true;
    valid = false;
    accounts.clear();
}

void KeptSumsCache::clear()
{
    m_all.reset();
    m_some.reset();
    m_noted.clear();
    m_notedAll = false;
    m_caughtUpAt.reset();
    m_passing.clear();
}

void KeptSumsCache::noteWritten(const db::ChangeSet &changes)
{
    if (m_notedAll || !changes.touches(OperationSums::tableName()))
        return;
    const std::optional<QSet<qint64>> rows = changes.rowsOf(OperationSums::tableName());
    if (!rows || changes.everything()) {
        m_notedAll = true;
        m_noted.clear();
        return;
    }
    m_noted.unite(*rows);
}

std::vector<KeptSumsGroup> KeptSumsCache::read(db::Database &database, const QString &where, size_t expected)
{
    // Room for the groups the next writes add (a new month, an account):
    // else the first one moves every group to fresh memory.
    std::vector<KeptSumsGroup> groups;
    groups.reserve(expected + expected / 16);
    ensurePassFunction(database, GroupFunction, 14, keptGroupStep);
    db::Statement read(
        database,
        QStringLiteral("SELECT %1(?1, rowid, \"Schet\", \"Valuta\", \"Rate\", \"Month\", "
                       "\"Odd\", \"Rows\", \"InCents\", \"OutCents\", \"Side\", \"Actual\", "
                       "\"IN\", \"OUT\") FROM %2 WHERE %3")
            .arg(QLatin1String(GroupFunction), db::quoteIdentifier(OperationSums::tableName()), where));
    sqlite3_bind_pointer(read.handle(), 1, &groups, GroupsPointer, nullptr);
    while (read.step()) {
    }
    return groups;
}

void KeptSumsCache::readInto(db::Database &database, Held &held, const QList<qint64> &accounts)
{
    // Every group: their count, from the table's pages alone, spares the
    // groups' moves as their memory grows.
    const size_t expected =
        accounts.isEmpty() ? size_t(database
                                        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1")
                                                    .arg(db::quoteIdentifier(OperationSums::tableName())))
                                        .toLongLong())
                           : 0;
    held.takeRead(
        read(database,
             accounts.isEmpty() ? QStringLiteral("1=1") : db::idInList(QStringLiteral("Schet"), accounts),
             expected),
        accounts);
}

void KeptSumsCache::catchUp(db::Database &database)
{
    if (m_notedAll || m_noted.size() * WrittenShare > std::max<size_t>(m_all.groups.size(), 64)) {
        m_all.reset();
        m_some.reset();
    } else if (!m_noted.isEmpty() && (m_all.valid || m_some.valid)) {
        const QList<qint64> ids(m_noted.begin(), m_noted.end());
        const std::vector<KeptSumsGroup> now = read(database, db::idInList(QStringLiteral("rowid"), ids));
        // A row id the write emptied is gone; one it took again may now
        // name another account.
        for (qint64 id : ids) {
            m_all.remove(id);
            m_some.remove(id);
        }
        for (const KeptSumsGroup &group : now) {
            if (m_all.valid)
                m_all.put(group);
            if (m_some.valid && m_some.accounts.contains(group.account))
                m_some.put(group);
        }
    }
    m_noted.clear();
    m_notedAll = false;
    m_caughtUpAt = database.totalChanges();
}

bool KeptSumsCache::quiet(db::Database &database) const
{
    // Inside a transaction the groups held serve only while nothing at all
    // was written since they were current: what it writes may be rolled back.
    return sqlite3_get_autocommit(database.handle()) != 0 ||
           (m_noted.isEmpty() && !m_notedAll && m_caughtUpAt == database.totalChanges());
}

bool KeptSumsCache::current(db::Database &database)
{
    if (sqlite3_get_autocommit(database.handle()) != 0)
        catchUp(database);
    return m_all.valid && quiet(database);
}

const std::vector<KeptSumsGroup> &KeptSumsCache::groups(db::Database &database, const JournalScope *scope)
{
    const bool settled = sqlite3_get_autocommit(database.handle()) != 0;
    if (settled)
        catchUp(database);
    const bool some = scope && !scope->everyAccount;
    // The journal lists a subtree's accounts in the tree's order, the
    // account totals in none: the same accounts are the same groups.
    QList<qint64> accounts = some ? scope->accounts : QList<qint64>();
    std::sort(accounts.begin(), accounts.end());
    if (quiet(database)) {
        if (m_all.valid)
            return m_all.groups;
        if (some && m_some.valid && m_some.accounts == accounts)
            return m_some.groups;
    }
    if (!settled) {
        m_passing = read(database, accounts.isEmpty() ? QStringLiteral("1=1")
                                                      : db::idInList(QStringLiteral("Schet"), accounts));
        return m_passing;
    }
    // Another set of accounts than the one held: the user goes from one
    // choice to the next, and one read of every group in the table's order
    // serves each after it, where a read of each set would look its rows up
    // through the account index again on every choice.
    const bool every = !some || (m_some.valid && m_some.accounts != accounts);
    Held &held = every ? m_all : m_some;
    readInto(database, held, every ? QList<qint64>() : accounts);
    if (every)
        m_some.reset();
    m_caughtUpAt = database.totalChanges();
    return held.groups;
}

} // namespace datastore
