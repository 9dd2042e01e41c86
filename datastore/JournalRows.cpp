/*
 * Reads the journal's rows in one pass over its own SQL statement and hands the wanted fields'
 * values to a callback. A ReadPlan settles which stored columns, look-ups and calculated fields
 * the wanted fields depend on. Each row then fills one shared vector of cells, stored columns
 * first and look-ups after them, since a look-up takes its key from a cell. The calculated fields'
 * rule runs last on those cells, and its results are turned into the field values the caller
 * receives. The whole pass holds good only while the journal matches its statement, which is
 * tested before anything is read.
 */
#include "JournalRows.h"

#include "Catalogue.h"
#include "DataModule.h"
#include "Database.h"
#include "Field.h"
#include "RowStore.h"
#include "Table.h"

#include <QHash>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace {

// One look-up field of the journal: the row of its directory with the key,
// its result in storage form, as the journal's cell holds it.
class Lookup {
public:
    // Wires the look-up to its directory and indexes the directory's rows by key. When the
    // directory is closed, a field is not found or the key has more than one field, it returns
    // early and the look-up answers every key with an empty value.
    Lookup(const db::Dataset &journal, const db::Field &field) : m_column(field.index())
    {
        const db::LookupDefinition &definition = field.lookup();
        m_source = definition.dataset;
        if (!m_source || !m_source->isActive() || definition.keyFields.size() != 1 ||
            definition.lookupKeyFields.size() != 1)
            return;
        const db::Field *own = journal.findField(definition.keyFields.first());
        const db::Field *theirs = m_source->findField(definition.lookupKeyFields.first());
        const db::Field *result = m_source->findField(definition.resultField);
        if (!own || !theirs || !result)
            return;
        // The key and the result column are set together, after every check has passed, so either
        // both are valid or both stay -1.
        m_key = own->index();
        m_result = result->index();
        m_keyName = theirs->name();
        m_resultField = result;
        // A directory that seeks outside its filter is asked of the engine
        // for a key it does not hold, as the journal's look-up does.
        const auto *table = dynamic_cast<const db::Table *>(m_source);
        m_seeks = table && table->seeksOutsideFilter() && theirs->isData() && result->isData();
        const int theirKey = theirs->index();
        for (int row = 0, rows = m_source->recordCount(); row < rows; ++row) {
            // A row whose key is not a whole number is left out, as resolve() asks by whole
            // numbers alone.
            if (const std::optional<qint64> key =
                    db::Field::wholeNumber(m_source->storedValueAt(row, theirKey)))
                m_held.insert(*key, row);
        }
    }

    int column() const { return m_column; }
    int keyColumn() const { return m_key; }

    // Answers from memory when the key was asked before, then from the directory's rows held, then
    // by a seek if the directory allows one. An empty or non-whole key gives an empty value and is
    // not remembered.
    QVariant resolve(const QVariant &keyValue)
    {
        if (m_result < 0 || !keyValue.isValid())
            return {};
        const std::optional<qint64> key = db::Field::wholeNumber(keyValue);
        if (!key)
            return {};
        // A directory's keys are small numbers: their answers stand in a
        // table at the key, found without hashing.
        const bool direct = *key >= 0 && *key < DirectKeys;
        // The flag beside the answer tells a key not asked yet from one whose answer is empty, so
        // a key without a row is not sought again on every journal row.
        if (direct && size_t(*key) < m_direct.size() && m_direct[size_t(*key)].second)
            return m_direct[size_t(*key)].first;
        if (!direct) {
            const auto known = m_answers.constFind(*key);
            if (known != m_answers.constEnd())
                return *known;
        }
        QVariant answer;
        // The rows held come first, so a seek is made only for a key the open directory does not
        // show.
        const auto held = m_held.constFind(*key);
        if (held != m_held.constEnd())
            answer = m_source->storedValueAt(*held, m_result);
        else if (m_seeks)
            answer = m_resultField->toStorage(m_source->lookup(m_keyName, *key, m_resultField->name()));
        if (direct) {
            // The table grows to the largest key asked. Key 7 asked first makes 8 entries with 0
            // to 6 marked unknown; key 3 then finds its entry unknown and is resolved in its turn.
            // Key 65536 and negative keys go to the hash instead.
            if (size_t(*key) >= m_direct.size())
                m_direct.resize(size_t(*key) + 1);
            m_direct[size_t(*key)] = {answer, true};
        } else {
            m_answers.insert(*key, answer);
        }
        return answer;
    }

private:
    int m_column;
    // Borrowed from the field's definition, like the result field below: the directory must stay
    // open and unchanged while the look-up is in use, because m_held keeps row numbers.
    const db::Dataset *m_source = nullptr;
    int m_key = -1;
    int m_result = -1;
    QString m_keyName;
    const db::Field *m_resultField = nullptr;
    bool m_seeks = false;
    QHash<qint64, int> m_held; // key -> the first row holding it
    static constexpr qint64 DirectKeys = 1 << 16;
    std::vector<std::pair<QVariant, bool>> m_direct; // by key below DirectKeys: answer, known
    QHash<qint64, QVariant> m_answers;               // the other keys
};

