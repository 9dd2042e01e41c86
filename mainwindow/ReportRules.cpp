#include "ReportRules.h"
#include "DateTexts.h"

#include "AccountPanelRules.h"
#include "BalanceRule.h"
#include "DataModule.h"
#include "Database.h"
#include "Dataset.h"
#include "Field.h"
#include "GroupingProxyModel.h"
#include "JournalRows.h"
#include "Languageconst.h"
#include "MainFilterRules.h"
#include "OperationSums.h"
#include "Servis.h"
#include "Table.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace reportrules {

namespace {

QString shortDate(const QDate &date)
{
    return ShortDateText(date);
}

// A moment as the number yyyyMMddhhmmss: ordered as the stored texts are,
// and compared without making a text per row.
qint64 dateTimeKey(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return ((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 1000000 + qint64(t.hour()) * 10000 +
           t.minute() * 100 + t.second();
}

} // namespace

Titles LongTitles(const TitleInput &input)
{
    Titles t;
    t.title1 = input.currencyText + QStringLiteral(", ") + tx::lg_CompleteReport() +
               NameBetween(QStringLiteral(" ["), input.familyName, QStringLiteral("]")) + QLatin1Char(' ') +
               tx::lg_Del() + QLatin1Char(' ') + LongDateText(input.today);
    t.dateRange = tx::lg_with() + QLatin1Char(' ') + LongDateText(input.start) + tx::lg_before() +
                  LongDateText(input.end);
    return t;
}

Titles ProjectStatisticsTitles(const TitleInput &input, const QString &tabCurrencyText)
{
    // "от", "с" and "по" come from the text table with a blank on each side:
    // nothing is added around them.
    Titles t;
    t.title1 = tabCurrencyText + QStringLiteral(", ") + tx::lg_TemplateExcetRepFile1Title() +
               NameBetween(QStringLiteral(" ["), input.familyName, QStringLiteral("]")) + tx::lg_Del() +
               LongDateText(input.today);
    t.dateRange = tx::lg_with() + LongDateText(input.start) + tx::lg_MovePo() + LongDateText(input.end);
    return t;
}

Titles ShortTitles(const TitleInput &input)
{
    Titles t;
    t.title1 = input.currencyText + QStringLiteral(", ") + tx::lg_DateTitleRep() + QLatin1Char(' ') +
               LongDateText(input.today) + QStringLiteral(", ") + tx::lg_BetWeenTitleRep() +
               QLatin1Char(' ') + shortDate(input.start) + tx::lg_MovePo() + shortDate(input.end);
    t.dateRange =
        tx::lg_DateRangeTitleRep() + shortDate(input.start) + tx::lg_MovePo() + shortDate(input.end);
    return t;
}

namespace {

// The kopecks of the operation "N"'s income or expense (`field`) at its own
// rate, rounded as the journal rounds the row and as the kept sums count it:
// a report's balances add up with its rows.
QString dealCentsSql(const char *field)
{
    return datastore::rowCentsSql(QStringLiteral("N"), field);
}

// The amount of the operation "N" in the base currency, income less
// expense, under the rule.
QString baseAmountSql(RateRule rule)
{
    if (rule == RateRule::Current)
        return QStringLiteral("(IFNULL(N.\"IN\", 0) - IFNULL(N.\"OUT\", 0)) * M.\"CurCurs\"");
    return QStringLiteral("((%1) - (%2)) / 100.0").arg(dealCentsSql("IN"), dealCentsSql("OUT"));
}

QString accountsOf(db::Database &database, int accountFilterId, const QString &field)
{
    return accountFilterId < 1
               ? QStringLiteral("1=1")
               : mainrules::SubtreeCondition(database, mainrules::TreeKind::Account, field, accountFilterId);
}

double openingRemainders(db::Database &database, int accountFilterId)
{
    db::Statement q(database, QStringLiteral("SELECT TOTAL(S.\"Remainder\" * M.\"CurCurs\") FROM \"Schet\" S "
                                             "JOIN \"Money\" M ON S.\"Remainder_Curr\" = M.\"ID\" WHERE %1")
                                  .arg(accountsOf(database, accountFilterId, QStringLiteral("S.ID"))));
    q.step();
    return q.real(0);
}

// Income and expense of actual operations at their own rates, in kopecks.
struct DealCents {
    double in = 0;
    double out = 0;
};

// Which operations count: those of the filtered accounts that the account
// list holds, and with `knownCurrency` of a currency the currency list holds
// (the reports join both lists), `row` being the operation or kept sums row.
struct DealScope {
    int accountFilterId = 0;
    bool knownCurrency = false;
    QString joins(const QString &row) const
    {
        QString sql = QStringLiteral(" JOIN \"Schet\" S ON %1.\"Schet\" = S.\"ID\"").arg(row);
        if (knownCurrency)
            sql += QStringLiteral(" JOIN \"Money\" M ON %1.\"Valuta\" = M.\"ID\"").arg(row);
        return sql;
    }
};

// The income and expense columns, in pairs, of the statement's one row.
std::vector<DealCents> stepCents(db::Statement &q, size_t pairs)
{
    std::vector<DealCents> result(pairs);
    if (q.step()) {
        for (size_t i = 0; i < pairs; ++i)
            result[i] = {q.real(int(2 * i)), q.real(int(2 * i + 1))};
    }
    return result;
}

// The operations dated from `from` (none: from the first) and before each
// of `moments`, in one pass over them.
std::vector<DealCents> dealCentsRead(db::Database &database, const DealScope &scope, const QDateTime *from,
                                     const std::vector<QDateTime> &moments)
{
    QStringList sums;
    for (size_t i = 0; i < moments.size(); ++i) {
        for (const char *field : {"IN", "OUT"})
            sums << QStringLiteral("TOTAL(CASE WHEN N.\"DATE_M\" < :B%1 THEN %2 END)")
                        .arg(i)
                        .arg(dealCentsSql(field));
    }
    db::Statement q(database,
                    QStringLiteral("SELECT %1 FROM \"NOpM\" N%2 WHERE %3 AND N.\"DATE_M\" IS NOT NULL "
                                   "AND %4%5")
                        .arg(sums.join(QStringLiteral(", ")), scope.joins(QStringLiteral("N")),
                             datastore::countsInBalance(QStringLiteral("N")),
                             accountsOf(database, scope.accountFilterId, QStringLiteral("N.Schet")),
                             from ? QStringLiteral(" AND N.\"DATE_M\" >= :A") : QString()));
    for (size_t i = 0; i < moments.size(); ++i)
        q.bind(QStringLiteral("B%1").arg(i), moments[i]);
    if (from)
        q.bind(QStringLiteral("A"), *from);
    return stepCents(q, moments.size());
}

// The operations dated before each of `moments`. Where every actual
// operation's date is stored in the regular form, the whole months come
// from the kept sums (their kopecks are the same rounding) and only the
// rest of each moment's own month is read; else every operation is read.
std::vector<DealCents> dealCentsBefore(db::Database &database, const DealScope &scope,
                                       const std::vector<QDateTime> &moments)
{
    if (!datastore::actualDatesRegular(database))
        return dealCentsRead(database, scope, nullptr, moments);
    QStringList sums;
    for (size_t i = 0; i < moments.size(); ++i) {
        for (const char *field : {"InCents", "OutCents"})
            sums << QStringLiteral("TOTAL(K.\"%1\") FILTER (WHERE K.\"Month\" < :M%2)")
                        .arg(QLatin1String(field))
                        .arg(i);
    }
    db::Statement q(database,
                    QStringLiteral("SELECT %1 FROM \"%2\" K%3 WHERE K.\"Actual\" <> 0 AND %4")
                        .arg(sums.join(QStringLiteral(", ")), datastore::OperationSums::tableName(),
                             scope.joins(QStringLiteral("K")),
                             accountsOf(database, scope.accountFilterId, QStringLiteral("K.Schet"))));
    for (size_t i = 0; i < moments.size(); ++i)
        q.bind(QStringLiteral("M%1").arg(i), moments[i].toString(QStringLiteral("yyyy-MM")));
    std::vector<DealCents> result = stepCents(q, moments.size());
    for (size_t i = 0; i < moments.size(); ++i) {
        const QDate day = moments[i].date();
        const QDateTime monthStart(QDate(day.year(), day.month(), 1), QTime(0, 0));
        const DealCents rest = dealCentsRead(database, scope, &monthStart, {moments[i]}).front();
        result[i].in += rest.in;
        result[i].out += rest.out;
    }
    return result;
}

// Income and expense at the operations' own rates, before `start` and
// before the day after `end`.
PeriodBalances dealRateBalances(db::Database &database, int accountFilterId, const QDate &start,
                                const QDate &end, double workRate)
{
    const std::vector<DealCents> cents =
        dealCentsBefore(database, {accountFilterId, false},
                        {QDateTime(start, QTime(0, 0)), QDateTime(end.addDays(1), QTime(0, 0))});
    const double remainders = openingRemainders(database, accountFilterId);
    const DealCents &before = cents[0], &upToEnd = cents[1];
    PeriodBalances b;
    b.remDateStart = RoundDigits((remainders + (before.in - before.out) / 100.0) / workRate, 2);
    b.remDateFinish = RoundDigits((remainders + (upToEnd.in - upToEnd.out) / 100.0) / workRate, 2);
    b.profit = RoundDigits((upToEnd.in - before.in) / 100.0 / workRate, 2);
    b.expense = RoundDigits((upToEnd.out - before.out) / 100.0 / workRate, 2);
    return b;
}

} // namespace

PeriodBalances PeriodBalancesOf(db::Database &database, int accountFilterId, const QDate &start,
                                const QDate &end, double workRate, RateRule rule)
{
    if (!(workRate > 1e-10))
        workRate = 1;
    if (rule == RateRule::Deal)
        return dealRateBalances(database, accountFilterId, start, end, workRate);
    // The account panel's sums count actual operations only, so the result
    // never depends on which command last asked for planned ones.
    const mainrules::AccountPanelTotals t =
        mainrules::AccountPanelSums(database, accountFilterId, start, end, workRate);
    return {t.start, t.end, t.income, t.expense};
}

void SetStandardDefaults(report::ReportData &data)
{
    data.setParameter(QStringLiteral("Title1"), QStringLiteral("заголовок страницы"));
    data.setParameter(QStringLiteral("DateRange"), QStringLiteral("отчетный период"));
    for (const char *name : {"RemDateStart", "RemDateFinish", "Profit", "Expense"})
        data.setParameter(QString::fromLatin1(name), 0.0);
    data.setParameter(QStringLiteral("CurrencyName"), QStringLiteral("руб."));
    data.setParameter(QStringLiteral("DateStart"), QVariant());
    data.setParameter(QStringLiteral("DateFinish"), QVariant());
    data.setParameter(QStringLiteral("AName"), QStringLiteral("счет"));
}

void SetStandardParameters(report::ReportData &data, const StandardValues &values)
{
    data.setParameter(QStringLiteral("Title1"), values.titles.title1);
    data.setParameter(QStringLiteral("DateRange"), values.titles.dateRange);
    data.setParameter(QStringLiteral("CurrencyName"), values.currencyText);
    data.setParameter(QStringLiteral("DateStart"), values.start);
    data.setParameter(QStringLiteral("DateFinish"), values.end);
    data.setParameter(QStringLiteral("AName"), values.accountName);
}

void SetBalances(report::ReportData &data, const PeriodBalances &balances)
{
    data.setParameter(QStringLiteral("RemDateStart"), balances.remDateStart);
    data.setParameter(QStringLiteral("RemDateFinish"), balances.remDateFinish);
    data.setParameter(QStringLiteral("Profit"), balances.profit);
    data.setParameter(QStringLiteral("Expense"), balances.expense);
}

namespace {

void collectRows(const QAbstractItemModel &model, const QModelIndex &parent, QList<int> &rows)
{
    const auto *proxy = qobject_cast<const ui::GroupingProxyModel *>(&model);
    const int count = model.rowCount(parent);
    for (int r = 0; r < count; ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (!proxy) {
            rows << r;
            continue;
        }
        switch (proxy->rowKind(index)) {
        case ui::GroupingProxyModel::DataRow:
            rows << proxy->sourceRowOf(index);
            break;
        case ui::GroupingProxyModel::GroupRow:
            collectRows(model, index, rows);
            break;
        default:
            break; // footers and receipt lines are not journal rows
        }
    }
}

} // namespace

QList<int> RowsInViewOrder(const QAbstractItemModel &view)
{
    QList<int> rows;
    collectRows(view, QModelIndex(), rows);
    return rows;
}

namespace {

// The dataset's fields a table takes, in the dataset's order, with their names.
QList<int> fieldsTaken(const db::Dataset &set, const QSet<QString> &only, QStringList &columns)
{
    QList<int> fields;
    for (int i = 0; i < set.fieldCount(); ++i) {
        if (only.isEmpty() || only.contains(set.field(i).name())) {
            columns << set.field(i).name();
            fields << i;
        }
    }
    return fields;
}

} // namespace

report::ReportTable &DatasetTable(report::ReportData &data, const QString &alias, const db::Dataset &set,
                                  const QList<int> &rows, const QSet<QString> &only)
{
    QStringList columns;
    const QList<int> fields = fieldsTaken(set, only, columns);
    report::ReportTable &table = data.addTable(alias, columns);
    table.reserve(int(rows.size()));
    const int count = int(columns.size());
    for (const int row : rows) {
        QVariant *values = table.appendRow();
        for (int i = 0; i < count; ++i)
            values[i] = set.valueAt(row, fields[i]);
    }
    return table;
}

ArticleTree::ArticleTree(db::Database &database)
{
    db::Statement q(database, QStringLiteral("SELECT \"ID_NOP\", \"ID_PARENT\", \"DESCR\" FROM \"NOp\""));
    while (q.step())
        m_nodes.insert(int(q.int64(0)), {int(q.int64(1)), q.text(2)});
}

ArticleLevels ArticleTree::levels(int articleId) const
{
    ArticleLevels result;
    QStringList parents; // nearest first
    int depth = 0;
    auto node = m_nodes.constFind(articleId);
    if (node != m_nodes.constEnd()) {
        // A loop in the parents would never end: each row is visited once.
        QList<int> seen{articleId};
        while (true) {
            const int parentId = node->parent;
            const auto parent = m_nodes.constFind(parentId);
            if (parent == m_nodes.constEnd() || seen.contains(parentId))
                break;
            seen << parentId;
            parents << parent->name;
            ++depth;
            node = parent;
        }
    }
    while (parents.size() < 5) {
        parents.prepend(QString());
        ++depth;
    }
    for (int level = 0; level < 5; ++level)
        result.level[level] = parents.at(parents.size() - 1 - level);
    result.depth = depth;
    return result;
}

namespace {

// The key of a stored moment as SQLite's strftime('%Y%m%d%H%M%S') gives
// it: read straight from the digits of the form every write stores
// ("yyyy-MM-dd hh:mm:ss", a valid date and time); nullopt for anything
// else, which the engine is asked about.
std::optional<qint64> storedMomentKey(const unsigned char *text, int size)
{
    if (!text || size != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    qint64 key = 0;
    int parts[6] = {};
    int part = 0;
    for (int i = 0; i < size; ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) {
            ++part;
            continue;
        }
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        key = key * 10 + (text[i] - '0');
        parts[part] = parts[part] * 10 + (text[i] - '0');
    }
    if (!QDate::isValid(parts[0], parts[1], parts[2]) || parts[3] > 23 || parts[4] > 59 || parts[5] > 59)
        return std::nullopt;
    return key;
}

} // namespace

RunningBalance::RunningBalance(db::Database &database, int accountFilterId, RateRule rule)
    : m_database(database), m_accountFilterId(accountFilterId), m_rule(rule)
{
    readPoints(nullptr, openingRemainders(database, accountFilterId));
}

RunningBalance::RunningBalance(db::Database &database, int accountFilterId, RateRule rule,
                               const QDateTime &from)
    : m_database(database), m_accountFilterId(accountFilterId), m_rule(rule)
{
    double opening = openingRemainders(database, accountFilterId);
    // Only when the stored texts order the operations as their moments do
    // does a range of the date index hold exactly those from `from` on.
    if (!from.isValid() || !datastore::actualDatesRegular(database)) {
        readPoints(nullptr, opening);
        return;
    }
    if (rule == RateRule::Current) {
        // Today's rates: the kept sums answer the months before at once.
        opening += mainrules::MovesBefore(database, accountFilterId, from);
    } else {
        // Each deal rounded as its row is: the months before from the kept
        // sums, the rest of the first row's month from the date index.
        const DealCents before = dealCentsBefore(database, {accountFilterId, true}, {from}).front();
        opening += (before.in - before.out) / 100.0;
    }
    m_fromKey = dateTimeKey(from);
    readPoints(&from, opening);
}

RunningBalance::~RunningBalance() = default;

void RunningBalance::readPoints(const QDateTime *from, double opening)
{
    m_opening = opening;
    const QString operations = accountsOf(m_database, m_accountFilterId, QStringLiteral("N.Schet"));
    // The moments are read as stored and ordered here: the engine's
    // strftime and sort of every operation cost ten times the reading.
    db::Statement q(m_database, QStringLiteral("SELECT N.\"DATE_M\", N.\"ID_NOP_M\", %3 "
                                               "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                                               "JOIN \"Schet\" S ON N.\"Schet\" = S.\"ID\" "
                                               "WHERE %2 AND N.\"DATE_M\" IS NOT NULL AND %1%4")
                                    .arg(operations, datastore::countsInBalance(QStringLiteral("N")),
                                         baseAmountSql(m_rule),
                                         from ? QStringLiteral(" AND N.\"DATE_M\" >= :F") : QString()));
    if (from)
        q.bind(QStringLiteral("F"), *from);
    std::optional<db::Statement> engineKey;
    std::vector<std::pair<Point, double>> amounts;
    sqlite3_stmt *handle = q.handle();
    while (q.step()) {
        const qint64 id = q.int64(1);
        std::optional<qint64> key;
        if (sqlite3_column_type(handle, 0) == SQLITE_TEXT)
            key = storedMomentKey(sqlite3_column_text(handle, 0), sqlite3_column_bytes(handle, 0));
        if (!key) {
            if (!engineKey)
                engineKey.emplace(
                    m_database, QStringLiteral("SELECT CAST(strftime('%Y%m%d%H%M%S', \"DATE_M\") AS INTEGER) "
                                               "FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"));
            engineKey->reset();
            engineKey->bind(1, id);
            key = engineKey->step() ? engineKey->int64(0) : 0;
        }
        amounts.push_back({{*key, id, 0}, q.real(2)});
    }
    std::sort(amounts.begin(), amounts.end(), [](const auto &a, const auto &b) {
        return a.first.moment != b.first.moment ? a.first.moment < b.first.moment : a.first.id < b.first.id;
    });
    double total = opening;
    m_points.reserve(amounts.size());
    for (const auto &[point, amount] : amounts) {
        total += amount;
        m_points.push_back({point.moment, point.id, total});
    }
}

const RunningBalance &RunningBalance::whole() const
{
    if (!m_whole)
        m_whole = std::make_unique<RunningBalance>(m_database, m_accountFilterId, m_rule);
    return *m_whole;
}

double RunningBalance::after(const QDateTime &moment, qint64 operationId) const
{
    // The last operation not after (moment, id): an actual operation of the
    // filtered accounts at its stored moment is its own last point.
    const qint64 key = dateTimeKey(moment);
    if (key < m_fromKey)
        return whole().after(moment, operationId);
    const auto it = std::upper_bound(m_points.begin(), m_points.end(), std::pair{key, operationId},
                                     [](const std::pair<qint64, qint64> &value, const Point &point) {
                                         return value.first < point.moment ||
                                                (value.first == point.moment && value.second < point.id);
                                     });
    return it == m_points.begin() ? m_opening : std::prev(it)->total;
}

report::ReportTable &StatisticsTable(report::ReportData &data, const QString &alias,
                                     const QList<projectrules::StatisticsRow> &rows)
{
    report::ReportTable &table = data.addTable(
        alias, {QStringLiteral("LevelMain"), QStringLiteral("LevelParent"), QStringLiteral("NameProject"),
                QStringLiteral("SumValue"), QStringLiteral("SumPercent"), QStringLiteral("State")});
    table.reserve(int(rows.size()));
    for (const projectrules::StatisticsRow &row : rows)
        table.appendRow(
            {row.levelMain, row.levelParent, row.nameProject, row.sumValue, row.sumPercent, row.state});
    return table;
}

QStringList TransactionLogColumns()
{
    return {"id_rec",
            "type",
            "state_rec",
            "fDateTime",
            "txtLevel1",
            "txtLevel2",
            "txtLevel3",
            "txtLevel4",
            "txtLevel5",
            "txtLevel_GroupArt",
            "txtLevel_Article",
            "txtGroupProject",
            "txtProject",
            "txtGroupClient",
            "txtClient",
            "txtGroupAccount",
            "txtAccount",
            "txtDayWeek",
            "txtMonth",
            "txtYear",
            "txtMemo",
            "txtQv",
            "txtScenario",
            "f_in",
            "f_out",
            "f_rem_transact",
            "GL"};
}

namespace {

// The journal fields a transaction log row is made of, in this order.
const char *const LogFields[] = {
    "ID_NOP_M",    "IN",      "PLAN_IND",    "DATE_M",          "ID_NOP",      "NOpGroupText", "NOpText",
    "txtGroup_PR", "txtDolg", "txtGroup_CL", "ClientName_copy", "txtGroup_SH", "SchetText",    "txtDayWeek",
    "fMonth",      "fYear",   "MEMO",        "txtPrv",          "IN_Currency", "OUT_Currency"};
enum LogField {
    LId,
    LIn,
    LPlan,
    LDate,
    LArticle,
    LGroup,
    LName,
    LPrGroup,
    LProject,
    LClGroup,
    LClient,
    LShGroup,
    LAccount,
    LWeek,
    LMonth,
    LYear,
    LMemo,
    LScenario,
    LInCur,
    LOutCur,
    LogFieldCount
};
static_assert(std::size(LogFields) == LogFieldCount);

// Makes the log's rows from the journal's values of LogFields, whichever
// way they were read.
class LogRowMaker {
public:
    LogRowMaker(db::Database &database, int accountFilterId, double workRate, RateRule rule,
                const QDateTime &from)
        : m_articles(database), m_balance(database, accountFilterId, rule, from),
          m_workRate(workRate > 1e-10 ? workRate : 1)
    {
    }

    void make(QVariant *values, const QVariant *journal)
    {
        const qint64 id = journal[LId].toLongLong();
        const QDateTime moment = journal[LDate].toDateTime();
        const int article = journal[LArticle].toInt();
        // Many rows share an article: its levels are looked up once.
        auto known = m_levelsOf.constFind(article);
        if (known == m_levelsOf.constEnd())
            known = m_levelsOf.insert(article, m_articles.levels(article));
        const ArticleLevels &levels = *known;
        int at = 0;
        auto put = [&values, &at](QVariant value) { values[at++] = std::move(value); };
        // Texts keep the lengths the log's table declares; the client's
        // name is kept whole (its 20 characters cut most names).
        auto text = [&journal](LogField field, int length) { return journal[field].toString().left(length); };
        put(id);
        put(journal[LIn].toDouble() > 0 ? m_income : m_expense);
        put(journal[LPlan].toInt() == 0 ? m_completed : m_planned);
        put(moment);
        for (const QString &level : levels.level)
            put(level.left(128));
        put(text(LGroup, 128));
        put(text(LName, 128));
        put(text(LPrGroup, 128));
        put(text(LProject, 128));
        put(text(LClGroup, 128));
        put(journal[LClient].toString());
        put(text(LShGroup, 128));
        put(text(LAccount, 128));
        put(text(LWeek, 32));
        put(text(LMonth, 32));
        put(text(LYear, 32));
        put(text(LMemo, 255));
        put(moment.isValid() ? QuarterNumeral(moment.date()) : QString());
        put(text(LScenario, 128));
        put(journal[LInCur].toDouble());
        put(journal[LOutCur].toDouble());
        put(id > 0 ? QVariant(RoundDigits(m_balance.after(moment, id) / m_workRate, 2)) : QVariant());
        put(levels.depth);
    }

private:
    const ArticleTree m_articles;
    const RunningBalance m_balance;
    const double m_workRate;
    QHash<int, ArticleLevels> m_levelsOf;
    const QString m_income = QStringLiteral("ДОХОД"), m_expense = QStringLiteral("РАСХОД");
    const QString m_completed = tx::lg_ComleteRec().left(20), m_planned = tx::lg_PalaneRec().left(20);
};

QList<int> fieldIndexes(const db::Dataset &set, const char *const *names, int count)
{
    QList<int> indexes;
    for (int i = 0; i < count; ++i)
        indexes << set.fieldByName(QString::fromLatin1(names[i])).index();
    return indexes;
}

// The earliest moment of the journal's rows, when the data module's
// journal is the one given and its statement says (invalid otherwise): the
// running balance reads the operations from there on. A journal without
// rows asks for no balance at all.
QDateTime firstMoment(TDM *dm, const db::Dataset &journal)
{
    if (!dm || dm->Query1.get() != &journal)
        return {};
    db::Statement q(dm->database(),
                    QStringLiteral("SELECT MIN(\"DATE_M\"), COUNT(*) ") + dm->Query1->fromWhereSql());
    db::Dataset::bindNamed(q, dm->Query1->selectParams());
    if (!q.step())
        return {};
    if (q.int64(1) == 0)
        return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
    sqlite3_stmt *handle = q.handle();
    if (sqlite3_column_type(handle, 0) != SQLITE_TEXT ||
        !storedMomentKey(sqlite3_column_text(handle, 0), sqlite3_column_bytes(handle, 0)))
        return {};
    return QDateTime::fromString(q.text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// How the journal's rows read in one statement went.
enum class StatementRead {
    Done,     // every row given
    Declined, // the journal's rows are not its statement's: none given
    Void,     // the statement read another count: the rows given are void
};

// Reads the journal's rows in one statement and gives each with its place
// in `rows` (a row not among them is skipped).
StatementRead readFromStatement(TDM &dm, const QList<int> &fields, const QList<int> &rows,
                                const std::function<void(int place, const QVariant *values)> &give,
                                const std::function<void(int)> &progress)
{
    JournalRows reader(dm, fields);
    if (!reader.matchesJournal())
        return StatementRead::Declined;
    std::vector<int> placeOf(size_t(dm.Query1->recordCount()), -1);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] >= 0 && rows[i] < int(placeOf.size()))
            placeOf[size_t(rows[i])] = i;
    }
    int done = 0;
    const bool read = reader.read([&](int sourceRow, const QVariant *values) {
        const int place = placeOf[size_t(sourceRow)];
        if (place < 0)
            return;
        give(place, values);
        if (progress)
            progress(++done);
    });
    return read ? StatementRead::Done : StatementRead::Void;
}

} // namespace

report::ReportTable &TransactionLogTable(report::ReportData &data, const QString &alias,
                                         const db::Dataset &journal, const QList<int> &rows,
                                         db::Database &database, int accountFilterId, double workRate,
                                         const std::function<void(int)> &progress, RateRule rule, TDM *dm)
{
    report::ReportTable &table = data.addTable(alias, TransactionLogColumns());
    const qsizetype width = table.columns().size();
    // The rows go to the workbook's writer as they are made: it writes them
    // while the rest are still read.
    QVariant *cells = table.expectRows(int(rows.size()));
    data.rowsFollow();
    if (rows.isEmpty()) {
        // Nothing to make: no balance, no article, read.
        table.rowsComplete();
        return table;
    }
    LogRowMaker maker(database, accountFilterId, workRate, rule, firstMoment(dm, journal));
    const QList<int> fields = fieldIndexes(journal, LogFields, LogFieldCount);
    const auto make = [&](int place, const QVariant *journalValues) {
        maker.make(cells + place * width, journalValues);
        table.rowFilled(place);
    };
    if (dm && dm->Query1.get() == &journal) {
        const StatementRead read = readFromStatement(*dm, fields, rows, make, progress);
        if (read == StatementRead::Done) {
            table.rowsComplete();
            return table;
        }
        if (read == StatementRead::Void) {
            table.rowsAbandoned();
            data.rowsWithdrawn();
            cells = table.expectRows(int(rows.size()));
            data.rowsFollow();
        }
    }
    QVariant journalValues[LogFieldCount];
    for (int place = 0; place < rows.size(); ++place) {
        for (int i = 0; i < LogFieldCount; ++i)
            journalValues[i] = journal.valueAt(rows[place], fields[i]);
        make(place, journalValues);
        if (progress)
            progress(place + 1);
    }
    table.rowsComplete();
    return table;
}

report::ReportTable &JournalTable(report::ReportData &data, const QString &alias, TDM &dm,
                                  const QList<int> &rows, const QSet<QString> &only)
{
    const db::Dataset &journal = *dm.Query1;
    QStringList columns;
    const QList<int> fields = fieldsTaken(journal, only, columns);
    report::ReportTable &table = data.addTable(alias, columns);
    const qsizetype width = fields.size();
    table.resize(int(rows.size()));
    QVariant *cells = table.rowValues(0);
    const auto copy = [cells, width](int place, const QVariant *journalValues) {
        std::copy(journalValues, journalValues + width, cells + place * width);
    };
    if (readFromStatement(dm, fields, rows, copy, {}) == StatementRead::Done)
        return table;
    return DatasetTable(data, alias, journal, rows, only);
}

// A row's income and expense in the working currency, rounded to kopecks:
// at the deal's own rate or at the currency's rate today.
class ShortAmounts {
public:
    ShortAmounts(db::Database &database, bool dealRates, double workRate)
        : m_dealRates(dealRates), m_workRate(workRate > 1e-10 ? workRate : 1)
    {
        if (dealRates)
            return;
        db::Statement q(database, QStringLiteral("SELECT \"ID\", \"CurCurs\" FROM \"Money\""));
        while (q.step())
            m_currentRates.insert(int(q.int64(0)), q.real(1));
    }

