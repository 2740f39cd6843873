#include "MinMaxPyramid.h"

#include <algorithm>

namespace vcl {

namespace {

void Merge(MinMax& into, const MinMax& m)
{
    into.min = std::min(into.min, m.min);
    into.max = std::max(into.max, m.max);
}

} // namespace

void MinMaxPyramid::Clear()
{
    levels_.clear();
    pendingCount_ = 0;
}

void MinMaxPyramid::Append(const double* p, std::size_t n)
{
    for (; n > 0 && pendingCount_ != 0; --n)
        Append(*p++);
    // The same comparisons in the same order as one by one, so the same entry.
    for (; n >= BlockSize; n -= BlockSize, p += BlockSize) {
        MinMax m{p[0], p[0]};
        for (std::size_t i = 1; i < BlockSize; ++i) {
            if (p[i] < m.min)
                m.min = p[i];
            if (p[i] > m.max)
                m.max = p[i];
        }
        pending_ = m;
        CloseBlock();
    }
    for (; n > 0; --n)
        Append(*p++);
}

void MinMaxPyramid::CloseBlock()
{
    pendingCount_ = 0;
    MinMax entry = pending_;
    // Push the finished entry up while it completes a group of Fan below.
    for (std::size_t level = 0;; ++level) {
        if (level == levels_.size())
            levels_.emplace_back();
        auto& row = levels_[level];
        row.Push(entry);
        const std::size_t size = row.Size();
        if (size % Fan != 0)
            return;
        entry = row[size - Fan];
        for (std::size_t i = size - Fan + 1; i < size; ++i)
            Merge(entry, row[i]);
    }
}

MinMax MinMaxPyramid::BlockRange(std::size_t first, std::size_t last) const
{
    MinMax out = levels_[0][first];
    ++first;
    for (std::size_t level = 0; first < last; ++level) {
        const auto& row = levels_[level];
        // Entries up to the next group boundary, and back from the last one.
        while (first < last && (first & (Fan - 1)) != 0)
            Merge(out, row[first++]);
        while (first < last && (last & (Fan - 1)) != 0)
            Merge(out, row[--last]);
        first >>= FanBits;
        last >>= FanBits;
        // Whole groups are only summarised once complete, which a group
        // ending at or before `last` always is.
    }
    return out;
}

} // namespace vcl
