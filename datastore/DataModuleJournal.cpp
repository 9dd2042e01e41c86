// The journal's calculated fields and texts, and the per-article averages.
#include "DataModule.h"
#include "DateTexts.h"
#include "DbError.h"
#include "Languageconst.h"
#include "OperationSums.h"
#include "SQLModule.h"
#include "Servis.h"
#include "ViewContext.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {

const QString BaseCurrencyText = QStringLiteral("ед.");

} // namespace

QString TDM::ArticleNameFromTemplate(const QString &name, const QDate &date)
{
    if (!date.isValid())
        return name;
    // This runs for every journal row: most names hold no placeholder, so
    // look for the placeholders' first characters before anything else.
    // The placeholders come from the text table and need not start with "{".
    {
        const QString *templates[] = {
            &tx::lg_TemplateYear(),      &tx::lg_TemplateMonth(),         &tx::lg_TemplateNextMonth(),
            &tx::lg_TemplatePrevMonth(), &tx::lg_TemplateDay(),           &tx::lg_TemplateDate(),
            &tx::lg_TemplateQ(),         &tx::lg_TemplateNextMonthYear(), &tx::lg_TemplatePrevMonthYear()};
        bool mayHold = false;
        for (const QString *macro : templates) {
            if (!macro->isEmpty() && name.contains(macro->at(0))) {
                mayHold = true;
                break;
            }
        }
        if (!mayHold)
            return name;
    }
    const QDate next = NextMonthStart(date);
    const QDate previous = PrevMonthStart(date);
    // In the order of the text table; each value computed once per row. Each
    // macro replaces every occurrence of itself in what the macros before it
    // left, and never looks into the values it inserts.
    const struct {
        const QString &macro;
        QString value;
    } macros[] = {
        {tx::lg_TemplateYear(), QString::number(date.year())},
        {tx::lg_TemplateMonth(), MonthName(date.month())},
        {tx::lg_TemplateNextMonth(), MonthName(next.month())},
        {tx::lg_TemplatePrevMonth(), MonthName(previous.month())},
        {tx::lg_TemplateDay(), QString::number(date.day())},
        {tx::lg_TemplateDate(), ShortDateText(date)},
        {tx::lg_TemplateQ(), QuarterNumeral(date)},
        // The key named for the next month gives the previous one with its
        // year, and the other way round, as their texts say.
        {tx::lg_TemplateNextMonthYear(),
         MonthName(previous.month()) + QLatin1Char(' ') + QString::number(previous.year())},
        {tx::lg_TemplatePrevMonthYear(),
         MonthName(next.month()) + QLatin1Char(' ') + QString::number(next.year())},
    };
    QString result = name;
    for (const auto &entry : macros) {
        if (!entry.macro.isEmpty())
            result.replace(entry.macro, entry.value, Qt::CaseSensitive);
    }
    return result;
}

