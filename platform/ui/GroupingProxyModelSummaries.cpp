// Summaries of GroupingProxyModel: per group, over all rows, over the
// selection.
#include "GroupingProxyModel.h"

#include "DatasetModel.h"
#include "DecimalSpinBox.h"
#include "GroupingProxyModelNodes.h"
#include "RowRoom.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace ui {

QString SummaryItem::text(double value) const
{
    if (format)
        return format(value);
    if (kind == SummaryKind::Count)
        return QString::number(qint64(value));
    // Rounded to the kopeck first: a sum of cents such as 0.30 - 0.10 - 0.20
    // is a zero and must not show as "-0.00".
    const double rounded = std::floor(value * 100.0 + 0.5) / 100.0;
    return russianDecimal(rounded == 0.0 ? 0.0 : rounded, 2, 2, true);
}

void GroupingProxyModel::setSummarySelection(QItemSelectionModel *selection)
{
    for (const QMetaObject::Connection &connection : m_selectionConnections)
        disconnect(connection);
    m_selectionConnections.clear();
    m_summarySelection = selection;
    if (selection) {
        m_selectionConnections.push_back(connect(selection, &QItemSelectionModel::selectionChanged, this,
                                                 &GroupingProxyModel::selectionChanged));
        m_selectionConnections.push_back(connect(selection, &QItemSelectionModel::modelChanged, this,
                                                 &GroupingProxyModel::selectionChanged));
    }
    selectionChanged();
}

namespace {

// A selection of up to this many rows is summed row by row, from the values
// held or the rows themselves: a column read whole for it would cost a pass
// of the engine over a large journal for each amount, to add up a row or
// two. A wider selection ("Выделить все") reads the columns, once.
constexpr qsizetype FewSelectedRows = 1024;

} // namespace

void GroupingProxyModel::selectionChanged()
{
    const size_t rows = m_positionOf.size();
    m_selectedRows.clear();
    m_fewSelectedRows.clear();
    m_fewSelected = false;
    m_everyRowSelected = false;
    if (m_summarySelection) {
        size_t count = 0;
        if (m_summarySelection->model() == this)
            m_selectedRows = selectedSourceRows(m_summarySelection->selection(), count);
        else
            m_selectedRows.assign(rows, 0);
        // Every row is the footer without a selection, whatever their count.
        m_everyRowSelected = rows > 0 && count == rows;
        if (!m_everyRowSelected && count <= size_t(FewSelectedRows)) {
            m_fewSelected = true;
            for (size_t row = 0; row < rows && m_fewSelectedRows.size() < count; ++row) {
                if (m_selectedRows[row])
                    m_fewSelectedRows.push_back(int(row));
            }
        }
    }
    computeSummaries();
    notifySummaries();
}

// ---- summaries ----

void GroupingProxyModel::readAllSourceRows() const
{
    if (auto *rows = qobject_cast<DatasetModel *>(m_source.data()); rows && rows->hasUnreadRows())
        rows->readAllRows();
}

bool GroupingProxyModel::sourceHasUnreadRows() const
{
    auto *rows = qobject_cast<DatasetModel *>(m_source.data());
    return rows && rows->hasUnreadRows();
}

bool GroupingProxyModel::providedValues(int column, std::vector<int> *ascending) const
{
    if (m_values.contains(column))
        return true;
    if (!m_source || column < 0 || column >= m_columnCount || !m_columnValuesProvider)
        return false;
    // The provider answers for every row, read or not: the source's rows are
    // read only when it cannot.
    const int rows = int(m_positionOf.size());
    ProvidedColumn provided;
    provided.rows = size_t(rows);
    provided.grouped = !m_activeGroups.isEmpty();
    provided.orderWanted = ascending != nullptr;
    if (!m_columnValuesProvider(column, provided))
        return false;
    if (ascending)
        *ascending = std::move(provided.ascending);
    return keepProvided(column, provided);
}

