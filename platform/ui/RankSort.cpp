#include "RankSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace ui {

namespace {

// A number as an unsigned key that orders as the number does (-0 as 0).
std::uint64_t orderedBits(double number)
{
    const auto bits = std::bit_cast<std::uint64_t>(number + 0.0);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

template <typename Key> struct RankedRow {
    Key key;
    int row;
};

// Sorts the rows by their keys, equal ones kept in the order they come in: a
// stable radix sort, a digit of up to 11 bits a pass, over the keys less the
// least of them (amounts of money up to a few million cents, a million rows,
// sort in two passes), the counts of every pass taken in one read; a pass in
// which every row has the same digit is skipped. A million rows sort in a few
// passes rather than twenty comparisons each. The passes made are added to
// `passes`.
template <typename Key> void radixSort(std::vector<RankedRow<Key>> &rows, qint64 &passes)
{
    using Row = RankedRow<Key>;
    if (rows.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(
        rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
    const Key low = lowest->key;
    const int width = std::bit_width(Key(highest->key - low));
    if (width == 0)
        return; // every key the same
    const int digits = (width + 10) / 11;
    const int bits = (width + digits - 1) / digits;
    const size_t buckets = size_t(1) << bits;
    const Key mask = Key(buckets - 1);
    std::vector<size_t> counts(size_t(digits) * (buckets + 1), 0);
    for (const Row &row : rows) {
        const Key key = row.key - low;
        for (int digit = 0; digit < digits; ++digit)
            ++counts[size_t(digit) * (buckets + 1) + ((key >> (bits * digit)) & mask) + 1];
    }
    std::vector<Row> other(rows.size());
    for (int digit = 0; digit < digits; ++digit) {
        size_t *const next = counts.data() + size_t(digit) * (buckets + 1);
        if (std::find(next, next + buckets + 1, rows.size()) != next + buckets + 1)
            continue;
        std::partial_sum(next, next + buckets + 1, next);
        const int shift = bits * digit;
        for (const Row &row : rows)
            other[next[((row.key - low) >> shift) & mask]++] = row;
        rows.swap(other);
        ++passes;
    }
}

// Where the runs of equal keys start among rows sorted by them.
template <typename Key>
void markRunStarts(const std::vector<RankedRow<Key>> &sorted, std::vector<char> &starts)
{
    starts.resize(sorted.size());
    for (size_t at = 0; at < sorted.size(); ++at)
        starts[at] = at == 0 || sorted[at].key != sorted[at - 1].key;
}

// The rows' numbers (-inf or NaN: none) as 32-bit keys that order as the
// numbers do, `descending` or not, a row without one first up and last down,
// when every number is a whole count of cents below 2^30 in size, as money
// mostly is: then k / 100 gives back each number exactly and orders as k
// does, and the sort makes half the passes over half the bytes. False when
// one is not.
bool centKeys(const std::vector<double> &rank, const std::vector<int> &rows, bool descending,
              std::vector<RankedRow<std::uint32_t>> &items)
{
    constexpr double Limit = double(1 << 30);
    items.resize(rows.size());
    for (size_t at = 0; at < rows.size(); ++at) {
        const double number = rank[size_t(rows[at])];
        std::uint32_t key = descending ? std::numeric_limits<std::uint32_t>::max() : 0;
        if (!std::isnan(number) && number != -std::numeric_limits<double>::infinity()) {
            const double cents = std::round(number * 100.0);
            if (!(std::fabs(cents) < Limit) || cents / 100.0 != number)
                return false;
            key = std::uint32_t(qint64(descending ? -cents : cents) + qint64(Limit) + 1);
        }
        items[at] = {key, rows[at]};
    }
    return true;
}

} // namespace

bool orderByRuns(std::vector<int> &rows, const std::vector<double> &rank, Qt::SortOrder order)
{
    int direction = 0; // 1 rising, -1 falling
    for (size_t at = 1; at < rows.size(); ++at) {
        const double before = rank[size_t(rows[at - 1])], here = rank[size_t(rows[at])];
        if (std::isnan(before) || std::isnan(here))
            return false;
        if (before == here)
            continue;
        const int step = before < here ? 1 : -1;
        if (direction != 0 && step != direction)
            return false;
        direction = step;
    }
    if (direction == 0 || direction == (order == Qt::AscendingOrder ? 1 : -1))
        return true; // the stable sort leaves them as they are
    // Turned round where they stand: the runs of equal ranks from the last,
    // each as it stood.
    std::reverse(rows.begin(), rows.end());
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin + 1;
        while (end < rows.size() && rank[size_t(rows[end])] == rank[size_t(rows[begin])])
            ++end;
        std::reverse(rows.begin() + qsizetype(begin), rows.begin() + qsizetype(end));
        begin = end;
    }
    return true;
}

void stableSortByRank(std::vector<int> &rows, const std::vector<double> &rank, Qt::SortOrder order,
                      qint64 &passes, std::vector<char> *runStarts)
{
    if (runStarts)
        runStarts->clear();
    // Rows whose ranks already run one way (a journal's days in the rows of
    // a group) need no pass of the sort.
    if (orderByRuns(rows, rank, order))
        return;
    const bool descending = order == Qt::DescendingOrder;
    std::vector<RankedRow<std::uint32_t>> cents;
    if (centKeys(rank, rows, descending, cents)) {
        radixSort(cents, passes);
        for (size_t at = 0; at < rows.size(); ++at)
            rows[at] = cents[at].row;
        if (runStarts)
            markRunStarts(cents, *runStarts);
        return;
    }
    // A descending key is negated; a row without a number (-inf) then comes
    // last, as it does sorted down.
    std::vector<RankedRow<std::uint64_t>> items(rows.size());
    for (size_t at = 0; at < rows.size(); ++at) {
        const double number = sortedRank(rank[size_t(rows[at])]);
        items[at] = {orderedBits(descending ? -number : number), rows[at]};
    }
    radixSort(items, passes);
    for (size_t at = 0; at < rows.size(); ++at)
        rows[at] = items[at].row;
    if (runStarts)
        markRunStarts(items, *runStarts);
}

} // namespace ui