void TDM::Query1CalcFields(db::Dataset &set)
{
    // Names resolved once per shape of the journal's fields: this runs for
    // every row the journal loads.
    static quint64 shape = 0;
    static QHash<const char *, int> indexes;
    if (shape != set.fieldShape()) {
        indexes.clear();
        shape = set.fieldShape();
    }
    auto field = [&set](const char *name) -> db::Field & {
        auto found = indexes.constFind(name);
        if (found == indexes.constEnd())
            found = indexes.insert(name, set.fieldByName(QString::fromLatin1(name)).index());
        return set.field(*found);
    };
    auto put = [&field](const char *name, const QVariant &value) { field(name).setValue(value); };

    JournalRowInput input;
    input.moment = field("DATE_M").asDateTime();
    input.income = field("IN").asDouble();
    input.expense = field("OUT").asDouble();
    input.postingList = field("id_PrvList").asInt64();
    input.move = field("IsMove").asInt64();
    // Only the rate the settings ask for is read.
    if (JournalAtTodaysRates())
        input.todaysRate = field("Rate_ToDay").asDouble();
    else
        input.storedRate = field("Curs").asDouble();
    input.complete = field("Complete").asBool();
    input.plan = field("PLAN_IND").asInt64();
    input.clientName = field("ClientName").asString();
    input.articleName = field("NOpText").asString();
    input.articleGroup = field("NOpGroupText").asString();
    input.accountGroup = field("shGroup").asString();
    input.clientGroup = field("clGroup").asString();
    input.projectGroup = field("prGroup").asString();
    const JournalRowFields row = JournalRowFieldsOf(input);

    put("ClientName_copy", row.clientNameCopy);
    put("DateOnly", row.dateOnly);
    put("txtTypeInOut", row.typeInOut);
    put("Image_Type", row.imageType);
    put("InRUS", row.amounts.inBase);
    put("OutRus", row.amounts.outBase);
    put("IN_OUT_abs", row.inOutAbs);
    put("CompleteImage", row.completeImage);
    put("In_Out_rus", row.amounts.inBase - row.amounts.outBase);
    put("IN_Currency", row.amounts.inDisplay);
    put("OUT_Currency", row.amounts.outDisplay);
    put("Ballance_Currency", row.amounts.balance);
    put("Ballance_Currency_Dolg", row.amounts.projectBalance);
    if (row.dateOnly.isValid()) {
        put("fYear", row.year);
        put("fMonth", row.month);
        put("txtDayWeek", row.dayOfWeek);
    }
    put("txt_GroupPay_copy", input.articleGroup);
    put("txtGroup_SH", input.accountGroup);
    put("txtGroup_CL", input.clientGroup);
    put("txtGroup_PR", input.projectGroup);
    put("NOPDESCR_Template", row.articleFromTemplate);
    if (!row.planText.isNull())
        put("Query1PLAN_IND_txt", row.planText);
    put("txt_state_rec", row.stateText);
}

TDM::JournalRowFields TDM::JournalRowFieldsOf(const JournalRowInput &input)
{
    JournalRowFields row;
    const QDate date = input.moment.date();
    row.clientNameCopy = input.clientName;
    row.dateOnly = date;
    const bool fromPosting = input.postingList >= 1;
    if (input.income > 0) {
        row.imageType = fromPosting ? 4 : 1;
        row.typeInOut = QStringLiteral("ДОХОД");
    } else {
        row.imageType = fromPosting ? 5 : 2;
        row.typeInOut = QStringLiteral("РАСХОД");
    }
    if (input.move > 0)
        row.imageType = 3;
    // The stored rate, or today's when the settings ask for totals at
    // current rates.
    row.amounts = JournalAmountsOf(input.income, input.expense,
                                   JournalAtTodaysRates() ? input.todaysRate : input.storedRate);
    row.inOutAbs = std::fabs(input.income - input.expense);
    row.completeImage = input.complete ? 16 : 0;
    if (date.isValid()) {
        row.year = QString::number(date.year());
        row.month = MonthName(date.month());
        // The week's days stand in the text table one after another: taken
        // by their place, not by a key made and looked up for every row.
        static_assert(int(tx::Id::lg_Week7) - int(tx::Id::lg_Week1) == 6);
        row.dayOfWeek = tx::get(tx::Id(int(tx::Id::lg_Week1) + date.dayOfWeek() - 1));
    }
    row.articleFromTemplate = ArticleNameFromTemplate(input.articleName, date);
    if (input.plan == 1) {
        row.planText = tx::lg_PLAN_IND();
        row.stateText = tx::lg_PalaneRec();
    } else {
        row.stateText = tx::lg_ComleteRec();
    }
    return row;
}

bool TDM::JournalAtTodaysRates() const
{
    return Table_FirmInfo && Table_FirmInfo->isActive() && !Table_FirmInfo->isEmpty() &&
           Table_FirmInfo->fieldByName(QStringLiteral("TagSys2")).asInt() == 1;
}

TDM::JournalAmounts TDM::JournalAmountsOf(double income, double expense, double rate)
{
    return JournalAmountRuleNow().of(income, expense, rate);
}

TDM::JournalAmountRule TDM::JournalAmountRuleNow()
{
    if (WorkCurrencyID < 1 || WorkCurrencyRate <= 1e-9) {
        WorkCurrencyID = 1;
        WorkCurrencyText = BaseCurrencyText;
        WorkCurrencyRate = 1.0;
    }
    return {WorkCurrencyRate, ProjectCurrencyRate > 1e-9 ? ProjectCurrencyRate : 1.0};
}