bool GroupingProxyModel::providedRuns(int column, std::vector<ProvidedColumn::Run> &runs,
                                      std::vector<int> *ascending) const
{
    const size_t rows = m_positionOf.size();
    if (m_values.contains(column) || !m_source || column < 0 || column >= m_columnCount ||
        !m_columnValuesProvider || rows == 0)
        return false;
    ProvidedColumn provided;
    provided.rows = rows;
    provided.runsWanted = true;
    provided.grouped = !m_activeGroups.isEmpty();
    provided.orderWanted = ascending != nullptr;
    if (!m_columnValuesProvider(column, provided))
        return false;
    if (provided.runs.empty()) {
        if (ascending)
            *ascending = std::move(provided.ascending);
        keepProvided(column, provided);
        return false;
    }
    // Runs that cover the rows from the first, each at least one row.
    bool covers = provided.runs.front().first == 0;
    for (size_t i = 0; i < provided.runs.size() && covers; ++i) {
        const size_t end = i + 1 < provided.runs.size() ? provided.runs[i + 1].first : rows;
        covers = provided.runs[i].first < end && end <= rows && !std::isnan(provided.runs[i].value);
    }
    if (!covers)
        return false;
    runs = std::move(provided.runs);
    return true;
}

bool GroupingProxyModel::keepProvided(int column, ProvidedColumn &provided) const
{
    const size_t rows = m_positionOf.size();
    const bool shared = provided.sharedValues && provided.sharedPresent;
    const std::vector<double> &values = shared ? *provided.sharedValues : provided.values;
    const std::vector<char> &present = shared ? *provided.sharedPresent : provided.present;
    if (values.size() != rows || present.size() != rows)
        return false;
    if (!provided.dictionary.isEmpty()) {
        // Texts are turned into the proxy's own codes, read where the
        // provider keeps them.
        keepTexts(column, provided.dictionary, values, present);
    } else if (shared) {
        // Numbers are read where the provider keeps them.
        m_values.insert(column, ColumnData<double>(std::move(provided.sharedValues)));
        m_present.insert(column, ColumnData<char>(std::move(provided.sharedPresent)));
    } else {
        m_present.insert(column, ColumnData<char>(std::move(provided.present)));
        m_values.insert(column, ColumnData<double>(std::move(provided.values)));
    }
    if (provided.stamp != 0)
        m_stamps.insert(column, provided.stamp);
    return true;
}

void GroupingProxyModel::keepTexts(int column, const QVariantList &dictionary,
                                   const std::vector<double> &codes, const std::vector<char> &present) const
{
    // Rows keep the index of their value; summaries read the values'
    // numbers, as they would read the rows'.
    std::vector<SortValue> keys;
    std::vector<double> numbers;
    std::vector<char> numeric;
    keys.reserve(size_t(dictionary.size()));
    for (const QVariant &value : dictionary) {
        keys.push_back(SortValue::of(value));
        double number = 0.0;
        numeric.push_back(numberOf(value, number) ? 1 : 0);
        numbers.push_back(number);
    }
    const size_t rows = codes.size();
    std::vector<int> own(rows);
    std::vector<double> ownNumbers(rows, 0.0);
    std::vector<char> ownPresent(rows, 0);
    // Texts that read as no number leave every row's number empty.
    const bool anyNumeric = std::find(numeric.begin(), numeric.end(), 1) != numeric.end();
    for (size_t row = 0; row < rows; ++row) {
        const double code = codes[row];
        const bool known = present[row] && code >= 0 && code < double(keys.size());
        own[row] = known ? int(code) : -1;
        if (known && anyNumeric) {
            ownNumbers[row] = numbers[size_t(code)];
            ownPresent[row] = numeric[size_t(code)];
        }
    }
    // Moved in, not copied: a million codes at each choice of a grouped journal.
    m_codes[column] = std::move(own);
    m_dictionaries[column] = std::move(keys);
    m_present.insert(column, ColumnData<char>(std::move(ownPresent)));
    m_values.insert(column, ColumnData<double>(std::move(ownNumbers)));
}

GroupingProxyModel::SortValue GroupingProxyModel::providedKey(int column, int sourceRow) const
{
    if (const auto codes = m_codes.constFind(column); codes != m_codes.cend()) {
        const int code = (*codes)[size_t(sourceRow)];
        return code >= 0 ? (*m_dictionaries.constFind(column))[size_t(code)] : SortValue();
    }
    return (**m_present.constFind(column))[size_t(sourceRow)]
               ? SortValue::ofNumber((**m_values.constFind(column))[size_t(sourceRow)])
               : SortValue();
}