    // in, out, rate, currency: the row's "IN", "OUT", "Curs" and "Valuta"
    void convert(const QVariant &in, const QVariant &out, const QVariant &rate, const QVariant &currency,
                 QVariant *result) const
    {
        double r = m_dealRates ? rate.toDouble() : m_currentRates.value(currency.toInt(), 1.0);
        if (!(r > 0))
            r = 1;
        const double income = RoundDigits(in.toDouble() * r / m_workRate, 2);
        const double expense = RoundDigits(out.toDouble() * r / m_workRate, 2);
        result[0] = income != 0 ? QVariant(income) : QVariant();
        result[1] = expense != 0 ? QVariant(expense) : QVariant();
    }

private:
    bool m_dealRates;
    double m_workRate;
    QHash<int, double> m_currentRates;
};

// The journal's fields a short report reads: those named (every one when
// none are), with the four its amounts are made of; then the two amounts.
struct ShortFields {
    ShortFields(const db::Dataset &journal, const QSet<QString> &only)
    {
        QSet<QString> taken = only;
        if (!taken.isEmpty())
            taken += {QStringLiteral("IN"), QStringLiteral("OUT"), QStringLiteral("Curs"),
                      QStringLiteral("Valuta")};
        fields = fieldsTaken(journal, taken, columns);
        in = columns.indexOf(QStringLiteral("IN"));
        out = columns.indexOf(QStringLiteral("OUT"));
        rate = columns.indexOf(QStringLiteral("Curs"));
        currency = columns.indexOf(QStringLiteral("Valuta"));
        columns << QStringLiteral("IN_Report") << QStringLiteral("OUT_Report");
    }
    // A row's values as read, then its two amounts.
    void convert(const ShortAmounts &amounts, QVariant *values) const
    {
        amounts.convert(values[in], values[out], values[rate], values[currency], values + fields.size());
    }

