#pragma once
// Append-only list of doubles in fixed-size chunks, so memory stays at ~8
// bytes per value however long it grows. A min/max pyramid kept alongside
// answers range queries for the chart. The oldest values may be dropped
// (their memory given back a whole chunk at a time); index 0 is then the
// first value kept, the value First() values after the first ever appended.
#include "ChunkedArray.h"
#include "MinMaxPyramid.h"
#include "SumPyramid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vcl {

// What a range of values holds: how many numbers and how many gaps (NaN),
// and of the numbers their extremes, mean and the last of them; those four
// are NaN when there is no number.
struct RangeStats {
    std::size_t numbers = 0, gaps = 0;
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = min, mean = min, last = min;
};

class ValueStore {
public:
    ValueStore() : generation_(NextGeneration()) {}

    // Values kept.
    std::size_t Count() const { return values_.Size() - first_; }
    bool Empty() const { return Count() == 0; }
    double operator[](std::size_t i) const { return values_[first_ + i]; }
    // Asks for value i's cache line ahead of reading it: on a long curve each
    // value read afresh is a miss, and misses asked for together overlap.
    void Prefetch(std::size_t i) const { __builtin_prefetch(&values_[first_ + i]); }
    // How many values were dropped from the front.
    std::size_t First() const { return first_; }

    // Drops the values before `end`, an index counted from the first value
    // ever appended, and gives back the chunks wholly before it. First()
    // grows by what was dropped; the chart sees a new Generation().
    void DropBefore(std::size_t end)
    {
        // The newest exactly: storage goes a whole chunk at a time, what is
        // shown from `end` on.
        const std::size_t cut = std::min(end, values_.Size());
        if (cut <= first_)
            return;
        for (std::size_t i = first_; i < cut; ++i)
            nan_ -= values_[i] != values_[i];
        values_.DropFront(cut);
        pyramid_.DropFront(cut);
        sums_.DropFront(cut);
        first_ = cut;
        // Extremes are of the values kept; the pyramid has them at once.
        const MinMax kept = Count() > 0 ? Range(0, Count()) : NoNumbers;
        min_ = kept.min;
        max_ = kept.max;
        generation_ = NextGeneration();
    }

    // On a store never appended to: its first value will be the one at
    // `first`, as if that many had been appended and dropped.
    void StartAt(std::size_t first)
    {
        if (first == 0 || values_.Size() != 0)
            return;
        values_.Skip(first, std::numeric_limits<double>::quiet_NaN());
        pyramid_.SkipNaN(first);
        sums_.SkipNaN(first);
        first_ = first;
        generation_ = NextGeneration();
    }

    void Append(double v)
    {
        if (v < min_)
            min_ = v;
        if (v > max_)
            max_ = v;
        nan_ += v != v;
        values_.Push(v);
        pyramid_.Append(v);
        sums_.Append(v);
    }

