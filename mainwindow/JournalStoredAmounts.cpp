#include "JournalStoredAmounts.h"

#include "RankSort.h"
#include "Table.h"

#include <limits>
#include <numeric>

void JournalStoredAmounts::keep(db::Table &journal, quint64 written, const Columns &columns, bool plain)
{
    // Rows whose ids the table knows are placed without a pass of the engine.
    if (!columns[0] || !columns[1] || !journal.knowsRowIds())
        return;
    quint64 order = 0;
    const std::optional<std::vector<int>> places = journal.placesInTable(order);
    const size_t rows = columns[1]->values.size();
    if (!places || places->empty() || places->size() != rows || size_t(places->back()) + 1 != rows ||
        columns[0]->values.size() != rows || columns[0]->present.size() != rows ||
        columns[1]->present.size() != rows)
        return;
    *this = {};
    m_order = order;
    m_written = written;
    m_columns = columns;
    m_plain = plain;
}

std::optional<std::vector<int>> JournalStoredAmounts::placesOf(db::Table &journal, quint64 written) const
{
    // A book of tables written since is not asked for places: that would
    // read the whole order again only to find it other.
    if (!holds(written))
        return std::nullopt;
    quint64 order = 0;
    std::optional<std::vector<int>> places = journal.placesInTable(order);
    if (!places || order != m_order ||
        (!places->empty() && size_t(places->back()) >= m_columns[1]->values.size()))
        return std::nullopt;
    return places;
}

std::vector<int> JournalStoredAmounts::ascending(size_t which, const std::vector<int> &places)
{
    const Provided &column = *m_columns[which];
    const size_t size = column.values.size();
    std::vector<int> &sorted = m_sorted[which];
    if (!holdsSorted(which)) {
        std::vector<double> rank(size);
        for (size_t place = 0; place < size; ++place)
            rank[place] =
                column.present[place] ? column.values[place] : -std::numeric_limits<double>::infinity();
        sorted.resize(size);
        std::iota(sorted.begin(), sorted.end(), 0);
        qint64 passes = 0;
        ui::stableSortByRank(sorted, rank, Qt::AscendingOrder, passes);
    }
    if (places.size() == size)
        return sorted; // every place: each row its own
    // The book's order walked, the rows' places kept: their rows come out
    // as the stable sort of the rows puts them, the rows' order being the
    // places' (ties included).
    std::vector<int> rowAt(size, -1);
    for (size_t row = 0; row < places.size(); ++row)
        rowAt[size_t(places[row])] = int(row);
    std::vector<int> rows;
    rows.reserve(places.size());
    for (int place : sorted) {
        if (const int row = rowAt[size_t(place)]; row >= 0)
            rows.push_back(row);
    }
    return rows;
}

void JournalStoredAmounts::keepSorted(size_t which, const std::shared_ptr<Provided> &column,
                                      const std::vector<int> &places)
{
    const size_t size = column ? column->values.size() : 0;
    if (which >= m_columns.size() || m_order == 0 || column != m_columns[which] || places.size() != size ||
        holdsSorted(which))
        return;
    m_sorted[which] = places;
}
