#include "MinMaxPyramid.h"

#include "PyramidWalk.h"

#include <algorithm>
#include <array>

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
    nans_.clear();
    pendingCount_ = 0;
}

// A level's entry stands for a fixed span of values, so one lies wholly
// before `value` when its index is below value / span. A group being merged
// lies in the chunk of the entry just pushed, which is after `value`.
void MinMaxPyramid::DropFront(std::size_t value)
{
    for (std::size_t level = 0; level < levels_.size(); ++level) {
        const std::size_t before = value >> (BlockBits + FanBits * level);
        levels_[level].DropFront(before);
        nans_[level].DropFront(before);
    }
}

// After n values a level holds n / span entries: here all of NaN.
void MinMaxPyramid::SkipNaN(std::size_t values)
{
    pendingCount_ = values & (BlockSize - 1);
    pending_ = NoNumbers;
    pendingNaN_ = pendingCount_ != 0;
    for (std::size_t level = 0;; ++level) {
        const std::size_t entries = values >> (BlockBits + FanBits * level);
        if (entries == 0)
            return;
        levels_.emplace_back();
        nans_.emplace_back();
        levels_[level].Skip(entries, NoNumbers);
        nans_[level].Skip(entries, 1);
    }
}

void MinMaxPyramid::Append(const double* p, std::size_t n)
{
    for (; n > 0 && pendingCount_ != 0; --n)
        Append(*p++);
    // The same comparisons in the same order as one by one, so the same entry.
    for (; n >= BlockSize; n -= BlockSize, p += BlockSize) {
        MinMax m = NoNumbers;
        bool nan = false;
        for (std::size_t i = 0; i < BlockSize; ++i) {
            if (p[i] < m.min)
                m.min = p[i];
            if (p[i] > m.max)
                m.max = p[i];
            nan |= p[i] != p[i];
        }
        pending_ = m;
        pendingNaN_ = nan;
        CloseBlock();
    }
    for (; n > 0; --n)
        Append(*p++);
}

void MinMaxPyramid::CloseBlock()
{
    pendingCount_ = 0;
    MinMax entry = pending_;
    bool nan = pendingNaN_;
    // Push the finished entry up while it completes a group of Fan below.
    for (std::size_t level = 0;; ++level) {
        if (level == levels_.size()) {
            levels_.emplace_back();
            nans_.emplace_back();
        }
        auto& row = levels_[level];
        row.Push(entry);
        nans_[level].Push(nan);
        const std::size_t size = row.Size();
        if (size % Fan != 0)
            return;
        entry = row[size - Fan];
        nan = nans_[level][size - Fan] != 0;
        for (std::size_t i = size - Fan + 1; i < size; ++i) {
            Merge(entry, row[i]);
            nan = nan || nans_[level][i] != 0;
        }
    }
}

MinMax MinMaxPyramid::BlockRange(std::size_t first, std::size_t last) const
{
    MinMax out = levels_[0][first];
    ++first;
    for (std::size_t level = 0; first < last; ++level) {
        ForEachEnd<Fan>(levels_[level], first, last, [&](const MinMax* p, std::size_t n, bool) {
            for (std::size_t i = 0; i < n; ++i)
                Merge(out, p[i]);
        });
        first >>= FanBits;
        last >>= FanBits;
        // Whole groups are only summarised once complete, which a group
        // ending at or before `last` always is.
    }
    return out;
}

void MinMaxPyramid::Prefetch(std::size_t first, std::size_t last) const
{
    PrefetchLevels<FanBits>(levels_, first, last);
}

std::size_t MinMaxPyramid::FindBlock(std::size_t first, std::size_t last, bool nan) const
{
    // The entries covering [first, last) as BlockRange walks them: those on
    // the left come in order, those on the right backwards, kept to try last.
    struct Entry {
        std::size_t level, index;
    };
    std::array<Entry, (Fan - 1) * 64> right;
    std::size_t rights = 0;
    const auto descend = [&](Entry e) {
        for (; e.level > 0; --e.level) {
            e.index <<= FanBits;
            while (!Holds(e.level - 1, e.index, nan))
                ++e.index;
        }
        return e.index;
    };
    const std::size_t end = last;
    for (std::size_t level = 0; first < last; ++level) {
        for (; first < last && (first & (Fan - 1)) != 0; ++first)
            if (Holds(level, first, nan))
                return descend({level, first});
        while (first < last && (last & (Fan - 1)) != 0)
            right[rights++] = {level, --last};
        first >>= FanBits;
        last >>= FanBits;
    }
    while (rights > 0)
        if (const Entry e = right[--rights]; Holds(e.level, e.index, nan))
            return descend(e);
    return end;
}

// FindBlock backwards: the entries on the right come in order from the
// end, those on the left are kept to try last, from the rightmost.
std::size_t MinMaxPyramid::FindLastNumberBlock(std::size_t first, std::size_t last) const
{
    struct Entry {
        std::size_t level, index;
    };
    std::array<Entry, (Fan - 1) * 64> left;
    std::size_t lefts = 0;
    const auto descend = [&](Entry e) {
        for (; e.level > 0; --e.level) {
            e.index = (e.index << FanBits) + Fan - 1;
            while (!Holds(e.level - 1, e.index, false))
                --e.index;
        }
        return e.index;
    };
    const std::size_t end = last;
    for (std::size_t level = 0; first < last; ++level) {
        while (first < last && (last & (Fan - 1)) != 0)
            if (Holds(level, --last, false))
                return descend({level, last});
        for (; first < last && (first & (Fan - 1)) != 0; ++first)
            left[lefts++] = {level, first};
        first >>= FanBits;
        last >>= FanBits;
    }
    while (lefts > 0)
        if (const Entry e = left[--lefts]; Holds(e.level, e.index, false))
            return descend(e);
    return end;
}

} // namespace vcl
