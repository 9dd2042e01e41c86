// The journal's footer sums read from the operation sums kept in the file.
#include "DataModule.h"
#include "OperationSums.h"
#include "SqlText.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <sqlite3.h>

namespace {

// Income and expense in kopecks of the base currency, and the rows counted.
struct Cents {
    qint64 rows = 0;
    qint64 in = 0;
    qint64 out = 0;
};

QDateTime monthStart(const QDateTime &moment)
{
    return QDateTime(QDate(moment.date().year(), moment.date().month(), 1), QTime(0, 0));
}

// A month as yyyymm, which orders as its "yyyy-MM" text does.
int monthNumber(const QDateTime &moment)
{
    return moment.date().year() * 100 + moment.date().month();
}

// The same of a kept group's "yyyy-MM" (a regular date's first seven
// characters); -1 for "" (no date) and for any other text.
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

// The stretch of the period made of whole months, and the parts of a month
// at its ends, which are read row by row.
struct PeriodParts {
    std::optional<QDateTime> wholeFrom; // first whole month's start
    std::optional<QDateTime> wholeTo;   // the start of the month after the last
    bool whole = true;                  // any whole month at all
    QList<std::pair<QDateTime, QDateTime>> edges;
};

PeriodParts periodParts(const datastore::JournalScope &scope)
{
    PeriodParts parts;
    const auto &start = scope.start;
    const auto &end = scope.end;
    if (start && end && *start >= *end) {
        parts.whole = false;
        return parts;
    }
    if (start && end && monthStart(*start) == monthStart(*end)) {
        parts.whole = false;
        parts.edges.append({*start, *end});
        return parts;
    }
    if (start) {
        parts.wholeFrom = monthStart(*start);
        if (*parts.wholeFrom != *start) {
            parts.wholeFrom = parts.wholeFrom->addMonths(1);
            parts.edges.append({*start, *parts.wholeFrom});
        }
    }
    if (end) {
        parts.wholeTo = monthStart(*end);
        if (*parts.wholeTo != *end)
            parts.edges.append({*parts.wholeTo, *end});
    }
    return parts;
}

double todaysRate(const QHash<qint64, double> &todays, qint64 currency)
{
    const double rate = todays.value(currency, 0.0);
    return rate <= 0 ? 1.0 : rate;
}

} // namespace

