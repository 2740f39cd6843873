#pragma once
// The walk a range query over [first, last) of a pyramid's blocks takes,
// level by level, shared by both pyramids (extremes, sums): `Fan` entries
// to one above.
#include <algorithm>
#include <cstddef>

namespace vcl {

// One level's part: the entries from `first` up to its group's end, and
// those from the start of the group holding `last` up to it, each a
// contiguous run (a chunk holds whole groups), visited as
// visit(entries, count, left). Leaves `first` and `last` on group bounds
// (or equal), ready for the level above.
template <std::size_t Fan, class Row, class Visit>
void ForEachEnd(const Row& row, std::size_t& first, std::size_t& last, Visit visit)
{
    const std::size_t up = std::min(last, (first + Fan - 1) & ~(Fan - 1));
    if (first < up)
        visit(&row[first], up - first, true);
    first = up;
    const std::size_t down = std::max(first, last & ~(Fan - 1));
    if (down < last)
        visit(&row[down], last - down, false);
    last = down;
}

// The entries that walk reads, asked of memory at once so their misses
// overlap: a cache line at a time.
template <std::size_t FanBits, class Levels>
void PrefetchLevels(const Levels& levels, std::size_t first, std::size_t last)
{
    constexpr std::size_t Fan = std::size_t{1} << FanBits;
    __builtin_prefetch(&levels[0][first]);
    ++first;
    for (std::size_t level = 0; first < last; ++level) {
        ForEachEnd<Fan>(levels[level], first, last, [](const auto* p, std::size_t n, bool) {
            const char* end = reinterpret_cast<const char*>(p + n);
            for (const char* c = reinterpret_cast<const char*>(p); c < end; c += 64)
                __builtin_prefetch(c);
            __builtin_prefetch(end - 1);
        });
        first >>= FanBits;
        last >>= FanBits;
    }
}

} // namespace vcl