// The journal's fields the calculated fields' rule reads.
struct RuleFields {
    int moment, income, expense, rate, today, posting, move, complete, plan;
    int client, article, articleGroup, accountGroup, clientGroup, projectGroup;

    explicit RuleFields(const db::Dataset &journal)
    {
        auto index = [&journal](const char *name) {
            return journal.fieldByName(QString::fromLatin1(name)).index();
        };
        moment = index("DATE_M"), income = index("IN"), expense = index("OUT"), rate = index("Curs");
        today = index("Rate_ToDay"), posting = index("id_PrvList"), move = index("IsMove");
        complete = index("Complete"), plan = index("PLAN_IND"), client = index("ClientName");
        article = index("NOpText"), articleGroup = index("NOpGroupText"), accountGroup = index("shGroup");
        clientGroup = index("clGroup"), projectGroup = index("prGroup");
    }
    // The rule's inputs that come straight from the engine; chooseColumns() adds them to the
    // statement when a calculated field is wanted.
    std::array<int, 8> stored() const
    {
        return {moment, income, expense, rate, posting, move, complete, plan};
    }
    // The rule's inputs that other directories answer. Today's rate is among them, while the
    // operation's own rate is a stored column. An input added to the rule must be entered in one
    // of these two lists, or its cell may stay empty.
    std::array<int, 7> lookedUp() const
    {
        return {client, article, articleGroup, accountGroup, clientGroup, projectGroup, today};
    }
};

using RuleInput = TDM::JournalRowInput;
using RuleOutput = TDM::JournalRowFields;