const std::vector<double> &GroupingProxyModel::columnValues(int column) const
{
    if (providedValues(column))
        return **m_values.constFind(column);
    readAllSourceRows();
    const int rows = int(m_positionOf.size());
    std::vector<double> values(size_t(rows), 0.0);
    std::vector<char> present(size_t(rows), 0);
    if (m_source && column >= 0 && column < m_columnCount) {
        for (int row = 0; row < rows; ++row)
            present[size_t(row)] =
                numberOf(m_source->index(row, column).data(m_valueRole), values[size_t(row)]);
    }
    m_present.insert(column, ColumnData<char>(std::move(present)));
    return **m_values.insert(column, ColumnData<double>(std::move(values)));
}

void GroupingProxyModel::providedRanks(int column, std::vector<double> &ranks) const
{
    const size_t rows = m_positionOf.size();
    // With room for the rows the next saves add: a column of numbers keeps
    // its ranks as its deferred keys (see takeRanksAsNumbers).
    db::withRoom(ranks, rows).assign(rows, 0.0);
    if (const auto codes = m_codes.constFind(column); codes != m_codes.cend()) {
        // The values in order, equal ones sharing a rank; an empty value
        // ranks 0 with the rows that have none.
        const std::vector<SortValue> &dictionary = *m_dictionaries.constFind(column);
        std::vector<int> byValue(dictionary.size());
        std::iota(byValue.begin(), byValue.end(), 0);
        std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) {
            return dictionary[size_t(a)].compare(dictionary[size_t(b)]) < 0;
        });
        std::vector<double> rankOf(dictionary.size(), 0.0);
        const SortValue empty;
        const SortValue *previous = &empty;
        double rank = 0.0;
        for (int code : byValue) {
            const SortValue &value = dictionary[size_t(code)];
            if (value.compare(*previous) != 0)
                rank += 1.0;
            rankOf[size_t(code)] = rank;
            previous = &value;
        }
        for (size_t row = 0; row < rows; ++row) {
            const int code = (*codes)[row];
            ranks[row] = code >= 0 ? rankOf[size_t(code)] : 0.0;
        }
        return;
    }
    // Numbers as they are; a row without one before every number.
    const std::vector<double> &values = **m_values.constFind(column);
    const std::vector<char> &present = **m_present.constFind(column);
    for (size_t row = 0; row < rows; ++row)
        ranks[row] = present[row] ? values[row] : -std::numeric_limits<double>::infinity();
}

bool GroupingProxyModel::counts(int sourceRow) const
{
    return !m_summarySelection ||
           (size_t(sourceRow) < m_selectedRows.size() && m_selectedRows[size_t(sourceRow)]);
}

struct GroupingProxyModel::Accumulator {
    SummaryKind kind;
    double sum = 0;
    double extreme = 0;
    int rows = 0;
    int values = 0;

    void add(double value, bool present)
    {
        ++rows;
        if (!present)
            return;
        sum += value;
        if (values == 0 || (kind == SummaryKind::Min ? value < extreme : value > extreme))
            extreme = value;
        ++values;
    }
    double result() const
    {
        switch (kind) {
        case SummaryKind::Sum:
            return sum;
        case SummaryKind::Count:
            return rows;
        case SummaryKind::Min:
        case SummaryKind::Max:
            return extreme;
        case SummaryKind::Average:
            return values > 0 ? sum / values : 0.0;
        }
        return 0.0;
    }
};

bool GroupingProxyModel::fewSelectedPositions(std::vector<int> &positions) const
{
    if (!m_summarySelection || !m_fewSelected)
        return false;
    positions.clear();
    for (int row : m_fewSelectedRows) {
        // A row the view's filter leaves out has no place, and counts nowhere.
        if (size_t(row) < m_positionOf.size() && size_t(row) < m_selectedRows.size() &&
            m_positionOf[size_t(row)] >= 0)
            positions.push_back(m_positionOf[size_t(row)]);
    }
    std::sort(positions.begin(), positions.end());
    return true;
}

