#include "SQLModule.h"
#include "DateTexts.h"

#include "Languageconst.h"
#include "MemTable.h"
#include "OperationTotals.h"
#include "Query.h"
#include "ServiceArticles.h"
#include "Servis.h"
#include "SqlText.h"
#include "Subtree.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <vector>

TSQLM *SQLM = nullptr;

namespace {

// Operations on the debt service articles (borrow, repay, lend, debt
// returned, debt write-off) count only when :D is 1. Ordinary articles have
// no service code at all, so the code is read as 0 when empty: a plain
// NOT (... OR ...) over an empty code would drop every ordinary article.
QString debtClause()
{
    return QStringLiteral(R"(:D = 1 OR IFNULL("Nop"."SysTag1", 0) NOT IN )") +
           datastore::service::debtCodesSql();
}

const char *const OperationSumsSql =
    R"(SELECT TOTAL("Nopm"."IN" * "CurCurs"."CurCurs") AS "SUM OF  IN * Curs",
       TOTAL("Nopm"."OUT" * "CurCurs"."CurCurs") AS "SUM OF  OUT * Curs"
FROM "NOpM" AS "Nopm"
   INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID")
   INNER JOIN "NOp" AS "Nop" ON ("Nopm"."ID_NOP" = "Nop"."ID_NOP")
WHERE ("Nopm"."DATE_M" >= :D1 AND "Nopm"."DATE_M" < :D2) AND (%SCH) AND (%M))";

const char *const SplitJoinsSql = R"(FROM "NOpM" AS "Nopm"
   INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID")
   INNER JOIN "Split" AS "Split" ON ("Split"."Id_NOP_M" = "Nopm"."ID_NOP_M")
   INNER JOIN "NOp" AS "Nop" ON ("Split"."Id_NOP" = "Nop"."ID_NOP")
WHERE ("Nopm"."DATE_M" >= :D1 AND "Nopm"."DATE_M" < :D2))";

const char *const QSplitSql = R"(SELECT "Split"."Descript" AS "Descript",
       TOTAL("Split"."Pay" * "M"."CurCurs" * "Split"."CountPay") AS "PaySumm",
       TOTAL("Split"."CountPay") AS "CountSumm",
       "Nop"."DESCR" AS "DESCR",
       "Nop_group"."DESCR" AS "DESCR_Group",
       "Schet"."SchetName" AS "SchetName",
       "Nopclient"."Name" AS "NameClient",
       "Dolg"."Dolg_Text_Thema" AS "Dolg_Text_Thema",
       "Nopm"."DATE_M" AS "DATE_M",
       "Nopm"."PLAN_IND" AS "PLAN_IND",
       "Split"."Id_NOP" AS "Id_NOP"
FROM "Split" AS "Split"
   LEFT OUTER JOIN "NOp" AS "Nop" ON ("Split"."Id_NOP" = "Nop"."ID_NOP")
   LEFT OUTER JOIN "NOpM" AS "Nopm" ON ("Split"."Id_NOP_M" = "Nopm"."ID_NOP_M")
   LEFT OUTER JOIN "NOp" AS "Nop_group" ON ("Nop"."ID_PARENT" = "Nop_group"."ID_NOP")
   INNER JOIN "Money" AS "M" ON ("Nopm"."Valuta" = "M"."ID")
   LEFT OUTER JOIN "Schet" AS "Schet" ON ("Nopm"."Schet" = "Schet"."ID")
   LEFT OUTER JOIN "NOpClient" AS "Nopclient" ON ("Nopm"."CLIENT" = "Nopclient"."ID_CLIENT_NOP")
   LEFT OUTER JOIN "Dolg" AS "Dolg" ON ("Nopm"."SysTag1" = "Dolg"."Id_Dolg")
WHERE ("Nopm"."DATE_M" >= :D1 AND "Nopm"."DATE_M" < :D2) AND (%SCH) AND (%M) AND (%DEBT)
GROUP BY "Split"."Descript", "Nop"."DESCR", "Nop_group"."DESCR", "Schet"."SchetName", "Nopclient"."Name",
         "Dolg"."Dolg_Text_Thema", "Nopm"."DATE_M", "Nopm"."PLAN_IND", "Split"."Id_NOP"
