// The journal's footer sums read from the operation sums kept in the file.
#include "DataModule.h"
#include "DisplaySums.h"
#include "OperationSums.h"
#include "OperationTotals.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "SqlText.h"

#include <QHash>
#include <QSet>
#include <algorithm>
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

// The tab's own condition on the rows (a side or the planned ones), with
// " AND " before it; empty for every row.
QString tabCondition(const datastore::JournalScope &scope)
{
    if (scope.side)
        return QStringLiteral(" AND ") + datastore::sideCondition(*scope.side);
    if (scope.planned)
        return QStringLiteral(" AND ") + datastore::plannedCondition();
    return QString();
}

// The scope's accounts and tab as a condition on the operations' rows.
QString rowsCondition(const datastore::JournalScope &scope)
{
    return (scope.everyAccount ? QStringLiteral("1=1")
                               : db::idInList(QStringLiteral("Schet"), scope.accounts)) +
           tabCondition(scope);
}

// The group holds rows of the scope's accounts and tab (its period aside).
bool groupInScope(const datastore::JournalScope &scope, const QSet<qint64> &accounts,
                  const datastore::KeptSumsGroup &group)
{
    return (scope.everyAccount || accounts.contains(group.account)) &&
           (!scope.side || group.side == *scope.side) && (!scope.planned || !group.actual);
}

using datastore::todaysRate;

// Kopecks of the amount at the rate as the journal rounds its base amount
// (RoundDigits to two places), in the very same double steps but without
// the display amounts the footer does not add up here: a walk over a
// hundred thousand rows spent a third of its time on those. Kopecks below
// 10^15 are whole in a double, and the journal's amount times 100 gives
// them back exactly; past that, or not finite, the journal's own rule.
qint64 baseCents(double amount, double rate)
{
    const double scaled = amount * rate * 100.0;
    if (std::fabs(scaled) < 1e15)
        return qint64(std::floor(scaled + 0.5));
    return std::llround(RoundDigits(amount * rate, 2) * 100);
}

// Kopecks of the amount at the rate as the journal shows it in the display
// currency of rate `workRate`; past 10^15 kopecks, the journal's own rule.
qint64 rowCents(double amount, double rate, double workRate)
{
    if (workRate == 1.0)
        return baseCents(amount, rate);
    if (const std::optional<qint64> cents = datastore::displayCents(amount, rate, workRate))
        return *cents;
    return std::llround(datastore::displayAmount(amount, rate, workRate) * 100);
}

// What addRows reads of a row: the currency only at today's rates (a
// column fewer to take out of each of many rows otherwise).
QString amountColumns(bool today)
{
    return today ? QStringLiteral("\"IN\", \"OUT\", \"Curs\", \"Valuta\"")
                 : QStringLiteral("\"IN\", \"OUT\", \"Curs\"");
}

enum class AmountPart { In, Out, Balance };

// The footer's amount columns; a name not among them gets nothing. In
// another display currency than the base one only those shown in it.
std::optional<AmountPart> amountPart(const QString &name, bool display)
{
    static const QHash<QString, AmountPart> base = {
        {QStringLiteral("InRUS"), AmountPart::In},
        {QStringLiteral("OutRus"), AmountPart::Out},
        {QStringLiteral("In_Out_rus"), AmountPart::Balance},
    };
    static const QHash<QString, AmountPart> shown = {
        {QStringLiteral("IN_Currency"), AmountPart::In},
        {QStringLiteral("OUT_Currency"), AmountPart::Out},
        {QStringLiteral("Ballance_Currency"), AmountPart::Balance},
    };
    if (const auto part = shown.constFind(name); part != shown.constEnd())
        return *part;
    const auto part = base.constFind(name);
    return part == base.constEnd() || display ? std::nullopt : std::optional<AmountPart>(*part);
}

