#pragma once
// Smallest and largest value over runs of whole blocks of an append-only
// array, so that the chart can ask "min and max of points a..b" per pixel
// column in O(log N) however long the curve has grown. NaN is a missing
// value: extremes are those of the numbers, and each entry says whether it
// holds a NaN, so the next NaN or the next number is found in O(log N) too.
//
// Level 0 holds one entry per block of 64 values, each level above one entry
// per 8 entries below it. That is about 0.31 bytes per value in all. Each
// level grows in fixed-size chunks, and lets go of its oldest ones when the
// values they summarise are gone.
#include "ChunkedArray.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vcl {

// Min > max when there was no number: +inf and -inf, which merge as nothing.
struct MinMax {
    double min;
    double max;
    bool Empty() const { return min > max; }
};

constexpr MinMax NoNumbers{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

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
            pending_ = NoNumbers;
            pendingNaN_ = false;
        }
        // A NaN compares false both ways, so only its flag records it.
        if (v < pending_.min)
            pending_.min = v;
        if (v > pending_.max)
            pending_.max = v;
        pendingNaN_ = pendingNaN_ || v != v;
        if (++pendingCount_ == BlockSize)
            CloseBlock();
    }

    // The same as appending each of p[0..n), whole blocks without the per-value bookkeeping.
    void Append(const double* p, std::size_t n);

    void Clear();

    // Values before `value` will not be asked for again: the entries that
    // lie wholly before it are let go, a level chunk at a time. Block
    // numbers stay as they were.
    void DropFront(std::size_t value);
    // On an empty pyramid: as if `values` NaN were appended and let go.
    void SkipNaN(std::size_t values);

    // Number of complete blocks summarised so far.
    std::size_t Blocks() const { return levels_.empty() ? 0 : levels_[0].Size(); }

    // Min and max over blocks [first, last), first < last <= Blocks().
    MinMax BlockRange(std::size_t first, std::size_t last) const;
    // Asks for the entries BlockRange(first, last) reads: on a long curve
    // the lower levels' are misses, which overlap when asked for together.
    void Prefetch(std::size_t first, std::size_t last) const;
    // Min and max of one complete block.
    const MinMax& Block(std::size_t b) const { return levels_[0][b]; }
    bool BlockHasNaN(std::size_t b) const { return nans_[0][b] != 0; }
    // The first complete block in [first, last) holding a NaN (`nan`) or a
    // number (else), or `last`; last <= Blocks().
    std::size_t FindBlock(std::size_t first, std::size_t last, bool nan) const;
    // The last complete block in [first, last) holding a number, or `last`;
    // last <= Blocks(). O(log N).
    std::size_t FindLastNumberBlock(std::size_t first, std::size_t last) const;

private:
    using Level = ChunkedArray<MinMax, 10>;
    using Flags = ChunkedArray<std::uint8_t, 12>;

    void CloseBlock();
    bool Holds(std::size_t level, std::size_t i, bool nan) const
    {
        return nan ? nans_[level][i] != 0 : !levels_[level][i].Empty();
    }

    std::vector<Level> levels_;
    std::vector<Flags> nans_; // per entry of each level: whether a NaN lies under it
    MinMax pending_ = NoNumbers; // the block being filled
    bool pendingNaN_ = false;
    std::size_t pendingCount_ = 0;
};

} // namespace vcl