ORDER BY "Split"."Descript" COLLATE ru_nocase, "Nopm"."DATE_M", "Split"."Id_NOP")";

const char *const AccountFoldersSql =
    R"(SELECT "ID" FROM "Schet" AS "Schet" WHERE "ISFOLDER" = 'F' ORDER BY "ID")";

const char *const OpeningBalancesSql =
    R"(SELECT TOTAL("Schet"."Remainder" * "Currencyt"."CC") AS "Remainder_RUS"
FROM "Money" AS "Currencyt"
   INNER JOIN "Schet" AS "Schet" ON ("Schet"."Remainder_Curr" = "Currencyt"."ID")
WHERE (%SCH))";

// The operations of the scope whose kind's text holds the pattern. No order
// is asked of the engine: it would then walk the whole table in the order
// of the keys rather than read the narrow index that serves the search; the
// hits are put in order afterwards.
const char *const FindRowsSql = R"(SELECT "Nopm"."ID_NOP_M" AS "ID_NOP_M"
FROM %FROM
WHERE (%SCH) AND (%FIND))";

struct FindKindSql {
    const char *from;
    const char *condition;
};

// Where each kind of search looks and what it asks. An article, a project,
// a client or a posting is looked for in its own short list first, and the
// operations are then taken by its key through their index (the list leads
// the cross join, whatever the scope), so that the text is matched once per
// entry rather than once per operation. The key is the list's primary key,
// so an operation is found at most once; a posting without an operation has
// no operation to list. The text itself is bound as a LIKE pattern; the
// registered like() folds case over all of Unicode.
const FindKindSql &findKindSql(int kind)
{
    static const FindKindSql kinds[] = {
        // A comment is read from the comments' own index, which holds the
        // operations that have one (hence the test for none).
        {R"("NOpM" AS "Nopm")",
         R"("Nopm"."MEMO" IS NOT NULL AND "Nopm"."MEMO" LIKE :FindPattern ESCAPE '\')"}, // FindMemo
        {R"("NOp" AS "Hit" CROSS JOIN "NOpM" AS "Nopm" ON ("Nopm"."ID_NOP" = "Hit"."ID_NOP"))",
         R"("Hit"."DESCR" LIKE :FindPattern ESCAPE '\')"}, // FindArticle
        {R"("Dolg" AS "Hit" CROSS JOIN "NOpM" AS "Nopm" ON ("Nopm"."SysTag1" = "Hit"."Id_Dolg"))",
         R"("Hit"."Dolg_Text_Thema" LIKE :FindPattern ESCAPE '\')"}, // FindProject
        {R"("NOpClient" AS "Hit" CROSS JOIN "NOpM" AS "Nopm" ON ("Nopm"."CLIENT" = "Hit"."ID_CLIENT_NOP"))",
         R"("Hit"."Name" LIKE :FindPattern ESCAPE '\')"}, // FindClient
        {R"("tPrvList" AS "Hit" CROSS JOIN "NOpM" AS "Nopm" ON ("Nopm"."id_PrvList" = "Hit"."Id_PrvList"))",
         R"("Hit"."PrvMemo" LIKE :FindPattern ESCAPE '\')"}, // FindPostingMemo
    };
    return kinds[kind];
}

// The tables a search of `kind` reads: the operations and the kind's list.
QStringList findKindTables(int kind)
{
    static const char *const lists[] = {nullptr, "NOp", "Dolg", "NOpClient", "tPrvList"};
    QStringList tables{QStringLiteral("NOpM")};
    if (lists[kind])
        tables.append(QString::fromLatin1(lists[kind]));
    return tables;
}

// "%text%" with the pattern characters of the text taken literally.
QString containsPattern(const QString &text)
{
    QString pattern;
    pattern.reserve(text.size() + 8);
    pattern.append(QLatin1Char('%'));
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            pattern.append(QLatin1Char('\\'));
        pattern.append(ch);
    }
    pattern.append(QLatin1Char('%'));
    return pattern;
}

const QString DefaultMacro = QStringLiteral("0=0");