bool GroupingProxyModel::selectedRowValue(int column, int sourceRow, double &value) const
{
    if (const auto held = m_values.constFind(column); held != m_values.cend()) {
        value = (**held)[size_t(sourceRow)];
        return (*m_present[column])[size_t(sourceRow)] != 0;
    }
    value = 0.0;
    return m_source && column >= 0 && column < m_columnCount &&
           numberOf(m_source->index(sourceRow, column).data(m_valueRole), value);
}

double GroupingProxyModel::summaryOver(int begin, int end, const SummaryItem &item) const
{
    if (std::vector<int> selected; fewSelectedPositions(selected))
        return summariesOver(begin, end, {item}, selected).front();
    if (item.kind == SummaryKind::Count) {
        // Rows, not values: nothing to read.
        int count = 0;
        for (int position = begin; position < end; ++position)
            count += counts(m_order[size_t(position)]) ? 1 : 0;
        return count;
    }
    const std::vector<double> &values = columnValues(item.column);
    const std::vector<char> &present = *m_present[item.column];
    Accumulator total{item.kind};
    for (int position = begin; position < end; ++position) {
        const int row = m_order[size_t(position)];
        if (counts(row))
            total.add(values[size_t(row)], present[size_t(row)] != 0);
    }
    return total.result();
}

std::vector<double> GroupingProxyModel::summariesOver(int begin, int end, const QList<SummaryItem> &items,
                                                      const std::vector<int> &selected) const
{
    // One pass over the selected rows for every item, each distinct summary
    // once (a group's caption and its footer row sum the same amounts).
    Summaries distinct;
    std::vector<size_t> slotOf;
    distinctSummaries(items, distinct, slotOf);
    std::vector<Accumulator> totals;
    for (const auto &[column, kind] : distinct)
        totals.push_back(Accumulator{kind});
    addSelected(begin, end, selected, distinct, totals);
    std::vector<double> results;
    for (size_t slot : slotOf)
        results.push_back(totals[slot].result());
    return results;
}

void GroupingProxyModel::addSelected(int begin, int end, const std::vector<int> &selected,
                                     const Summaries &summaries, std::vector<Accumulator> &totals) const
{
    // Few rows selected: theirs alone are read, in the same order.
    const auto first = std::lower_bound(selected.begin(), selected.end(), begin);
    const auto last = std::lower_bound(first, selected.end(), end);
    for (auto position = first; position != last; ++position) {
        const int row = m_order[size_t(*position)];
        for (size_t i = 0; i < totals.size(); ++i) {
            double value = 0.0;
            const bool present =
                summaries[i].second != SummaryKind::Count && selectedRowValue(summaries[i].first, row, value);
            totals[i].add(value, present); // a count counts the row
        }
    }
}

void GroupingProxyModel::distinctSummaries(const QList<SummaryItem> &items, Summaries &distinct,
                                           std::vector<size_t> &slotOf)
{
    for (const SummaryItem &item : items) {
        const std::pair<int, SummaryKind> wanted{item.kind == SummaryKind::Count ? -1 : item.column,
                                                 item.kind};
        const auto found = std::find(distinct.begin(), distinct.end(), wanted);
        slotOf.push_back(size_t(found - distinct.begin()));
        if (found == distinct.end())
            distinct.push_back(wanted);
    }
}

GroupingProxyModel::SummedColumns GroupingProxyModel::summedColumns(const Summaries &summaries) const
{
    SummedColumns columns;
    for (const auto &[column, kind] : summaries) {
        const bool count = kind == SummaryKind::Count;
        columns.values.push_back(count ? nullptr : columnValues(column).data());
        columns.present.push_back(count ? nullptr : m_present[column]->data());
    }
    return columns;
}

void GroupingProxyModel::addRow(const SummedColumns &columns, size_t row, Accumulator *totals)
{
    for (size_t i = 0; i < columns.values.size(); ++i) {
        if (columns.values[i])
            totals[i].add(columns.values[i][row], columns.present[i][row] != 0);
        else
            totals[i].add(0.0, false); // a count counts the row
    }
}

