#pragma once
// Rows put in order by one number each (a rank), as a stable sort puts them:
// the grouping proxy's sorts, and a provider that keeps the rows of a wider
// set sorted, come to the same order, equal ranks included.
#include <QtCore/qnamespace.h>

#include <limits>
#include <vector>

namespace ui {

// `rows` (source rows, each an index into `rank`) in the order a stable sort
// by their ranks puts them, `order` up or down: rows of equal rank keep the
// order they come in; a NaN ranks as -inf (a row without a number is first
// up and last down), -0 as 0. A million rows sort in a few radix passes,
// added to `passes`. `runStarts`, when given, tells where each run of equal
// ranks starts in the sorted rows; it is left empty when the rows' ranks
// already ran one way and no pass was made.
void stableSortByRank(std::vector<int> &rows, const std::vector<double> &rank, Qt::SortOrder order,
                      qint64 &passes, std::vector<char> *runStarts = nullptr);

// `rows` as the stable sort by `rank` puts them, in one pass, when their
// ranks already run one way along them: as they stand, or the runs of equal
// ranks from the last, each as it stands. False, the rows as they were,
// when the ranks rise and fall (or one is NaN).
bool orderByRuns(std::vector<int> &rows, const std::vector<double> &rank, Qt::SortOrder order);

// The rank a sort compares: a NaN as -inf.
inline double sortedRank(double rank)
{
    return rank != rank ? -std::numeric_limits<double>::infinity() : rank;
}

} // namespace ui