std::unique_ptr<db::Query> makeQuery(db::Database &database, const QString &name, const QString &sql,
                                     const QStringList &macros)
{
    auto query = std::make_unique<db::Query>(database, sql);
    query->setName(name);
    for (const QString &macro : macros)
        query->setMacro(macro, DefaultMacro);
    return query;
}

} // namespace

TSQLM::TSQLM(db::Database *database) : m_folderBalances(std::make_unique<db::MemTable>())
{
    m_folderBalances->setName(QStringLiteral("tbl_FolderOST"));
    m_folderBalances->addField(QStringLiteral("id_Ass"), db::FieldType::Integer);
    m_folderBalances->addField(QStringLiteral("Summ_Rus"), db::FieldType::Float);
    setDatabase(database);
    SQLM = this;
}

TSQLM::~TSQLM()
{
    if (SQLM == this)
        SQLM = nullptr;
    dropQueries();
}

void TSQLM::setDatabase(db::Database *database)
{
    if (database == m_database && m_NOP)
        return;
    dropQueries();
    m_folderBalances->close();
    ClearSearch();
    m_keptSearch.reset(); // the versions it was kept by are the old connection's
    m_database = database;
    if (m_database)
        buildQueries();
}

void TSQLM::dropQueries()
{
    for (auto *query : {&m_NOP, &m_NOP_Pay, &m_NOP_ByArticle, &m_q_PAY, &m_q_PAY_split, &m_q_only_ClearSplit,
                        &m_qSplit, &m_qAssFolder, &m_RxQuery_REM, &m_fltrNopM})
        query->reset();
}

void TSQLM::buildQueries()
{
    db::Database &database = *m_database;
    const QStringList macros{QStringLiteral("SCH"), QStringLiteral("M")};
    const QString sums = QString::fromUtf8(OperationSumsSql);
    const QString withDebt = sums + QStringLiteral(" AND (") + debtClause() + QLatin1Char(')');
    m_NOP = makeQuery(database, QStringLiteral("NOP"), withDebt, macros);
    m_NOP_Pay = makeQuery(database, QStringLiteral("NOP_Pay"), withDebt, macros);
    m_NOP_ByArticle =
        makeQuery(database, QStringLiteral("NOP_ByArticle"),
                  QString(withDebt).replace(QStringLiteral("SELECT "),
                                            QStringLiteral("SELECT \"Nopm\".\"ID_NOP\" AS \"ID_NOP\", ")) +
                      QStringLiteral(" GROUP BY \"Nopm\".\"ID_NOP\""),
                  macros);
    m_q_PAY = makeQuery(database, QStringLiteral("q_PAY"), sums, macros);

    const QString joins = QString::fromUtf8(SplitJoinsSql);
    m_q_PAY_split = makeQuery(
        database, QStringLiteral("q_PAY_split"),
        QStringLiteral(
            R"(SELECT TOTAL(("Split"."Pay" * "Split"."CountPay") * "CurCurs"."CurCurs") AS "SUMPay_CountPay",
       TOTAL("Split"."CountPay") AS "SUMCountPay"
)") + joins +
            QStringLiteral(" AND (%SCH) AND (%M)"),
        macros);
    m_q_only_ClearSplit = makeQuery(
        database, QStringLiteral("q_only_ClearSplit"),
        QStringLiteral(
            R"(SELECT TOTAL(("Split"."Pay" * "Split"."CountPay") * "CurCurs"."CurCurs") AS "SUMPay_CountPay"
)") + joins +
            QStringLiteral(R"( AND "Split"."Id_NOP" <> "Nopm"."ID_NOP" AND (%SCH) AND (%M))"),
        macros);

    m_qSplit = makeQuery(database, QStringLiteral("qSplit"),
                         QString::fromUtf8(QSplitSql).replace(QStringLiteral("%DEBT"), debtClause()), macros);
    m_qSplit->addCalculatedField(QStringLiteral("PayWorkCurrency"), db::FieldType::Float);
    m_qSplit->addCalculatedField(QStringLiteral("NOPDESCR_Template"), db::FieldType::String, 255);
    m_qSplit->addCalculatedField(QStringLiteral("txtDayWeek"), db::FieldType::String, 32);
    m_qSplit->addCalculatedField(QStringLiteral("fYear"), db::FieldType::String, 16);
    m_qSplit->addCalculatedField(QStringLiteral("fMonth"), db::FieldType::String, 32);
    m_qSplit->onCalcFields = [this](db::Dataset &) { qSplitCalcFields(); };

    m_qAssFolder =
        makeQuery(database, QStringLiteral("qAssFolder"), QString::fromUtf8(AccountFoldersSql), {});
    m_RxQuery_REM = makeQuery(database, QStringLiteral("RxQuery_REM"), QString::fromUtf8(OpeningBalancesSql),
                              {QStringLiteral("SCH")});
    m_fltrNopM = makeQuery(database, QStringLiteral("fltrNopM"), QString::fromUtf8(FindRowsSql),
                           {QStringLiteral("SCH"), QStringLiteral("FIND")});
    m_fltrNopM->setMacro(QStringLiteral("FROM"), QString::fromUtf8(findKindSql(FindMemo).from));
}