    // The same as appending each of p[0..n) in turn.
    void Append(const double* p, std::size_t n)
    {
        std::size_t nan = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] < min_)
                min_ = p[i];
            if (p[i] > max_)
                max_ = p[i];
            nan += p[i] != p[i];
        }
        nan_ += nan;
        values_.Append(p, n);
        pyramid_.Append(p, n);
        sums_.Append(p, n);
    }

    void Clear()
    {
        values_.Clear();
        pyramid_.Clear();
        sums_.Clear();
        first_ = 0;
        min_ = NoNumbers.min;
        max_ = NoNumbers.max;
        nan_ = 0;
        generation_ = NextGeneration();
    }

    // Names what the values are: it changes whenever a value already there
    // or its index might (a Clear, a drop), never when values are appended,
    // and no two stores ever share one. What was learnt about values [a, b) holds while it
    // stays the same.
    std::uint64_t Generation() const { return generation_; }
    // Whether any value is NaN (a missing value): the curve has a gap.
    bool HasNaN() const { return nan_ > 0; }
    // How many values are numbers, not missing.
    std::size_t Numbers() const { return Count() - nan_; }

    // Smallest and largest of the numbers among values [first, last), NaN
    // left out; first < last <= Count(). NoNumbers (min > max) when all are NaN.
    MinMax Range(std::size_t first, std::size_t last) const
    {
        // The pyramid's blocks are counted from the first value ever appended.
        first += first_;
        last += first_;
        constexpr std::size_t B = MinMaxPyramid::BlockSize;
        MinMax out = NoNumbers;
        const std::size_t firstBlock = (first + B - 1) / B;
        const std::size_t lastBlock = std::min(last / B, pyramid_.Blocks());
        if (firstBlock >= lastBlock) {
            Scan(out, first, last);
            return out;
        }
        out = pyramid_.BlockRange(firstBlock, lastBlock);
        // The partial blocks at either end need reading only if their whole
        // block reaches beyond what is known already.
        const auto within = [&](std::size_t block) {
            if (block >= pyramid_.Blocks())
                return false;
            const MinMax& m = pyramid_.Block(block);
            return m.min >= out.min && m.max <= out.max;
        };
        if (first < firstBlock * B && !within(firstBlock - 1))
            Scan(out, first, firstBlock * B);
        if (lastBlock * B < last && !within(lastBlock))
            Scan(out, lastBlock * B, last);
        return out;
    }

    // Of values [begin, end), begin <= end <= Count(). O(log N): whole blocks
    // from the pyramids, at most two blocks' values read at the ends, and the
    // last number found as NextNaN finds one.
    RangeStats StatsOf(std::size_t begin, std::size_t end) const;

    // The first NaN among values [from, to), or the first number; `to` when
    // there is none. O(log N): whole blocks without one are passed over.
    std::size_t NextNaN(std::size_t from, std::size_t to) const
    {
        return Next(from + first_, to + first_, true) - first_;
    }
    std::size_t NextNumber(std::size_t from, std::size_t to) const
    {
        return Next(from + first_, to + first_, false) - first_;
    }

    // Smallest and largest of the numbers kept; NoNumbers while there is none.
    double Min() const { return min_; }
    double Max() const { return max_; }

private:
    // The last number among values [from, to), counted from the first value
    // ever appended, or `to`.
    std::size_t LastNumber(std::size_t from, std::size_t to) const;
    // Within one block, backwards.
    std::size_t FindLastNumber(std::size_t from, std::size_t to) const
    {
        for (std::size_t i = to; i > from; --i)
            if (values_[i - 1] == values_[i - 1])
                return i - 1;
        return to;
    }
    // Widens `m` and `sum` by values [from, to), a chunk's contiguous run at a time.
    void Accumulate(MinMax& m, NumberSum& sum, std::size_t from, std::size_t to) const;

    // As NextNaN and NextNumber, in indices from the first value ever appended.
    std::size_t Next(std::size_t from, std::size_t to, bool nan) const
    {
        constexpr std::size_t B = MinMaxPyramid::BlockSize;
        while (from < to) {
            const std::size_t block = from / B, blockEnd = std::min(to, (block + 1) * B);
            const bool complete = block < pyramid_.Blocks();
            // A block whose entry says it holds none is passed over unread.
            if (!complete || (nan ? pyramid_.BlockHasNaN(block) : !pyramid_.Block(block).Empty()))
                if (const std::size_t i = Find(from, blockEnd, nan); i < blockEnd)
                    return i;
            from = blockEnd;
            const std::size_t lastBlock = std::min(to / B, pyramid_.Blocks());
            if (from < to && block + 1 < lastBlock)
                from = std::max(from, pyramid_.FindBlock(block + 1, lastBlock, nan) * B);
        }
        return to;
    }

    // The first of values [from, to) that is NaN (`nan`) or a number, else
    // `to`; all in one block, so contiguous. Eight are compared at once,
    // without a branch each: most of a block with a gap is numbers.
    std::size_t Find(std::size_t from, std::size_t to, bool nan) const
    {
        const double* p = &values_[from];
        const std::size_t n = to - from;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            unsigned found = 0;
            for (std::size_t k = 0; k < 8; ++k)
                found |= static_cast<unsigned>((p[i + k] != p[i + k]) == nan);
            if (found)
                break;
        }
        for (; i < n; ++i)
            if ((p[i] != p[i]) == nan)
                return from + i;
        return to;
    }

    // Widens `out` by the values [from, to), a chunk's contiguous run at a time.
    void Scan(MinMax& out, std::size_t from, std::size_t to) const
    {
        while (from < to) {
            const double* p = &values_[from];
            const std::size_t n = std::min(to - from, Values::RunFrom(from));
            out = ScanRun(p, n, out);
            from += n;
        }
    }

    // Two independent pairs of accumulators keep the loop in registers and
    // off one long dependency chain.
    static MinMax ScanRun(const double* p, std::size_t n, MinMax m)
    {
        double lo0 = m.min, lo1 = m.min, hi0 = m.max, hi1 = m.max;
        std::size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            lo0 = p[i] < lo0 ? p[i] : lo0;
            hi0 = p[i] > hi0 ? p[i] : hi0;
            lo1 = p[i + 1] < lo1 ? p[i + 1] : lo1;
            hi1 = p[i + 1] > hi1 ? p[i + 1] : hi1;
        }
        if (i < n) {
            lo0 = p[i] < lo0 ? p[i] : lo0;
            hi0 = p[i] > hi0 ? p[i] : hi0;
        }
        return {lo1 < lo0 ? lo1 : lo0, hi1 > hi0 ? hi1 : hi0};
    }

    static std::uint64_t NextGeneration()
    {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    using Values = ChunkedArray<double, 16>;
    Values values_;
    MinMaxPyramid pyramid_;
    SumPyramid sums_;
    double min_ = NoNumbers.min;
    double max_ = NoNumbers.max;
    std::size_t nan_ = 0;   // how many values kept are NaN
    std::size_t first_ = 0; // how many were dropped
    std::uint64_t generation_;
};