    QList<int> fields;
    QStringList columns;
    qsizetype in = -1, out = -1, rate = -1, currency = -1;
};

namespace {

// Gives each row's fields by its place: read in one statement, or from
// the journal's own cells where its rows are not what the statement reads.
void readShortRows(TDM &dm, const QList<int> &fields, const QList<int> &rows,
                   const std::function<void(int place, const QVariant *values)> &give)
{
    if (readFromStatement(dm, fields, rows, give, {}) == StatementRead::Done)
        return;
    std::vector<QVariant> values(static_cast<size_t>(fields.size()));
    for (int place = 0; place < rows.size(); ++place) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            values[size_t(i)] = dm.Query1->valueAt(rows[place], fields[i]);
        give(place, values.data());
    }
}

void setShortTotals(report::ReportData &data, double totalIn, double totalOut)
{
    data.setParameter(QStringLiteral("ИтогДоход"), RoundDigits(totalIn, 2));
    data.setParameter(QStringLiteral("ИтогРасход"), RoundDigits(totalOut, 2));
    data.setParameter(QStringLiteral("ИтогРезультат"), RoundDigits(totalIn - totalOut, 2));
}

} // namespace

report::ReportTable &ShortReportTable(report::ReportData &data, const QString &alias, TDM &dm,
                                      const QList<int> &rows, bool dealRates, double workRate,
                                      const QSet<QString> &only)
{
    const ShortAmounts amounts(dm.database(), dealRates, workRate);
    const ShortFields wanted(*dm.Query1, only);
    const qsizetype width = wanted.fields.size();
    report::ReportTable &table = data.addTable(alias, wanted.columns);
    table.resize(int(rows.size()));
    readShortRows(dm, wanted.fields, rows, [&](int place, const QVariant *values) {
        QVariant *cells = table.rowValues(place);
        std::copy(values, values + width, cells);
        wanted.convert(amounts, cells);
    });
    // Added up in the report's order, as they are shown.
    double totalIn = 0, totalOut = 0;
    for (int place = 0; place < rows.size(); ++place) {
        const QVariant *cells = table.rowValues(place);
        totalIn += cells[width].toDouble();
        totalOut += cells[width + 1].toDouble();
    }
    setShortTotals(data, totalIn, totalOut);
    return table;
}