db::Query &TSQLM::query(const std::unique_ptr<db::Query> &query) const
{
    if (!query)
        throw db::DbError(QStringLiteral("Нет подключения к базе данных"));
    return *query;
}

db::Query &TSQLM::NOP() const
{
    return query(m_NOP);
}

db::Query &TSQLM::NOP_ByArticle() const
{
    return query(m_NOP_ByArticle);
}

db::Query &TSQLM::NOP_Pay() const
{
    return query(m_NOP_Pay);
}

db::Query &TSQLM::q_PAY() const
{
    return query(m_q_PAY);
}

db::Query &TSQLM::q_PAY_split() const
{
    return query(m_q_PAY_split);
}

db::Query &TSQLM::q_only_ClearSplit() const
{
    return query(m_q_only_ClearSplit);
}

db::Query &TSQLM::qSplit() const
{
    return query(m_qSplit);
}

db::Query &TSQLM::qAssFolder() const
{
    return query(m_qAssFolder);
}

db::Query &TSQLM::RxQuery_REM() const
{
    return query(m_RxQuery_REM);
}

db::Query &TSQLM::fltrNopM() const
{
    return query(m_fltrNopM);
}

// ---- receipt-line report ------------------------------------------------------

double TSQLM::checkedWorkCurrencyRate() const
{
    const double rate = workCurrencyRate ? workCurrencyRate() : 1.0;
    // A rate of 0 (a currency without rates) would turn every amount into
    // infinity; such a rate shows base amounts instead.
    return rate > 1e-9 ? rate : 1.0;
}

void TSQLM::qSplitCalcFields()
{
    db::Query &lines = *m_qSplit;
    lines.fieldByName(QStringLiteral("PayWorkCurrency"))
        .setValue(lines.fieldByName(QStringLiteral("PaySumm")).asDouble() / checkedWorkCurrencyRate());
    const QDate date = lines.fieldByName(QStringLiteral("DATE_M")).asDateTime().date();
    lines.fieldByName(QStringLiteral("fYear"))
        .setValue(date.isValid() ? QString::number(date.year()) : QString());
    lines.fieldByName(QStringLiteral("fMonth"))
        .setValue(date.isValid() ? MonthName(date.month()) : QString());
    lines.fieldByName(QStringLiteral("txtDayWeek"))
        .setValue(WeekdayText(date.isValid() ? date.dayOfWeek() : 0));
    lines.fieldByName(QStringLiteral("NOPDESCR_Template"))
        .setValue(TemplateText(lines.fieldByName(QStringLiteral("DESCR")).asString(), date));
}

QString TSQLM::WeekdayText(int dayOfWeek)
{
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return QStringLiteral("???");
    return tx::text(QStringLiteral("lg_Week") + QString::number(dayOfWeek));
}

QString TSQLM::TemplateText(const QString &name, const QDate &date)
{
    if (!date.isValid())
        return name;
    const std::pair<const QString &, QString> placeholders[] = {
        {tx::lg_TemplateYear(), QString::number(date.year())},
        {tx::lg_TemplateMonth(), MonthName(date.month())},
        {tx::lg_TemplateNextMonth(), MonthName(NextMonthStart(date).month())},
        {tx::lg_TemplatePrevMonth(), MonthName(PrevMonthStart(date).month())},
        {tx::lg_TemplateDay(), QString::number(date.day())},
        {tx::lg_TemplateDate(), ShortDateText(date)},
        {tx::lg_TemplateQ(), QuarterNumeral(date)},
    };
    // Each placeholder is replaced everywhere in one pass, in the order
    // above, so a value holding a later placeholder is filled in as well. A
    // value that holds its own placeholder (a language file whose year mark
    // is "1") is not searched again, which would never end.
    QString text = name;
    for (const auto &[placeholder, value] : placeholders) {
        if (!placeholder.isEmpty())
            text.replace(placeholder, value);
    }
    return text;
}