namespace {

using AmountPick = TDM::JournalAmountPick;

} // namespace

// The amount columns: what the footers and group sums add up.
TDM::JournalAmountPick TDM::JournalAmountColumn(const QString &fieldName)
{
    static const QHash<QString, AmountPick> picks = {
        {QStringLiteral("InRUS"), [](const TDM::JournalAmounts &a) { return a.inBase; }},
        {QStringLiteral("OutRus"), [](const TDM::JournalAmounts &a) { return a.outBase; }},
        {QStringLiteral("In_Out_rus"), [](const TDM::JournalAmounts &a) { return a.inBase - a.outBase; }},
        {QStringLiteral("IN_Currency"), [](const TDM::JournalAmounts &a) { return a.inDisplay; }},
        {QStringLiteral("OUT_Currency"), [](const TDM::JournalAmounts &a) { return a.outDisplay; }},
        {QStringLiteral("Ballance_Currency"), [](const TDM::JournalAmounts &a) { return a.balance; }},
        {QStringLiteral("Ballance_Currency_Dolg"),
         [](const TDM::JournalAmounts &a) { return a.projectBalance; }},
    };
    return picks.value(fieldName, nullptr);
}

namespace {

AmountPick amountPick(const QString &fieldName)
{
    return TDM::JournalAmountColumn(fieldName);
}

struct AmountsPlan {
    bool covering = false; // every step reads an index alone
    bool range = false;    // some step reads a range of it
};

AmountsPlan amountsPlan(db::Database &database, const QString &sql)
{
    db::Statement plan(database, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    AmountsPlan found{true, false};
    bool steps = false;
    while (plan.step()) {
        const QString step = plan.text(3);
        steps = true;
        found.covering = found.covering && step.contains(QLatin1String("COVERING INDEX"));
        found.range = found.range || step.startsWith(QLatin1String("SEARCH"));
    }
    found.covering = found.covering && steps;
    return found;
}

// The amounts of the journal's `selectedRows` rows, read from an index alone
// where one holds every field the filter asks for and reading it costs less
// than the plain plan: a range of it (an account, an article or a client
// filter), or the whole account index when the rows are half the book or
// more. A period of the whole book otherwise goes through the date index and
// looks up every row in the table (half a second at a million rows, where the
// whole account index, a fifth of the table, takes a quarter); a month goes
// that way quicker.
db::Statement journalAmountsStatement(db::Database &database, const QString &fromWhere, int selectedRows)
{
    const QString columns = QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" ");
    const QString from = QStringLiteral("FROM \"NOpM\"");
    const QString plain = columns + fromWhere;
    if (fromWhere.startsWith(from)) {
        const QString covered =
            columns + from + QStringLiteral(" INDEXED BY \"NOpM.SchetIndex\"") + fromWhere.mid(from.size());
        try {
            if (const AmountsPlan own = amountsPlan(database, plain); own.covering && own.range)
                return db::Statement(database, plain);
            const AmountsPlan account = amountsPlan(database, covered);
            // The highest key stands for the book's size (deleted rows only
            // make it larger, which keeps the plain plan).
            const auto bookRows = [&database] {
                return database.scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM \"NOpM\""))
                    .toLongLong();
            };
            const bool most = qint64(selectedRows) * 2 >= bookRows();
            if (account.covering && (account.range || most))
                return db::Statement(database, covered);
            // Half the book or more that no index holds whole: one pass over
            // the table, not an index that hardly narrows and a lookup of
            // every row it names.
            if (most)
                return db::Statement(database, columns + from + QStringLiteral(" NOT INDEXED") +
                                                   fromWhere.mid(from.size()));
        } catch (const db::DbError &) {
            // A book without that index: the plain statement below.
        }
    }
    return db::Statement(database, plain);
}

} // namespace