bool TDM::JournalTotalsFromSums(const QStringList &fieldNames, std::vector<double> &sums)
{
    // Through the display currency every row's amount is rounded once more;
    // only at the rate 1 does that leave the base amount as it is.
    JournalAmountsOf(0, 0, 1);
    if (WorkCurrencyRate != 1.0)
        return false;
    enum class Part { In, Out, Balance };
    static const QHash<QString, Part> parts = {
        {QStringLiteral("InRUS"), Part::In},           {QStringLiteral("IN_Currency"), Part::In},
        {QStringLiteral("OutRus"), Part::Out},         {QStringLiteral("OUT_Currency"), Part::Out},
        {QStringLiteral("In_Out_rus"), Part::Balance}, {QStringLiteral("Ballance_Currency"), Part::Balance},
    };
    for (const QString &name : fieldNames) {
        if (!parts.contains(name))
            return false;
    }
    const std::optional<datastore::JournalScope> scope =
        datastore::journalScope(Query1->fromWhereSql(), Query1->selectParams());
    db::Database &db = database();
    if (!scope || !OperationSumsAgree())
        return false;
    const QString rowAccounts =
        scope->everyAccount ? QStringLiteral("1=1") : db::idInList(QStringLiteral("Schet"), scope->accounts);
    const bool today = JournalAtTodaysRates();
    const QHash<qint64, double> todays = JournalTodaysRates();
    Cents total;
    // Rows read one by one, with the journal's own arithmetic.
    const auto addRows = [&](db::Statement &rows) {
        while (rows.step()) {
            const double rate = today ? todaysRate(todays, rows.int64(3)) : rows.real(2);
            const JournalAmounts amounts = JournalAmountsOf(rows.real(0), rows.real(1), rate);
            ++total.rows;
            total.in += std::llround(amounts.inBase * 100);
            total.out += std::llround(amounts.outBase * 100);
        }
    };
    const PeriodParts period = periodParts(*scope);
    const int fromMonth = period.wholeFrom ? monthNumber(*period.wholeFrom) : 0;
    const int toMonth = period.wholeTo ? monthNumber(*period.wholeTo) : 0;
    // The accounts' groups (read in one plain pass after each write; an
    // aggregate of the engine would sort them), added up by account and
    // currency over the whole months. At today's rates an account's rows in
    // a currency are rounded at that currency's rate of today: kept kopecks
    // serve only where every row was stored at that very rate.
    QHash<std::pair<qint64, qint64>, Cents> byPair;
    QSet<std::pair<qint64, qint64>> reread;
    const QSet<qint64> accounts(scope->accounts.begin(), scope->accounts.end());
    for (const KeptSumsGroup &group : keptSumsGroups(&*scope)) {
        if (!scope->everyAccount && !accounts.contains(group.account))
            continue;
        // An odd date may lie on either side of a month's bound whatever its
        // month reads, and kopecks past 10^15 may not be counted exactly:
        // such accounts are summed row by row.
        if (group.odd || !group.exact)
            return false;
        if (std::llabs(group.inCents) >= 1'000'000'000'000'000 ||
            std::llabs(group.outCents) >= 1'000'000'000'000'000)
            return false;
        if (!period.whole || group.month < 0 || (period.wholeFrom && group.month < fromMonth) ||
            (period.wholeTo && group.month >= toMonth))
            continue;
        const std::pair<qint64, qint64> pair{group.account, group.currency};
        if (today && group.rate != todaysRate(todays, pair.second))
            reread.insert(pair);
        Cents &cents = byPair[pair];
        cents.rows += group.rows;
        cents.in += group.inCents;
        cents.out += group.outCents;
    }
    if (period.whole) {
        QString bounds;
        if (period.wholeFrom)
            bounds += QStringLiteral(" AND \"DATE_M\" >= :From");
        if (period.wholeTo)
            bounds += QStringLiteral(" AND \"DATE_M\" < :To");
        for (auto it = byPair.constBegin(); it != byPair.constEnd(); ++it) {
            if (!reread.contains(it.key())) {
                total.rows += it->rows;
                total.in += it->in;
                total.out += it->out;
                continue;
            }
            const qint64 before = total.rows;
            db::Statement rows(db,
                               QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\" "
                                              "WHERE %1 AND CAST(IFNULL(\"Valuta\", 0) AS INTEGER) = :V%2")
                                   .arg(it.key().first == 0 ? QStringLiteral("IFNULL(\"Schet\", 0) = 0")
                                                            : QStringLiteral("\"Schet\" = :A"),
                                        bounds));
            if (it.key().first != 0)
                rows.bind(QStringLiteral("A"), it.key().first);
            rows.bind(QStringLiteral("V"), it.key().second);
            if (period.wholeFrom)
                rows.bind(QStringLiteral("From"), *period.wholeFrom);
            if (period.wholeTo)
                rows.bind(QStringLiteral("To"), *period.wholeTo);
            addRows(rows);
            if (total.rows - before != it->rows)
                return false;
        }
    }
    for (const auto &[from, to] : period.edges) {
        db::Statement rows(db,
                           QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\" WHERE "
                                          "%1 AND \"DATE_M\" >= :From AND \"DATE_M\" < :To")
                               .arg(rowAccounts));
        rows.bind(QStringLiteral("From"), from);
        rows.bind(QStringLiteral("To"), to);
        addRows(rows);
    }
    if (scope->keptRow) {
        // The row kept in view after a write counts when the filter alone
        // would leave it out.
        db::Statement kept(db, QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\" "
                                              "WHERE rowid = :pinned_row AND (%1) IS NOT 1")
                                   .arg(scope->filter));
        kept.bindAll(Query1->selectParams());
        addRows(kept);
    }
    // The sums and the journal must see the same rows; where they do not
    // (a write the triggers did not see), the rows are read.
    if (total.rows != Query1->recordCount())
        return false;
    sums.clear();
    for (const QString &name : fieldNames) {
        switch (parts.value(name)) {
        case Part::In:
            sums.push_back(double(total.in) / 100);
            break;
        case Part::Out:
            sums.push_back(double(total.out) / 100);
            break;
        case Part::Balance:
            sums.push_back(double(total.in - total.out) / 100);
            break;
        }
    }
    return true;
}

bool TDM::OperationSumsAgree()
{
    if (!isConnected() || !datastore::OperationSums::present(database()))
        return false;
    if (!m_sumsAgree)
        m_sumsAgree = datastore::OperationSums::agrees(database());
    return *m_sumsAgree;
}