// ---- folder balances ------------------------------------------------------------

QList<qint64> TSQLM::AccountSubtreeIds(db::Database &database, qint64 id)
{
    return datastore::SubtreeIds(database, datastore::TreeKind::Account, id);
}

QString TSQLM::AccountSubtreeCondition(db::Database &database, const QString &field, qint64 id)
{
    return datastore::SubtreeCondition(database, datastore::TreeKind::Account, field, id);
}

void TSQLM::CalcFolderBalances(const QDate &date)
{
    db::Query &folders = qAssFolder();
    db::MemTable &balances = *m_folderBalances;
    db::ControlsDisabler quiet(balances);
    if (!balances.isActive())
        balances.open();
    balances.emptyTable();

    QList<qint64> folderIds;
    try {
        folders.close();
        folders.open();
        for (int row = 0; row < folders.recordCount(); ++row)
            folderIds.append(db::Field::storedInt64(folders.storedValueAt(row, 0)));
        folders.close();
    } catch (const db::DbError &error) {
        throw db::DbError(QStringLiteral("Ошибка открытия файла данных!.. [qAssFolder]\n") + error.message(),
                          error.code());
    }

    try {
        const datastore::Subtree tree = datastore::Subtree::load(*m_database, datastore::TreeKind::Account);
        // Every account's moves from the operations' totals, converted at
        // the rates of the day ("CC"), however many folders there are.
        QHash<int, double> rates;
        {
            db::Statement q(*m_database, QStringLiteral("SELECT \"ID\", \"CC\" FROM \"Money\""));
            while (q.step())
                rates.insert(int(q.int64(0)), q.real(1));
        }
        QHash<qint64, QPair<double, double>> movesOf;
        const datastore::SumsByAccount moves =
            datastore::OperationTotals::of(*m_database, nullptr)
                .byAccountBefore(*m_database, QDateTime(date, QTime(0, 0)));
        for (auto account = moves.constBegin(); account != moves.constEnd(); ++account) {
            QPair<double, double> &sums = movesOf[account.key()];
            for (auto currency = account->constBegin(); currency != account->constEnd(); ++currency) {
                const double rate = rates.value(currency.key());
                sums.first += currency->in * rate;
                sums.second += currency->out * rate;
            }
        }
        db::Query &openings = RxQuery_REM();
        for (const qint64 folder : folderIds) {
            const QList<qint64> accounts = tree.ids(folder);
            double income = 0;
            double expense = 0;
            for (const qint64 id : accounts) {
                const auto found = movesOf.constFind(id);
                if (found != movesOf.constEnd()) {
                    income += found->first;
                    expense += found->second;
                }
            }

            openings.close();
            openings.setMacro(QStringLiteral("SCH"), db::idInList(QStringLiteral("Schet.ID"), accounts));
            openings.open();
            const double opening = openings.fieldByName(QStringLiteral("Remainder_RUS")).asDouble();
            openings.close();

            balances.append();
            balances.setValue(QStringLiteral("id_Ass"), folder);
            balances.setValue(QStringLiteral("Summ_Rus"), opening + (income - expense));
            balances.post();
        }
        balances.first();
    } catch (...) {
        balances.emptyTable();
        throw;
    }
}

// ---- find panel ---------------------------------------------------------------------

void TSQLM::ClearSearch()
{
    m_searchTexts.fill(QString());
    m_searchCondition.clear();
    m_searchLeads = false;
}

QString TSQLM::SearchText(int kind) const
{
    return kind >= 0 && kind < int(m_searchTexts.size()) ? m_searchTexts[size_t(kind)] : QString();
}

