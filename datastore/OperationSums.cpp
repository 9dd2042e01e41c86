#include "OperationSums.h"

#include "Database.h"
#include "SchemaCatalogue.h"
#include "SideRead.h"
#include "SqlText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <tuple>
#include <utility>
#include <vector>

namespace datastore {

namespace {

// A function, not a variable: the catalogue may be built during another
// unit's static initialisation.
QString tableNameText()
{
    return QStringLiteral("ledgora_operation_sums");
}
const char *const Triggers[] = {"ledgora_operation_sums_added", "ledgora_operation_sums_removed",
                                "ledgora_operation_sums_changed"};

// The operation's fields as the program reads them (an empty number is 0, an
// empty account or currency is 0), for the row `r` ("NEW", "OLD" or a
// table's name).
QString accountOf(const QString &r)
{
    return QStringLiteral("CAST(IFNULL(%1.\"Schet\", 0) AS INTEGER)").arg(r);
}

QString currencyOf(const QString &r)
{
    return QStringLiteral("CAST(IFNULL(%1.\"Valuta\", 0) AS INTEGER)").arg(r);
}

// The first seven bytes of the date as text, as a reader of the column's
// text sees them.
QString monthOf(const QString &r)
{
    return QStringLiteral("CASE WHEN length(CAST(%1.\"DATE_M\" AS BLOB)) >= 7 THEN "
                          "CAST(substr(CAST(%1.\"DATE_M\" AS BLOB), 1, 7) AS TEXT) ELSE '' END")
        .arg(r);
}

// The journal's rate: the stored one, 1 when it is not above 0.
QString rateOf(const QString &r)
{
    return QStringLiteral("CASE WHEN CAST(IFNULL(%1.\"Curs\", 0) AS REAL) > 0 THEN CAST(%1.\"Curs\" AS "
                          "REAL) ELSE 1.0 END")
        .arg(r);
}

QString actualOf(const QString &r)
{
    // The balances' rule (countsInBalance): planned only when marked 1.
    return QStringLiteral("(IFNULL(%1.\"PLAN_IND\", 0) <> 1)").arg(r);
}

QString oddOf(const QString &r)
{
    return QStringLiteral("CASE WHEN %1.\"DATE_M\" IS NULL THEN 0 WHEN typeof(%1.\"DATE_M\") = 'text' AND "
                          "%1.\"DATE_M\" GLOB "
                          "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]*' "
                          "AND substr(%1.\"DATE_M\", 9, 2) >= '01' THEN 0 ELSE 1 END")
        .arg(r);
}

// 0, 1 or 2 as RowSide numbers them, by the journal's own conditions.
QString sideOf(const QString &r)
{
    return QStringLiteral("CASE WHEN %1 THEN %2 WHEN %3 THEN %4 ELSE %5 END")
        .arg(sideCondition(RowSide::Expense, r))
        .arg(int(RowSide::Expense))
        .arg(sideCondition(RowSide::Income, r))
        .arg(int(RowSide::Income))
        .arg(int(RowSide::Neither));
}

QString amountOf(const QString &r, const char *field)
{
    return QStringLiteral("CAST(IFNULL(%1.\"%2\", 0) AS REAL)").arg(r, QLatin1String(field));
}

// Kopecks of the amount in the base currency as the journal rounds it:
// floor(amount * rate * 100 + 0.5), in the same double steps.
QString centsOf(const QString &r, const char *field)
{
    const QString scaled = QStringLiteral("((%1 * %2) * 100.0 + 0.5)").arg(amountOf(r, field), rateOf(r));
    return QStringLiteral("(CAST(%1 AS INTEGER) - (%1 < CAST(%1 AS INTEGER)))").arg(scaled);
}

QString keyColumns()
{
    return QStringLiteral("\"Schet\", \"Month\", \"Valuta\", \"Rate\", \"Actual\", \"Odd\", \"Side\"");
}

QString keyValues(const QString &r)
{
    return QStringList{accountOf(r), monthOf(r), currencyOf(r), rateOf(r), actualOf(r), oddOf(r), sideOf(r)}
        .join(QStringLiteral(", "));
}

// Adds the row `r` to its group (sign 1) or takes it out (-1).
QString addRow(const QString &r, int sign)
{
    const QString s = QString::number(sign);
    return QStringLiteral("INSERT INTO \"%1\" (%2, \"Rows\", \"IN\", \"OUT\", \"InCents\", \"OutCents\") "
                          "VALUES (%3, %4, %4 * %5, %4 * %6, %4 * %7, %4 * %8) ON CONFLICT (%2) DO UPDATE "
                          "SET \"Rows\" = \"Rows\" + excluded.\"Rows\", \"IN\" = \"IN\" + excluded.\"IN\", "
                          "\"OUT\" = \"OUT\" + excluded.\"OUT\", \"InCents\" = \"InCents\" + "
                          "excluded.\"InCents\", \"OutCents\" = \"OutCents\" + excluded.\"OutCents\";")
        .arg(tableNameText(), keyColumns(), keyValues(r), s, amountOf(r, "IN"), amountOf(r, "OUT"),
             centsOf(r, "IN"), centsOf(r, "OUT"));
}

// A group left without rows goes, so the table holds what the book holds.
QString dropEmpty(const QString &r)
{
    return QStringLiteral("DELETE FROM \"%1\" WHERE (%2) = (%3) AND \"Rows\" = 0;")
        .arg(tableNameText(), keyColumns(), keyValues(r));
}

// One group of the table, as the triggers key it.
// A date's first seven bytes (none without a date or with a shorter one),
// held in place: a pass makes one for each row. Ordered as the bytes are.
struct MonthBytes {
    std::array<char, 7> bytes{};
    int size = 0;
    MonthBytes() = default;
    explicit MonthBytes(const char *text) : size(7) { std::memcpy(bytes.data(), text, 7); }
    bool operator==(const MonthBytes &other) const
    {
        return size == other.size && std::memcmp(bytes.data(), other.bytes.data(), size_t(size)) == 0;
    }
    bool operator<(const MonthBytes &other) const
    {
        const int order = std::memcmp(bytes.data(), other.bytes.data(), size_t(std::min(size, other.size)));
        return order != 0 ? order < 0 : size < other.size;
    }
    // yyyymm of a month in digits ("yyyy-MM").
    int number() const
    {
        int value = 0;
        for (int i : {0, 1, 2, 3, 5, 6})
            value = value * 10 + (bytes[size_t(i)] - '0');
        return value;
    }
};

struct GroupKey {
    qint64 account = 0;
    MonthBytes month;
    qint64 currency = 0;
    double rate = 1;
    bool actual = true;
    bool odd = false;
    int side = 0;
    bool operator<(const GroupKey &other) const
    {
        return std::tie(account, month, currency, rate, actual, odd, side) <
               std::tie(other.account, other.month, other.currency, other.rate, other.actual, other.odd,
                        other.side);
    }
};

struct GroupSums {
    qint64 rows = 0;
    double in = 0;
    double out = 0;
    qint64 inCents = 0;
    qint64 outCents = 0;
    GroupSums &operator+=(const GroupSums &other)
    {
        rows += other.rows;
        in += other.in;
        out += other.out;
        inCents += other.inCents;
        outCents += other.outCents;
        return *this;
    }
};

// Kopecks as the triggers count them; false past what a count of kopecks
// can hold exactly.
bool centsOf(double amount, double rate, qint64 &cents)
{
    const double scaled = std::floor((amount * rate) * 100.0 + 0.5);
    if (!(std::fabs(scaled) < 1e15))
        return false;
    cents = qint64(scaled);
    return true;
}

// Whether the first bytes of `text` are as `pattern` has them: its '0's any
// digit, every other byte itself.
bool shapedAs(const char *text, int bytes, const char *pattern, int length)
{
    if (bytes < length)
        return false;
    for (int i = 0; i < length; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '0' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

bool regularDate(const char *text, int bytes)
{
    // "yyyy-MM-dd hh:mm:ss", a day from 01, anything after it.
    return shapedAs(text, bytes, "0000-00-00 00:00:00", 19) && (text[8] != '0' || text[9] != '0');
}

// Operations counted by day and account ((yyyymmdd, 0 or -1) first).
using DayCounts = std::map<std::pair<qint64, qint64>, qint64>;

// The day of a date column as the days' table keeps it (see dayOf): a text
// starting "yyyy-MM-dd" in digits is that day, no date 0, anything else -1.
qint64 dayKey(int type, const char *text, int bytes)
{
    if (type == SQLITE_NULL)
        return 0;
    if (type != SQLITE_TEXT || !shapedAs(text, bytes, "0000-00-00", 10))
        return -1;
    const auto number = [text](int from, int length) {
        qint64 value = 0;
        for (int i = from; i < from + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    return number(0, 4) * 10'000 + number(5, 2) * 100 + number(8, 2);
}

// Counts the rows of a pass into `days` (none: counts nothing); the rows of
// one account and day come together, and are counted as one run.
class DayRuns {
public:
    explicit DayRuns(DayCounts *days) : m_days(days) {}
    ~DayRuns() { finish(); }
    void add(sqlite3_stmt *h, qint64 account)
    {
        if (!m_days)
            return;
        const std::pair<qint64, qint64> day{dayKey(sqlite3_column_type(h, 1),
                                                   reinterpret_cast<const char *>(sqlite3_column_text(h, 1)),
                                                   sqlite3_column_bytes(h, 1)),
                                            account};
        if (m_rows > 0 && day != m_day)
            finish();
        m_day = day;
        ++m_rows;
    }
    void finish()
    {
        if (m_days && m_rows > 0)
            (*m_days)[m_day] += std::exchange(m_rows, 0);
    }

private:
    DayCounts *m_days;
    std::pair<qint64, qint64> m_day{0, 0};
    qint64 m_rows = 0;
};

// Rows read between two reports of a long pass.
constexpr qint64 RowsPerReport = 1 << 16;

// A row's columns as a pass reads them: a statement's row, or the values
// the engine hands a function of ours (the same calls, without the row
// made for the caller).
struct StatementColumns {
    sqlite3_stmt *h;
    int type(int i) const { return sqlite3_column_type(h, i); }
    const char *text(int i) const { return reinterpret_cast<const char *>(sqlite3_column_text(h, i)); }
    int bytes(int i) const { return sqlite3_column_bytes(h, i); }
    qint64 int64(int i) const { return sqlite3_column_int64(h, i); }
    double real(int i) const { return sqlite3_column_double(h, i); }
};
struct ValueColumns {
    sqlite3_value **v;
    int type(int i) const { return sqlite3_value_type(v[i]); }
    const char *text(int i) const { return reinterpret_cast<const char *>(sqlite3_value_text(v[i])); }
    int bytes(int i) const { return sqlite3_value_bytes(v[i]); }
    qint64 int64(int i) const { return sqlite3_value_int64(v[i]); }
    double real(int i) const { return sqlite3_value_double(v[i]); }
};

// The side of a row by its "OUT" as the engine compares it (sideOf): no
// value or 0 an income, a number above 0, a text or a blob (above every
// number) an expense, a number below 0 neither.
template <class Columns> int sideOfOut(const Columns &row, int column)
{
    switch (row.type(column)) {
    case SQLITE_NULL:
        return int(RowSide::Income);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double out = row.real(column);
        return int(out > 0 ? RowSide::Expense : out == 0 ? RowSide::Income : RowSide::Neither);
    }
    default:
        return int(RowSide::Expense);
    }
}

// The row's group, from the columns a pass reads ("Schet", "DATE_M",
// "Valuta", "PLAN_IND", "IN", "OUT", "Curs", in this order), its side given.
template <class Columns> GroupKey rowKey(const Columns &row, int side)
{
    GroupKey key;
    key.account = row.int64(0);
    // The type before the text: reading the text may convert the value.
    const int dateType = row.type(1);
    const bool dated = dateType != SQLITE_NULL;
    const char *date = row.text(1);
    const int bytes = row.bytes(1);
    if (dated && bytes >= 7)
        key.month = MonthBytes(date);
    key.odd = dated && !(dateType == SQLITE_TEXT && regularDate(date, bytes));
    key.currency = row.int64(2);
    switch (row.type(3)) {
    case SQLITE_INTEGER:
        key.actual = row.int64(3) != 1;
        break;
    case SQLITE_FLOAT:
        key.actual = row.real(3) != 1.0;
        break;
    default:
        key.actual = true; // none, or a text, which never equals a number
        break;
    }
    const double stored = row.real(6);
    key.rate = stored > 0 ? stored : 1.0;
    key.side = side;
    return key;
}

// Which operations a pass reads: a condition (our own text, empty for
// every row) and its parameters.
struct RowRange {
    QString where;
    QVariantMap params;
};

// The rows of one account and month come together: their few groups are
// kept at hand and moved into the pass's groups when the next account or
// month starts.
class RowRuns {
public:
    RowRuns(std::map<GroupKey, GroupSums> &groups, const RowCents &cents) : m_groups(groups), m_cents(cents)
    {
    }
    // False (and every later row passed over) once `cents` refuses an amount.
    bool add(const GroupKey &key, double in, double out)
    {
        if (m_refused)
            return false;
        if (!m_run.empty() &&
            (m_run.front().first.account != key.account || m_run.front().first.month != key.month))
            flush();
        auto entry = std::find_if(m_run.begin(), m_run.end(), [&](const auto &held) {
            return held.first.currency == key.currency && held.first.rate == key.rate &&
                   held.first.actual == key.actual && held.first.odd == key.odd &&
                   held.first.side == key.side;
        });
        const std::optional<qint64> inCents = m_cents(in, key.rate, key.currency);
        const std::optional<qint64> outCents = m_cents(out, key.rate, key.currency);
        if (!inCents || !outCents) {
            m_refused = true;
            return false;
        }
        if (entry == m_run.end())
            entry = m_run.insert(m_run.end(), {key, GroupSums{}});
        GroupSums &sums = entry->second;
        ++sums.rows;
        sums.in += in;
        sums.out += out;
        sums.inCents += *inCents;
        sums.outCents += *outCents;
        return true;
    }
    // The groups at hand moved over; false when an amount was refused.
    bool flush()
    {
        for (const auto &[key, sums] : m_run)
            m_groups[key] += sums;
        m_run.clear();
        return !m_refused;
    }

private:
    std::map<GroupKey, GroupSums> &m_groups;
    const RowCents &m_cents;
    std::vector<std::pair<GroupKey, GroupSums>> m_run;
    bool m_refused = false;
};

// The rows' sums by group, read in the order of the account index: the same
// figures the triggers give row by row, worked out here in one pass, each
// amount's kopecks as `cents` counts them (false when it refuses one). The
// side comes from the engine, by the triggers' own expression.
bool sumRows(db::Database &database, std::map<GroupKey, GroupSums> &groups, const ProgressReport &progress,
             const RowCents &cents, DayCounts *days)
{
    // Only a pass long enough to be seen reports.
    const qint64 total =
        progress ? database.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toLongLong() : 0;
    const bool reports = total > 4 * RowsPerReport;
    const auto report = [&](qint64 done) {
        if (reports)
            progress(int(done / 1000), int(total / 1000));
    };
    report(0);
    qint64 done = 0;
    db::Statement q(database,
                    QStringLiteral("SELECT \"Schet\", \"DATE_M\", \"Valuta\", \"PLAN_IND\", \"IN\", "
                                   "\"OUT\", \"Curs\", %1 FROM \"NOpM\" ORDER BY \"Schet\", \"DATE_M\"")
                        .arg(sideOf(QStringLiteral("\"NOpM\""))));
    sqlite3_stmt *h = q.handle();
    RowRuns runs(groups, cents);
    DayRuns dayRuns(days);
    while (q.step()) {
        const StatementColumns row{h};
        const GroupKey key = rowKey(row, int(row.int64(7)));
        if (++done % RowsPerReport == 0)
            report(done);
        dayRuns.add(h, key.account);
        if (!runs.add(key, row.real(4), row.real(5)))
            return false;
    }
    dayRuns.finish();
    report(total);
    return runs.flush();
}

// The engine's call for each row of a pass of `groupRows` (its first
// argument the pass's runs, bound as a pointer only this program's code can
// give): the row's values are read where the engine holds them, with no row
// made for a caller to step over.
const char *const RowsFunction = "ledgora_group_rows";
const char *const RunsPointer = "ledgora_row_runs";

void groupRowStep(sqlite3_context *context, int arguments, sqlite3_value **values)
{
    auto *runs = static_cast<RowRuns *>(passState(context, values[0], RunsPointer));
    if (!runs || arguments != 8) {
        sqlite3_result_error(context, "ledgora_group_rows: no pass", -1);
        return;
    }
    const ValueColumns row{values + 1};
    runs->add(rowKey(row, sideOfOut(row, 5)), row.real(4), row.real(5));
}

void passDone(sqlite3_context *context)
{
    sqlite3_result_null(context);
}

// The pass of groupRows over the rows `where` keeps (every row when empty).
// The account index holds every column read here, in the order that keeps
// an account's month together.
QString groupPassSql(const QString &where)
{
    return QStringLiteral("SELECT %1(?1, \"Schet\", \"DATE_M\", \"Valuta\", \"PLAN_IND\", \"IN\", \"OUT\", "
                          "\"Curs\") FROM \"NOpM\"%2")
        .arg(QLatin1String(RowsFunction), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

// The rows of `range` by group as sumRows counts them, the rows handed to
// the pass by the engine itself.
bool groupRows(db::Database &database, std::map<GroupKey, GroupSums> &groups, const RowCents &cents,
               const RowRange &range)
{
    ensurePassFunction(database, RowsFunction, 8, groupRowStep);
    db::Statement q(database, groupPassSql(range.where));
    q.bindAll(range.params);
    RowRuns runs(groups, cents);
    sqlite3_bind_pointer(q.handle(), 1, &runs, RunsPointer, nullptr);
    while (q.step()) {
    }
    return runs.flush();
}

// Rows from `halfway` on in the account index's order (their account and
// date compare as at least its account and month).
const char *const LaterHalf = "(\"Schet\", \"DATE_M\") >= (:Account, :Month)";

// The whole book by group as groupRows counts it, the later half read on a
// side connection meanwhile. Nothing when no side read could run.
std::optional<bool> groupRowsInHalves(db::Database &database, std::map<GroupKey, GroupSums> &groups,
                                      const RowCents &cents, const RowsHalfway &halfway)
{
    std::map<GroupKey, GroupSums> later;
    bool laterTaken = false;
    db::SideRead side(database, [&](sqlite3 *connection) {
        if (!makePassFunction(connection, RowsFunction, 8, groupRowStep))
            return false;
        db::SideStatement pass(connection, groupPassSql(QLatin1String(LaterHalf)));
        sqlite3_stmt *h = pass.handle();
        RowRuns runs(later, cents);
        if (!h || sqlite3_bind_pointer(h, 1, &runs, RunsPointer, nullptr) != SQLITE_OK ||
            sqlite3_bind_int64(h, sqlite3_bind_parameter_index(h, ":Account"), halfway.account) != SQLITE_OK)
            return false;
        const QByteArray month = halfway.month.toUtf8();
        sqlite3_bind_text(h, sqlite3_bind_parameter_index(h, ":Month"), month.constData(), int(month.size()),
                          SQLITE_STATIC);
        while (pass.step()) {
        }
        laterTaken = runs.flush();
        return pass.done();
    });
    if (!side.started())
        return std::nullopt;
    // The rows before it, and those the comparison cannot place (no account,
    // or the halfway account without a date), each a range of the account
    // index.
    const QString account = QStringLiteral("Account");
    const RowRange earlier[] = {
        {QStringLiteral("(\"Schet\", \"DATE_M\") < (:Account, :Month)"),
         {{account, halfway.account}, {QStringLiteral("Month"), halfway.month}}},
        {QStringLiteral("\"Schet\" IS NULL"), {}},
        {QStringLiteral("\"Schet\" = :Account AND \"DATE_M\" IS NULL"), {{account, halfway.account}}}};
    bool taken = true;
    for (const RowRange &range : earlier)
        taken = taken && groupRows(database, groups, cents, range);
    if (!side.finish()) {
        groups.clear();
        return std::nullopt;
    }
    for (const auto &[key, sums] : later)
        groups[key] += sums;
    return taken && laterTaken;
}

void createUpdateTrigger(db::Database &database)
{
    const QString fields =
        QStringLiteral("\"Schet\", \"DATE_M\", \"Valuta\", \"Curs\", \"PLAN_IND\", \"IN\", \"OUT\"");
    database.exec(QStringLiteral("CREATE TRIGGER \"%1\" AFTER UPDATE OF %2 ON \"NOpM\" BEGIN %3 %4 %5 END")
                      .arg(QLatin1String(Triggers[2]), fields, addRow(QStringLiteral("OLD"), -1),
                           dropEmpty(QStringLiteral("OLD")), addRow(QStringLiteral("NEW"), 1)));
}

// The operations counted by account and day, kept beside the sums: a
// journal sorted by its days learns where each day begins from a few
// thousand of these instead of every operation's date.
QString daysTableText()
{
    return QStringLiteral("ledgora_operation_days");
}
const char *const DayTriggers[] = {"ledgora_operation_days_added", "ledgora_operation_days_removed",
                                   "ledgora_operation_days_changed"};

// The day of the row's date as yyyymmdd when its text starts "yyyy-MM-dd" in
// digits (then its first ten bytes are that day's, as the journal reads
// them), 0 without a date, -1 for any other value.
QString dayOf(const QString &r)
{
    return QStringLiteral("CASE WHEN %1.\"DATE_M\" IS NULL THEN 0 WHEN typeof(%1.\"DATE_M\") = 'text' AND "
                          "%1.\"DATE_M\" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN "
                          "CAST(substr(%1.\"DATE_M\", 1, 4) || substr(%1.\"DATE_M\", 6, 2) || "
                          "substr(%1.\"DATE_M\", 9, 2) AS INTEGER) ELSE -1 END")
        .arg(r);
}

// Counts the row `r` in its account's day (sign 1) or out of it (-1); a day
// left without rows goes.
QString countDay(const QString &r, int sign)
{
    QString sql = QStringLiteral("INSERT INTO \"%1\" (\"Day\", \"Schet\", \"Rows\") VALUES (%2, %3, %4) "
                                 "ON CONFLICT (\"Day\", \"Schet\") DO UPDATE SET \"Rows\" = \"Rows\" + "
                                 "excluded.\"Rows\";")
                      .arg(daysTableText(), dayOf(r), accountOf(r), QString::number(sign));
    if (sign < 0)
        sql += QStringLiteral(" DELETE FROM \"%1\" WHERE \"Day\" = %2 AND \"Schet\" = %3 AND \"Rows\" = 0;")
                   .arg(daysTableText(), dayOf(r), accountOf(r));
    return sql;
}

// The days' table, filled from the operations, and its triggers. A table
// with row ids like the sums, its key in an index of its own.
// Counted from the operations by the engine, or given as `counts` (counted
// in the sums' own pass over the operations).
void createDays(db::Database &database, const DayCounts *counts = nullptr)
{
    database.exec(QStringLiteral("CREATE TABLE \"%1\" (\"Day\" INTEGER NOT NULL, \"Schet\" INTEGER NOT "
                                 "NULL, \"Rows\" INTEGER NOT NULL)")
                      .arg(daysTableText()));
    if (counts) {
        db::Statement insert(database, QStringLiteral("INSERT INTO \"%1\" (\"Day\", \"Schet\", \"Rows\") "
                                                      "VALUES (?, ?, ?)")
                                           .arg(daysTableText()));
        sqlite3_stmt *h = insert.handle();
        for (const auto &[key, rows] : *counts) {
            insert.reset();
            sqlite3_bind_int64(h, 1, key.first);
            sqlite3_bind_int64(h, 2, key.second);
            sqlite3_bind_int64(h, 3, rows);
            insert.step();
        }
    } else {
        database.exec(QStringLiteral("INSERT INTO \"%1\" (\"Day\", \"Schet\", \"Rows\") SELECT %2, %3, "
                                     "COUNT(*) FROM \"NOpM\" GROUP BY 1, 2")
                          .arg(daysTableText(), dayOf(QStringLiteral("\"NOpM\"")),
                               accountOf(QStringLiteral("\"NOpM\""))));
    }
    database.exec(
        QStringLiteral("CREATE UNIQUE INDEX \"%1_key\" ON \"%1\" (\"Day\", \"Schet\")").arg(daysTableText()));
    database.exec(QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON \"NOpM\" BEGIN %2 END")
                      .arg(QLatin1String(DayTriggers[0]), countDay(QStringLiteral("NEW"), 1)));
    database.exec(QStringLiteral("CREATE TRIGGER \"%1\" AFTER DELETE ON \"NOpM\" BEGIN %2 END")
                      .arg(QLatin1String(DayTriggers[1]), countDay(QStringLiteral("OLD"), -1)));
    // A save writes every field: only a row whose account or day changed
    // moves between the counts.
    database.exec(QStringLiteral("CREATE TRIGGER \"%1\" AFTER UPDATE OF \"Schet\", \"DATE_M\" ON \"NOpM\" "
                                 "WHEN %2 <> %3 OR %4 <> %5 BEGIN %6 %7 END")
                      .arg(QLatin1String(DayTriggers[2]), dayOf(QStringLiteral("OLD")),
                           dayOf(QStringLiteral("NEW")), accountOf(QStringLiteral("OLD")),
                           accountOf(QStringLiteral("NEW")), countDay(QStringLiteral("OLD"), -1),
                           countDay(QStringLiteral("NEW"), 1)));
}

void create(db::Database &database, const ProgressReport &progress)
{
    std::map<GroupKey, GroupSums> groups;
    // A book with amounts past any sense keeps to the row-by-row sums.
    const auto stored = [](double amount, double rate, qint64) -> std::optional<qint64> {
        qint64 cents = 0;
        return centsOf(amount, rate, cents) ? std::optional<qint64>(cents) : std::nullopt;
    };
    DayCounts days;
    if (!sumRows(database, groups, progress, stored, &days)) {
        createDays(database); // no sums, the days all the same
        return;
    }
    createDays(database, &days);
    database.exec(
        QStringLiteral("CREATE TABLE \"%1\" (\"Schet\" INTEGER NOT NULL, \"Month\" TEXT NOT NULL, "
                       "\"Valuta\" INTEGER NOT NULL, \"Rate\" REAL NOT NULL, \"Actual\" INTEGER NOT "
                       "NULL, \"Odd\" INTEGER NOT NULL, \"Side\" INTEGER NOT NULL, \"Rows\" INTEGER NOT "
                       "NULL, \"IN\" REAL NOT NULL, \"OUT\" REAL NOT NULL, \"InCents\" INTEGER NOT NULL, "
                       "\"OutCents\" INTEGER NOT NULL)")
            .arg(tableNameText()));
    {
        db::Statement insert(database,
                             QStringLiteral("INSERT INTO \"%1\" (%2, \"Rows\", \"IN\", \"OUT\", "
                                            "\"InCents\", \"OutCents\") VALUES (?, ?, ?, ?, ?, ?, ?, "
                                            "?, ?, ?, ?, ?)")
                                 .arg(tableNameText(), keyColumns()));
        sqlite3_stmt *h = insert.handle();
        for (const auto &[key, sums] : groups) {
            insert.reset();
            sqlite3_bind_int64(h, 1, key.account);
            // The month's bytes as text, as the triggers store them.
            sqlite3_bind_text(h, 2, key.month.bytes.data(), key.month.size, SQLITE_TRANSIENT);
            sqlite3_bind_int64(h, 3, key.currency);
            sqlite3_bind_double(h, 4, key.rate);
            sqlite3_bind_int(h, 5, key.actual ? 1 : 0);
            sqlite3_bind_int(h, 6, key.odd ? 1 : 0);
            sqlite3_bind_int(h, 7, key.side);
            sqlite3_bind_int64(h, 8, sums.rows);
            sqlite3_bind_double(h, 9, sums.in);
            sqlite3_bind_double(h, 10, sums.out);
            sqlite3_bind_int64(h, 11, sums.inCents);
            sqlite3_bind_int64(h, 12, sums.outCents);
            insert.step();
        }
    }
    // A table with row ids like every other: tools that read a file's
    // tables in the order of their rows read this one too.
    database.exec(
        QStringLiteral("CREATE UNIQUE INDEX \"%1_key\" ON \"%1\" (%2)").arg(tableNameText(), keyColumns()));
    database.exec(QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON \"NOpM\" BEGIN %2 END")
                      .arg(QLatin1String(Triggers[0]), addRow(QStringLiteral("NEW"), 1)));
    database.exec(QStringLiteral("CREATE TRIGGER \"%1\" AFTER DELETE ON \"NOpM\" BEGIN %2 %3 END")
                      .arg(QLatin1String(Triggers[1]), addRow(QStringLiteral("OLD"), -1),
                           dropEmpty(QStringLiteral("OLD"))));
    createUpdateTrigger(database);
}

} // namespace

void ensurePassFunction(db::Database &database, const char *name, int arguments, PassStep step)
{
    db::Statement known(database,
                        QStringLiteral("SELECT 1 FROM pragma_function_list WHERE name = ? AND narg = ?"));
    known.bind(1, QString::fromLatin1(name));
    known.bind(2, arguments);
    if (known.step())
        return;
    if (!makePassFunction(database.handle(), name, arguments, step))
        throw db::DbError(QString::fromUtf8(sqlite3_errmsg(database.handle())));
}

bool makePassFunction(sqlite3 *connection, const char *name, int arguments, PassStep step)
{
    return sqlite3_create_function_v2(connection, name, arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                      nullptr, step, passDone, nullptr) == SQLITE_OK;
}

void *passState(sqlite3_context *context, sqlite3_value *first, const char *pointerType)
{
    auto **slot = static_cast<void **>(sqlite3_aggregate_context(context, sizeof(void *)));
    if (slot && !*slot)
        *slot = sqlite3_value_pointer(first, pointerType);
    return slot ? *slot : nullptr;
}

std::optional<std::vector<RowGroup>> groupOperations(db::Database &database, const RowCents &cents,
                                                     std::optional<std::pair<qint64, QDate>> accountMonth,
                                                     const std::optional<RowsHalfway> &halfway)
{
    RowRange range;
    if (accountMonth) {
        // Through the account index: the account's rows dated in the month.
        const auto &[account, month] = *accountMonth;
        range.where = QStringLiteral("%1 AND \"DATE_M\" >= :From AND \"DATE_M\" < :To")
                          .arg(account == 0 ? QStringLiteral("(\"Schet\" IS NULL OR \"Schet\" = 0)")
                                            : QStringLiteral("\"Schet\" = :Account"));
        if (account != 0)
            range.params.insert(QStringLiteral("Account"), account);
        const QDate first(month.year(), month.month(), 1);
        range.params.insert(QStringLiteral("From"), QDateTime(first, QTime(0, 0)));
        range.params.insert(QStringLiteral("To"), QDateTime(first.addMonths(1), QTime(0, 0)));
    }
    std::map<GroupKey, GroupSums> groups;
    const std::optional<bool> inHalves =
        halfway && !accountMonth ? groupRowsInHalves(database, groups, cents, *halfway) : std::nullopt;
    if (inHalves ? !*inHalves : !groupRows(database, groups, cents, range))
        return std::nullopt;
    std::vector<RowGroup> found;
    found.reserve(groups.size());
    for (const auto &[key, sums] : groups) {
        // Only a regular date's month says which whole months hold it.
        const int month = key.odd || key.month.size != 7 ? -1 : key.month.number();
        found.push_back({key.account, key.currency, key.rate, month, key.odd, RowSide(key.side), key.actual,
                         sums.rows, sums.inCents, sums.outCents});
    }
    return found;
}

QString OperationSums::tableName()
{
    return tableNameText();
}

QString sideCondition(RowSide side, const QString &row)
{
    const QString out = row.isEmpty() ? QStringLiteral("\"OUT\"") : row + QStringLiteral(".\"OUT\"");
    switch (side) {
    case RowSide::Income:
        return QStringLiteral("(%1 IS NULL OR %1 = 0)").arg(out);
    case RowSide::Expense:
        return QStringLiteral("(%1 > 0)").arg(out);
    case RowSide::Neither:
        break;
    }
    return QStringLiteral("(NOT %1 AND %2 IS NOT 1)")
        .arg(sideCondition(RowSide::Income, row), sideCondition(RowSide::Expense, row));
}

QString rowCentsSql(const QString &row, const char *field)
{
    return centsOf(row, field);
}

QString plannedCondition()
{
    return QStringLiteral("(\"PLAN_IND\" = 1)");
}

QString checkedOnly(const QString &condition)
{
    return QLatin1Char('+') + condition;
}

bool projectWeighed(const QString &fromWhere)
{
    // The lists the filter writes (db::idInList), in parentheses of their own.
    return fromWhere.contains(QLatin1String("(+\"Schet\" IN (")) ||
           fromWhere.contains(QLatin1String("(+\"SysTag1\" IN ("));
}

bool actualDatesRegular(db::Database &database)
{
    if (!OperationSums::present(database))
        return false;
    db::Statement q(database, QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\" WHERE \"Actual\" <> 0 AND "
                                             "\"Rows\" <> 0 AND (\"Odd\" <> 0 OR \"Month\" = ''))")
                                  .arg(tableNameText()));
    return q.step() && q.int64(0) == 0;
}

std::optional<std::vector<AccountMoves>> actualMovesBefore(db::Database &database, const QDateTime &moment)
{
    if (!actualDatesRegular(database))
        return std::nullopt;
    const QDate day = moment.date();
    const QDateTime monthStart(QDate(day.year(), day.month(), 1), QTime(0, 0));
    std::map<std::pair<qint64, int>, std::pair<double, double>> sums;
    // Read straight through the table: its key's index holds neither amount
    // and cannot bound the months, and walked it costs a lookup of each of
    // the tens of thousands of rows.
    db::Statement months(database,
                         QStringLiteral("SELECT \"Schet\", \"Valuta\", TOTAL(\"IN\"), TOTAL(\"OUT\") "
                                        "FROM \"%1\" NOT INDEXED WHERE \"Actual\" <> 0 AND \"Month\" < ? "
                                        "GROUP BY \"Schet\", \"Valuta\"")
                             .arg(tableNameText()));
    months.bind(1, moment.toString(QStringLiteral("yyyy-MM")));
    while (months.step()) {
        auto &entry = sums[{months.int64(0), int(months.int64(1))}];
        entry.first += months.real(2);
        entry.second += months.real(3);
    }
    db::Statement rest(database,
                       QStringLiteral("SELECT %1, %2, TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") FROM \"NOpM\" N "
                                      "WHERE %3 AND N.\"DATE_M\" >= :A AND N.\"DATE_M\" < :B GROUP BY 1, 2")
                           .arg(accountOf(QStringLiteral("N")), currencyOf(QStringLiteral("N")),
                                actualOf(QStringLiteral("N"))));
    rest.bind(QStringLiteral("A"), monthStart);
    rest.bind(QStringLiteral("B"), moment);
    while (rest.step()) {
        auto &entry = sums[{rest.int64(0), int(rest.int64(1))}];
        entry.first += rest.real(2);
        entry.second += rest.real(3);
    }
    std::vector<AccountMoves> moves;
    moves.reserve(sums.size());
    for (const auto &[key, entry] : sums)
        moves.push_back({key.first, key.second, entry.first, entry.second});
    return moves;
}

namespace {

// The table and its triggers in the file: how many there are, and how many
// of them know the side (an earlier version's do not).
std::pair<int, int> partsInFile(db::Database &database)
{
    db::Statement q(
        database, QStringLiteral("SELECT COUNT(*), TOTAL(instr(sql, '\"Side\"') > 0) FROM main.sqlite_master "
                                 "WHERE (type = 'table' AND name = ?) OR (type = 'trigger' AND tbl_name = "
                                 "'NOpM' AND name IN (?, ?, ?))"));
    q.bind(1, tableNameText());
    for (int i = 0; i < 3; ++i)
        q.bind(i + 2, QString::fromLatin1(Triggers[i]));
    return q.step() ? std::pair<int, int>(int(q.int64(0)), int(q.real(1))) : std::pair<int, int>(0, 0);
}

// How many of the days' table and its triggers the file holds.
int dayPartsInFile(db::Database &database)
{
    db::Statement q(
        database,
        QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE (type = 'table' AND name = ?) "
                       "OR (type = 'trigger' AND tbl_name = 'NOpM' AND name IN (?, ?, ?))"));
    q.bind(1, daysTableText());
    for (int i = 0; i < 3; ++i)
        q.bind(i + 2, QString::fromLatin1(DayTriggers[i]));
    return q.step() ? int(q.int64(0)) : 0;
}

void dropDays(db::Database &database)
{
    for (const char *trigger : DayTriggers)
        database.exec(QStringLiteral("DROP TRIGGER IF EXISTS main.\"%1\"").arg(QLatin1String(trigger)));
    database.exec(QStringLiteral("DROP TABLE IF EXISTS main.\"%1\"").arg(daysTableText()));
}

} // namespace

bool OperationSums::present(db::Database &database)
{
    return partsInFile(database) == std::pair<int, int>(4, 4);
}

QString OperationSums::daysTableName()
{
    return daysTableText();
}

bool OperationSums::daysPresent(db::Database &database)
{
    return dayPartsInFile(database) == 4;
}

bool OperationSums::outdated(db::Database &database)
{
    const auto [parts, current] = partsInFile(database);
    return parts > current;
}

bool OperationSums::unfollowUpdates(db::Database &database)
{
    const bool kept =
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'trigger' "
                                   "AND tbl_name = 'NOpM' AND name = ?"),
                    {QLatin1String(Triggers[2])})
            .toInt() > 0;
    if (kept)
        database.exec(QStringLiteral("DROP TRIGGER main.\"%1\"").arg(QLatin1String(Triggers[2])));
    return kept;
}

