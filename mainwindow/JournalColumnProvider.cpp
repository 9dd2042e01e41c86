#include "JournalColumnProvider.h"

#include "ChangeSet.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "JournalStoredAmounts.h"
#include "NumberCells.h"
#include "RowRoom.h"
#include "RowStore.h"
#include "SqlText.h"
#include "Table.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>
#include <ranges>
#include <sqlite3.h>
#include <tuple>

namespace {

using Provided = ui::GroupingProxyModel::ProvidedColumn;

// What the journal's model gives for a cell holding `stored`.
QVariant roleValue(const db::Field &field, const QVariant &stored)
{
    return ui::cellEditValue(field, field.fromStorage(stored));
}

// What a calculated field holds once its rule has set it to `value`.
QVariant calculatedRoleValue(const db::Field &field, const QVariant &value)
{
    return roleValue(field, field.toStorage(value));
}

QVariant columnAt(sqlite3_stmt *handle, int column)
{
    QVariant value;
    db::RowStore::readColumn(handle, column, value);
    return value;
}

// Whether the first ten bytes of a text are "yyyy-MM-dd" in digits (one
// character a byte): then they alone tell the day.
bool plainDayBytes(const unsigned char *text)
{
    for (int i = 0; i < 10; ++i) {
        if (text[i] >= 0x80 || (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')))
            return false;
    }
    return true;
}

// The day those ten bytes tell (none when it is no day).
QDate plainDay(const unsigned char *text)
{
    const auto number = [text](int start, int length) {
        int value = 0;
        for (int i = start; i < start + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

// The first ten bytes of a column's text when they are plain day bytes;
// null otherwise.
const unsigned char *plainDayText(sqlite3_stmt *handle, int column)
{
    if (sqlite3_column_type(handle, column) != SQLITE_TEXT)
        return nullptr;
    const unsigned char *text = sqlite3_column_text(handle, column);
    if (sqlite3_column_bytes(handle, column) < 10)
        return nullptr;
    return plainDayBytes(text) ? text : nullptr;
}

// The day of a stored moment as Field::storedDateTime reads it: a text
// starting "yyyy-MM-dd" is that day (or none when it is no day), read from the
// engine's bytes without a QString for every row; any other value goes the
// long way.
QDate dayAt(sqlite3_stmt *handle, int column)
{
    if (const unsigned char *text = plainDayText(handle, column))
        return plainDay(text);
    return db::Field::storedDateTime(columnAt(handle, column)).date();
}

// What storedDouble and storedInt64 make of a column, without a QVariant for
// the numbers and empty values every row holds. The column's value is taken
// once for its type and its number: each column call of the engine checks
// the statement anew, and a million rows make two such calls a column.
double doubleAt(sqlite3_stmt *handle, int column)
{
    sqlite3_value *value = sqlite3_column_value(handle, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
        return sqlite3_value_double(value);
    case SQLITE_NULL:
        return 0.0; // an empty number reads as 0
    default:
        return db::Field::storedDouble(columnAt(handle, column));
    }
}

qint64 int64At(sqlite3_stmt *handle, int column)
{
    sqlite3_value *value = sqlite3_column_value(handle, column);
    return sqlite3_value_type(value) == SQLITE_INTEGER ? sqlite3_value_int64(value)
                                                       : db::Field::storedInt64(columnAt(handle, column));
}

// What roleValue and sortNumber make of a stored number, without a QVariant
// for the plain numbers every row holds; anything else goes the long way.
bool storedNumber(const db::Field &field, sqlite3_stmt *handle, int column, double &number)
{
    const int type = sqlite3_column_type(handle, column);
    if (type == SQLITE_NULL)
        return false;
    if (!field.isUntyped()) {
        if (field.type() == db::FieldType::Float && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            number = sqlite3_column_double(handle, column);
            return true;
        }
        if ((field.type() == db::FieldType::Integer || field.type() == db::FieldType::AutoInc) &&
            type == SQLITE_INTEGER) {
            number = double(sqlite3_column_int64(handle, column));
            return true;
        }
    }
    return ui::GroupingProxyModel::sortNumber(roleValue(field, columnAt(handle, column)), number);
}

JournalReordering reordering; // see journalReordering

// The kept columns and ids are made with room for the rows the next writes
// add: a save then splices them in place (see spliceRows).
using db::withRoom;

// Columns kept by the rows' order of arrival put in the rows' order, each
// through a buffer of its type that the column put in order before it left:
// at a million rows, a buffer new for each column is memory the system
// must clear first, which costs as much again as the copy.
class ArrivalOrder {
public:
    // The n-th row arrived belongs at `placeOf[n]`.
    explicit ArrivalOrder(const std::vector<int> &placeOf) : m_arrivalOf(placeOf.size())
    {
        for (size_t arrival = 0; arrival < placeOf.size(); ++arrival)
            m_arrivalOf[size_t(placeOf[arrival])] = int(arrival);
    }

    template <typename Value> void apply(std::vector<Value> &values)
    {
        std::vector<Value> &ordered = std::get<std::vector<Value>>(m_spares);
        if (ordered.size() != values.size()) {
            ordered.clear();
            withRoom(ordered, values.size()).resize(values.size());
            ++reordering.buffers;
        }
        for (size_t place = 0; place < ordered.size(); ++place)
            ordered[place] = values[size_t(m_arrivalOf[place])];
        values.swap(ordered);
        reordering.values += values.size();
    }

private:
    std::vector<int> m_arrivalOf;
    std::tuple<std::vector<double>, std::vector<char>, std::vector<int>, std::vector<qint64>> m_spares;
};

// The journal's row ids, copied with room (see db::withRoom).
std::vector<qint64> rowIdsOf(const db::Table &journal)
{
    std::vector<qint64> ids;
    withRoom(ids, journal.rowIds().size()).assign(journal.rowIds().begin(), journal.rowIds().end());
    return ids;
}

// Rows that come to the same value share its place in the dictionary.
template <typename Key> struct Dictionary {
    Provided &provided;
    QHash<Key, int> codes;

    // The row's code for `key`; `valueOf` makes the value the first time.
    template <typename Make> void put(int row, const Key &key, Make valueOf)
    {
        auto found = codes.constFind(key);
        if (found == codes.cend()) {
            const QVariant value = valueOf();
            found =
                codes.insert(key, value.isValid() && !value.isNull() ? int(provided.dictionary.size()) : -1);
            if (*found >= 0)
                provided.dictionary.append(value);
        }
        if (*found >= 0) {
            provided.values[size_t(row)] = *found;
            provided.present[size_t(row)] = 1;
        }
    }
};

// A column looked up by one stored key (an account's name by its id): each
// row's key, the keys met and their values. When only the looked-up table
// was read again (the accounts are, after each write), the values of the
// keys are looked up again and the rows stay.
// Where `key` stands among `keys`, the same value of the same type (so that
// "5" and 5 stay apart as in a lookup); keys.size() when it is none of them.
qsizetype indexOfKey(const QVariantList &keys, const QVariant &key)
{
    qsizetype at = 0;
    while (at < keys.size() && (keys[at].typeId() != key.typeId() || keys[at] != key))
        ++at;
    return at;
}

struct KeyedColumn {
    std::vector<int> keyOf; // per row, the index of its key
    QVariantList keys;      // stored keys, as first met
    QVariantList values;    // the column's value for each key

    // The row at `row` given the key `code` of `read` instead; whether its
    // key changed. A key new here joins the keys met.
    bool patch(size_t row, const KeyedColumn &read, int code)
    {
        const QVariant &key = read.keys[code];
        const qsizetype at = indexOfKey(keys, key);
        if (at == keys.size()) {
            keys.append(key);
            values.append(read.values[code]);
        }
        const bool changed = keyOf[row] != int(at);
        keyOf[row] = int(at);
        return changed;
    }

    // The rows, as the proxy takes them: a key with no value is no value.
    void give(Provided &provided) const
    {
        provided.dictionary.clear();
        std::vector<int> codes(size_t(values.size()), -1);
        for (qsizetype key = 0; key < values.size(); ++key) {
            const QVariant &value = values[key];
            if (value.isValid() && !value.isNull()) {
                codes[size_t(key)] = int(provided.dictionary.size());
                provided.dictionary.append(value);
            }
        }
        withRoom(provided.values, keyOf.size()).assign(keyOf.size(), 0.0);
        withRoom(provided.present, keyOf.size()).assign(keyOf.size(), 0);
        for (size_t row = 0; row < keyOf.size(); ++row) {
            const int code = codes[size_t(keyOf[row])];
            if (code >= 0) {
                provided.values[row] = code;
                provided.present[row] = 1;
            }
        }
    }
};

// How a column looked up by one stored key gets its value from the key.
struct KeyedLookup {
    const db::Field *key = nullptr;
    std::function<QVariant(const QVariant &stored)> valueOf;
};

// The calculated fields that copy a looked-up field's text, as their rule
// does (cut to their own size).
const char *copiedLookupOf(const QString &name)
{
    static const std::pair<const char *, const char *> copies[] = {{"ClientName_copy", "ClientName"},
                                                                   {"txt_GroupPay_copy", "NOpGroupText"},
                                                                   {"txtGroup_SH", "shGroup"},
                                                                   {"txtGroup_CL", "clGroup"},
                                                                   {"txtGroup_PR", "prGroup"}};
    for (const auto &[copy, looked] : copies) {
        if (name == QLatin1String(copy))
            return looked;
    }
    return nullptr;
}

// A field looked up by one stored key, maybe through a look-up of it (an
// account's group: the account's parent, then the parent's name).
std::optional<KeyedLookup> keyedLookupOf(const db::Table &journal, const db::Field &field)
{
    const db::Field *lookup = &field;
    if (const char *looked = copiedLookupOf(field.name()))
        lookup = journal.findField(QString::fromLatin1(looked));
    else if (field.kind() != db::FieldKind::Lookup)
        return std::nullopt;
    // The look-ups from the stored key outwards.
    std::vector<const db::Field *> chain;
    for (const db::Field *step = lookup; step && chain.size() < 3;) {
        if (step->kind() != db::FieldKind::Lookup || step->lookup().keyFields.size() != 1)
            return std::nullopt;
        chain.insert(chain.begin(), step);
        const db::Field *key = journal.findField(step->lookup().keyFields.first());
        if (key && key->kind() == db::FieldKind::Data) {
            const bool copied = lookup != &field;
            return KeyedLookup{key, [&journal, &field, lookup, chain, copied](const QVariant &stored) {
                                   QVariant looked = stored;
                                   for (const db::Field *link : chain)
                                       looked = journal.lookupValueOf(*link, looked).value_or(QVariant());
                                   return copied
                                              ? calculatedRoleValue(field, QVariant(lookup->stringOf(looked)))
                                              : roleValue(field, looked);
                               }};
        }
        step = key;
    }
    return std::nullopt;
}

// A column taken out of the book of a grouped journal: the book's column,
// as it was then, and the places of the journal's rows in it.
struct Gathering {
    std::shared_ptr<const Provided> from;
    std::shared_ptr<const std::vector<int>> places;

    size_t rows() const { return places->size(); }
    // The row at `row` from the one at `places[row]`, each value written once
    // where it belongs: neither cleared first nor appended one at a time.
    void into(Provided &column) const
    {
        const auto at = [this](const auto &values) {
            return std::views::transform(
                *places, [&values](int place) -> const auto & { return values[size_t(place)]; });
        };
        const auto values = at(from->values);
        const auto present = at(from->present);
        withRoom(column.values, places->size()).assign(values.begin(), values.end());
        withRoom(column.present, places->size()).assign(present.begin(), present.end());
        reordering.gathered += places->size();
    }
};

// What a pass of the engine reads besides the column asked for: the three
// amounts the footers and group sums add up, and the stored income and
// expense the grid is sorted by. Their columns cost little in a pass that
// reads the row anyway, and each would be a pass of its own when asked next.
// A pass for a sort by the stored income or expense alone reads just those
// two (StoredOnly): the flat journal's footer comes from the kept sums, and
// the rate and the worked-out amounts would add about a third to that pass.
// A pass after it that wants the amounts (a grouping's) reads the rate alone
// (FromKeptStored) and works them out from the income and expense kept,
// when those were plain numbers (see plain()).
class Riders {
public:
    enum class Mode { Full, StoredOnly, FromKeptStored };
    static const QStringList &summed()
    {
        static const QStringList names{QStringLiteral("IN_Currency"), QStringLiteral("OUT_Currency"),
                                       QStringLiteral("Ballance_Currency")};
        return names;
    }
    static const QStringList &stored()
    {
        static const QStringList names{QStringLiteral("IN"), QStringLiteral("OUT")};
        return names;
    }
    static const QStringList &names()
    {
        static const QStringList all = summed() + stored();
        return all;
    }
    // The columns a pass reads for the amounts: a row's currency only at
    // today's rates, where it picks the rate (else the row's own "Curs"
    // does): at a million rows that column alone adds about a tenth to the
    // engine's pass.
    static QStringList columns(bool today)
    {
        QStringList read{QStringLiteral("\"IN\""), QStringLiteral("\"OUT\""), QStringLiteral("\"Curs\"")};
        if (today)
            read.append(QStringLiteral("\"Valuta\""));
        return read;
    }
    QStringList columns() const
    {
        if (m_mode == Mode::StoredOnly)
            return {QStringLiteral("\"IN\""), QStringLiteral("\"OUT\"")};
        if (m_mode == Mode::FromKeptStored)
            return {rateColumn(m_today)};
        return columns(m_today);
    }

    // The column a row's rate is read from (see rateRead): its own "Curs",
    // or its currency at today's rates.
    static QString rateColumn(bool today)
    {
        return today ? QStringLiteral("\"Valuta\"") : QStringLiteral("\"Curs\"");
    }
    // A row's rate as read from that column (a currency's id held exactly as
    // a number).
    static double rateRead(bool today, sqlite3_stmt *handle, int column)
    {
        return today ? double(int64At(handle, column)) : doubleAt(handle, column);
    }

    // The stored income or expense field `name` of the journal, when it is
    // a field of numbers; else null, and no value of it is plain.
    static const db::Field *storedField(const db::Table &journal, const QString &name)
    {
        const db::Field *field = journal.findField(name);
        const bool number =
            field && field->kind() == db::FieldKind::Data &&
            (field->type() == db::FieldType::Float || field->type() == db::FieldType::Integer);
        return number ? field : nullptr;
    }
    // Whether a stored income or expense the engine gives as `type` is a
    // plain number or empty (see plain()).
    static bool plainStored(const db::Field *field, int type)
    {
        if (type == SQLITE_NULL)
            return true;
        return field && !field->isUntyped() &&
               (type == SQLITE_INTEGER || (type == SQLITE_FLOAT && field->type() == db::FieldType::Float));
    }

    // `kept` (FromKeptStored): the income and expense kept for these rows.
    Riders(TDM &dm, const db::Table &journal, size_t rows, Mode mode,
           std::array<std::shared_ptr<const Provided>, 2> kept = {})
        : m_rule(dm.JournalAmountRuleNow()), m_today(dm.JournalAtTodaysRates()),
          m_todays(dm.JournalTodaysRates()), m_mode(mode), m_kept(std::move(kept)), m_rows(rows)
    {
        // The columns are made when read: those gathered from the book are
        // filled whole, and would be cleared only to be written over.
        m_columns.resize(size_t(names().size()));
        for (const QString &name : stored())
            m_stored.push_back(storedField(journal, name));
    }

    // Each column read made as long as the rows, every row nothing yet,
    // unless made or gathered already: a pass fills the rows it reads.
    void makeColumns()
    {
        if (m_made)
            return;
        m_made = true;
        if (m_mode != Mode::StoredOnly && !m_readRates)
            m_rates = std::make_shared<std::vector<double>>(m_rows, 0.0);
        for (size_t i = first(); i < m_columns.size(); ++i) {
            Provided &column = m_columns[i];
            withRoom(column.values, m_rows).assign(m_rows, 0.0);
            withRoom(column.present, m_rows).assign(m_rows, 0);
            reordering.cleared += m_rows;
        }
    }

    // Whether the pass reads the column of this name.
    bool reads(const QString &name) const
    {
        const qsizetype at = names().indexOf(name);
        return at >= 0 && (at < 3 ? m_mode != Mode::StoredOnly : m_stored[size_t(at - 3)] != nullptr);
    }

    // The row's values from the statement's columns from `first` on. A
    // million rows come through here: the plain numbers they hold are read
    // straight from the engine, and the amounts worked out inline.
    void read(int row, sqlite3_stmt *handle, int first)
    {
        const size_t at = size_t(row);
        if (m_mode == Mode::FromKeptStored) {
            (*m_rates)[at] = rateRead(m_today, handle, first);
            return;
        }
        double income = 0.0, expense = 0.0;
        storedRider(0, at, handle, first, income);
        storedRider(1, at, handle, first + 1, expense);
        if (m_mode == Mode::StoredOnly)
            return;
        const double read = rateRead(m_today, handle, m_today ? first + 3 : first + 2);
        (*m_rates)[at] = read;
        const TDM::JournalAmounts amounts = m_rule.of(income, expense, rateOf(read));
        m_columns[0].values[at] = amounts.inDisplay;
        m_columns[1].values[at] = amounts.outDisplay;
        m_columns[2].values[at] = amounts.balance;
        for (size_t i = 0; i < 3; ++i)
            m_columns[i].present[at] = 1;
    }

    // The columns read so far, put in the rows' order. Each row read marks
    // its three amounts present: they are so in any order.
    void putInOrder(ArrivalOrder &order)
    {
        if (m_rates)
            order.apply(*m_rates);
        if (m_mode == Mode::FromKeptStored)
            return;
        for (size_t i = first(); i < m_columns.size(); ++i) {
            order.apply(m_columns[i].values);
            if (i >= size_t(summed().size()))
                order.apply(m_columns[i].present);
        }
    }

    // Whether every income and expense read was a plain number or empty,
    // whose amount is then its kept value (0 when empty). FromKeptStored
    // takes them from kept ones that were (and is made only then).
    bool plain() const { return m_plain; }
    Mode mode() const { return m_mode; }

    // Once the pass is done and its rows in order (FromKeptStored): the
    // amounts worked out from the kept income and expense and the rates read,
    // as read() works them out, and those two taken along.
    void finish()
    {
        if (m_rates)
            m_readRates = m_rates;
        if (m_mode != Mode::FromKeptStored)
            return;
        const Provided &income = *m_kept[0], &expense = *m_kept[1];
        const std::vector<double> &rates = *m_readRates;
        for (size_t row = 0; row < rates.size(); ++row) {
            const TDM::JournalAmounts amounts =
                m_rule.of(income.present[row] ? income.values[row] : 0.0,
                          expense.present[row] ? expense.values[row] : 0.0, rateOf(rates[row]));
            m_columns[0].values[row] = amounts.inDisplay;
            m_columns[1].values[row] = amounts.outDisplay;
            m_columns[2].values[row] = amounts.balance;
            for (size_t i = 0; i < 3; ++i)
                m_columns[i].present[row] = 1;
        }
        for (size_t i = 0; i < 2; ++i) {
            m_columns[3 + i].values = m_kept[i]->values;
            m_columns[3 + i].present = m_kept[i]->present;
        }
    }

    // The columns read, in the order of names().
    const std::vector<Provided> &values() const { return m_columns; }

    // What a whole pass read of each row's rate, by row: its "Curs", or at
    // today's rates its currency (see rateRead); null unless read.
    struct Rates {
        bool today = false;
        std::shared_ptr<std::vector<double>> read; // shared, so copied before it is written
    };
    Rates rates() const { return {m_today, m_readRates}; }

    // The amounts worked out (FromKeptStored) from the rates a whole pass
    // read of these rows before, without a pass; false unless they are of
    // the same kind (a row's own rate, or its currency for today's).
    bool fromRates(const Rates &kept)
    {
        if (m_mode != Mode::FromKeptStored || !kept.read || kept.today != m_today ||
            kept.read->size() != m_rows)
            return false;
        m_readRates = kept.read;
        makeColumns();
        finish();
        return true;
    }

    // Every row's values from `from` (columns as columns() gives them): the
    // row at `row` from the one at `places[row]` there.
    // `places` ascend, so that the last one is the count less one only
    // when every place is its row's own (a filter keeping the whole book):
    // then a column of as many rows is taken as it is, without a copy. The
    // stored income and expense, which only a sort by them reads, are
    // gathered when first asked for (see take). `plain`: whether every
    // stored income and expense there was a plain number (see plain()).
    void gather(const std::vector<std::shared_ptr<Provided>> &from,
                const std::shared_ptr<const std::vector<int>> &places, bool plain)
    {
        const bool own = ownPlaces(*places);
        m_made = true;
        m_plain = plain;
        m_shared.assign(m_columns.size(), nullptr);
        m_pending.assign(m_columns.size(), std::nullopt);
        for (size_t i = first(); i < m_columns.size(); ++i) {
            if (own && from[i]->values.size() == places->size())
                m_shared[i] = from[i];
            else if (i >= size_t(summed().size()))
                m_pending[i] = Gathering{from[i], places};
            else
                Gathering{from[i], places}.into(m_columns[i]);
        }
    }

    // Whether every place (ascending) is its row's own: a filter keeping
    // the whole book.
    static bool ownPlaces(const std::vector<int> &places)
    {
        return !places.empty() && size_t(places.back()) + 1 == places.size();
    }

    // The rows' rates gathered from those of the book's places `from` (see
    // Rates), as gather() takes the riders; none from none.
    void gatherRates(const std::shared_ptr<std::vector<double>> &from,
                     const std::shared_ptr<const std::vector<int>> &places)
    {
        if (!from || m_mode == Mode::StoredOnly)
            return;
        if (ownPlaces(*places) && from->size() == places->size()) {
            m_readRates = from;
            return;
        }
        auto rates = std::make_shared<std::vector<double>>();
        rates->reserve(places->size());
        for (int place : *places)
            rates->push_back((*from)[size_t(place)]);
        m_readRates = std::move(rates);
    }

    // The stored income and expense (StoredOnly) gathered from `from`, as
    // gather() takes them, read earlier as `plain` says.
    void gatherStored(const std::array<std::shared_ptr<Provided>, 2> &from,
                      const std::shared_ptr<const std::vector<int>> &places, bool plain)
    {
        std::vector<std::shared_ptr<Provided>> all(m_columns.size());
        all[3] = from[0];
        all[4] = from[1];
        gather(all, places, plain);
    }

    size_t rows() const { return m_rows; }

    // The column read for `name`, the one gathered as it is, or the one to
    // gather when first asked for (`pending`); false for a stored one the
    // journal lacks.
    bool take(const QString &name, std::shared_ptr<Provided> &column, std::optional<Gathering> &pending)
    {
        if (!reads(name))
            return false;
        const size_t at = size_t(names().indexOf(name));
        if (at < m_shared.size() && m_shared[at]) {
            column = m_shared[at];
            return true;
        }
        if (at < m_pending.size() && m_pending[at]) {
            pending = m_pending[at];
            return true;
        }
        makeColumns(); // none read: every row nothing
        *column = std::move(m_columns[at]);
        return true;
    }

private:
    // The rate a row's rate as read gives (see rateRead).
    double rateOf(double read) const { return m_today ? m_todays.value(qint64(read), 0.0) : read; }

    // Stored income or expense (`i`) of the row: its amount as the rates
    // read it, and its own column's value as storedNumber gives it.
    void storedRider(size_t i, size_t at, sqlite3_stmt *handle, int column, double &amount)
    {
        sqlite3_value *value = sqlite3_column_value(handle, column);
        const int type = sqlite3_value_type(value);
        const db::Field *field = m_stored[i];
        Provided &own = m_columns[3 + i];
        if (type == SQLITE_NULL)
            return; // 0, and no value of its own
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
            m_plain = false;
            amount = doubleAt(handle, column);
            if (field)
                own.present[at] = storedNumber(*field, handle, column, own.values[at]) ? 1 : 0;
            return;
        }
        amount = sqlite3_value_double(value);
        if (plainStored(field, type)) {
            own.values[at] = amount;
            own.present[at] = 1;
            return;
        }
        m_plain = false;
        if (field)
            own.present[at] = storedNumber(*field, handle, column, own.values[at]) ? 1 : 0;
    }

    const TDM::JournalAmountRule m_rule;
    const bool m_today;
    const QHash<qint64, double> m_todays;
    // The first of the columns read: the summed are not in StoredOnly.
    size_t first() const { return m_mode == Mode::StoredOnly ? size_t(summed().size()) : 0; }

    const Mode m_mode;
    const std::array<std::shared_ptr<const Provided>, 2> m_kept;
    // Each row's rate as read (see rateRead), but in StoredOnly, and the
    // rates of every row once a pass finished, or as kept (see fromRates).
    std::shared_ptr<std::vector<double>> m_rates;
    std::shared_ptr<std::vector<double>> m_readRates;
    bool m_plain = true;
    const size_t m_rows;
    bool m_made = false;             // the columns made or gathered
    std::vector<Provided> m_columns; // in the order of names(); the summed empty in StoredOnly
    // Columns gathered whole from the book's own, and those to gather when
    // first asked for (see gather), by the same index.
    std::vector<std::shared_ptr<Provided>> m_shared;
    std::vector<std::optional<Gathering>> m_pending;
    std::vector<const db::Field *> m_stored;
};

// A column as the model would give it, read by the engine in the journal's
// order without reading its rows: the fields stored in the table and the
// calculated ones whose rule reads only stored fields and single-key
// look-ups. False for any other column. (Columns looked up by one key are
// KeyedColumn's.) Riders, when given, are read in the same pass.
class EngineColumn {
public:
    // `ids`, when given, gets the rows' ids.
    EngineColumn(TDM &dm, db::Table &journal, Provided &provided, Riders *riders, std::vector<qint64> *ids)
        : m_dm(dm), m_journal(journal), m_provided(provided), m_riders(riders), m_ids(ids)
    {
    }

    bool read(const db::Field &field)
    {
        const QString name = field.name();
        if (name == QLatin1String("DateOnly")) {
            // Rows in date order mostly follow one of the same day: a day
            // whose text starts as the last one's is that day again.
            unsigned char last[10] = {};
            bool lastKept = false;
            double lastDay = 0.0;
            return numbers({QStringLiteral("\"DATE_M\"")}, [&](sqlite3_stmt *handle, double &number) {
                const unsigned char *text = plainDayText(handle, 1);
                if (text && lastKept && std::memcmp(text, last, sizeof last) == 0) {
                    number = lastDay;
                    return true;
                }
                const QDate date = dayAt(handle, 1);
                number = double(date.toJulianDay());
                lastKept = text && date.isValid();
                if (lastKept) {
                    std::memcpy(last, text, sizeof last);
                    lastDay = number;
                }
                return date.isValid();
            });
        }
        if (const AmountPick pick = TDM::JournalAmountColumn(name))
            return amounts(pick);
        if (name == QLatin1String("Image_Type"))
            return imageTypes();
        if (name == QLatin1String("NOPDESCR_Template"))
            return articleTexts(field);
        if (name == QLatin1String("fYear") || name == QLatin1String("fMonth") ||
            name == QLatin1String("txtDayWeek"))
            return dateTexts(field);
        if (field.kind() == db::FieldKind::Data)
            return stored(field);
        return false;
    }

    // Only the rows of these ids, each at its index here (the provided
    // column has a value for each), and no riders: for rows written in place.
    void onlyRows(const QHash<qint64, int> &indexOf) { m_only = &indexOf; }

    // Nothing but the riders.
    bool ridersOnly()
    {
        m_ridersOnly = true;
        return scan({}, [](int, sqlite3_stmt *) {});
    }

    // The rows' keys of a column looked up by one key, and each key's value.
    bool keys(const KeyedLookup &lookup, KeyedColumn &column)
    {
        withRoom(column.keyOf, m_provided.rows).assign(m_provided.rows, 0);
        // Keys are integers (an account's id) but for odd rows: those by
        // their text and type, so that "5" and 5 stay apart as in a lookup.
        // The few small ids a book's accounts have are found by a table.
        std::vector<int> smallIds(4096, -1);
        QHash<qint64, int> numbers;
        QHash<QString, int> others;
        const auto added = [&](const QVariant &stored) {
            column.keys.append(stored);
            column.values.append(lookup.valueOf(stored));
            return int(column.keys.size()) - 1;
        };
        int *keyOf = column.keyOf.data();
        m_keyOf = &column.keyOf;
        return scan({db::quoteIdentifier(lookup.key->name())}, [&](int row, sqlite3_stmt *handle) {
            if (sqlite3_column_type(handle, 1) != SQLITE_INTEGER) {
                const QVariant stored = columnAt(handle, 1);
                const QString text = stored.toString() + QLatin1Char(':') + QString::number(stored.typeId());
                const auto found = others.constFind(text);
                keyOf[row] = found != others.cend() ? *found : *others.insert(text, added(stored));
                return;
            }
            const qint64 id = sqlite3_column_int64(handle, 1);
            if (id >= 0 && id < qint64(smallIds.size())) {
                int &code = smallIds[size_t(id)];
                keyOf[row] = code >= 0 ? code : (code = added(QVariant(id)));
                return;
            }
            const auto found = numbers.constFind(id);
            keyOf[row] = found != numbers.cend() ? *found : *numbers.insert(id, added(QVariant(id)));
        });
    }

private:
    using AmountPick = TDM::JournalAmountPick;

    const db::Field *fieldNamed(const char *name) const
    {
        return m_journal.findField(QString::fromLatin1(name));
    }

    // One pass of the engine; `each` gets the row's place and the statement,
    // whose column 0 is the row id and `columns` follow. A template, so that
    // a million rows make one call each rather than one through every layer.
    template <typename Each> bool scan(const QStringList &columns, Each each)
    {
        const int first = int(columns.size()) + 1;
        if (m_riders)
            m_riders->makeColumns();
        if (m_only) {
            const QList<qint64> listed = m_only->keys();
            m_journal.scanRowsOf({listed.begin(), listed.end()}, columns,
                                 [&](qint64 id, sqlite3_stmt *handle) { each(m_only->value(id), handle); });
            return true;
        }
        const QStringList read = columns + (m_riders ? m_riders->columns() : QStringList());
        const auto one = [&](int row, sqlite3_stmt *handle) {
            each(row, handle);
            if (m_riders)
                m_riders->read(row, handle, first);
        };
        std::optional<bool> done;
        if (!m_riders) {
            // Columns the order's index holds (the date) are read from it
            // alone, in the rows' order.
            done = m_journal.scanByOrderIndex(read, one);
        }
        if (!done) {
            // Rows that come out of order are written where they arrive and
            // put in order in one go: a million rows written at scattered
            // places in every column cost more than the engine's walk in order.
            std::vector<int> placeOf;
            done = m_journal.scanPlaced(read, one, placeOf);
            if (!done)
                done = m_journal.scanInOrder(read, one);
            else if (*done)
                putInOrder(placeOf);
        }
        // Each pass keeps the rows' ids, in their order, with the table.
        if (*done && m_ids)
            *m_ids = rowIdsOf(m_journal);
        if (*done && m_riders)
            m_riders->finish();
        return *done;
    }

    // Each column written so far, from the rows' order of arrival (the
    // n-th arrived at `placeOf[n]`) to the rows' order.
    // A pass of the riders alone wrote nothing of the provided column, which
    // the riders' own then replaces.
    void putInOrder(const std::vector<int> &placeOf)
    {
        ArrivalOrder order(placeOf);
        if (m_keyOf) {
            order.apply(*m_keyOf);
        } else if (!m_ridersOnly) {
            order.apply(m_provided.values);
            order.apply(m_provided.present);
        }
        if (m_riders)
            m_riders->putInOrder(order);
    }

    template <typename Number> bool numbers(const QStringList &columns, Number number)
    {
        return scan(columns, [this, &number](int row, sqlite3_stmt *handle) {
            m_provided.present[size_t(row)] = number(handle, m_provided.values[size_t(row)]) ? 1 : 0;
        });
    }

    // The amount `pick` chooses, by the rows' rates.
    bool amounts(AmountPick pick)
    {
        const bool today = m_dm.JournalAtTodaysRates();
        const QHash<qint64, double> todays = m_dm.JournalTodaysRates();
        const TDM::JournalAmountRule rule = m_dm.JournalAmountRuleNow();
        return numbers(Riders::columns(today), [&](sqlite3_stmt *handle, double &number) {
            const double rate = today ? todays.value(int64At(handle, 4), 0.0) : doubleAt(handle, 3);
            number = pick(rule.of(doubleAt(handle, 1), doubleAt(handle, 2), rate));
            return true;
        });
    }

    bool imageTypes()
    {
        return numbers(
            {QStringLiteral("\"IN\""), QStringLiteral("\"id_PrvList\""), QStringLiteral("\"IsMove\"")},
            [](sqlite3_stmt *handle, double &number) {
                const bool fromPosting = db::Field::storedInt64(columnAt(handle, 2)) >= 1;
                if (db::Field::storedInt64(columnAt(handle, 3)) > 0)
                    number = 3;
                else if (db::Field::storedDouble(columnAt(handle, 1)) > 0)
                    number = fromPosting ? 4 : 1;
                else
                    number = fromPosting ? 5 : 2;
                return true;
            });
    }

    bool stored(const db::Field &field)
    {
        const QString column = db::quoteIdentifier(field.name());
        if (field.type() == db::FieldType::String || field.type() == db::FieldType::Memo) {
            Dictionary<QString> texts{m_provided, {}};
            return scan({column}, [&](int row, sqlite3_stmt *handle) {
                const QVariant value = columnAt(handle, 1);
                if (value.isValid())
                    texts.put(row, value.toString(), [&] { return roleValue(field, value); });
            });
        }
        if (field.type() == db::FieldType::Blob)
            return false;
        return numbers({column}, [&field](sqlite3_stmt *handle, double &number) {
            return storedNumber(field, handle, 1, number);
        });
    }

    // The year, the month's name or the weekday's of the operation's day,
    // as the journal's rule writes them for a row of that day; none without
    // a day.
    bool dateTexts(const db::Field &field)
    {
        const QString name = field.name();
        Dictionary<int> texts{m_provided, {}};
        return scan({QStringLiteral("\"DATE_M\"")}, [&](int row, sqlite3_stmt *handle) {
            const QDate date = dayAt(handle, 1);
            if (!date.isValid())
                return;
            const int part = name == QLatin1String("fYear")    ? date.year()
                             : name == QLatin1String("fMonth") ? date.month()
                                                               : date.dayOfWeek();
            texts.put(row, part, [&] {
                TDM::JournalRowInput input;
                input.moment = QDateTime(date, QTime(0, 0));
                const TDM::JournalRowFields fields = m_dm.JournalRowFieldsOf(input);
                const QString &text = name == QLatin1String("fYear")    ? fields.year
                                      : name == QLatin1String("fMonth") ? fields.month
                                                                        : fields.dayOfWeek;
                return calculatedRoleValue(field, QVariant(text));
            });
        });
    }

    // The article's name with the operation's date put into its
    // placeholders: by the article, and by the date for articles whose name
    // holds one.
    bool articleTexts(const db::Field &field)
    {
        const db::Field *article = fieldNamed("NOpText");
        if (!article || article->kind() != db::FieldKind::Lookup || article->lookup().keyFields.size() != 1)
            return false;
        const db::Field *key = m_journal.findField(article->lookup().keyFields.first());
        if (!key || key->kind() != db::FieldKind::Data)
            return false;
        struct Name {
            QString text;
            bool templated = false;
        };
        QHash<qint64, Name> names;
        Dictionary<QString> texts{m_provided, {}};
        return scan({db::quoteIdentifier(key->name()), QStringLiteral("\"DATE_M\"")},
                    [&](int row, sqlite3_stmt *handle) {
                        const QVariant stored = columnAt(handle, 1);
                        const qint64 id = stored.isValid() ? db::Field::storedInt64(stored) : -1;
                        auto found = names.constFind(id);
                        if (found == names.cend()) {
                            Name name;
                            const QVariant looked =
                                stored.isValid()
                                    ? m_journal.lookupValueOf(*article, stored).value_or(QVariant())
                                    : QVariant();
                            name.text = article->stringOf(looked);
                            // A placeholder always gives way to something else.
                            name.templated =
                                TDM::ArticleNameFromTemplate(name.text, QDate(2000, 1, 1)) != name.text;
                            found = names.insert(id, name);
                        }
                        QString text = found->text;
                        if (found->templated)
                            text = TDM::ArticleNameFromTemplate(text, dayAt(handle, 2));
                        texts.put(row, text, [&] { return calculatedRoleValue(field, QVariant(text)); });
                    });
    }

    TDM &m_dm;
    db::Table &m_journal;
    Provided &m_provided;
    Riders *m_riders;
    bool m_ridersOnly = false;
    std::vector<qint64> *m_ids;
    std::vector<int> *m_keyOf = nullptr; // the rows' keys, when read by keys()
    const QHash<qint64, int> *m_only = nullptr;
};

// Whether a row id is among `ids`: a million rows are mostly told apart by
// the ids' range, the rest by a search among the few ids written.
auto writtenIn(const QSet<qint64> &ids)
{
    std::vector<qint64> listed(ids.begin(), ids.end());
    std::sort(listed.begin(), listed.end());
    return [listed = std::move(listed)](qint64 id) {
        return !listed.empty() && id >= listed.front() && id <= listed.back() &&
               std::binary_search(listed.begin(), listed.end(), id);
    };
}

// `values` brought in place to rows each taking the value of its row `from`
// before (-1: none, left as it is). The rows taken keep their order, so each
// one moved towards the front is moved front to back, and each one moved
// towards the back back to front: none is overwritten before it is taken.
template <typename Value> void spliceRows(std::vector<Value> &values, const std::vector<int> &from)
{
    const size_t rows = from.size();
    if (values.size() < rows)
        values.resize(rows);
    for (size_t row = 0; row < rows; ++row) {
        if (from[row] > int(row))
            values[row] = values[size_t(from[row])];
    }
    for (size_t row = rows; row-- > 0;) {
        if (from[row] >= 0 && from[row] < int(row))
            values[row] = values[size_t(from[row])];
    }
    values.resize(rows);
}

// The rows of the journal a write of a few rows leaves to read again, and
// where the others stand.
struct RowsWritten {
    std::vector<size_t> places; // the written rows the journal holds, where they stand
    QHash<qint64, int> indexOf; // their ids, by their index in `places`
    // Per row, the row it was before the write (-1 for a written one);
    // empty while every row stands where it stood.
    std::vector<int> from;

    // From the rows' ids before the write and after it: the rows not
    // written must be the same, in the same order. Written rows may have
    // come or gone (a transfer's income saved anew under another id, an
    // operation added) or moved.
    bool follow(const std::vector<qint64> &before, const std::vector<qint64> &after, const QSet<qint64> &ids)
    {
        const auto isWritten = writtenIn(ids);
        // Made at the first row out of its place, if any: the rows before
        // it stood where they stand.
        const auto startFrom = [&](size_t row) {
            from.assign(after.size(), -1);
            std::iota(from.begin(), from.begin() + std::ptrdiff_t(row), 0);
            for (size_t place : places)
                from[place] = -1;
        };
        if (before.size() != after.size())
            startFrom(0);
        size_t was = 0;
        for (size_t row = 0; row < after.size(); ++row) {
            const qint64 id = after[row];
            if (isWritten(id)) {
                indexOf.insert(id, int(places.size()));
                places.push_back(row);
                continue;
            }
            while (was < before.size() && isWritten(before[was]))
                ++was;
            if (was == before.size() || before[was] != id)
                return false;
            if (from.empty() && was != row)
                startFrom(row);
            if (!from.empty())
                from[row] = int(was);
            ++was;
        }
        for (; was < before.size(); ++was) {
            if (!isWritten(before[was]))
                return false;
        }
        // With every row not written where it stood, the written ones fill
        // the places the written ones left.
        return true;
    }

    // Without the ids after the write: each written row where it stood, all
    // of them among the rows (to be checked still there).
    bool inPlace(const std::vector<qint64> &before, const QSet<qint64> &ids)
    {
        const auto isWritten = writtenIn(ids);
        for (size_t row = 0; row < before.size(); ++row) {
            if (isWritten(before[row])) {
                indexOf.insert(before[row], int(places.size()));
                places.push_back(row);
            }
        }
        // A written row not among them may have come into the journal.
        return places.size() == size_t(ids.size());
    }
};

// The columns read for the rows the journal counted, kept while the journal
// table is not written and no other filter or rate can have changed them:
// the journal is read again after a write, its groups are built again after
// each of its signals, and each time the same columns are asked for. Rows
// only deleted since leave the columns, which stay. Each kept column has a
// stamp that changes only when its values do, so that a grid told that every
// row may have changed keeps what stayed.
class ReadColumns {
public:
    bool take(db::Table &journal, TDM &dm, const db::Field &field, Provided &provided)
    {
        sync(journal, dm);
        Kept *kept = current(journal, field, provided.rows);
        if (!kept)
            return false;
        // A column read before the journal was grouped (the days of a
        // journal sorted by "Дата") goes into the book the grouping began.
        if (m_book.order != 0 && !m_book.plain.contains(field.name()))
            intoBookPlain(journal, field, *kept->column);
        share(*kept, provided);
        storedOrder(field.name(), provided);
        return true;
    }

    // The rows of the column that changed since it had the stamp `since`:
    // false unless its last change was a patch of a few rows from there.
    bool changesOf(db::Table &journal, TDM &dm, const db::Field &field, quint64 since, std::vector<int> &rows)
    {
        sync(journal, dm);
        const Kept *kept = current(journal, field, size_t(journal.recordCount()));
        if (!kept || kept->patchedFrom == 0 || kept->patchedFrom != since)
            return false;
        rows = kept->patchedRows;
        return true;
    }

    // The whole book's rows as the grid sorted them up by a stored amount
    // it was given from the book of amounts, kept there for the rows of the
    // next filter (see storedOrder), which then need no sort of the book's.
    void keepSorted(db::Table &journal, TDM &dm, const db::Field &field, quint64 stamp,
                    const std::vector<int> &ascending)
    {
        sync(journal, dm);
        const qsizetype which = Riders::stored().indexOf(field.name());
        const Kept *kept = current(journal, field, ascending.size());
        if (which >= 0 && kept && kept->stamp == stamp && m_storedAmounts.holds(m_key.written))
            m_storedAmounts.keepSorted(size_t(which), kept->column, ascending);
    }

    // The stamp the column's values have now; 0 when they must be read.
    quint64 stampOf(db::Table &journal, TDM &dm, const db::Field &field)
    {
        sync(journal, dm);
        const Kept *kept = current(journal, field, size_t(journal.recordCount()));
        return kept ? kept->stamp : 0;
    }

    // The rows of the marked places not on `side` unmarked, by the stored
    // expense the book holds, or else the whole book's amounts a sort kept
    // (see TDM::JournalSideMarks).
    bool sideMarks(datastore::RowSide side, quint64 order, std::vector<quint64> &marks) const
    {
        if (side == datastore::RowSide::Neither || order == 0)
            return false;
        const size_t expenseAt = size_t(Riders::names().indexOf(QStringLiteral("OUT")));
        if (m_book.order == order && m_book.storedPlain && m_book.riders.size() > expenseAt &&
            markSide(side, *m_book.riders[expenseAt], &m_book.seen, marks))
            return true;
        return m_storedAmounts.holdsOrder(order) && m_storedAmounts.plain() &&
               markSide(side, *m_storedAmounts.columns()[1], nullptr, marks);
    }

    // An expense is one above 0, an income row has none or 0 (one below 0
    // is neither), as the tabs' filters read them. `seen`: the places read,
    // when not every one was; false, the marks as they were, for a marked
    // place not read.
    static bool markSide(datastore::RowSide side, const Provided &expense, const std::vector<char> *seen,
                         std::vector<quint64> &marks)
    {
        const size_t held = std::min(
            {seen ? seen->size() : expense.values.size(), expense.values.size(), expense.present.size()});
        std::vector<quint64> kept = marks;
        for (size_t word = 0; word < kept.size(); ++word) {
            for (quint64 bits = kept[word]; bits; bits &= bits - 1) {
                const size_t place = word * 64 + size_t(std::countr_zero(bits));
                if (place >= held || (seen && !(*seen)[place]))
                    return false; // a row the book never read
                const bool present = expense.present[place];
                const double value = expense.values[place];
                const bool onSide =
                    side == datastore::RowSide::Expense ? present && value > 0 : !present || value == 0;
                if (!onSide)
                    kept[word] &= ~(quint64(1) << (place % 64));
            }
        }
        marks = std::move(kept);
        return true;
    }

    bool read(db::Table &journal, TDM &dm, const db::Field &field, Provided &provided)
    {
        sync(journal, dm);
        const QString name = field.name();
        const size_t rows = provided.rows;
        const std::optional<KeyedLookup> lookup = keyedLookupOf(journal, field);
        std::optional<Riders> riders;
        ridersFor(journal, dm, name, provided, riders);
        // A column looked up by key is given whole from its keys below, a
        // rider from the riders'.
        if (!lookup && !(riders && riders->reads(name))) {
            withRoom(provided.values, rows).assign(rows, 0.0);
            withRoom(provided.present, rows).assign(rows, 0);
        }
        // Every pass reads the same rows: their ids are taken from the first.
        std::vector<qint64> ids;
        const bool idsWanted = m_rowIds.size() != rows;
        EngineColumn engine(dm, journal, provided, riders ? &*riders : nullptr, idsWanted ? &ids : nullptr);
        Kept kept;
        bool booked = false;
        kept.lookups = journal.lookupGeneration();
        if (lookup) {
            // Looked up in other tables (an account's name): what it reads
            // is checked again when those tables are read again.
            kept.keyed = std::make_shared<KeyedColumn>();
            if (riders && fromBook(journal, name, *lookup, *kept.keyed, *riders, rows)) {
                if (idsWanted)
                    ids = rowIdsOf(journal);
            } else {
                if (!engine.keys(*lookup, *kept.keyed))
                    return false;
                booked = riders.has_value(); // once the riders are kept
            }
            kept.keyed->give(provided);
        } else if (riders && riders->reads(name)) {
            // At other rates, the amounts from the rates the last pass read.
            const bool fromRates = !idsWanted && riders->fromRates(m_rowRates);
            if (!fromRates && !storedFromBook(journal, *riders, ids, idsWanted) && !engine.ridersOnly())
                return false;
        } else if (!riders &&
                   (plainFromBook(journal, field, provided) || daysFromRuns(journal, field, provided))) {
            if (idsWanted)
                ids = rowIdsOf(journal);
        } else {
            if (!engine.read(field))
                return false;
            intoBookPlain(journal, field, provided);
        }
        if (idsWanted)
            m_rowIds = std::move(ids);
        // The article texts are read again when the articles are.
        kept.lookedUp = kept.keyed || name == QLatin1String("NOPDESCR_Template");
        if (riders && keepRiders(journal, *riders, name, provided))
            return true;
        if (booked)
            intoBook(journal, name, *kept.keyed, *riders);
        *kept.column = std::move(provided);
        kept.column->stamp = 0;
        kept.stamp = m_nextStamp++;
        share(*m_columns.insert(name, kept), provided);
        return true;
    }

    // The riders just read (or gathered) kept, and the column `name` given
    // when it is one of them.
    bool keepRiders(db::Table &journal, Riders &riders, const QString &name, Provided &provided)
    {
        const size_t rows = provided.rows;
        for (const QString &rider : Riders::names()) {
            const auto found = m_columns.constFind(rider);
            if (found != m_columns.cend() && found->rows() == rows)
                continue;
            Kept other;
            if (riders.take(rider, other.column, other.pending)) {
                other.stamp = m_nextStamp++;
                m_columns.insert(rider, other);
            }
        }
        // The stored income and expense kept with them, and the rows' rates,
        // let the amounts be worked out again at other rates without reading
        // a row (see ridersFor).
        m_storedPlain = riders.plain();
        if (const Riders::Rates rates = riders.rates(); rates.read)
            m_rowRates = rates;
        if (riders.mode() == Riders::Mode::StoredOnly) {
            // A pass over the whole book goes into the book of amounts.
            const auto in = m_columns.constFind(QStringLiteral("IN"));
            const auto out = m_columns.constFind(QStringLiteral("OUT"));
            if (!m_storedPlaces && in != m_columns.cend() && out != m_columns.cend() && !in->pending &&
                !out->pending)
                m_storedAmounts.keep(journal, m_key.written, {in->column, out->column}, riders.plain());
        }
        const auto found = m_columns.find(name);
        if (found == m_columns.end())
            return false;
        share(found->filled(), provided);
        storedOrder(name, provided);
        return true;
    }

    // The stored income and expense of the journal's rows from the book of
    // the whole book's, when it holds every one of them: the places of the
    // rows told (mostly without reading a row), and the two gathered from
    // there when asked for. False when it cannot; nothing done then.
    bool storedFromBook(db::Table &journal, Riders &riders, std::vector<qint64> &ids, bool idsWanted)
    {
        m_storedPlaces.reset();
        if (riders.mode() != Riders::Mode::StoredOnly)
            return false;
        std::optional<std::vector<int>> places = m_storedAmounts.placesOf(journal, m_key.written);
        if (!places || places->size() != riders.rows())
            return false;
        m_storedPlaces = std::make_shared<const std::vector<int>>(std::move(*places));
        riders.gatherStored(m_storedAmounts.columns(), m_storedPlaces, m_storedAmounts.plain());
        if (idsWanted)
            ids = rowIdsOf(journal);
        return true;
    }

    // The rows' order by the stored income or expense `name`, when the
    // proxy asks for it and their values came from the book of amounts.
    void storedOrder(const QString &name, Provided &provided)
    {
        const qsizetype which = Riders::stored().indexOf(name);
        if (!provided.orderWanted || which < 0 || !m_storedPlaces || !m_storedAmounts.holds(m_key.written) ||
            m_storedPlaces->size() != provided.rows)
            return;
        reordering.booksSorted += !m_storedAmounts.holdsSorted(size_t(which));
        provided.ascending = m_storedAmounts.ascending(size_t(which), *m_storedPlaces);
    }

    // The riders a pass for the column `name` reads, unless every one is kept:
    // none for the day when the order's index holds the date (the amounts
    // would have that pass read the table, twice the time at a million rows,
    // and ride with the next column's pass instead); the stored amounts
    // alone for a sort by one of them while the rows are not grouped (whose
    // group sums would be a pass of their own next).
    void ridersFor(db::Table &journal, TDM &dm, const QString &name, const Provided &column,
                   std::optional<Riders> &riders) const
    {
        const size_t rows = column.rows;
        const bool fromOrderIndex = name == QLatin1String("DateOnly") &&
                                    journal.orderIndexHolds({db::quoteIdentifier(QStringLiteral("DATE_M"))});
        const bool storedOnly = !column.grouped && Riders::stored().contains(name);
        for (const QString &rider : fromOrderIndex ? QStringList()
                                    : storedOnly   ? Riders::stored()
                                                   : Riders::names()) {
            const auto found = m_columns.constFind(rider);
            if (found == m_columns.cend() || found->rows() != rows) {
                if (storedOnly) {
                    riders.emplace(dm, journal, rows, Riders::Mode::StoredOnly);
                    return;
                }
                const auto in = m_columns.constFind(QStringLiteral("IN"));
                const auto out = m_columns.constFind(QStringLiteral("OUT"));
                if (m_storedPlain && in != m_columns.cend() && out != m_columns.cend() &&
                    in->column->values.size() == rows && out->column->values.size() == rows)
                    riders.emplace(dm, journal, rows, Riders::Mode::FromKeptStored,
                                   std::array<std::shared_ptr<const Provided>, 2>{in->column, out->column});
                else
                    riders.emplace(dm, journal, rows, Riders::Mode::Full);
                return;
            }
        }
    }

    // The rows' days as runs (see ProvidedColumn::runs) when the journal is
    // read in date order and each row's date starts with a plain day: from
    // the days counted beside the kept sums, else one pass over the dates
    // alone, by the engine's cheapest plan, without a row id or a walk of
    // the date index. Kept while the rows are.
    bool dayRuns(db::Table &journal, TDM &dm, Provided &provided)
    {
        sync(journal, dm);
        if (!m_dayRunsRead) {
            m_dayRunsRead = true;
            if (!keptDayRuns(journal, dm))
                readDayRuns(journal);
        }
        if (m_dayRuns.empty())
            return false;
        provided.runs = m_dayRuns;
        return true;
    }

    // Each commit, as it happens.
    void noteWritten(const db::ChangeSet &changes) { m_since.merge(changes); }

private:
    struct Kept {
        // Shared with the grids given it: see writable().
        std::shared_ptr<Provided> column = std::make_shared<Provided>();
        bool lookedUp = false;
        quint64 lookups = 0;
        quint64 stamp = 0;
        std::shared_ptr<KeyedColumn> keyed;
        // The last change, when it was a patch of a few rows: the stamp
        // before it and the rows.
        quint64 patchedFrom = 0;
        std::vector<int> patchedRows;
        // The column's rows to take out of the book when first asked for.
        std::optional<Gathering> pending;

        size_t rows() const { return pending ? pending->rows() : column->values.size(); }
        // The column with every row, gathered now when pending.
        Kept &filled()
        {
            if (pending) {
                pending->into(*column);
                pending.reset();
            }
            return *this;
        }
    };

    // The column handed over without a copy: a million rows copied at
    // each save cost more than reading the row saved.
    static void share(const Kept &kept, Provided &provided)
    {
        provided.values.clear();
        provided.present.clear();
        provided.dictionary = kept.column->dictionary;
        provided.sharedValues = std::shared_ptr<const std::vector<double>>(kept.column, &kept.column->values);
        provided.sharedPresent = std::shared_ptr<const std::vector<char>>(kept.column, &kept.column->present);
        provided.stamp = kept.stamp;
    }

    // The column to rewrite as a whole (rows dropped, keys looked up
    // again): a copy while a grid holds it, which keeps what it was given.
    // Only a patch of a few rows writes into a shared column, in place,
    // and names the rows it changed (see changesOf).
    static Provided &writable(Kept &kept)
    {
        if (kept.column.use_count() > 1)
            kept.column = std::make_shared<Provided>(*kept.column);
        kept.patchedFrom = 0;
        kept.patchedRows.clear();
        return *kept.column;
    }

    struct Key {
        const void *journal = nullptr; // a book connected anew has other datasets
        QString rows;
        db::NamedParams params;
        quint64 written = 0;
        int count = -1;
        double workRate = 0, projectRate = 0;
        bool today = false;
        QHash<qint64, double> todays;
        QString names; // a month's and a weekday's, which the language sets
        bool sameRates(const Key &other) const
        {
            return workRate == other.workRate && projectRate == other.projectRate && today == other.today &&
                   todays == other.todays;
        }
        // The same rows in the same order, the same rates for the amounts and
        // the same names of the days.
        bool sameFilter(const Key &other) const
        {
            return journal == other.journal && rows == other.rows && params == other.params &&
                   names == other.names && sameRates(other);
        }
        bool operator==(const Key &other) const
        {
            return sameFilter(other) && written == other.written && count == other.count;
        }
        // Every row as it was, in its place: only what is worked out at the
        // rates may differ.
        bool sameRows(const Key &other) const
        {
            return journal == other.journal && rows == other.rows && params == other.params &&
                   names == other.names && written == other.written && count == other.count;
        }
    };
    static Key keyOf(TDM &dm, const db::Table &journal)
    {
        // A write to any other table (the settings, the kept sums) leaves
        // the journal's rows as they are, as it leaves the journal fresh.
        Key key;
        key.journal = &journal;
        key.rows = journal.selectSql();
        key.params = journal.selectParams();
        key.written = dm.database().versionOf(journal.tablesRead());
        key.count = journal.recordCount();
        key.workRate = dm.WorkCurrencyRate;
        key.projectRate = dm.ProjectCurrencyRate;
        key.today = dm.JournalAtTodaysRates();
        key.todays = dm.JournalTodaysRates();
        TDM::JournalRowInput day;
        day.moment = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        const TDM::JournalRowFields names = dm.JournalRowFieldsOf(day);
        key.names = names.month + QLatin1Char('|') + names.dayOfWeek;
        return key;
    }

    // The keys of a column looked up by one key (the one the journal was
    // last grouped by) and the riders, by each row's place among all the
    // table's rows (Table::placesInTable), for every row a filter read
    // while the table stayed as it was and the rates did: a filter changed
    // while the journal is grouped takes its rows' values from here after
    // one pass over the ids it keeps, instead of reading each row's values.
    struct Book {
        quint64 order = 0;   // the places' stamp; 0 for none
        quint64 version = 0; // the journal table's when read, which its places follow
        QString field;
        Key rates;
        std::vector<char> seen;
        std::vector<int> keyOf;
        QVariantList keys;
        // In the order of Riders::names(); each shared with the columns
        // gathered whole from it, and copied before it is written again.
        std::vector<std::shared_ptr<Provided>> riders;
        // Every stored income and expense read into it was a plain number
        // or empty (see Riders::plain), read as the engine compares them.
        bool storedPlain = false;
        // Each row's rate as the riders read it (see Riders::Rates), shared
        // as the riders are; none once a pass into the book read none.
        std::shared_ptr<std::vector<double>> rowRates;
        // Other columns of plain numbers by place, each with the places
        // read (a journal grouped and sorted by "Дата" inside the groups
        // takes the days from here); see bookable().
        struct Plain {
            std::vector<char> seen;
            Provided column;
        };
        QHash<QString, Plain> plain;
    };

    // A column whose numbers follow from its row alone, so that the book,
    // dropped at any write and read under the same rates, holds them: the
    // day and the stored numbers. Texts, looked-up values and amounts
    // (worked out at rates) are not kept here, nor the riders: the stored
    // income and expense are always read with the riders, which the book
    // holds already (a sorted journal grouped would copy them in again).
    static bool bookable(const db::Field &field, const Provided &column)
    {
        const bool plainNumber =
            field.kind() == db::FieldKind::Data &&
            (field.type() == db::FieldType::Float || field.type() == db::FieldType::Integer) &&
            !TDM::JournalAmountColumn(field.name()) && !Riders::names().contains(field.name());
        return column.dictionary.isEmpty() && (field.name() == QLatin1String("DateOnly") || plainNumber);
    }

    // The places of the journal's rows among the table's, when the book
    // holds the order and rates they were read under and has `rows` rows.
    // A book of tables written since is not asked for places: that would
    // read the whole order again only to find it other.
    std::optional<std::vector<int>> bookPlaces(db::Table &journal, size_t rows) const
    {
        if (m_book.order == 0 || m_book.rates.written != m_key.written)
            return std::nullopt;
        quint64 order = 0;
        std::optional<std::vector<int>> places = journal.placesInTable(order);
        if (!places || places->size() != rows || !bookHolds(m_book.field, order))
            return std::nullopt;
        return places;
    }

    // A plain column's rows from the book, when it read every one.
    bool plainFromBook(db::Table &journal, const db::Field &field, Provided &provided)
    {
        const auto found = m_book.plain.constFind(field.name());
        if (m_book.order == 0 || found == m_book.plain.cend())
            return false;
        const std::optional<std::vector<int>> places = bookPlaces(journal, provided.rows);
        if (!places)
            return false;
        const Book::Plain &plain = *found;
        for (int place : *places) {
            if (size_t(place) >= plain.seen.size() || !plain.seen[size_t(place)])
                return false; // a row no filter read
        }
        for (size_t row = 0; row < places->size(); ++row) {
            provided.values[row] = plain.column.values[size_t((*places)[row])];
            provided.present[row] = plain.column.present[size_t((*places)[row])];
        }
        return true;
    }

    // A plain column just read (or kept for the journal's rows) into the
    // book, by the rows' places.
    void intoBookPlain(db::Table &journal, const db::Field &field, const Provided &read)
    {
        // Rows whose ids the table knows are placed without a pass of the
        // engine; others are left out.
        if (m_book.order == 0 || !bookable(field, read) || read.values.size() != read.present.size() ||
            !journal.knowsRowIds())
            return;
        const std::optional<std::vector<int>> places = bookPlaces(journal, read.values.size());
        if (!places || places->empty())
            return;
        Book::Plain &plain = m_book.plain[field.name()];
        const size_t size = size_t(places->back()) + 1;
        if (plain.seen.size() < size) {
            plain.seen.resize(size, 0);
            plain.column.values.resize(size, 0.0);
            plain.column.present.resize(size, 0);
        }
        for (size_t row = 0; row < places->size(); ++row) {
            const size_t place = size_t((*places)[row]);
            plain.seen[place] = 1;
            plain.column.values[place] = read.values[row];
            plain.column.present[place] = read.present[row];
        }
    }

    // Whether the book was read under the same rates as the journal now.
    bool bookHolds(const QString &field, quint64 order) const
    {
        const Key &rates = m_book.rates;
        return m_book.order != 0 && m_book.order == order && m_book.field == field &&
               rates.journal == m_key.journal && rates.workRate == m_key.workRate &&
               rates.projectRate == m_key.projectRate && rates.today == m_key.today &&
               rates.todays == m_key.todays;
    }

    // The rows' keys and riders from the book, when it saw every row the
    // journal counts; the keys' values looked up now.
    bool fromBook(db::Table &journal, const QString &field, const KeyedLookup &lookup, KeyedColumn &column,
                  Riders &riders, size_t rows)
    {
        if (m_book.order == 0 || m_book.field != field)
            return false;
        quint64 order = 0;
        std::optional<std::vector<int>> found = journal.placesInTable(order);
        if (!found || found->size() != rows || !bookHolds(field, order))
            return false;
        const auto places = std::make_shared<const std::vector<int>>(std::move(*found));
        for (int place : *places) {
            if (size_t(place) >= m_book.seen.size() || !m_book.seen[size_t(place)])
                return false; // a row no filter read
        }
        std::vector<int> codeOf(size_t(m_book.keys.size()), -1);
        withRoom(column.keyOf, rows).resize(rows);
        for (size_t row = 0; row < rows; ++row) {
            const int key = m_book.keyOf[size_t((*places)[row])];
            int &code = codeOf[size_t(key)];
            if (code < 0) {
                code = int(column.keys.size());
                column.keys.append(m_book.keys[key]);
                column.values.append(lookup.valueOf(m_book.keys[key]));
            }
            column.keyOf[row] = code;
        }
        riders.gather(m_book.riders, places, m_book.storedPlain);
        riders.gatherRates(m_book.rowRates, places);
        return true;
    }

    // The rows just read into the book, by their places: joined to what it
    // holds when read as it was, in place of it otherwise.
    // The book's rates made ready for `size` places and the rows of a pass
    // that read `rates`: shared as the riders are, copied before they are
    // written, none once a pass read none.
    void bookRatesToWrite(bool fresh, const Riders::Rates &rates, size_t size)
    {
        std::shared_ptr<std::vector<double>> &kept = m_book.rowRates;
        if (!rates.read)
            kept.reset();
        if (kept && kept.use_count() > 1 && !(fresh && kept == rates.read))
            kept = std::make_shared<std::vector<double>>(*kept);
        if (kept && kept->size() < size)
            kept->resize(size, 0.0);
    }

    void intoBook(db::Table &journal, const QString &field, const KeyedColumn &column, const Riders &riders)
    {
        quint64 order = 0;
        const std::optional<std::vector<int>> places = journal.placesInTable(order);
        // Rows that cannot be placed (a few rows, read otherwise than along
        // the order) leave the book as it is: it answers only for the order
        // it was read under, and going back to a wide choice then reads
        // none of its rows again.
        if (!places || places->size() != column.keyOf.size())
            return;
        // The riders as the pass left them kept (see keepRiders).
        std::vector<std::shared_ptr<Provided>> read;
        for (const QString &rider : Riders::names()) {
            const auto found = m_columns.find(rider);
            if (found == m_columns.end() || found->filled().column->values.size() != places->size())
                return;
            read.push_back(found->column);
        }
        const size_t size = places->empty() ? 0 : size_t(places->back()) + 1;
        const Riders::Rates rates = riders.rates();
        const bool fresh = !bookHolds(field, order);
        if (fresh) {
            m_book = {};
            m_book.order = order;
            m_book.version = journal.database()->versionOf({journal.tableName()});
            m_book.field = field;
            m_book.rates = m_key;
            m_book.storedPlain = true;
            // Every row of the table, each in its own place (the whole
            // book): the book shares the riders kept, as a grid does, where
            // a copy would be a million rows of fresh memory for each.
            const bool own = size == places->size();
            for (const std::shared_ptr<Provided> &rider : read)
                m_book.riders.push_back(own ? rider : std::make_shared<Provided>());
            m_book.rowRates = own ? rates.read : std::make_shared<std::vector<double>>();
        }
        bookRatesToWrite(fresh, rates, size);
        m_book.storedPlain =
            m_book.storedPlain && riders.mode() != Riders::Mode::StoredOnly && riders.plain();
        // A rider a grid was given whole is copied first: the grid keeps
        // what it was given.
        for (size_t i = 0; i < m_book.riders.size(); ++i) {
            std::shared_ptr<Provided> &rider = m_book.riders[i];
            if (rider.use_count() > 1 && !(fresh && rider == read[i]))
                rider = std::make_shared<Provided>(*rider);
        }
        if (m_book.seen.size() < size) {
            m_book.seen.resize(size, 0);
            m_book.keyOf.resize(size, 0);
            for (const std::shared_ptr<Provided> &rider : m_book.riders) {
                rider->values.resize(size, 0.0);
                rider->present.resize(size, 0);
            }
        }
        // The column's keys among the book's.
        std::vector<int> keyIn(size_t(column.keys.size()));
        for (qsizetype key = 0; key < column.keys.size(); ++key) {
            const QVariant &stored = column.keys[key];
            const qsizetype at = indexOfKey(m_book.keys, stored);
            if (at == m_book.keys.size())
                m_book.keys.append(stored);
            keyIn[size_t(key)] = int(at);
        }
        for (size_t row = 0; row < places->size(); ++row) {
            const size_t place = size_t((*places)[row]);
            m_book.seen[place] = 1;
            m_book.keyOf[place] = keyIn[size_t(column.keyOf[row])];
            for (size_t i = 0; i < read.size(); ++i) {
                if (m_book.riders[i] == read[i])
                    continue; // shared: the row is in its place already
                m_book.riders[i]->values[place] = read[i]->values[row];
                m_book.riders[i]->present[place] = read[i]->present[row];
            }
            if (m_book.rowRates && m_book.rowRates != rates.read)
                (*m_book.rowRates)[place] = (*rates.read)[row];
        }
    }

    // Brings the kept columns to the journal's rows: kept while they are
    // the same rows, without the rows deleted since, or dropped.
    void sync(db::Table &journal, TDM &dm)
    {
        const Key key = keyOf(dm, journal);
        if (!(m_key == key) && key.sameRows(m_key)) {
            // Another currency or rate: a million rows' accounts, days and
            // stored amounts stay, and so does the grid's grouping by them.
            dropRated(journal);
            m_key = key;
            m_since.clear();
        } else if (!(m_key == key)) {
            if (!dayRunsStay(journal, key)) {
                m_dayRunsRead = false;
                m_dayRuns.clear();
                m_dayTexts.clear();
            }
            // The book of amounts answers only for the version it was read
            // at: let go of the columns it shares, which a save then patches
            // or splices in place rather than in a copy.
            if (key.written != m_key.written) {
                m_storedAmounts = {};
                // So is the book once the journal's table is written: its
                // places are of the order before, and the riders it may
                // share are spliced in place too.
                if (m_book.order != 0 &&
                    m_book.version != journal.database()->versionOf({journal.tableName()}))
                    m_book = {};
            }
            // Rows only deleted leave no rates; a patch brings them along.
            const Riders::Rates rates = std::exchange(m_rowRates, {});
            if (!dropDeleted(journal, key) && !patchWritten(journal, dm, key, rates)) {
                m_columns.clear();
                m_rowIds.clear();
                m_storedPlain = false;
            }
            m_storedPlaces.reset(); // for those rows, read at that version
            m_key = key;
            m_since.clear();
        }
        // The journal read again forgets the ids of its rows; these are they.
        if (!journal.knowsRowIds() && !m_rowIds.empty()) {
            std::vector<qint64> ids;
            withRoom(ids, m_rowIds.size()) = m_rowIds; // the table carries them across a write
            journal.setRowIds(std::move(ids));
        }
    }

    // The columns whose values are worked out at the rates let go of: any
    // but the stored fields, the looked-up ones and the day.
    void dropRated(const db::Table &journal)
    {
        for (auto it = m_columns.begin(); it != m_columns.end();) {
            const db::Field *field = journal.findField(it.key());
            const bool rateFree = it->keyed || it.key() == QLatin1String("DateOnly") ||
                                  (field && field->kind() == db::FieldKind::Data);
            it = rateFree ? std::next(it) : m_columns.erase(it);
        }
    }

    // After writes that only took rows out of the journal (a delete), or
    // touched none of its rows: the rows the journal has now are the kept
    // ones less those written, in the same order, with the same values. Any
    // other write (a row changed that stays, a row come in) leaves more rows
    // than that, and the columns are read again. (The journal shows the rows
    // the table's filter gives, so a row only comes or goes when written.)
    bool dropDeleted(const db::Table &journal, const Key &key)
    {
        const QStringList tables = journal.tablesRead();
        const int gone = m_key.count - key.count;
        if (m_columns.isEmpty() || tables.size() != 1 || !key.sameFilter(m_key) || gone < 0 ||
            m_rowIds.size() != size_t(m_key.count))
            return false;
        const std::optional<QSet<qint64>> ids = m_since.rowsOf(tables.first());
        if (!ids)
            return false;
        const auto isWritten = writtenIn(*ids);
        std::vector<char> written(gone > 0 ? m_rowIds.size() : 0, 0);
        int touched = 0;
        for (size_t row = 0; row < m_rowIds.size() && touched <= gone && !ids->isEmpty(); ++row) {
            if (!isWritten(m_rowIds[row]))
                continue;
            if (gone > 0)
                written[row] = 1;
            ++touched;
        }
        if (touched != gone)
            return false;
        if (gone == 0)
            return true;
        const auto dropWritten = [&written](auto &values) {
            size_t kept = 0;
            for (size_t row = 0; row < values.size(); ++row) {
                if (!written[row])
                    values[kept++] = values[row];
            }
            values.resize(kept);
        };
        dropWritten(m_rowIds);
        for (Kept &kept : m_columns) {
            Provided &column = writable(kept.filled());
            if (kept.keyed) {
                dropWritten(kept.keyed->keyOf);
                kept.keyed->give(column);
            } else {
                dropWritten(column.values);
                dropWritten(column.present);
            }
            kept.stamp = m_nextStamp++;
        }
        return true;
    }

    // After a write that changed a few rows (a save): the rows not written
    // keep their values, and only the written rows the journal holds now are
    // read again. The table tells where its rows stand when it carried their
    // ids across its reading anew; else each written row must still stand
    // in its place among its neighbours. Columns whose values stayed keep
    // their stamps, and rows that came or went give every column a new one.
    // `rates`: the rows' rates before the write (see m_rowRates).
    bool patchWritten(db::Table &journal, TDM &dm, const Key &key, const Riders::Rates &rates)
    {
        const bool wasPlain = std::exchange(m_storedPlain, false); // rows read again otherwise
        const QStringList tables = journal.tablesRead();
        if (m_columns.isEmpty() || tables.size() != 1 || !key.sameFilter(m_key) ||
            m_rowIds.size() != size_t(m_key.count))
            return false;
        const std::optional<QSet<qint64>> ids = m_since.rowsOf(tables.first());
        if (!ids || ids->isEmpty() || ids->size() > 64)
            return false;
        RowsWritten written;
        const bool followed = journal.knowsRowIds() && size_t(key.count) == journal.rowIds().size() &&
                              written.follow(m_rowIds, journal.rowIds(), *ids);
        if (!followed) {
            written = {};
            if (key.count != m_key.count || !written.inPlace(m_rowIds, *ids) ||
                !samePlaces(journal, written.places))
                return false;
        }
        for (auto it = m_columns.begin(); it != m_columns.end(); ++it) {
            Kept &kept = it->filled();
            if (!(written.from.empty()
                      ? patchColumn(journal, dm, it.key(), written.indexOf, written.places, kept)
                      : spliceColumn(journal, dm, it.key(), written, kept)))
                return false;
        }
        if (followed)
            withRoom(m_rowIds, journal.rowIds().size()) = journal.rowIds(); // a saved row may have a new id
        m_storedPlain = wasPlain && followWritten(journal, written, rates);
        return true;
    }

    // The plainness of the stored amounts and the rows' rates (`rates`,
    // into m_rowRates) brought past a write of a few rows: the written
    // rows' own read again, the others' moved with their rows. False when
    // a written row's income or expense is not a plain number (see
    // Riders::plain); no rates then.
    bool followWritten(db::Table &journal, const RowsWritten &written, const Riders::Rates &rates)
    {
        const db::Field *stored[2] = {Riders::storedField(journal, QStringLiteral("IN")),
                                      Riders::storedField(journal, QStringLiteral("OUT"))};
        bool plain = true;
        std::vector<double> read(written.places.size(), 0.0);
        const QList<qint64> ids = written.indexOf.keys();
        journal.scanRowsOf(
            {ids.begin(), ids.end()},
            {QStringLiteral("\"IN\""), QStringLiteral("\"OUT\""), Riders::rateColumn(rates.today)},
            [&](qint64 id, sqlite3_stmt *handle) {
                for (int i = 0; i < 2; ++i)
                    plain = plain && Riders::plainStored(stored[i], sqlite3_column_type(handle, i + 1));
                read[size_t(written.indexOf.value(id))] = Riders::rateRead(rates.today, handle, 3);
            });
        if (!plain || !rates.read)
            return plain;
        // Copied when shared (the book, a pass's riders): they keep theirs.
        std::shared_ptr<std::vector<double>> moved =
            rates.read.use_count() > 1 ? std::make_shared<std::vector<double>>(*rates.read) : rates.read;
        if (!written.from.empty())
            spliceRows(*moved, written.from);
        if (moved->size() != m_rowIds.size())
            return plain;
        for (size_t i = 0; i < written.places.size(); ++i)
            (*moved)[written.places[i]] = read[i];
        m_rowRates = {rates.today, std::move(moved)};
        return plain;
    }

    // Whether the rows at `places` (in order) are still kept by the filter
    // and in order with their neighbours: then every row is where it was.
    bool samePlaces(db::Table &journal, const std::vector<size_t> &places) const
    {
        std::vector<qint64> around;
        size_t next = 0; // the first place not taken yet
        for (size_t place : places) {
            for (size_t near = std::max(next, place == 0 ? 0 : place - 1);
                 near <= place + 1 && near < m_rowIds.size(); next = ++near)
                around.push_back(m_rowIds[near]);
        }
        std::vector<qint64> found;
        journal.scanRowsOf(around, {}, [&found](qint64 id, sqlite3_stmt *) { found.push_back(id); });
        return found == around;
    }

    // The kept column `name` with the written rows' values read again.
    bool patchColumn(db::Table &journal, TDM &dm, const QString &name, const QHash<qint64, int> &indexOf,
                     const std::vector<size_t> &places, Kept &kept)
    {
        const db::Field *field = journal.findField(name);
        if (!field)
            return false;
        Provided fresh;
        fresh.rows = places.size();
        fresh.sizeToRows();
        EngineColumn engine(dm, journal, fresh, nullptr, nullptr);
        engine.onlyRows(indexOf);
        if (kept.keyed) {
            const std::optional<KeyedLookup> lookup = keyedLookupOf(journal, *field);
            KeyedColumn read;
            if (!lookup || !engine.keys(*lookup, read))
                return false;
            bool changed = false;
            for (size_t i = 0; i < places.size(); ++i)
                changed = kept.keyed->patch(places[i], read, read.keyOf[i]) || changed;
            if (changed) {
                const quint64 before = kept.stamp;
                kept.keyed->give(writable(kept));
                notePatched(kept, before, places);
            }
            return true;
        }
        if (!engine.read(*field))
            return false;
        // Written in place, where the grids given the column read it: they
        // are told which rows changed with the new stamp.
        Provided &column = *kept.column;
        if (!fresh.dictionary.isEmpty() || !column.dictionary.isEmpty())
            toKeptCodes(fresh, places, column);
        bool changed = false;
        for (size_t i = 0; i < places.size(); ++i) {
            double &value = column.values[places[i]];
            char &present = column.present[places[i]];
            changed = changed || value != fresh.values[i] || present != fresh.present[i];
            value = fresh.values[i];
            present = fresh.present[i];
        }
        if (changed)
            notePatched(kept, kept.stamp, places);
        return true;
    }

    // The kept column `name` brought to the journal's rows after rows came,
    // went or moved: each row not written takes its value from where it
    // stood, and the written ones are read.
    bool spliceColumn(db::Table &journal, TDM &dm, const QString &name, const RowsWritten &written,
                      Kept &kept)
    {
        const db::Field *field = journal.findField(name);
        if (!field)
            return false;
        Provided fresh;
        fresh.rows = written.places.size();
        fresh.sizeToRows();
        EngineColumn engine(dm, journal, fresh, nullptr, nullptr);
        engine.onlyRows(written.indexOf);
        KeyedColumn read;
        if (kept.keyed) {
            const std::optional<KeyedLookup> lookup = keyedLookupOf(journal, *field);
            if (!lookup || !engine.keys(*lookup, read))
                return false;
        } else if (!engine.read(*field)) {
            return false;
        }
        // A column no grid holds any more (a grid read anew lets go of what
        // it was given) is spliced where it is: a new one would be a million
        // rows of fresh memory for each column. A grid keeps what it holds.
        const std::vector<int> &from = written.from;
        std::shared_ptr<Provided> column = kept.column.use_count() == 1 ? std::move(kept.column)
                                           : kept.keyed                 ? std::make_shared<Provided>()
                                                        : std::make_shared<Provided>(*kept.column);
        column->rows = from.size();
        if (kept.keyed) {
            spliceRows(kept.keyed->keyOf, from);
            for (size_t i = 0; i < written.places.size(); ++i)
                kept.keyed->patch(written.places[i], read, read.keyOf[i]);
            kept.keyed->give(*column);
        } else {
            spliceRows(column->values, from);
            spliceRows(column->present, from);
            for (size_t place : written.places)
                column->present[place] = 0; // none of the row before it
            if (!fresh.dictionary.isEmpty() || !column->dictionary.isEmpty())
                toKeptCodes(fresh, written.places, *column);
            for (size_t i = 0; i < written.places.size(); ++i) {
                column->values[written.places[i]] = fresh.values[i];
                column->present[written.places[i]] = fresh.present[i];
            }
        }
        kept.column = std::move(column);
        kept.patchedFrom = 0;
        kept.patchedRows.clear();
        kept.stamp = m_nextStamp++;
        return true;
    }

    // The column's rows at `places` changed from what it held under the
    // stamp `before`.
    void notePatched(Kept &kept, quint64 before, const std::vector<size_t> &places)
    {
        kept.patchedFrom = before;
        kept.patchedRows.assign(places.begin(), places.end());
        kept.stamp = m_nextStamp++;
    }

    // The texts read again for the rows at `places`, as codes of the kept
    // column's texts: a row's own when its text stayed, else a new one (texts
    // met twice are grouped and sorted by their value all the same).
    static void toKeptCodes(Provided &fresh, const std::vector<size_t> &places, Provided &kept)
    {
        for (size_t i = 0; i < places.size(); ++i) {
            if (!fresh.present[i])
                continue;
            const QVariant &text = fresh.dictionary[qsizetype(fresh.values[i])];
            const size_t at = places[i];
            const qsizetype own = kept.present[at] ? qsizetype(kept.values[at]) : -1;
            if (own >= 0 && own < kept.dictionary.size() && kept.dictionary[own].typeId() == text.typeId() &&
                kept.dictionary[own] == text) {
                fresh.values[i] = double(own);
                continue;
            }
            kept.dictionary.append(text);
            fresh.values[i] = double(kept.dictionary.size() - 1);
        }
    }

    // The column kept for these rows, its look-ups brought up to date; null
    // when it must be read.
    Kept *current(const db::Table &journal, const db::Field &field, size_t rows)
    {
        const auto found = m_columns.find(field.name());
        if (found == m_columns.end() || found->rows() != rows)
            return nullptr;
        Kept &kept = found->filled();
        if (kept.lookedUp && kept.lookups != journal.lookupGeneration()) {
            const std::optional<KeyedLookup> lookup = keyedLookupOf(journal, field);
            if (!kept.keyed || !lookup)
                return nullptr;
            // The rows keep their keys; only the keys' values are looked up.
            QVariantList values;
            values.reserve(kept.keyed->keys.size());
            for (const QVariant &key : std::as_const(kept.keyed->keys))
                values.append(lookup->valueOf(key));
            if (values != kept.keyed->values) {
                kept.keyed->values = std::move(values);
                kept.keyed->give(writable(kept));
                kept.stamp = m_nextStamp++;
            }
            kept.lookups = journal.lookupGeneration();
        }
        return &kept;
    }

    // The rows' days from their runs, when read for these rows (a journal
    // sorted by "Дата" before): each row's day is its run's, as the pass
    // over the dates would read it. They go into the book too.
    bool daysFromRuns(db::Table &journal, const db::Field &field, Provided &provided)
    {
        if (field.name() != QLatin1String("DateOnly") || !m_dayRunsRead || m_dayRuns.empty() ||
            m_dayRuns.front().first != 0 || m_dayRuns.back().first >= provided.rows)
            return false;
        for (size_t run = 0; run < m_dayRuns.size(); ++run) {
            const size_t end = run + 1 < m_dayRuns.size() ? m_dayRuns[run + 1].first : provided.rows;
            if (end < m_dayRuns[run].first)
                return false;
            std::fill(provided.values.begin() + qsizetype(m_dayRuns[run].first),
                      provided.values.begin() + qsizetype(end), m_dayRuns[run].value);
        }
        std::fill(provided.present.begin(), provided.present.end(), char(1));
        intoBookPlain(journal, field, provided);
        return true;
    }

    // The runs from the rows counted by day beside the kept sums, for the
    // filters they answer (the whole book, a folder, some accounts): a few
    // thousand days read instead of every row's date. False, none kept,
    // when they cannot say or do not count the journal's rows.
    bool keptDayRuns(db::Table &journal, TDM &dm)
    {
        if (!journal.ordersRowsByBytesOf(QStringLiteral("DATE_M")))
            return false;
        const std::optional<std::vector<datastore::DayRows>> days = dm.JournalDaysFromSums();
        if (!days)
            return false;
        size_t first = 0;
        for (const datastore::DayRows &counted : *days) {
            const QDate day(counted.day / 10'000, counted.day / 100 % 100, counted.day % 100);
            if (!day.isValid())
                break;
            m_dayRuns.push_back({first, double(day.toJulianDay())});
            // The first ten bytes of the day's dates, as the pass reads them.
            m_dayTexts.push_back(
                QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day()).toLatin1());
            first += size_t(counted.rows);
        }
        if (m_dayRuns.size() == days->size() && first == size_t(journal.recordCount()))
            return true;
        m_dayRuns.clear();
        m_dayTexts.clear();
        return false;
    }

    // Runs of the dates' first ten bytes, each a day; none when a row's
    // date is no plain day.
    void readDayRuns(db::Table &journal)
    {
        m_dayRuns.clear();
        m_dayTexts.clear();
        const auto runs = journal.runsByLeadingText(QStringLiteral("DATE_M"), 10);
        if (!runs)
            return;
        for (const db::Table::LeadingTextRun &run : *runs) {
            const auto *text = reinterpret_cast<const unsigned char *>(run.text.constData());
            const QDate day = plainDayBytes(text) ? plainDay(text) : QDate();
            if (!day.isValid()) {
                m_dayRuns.clear();
                m_dayTexts.clear();
                return;
            }
            m_dayRuns.push_back({size_t(run.first), double(day.toJulianDay())});
            m_dayTexts.push_back(run.text);
        }
    }

    // After writes that left the rows as many under the same filter: the
    // days' runs stay when each day a written row holds now has as many rows
    // as before. (Only written rows change their day or come and go; a day
    // one of them left has a row less, which another day they hold must have
    // gained for the count to stay.)
    bool dayRunsStay(db::Table &journal, const Key &key) const
    {
        const QStringList tables = journal.tablesRead();
        if (m_dayRuns.empty() || tables.size() != 1 || !key.sameFilter(m_key) || key.count != m_key.count)
            return false;
        const std::optional<QSet<qint64>> ids = m_since.rowsOf(tables.first());
        if (!ids || ids->size() > 64)
            return false;
        QSet<QByteArray> days;
        bool plain = true;
        journal.scanRowsOf({ids->begin(), ids->end()}, {QStringLiteral("\"DATE_M\"")},
                           [&](qint64, sqlite3_stmt *handle) {
                               const unsigned char *text = plainDayText(handle, 1);
                               plain = plain && text;
                               if (text)
                                   days.insert(QByteArray(reinterpret_cast<const char *>(text), 10));
                           });
        if (!plain)
            return false;
        for (const QByteArray &day : std::as_const(days)) {
            const auto at = std::find(m_dayTexts.begin(), m_dayTexts.end(), day);
            if (at == m_dayTexts.end())
                return false; // a day none of the rows had
            const size_t run = size_t(at - m_dayTexts.begin());
            const size_t end = run + 1 < m_dayRuns.size() ? m_dayRuns[run + 1].first : size_t(key.count);
            if (journal.countStartingWith(QStringLiteral("DATE_M"), day) !=
                qint64(end - m_dayRuns[run].first))
                return false;
        }
        return true;
    }

    Key m_key;
    Book m_book;
    QHash<QString, Kept> m_columns;
    bool m_dayRunsRead = false; // m_dayRuns read for these rows
    std::vector<Provided::Run> m_dayRuns;
    std::vector<QByteArray> m_dayTexts; // each run's first ten bytes
    std::vector<qint64> m_rowIds;       // the kept rows, by their ids
    // The kept income and expense were read as plain numbers or empty (see
    // Riders::plain): the amounts may be worked out from them.
    bool m_storedPlain = false;
    // The rows' rates as the last whole pass of the riders read them.
    Riders::Rates m_rowRates;
    db::ChangeSet m_since; // written since the columns were read
    quint64 m_nextStamp = 1;
    JournalStoredAmounts m_storedAmounts;
    // The places of the rows whose stored amounts came from there.
    std::shared_ptr<const std::vector<int>> m_storedPlaces;
};

// The journal's provider's state: the journal and its rows, when asked.
db::Table *journalReadingOnDemand(TDM &dm, const ui::DatasetModel &model, int column, const db::Field *&field)
{
    field = model.fieldAt(column);
    if (!field || !dm.Query1 || model.dataset() != dm.Query1.get() || !dm.Query1->isActive())
        return nullptr;
    return dm.Query1.get();
}

// `work` done on the journal and the field of `column` when the journal
// reads on demand and is current; `otherwise` when it is not, or the work
// fails.
template <typename Result, typename Work>
Result onCurrentJournal(TDM &dm, const ui::DatasetModel &model, int column, Result otherwise, Work &&work)
{
    const db::Field *field = nullptr;
    db::Table *journal = journalReadingOnDemand(dm, model, column, field);
    if (!journal || journal->isStale() || !journal->canFetchMore())
        return otherwise;
    try {
        return work(*journal, *field);
    } catch (const std::exception &error) {
        qWarning("journal column %s: %s", qPrintable(field->name()), error.what());
    }
    return otherwise;
}

} // namespace

JournalReordering journalReordering()
{
    return reordering;
}

JournalColumns journalColumnProvider(TDM &dm, const ui::DatasetModel &model)
{
    auto read = std::make_shared<ReadColumns>();
    QObject::connect(&dm, &TDM::written, const_cast<ui::DatasetModel *>(&model),
                     [kept = std::weak_ptr<ReadColumns>(read)](const db::ChangeSet &changes) {
                         if (const std::shared_ptr<ReadColumns> read = kept.lock())
                             read->noteWritten(changes);
                     });
    // The tabs' rows told apart by this journal's book, or else by the book
    // of a journal made before it.
    dm.JournalSideMarks = [kept = std::weak_ptr<ReadColumns>(read), earlier = std::move(dm.JournalSideMarks)](
                              datastore::RowSide side, quint64 order, std::vector<quint64> &marks) {
        const std::shared_ptr<ReadColumns> held = kept.lock();
        return (held && held->sideMarks(side, order, marks)) || (earlier && earlier(side, order, marks));
    };
    JournalColumns columns;
    columns.values = [&dm, &model, read](int column, ui::GroupingProxyModel::ProvidedColumn &provided) {
        const db::Field *field = nullptr;
        db::Table *found = journalReadingOnDemand(dm, model, column, field);
        if (!found)
            return false;
        db::Table &journal = *found;
        if (journal.isStale()) {
            // Written since its rows were counted: none is where it was, and
            // the journal is read again from the event loop. Until then its
            // rows hold no values, as its unread cells do.
            journal.refreshLater();
            provided.sizeToRows();
            return true;
        }
        if (!journal.canFetchMore())
            return dm.JournalColumnValues(field->name(), provided.values, provided.present);
        // Rows not read yet: the engine reads the column over the same rows,
        // in the same order, so that sorting and grouping read no row.
        if (provided.rows != size_t(journal.recordCount()))
            return false;
        try {
            if (provided.runsWanted && field->name() == QLatin1String("DateOnly") &&
                read->dayRuns(journal, dm, provided))
                return true;
            if (read->take(journal, dm, *field, provided) || read->read(journal, dm, *field, provided))
                return true;
        } catch (const std::exception &error) {
            qWarning("journal column %s: %s", qPrintable(field->name()), error.what());
        }
        const size_t rows = provided.rows;
        provided = {};
        provided.rows = rows;
        return false;
    };
    columns.stamps = [&dm, &model, read](int column) {
        return onCurrentJournal(
            dm, model, column, quint64(0),
            [&](db::Table &journal, const db::Field &field) { return read->stampOf(journal, dm, field); });
    };
    columns.changes = [&dm, &model, read](int column, quint64 since, std::vector<int> &rows) {
        return onCurrentJournal(dm, model, column, false, [&](db::Table &journal, const db::Field &field) {
            return read->changesOf(journal, dm, field, since, rows);
        });
    };
    columns.sorted = [&dm, &model, read](int column, quint64 stamp, const std::vector<int> &ascending) {
        onCurrentJournal(dm, model, column, false, [&](db::Table &journal, const db::Field &field) {
            read->keepSorted(journal, dm, field, stamp, ascending);
            return true;
        });
    };
    return columns;
}