inline RangeStats ValueStore::StatsOf(std::size_t begin, std::size_t end) const
{
    constexpr std::size_t B = MinMaxPyramid::BlockSize;
    const std::size_t first = begin + first_, last = end + first_;
    const std::size_t firstBlock = (first + B - 1) / B;
    const std::size_t lastBlock = std::min(last / B, pyramid_.Blocks());
    MinMax m = NoNumbers;
    NumberSum sum;
    if (firstBlock >= lastBlock) {
        Accumulate(m, sum, first, last);
    } else {
        // Every miss asked for at once: the two end blocks' values and the
        // entries of both pyramids.
        for (std::size_t i = first; i < firstBlock * B; i += 8)
            __builtin_prefetch(&values_[i]);
        for (std::size_t i = lastBlock * B; i < last; i += 8)
            __builtin_prefetch(&values_[i]);
        pyramid_.Prefetch(firstBlock, lastBlock);
        sums_.Prefetch(firstBlock, lastBlock);
        m = pyramid_.BlockRange(firstBlock, lastBlock);
        sum = sums_.BlockRange(firstBlock, lastBlock);
        Accumulate(m, sum, first, firstBlock * B);
        Accumulate(m, sum, lastBlock * B, last);
    }
    RangeStats out{.numbers = sum.numbers, .gaps = (end - begin) - sum.numbers};
    if (sum.numbers == 0)
        return out;
    out.min = m.min;
    out.max = m.max;
    out.mean = sum.Total() / static_cast<double>(sum.numbers);
    // The mean of numbers lies within their extremes; rounding must not put it outside.
    out.mean = std::clamp(out.mean, m.min, m.max);
    out.last = values_[LastNumber(first, last)];
    return out;
}

inline std::size_t ValueStore::LastNumber(std::size_t from, std::size_t to) const
{
    constexpr std::size_t B = MinMaxPyramid::BlockSize;
    // The block holding the last value, then whole blocks, then the first one's part.
    const std::size_t tail = std::max(from, (to - 1) / B * B);
    if (const std::size_t i = FindLastNumber(tail, to); i < to)
        return i;
    if (tail == from)
        return to;
    const std::size_t lo = (from + B - 1) / B, hi = tail / B;
    if (lo < hi)
        if (const std::size_t b = pyramid_.FindLastNumberBlock(lo, hi); b < hi)
            return FindLastNumber(b * B, (b + 1) * B);
    const std::size_t i = FindLastNumber(from, lo * B);
    return i < lo * B ? i : to;
}

inline void ValueStore::Accumulate(MinMax& m, NumberSum& sum, std::size_t from, std::size_t to) const
{
    while (from < to) {
        const double* p = &values_[from];
        const std::size_t n = std::min(to - from, Values::RunFrom(from));
        m = ScanRun(p, n, m);
        for (std::size_t i = 0; i < n; ++i) {
            const bool number = p[i] == p[i];
            sum.Add(number ? p[i] : 0.0);
            sum.numbers += number;
        }
        from += n;
    }
}

} // namespace vcl