// Adds up the journal's kopecks over a scope: the kept groups of its whole
// months where they say exactly what the rows give, the rest row by row
// with the journal's own arithmetic.
class KeptCents {
public:
    KeptCents(TDM &dm, const datastore::JournalScope &scope)
        : m_dm(dm), m_scope(scope), m_period(periodParts(scope)), m_today(dm.JournalAtTodaysRates()),
          m_todays(dm.JournalTodaysRates()), m_workRate(dm.JournalAmountRuleNow().workRate),
          m_accounts(scope.accounts.begin(), scope.accounts.end())
    {
    }

    const Cents &total() const { return m_total; }
    // Adds or takes away the rows another adding up counted.
    void add(const Cents &other)
    {
        m_total.rows += other.rows;
        m_total.in += other.in;
        m_total.out += other.out;
    }
    void subtract(const Cents &other) { add({-other.rows, -other.in, -other.out}); }
    // Rows read one by one, with the journal's own arithmetic. With `ids`,
    // each row's id too, read last (after amountColumns); with `counted`,
    // each row's id and kopecks.
    void addRows(db::Statement &rows, std::vector<qint64> *ids = nullptr,
                 std::vector<std::array<qint64, 3>> *counted = nullptr)
    {
        const int idColumn = rows.columnCount() - 1;
        while (rows.step()) {
            double rate = m_today ? todaysRate(m_todays, rows.int64(3)) : rows.real(2);
            if (rate <= 0)
                rate = 1.0;
            const qint64 in = rowCents(rows.real(0), rate, m_workRate);
            const qint64 out = rowCents(rows.real(1), rate, m_workRate);
            ++m_total.rows;
            m_total.in += in;
            m_total.out += out;
            if (ids)
                ids->push_back(rows.int64(idColumn));
            if (counted)
                counted->push_back({rows.int64(idColumn), in, out});
        }
    }

    // The groups (read in one plain pass after each write; an aggregate of
    // the engine would sort them), added up by account and currency over the
    // whole months. False where a group cannot say.
    bool addGroups(const auto &groups)
    {
        for (const auto &group : groups) {
            if (!groupInScope(m_scope, m_accounts, group))
                continue;
            // An odd date may lie on either side of a month's bound whatever
            // its month reads, and kopecks past 10^15 may not be counted
            // exactly: such accounts are summed row by row.
            if (group.odd || !group.exact)
                return false;
            if (std::llabs(group.inCents) >= 1'000'000'000'000'000 ||
                std::llabs(group.outCents) >= 1'000'000'000'000'000)
                return false;
            if (!inWholeMonths(group.month))
                continue;
            const std::pair<qint64, qint64> pair{group.account, group.currency};
            // At today's rates an account's rows in a currency are rounded at
            // that currency's rate of today: kept kopecks serve only where
            // every row was stored at that very rate.
            if (m_today && group.rate != todaysRate(m_todays, pair.second))
                m_reread.insert(pair);
            Cents &cents = m_byPair[pair];
            cents.rows += group.rows;
            cents.in += group.inCents;
            cents.out += group.outCents;
        }
        return true;
    }

    // The whole months' kopecks, the pairs to read again read row by row.
    // False when those rows are not the ones the groups counted.
    bool addWholeMonths()
    {
        if (!m_period.whole)
            return true;
        for (auto it = m_byPair.constBegin(); it != m_byPair.constEnd(); ++it) {
            if (!m_reread.contains(it.key())) {
                m_total.rows += it->rows;
                m_total.in += it->in;
                m_total.out += it->out;
                continue;
            }
            const qint64 before = m_total.rows;
            db::Statement rows = pairRows(it.key());
            addRows(rows);
            if (m_total.rows - before != it->rows)
                return false;
        }
        return true;
    }

    // The parts of a month at the period's ends, and the row kept in view
    // after a write when the filter alone would leave it out.
    void addEdgesAndKeptRow()
    {
        const QString chosen = rowsCondition(m_scope);
        for (const auto &[from, to] : m_period.edges) {
            db::Statement rows(m_dm.database(),
                               QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\" "
                                              "WHERE %1 AND \"DATE_M\" >= :From AND \"DATE_M\" < :To")
                                   .arg(chosen));
            rows.bind(QStringLiteral("From"), from);
            rows.bind(QStringLiteral("To"), to);
            addRows(rows);
        }
        addKeptRow();
    }