namespace {

// A stored value as the engine orders the values of a column that has no
// collation of its own: NULL first, then numbers by their value, texts by
// their bytes, blobs by theirs.
struct SortValue {
    int kind = 0; // 0 NULL, 1 number, 2 text, 3 blob
    bool whole = true;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

SortValue sortValue(sqlite3_stmt *handle, int column)
{
    SortValue value;
    switch (sqlite3_column_type(handle, column)) {
    case SQLITE_INTEGER:
        value.kind = 1;
        value.integer = sqlite3_column_int64(handle, column);
        break;
    case SQLITE_FLOAT:
        value.kind = 1;
        value.whole = false;
        value.real = sqlite3_column_double(handle, column);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        value.kind = sqlite3_column_type(handle, column) == SQLITE_TEXT ? 2 : 3;
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(handle, column));
        value.bytes = QByteArray(bytes, sqlite3_column_bytes(handle, column));
        break;
    }
    default:
        break;
    }
    return value;
}

int compareValues(const SortValue &a, const SortValue &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1) {
        if (a.whole && b.whole)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        // An integer and a real compare by value, exactly.
        const long double left = a.whole ? static_cast<long double>(a.integer) : a.real;
        const long double right = b.whole ? static_cast<long double>(b.integer) : b.real;
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    if (a.kind >= 2) {
        const int common = int(std::min(a.bytes.size(), b.bytes.size()));
        const int bytes =
            common > 0 ? std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(common)) : 0;
        if (bytes != 0)
            return bytes;
        return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
    }
    return 0;
}

// A hit's id and its values of the journal's order keys.
struct HitOrder {
    qint64 id = 0;
    std::vector<SortValue> keys;
};

// The hits' ids in the journal's order: by its keys, then by id.
std::vector<qint64> idsInOrder(std::vector<HitOrder> hits, const std::vector<db::Table::PlainOrderKey> &keys)
{
    std::sort(hits.begin(), hits.end(), [&keys](const HitOrder &a, const HitOrder &b) {
        for (size_t key = 0; key < keys.size(); ++key) {
            const int order = compareValues(a.keys[key], b.keys[key]);
            if (order != 0)
                return keys[key].descending ? order > 0 : order < 0;
        }
        return a.id < b.id;
    });
    std::vector<qint64> ids;
    ids.reserve(hits.size());
    for (const HitOrder &hit : hits)
        ids.push_back(hit.id);
    return ids;
}

} // namespace

QHash<qint64, double> TDM::JournalTodaysRates() const
{
    QHash<qint64, double> todays;
    if (!JournalAtTodaysRates() || !Table_Money || !Table_Money->isActive())
        return todays;
    const int id = Table_Money->fieldByName(QStringLiteral("ID")).index();
    const int rate = Table_Money->fieldByName(QStringLiteral("CurCurs")).index();
    for (int row = Table_Money->recordCount() - 1; row >= 0; --row)
        todays.insert(db::Field::storedInt64(Table_Money->storedValueAt(row, id)),
                      db::Field::storedDouble(Table_Money->storedValueAt(row, rate)));
    return todays;
}

bool TDM::JournalTotals(const QStringList &fieldNames, std::vector<double> &sums)
{
    if (!Query1 || !Query1->isActive())
        return false;
    std::vector<AmountPick> picks;
    for (const QString &name : fieldNames) {
        picks.push_back(amountPick(name));
        if (!picks.back())
            return false;
    }
    if (JournalTotalsFromSums(fieldNames, sums))
        return true;
    const bool today = JournalAtTodaysRates();
    const QHash<qint64, double> todays = JournalTodaysRates();
    sums.assign(picks.size(), 0.0);
    const auto add = [&](double in, double out, double storedRate, qint64 currency) {
        const double rate = today ? todays.value(currency, 0.0) : storedRate;
        const JournalAmounts amounts = JournalAmountsOf(in, out, rate);
        for (size_t i = 0; i < picks.size(); ++i)
            sums[i] += picks[i](amounts);
    };
    if (const JournalHitsRead *hits = journalHitsRead();
        hits && qint64(hits->rows.size()) == Query1->recordCount()) {
        for (const JournalHitsRead::Row &row : hits->rows)
            add(row.in, row.out, row.storedRate, row.currency);
        return true;
    }
    db::Statement rows = journalAmountsStatement(database(), Query1->fromWhereSql(), Query1->recordCount());
    db::Dataset::bindNamed(rows, Query1->selectParams());
    while (rows.step())
        add(rows.real(0), rows.real(1), rows.real(2), rows.int64(3));
    return true;
}

