// Moving through a dataset: first, last, next, prior, a row by number, by
// bookmark or by key values (Locate, Lookup), and the order rows keep.
#include "Dataset.h"

#include "Collation.h"

#include <algorithm>
#include <optional>

namespace db {

namespace {

// Maps a variant to its class in the sort order: an invalid one has type UnknownType and ranks 0.
// Whatever is not listed, QString and date variants included, falls to the default and counts as
// text.
int typeRank(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::Bool:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

// The order SQLite gives: empty, numbers, texts, blobs.
int compareCells(const QVariant &a, const QVariant &b, bool noCase)
{
    // Differing ranks settle the order without looking at the values, so the number 5 comes before
    // the text "1".
    const int rankA = typeRank(a), rankB = typeRank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    switch (rankA) {
    case 0:
        return 0;
    case 1: {
        // Two qint64 values are compared as integers, because a double cannot tell neighbours
        // above 2^53 apart: 9007199254740993 would equal 9007199254740992. A mixed pair goes
        // through double, which makes 1 and 1.0 equal.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
        const int result =
            noCase ? compareNoCase(a.toString(), b.toString()) : a.toString().compare(b.toString());
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    default: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    }
}

// Unlike compareCells, this lets a number match a text: two numbers are compared by value, any
// other pair by its text, so 5 matches "5" and 1 matches 1.0. An empty cell matches an empty
// wanted value and nothing else.
bool cellMatches(const QVariant &cell, const QVariant &wanted, bool caseSensitive)
{
    if (!cell.isValid() || !wanted.isValid())
        return !cell.isValid() && !wanted.isValid();
    const int rankCell = typeRank(cell), rankWanted = typeRank(wanted);
    if (rankCell == 1 && rankWanted == 1)
        return compareCells(cell, wanted, false) == 0;
    return cell.toString().compare(wanted.toString(),
                                   caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// Spreads the caller's argument over `count` key fields. A plain value becomes a list of one,
// which locate() and lookup() then refuse when several fields were named, since the sizes differ.
QVariantList valueList(const QVariant &values, qsizetype count)
{
    if (values.typeId() == QMetaType::QVariantList) {
        const QVariantList list = values.toList();
        // For one field a list is unwrapped if it has exactly one element; otherwise the whole
        // list is taken as that field's single value.
        if (count > 1 || list.size() == 1)
            return list;
    }
    if (values.typeId() == QMetaType::QStringList && count > 1) {
        QVariantList list;
        for (const QString &text : values.toStringList())
            list.append(text);
        return list;
    }
    return {values};
}

} // namespace

// --------------------------------------------------------------- navigation

void Dataset::checkBrowseMode()
{
    // Ends a pending edit before the row changes: a modified row is posted, an untouched one is
    // cancelled without a write. If post() throws, the caller's move does not take place.
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::moveTo(int row, bool forceScrollEvent)
{
    // Staying on the same row raises no event unless forced, so first() on row 0 is silent.
    if (row == m_currentRow && !forceScrollEvent)
        return;
    // The row is set before the listeners run, so they already read the cells of the new row.
    m_currentRow = row;
    notify({DatasetEvent::Scrolled, row});
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    freshenFor(0);
    // The rows are counted after freshenFor(), so the move follows what the set holds then. An
    // empty set gives row -1 with both m_bof and m_eof true.
    moveTo(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    freshenFor(int(m_rows.size()) - 1);
    // The size is taken a second time because the count passed to freshenFor() may no longer hold
    // after it. With no rows this gives -1.
    moveTo(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void Dataset::next()
{
    checkActive();
    checkBrowseMode();
    freshenFor(m_currentRow + 1);
    // On the last row the position stays and m_eof turns true: with 3 rows, next() on row 2 tests
    // 3 < 3 and fails. Arriving on the last row does not set m_eof, so a loop that runs until
    // m_eof still handles that row.
    if (m_currentRow + 1 < int(m_rows.size())) {
        moveTo(m_currentRow + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    checkActive();
    checkBrowseMode();
    freshenFor(m_currentRow - 1);
    // Mirror of next(): on row 0, or on -1 in an empty set, the position stays and m_bof turns
    // true.
    if (m_currentRow > 0) {
        moveTo(m_currentRow - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void Dataset::setCurrentRow(int row)
{
    checkActive();
    if (row < 0 || row >= int(m_rows.size()))
        fail(QStringLiteral("Нет записи %1 в наборе данных %2").arg(row).arg(displayName()));
    // Asking for the current row does nothing and leaves m_bof and m_eof as they were. During an
    // edit the call goes on, so that the edit is posted or cancelled.
    if (row == m_currentRow && !isEditing())
        return;
    checkBrowseMode();
    if (m_stale && m_rows[size_t(row)] == NotRead) {
        // The row asked for was counted in the book before a write: the
        // rows are counted again, and the same place taken among them.
        refresh();
        if (m_rows.empty())
            return;
        // The recount may give fewer rows: row 9 of a set that now has 8 becomes row 7.
        row = std::min(row, int(m_rows.size()) - 1);
    }
    moveTo(row);
    m_bof = m_eof = false;
}

QVariantList Dataset::keyOfSlot(int slot) const
{
    // The key is the row's id in the store, held as a list of one. The slot must be a read one,
    // since it indexes the ids directly.
    return {QVariant(m_store.ids[size_t(slot)])};
}

Bookmark Dataset::bookmark() const
{
    if (!isActive() || m_currentRow < 0)
        return {};
    const int slot = slotAt(m_currentRow);
    // An unread row has no slot to take an id from, so it gets the default bookmark.
    if (slot == NotRead)
        return {};
    return {keyOfSlot(slot), m_currentRow};
}

bool Dataset::gotoBookmark(const Bookmark &mark)
{
    if (!isActive() || !mark.isValid())
        return false;
    int row = -1;
    if (!mark.key.isEmpty()) {
        // Where it was first, then everywhere (a bookmark's key names one row).
        if (mark.row >= 0 && mark.row < int(m_rows.size())) {
            const int slot = slotAt(mark.row);
            // NotRead is tested first because keyOfSlot() uses the slot as an index.
            if (slot != NotRead && keyOfSlot(slot) == mark.key)
                row = mark.row;
        }
        if (row < 0)
            row = rowOfKey(mark.key, mark.row);
    } else if (mark.row < int(m_rows.size())) {
        // A mark without a key goes by its row number alone; a number past the end leaves -1 and
        // the call answers false.
        row = mark.row;
    }
    if (row < 0)
        return false;
    // The edit is ended here, after a row was found, so a mark that leads nowhere does not end it.
    checkBrowseMode();
    moveTo(row);
    m_bof = m_eof = false;
    return true;
}

int Dataset::findRow(const QList<int> &columns, const QVariantList &values, bool caseSensitive) const
{
    // Wanted values are brought to each field's storage form, the form the cells are compared in.
    // `values` must be at least as long as `columns`; locate() and lookup() check this beforehand.
    QVariantList wanted;
    for (qsizetype i = 0; i < columns.size(); ++i)
        wanted.append(field(columns[i]).toStorage(values[i]));
    const auto matches = [&](int slot) {
        bool match = slot != NotRead;
        for (qsizetype i = 0; i < columns.size() && match; ++i)
            match = cellMatches(readCellAt(slot, columns[i]), wanted[i], caseSensitive);
        return match;
    };
    // A value that is no key is looked for in the book as it is now.
    if (m_stale && !identifiesRow(columns))
        const_cast<Dataset *>(this)->refresh();
    // Among the rows read first: a match is the answer when no unread row
    // comes before it, or when no other row can match (a key).
    const bool partial = m_unreadRows > 0;
    const bool key = partial && identifiesRow(columns);
    // Say rows 0 to 9 are read and row 10 is not. A match at row 4 is the answer at once, but
    // without a key the loop stops at row 10, because a match at row 12 might not be the first.
    // With a key it goes on past row 10.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (matches(m_rows[size_t(row)]))
            return row;
        if (partial && !key && m_rows[size_t(row)] == NotRead)
            break; // the first match may be unread: read everything
    }
    // With no unread rows the loop above has tested the whole set.
    if (!partial)
        return -1;
    // One key is placed by the source, which also tells a key none of the
    // rows holds (an operation saved anew under another id), rather than
    // every row of a large book read to find it or not.
    if (key && columns.size() == 1)
        return const_cast<Dataset *>(this)->rowOfKey({wanted.first()}, 0);
    const_cast<Dataset *>(this)->fetchAll();
    // The search starts again at row 0, since rows unread the first time may lie before ones
    // already tested.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (matches(m_rows[size_t(row)]))
            return row;
    }
    return -1;
}

bool Dataset::locate(const QString &fields, const QVariant &values, int options)
{
    if (!isActive())
        return false;
    try {
        const QStringList names = splitFieldList(fields);
        const QVariantList wanted = valueList(values, names.size());
        // A wrong number of values is refused before checkBrowseMode(), so such a call leaves a
        // pending edit open.
        if (names.isEmpty() || wanted.size() != names.size())
            return false;
        const QList<int> columns = columnsOf(names);
        checkBrowseMode();
        const bool caseSensitive = options & LocateCaseSensitive;
        const int row = findRow(columns, wanted, caseSensitive);
        // A miss keeps the current row here; seekOutside() is asked if m_seeking is set and then
        // decides the answer.
        if (row < 0)
            return m_seeking && seekOutside(columns, wanted, caseSensitive);
        moveTo(row);
        m_bof = m_eof = false;
        return true;
    } catch (const std::exception &error) {
        // A std::exception from the steps above, a failing post() among them, ends as a logged
        // warning and false, so callers cannot tell it from a missing row.
        qWarning("locate in %s by %s: %s", qPrintable(displayName()), qPrintable(fields), error.what());
        return false;
    }
}

QVariant Dataset::lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields,
                         int options) const
{
    // Neither the current row nor a pending edit is touched, unlike locate(). One result field
    // gives its plain value, several give a list in the order of `resultFields`.
    if (!isActive())
        return {};
    try {
        const QStringList names = splitFieldList(keyFields);
        const QVariantList wanted = valueList(keyValues, names.size());
        if (names.isEmpty() || wanted.size() != names.size())
            return {};
        const QList<int> columns = columnsOf(names);
        const bool caseSensitive = options & LocateCaseSensitive;
        const int row = findRow(columns, wanted, caseSensitive);
        const QStringList results = splitFieldList(resultFields);
        if (row < 0) {
            if (!m_seeking)
                return {};
            // Only stored fields can be read from the source.
            const QList<int> resultColumns = columnsOf(results);
            // Key columns are tested along with the result columns: one calculated or lookup field
            // among them makes the answer empty.
            for (int column : resultColumns + columns) {
                if (!field(column).isData())
                    return {};
            }
            QVariantList key;
            for (qsizetype i = 0; i < columns.size(); ++i)
                key.append(field(columns[i]).toStorage(wanted[i]));
            // Key and answer are both in storage form, hence toStorage() before and fromStorage()
            // after. The answer is read by position, in the order of `resultColumns`.
            const std::optional<QVariantList> stored = seekValues(columns, key, caseSensitive, resultColumns);
            if (!stored)
                return {};
            QVariantList list;
            for (qsizetype i = 0; i < resultColumns.size(); ++i)
                list.append(field(resultColumns[i]).fromStorage(stored->value(i)));
            return list.size() == 1 ? list.first() : QVariant(list);
        }
        if (results.size() == 1)
            return valueAt(row, fieldByName(results.first()).index());
        QVariantList list;
        for (const QString &name : results)
            list.append(valueAt(row, fieldByName(name).index()));
        return list;
    } catch (const std::exception &error) {
        qWarning("lookup in %s by %s: %s", qPrintable(displayName()), qPrintable(keyFields), error.what());
        return {};
    }
}

int Dataset::compareSlots(int a, int b) const
{
    for (const OrderKey &key : m_orderKeys) {
        int result = compareCells(m_store.value(a, key.column), m_store.value(b, key.column), key.noCase);
        if (key.descending)
            result = -result;
        if (result != 0)
            return result;
    }
    // Equal keys fall back on the row id, so two different rows do not tie. The id is not reversed
    // by a descending key: of two equal names with ids 7 and 12, 7 comes first either way.
    const qint64 x = m_store.ids[size_t(a)], y = m_store.ids[size_t(b)];
    return x < y ? -1 : (x > y ? 1 : 0);
}

void Dataset::sortFetchedRows()
{
    // compareSlots' order, with each case-free text's keys worked out once
    // per row rather than at every comparison.
    struct Folded {
        int slot;
        std::vector<std::optional<NoCaseKey>> texts; // one per order key
    };
    std::vector<Folded> rows;
    rows.reserve(m_rows.size());
    // Slots index the store directly below, so all rows must have been read before this is called.
    for (const int slot : m_rows) {
        Folded row{slot, {}};
        for (const OrderKey &key : m_orderKeys) {
            const QVariant cell = key.noCase ? m_store.value(slot, key.column) : QVariant();
            // A number or an empty cell in a case-free column gets no folded key and is left to
            // compareCells().
            row.texts.push_back(typeRank(cell) == 2 ? std::optional(noCaseKey(cell.toString()))
                                                    : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    const auto before = [this](const Folded &a, const Folded &b) {
        for (size_t k = 0; k < m_orderKeys.size(); ++k) {
            const OrderKey &key = m_orderKeys[k];
            // Folded keys serve when both cells are texts. The result must agree with
            // compareSlots(), because sortedPosition() does a binary search by that order.
            int result = a.texts[k] && b.texts[k]
                             ? compareNoCase(*a.texts[k], *b.texts[k])
                             : compareCells(m_store.value(a.slot, key.column),
                                            m_store.value(b.slot, key.column), key.noCase);
            if (key.descending)
                result = -result;
            if (result != 0)
                return result < 0;
        }
        // std::sort does not keep equal elements in place, so the id makes the result repeatable.
        return m_store.ids[size_t(a.slot)] < m_store.ids[size_t(b.slot)];
    };
    std::sort(rows.begin(), rows.end(), before);
    for (size_t i = 0; i < rows.size(); ++i)
        m_rows[i] = rows[i].slot;
}

int Dataset::sortedPosition(int slot, int /*excludeRow*/) const
{
    // The binary search needs all rows read and already in compareSlots() order.
    const_cast<Dataset *>(this)->fetchAll();
    // Finds the first row that sorts after `slot`: with equal keys and ids 3, 5 and 9, a slot of
    // id 7 gets position 2.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), slot, [this](int value, int element) {
        return compareSlots(value, element) < 0;
    });
    return int(it - m_rows.begin());
}

} // namespace db
