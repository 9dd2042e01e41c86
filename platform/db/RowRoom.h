#pragma once
// Room for the rows a few writes add to an array of a million rows kept
// across them (a reading's row ids, a grid's column): one row added then
// moves no million values to fresh memory, which the system must clear
// first. Room no row takes is never touched, so it costs no memory.

#include <cstddef>
#include <vector>

namespace db {

constexpr std::size_t roomFor(std::size_t rows)
{
    return rows + rows / 64 + 64;
}

// `values`, emptied with room for `rows` when it has less, to be filled next.
template <typename Value> std::vector<Value> &withRoom(std::vector<Value> &values, std::size_t rows)
{
    if (values.capacity() < rows) {
        values.clear();
        values.reserve(roomFor(rows));
    }
    return values;
}

} // namespace db