const TDM::JournalHitsRead *TDM::journalHitsRead()
{
    const QString fromWhere = Query1 && isConnected() ? Query1->fromWhereSql() : QString();
    const bool searchLeads = SQLM && SQLM->SearchLeads() && fromWhere.contains(SQLM->SearchCondition());
    if (fromWhere.isEmpty() || !(searchLeads || datastore::projectWeighed(fromWhere))) {
        m_hitsRead.reset(); // nothing kept of a search or a project that ended
        return nullptr;
    }
    const QVariantMap params = Query1->selectParams();
    const quint64 version = database().tableVersion(QStringLiteral("NOpM"));
    if (m_hitsRead && m_hitsRead->version == version && m_hitsRead->fromWhere == fromWhere &&
        m_hitsRead->params == params)
        return &*m_hitsRead;
    m_hitsRead.reset();
    // The plain statement, which the footer would take too: the hits are
    // far fewer than half the book (that is what makes them lead), and the
    // filter's other conditions stand behind "+(...)", so no index range
    // serves them. Asked directly, the long list of hits is parsed once,
    // not again for each plan weighed. A project's rows, or its accounts',
    // are read through their own index as the filter is written. With the
    // journal's order keys, the rows are put in its order here (the
    // engine's sort of them costs more than the pass), and the journal
    // reads each page by their ids rather than sorting the rows again for
    // its first page and its last.
    const std::optional<std::vector<db::Table::PlainOrderKey>> keys = Query1->plainOrderKeys();
    QString columns = QStringLiteral("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\", rowid");
    for (const db::Table::PlainOrderKey &key : keys ? *keys : std::vector<db::Table::PlainOrderKey>())
        columns += QStringLiteral(", ") + key.column;
    db::Statement rows(database(), columns + QLatin1Char(' ') + fromWhere);
    db::Dataset::bindNamed(rows, params);
    JournalHitsRead read{fromWhere, params, version, {}, {}};
    const int keyCount = keys ? int(keys->size()) : 0;
    std::vector<HitOrder> order;
    while (rows.step()) {
        read.rows.push_back({rows.real(0), rows.real(1), rows.real(2), rows.int64(3)});
        if (keys) {
            HitOrder &hit = order.emplace_back();
            hit.id = rows.int64(4);
            for (int key = 0; key < keyCount; ++key)
                hit.keys.push_back(sortValue(rows.handle(), 5 + key));
        }
    }
    if (keys)
        read.ids = idsInOrder(std::move(order), *keys);
    m_hitsRead = std::move(read);
    return &*m_hitsRead;
}

std::optional<std::vector<qint64>> TDM::JournalHitIds()
{
    const JournalHitsRead *hits = journalHitsRead();
    if (!hits || hits->ids.size() != hits->rows.size())
        return std::nullopt;
    return hits->ids;
}

bool TDM::JournalColumnValues(const QString &fieldName, std::vector<double> &values,
                              std::vector<char> &present)
{
    if (!Query1 || !Query1->isActive())
        return false;
    const db::Table &journal = *Query1;
    const int rows = journal.recordCount();
    // The day of the operation's moment, as the calculated field has it:
    // what the grids sort and group by.
    if (fieldName == QLatin1String("DateOnly")) {
        const int moment = journal.fieldByName(QStringLiteral("DATE_M")).index();
        values.assign(size_t(rows), 0.0);
        present.assign(size_t(rows), 0);
        for (int row = 0; row < rows; ++row) {
            const QDate date = db::Field::storedDateTime(journal.storedValueAt(row, moment)).date();
            if (date.isValid()) {
                values[size_t(row)] = double(date.toJulianDay());
                present[size_t(row)] = 1;
            }
        }
        return true;
    }
    const AmountPick pick = amountPick(fieldName);
    if (!pick)
        return false;
    const int in = journal.fieldByName(QStringLiteral("IN")).index();
    const int out = journal.fieldByName(QStringLiteral("OUT")).index();
    const int stored = journal.fieldByName(QStringLiteral("Curs")).index();
    const int currency = journal.fieldByName(QStringLiteral("Valuta")).index();
    // Today's rates by currency, read once for the pass.
    const bool today = JournalAtTodaysRates();
    const QHash<qint64, double> todays = JournalTodaysRates();
    values.assign(size_t(rows), 0.0);
    present.assign(size_t(rows), 1);
    for (int row = 0; row < rows; ++row) {
        const double rate =
            today ? todays.value(db::Field::storedInt64(journal.storedValueAt(row, currency)), 0.0)
                  : db::Field::storedDouble(journal.storedValueAt(row, stored));
        const JournalAmounts amounts =
            JournalAmountsOf(db::Field::storedDouble(journal.storedValueAt(row, in)),
                             db::Field::storedDouble(journal.storedValueAt(row, out)), rate);
        values[size_t(row)] = pick(amounts);
    }
    return true;
}

