#pragma once
// Smallest and largest value over runs of whole blocks of an append-only
// array, so that the chart can ask "min and max of points a..b" per pixel
// column in O(log N) however long the curve has grown.
//
// Level 0 holds one entry per block of 64 values, each level above one entry
// per 8 entries below it. That is about 0.29 bytes per value in all. Each
// level grows in fixed-size chunks.
#include "ChunkedArray.h"

#include <cstddef>
#include <vector>

namespace vcl {

struct MinMax {
    double min;
    double max;
};

class MinMaxPyramid {
public:
    static constexpr std::size_t BlockBits = 6;
    static constexpr std::size_t BlockSize = std::size_t{1} << BlockBits;
    static constexpr std::size_t FanBits = 3;
    static constexpr std::size_t Fan = std::size_t{1} << FanBits;

    // Feed every value of the array, in order.
    void Append(double v)
    {
        if (pendingCount_ == 0) {
            pending_ = {v, v};
        } else {
            if (v < pending_.min)
                pending_.min = v;
            if (v > pending_.max)
                pending_.max = v;
        }
        if (++pendingCount_ == BlockSize)
            CloseBlock();
    }

    // The same as appending each of p[0..n), whole blocks without the per-value bookkeeping.
    void Append(const double* p, std::size_t n);

    void Clear();

    // Number of complete blocks summarised so far.
    std::size_t Blocks() const { return levels_.empty() ? 0 : levels_[0].Size(); }

    // Min and max over blocks [first, last), first < last <= Blocks().
    MinMax BlockRange(std::size_t first, std::size_t last) const;
    // Min and max of one complete block.
    const MinMax& Block(std::size_t b) const { return levels_[0][b]; }

private:
    using Level = ChunkedArray<MinMax, 10>;

    void CloseBlock();

    std::vector<Level> levels_;
    MinMax pending_{0, 0};            // the block being filled
    std::size_t pendingCount_ = 0;
};

} // namespace vcl