    // Every row of the scope's filter read one by one, where the kept sums
    // do not tell them apart, and the row kept in view.
    void addFilterRows()
    {
        db::Statement rows(
            m_dm.database(),
            QStringLiteral("SELECT %1 FROM \"NOpM\" WHERE %2").arg(amountColumns(m_today), m_scope.filter));
        QVariantMap params = m_dm.Query1->selectParams();
        params.remove(QStringLiteral("pinned_row"));
        rows.bindAll(params);
        addRows(rows);
        addKeptRow();
    }

private:
    // The row kept in view after a write when the filter alone would leave
    // it out.
    void addKeptRow()
    {
        if (!m_scope.keptRow)
            return;
        db::Statement kept(m_dm.database(),
                           QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\" "
                                          "WHERE rowid = :pinned_row AND (%1) IS NOT 1")
                               .arg(m_scope.filter));
        kept.bindAll(m_dm.Query1->selectParams());
        addRows(kept);
    }

    bool inWholeMonths(int month) const
    {
        if (!m_period.whole || month < 0)
            return false;
        if (m_period.wholeFrom && month < monthNumber(*m_period.wholeFrom))
            return false;
        return !m_period.wholeTo || month < monthNumber(*m_period.wholeTo);
    }

    db::Statement pairRows(const std::pair<qint64, qint64> &pair)
    {
        QString bounds = tabCondition(m_scope);
        if (m_period.wholeFrom)
            bounds += QStringLiteral(" AND \"DATE_M\" >= :From");
        if (m_period.wholeTo)
            bounds += QStringLiteral(" AND \"DATE_M\" < :To");
        db::Statement rows(m_dm.database(),
                           QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\" "
                                          "WHERE %1 AND CAST(IFNULL(\"Valuta\", 0) AS INTEGER) = :V%2")
                               .arg(pair.first == 0 ? QStringLiteral("IFNULL(\"Schet\", 0) = 0")
                                                    : QStringLiteral("\"Schet\" = :A"),
                                    bounds));
        if (pair.first != 0)
            rows.bind(QStringLiteral("A"), pair.first);
        rows.bind(QStringLiteral("V"), pair.second);
        if (m_period.wholeFrom)
            rows.bind(QStringLiteral("From"), *m_period.wholeFrom);
        if (m_period.wholeTo)
            rows.bind(QStringLiteral("To"), *m_period.wholeTo);
        return rows;
    }

    TDM &m_dm;
    const datastore::JournalScope &m_scope;
    const PeriodParts m_period;
    const bool m_today;
    const QHash<qint64, double> m_todays;
    const double m_workRate; // the display currency's
    const QSet<qint64> m_accounts;
    QHash<std::pair<qint64, qint64>, Cents> m_byPair;
    QSet<std::pair<qint64, qint64>> m_reread;
    Cents m_total;
};

// The rows of a choice's scope outside the articles or clients chosen: those
// of every other value the field holds in the book, and of none. Read where
// the chosen ones are most of the values, so that these rows are the few:
// the scope's figures come from the kept sums, less these.
class Complement {
public:
    static std::optional<Complement> of(db::Database &database, const datastore::JournalChoice &choice);