void OperationSums::followUpdates(db::Database &database)
{
    createUpdateTrigger(database);
}

void OperationSums::drop(db::Database &database)
{
    db::Transaction transaction(database);
    for (const char *trigger : Triggers)
        database.exec(QStringLiteral("DROP TRIGGER IF EXISTS main.\"%1\"").arg(QLatin1String(trigger)));
    database.exec(QStringLiteral("DROP TABLE IF EXISTS main.\"%1\"").arg(tableNameText()));
    dropDays(database);
    transaction.commit();
}

void OperationSums::ensure(db::Database &database, const ProgressReport &progress)
{
    const bool sums = present(database);
    if (!database.tableExists(QStringLiteral("NOpM")) || (sums && daysPresent(database)))
        return;
    // An operations table of an old layout (a repair may come before the
    // upgrade) gets its sums once the upgrade has given it these fields.
    QStringList fields;
    for (const db::ColumnInfo &column : database.columns(QStringLiteral("NOpM")))
        fields << column.name;
    for (const char *field : {"Schet", "DATE_M", "Valuta", "Curs", "PLAN_IND", "IN", "OUT"}) {
        if (!fields.contains(QLatin1String(field), Qt::CaseInsensitive))
            return;
    }
    // Whatever part is there may be behind the operations: all of it anew;
    // sums in place (a file of the version before the days) keep theirs.
    db::Transaction transaction(database);
    if (!sums) {
        drop(database);
        create(database, progress); // the days counted in the same pass
    } else {
        dropDays(database);
        createDays(database);
    }
    transaction.commit();
}

