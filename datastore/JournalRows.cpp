#include "JournalRows.h"

#include "Catalogue.h"
#include "DataModule.h"
#include "Database.h"
#include "Field.h"
#include "RowStore.h"
#include "Table.h"

#include <QHash>
#include <optional>
#include <vector>

namespace {

// One look-up field of the journal: the row of its directory with the key,
// its result in storage form, as the journal's cell holds it.
class Lookup {
public:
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
            if (const std::optional<qint64> key =
                    db::Field::wholeNumber(m_source->storedValueAt(row, theirKey)))
                m_held.insert(*key, row);
        }
    }

    int column() const { return m_column; }
    int keyColumn() const { return m_key; }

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
        if (direct && size_t(*key) < m_direct.size() && m_direct[size_t(*key)].second)
            return m_direct[size_t(*key)].first;
        if (!direct) {
            const auto known = m_answers.constFind(*key);
            if (known != m_answers.constEnd())
                return *known;
        }
        QVariant answer;
        const auto held = m_held.constFind(*key);
        if (held != m_held.constEnd())
            answer = m_source->storedValueAt(*held, m_result);
        else if (m_seeks)
            answer = m_resultField->toStorage(m_source->lookup(m_keyName, *key, m_resultField->name()));
        if (direct) {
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

} // namespace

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
    const int dataFields = [&journal] {
        int count = 0;
        while (count < journal.fieldCount() && journal.field(count).kind() == db::FieldKind::Data)
            ++count;
        return count;
    }();
    // The row's cells in storage form: data fields, then look-ups.
    const int width = journal.fieldCount();
    std::vector<QVariant> cells(static_cast<size_t>(width));
    std::vector<Lookup> lookups;
    for (int i = dataFields; i < width; ++i) {
        if (journal.field(i).kind() == db::FieldKind::Lookup)
            lookups.emplace_back(journal, journal.field(i));
    }
    auto index = [&journal](const char *name) {
        return journal.fieldByName(QString::fromLatin1(name)).index();
    };
    const int fMoment = index("DATE_M"), fIn = index("IN"), fOut = index("OUT"), fRate = index("Curs"),
              fToday = index("Rate_ToDay"), fPosting = index("id_PrvList"), fMove = index("IsMove"),
              fComplete = index("Complete"), fPlan = index("PLAN_IND"), fClient = index("ClientName"),
              fArticle = index("NOpText"), fArticleGroup = index("NOpGroupText"),
              fAccountGroup = index("shGroup"), fClientGroup = index("clGroup"),
              fProjectGroup = index("prGroup");
    // The calculated fields, each stored through its own field as the rule's
    // writes are (a text longer than the field keeps its first characters).
    const struct {
        const char *name;
        std::function<QVariant(const TDM::JournalRowInput &, const TDM::JournalRowFields &)> value;
    } calculated[] = {
        {"ClientName_copy", [](auto &, auto &r) { return QVariant(r.clientNameCopy); }},
        {"DateOnly", [](auto &, auto &r) { return QVariant(r.dateOnly); }},
        {"Image_Type", [](auto &, auto &r) { return QVariant(r.imageType); }},
        {"txtTypeInOut", [](auto &, auto &r) { return QVariant(r.typeInOut); }},
        {"InRUS", [](auto &, auto &r) { return QVariant(r.amounts.inBase); }},
        {"OutRus", [](auto &, auto &r) { return QVariant(r.amounts.outBase); }},
        {"IN_OUT_abs", [](auto &, auto &r) { return QVariant(r.inOutAbs); }},
        {"CompleteImage", [](auto &, auto &r) { return QVariant(r.completeImage); }},
        {"In_Out_rus", [](auto &, auto &r) { return QVariant(r.amounts.inBase - r.amounts.outBase); }},
        {"IN_Currency", [](auto &, auto &r) { return QVariant(r.amounts.inDisplay); }},
        {"OUT_Currency", [](auto &, auto &r) { return QVariant(r.amounts.outDisplay); }},
        {"Ballance_Currency", [](auto &, auto &r) { return QVariant(r.amounts.balance); }},
        {"Ballance_Currency_Dolg", [](auto &, auto &r) { return QVariant(r.amounts.projectBalance); }},
        {"fYear", [](auto &, auto &r) { return r.dateOnly.isValid() ? QVariant(r.year) : QVariant(); }},
        {"fMonth", [](auto &, auto &r) { return r.dateOnly.isValid() ? QVariant(r.month) : QVariant(); }},
        {"txtDayWeek",
         [](auto &, auto &r) { return r.dateOnly.isValid() ? QVariant(r.dayOfWeek) : QVariant(); }},
        {"txt_GroupPay_copy", [](auto &in, auto &) { return QVariant(in.articleGroup); }},
        {"txtGroup_SH", [](auto &in, auto &) { return QVariant(in.accountGroup); }},
        {"txtGroup_CL", [](auto &in, auto &) { return QVariant(in.clientGroup); }},
        {"txtGroup_PR", [](auto &in, auto &) { return QVariant(in.projectGroup); }},
        {"NOPDESCR_Template", [](auto &, auto &r) { return QVariant(r.articleFromTemplate); }},
        {"Query1PLAN_IND_txt",
         [](auto &, auto &r) { return r.planText.isNull() ? QVariant() : QVariant(r.planText); }},
        {"txt_state_rec", [](auto &, auto &r) { return QVariant(r.stateText); }},
    };
    // Per wanted field: where its value comes from.
    struct Wanted {
        const db::Field *field;
        int calculated = -1; // index into `calculated`, else a cell
    };
    std::vector<Wanted> wanted;
    bool needsCalculation = false;
    bool needsTemplate = false; // the article's name with its date macros
    for (const int i : std::as_const(m_fields)) {
        const db::Field &field = journal.field(i);
        Wanted w{&field};
        if (field.kind() == db::FieldKind::Calculated) {
            for (int c = 0; c < int(std::size(calculated)); ++c) {
                if (field.name().compare(QLatin1String(calculated[c].name), Qt::CaseInsensitive) == 0)
                    w.calculated = c;
            }
            needsCalculation = true;
            needsTemplate = needsTemplate || field.name().compare(QLatin1String("NOPDESCR_Template"),
                                                                  Qt::CaseInsensitive) == 0;
        }
        wanted.push_back(w);
    }
    std::vector<QVariant> values(wanted.size());
    const bool todays = m_dm.JournalAtTodaysRates();
    auto text = [&journal, &cells](int field) { return journal.field(field).stringOf(cells[size_t(field)]); };

    // The journal's own statement, with the stored fields that nothing here
    // reads left empty: texts such as the stamps cost the most to read.
    std::vector<bool> read(size_t(dataFields), false);
    for (const Wanted &w : wanted) {
        if (w.field->kind() == db::FieldKind::Data)
            read[size_t(w.field->index())] = true;
    }
    // Only the look-ups a wanted or calculated field reads are answered.
    std::vector<bool> looked(size_t(width), false);
    for (const Wanted &w : wanted)
        looked[size_t(w.field->index())] = true;
    if (needsCalculation) {
        for (const int field :
             {fClient, fArticle, fArticleGroup, fAccountGroup, fClientGroup, fProjectGroup, fToday})
            looked[size_t(field)] = true;
    }
    // A look-up keyed by another look-up's result needs that one too.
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
    for (const Lookup &lookup : lookups) {
        if (lookup.keyColumn() >= 0 && lookup.keyColumn() < dataFields)
            read[size_t(lookup.keyColumn())] = true;
    }
    if (needsCalculation) {
        for (const int field : {fMoment, fIn, fOut, fRate, fPosting, fMove, fComplete, fPlan}) {
            if (field < dataFields)
                read[size_t(field)] = true;
        }
    }
    std::vector<int> readColumns;
    for (int i = 0; i < dataFields; ++i) {
        if (read[size_t(i)])
            readColumns.push_back(i);
    }
    const QString select = journal.selectSql();
    const qsizetype from = select.indexOf(QLatin1Char(' ') + journal.fromWhereSql());
    QString sql = QStringLiteral("SELECT rowid");
    for (int i = 0; i < dataFields; ++i)
        sql += read[size_t(i)] ? QLatin1String(", ") + db::quoteIdentifier(journal.field(i).name())
                               : QStringLiteral(", NULL");
    db::Statement statement(*journal.database(), from > 0 ? sql + select.mid(from) : select);
    db::Dataset::bindNamed(statement, journal.selectParams());
    sqlite3_stmt *handle = statement.handle();
    const int rows = journal.recordCount();
    int done = 0;
    while (statement.step()) {
        if (done >= rows)
            return false;
        // The fields not read stay empty from the start.
        for (const int i : readColumns)
            db::RowStore::readColumn(handle, i + 1, cells[size_t(i)]);
        for (Lookup &lookup : lookups)
            cells[size_t(lookup.column())] =
                lookup.keyColumn() >= 0 ? lookup.resolve(cells[size_t(lookup.keyColumn())]) : QVariant();
        TDM::JournalRowInput input;
        TDM::JournalRowFields calc;
        if (needsCalculation) {
            input.moment = db::Field::storedDateTime(cells[size_t(fMoment)]);
            input.income = db::Field::storedDouble(cells[size_t(fIn)]);
            input.expense = db::Field::storedDouble(cells[size_t(fOut)]);
            if (todays)
                input.todaysRate = db::Field::storedDouble(cells[size_t(fToday)]);
            else
                input.storedRate = db::Field::storedDouble(cells[size_t(fRate)]);
            input.postingList = db::Field::storedInt64(cells[size_t(fPosting)]);
            input.move = db::Field::storedInt64(cells[size_t(fMove)]);
            input.complete = db::Field::storedBool(cells[size_t(fComplete)]);
            input.plan = db::Field::storedInt64(cells[size_t(fPlan)]);
            input.clientName = text(fClient);
            if (needsTemplate)
                input.articleName = text(fArticle);
            input.articleGroup = text(fArticleGroup);
            input.accountGroup = text(fAccountGroup);
            input.clientGroup = text(fClientGroup);
            input.projectGroup = text(fProjectGroup);
            calc = m_dm.JournalRowFieldsOf(input);
        }
        for (size_t i = 0; i < wanted.size(); ++i) {
            const Wanted &w = wanted[i];
            if (w.field->index() == fMoment && needsCalculation && !w.field->isUntyped() &&
                w.field->type() == db::FieldType::DateTime)
                values[i] = input.moment.isValid() ? QVariant(input.moment) : QVariant(); // read once
            else if (w.field->kind() != db::FieldKind::Calculated)
                values[i] = w.field->fromStorage(cells[size_t(w.field->index())]);
            else if (w.calculated >= 0)
                values[i] =
                    w.field->fromStorage(w.field->toStorage(calculated[w.calculated].value(input, calc)));
            else
                values[i] = QVariant();
        }
        row(done++, values.data());
    }
    return done == rows;
}