namespace {

void formatOperationAmounts(db::Dataset &set, const QString &mask)
{
    set.fieldByName(QStringLiteral("IN")).setDisplayFormat(mask);
    set.fieldByName(QStringLiteral("OUT")).setDisplayFormat(mask);
    set.fieldByName(QStringLiteral("Curs")).setDisplayFormat(QStringLiteral(",0.####"));
    // The deals' amount on the projects tab.
    if (db::Field *amount = set.findField(QStringLiteral("IN_OUT_abs")))
        amount->setDisplayFormat(mask);
}

void formatReceiptLines(db::Dataset &set, const QString &mask)
{
    set.fieldByName(QStringLiteral("Pay")).setDisplayFormat(mask);
    set.fieldByName(QStringLiteral("Pay_and_Kol")).setDisplayFormat(mask);
    set.fieldByName(QStringLiteral("CountPay")).setDisplayFormat(QStringLiteral(",0.00"));
    // The receipt grids' captions (the editor's lines and the journal's
    // receipt level).
    const struct {
        const char *field;
        QString label;
    } lineLabels[] = {
        {"txtNop", tx::lg_Article()},
        {"text_Pay", tx::lg_Article()},
        {"txtNopGroup", tx::lg_NOpGroupText()},
        {"Pay", QStringLiteral("Цена")},
        {"CountPay", QStringLiteral("Кол-во")},
        {"Pay_and_Kol", QStringLiteral("Сумма")},
        {"Descript", QStringLiteral("Примечание")},
    };
    for (const auto &entry : lineLabels)
        set.fieldByName(QString::fromLatin1(entry.field)).setDisplayLabel(entry.label);
}

void labelJournalFields(db::Dataset &query)
{
    const struct {
        const char *field;
        const QString &label;
    } labels[] = {
        {"MEMO", tx::lg_Memo()},
        {"DATE_M", tx::lg_DATE_M()},
        {"IN", tx::lg_IN()},
        {"OUT", tx::lg_OUT()},
        {"ClientName", tx::lg_ClientName()},
        {"Curs", tx::lg_Rate()},
        {"ValutaText", tx::lg_Curr()},
        {"NOpText", tx::lg_Article()},
        {"SchetText", tx::lg_Acc()},
        {"Complete", tx::lg_Complete()},
        {"fYear", tx::lg_fYear()},
        {"fMonth", tx::lg_Month()},
        {"txt_GroupPay_copy", tx::lg_txt_GroupPay()},
        {"txtDolg", tx::lg_txtDolg()},
        {"txtDayWeek", tx::lg_txtDayWeek()},
        {"txtGroup_PR", tx::lg_txtGroup_PR()},
        {"txtGroup_CL", tx::lg_txtGroup_CL()},
        {"txtGroup_SH", tx::lg_txtGroup_SH()},
        {"NOPDESCR_Template", tx::lg_Article()},
        {"ClientName_copy", tx::lg_ClientName()},
        {"DateOnly", tx::lg_DateOnly()},
        {"NOpGroupText", tx::lg_NOpGroupText()},
        {"PLAN_IND", tx::lg_PLAN_IND()},
        {"IN_OUT_abs", tx::lg_IN_OUT_abs()},
    };
    // Columns the text table has no entry for still read as words, never as
    // field names.
    const struct {
        const char *field;
        const char *label;
    } ownLabels[] = {
        {"Image_Type", "Тип"}, {"ImageType", "Метка"},        {"txtPrv", "Проводка"},
        {"tColor", "Цвет"},    {"tColorFont", "Цвет шрифта"},
    };
    for (const auto &entry : ownLabels)
        query.fieldByName(QString::fromLatin1(entry.field)).setDisplayLabel(QString::fromUtf8(entry.label));
    for (const auto &entry : labels)
        query.fieldByName(QString::fromLatin1(entry.field)).setDisplayLabel(entry.label);
}

// The journal's amount cells: the side an operation does not use is stored
// as 0 and shown empty, as it was when it was stored empty.
QString journalAmountMask(const QString &mask)
{
    if (mask.contains(QLatin1Char(';')))
        return mask;
    return mask + QStringLiteral(";-") + mask + QStringLiteral(";''");
}

} // namespace

