#pragma once
// Sum and count of the numbers over runs of whole blocks of an append-only
// array, beside the min/max pyramid and laid out as it is (blocks of 64
// values, 8 entries to one above), so a range's mean costs O(log N) however
// long the curve has grown. NaN is a missing value: left out of both.
//
// Precision: each entry keeps its sum as an unevaluated pair of doubles, the
// rounded sum and what rounding lost (TwoSum on every addition), about twice
// a double's precision. A mean over 10^8 values is then that of a compensated
// pass within an ulp, and a short range far from zero is not swamped by the
// values before it, as a running prefix sum would be. long double would give
// 11 bits more on x86 only. An entry is 24 bytes: 0.43 bytes per value with
// the levels above.
#include "ChunkedArray.h"
#include "MinMaxPyramid.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcl {

struct NumberSum {
    double sum = 0;
    double lost = 0; // what rounding left out of `sum`
    std::uint64_t numbers = 0;

    // v must be a number; 0 for a NaN keeps the sum as it was.
    void Add(double v)
    {
        const double t = sum + v;
        const double b = t - sum;
        lost += (sum - (t - b)) + (v - b);
        sum = t;
    }
    void Add(const NumberSum& o)
    {
        Add(o.sum);
        lost += o.lost;
        numbers += o.numbers;
    }
    // An infinity makes `lost` NaN; the sum alone is then right.
    double Total() const { return std::isfinite(sum) ? sum + lost : sum; }
};

class SumPyramid {
public:
    static constexpr std::size_t BlockBits = MinMaxPyramid::BlockBits;
    static constexpr std::size_t BlockSize = MinMaxPyramid::BlockSize;
    static constexpr std::size_t FanBits = MinMaxPyramid::FanBits;
    static constexpr std::size_t Fan = MinMaxPyramid::Fan;
    // A block is summed in this many interleaved lanes, so appending is not
    // one long chain of dependent additions.
    static constexpr std::size_t Lanes = 4;

    // Feed every value of the array, in order.
    void Append(double v)
    {
        const bool number = v == v;
        pending_[pendingCount_ % Lanes].Add(number ? v : 0.0);
        pending_[pendingCount_ % Lanes].numbers += number;
        if (++pendingCount_ == BlockSize)
            CloseBlock();
    }
    // The same as appending each of p[0..n), to the last bit.
    void Append(const double* p, std::size_t n);

    void Clear();
    // As MinMaxPyramid::DropFront and SkipNaN.
    void DropFront(std::size_t value);
    void SkipNaN(std::size_t values);

    std::size_t Blocks() const { return levels_.empty() ? 0 : levels_[0].Size(); }
    // Over blocks [first, last), first < last <= Blocks(). O(log N).
    NumberSum BlockRange(std::size_t first, std::size_t last) const;
    // As MinMaxPyramid::Prefetch.
    void Prefetch(std::size_t first, std::size_t last) const;

private:
    using Level = ChunkedArray<NumberSum, 10>;

    void CloseBlock();

    std::vector<Level> levels_;
    std::array<NumberSum, Lanes> pending_{}; // the block being filled
    std::size_t pendingCount_ = 0;
};

} // namespace vcl