    // The rows reading `columns`, the journal's own parameters bound.
    db::Statement rows(db::Database &database, const QString &columns, const QVariantMap &params) const
    {
        db::Statement rows(database, m_sql.arg(columns));
        rows.bindAll(params);
        rows.bindAll(m_values);
        return rows;
    }
    // Those of them among these ids, each with its id first.
    db::Statement rowsOf(db::Database &database, const QString &columns, const QVariantMap &params,
                         const std::vector<qint64> &ids) const
    {
        QStringList listed;
        for (const qint64 id : ids)
            listed << QString::number(id);
        db::Statement rows(database, QStringLiteral("SELECT * FROM (%1) WHERE \"walked\" IN (%2)")
                                         .arg(m_sql.arg(columns + QStringLiteral(", rowid AS \"walked\"")),
                                              listed.join(QLatin1Char(','))));
        rows.bindAll(params);
        rows.bindAll(m_values);
        return rows;
    }

private:
    QString m_sql; // %1: the columns
    QVariantMap m_values;
};

// A book keeps a few hundred articles and a few thousand clients; more
// values than this are not looked for one by one.
constexpr int ComplementValues = 20'000;

// The operations table's own count of writes, without the connection's
// changes of layout (a temporary table made for a reading).
quint64 operationsVersion(db::Database &database)
{
    return database.versionOf({QStringLiteral("NOpM")}) - database.versionOf({});
}

bool indexInFile(db::Database &database, const QString &index)
{
    return database
               .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                       {index})
               .toInt() > 0;
}

std::optional<Complement> Complement::of(db::Database &database, const datastore::JournalChoice &choice)
{
    const bool articles = choice.field == QLatin1String("ID_NOP");
    const QString tree = articles ? QStringLiteral("NOp") : QStringLiteral("NOpClient");
    const QString index = articles ? QStringLiteral("NOpM.ArticleIndex") : QStringLiteral("NOpM.ClientIndex");
    // A choice of fewer than half the items is the few rows itself; without
    // the index each value below would cost a pass over the book.
    if (qint64(choice.ids.size()) * 2 <=
            database.scalar(u"SELECT COUNT(*) FROM "_qs + db::quoteIdentifier(tree)).toLongLong() ||
        !indexInFile(database, index))
        return std::nullopt;
    // Every value the field holds, the next one a seek of the index away
    // (numbers before texts, as the engine orders them).
    const QString field = db::quoteIdentifier(choice.field);
    const QSet<qint64> chosen(choice.ids.begin(), choice.ids.end());
    db::Statement next(database, QStringLiteral("SELECT MIN(%1) FROM \"NOpM\" WHERE %1 > :after").arg(field));
    QVariant value = database.scalar(QStringLiteral("SELECT MIN(%1) FROM \"NOpM\"").arg(field));
    QStringList names;
    Complement complement;
    int present = 0;
    for (; value.isValid(); ++present) {
        if (present > ComplementValues)
            return std::nullopt;
        bool converted = false;
        const double number = value.toDouble(&converted);
        // "IN (5)" takes 5.0 as well; a text or another number is not chosen.
        const bool numeric = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
        if (!(numeric && converted && number == std::floor(number) && chosen.contains(qint64(number)))) {
            const QString name = QStringLiteral("c%1").arg(names.size());
            complement.m_values.insert(name, value);
            names << QLatin1Char(':') + name;
        }
        next.reset();
        next.bind(QStringLiteral("after"), value);
        value = next.step() ? next.value(0) : QVariant();
    }
    if (names.size() * 2 >= present)
        return std::nullopt; // the rows outside would be the many
    const QString kept = choice.scope.keptRow ? QStringLiteral(" AND rowid IS NOT :pinned_row") : QString();
    const QString part = QStringLiteral("SELECT %1 FROM \"NOpM\" WHERE (") + choice.scope.filter +
                         QStringLiteral(") AND ") + field;
    complement.m_sql = part + QStringLiteral(" IS NULL") + kept;
    if (!names.isEmpty())
        complement.m_sql += QStringLiteral(" UNION ALL ") + part + QStringLiteral(" IN (") +
                            names.join(QLatin1Char(',')) + QLatin1Char(')') + kept;
    return complement;
}

} // namespace