double GroupingProxyModel::summarize(const QList<int> &sourceRows, int sourceColumn, SummaryKind kind) const
{
    const std::vector<double> &values = columnValues(sourceColumn);
    const std::vector<char> &present = *m_present[sourceColumn];
    Accumulator total{kind};
    for (int row : sourceRows) {
        if (row >= 0 && size_t(row) < values.size())
            total.add(values[size_t(row)], present[size_t(row)] != 0);
    }
    return total.result();
}

void GroupingProxyModel::computeFooter()
{
    // Summed when first asked for (the footer painted or read): the changes
    // of one action cost one pass, which over a large dataset is the engine's.
    m_footerDirty = true;
}

void GroupingProxyModel::ensureFooter() const
{
    if (!m_footerDirty)
        return;
    m_footerDirty = false;
    m_footerValues.clear();
    m_footerFromTotals = false;
    if (m_totalsProvider && !m_footerItems.isEmpty() && (!m_summarySelection || m_everyRowSelected) &&
        !m_rowFilter && sourceHasUnreadRows()) {
        std::vector<double> values;
        // The groups' columns are held for every row already: adding them up
        // costs less than the engine's pass over the rows not read.
        if (footerFromHeld(values)) {
            m_footerValues = std::move(values);
            return;
        }
        try {
            if (m_totalsProvider(m_footerItems, values) && values.size() == size_t(m_footerItems.size())) {
                m_footerValues = std::move(values);
                m_footerFromTotals = true;
                return;
            }
        } catch (const std::exception &error) {
            // A footer shown while the engine fails must not take the view down.
            qWarning("footer: %s", error.what());
            m_footerValues.assign(size_t(m_footerItems.size()), 0.0);
            m_footerFromTotals = true; // asked again at the next change
            return;
        }
    }
    const int rows = int(m_order.size());
    for (const SummaryItem &item : m_footerItems)
        m_footerValues.push_back(summaryOver(0, rows, item));
}

bool GroupingProxyModel::footerFromHeld(std::vector<double> &values) const
{
    const size_t rows = m_positionOf.size();
    std::vector<std::pair<const std::vector<double> *, const std::vector<char> *>> columns;
    for (const SummaryItem &item : m_footerItems) {
        const auto held = m_values.constFind(item.column);
        if (item.kind == SummaryKind::Count) {
            columns.emplace_back(nullptr, nullptr);
            continue;
        }
        const auto present = m_present.constFind(item.column);
        if (item.kind != SummaryKind::Sum || held == m_values.cend() || present == m_present.cend() ||
            (**held).size() != rows || (**present).size() != rows)
            return false;
        columns.emplace_back(&**held, &**present);
    }
    values.clear();
    for (const auto &[numbers, present] : columns) {
        if (!numbers) {
            values.push_back(double(rows));
            continue;
        }
        // Every addition's error carried along (Neumaier): a million amounts
        // of whole kopecks add up to the kopeck, as the engine's sums do.
        double sum = 0.0, lost = 0.0;
        for (size_t row = 0; row < rows; ++row) {
            const double value = (*present)[row] ? (*numbers)[row] : 0.0;
            const double next = sum + value;
            lost += std::abs(sum) >= std::abs(value) ? (sum - next) + value : (value - next) + sum;
            sum = next;
        }
        values.push_back(sum + lost);
    }
    return true;
}

void GroupingProxyModel::computeSummaries()
{
    computeFooter();
    std::vector<Node *> groups;
    groups.reserve(m_groups.size());
    for (const auto &node : m_groups)
        groups.push_back(node.get());
    sumGroups(groups);
}