// The calculated fields, each stored through its own field as the rule's
// writes are (a text longer than the field keeps its first characters).
const struct {
    const char *name;
    // Takes the input as well as the result, because the group texts pass through unchanged and
    // the rule does not return them.
    QVariant (*value)(const RuleInput &, const RuleOutput &);
} Calculated[] = {
    {"ClientName_copy", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.clientNameCopy); }},
    {"DateOnly", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.dateOnly); }},
    {"Image_Type", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.imageType); }},
    {"txtTypeInOut", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.typeInOut); }},
    {"InRUS", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.inBase); }},
    {"OutRus", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.outBase); }},
    {"IN_OUT_abs", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.inOutAbs); }},
    {"CompleteImage", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.completeImage); }},
    {"In_Out_rus",
     [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.inBase - r.amounts.outBase); }},
    {"IN_Currency", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.inDisplay); }},
    {"OUT_Currency", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.outDisplay); }},
    {"Ballance_Currency", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.balance); }},
    {"Ballance_Currency_Dolg",
     [](const RuleInput &, const RuleOutput &r) { return QVariant(r.amounts.projectBalance); }},
    {"fYear", [](const RuleInput &,
                 const RuleOutput &r) { return r.dateOnly.isValid() ? QVariant(r.year) : QVariant(); }},
    {"fMonth", [](const RuleInput &,
                  const RuleOutput &r) { return r.dateOnly.isValid() ? QVariant(r.month) : QVariant(); }},
    {"txtDayWeek",
     [](const RuleInput &, const RuleOutput &r) {
         // Without a valid date the year, month and weekday are empty values, not zeros that a
         // report would group or print.
         return r.dateOnly.isValid() ? QVariant(r.dayOfWeek) : QVariant();
     }},
    {"txt_GroupPay_copy", [](const RuleInput &in, const RuleOutput &) { return QVariant(in.articleGroup); }},
    {"txtGroup_SH", [](const RuleInput &in, const RuleOutput &) { return QVariant(in.accountGroup); }},
    {"txtGroup_CL", [](const RuleInput &in, const RuleOutput &) { return QVariant(in.clientGroup); }},
    {"txtGroup_PR", [](const RuleInput &in, const RuleOutput &) { return QVariant(in.projectGroup); }},
    {"NOPDESCR_Template",
     [](const RuleInput &, const RuleOutput &r) { return QVariant(r.articleFromTemplate); }},
    {"Query1PLAN_IND_txt",
     [](const RuleInput &, const RuleOutput &r) {
         // A null text becomes an empty value, while a text that is merely blank stays a text.
         return r.planText.isNull() ? QVariant() : QVariant(r.planText);
     }},
    {"txt_state_rec", [](const RuleInput &, const RuleOutput &r) { return QVariant(r.stateText); }},
};