bool OperationSums::agrees(db::Database &database)
{
    return database
               .scalar(
                   QStringLiteral("SELECT (SELECT COUNT(*) FROM \"NOpM\") = (SELECT IFNULL(SUM(\"Rows\"), 0) "
                                  "FROM \"%1\")")
                       .arg(tableNameText()))
               .toInt() == 1;
}

void OperationSums::rebuild(db::Database &database)
{
    db::Transaction transaction(database);
    drop(database);
    ensure(database);
    transaction.commit();
}

std::optional<qint64> operationsAbout(db::Database &database, const QList<qint64> &accounts,
                                      const QDate &from, const QDate &to)
{
    if (!OperationSums::present(database))
        return std::nullopt;
    QStringList where{QStringLiteral("1 = 1")};
    if (!accounts.isEmpty())
        where << db::idInList(QStringLiteral("Schet"), accounts);
    QVariantList values;
    // The month is kept as the text the operation's moment begins with.
    if (from.isValid()) {
        where << QStringLiteral("\"Month\" >= ?");
        values << from.toString(QStringLiteral("yyyy-MM"));
    }
    if (to.isValid()) {
        where << QStringLiteral("\"Month\" <= ?");
        values << to.toString(QStringLiteral("yyyy-MM"));
    }
    // One pass over the sums (a few rows per account and month) costs less
    // than looking up each row the key's index names.
    const QString sql =
        QStringLiteral("SELECT TOTAL(\"Rows\") FROM \"%1\" NOT INDEXED WHERE ").arg(tableNameText()) +
        where.join(QStringLiteral(" AND "));
    return qint64(database.scalar(sql, values).toDouble());
}