void ShortReportTotals(report::ReportData &data, TDM &dm, const QList<int> &rows, bool dealRates,
                       double workRate)
{
    const ShortAmounts amounts(dm.database(), dealRates, workRate);
    const db::Dataset &journal = *dm.Query1;
    const QList<int> fields{journal.fieldByName(QStringLiteral("IN")).index(),
                            journal.fieldByName(QStringLiteral("OUT")).index(),
                            journal.fieldByName(QStringLiteral("Curs")).index(),
                            journal.fieldByName(QStringLiteral("Valuta")).index()};
    std::vector<double> in(size_t(rows.size())), out(size_t(rows.size()));
    readShortRows(dm, fields, rows, [&](int place, const QVariant *values) {
        QVariant amount[2];
        amounts.convert(values[0], values[1], values[2], values[3], amount);
        in[size_t(place)] = amount[0].toDouble();
        out[size_t(place)] = amount[1].toDouble();
    });
    double totalIn = 0, totalOut = 0;
    for (size_t place = 0; place < in.size(); ++place) {
        totalIn += in[place];
        totalOut += out[place];
    }
    setShortTotals(data, totalIn, totalOut);
}

ShortReportBand::ShortReportBand(TDM &dm, QList<int> rows, bool dealRates, double workRate,
                                 const QSet<QString> &only)
    : m_journal(*dm.Query1), m_rows(std::move(rows)),
      m_amounts(std::make_unique<ShortAmounts>(dm.database(), dealRates, workRate)),
      m_fields(std::make_unique<ShortFields>(m_journal, only))
{
}

ShortReportBand::~ShortReportBand() = default;

int ShortReportBand::columnCount() const
{
    return int(m_fields->columns.size());
}

QStringList ShortReportBand::columns() const
{
    return m_fields->columns;
}

int ShortReportBand::columnIndex(const QString &column) const
{
    return int(m_fields->columns.indexOf(column));
}

void ShortReportBand::values(int row, QVariant *out) const
{
    for (qsizetype i = 0; i < m_fields->fields.size(); ++i)
        out[i] = m_journal.valueAt(m_rows[row], m_fields->fields[i]);
    m_fields->convert(*m_amounts, out);
}

QString DocumentTemplatePath(const QString &home, const QString &entry)
{
    return QDir(home).filePath(QStringLiteral("Template/") + QFileInfo(entry).completeBaseName() +
                               QStringLiteral(".html"));
}

QString MyReportCaption(const QString &fileName)
{
    return QFileInfo(fileName).completeBaseName() + tx::lg_RepExt();
}

} // namespace reportrules