bool TDM::JournalTotalsFromSums(const QStringList &fieldNames, std::vector<double> &sums)
{
    // Through another display currency every row's amount is rounded once
    // more: the groups of its own kopecks answer, not the kept ones.
    const bool display = JournalAmountRuleNow().workRate != 1.0;
    for (const QString &name : fieldNames) {
        if (!amountPart(name, display))
            return false;
    }
    std::optional<datastore::JournalScope> scope =
        datastore::journalScope(Query1->fromWhereSql(), Query1->selectParams());
    // An article or a client chosen: the scope's sums less the rows outside,
    // or the walk's own when it read the journal's rows.
    const JournalChoiceWalk *walk = scope ? nullptr : journalChoiceWalk();
    if (walk)
        scope = walk->scope;
    if (!scope || !OperationSumsAgree())
        return false;
    KeptCents cents(*this, *scope);
    if (!walk || !walk->whole) {
        const std::vector<KeptSumsGroup> *groups =
            display ? displaySumsGroups(*scope) : &keptSumsGroups(&*scope);
        if (!groups || !cents.addGroups(*groups) || !cents.addWholeMonths())
            return false;
        cents.addEdgesAndKeptRow();
    }
    if (walk) {
        const Cents walked{walk->rows, walk->inCents, walk->outCents};
        if (walk->whole)
            cents.add(walked);
        else
            cents.subtract(walked);
    }
    // The sums and the journal must see the same rows; where they do not
    // (a write the triggers did not see), the rows are read.
    const Cents &total = cents.total();
    if (total.rows != Query1->recordCount())
        return false;
    sums.clear();
    for (const QString &name : fieldNames) {
        switch (*amountPart(name, display)) {
        case AmountPart::In:
            sums.push_back(double(total.in) / 100);
            break;
        case AmountPart::Out:
            sums.push_back(double(total.out) / 100);
            break;
        case AmountPart::Balance:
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
    const QString fromWhere = Query1->fromWhereSql();
    const QVariantMap params = Query1->selectParams();
    if (const std::optional<datastore::JournalScope> scope = datastore::journalScope(fromWhere, params))
        return keptScopeCount(*scope);
    // An article or a client chosen: the scope's count less the rows
    // outside, or the walk's own when it read the journal's rows.
    const JournalChoiceWalk *walk = journalChoiceWalk();
    if (!walk) {
        // The hits of a search or a project's few rows, counted as their
        // amounts are read.
        if (const JournalHitsRead *hits = journalHitsRead())
            return qint64(hits->rows.size());
        return std::nullopt;
    }
    if (walk->whole)
        return walk->rows;
    const qint64 outside = walk->rows;
    const std::optional<qint64> rows = keptScopeCount(*walk->scope);
    if (!rows)
        return std::nullopt;
    return *rows - outside;
}

std::optional<db::Table::Narrowing> TDM::journalSideNarrowing(const QString &fromWhere,
                                                              const QVariantMap &params)
{
    const std::optional<datastore::JournalScope> scope = datastore::journalScope(fromWhere, params);
    if (!scope || !scope->side || !JournalSideMarks)
        return std::nullopt;
    // The tab's side is the filter's first condition: without it, the
    // filter is the one of every side ("Сводная таблица").
    const QString head = u"FROM \"NOpM\" WHERE ("_qs;
    const QString side = datastore::sideCondition(*scope->side) + u" AND "_qs;
    if (!fromWhere.startsWith(head + side))
        return std::nullopt;
    const QString wider = head + fromWhere.mid(head.size() + side.size());
    const std::optional<datastore::JournalScope> every = datastore::journalScope(wider, params);
    const std::optional<qint64> rows = every && !every->side ? keptScopeCount(*every) : std::nullopt;
    if (!rows)
        return std::nullopt;
    db::Table::Narrowing narrowing{wider, params, *rows, nullptr, {}};
    narrowing.leaveOut = [marks = JournalSideMarks, tab = *scope->side](quint64 order,
                                                                        std::vector<quint64> &places) {
        return marks(tab, order, places);
    };
    return narrowing;
}

std::optional<db::Table::Narrowing> TDM::JournalNarrowing(const QString &fromWhere, const QVariantMap &params)
{
    if (!isConnected() || !Query1 || fromWhere != Query1->fromWhereSql() || params != Query1->selectParams())
        return std::nullopt;
    if (std::optional<db::Table::Narrowing> side = journalSideNarrowing(fromWhere, params))
        return side;
    const JournalChoiceWalk *walk = journalChoiceWalk();
    if (!walk || walk->whole || !walk->outside || walk->key.fromWhere != fromWhere ||
        walk->key.params != params)
        return std::nullopt;
    const std::optional<qint64> rows = keptScopeCount(*walk->scope);
    if (!rows)
        return std::nullopt;
    // The scope's filter as the journal shows it without the choice.
    const QString kept = walk->scope->keptRow ? u" OR rowid = :pinned_row"_qs : QString();
    return db::Table::Narrowing{
        u"FROM \"NOpM\" WHERE "_qs + walk->scope->filter + kept, params, *rows, walk->outside, {}};
}

std::optional<std::vector<datastore::DayRows>> TDM::JournalDaysFromSums()
{
    if (!isConnected() || !Query1)
        return std::nullopt;
    const QVariantMap params = Query1->selectParams();
    const std::optional<datastore::JournalScope> scope =
        datastore::journalScope(Query1->fromWhereSql(), params);
    if (!scope)
        return std::nullopt;
    return datastore::journalDays(database(), *scope, params);
}

const TDM::JournalChoiceWalk *TDM::journalChoiceWalk()
{
    if (!OperationSumsAgree())
        return nullptr;
    const bool today = JournalAtTodaysRates();
    JournalChoiceWalk::Key key{
        Query1->fromWhereSql(),
        Query1->selectParams(),
        database().versionOf({QStringLiteral("NOpM"), QStringLiteral("NOp"), QStringLiteral("NOpClient")}),
        today,
        today ? JournalTodaysRates() : QHash<qint64, double>(),
        JournalAmountRuleNow().workRate};
    auto walk = std::find_if(m_choiceWalks.begin(), m_choiceWalks.end(),
                             [&key](const JournalChoiceWalk &kept) { return kept.key == key; });
    if (walk == m_choiceWalks.end()) {
        // The same choice before a save: its few rows read again.
        walk = std::find_if(m_choiceWalks.begin(), m_choiceWalks.end(),
                            [&](JournalChoiceWalk &kept) { return catchUpChoiceWalk(kept, key); });
    }
    if (walk == m_choiceWalks.end()) {
        constexpr size_t Kept = 4;
        if (m_choiceWalks.size() >= Kept)
            m_choiceWalks.erase(m_choiceWalks.begin());
        m_choiceWalks.push_back(readChoiceWalk(std::move(key)));
        walk = m_choiceWalks.end() - 1;
    }
    return walk->scope ? &*walk : nullptr;
}

TDM::JournalChoiceWalk TDM::readChoiceWalk(JournalChoiceWalk::Key key)
{
    JournalChoiceWalk walk;
    walk.key = std::move(key);
    std::optional<datastore::JournalChoice> choice =
        datastore::journalChoice(walk.key.fromWhere, walk.key.params);
    if (!choice)
        return walk;
    // With the reminders alone, the scope is theirs: its rows are read
    // through their own index (a tenth of the book at most), less the
    // reminders outside the folder.
    if (choice->reminder) {
        if (!indexInFile(database(), QStringLiteral("NOpM.ReminderIndex")))
            return walk;
        choice->scope.filter =
            QStringLiteral("(%1) AND (%2)").arg(choice->scope.filter, datastore::reminderCondition());
    }
    const std::optional<Complement> outside = Complement::of(database(), *choice);
    if (!outside)
        return walk;
    KeptCents beyond(*this, choice->scope);
    // Their ids as well, where they are the rows the journal leaves out of
    // its scope's: a few more bytes a row read anyway. Each row's kopecks are
    // kept beside them to follow a save.
    std::vector<qint64> ids;
    const bool idsWanted = !choice->reminder;
    db::Statement rows = outside->rows(
        database(), amountColumns(walk.key.today) + (idsWanted ? u", rowid"_qs : QString()), walk.key.params);
    beyond.addRows(rows, idsWanted ? &ids : nullptr, idsWanted ? &walk.counted : nullptr);
    if (idsWanted) {
        walk.outside = std::make_shared<const std::vector<qint64>>(std::move(ids));
        walk.followed = operationsVersion(database());
    }
    Cents found = beyond.total();
    if (choice->reminder) {
        KeptCents reminders(*this, choice->scope);
        reminders.addFilterRows();
        reminders.subtract(beyond.total());
        found = reminders.total();
        walk.whole = true;
    }
    walk.rows = found.rows;
    walk.inCents = found.in;
    walk.outCents = found.out;
    walk.scope = std::move(choice->scope);
    return walk;
}

void TDM::followChoiceWalks(const db::ChangeSet &changes)
{
    const QString operations = QStringLiteral("NOpM");
    if (!changes.touches(operations))
        return;
    // Beyond a few hundred rows a walk anew costs no more than reading them.
    constexpr qsizetype FollowedRows = 512;
    const std::optional<QSet<qint64>> rows = changes.rowsOf(operations);
    const std::optional<quint64> before = changes.versionBefore(operations);
    for (JournalChoiceWalk &walk : m_choiceWalks) {
        if (!walk.followed)
            continue;
        if (changes.everything() || !rows || !before ||
            *before - database().versionOf({}) != *walk.followed ||
            qsizetype(walk.written.size()) + rows->size() > FollowedRows) {
            walk.followed.reset();
            continue;
        }
        walk.written.insert(walk.written.end(), rows->begin(), rows->end());
        walk.followed = operationsVersion(database());
    }
}

bool TDM::catchUpChoiceWalk(JournalChoiceWalk &walk, const JournalChoiceWalk::Key &key)
{
    JournalChoiceWalk::Key before = key;
    before.version = walk.key.version;
    if (!walk.followed || !walk.scope || walk.whole || !(walk.key == before) ||
        *walk.followed != operationsVersion(database()))
        return false;
    // The walk reads the operations alone: the filter names the chosen
    // items itself, and the trees' writes since (a save stamps its article)
    // change none of its rows. The operations' writes it followed.
    std::optional<datastore::JournalChoice> choice = datastore::journalChoice(key.fromWhere, key.params);
    std::optional<Complement> outside = choice ? Complement::of(database(), *choice) : std::nullopt;
    if (!outside || choice->reminder) {
        walk.followed.reset();
        return false;
    }
    // The rows written taken out as they were counted, then those the
    // choice leaves outside now counted again.
    std::vector<qint64> &written = walk.written;
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    KeptCents again(*this, *walk.scope);
    std::erase_if(walk.counted, [&](const std::array<qint64, 3> &row) {
        if (!std::binary_search(written.begin(), written.end(), row[0]))
            return false;
        again.subtract({1, row[1], row[2]});
        return true;
    });
    if (!written.empty()) {
        db::Statement rows = outside->rowsOf(database(), amountColumns(key.today), key.params, written);
        again.addRows(rows, nullptr, &walk.counted);
    }
    written.clear();
    std::vector<qint64> ids;
    ids.reserve(walk.counted.size());
    for (const std::array<qint64, 3> &row : walk.counted)
        ids.push_back(row[0]);
    walk.outside = std::make_shared<const std::vector<qint64>>(std::move(ids));
    walk.rows += again.total().rows;
    walk.inCents += again.total().in;
    walk.outCents += again.total().out;
    walk.key.version = key.version;
    return true;
}

std::optional<qint64> TDM::keptScopeCount(const datastore::JournalScope &scope)
{
    if (!OperationSumsAgree())
        return std::nullopt;
    db::Database &db = database();
    const PeriodParts period = periodParts(scope);
    if (!keptSumsWorthReading(scope))
        return std::nullopt;
    const std::optional<qint64> whole = keptWholeMonthRows(scope, true);
    if (!whole)
        return std::nullopt;
    qint64 rows = *whole;
    const QString chosen = rowsCondition(scope);
    for (const auto &[from, to] : period.edges) {
        db::Statement edge(db,
                           QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE %1 AND \"DATE_M\" >= :From "
                                          "AND \"DATE_M\" < :To")
                               .arg(chosen));
        edge.bind(QStringLiteral("From"), from);
        edge.bind(QStringLiteral("To"), to);
        rows += edge.step() ? edge.int64(0) : 0;
    }
    if (scope.keptRow) {
        db::Statement kept(db, QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE rowid = :pinned_row AND "
                                              "(%1) IS NOT 1")
                                   .arg(scope.filter));
        kept.bindAll(Query1->selectParams());
        rows += kept.step() ? kept.int64(0) : 0;
    }
    return rows;
}