std::optional<JournalScope> journalScope(const QString &fromWhere, const QVariantMap &params)
{
    // The journal's filter as the main window builds it: the income, the
    // expense or the planning tab's rows, a period, and the accounts of a
    // subtree when one is chosen; the row kept after a write.
    static const QRegularExpression shape(
        QStringLiteral("^FROM \"NOpM\" WHERE \\((?:(?<income>%1) AND |(?<expense>%2) AND |(?<planned>%3) "
                       "AND )?\\((?:(?<both>\"DATE_M\" >= :PeriodStart AND \"DATE_M\" < "
                       ":PeriodEnd)|(?<start>\"DATE_M\" >= :PeriodStart)|(?<end>\"DATE_M\" < "
                       ":PeriodEnd)|(\"DATE_M\" IS NOT NULL))\\)(?: AND \\(\"Schet\" IN "
                       "\\((?<accounts>[0-9]+(?:,[0-9]+)*)\\)\\))?\\)(?<kept> OR rowid = :pinned_row)?$")
            .arg(QRegularExpression::escape(sideCondition(RowSide::Income)),
                 QRegularExpression::escape(sideCondition(RowSide::Expense)),
                 QRegularExpression::escape(plannedCondition())));
    const QRegularExpressionMatch match = shape.match(fromWhere);
    if (!match.hasMatch())
        return std::nullopt;
    JournalScope scope;
    if (match.capturedLength(u"income") > 0)
        scope.side = RowSide::Income;
    else if (match.capturedLength(u"expense") > 0)
        scope.side = RowSide::Expense;
    scope.planned = match.capturedLength(u"planned") > 0;
    const bool both = match.capturedLength(u"both") > 0;
    QStringList names;
    if (both || match.capturedLength(u"start") > 0) {
        const QVariant start = params.value(QStringLiteral("PeriodStart"));
        if (start.typeId() != QMetaType::QDateTime || !start.toDateTime().isValid())
            return std::nullopt;
        scope.start = start.toDateTime();
        names << QStringLiteral("PeriodStart");
    }
    if (both || match.capturedLength(u"end") > 0) {
        const QVariant end = params.value(QStringLiteral("PeriodEnd"));
        if (end.typeId() != QMetaType::QDateTime || !end.toDateTime().isValid())
            return std::nullopt;
        scope.end = end.toDateTime();
        names << QStringLiteral("PeriodEnd");
    }
    if (match.capturedLength(u"accounts") > 0) {
        scope.everyAccount = false;
        for (const QString &id : match.captured(u"accounts").split(QLatin1Char(','))) {
            bool ok = false;
            const qint64 account = id.toLongLong(&ok);
            // Rows of no account read as account 0 in the sums.
            if (!ok || account <= 0)
                return std::nullopt;
            scope.accounts.append(account);
        }
    }
    if (match.capturedLength(u"kept") > 0) {
        const QVariant kept = params.value(QStringLiteral("pinned_row"));
        bool ok = false;
        scope.keptRow = kept.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        names << QStringLiteral("pinned_row");
    }
    // Parameters the shape does not know would mean another filter.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!names.contains(it.key()))
            return std::nullopt;
    }
    const QString where = QStringLiteral("FROM \"NOpM\" WHERE ");
    scope.filter = fromWhere.mid(where.size());
    if (scope.keptRow)
        scope.filter.chop(QStringLiteral(" OR rowid = :pinned_row").size());
    return scope;
}