void GroupingProxyModel::sumGroups(const std::vector<Node *> &groups)
{
    if (groups.empty())
        return;
    if (std::vector<int> selected; fewSelectedPositions(selected)) {
        for (Node *node : groups)
            computeNodeSummaries(node, selected);
        return;
    }
    // Each group adds its rows up in the source's order, however they are
    // sorted: its sums stay the same to the last bit through any sort, and
    // whichever way they were made (a rebuild, a change of a few rows). Large
    // groups are summed together in one walk down the columns, rather than
    // each across the whole of them in its sorted order, a miss of the cache
    // for each row; a few small groups among many rows each on their own.
    const QList<SummaryItem> items = m_groupRowItems + m_groupFooterItems;
    Summaries distinct;
    std::vector<size_t> slotOf;
    distinctSummaries(items, distinct, slotOf);
    size_t held = 0;
    for (const Node *node : groups)
        held += size_t(node->end - node->begin);
    const bool walk = held * 8 >= m_leafOf.size();
    for (const auto &node : m_groups)
        node->walkSlot = -1;
    std::vector<Accumulator> totals;
    totals.reserve(groups.size() * distinct.size());
    for (size_t group = 0; group < groups.size(); ++group) {
        groups[group]->walkSlot = int(group);
        for (const auto &summary : distinct)
            totals.push_back(Accumulator{summary.second});
    }
    if (walk && !distinct.empty())
        addInSourceOrder(distinct, totals);
    if (walk)
        ++m_groupSumWalks;
    for (size_t group = 0; group < groups.size(); ++group) {
        Node *node = groups[group];
        if (node->walkSlot != int(group))
            continue; // named again later: summed there, once
        if (!walk)
            ++m_groupSumWalks;
        m_groupRowsSummed += node->end - node->begin;
        Accumulator *own = totals.data() + size_t(node->walkSlot) * distinct.size();
        if (!walk && !distinct.empty())
            addGroupInSourceOrder(node, distinct, own);
        node->rowSummaries.clear();
        node->footerSummaries.clear();
        for (size_t item = 0; item < slotOf.size(); ++item)
            (qsizetype(item) < m_groupRowItems.size() ? node->rowSummaries : node->footerSummaries)
                .push_back(own[slotOf[item]].result());
    }
}

void GroupingProxyModel::addGroupInSourceOrder(const Node *node, const Summaries &summaries,
                                               Accumulator *totals) const
{
    const SummedColumns columns = summedColumns(summaries);
    std::vector<int> rows(m_order.begin() + node->begin, m_order.begin() + node->end);
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (counts(row))
            addRow(columns, size_t(row), totals);
    }
}

void GroupingProxyModel::addInSourceOrder(const Summaries &summaries, std::vector<Accumulator> &totals) const
{
    const SummedColumns columns = summedColumns(summaries);
    for (size_t row = 0; row < m_leafOf.size(); ++row) {
        const Node *node = m_leafOf[row];
        if (!node || node->level < 0 || !counts(int(row)))
            continue;
        // The row's group and each group holding it, from the innermost.
        for (; node && node->level >= 0; node = node->parent) {
            if (node->walkSlot >= 0)
                addRow(columns, row, totals.data() + size_t(node->walkSlot) * summaries.size());
        }
    }
}

void GroupingProxyModel::computeNodeSummaries(Node *node, const std::vector<int> &selected)
{
    ++m_groupSumWalks;
    m_groupRowsSummed += node->end - node->begin;
    std::vector<double> all =
        summariesOver(node->begin, node->end, m_groupRowItems + m_groupFooterItems, selected);
    const auto split = all.begin() + m_groupRowItems.size();
    node->rowSummaries.assign(all.begin(), split);
    node->footerSummaries.assign(split, all.end());
}

double GroupingProxyModel::footerValue(int sourceColumn, SummaryKind kind) const
{
    ensureFooter();
    for (int i = 0; i < m_footerItems.size() && size_t(i) < m_footerValues.size(); ++i) {
        if (m_footerItems[i].column == sourceColumn && m_footerItems[i].kind == kind)
            return m_footerValues[size_t(i)];
    }
    return summaryOver(0, int(m_order.size()), SummaryItem(sourceColumn, kind));
}

QString GroupingProxyModel::footerText(int column) const
{
    ensureFooter();
    QStringList texts;
    for (int i = 0; i < m_footerItems.size() && size_t(i) < m_footerValues.size(); ++i) {
        if (m_footerItems[i].shownUnder() == column)
            texts.append(m_footerItems[i].text(m_footerValues[size_t(i)]));
    }
    return texts.join(QLatin1String("  "));
}

QVariant GroupingProxyModel::footerData(int column, int role) const
{
    if (role == Qt::DisplayRole)
        return footerText(column);
    if (role == Qt::TextAlignmentRole && m_source && m_source->rowCount() > 0)
        return m_source->index(0, column).data(Qt::TextAlignmentRole);
    return {};
}