bool named(const db::Field &field, const char *name)
{
    return field.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// What one reading reads: the wanted fields and where each value comes
// from, the stored columns and the look-ups they need, and whether the
// calculated fields' rule runs.
struct ReadPlan {
    struct Wanted {
        const db::Field *field;
        // Stays -1 for a stored or look-up field, and also for a calculated field missing from the
        // table above, which then yields an empty value.
        int calculated = -1; // index into Calculated, else a cell
    };
    int dataFields = 0;
    std::vector<Wanted> wanted;
    bool calculation = false;
    bool articleTemplate = false; // the article's name with its date macros
    std::vector<Lookup> lookups;
    std::vector<bool> read;       // per data field: read from the engine
    std::vector<int> readColumns; // those fields

    ReadPlan(const db::Table &journal, const QList<int> &fields, const RuleFields &rule)
    {
        // The data fields must stand in front of all others: the count stops at the first field of
        // another kind, and a field's index then serves as its place in `read` and among the
        // statement's columns.
        while (dataFields < journal.fieldCount() && journal.field(dataFields).kind() == db::FieldKind::Data)
            ++dataFields;
        for (const int i : fields)
            want(journal.field(i));
        // Look-ups are chosen before columns, as the ones kept decide which key columns must be
        // read.
        chooseLookups(journal, rule);
        chooseColumns(rule);
    }

private:
    void want(const db::Field &field)
    {
        Wanted w{&field};
        if (field.kind() == db::FieldKind::Calculated) {
            for (int c = 0; c < int(std::size(Calculated)); ++c) {
                if (named(field, Calculated[c].name))
                    w.calculated = c;
            }
            // One calculated field is enough to run the whole rule for every row, so all of the
            // rule's inputs are then needed, wanted by the caller or not.
            calculation = true;
            articleTemplate = articleTemplate || named(field, "NOPDESCR_Template");
        }
        wanted.push_back(w);
    }

    // Only the look-ups a wanted or calculated field reads are answered, and
    // a look-up keyed by another look-up's result needs that one too.
    void chooseLookups(const db::Table &journal, const RuleFields &rule)
    {
        const int width = journal.fieldCount();
        // Every look-up is built at first, since its key column, known only once it is wired, is
        // what the search for dependencies follows. Field order is kept, and a look-up keyed by
        // another's result must come after it to find this row's key in the cell.
        for (int i = dataFields; i < width; ++i) {
            if (journal.field(i).kind() == db::FieldKind::Lookup)
                lookups.emplace_back(journal, journal.field(i));
        }
        std::vector<bool> looked(size_t(width), false);
        for (const Wanted &w : wanted)
            looked[size_t(w.field->index())] = true;
        if (calculation) {
            for (const int field : rule.lookedUp())
                looked[size_t(field)] = true;
        }
        // Repeats until a pass marks nothing new. If field 40 is wanted and keyed by look-up 38,
        // itself keyed by stored field 5, the first pass marks 38, the second marks 5 and the
        // third ends the loop. It must end, as each further pass needs a newly marked field.
        for (bool more = true; more;) {
            more = false;
            for (const Lookup &lookup : lookups) {
                const int key = lookup.keyColumn();
                if (looked[size_t(lookup.column())] && key >= 0 && !looked[size_t(key)]) {
                    looked[size_t(key)] = true;
                    more = true;
                }
            }
        }
        std::erase_if(lookups, [&looked](const Lookup &lookup) { return !looked[size_t(lookup.column())]; });
    }

    // The stored fields that nothing here reads are left empty: texts such
    // as the stamps cost the most to read.
    void chooseColumns(const RuleFields &rule)
    {
        read.assign(size_t(dataFields), false);
        for (const Wanted &w : wanted) {
            if (w.field->kind() == db::FieldKind::Data)
                read[size_t(w.field->index())] = true;
        }
        for (const Lookup &lookup : lookups) {
            // A key at or beyond dataFields is another look-up's cell, filled during the row's
            // pass and not by the engine.
            if (lookup.keyColumn() >= 0 && lookup.keyColumn() < dataFields)
                read[size_t(lookup.keyColumn())] = true;
        }
        if (calculation) {
            for (const int field : rule.stored()) {
                if (field < dataFields)
                    read[size_t(field)] = true;
            }
        }
        for (int i = 0; i < dataFields; ++i) {
            if (read[size_t(i)])
                readColumns.push_back(i);
        }
    }
};

// The rule's input from a row's cells in storage form.
RuleInput ruleInput(const db::Table &journal, const std::vector<QVariant> &cells, const RuleFields &rule,
                    bool todays, bool articleTemplate)
{
    // Gives the text as the field itself would show the stored value, so the cell must be in
    // storage form.
    auto text = [&journal, &cells](int field) { return journal.field(field).stringOf(cells[size_t(field)]); };
    RuleInput input;
    input.moment = db::Field::storedDateTime(cells[size_t(rule.moment)]);
    input.income = db::Field::storedDouble(cells[size_t(rule.income)]);
    input.expense = db::Field::storedDouble(cells[size_t(rule.expense)]);
    // Just one of the two rates is set and the other keeps its default, so the rate set also tells
    // the rule which one to use.
    if (todays)
        input.todaysRate = db::Field::storedDouble(cells[size_t(rule.today)]);
    else
        input.storedRate = db::Field::storedDouble(cells[size_t(rule.rate)]);
    input.postingList = db::Field::storedInt64(cells[size_t(rule.posting)]);
    input.move = db::Field::storedInt64(cells[size_t(rule.move)]);
    input.complete = db::Field::storedBool(cells[size_t(rule.complete)]);
    input.plan = db::Field::storedInt64(cells[size_t(rule.plan)]);
    input.clientName = text(rule.client);
    // The article's name is passed on only when the field built from it is wanted; otherwise the
    // rule has no date macros to work out.
    if (articleTemplate)
        input.articleName = text(rule.article);
    input.articleGroup = text(rule.articleGroup);
    input.accountGroup = text(rule.accountGroup);
    input.clientGroup = text(rule.clientGroup);
    input.projectGroup = text(rule.projectGroup);
    return input;
}

// The wanted fields' values of a row.
void valuesOf(const ReadPlan &plan, const std::vector<QVariant> &cells, const RuleInput &input,
              const RuleOutput &calc, int moment, std::vector<QVariant> &values)
{
    for (size_t i = 0; i < plan.wanted.size(); ++i) {
        const ReadPlan::Wanted &w = plan.wanted[i];
        // The moment was already parsed for the rule, so it is not parsed again. This holds only
        // when the rule runs: without it `input` is still at its defaults and the date would come
        // out empty.
        if (w.field->index() == moment && plan.calculation && !w.field->isUntyped() &&
            w.field->type() == db::FieldType::DateTime)
            values[i] = input.moment.isValid() ? QVariant(input.moment) : QVariant(); // read once
        else if (w.field->kind() != db::FieldKind::Calculated)
            values[i] = w.field->fromStorage(cells[size_t(w.field->index())]);
        else if (w.calculated >= 0)
            values[i] = w.field->fromStorage(w.field->toStorage(Calculated[w.calculated].value(input, calc)));
        else
            values[i] = QVariant();
    }
}

} // namespace