std::optional<JournalChoice> journalChoice(const QString &fromWhere, const QVariantMap &params)
{
    // The main window's filter with an article or a client chosen: that
    // condition is its last but for the reminders' (before the row kept
    // after a write).
    static const QRegularExpression shape(
        QStringLiteral("^(?<rest>FROM \"NOpM\" WHERE \\(.*) AND \\((?<field>\"ID_NOP\"|\"CLIENT\") IN "
                       "\\((?<ids>[0-9]+(?:,[0-9]+)*)\\)\\)(?<reminder> AND \\(%1\\))?\\)(?<kept> OR rowid = "
                       ":pinned_row)?$")
            .arg(QRegularExpression::escape(reminderCondition())));
    const QRegularExpressionMatch match = shape.match(fromWhere);
    if (!match.hasMatch())
        return std::nullopt;
    std::optional<JournalScope> scope =
        journalScope(match.captured(u"rest") + QLatin1Char(')') + match.captured(u"kept"), params);
    if (!scope)
        return std::nullopt;
    JournalChoice choice{std::move(*scope),
                         match.captured(u"field").mid(1).chopped(1),
                         {},
                         match.capturedLength(u"reminder") > 0};
    for (const QString &id : match.captured(u"ids").split(QLatin1Char(','))) {
        bool ok = false;
        choice.ids.append(id.toLongLong(&ok));
        if (!ok)
            return std::nullopt;
    }
    return choice;
}