namespace {

// A row looked up by its ID costs about what eight entries of an index
// walked in order do: fewer hits than an eighth of the scope are cheaper
// read by their IDs.
constexpr qint64 LookupCost = 8;
// The least share of the book whose operations are estimated rather than
// counted one by one.
constexpr qint64 WalkShare = 16;

} // namespace

QList<qint64> TSQLM::findHits(const QString &condition, int kind, const QString &text,
                              const db::NamedParams &params)
{
    db::Query &rows = fltrNopM();
    rows.close();
    rows.setMacro(QStringLiteral("SCH"), condition.trimmed().isEmpty() ? DefaultMacro : condition);
    rows.setMacro(QStringLiteral("FROM"), QString::fromUtf8(findKindSql(kind).from));
    rows.setMacro(QStringLiteral("FIND"), QString::fromUtf8(findKindSql(kind).condition));
    for (auto it = params.begin(); it != params.end(); ++it)
        rows.setParam(it.key(), it.value());
    rows.setParam(QStringLiteral("FindPattern"), containsPattern(text));
    rows.open();
    const int idColumn = rows.fieldByName(QStringLiteral("ID_NOP_M")).index();
    QList<qint64> ids;
    ids.reserve(rows.recordCount());
    for (int row = 0; row < rows.recordCount(); ++row) {
        const qint64 id = db::Field::storedInt64(rows.storedValueAt(row, idColumn));
        if (id != 0)
            ids.append(id);
    }
    // The rows are of no further use; keeping a large period's rows
    // in memory would only cost.
    rows.close();
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool TSQLM::scopeHolds(const QString &condition, const db::NamedParams &params, qint64 rows)
{
    db::Statement count(*m_database, QStringLiteral(R"(SELECT COUNT(*) FROM (SELECT 1 FROM "NOpM" AS "Nopm"
WHERE (%1) LIMIT :ScopeRows))")
                                         .arg(condition.trimmed().isEmpty() ? DefaultMacro : condition));
    db::NamedParams all = params;
    all.insert(QStringLiteral("ScopeRows"), rows);
    db::Dataset::bindNamed(count, all);
    return count.step() && count.int64(0) >= rows;
}

bool TSQLM::hitsLead(qint64 hits, const QString &condition, const db::NamedParams &params, qint64 bookRows,
                     const RowsEstimate &estimate)
{
    const qint64 enough = hits * LookupCost;
    if (enough >= bookRows)
        return false;
    // Counting a few operations of the scope through its index costs less
    // than looking up the hits, and tells exactly; many are estimated.
    std::optional<qint64> scopeRows;
    if (enough * WalkShare >= bookRows && estimate)
        scopeRows = estimate();
    if (scopeRows)
        return enough < *scopeRows;
    return scopeHolds(condition, params, enough + 1);
}

QString TSQLM::BuildFindCondition(const QString &condition, int kind, const QString &text,
                                  const db::NamedParams &params, const RowsEstimate &scopeRows)
{
    ClearSearch();
    const bool knownKind = kind >= 0 && kind < int(m_searchTexts.size());
    if (knownKind)
        m_searchTexts[size_t(kind)] = text;

    // The ID 0 leads the list: no operation has it, so a search without a
    // hit selects nothing.
    QList<qint64> ids{0};
    if (knownKind && !text.isEmpty()) {
        const quint64 version = m_database->versionOf(findKindTables(kind));
        const KeptSearch *kept = m_keptSearch ? &*m_keptSearch : nullptr;
        if (kept && kept->version == version && kept->kind == kind && kept->text == text &&
            kept->condition == condition && kept->params == params) {
            ids = kept->ids;
            m_searchLeads = kept->leads;
        } else {
            m_keptSearch.reset();
            // The highest ID stands for the book's size.
            const qint64 bookRows =
                m_database->scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM \"NOpM\"")).toLongLong();
            ids += findHits(condition, kind, text, params);
            m_searchLeads = hitsLead(ids.size() - 1, condition, params, bookRows, scopeRows);
            m_keptSearch = KeptSearch{condition, kind, text, params, version, ids, m_searchLeads};
        }
    }
    m_searchCondition =
        QStringLiteral(" AND (") + db::idInList(QStringLiteral("ID_NOP_M"), ids) + QLatin1Char(')');
    return m_searchCondition;
}