QList<int> GroupingProxyModel::sourceRowsOf(const QModelIndexList &indexes) const
{
    std::vector<char> chosen(m_positionOf.size(), 0);
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || index.model() != this)
            continue;
        switch (rowKind(index)) {
        case DataRow:
            chosen[size_t(sourceRowOf(index))] = 1;
            break;
        case GroupRow: {
            const Node *node = nodeOf(index);
            for (int position = node->begin; position < node->end; ++position)
                chosen[size_t(m_order[size_t(position)])] = 1;
            break;
        }
        case GroupFooterRow:
        case DetailRow:
            break;
        }
    }
    QList<int> rows;
    for (size_t row = 0; row < chosen.size(); ++row) {
        if (chosen[row])
            rows.append(int(row));
    }
    return rows;
}

std::vector<char> GroupingProxyModel::selectedSourceRows(const QItemSelection &selection, size_t &count) const
{
    std::vector<char> chosen(m_positionOf.size(), 0);
    count = 0;
    const auto choose = [&](int position) {
        char &row = chosen[size_t(m_order[size_t(position)])];
        count += row ? 0 : 1;
        row = 1;
    };
    for (const QItemSelectionRange &range : selection) {
        // The rows under the root or a group row; those under a data row are
        // its details, and count for nothing.
        const QModelIndex parent = range.parent();
        const Node *owner = parent.isValid() ? nodeOf(parent) : m_root.get();
        if (!owner || range.model() != this)
            continue;
        const bool leaf = owner->level + 1 >= int(m_activeGroups.size());
        const int own = leaf ? owner->end - owner->begin : int(owner->children.size());
        // A row past the owner's own is its group footer.
        for (int row = std::max(0, range.top()); row <= std::min(range.bottom(), own - 1); ++row) {
            if (leaf) {
                choose(owner->begin + row);
                continue;
            }
            const Node *node = owner->children[size_t(row)];
            for (int position = node->begin; position < node->end; ++position)
                choose(position);
        }
    }
    return chosen;
}

double GroupingProxyModel::selectionSum(const QItemSelectionModel *selection, int sourceColumn) const
{
    if (!selection || selection->model() != this)
        return 0.0;
    size_t count = 0;
    const std::vector<char> chosen = selectedSourceRows(selection->selection(), count);
    QList<int> rows;
    rows.reserve(qsizetype(count));
    for (size_t row = 0; row < chosen.size(); ++row) {
        if (chosen[row])
            rows.append(int(row));
    }
    return summarize(rows, sourceColumn, SummaryKind::Sum);
}

QString GroupingProxyModel::captionOf(const Node *node) const
{
    GroupInfo info;
    info.column = node->column;
    info.header = m_source ? m_source->headerData(node->column, Qt::Horizontal).toString() : QString();
    info.value = labelled(node)->value;
    info.valueText = node->valueText;
    info.level = node->level;
    info.count = node->end - node->begin;
    for (int i = 0; i < m_groupRowItems.size() && size_t(i) < node->rowSummaries.size(); ++i)
        info.summaryTexts.append(m_groupRowItems[i].text(node->rowSummaries[size_t(i)]));
    if (m_captionFormatter)
        return m_captionFormatter(info);
    QString caption = info.header + QLatin1String(": ") + info.valueText;
    QStringList extras;
    if (m_groupCountShown)
        extras.append(QString::number(info.count));
    extras.append(info.summaryTexts);
    if (!extras.isEmpty())
        caption += QLatin1String(" (") + extras.join(QLatin1String(", ")) + QLatin1Char(')');
    return caption;
}

void GroupingProxyModel::notifySummaries()
{
    if (m_columnCount > 0) {
        for (const auto &node : m_groups) {
            Q_EMIT dataChanged(indexOfNode(node.get(), 0), indexOfNode(node.get(), m_columnCount - 1));
            if (const int row = footerRowOf(node.get()); row >= 0)
                Q_EMIT dataChanged(createIndex(row, 0, node.get()),
                                   createIndex(row, m_columnCount - 1, node.get()));
        }
    }
    Q_EMIT footerChanged();
    Q_EMIT summariesChanged();
}

} // namespace ui