const std::vector<TDM::KeptSumsGroup> &TDM::keptSumsGroups(const datastore::JournalScope *scope)
{
    return m_keptSums.groups(database(), scope);
}

void TDM::lendKeptSums()
{
    // A new choice of accounts reads the groups once for the account panel
    // and the journal both (the panel asks first).
    datastore::OperationTotals::keepGroupsFrom(
        this, [this](db::Database &db, const QSet<qint64> *accounts) -> const std::vector<KeptSumsGroup> * {
            if (&db != m_db.get() || (accounts && accounts->isEmpty()))
                return nullptr;
            datastore::JournalScope scope;
            if (accounts) {
                scope.everyAccount = false;
                scope.accounts = QList<qint64>(accounts->begin(), accounts->end());
            }
            return &m_keptSums.groups(db, accounts ? &scope : nullptr);
        });
}

const std::vector<TDM::KeptSumsGroup> *TDM::displaySumsGroups(const datastore::JournalScope &scope)
{
    const bool today = JournalAtTodaysRates();
    const datastore::DisplaySumsCache::Rates rates{JournalAmountRuleNow().workRate, today,
                                                   today ? JournalTodaysRates() : QHash<qint64, double>()};
    // A pass over the book costs more than reading a short journal's rows:
    // made for a journal of many rows, then kept for every other.
    if (!m_displaySums.current(database(), rates)) {
        const std::optional<qint64> rows = keptWholeMonthRows(scope, true);
        if (!rows || *rows < EngineCountRows)
            return nullptr;
    }
    return m_displaySums.groups(database(), rates,
                                m_keptSums.current(database()) ? &m_keptSums.lastRead() : nullptr);
}

std::optional<qint64> TDM::keptWholeMonthRows(const datastore::JournalScope &scope, bool current)
{
    const PeriodParts period = periodParts(scope);
    const int fromMonth = period.wholeFrom ? monthNumber(*period.wholeFrom) : 0;
    const int toMonth = period.wholeTo ? monthNumber(*period.wholeTo) : 0;
    const QSet<qint64> chosen(scope.accounts.begin(), scope.accounts.end());
    qint64 rows = 0;
    for (const KeptSumsGroup &group : current ? keptSumsGroups(&scope) : m_keptSums.lastRead()) {
        if (!groupInScope(scope, chosen, group))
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
    // Groups not held are read, a pass over all of them; the engine counts
    // and sums a short journal for less, and the groups read before tell
    // well enough whether it is one.
    if (m_keptSums.current(database()) || m_keptSums.lastRead().empty())
        return true;
    const std::optional<qint64> before = keptWholeMonthRows(scope, false);
    return before && *before >= EngineCountRows;
}
