#pragma once
// The stored income and expense of every row of the book, as a flat
// journal's pass over the whole book read them for a sort by one of them,
// by each row's place among the table's rows (db::Table::placesInTable),
// kept while the table is not written. A filter changed while the journal is
// sorted by one of them takes its rows' two amounts from here, and their
// order from the book's rows sorted once, after telling which rows it keeps,
// instead of reading every row's amounts and sorting them again.
#include "GroupingProxyModel.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace db {
class Table;
}

class JournalStoredAmounts {
public:
    using Provided = ui::GroupingProxyModel::ProvidedColumn;
    using Columns = std::array<std::shared_ptr<Provided>, 2>; // the income, the expense

    // After a pass read both for the journal's rows, the tables it reads at
    // the version `written`: kept when those rows are the table's from its
    // first place on, each at its own place (the whole book), the columns
    // shared, not copied. `plain`: every value read was a plain number or
    // empty.
    void keep(db::Table &journal, quint64 written, const Columns &columns, bool plain);

    // The places of the journal's rows when the book holds each of them and
    // was read at the version `written`; nothing otherwise.
    std::optional<std::vector<int>> placesOf(db::Table &journal, quint64 written) const;
    bool holds(quint64 written) const { return m_order != 0 && m_written == written; }
    // Whether the book holds the places of the table's whole order `order`.
    bool holdsOrder(quint64 order) const { return m_order != 0 && m_order == order; }
    const Columns &columns() const { return m_columns; }
    bool plain() const { return m_plain; }

    // The rows at `places` (ascending, one a row) in the order a stable sort
    // up by the column `which` (0 the income, 1 the expense) puts them, a
    // row without a value first. The book's rows are sorted when first asked.
    std::vector<int> ascending(size_t which, const std::vector<int> &places);
    // Whether the book's rows are sorted by the column `which` already.
    bool holdsSorted(size_t which) const
    {
        return m_columns[which] && m_sorted[which].size() == m_columns[which]->values.size();
    }
    // The book's rows already sorted so by a grid, when `column` is the one
    // the book holds as `which` and `places` has each of its rows once.
    void keepSorted(size_t which, const std::shared_ptr<Provided> &column, const std::vector<int> &places);

private:
    quint64 m_order = 0; // the places' stamp; 0 for none kept
    quint64 m_written = 0;
    Columns m_columns;
    bool m_plain = false;
    std::array<std::vector<int>, 2> m_sorted; // the book's places by each column
};