std::optional<qint64> TDM::JournalCountFromSums()
{
    if (!isConnected() || !Query1)
        return std::nullopt;
    const std::optional<datastore::JournalScope> scope =
        datastore::journalScope(Query1->fromWhereSql(), Query1->selectParams());
    if (!scope || !OperationSumsAgree())
        return std::nullopt;
    db::Database &db = database();
    const PeriodParts period = periodParts(*scope);
    if (!keptSumsWorthReading(*scope))
        return std::nullopt;
    const std::optional<qint64> whole = keptWholeMonthRows(*scope, true);
    if (!whole)
        return std::nullopt;
    qint64 rows = *whole;
    const QString accounts =
        scope->everyAccount ? QStringLiteral("1=1") : db::idInList(QStringLiteral("Schet"), scope->accounts);
    for (const auto &[from, to] : period.edges) {
        db::Statement edge(db,
                           QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE %1 AND \"DATE_M\" >= :From "
                                          "AND \"DATE_M\" < :To")
                               .arg(accounts));
        edge.bind(QStringLiteral("From"), from);
        edge.bind(QStringLiteral("To"), to);
        rows += edge.step() ? edge.int64(0) : 0;
    }
    if (scope->keptRow) {
        db::Statement kept(db, QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE rowid = :pinned_row AND "
                                              "(%1) IS NOT 1")
                                   .arg(scope->filter));
        kept.bindAll(Query1->selectParams());
        rows += kept.step() ? kept.int64(0) : 0;
    }
    return rows;
}

const std::vector<TDM::KeptSumsGroup> &TDM::keptSumsGroups(const datastore::JournalScope *scope)
{
    db::Database &db = database();
    const qint64 written = db.totalChanges();
    if (m_keptGroupsAt == written)
        return m_keptGroups;
    const bool some = scope && !scope->everyAccount;
    std::vector<KeptSumsGroup> &groups = some ? m_scopeGroups : m_keptGroups;
    groups.clear();
    if (!some)
        m_keptGroupsAt.reset();
    db::Statement read(
        db, QStringLiteral("SELECT \"Schet\", \"Valuta\", \"Rate\", \"Month\", \"Odd\", "
                           "\"Rows\", \"InCents\", \"OutCents\" FROM %1 WHERE %2")
                .arg(db::quoteIdentifier(datastore::OperationSums::tableName()),
                     some ? db::idInList(QStringLiteral("Schet"), scope->accounts) : QStringLiteral("1=1")));
    sqlite3_stmt *h = read.handle();
    while (read.step()) {
        KeptSumsGroup group;
        group.account = sqlite3_column_int64(h, 0);
        group.currency = sqlite3_column_int64(h, 1);
        group.rate = sqlite3_column_double(h, 2);
        group.odd = sqlite3_column_int64(h, 4) != 0;
        group.month = monthNumber(reinterpret_cast<const char *>(sqlite3_column_text(h, 3)),
                                  sqlite3_column_bytes(h, 3));
        group.rows = sqlite3_column_int64(h, 5);
        group.exact =
            sqlite3_column_type(h, 6) == SQLITE_INTEGER && sqlite3_column_type(h, 7) == SQLITE_INTEGER;
        group.inCents = sqlite3_column_int64(h, 6);
        group.outCents = sqlite3_column_int64(h, 7);
        groups.push_back(std::move(group));
    }
    // Inside a transaction the groups read may yet be rolled back, which
    // the count of writes would not show: they serve this time only.
    if (!some && sqlite3_get_autocommit(db.handle()) != 0)
        m_keptGroupsAt = written;
    return groups;
}

std::optional<qint64> TDM::keptWholeMonthRows(const datastore::JournalScope &scope, bool current)
{
    const PeriodParts period = periodParts(scope);
    const int fromMonth = period.wholeFrom ? monthNumber(*period.wholeFrom) : 0;
    const int toMonth = period.wholeTo ? monthNumber(*period.wholeTo) : 0;
    const QSet<qint64> chosen(scope.accounts.begin(), scope.accounts.end());
    qint64 rows = 0;
    for (const KeptSumsGroup &group : current ? keptSumsGroups(&scope) : m_keptGroups) {
        if (!scope.everyAccount && !chosen.contains(group.account))
            continue;
        // An odd date may lie on either side of a month's bound.
        if (group.odd)
            return std::nullopt;
        // Rows without a date (month "") are outside every period.
        if (!period.whole || group.month < 0 || (period.wholeFrom && group.month < fromMonth) ||
            (period.wholeTo && group.month >= toMonth))
            continue;
        rows += group.rows;
    }
    return rows;
}

bool TDM::keptSumsWorthReading(const datastore::JournalScope &scope)
{
    // After a write the groups are read anew, a pass over all of them; the
    // engine counts and sums a short journal for less, and the groups read
    // before the write tell well enough whether it is one.
    if (m_keptGroupsAt == database().totalChanges() || m_keptGroups.empty())
        return true;
    const std::optional<qint64> before = keptWholeMonthRows(scope, false);
    return before && *before >= EngineCountRows;
}