// Keeps a reference to the data module, which must outlive this object. The fields keep the
// caller's order, and a field named twice gives its value twice.
JournalRows::JournalRows(TDM &dm, const QList<int> &fields) : m_dm(dm), m_fields(fields) {}

bool JournalRows::matchesJournal() const
{
    const db::Table *journal = m_dm.Query1.get();
    return journal && journal->isActive() && journal->state() == db::DatasetState::Browse &&
           !journal->isStale() && !journal->isOutdated() &&
           !(journal->isFiltered() && journal->onFilterRecord);
}

bool JournalRows::read(const std::function<void(int sourceRow, const QVariant *values)> &row)
{
    if (!matchesJournal())
        return false;
    const db::Table &journal = *m_dm.Query1;
    const RuleFields rule(journal);
    // Not const, as the look-ups gather answers while rows are read. The plan lives for this one
    // call, so no answer outlasts a later change to a directory.
    ReadPlan plan(journal, m_fields, rule);
    // The journal's own statement, in the order it reads its rows.
    QStringList columns;
    // A column not needed is selected as NULL instead of being left out, so the others keep their
    // places and field i is found at the same position whatever the report wants.
    for (int i = 0; i < plan.dataFields; ++i)
        columns.append(plan.read[size_t(i)] ? db::quoteIdentifier(journal.field(i).name())
                                            : QStringLiteral("NULL"));
    db::Statement statement(*journal.database(), journal.orderedSelectSql(columns.join(QLatin1String(", "))));
    db::Dataset::bindNamed(statement, journal.selectParams());
    sqlite3_stmt *handle = statement.handle();
    // Asked once before the loop, so all rows of a report are computed with the same kind of rate.
    const bool todays = m_dm.JournalAtTodaysRates();
    // The row's cells in storage form: data fields, then look-ups; the
    // fields not read stay empty from the start.
    std::vector<QVariant> cells(static_cast<size_t>(journal.fieldCount()));
    std::vector<QVariant> values(plan.wanted.size());
    const int rows = journal.recordCount();
    int done = 0;
    while (statement.step()) {
        // Stops before a surplus row is passed on. With 3 rows in the journal and 4 from the
        // statement, the callback has had 3 when false is returned.
        if (done >= rows)
            return false;
        // The cells are reused from row to row, so each column read here and each look-up below
        // must be written on every row, even when empty, or the previous row's value would show
        // through.
        for (const int i : plan.readColumns)
            db::RowStore::readColumn(handle, i + 1, cells[size_t(i)]);
        for (Lookup &lookup : plan.lookups)
            cells[size_t(lookup.column())] =
                lookup.keyColumn() >= 0 ? lookup.resolve(cells[size_t(lookup.keyColumn())]) : QVariant();
        // Made afresh for each row, so that an input left unset does not carry over from the row
        // before.
        RuleInput input;
        RuleOutput calc;
        if (plan.calculation) {
            input = ruleInput(journal, cells, rule, todays, plan.articleTemplate);
            calc = m_dm.JournalRowFieldsOf(input);
        }
        valuesOf(plan, cells, input, calc, rule.moment, values);
        // The values lie in one buffer that the next row overwrites, so the callback must copy
        // what it wants to keep.
        row(done++, values.data());
    }
    // Fewer rows than the journal holds is a mismatch too. An empty journal with an empty result
    // is a success, with no call made.
    return done == rows;
}