std::optional<std::vector<DayRows>> journalDays(db::Database &database, const JournalScope &scope,
                                                const QVariantMap &params)
{
    // The days count every row of an account whatever its side, mark or
    // time of day.
    if (scope.side || scope.planned || scope.start || scope.end || !OperationSums::daysPresent(database))
        return std::nullopt;
    std::vector<qint64> accounts(scope.accounts.begin(), scope.accounts.end());
    std::sort(accounts.begin(), accounts.end());
    // Read in the table's order, where the rows of a day mostly follow each
    // other (they were filled by day, and a write adds a day's row at the
    // end): added up while the day stays, the days sorted and merged after.
    std::vector<DayRows> days;
    db::Statement q(database,
                    QStringLiteral("SELECT \"Day\", \"Schet\", \"Rows\" FROM \"%1\"").arg(daysTableText()));
    sqlite3_stmt *h = q.handle();
    while (q.step()) {
        const qint64 day = sqlite3_column_int64(h, 0);
        // Rows without a date are in no journal (its filter asks for one).
        if (day == 0 || (!scope.everyAccount &&
                         !std::binary_search(accounts.begin(), accounts.end(), sqlite3_column_int64(h, 1))))
            continue;
        const qint64 rows = sqlite3_column_int64(h, 2);
        if (day < 0 || day > 99'991'231 || rows <= 0)
            return std::nullopt;
        if (days.empty() || days.back().day != int(day))
            days.push_back({int(day), 0});
        days.back().rows += rows;
    }
    std::stable_sort(days.begin(), days.end(),
                     [](const DayRows &a, const DayRows &b) { return a.day < b.day; });
    size_t kept = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        if (kept > 0 && days[kept - 1].day == days[i].day)
            days[kept - 1].rows += days[i].rows;
        else
            days[kept++] = days[i];
    }
    days.resize(kept);
    // The row kept in view after a write, when the filter alone leaves it out.
    if (scope.keptRow) {
        db::Statement kept(database, QStringLiteral("SELECT %1 FROM \"NOpM\" WHERE rowid = :pinned_row AND "
                                                    "(%2) IS NOT 1")
                                         .arg(dayOf(QStringLiteral("\"NOpM\"")), scope.filter));
        kept.bindAll(params);
        if (kept.step()) {
            const qint64 day = kept.int64(0);
            if (day <= 0 || day > 99'991'231)
                return std::nullopt;
            const auto at =
                std::lower_bound(days.begin(), days.end(), int(day),
                                 [](const DayRows &held, int wanted) { return held.day < wanted; });
            if (at != days.end() && at->day == int(day))
                ++at->rows;
            else
                days.insert(at, {int(day), 1});
        }
    }
    return days;
}

} // namespace datastore