void TDM::SetJournalTexts()
{
    const QString mask = tx::lg_mask_currency();
    if (Query1)
        formatOperationAmounts(*Query1, journalAmountMask(mask));
    if (Table1)
        formatOperationAmounts(*Table1, mask);
    for (db::Dataset *set :
         {static_cast<db::Dataset *>(tSplit.get()), static_cast<db::Dataset *>(tSplit_Q1.get())}) {
        if (set)
            formatReceiptLines(*set, mask);
    }
    if (!Query1)
        return;
    labelJournalFields(*Query1);
    Query1->recalculate();
}

// ---------------------------------------------------------------- averages

void TDM::SetAveragesSort(AveragesSort sort)
{
    if (!qMidle)
        return;
    QString fragment;
    switch (sort) {
    case AveragesSort::Default:
        fragment = QStringLiteral("order by SUM_OUT");
        break;
    case AveragesSort::ExpenseDescending:
        fragment = QStringLiteral("order by SUM_OUT DESC");
        break;
    case AveragesSort::IncomeDescending:
        fragment = QStringLiteral("order by SUM_IN DESC");
        break;
    case AveragesSort::None:
        fragment = QStringLiteral(" ");
        break;
    }
    qMidle->setMacro(QStringLiteral("SORT"), fragment);
}

void TDM::qMidleCalcFields(db::Dataset &set)
{
    if (!view)
        return;
    const double days = view->periodDays();
    const double rate = AnalysisCurrencyRate > 1e-9 ? AnalysisCurrencyRate : 1.0;
    const struct {
        const char *sum;
        const char *inCurrency;
        const char *day;
        const char *week;
        const char *decade;
        const char *month;
        const char *year;
    } sides[] = {
        {"SUM_IN", "Sum_IN_WorkCurrence", "mid_Day_in", "mid_Week_in", "mid_Dec_in", "mid_Month_in",
         "mid_Year_in"},
        {"SUM_OUT", "Sum_OUT_WorkCurrence", "mid_Day_out", "mid_Week_out", "mid_Dec_out", "mid_Month_out",
         "mid_Year_out"},
    };
    for (const auto &side : sides) {
        const double sum = set.fieldByName(QString::fromLatin1(side.sum)).asDouble() / rate;
        const double perDay = sum / days;
        // The longer averages come from the unrounded day value.
        set.setValue(QString::fromLatin1(side.week), RoundDigits(perDay * 7, 2));
        set.setValue(QString::fromLatin1(side.decade), RoundDigits(perDay * 10, 2));
        set.setValue(QString::fromLatin1(side.month), RoundDigits(perDay * 30, 2));
        set.setValue(QString::fromLatin1(side.year), RoundDigits(perDay * 365, 2));
        set.setValue(QString::fromLatin1(side.inCurrency), RoundDigits(sum, 2));
        set.setValue(QString::fromLatin1(side.day), RoundDigits(perDay, 2));
    }
}

bool TDM::qMidleFilterRecord(db::Dataset &set)
{
    if (!view)
        return true;
    switch (view->averagesPage) {
    case ViewContext::AveragesPage::Expense:
        return set.fieldByName(QStringLiteral("SUM_OUT")).asDouble() > 0;
    case ViewContext::AveragesPage::Income:
        return set.fieldByName(QStringLiteral("SUM_IN")).asDouble() > 0;
    case ViewContext::AveragesPage::Other:
        break;
    }
    return true;
}
