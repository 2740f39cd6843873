#pragma once
// The entries a range query over [first, last) of a pyramid's blocks reads,
// asked of memory at once so their misses overlap: both pyramids (extremes,
// sums) share the shape, `Fan` entries to one above.
#include <cstddef>

namespace vcl {

template <std::size_t FanBits, class Levels>
void PrefetchLevels(const Levels& levels, std::size_t first, std::size_t last)
{
    constexpr std::size_t Fan = std::size_t{1} << FanBits;
    __builtin_prefetch(&levels[0][first]);
    ++first;
    for (std::size_t level = 0; first < last; ++level) {
        const auto& row = levels[level];
        for (; first < last && (first & (Fan - 1)) != 0; ++first)
            __builtin_prefetch(&row[first]);
        while (first < last && (last & (Fan - 1)) != 0)
            __builtin_prefetch(&row[--last]);
        first >>= FanBits;
        last >>= FanBits;
    }
}

} // namespace vcl
