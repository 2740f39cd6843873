#include "SumPyramid.h"

#include "PyramidWalk.h"

namespace vcl {

void SumPyramid::Clear()
{
    levels_.clear();
    pending_ = {};
    pendingCount_ = 0;
}

void SumPyramid::DropFront(std::size_t value)
{
    for (std::size_t level = 0; level < levels_.size(); ++level)
        levels_[level].DropFront(value >> (BlockBits + FanBits * level));
}

void SumPyramid::SkipNaN(std::size_t values)
{
    pending_ = {};
    pendingCount_ = values & (BlockSize - 1);
    for (std::size_t level = 0;; ++level) {
        const std::size_t entries = values >> (BlockBits + FanBits * level);
        if (entries == 0)
            return;
        levels_.emplace_back();
        levels_[level].Skip(entries, NumberSum{});
    }
}

void SumPyramid::Append(const double* p, std::size_t n)
{
    for (; n > 0 && pendingCount_ != 0; --n)
        Append(*p++);
    // Lane i % Lanes as one by one, so the same entry; the lanes apart in
    // arrays of their own, so the compiler may add several at once.
    for (; n >= BlockSize; n -= BlockSize, p += BlockSize) {
        double sum[Lanes] = {}, lost[Lanes] = {};
        std::uint64_t numbers = 0;
        for (std::size_t i = 0; i < BlockSize; i += Lanes)
            for (std::size_t k = 0; k < Lanes; ++k) {
                const bool number = p[i + k] == p[i + k];
                const double v = number ? p[i + k] : 0.0;
                const double t = sum[k] + v;
                const double b = t - sum[k];
                lost[k] += (sum[k] - (t - b)) + (v - b);
                sum[k] = t;
                numbers += number;
            }
        for (std::size_t k = 0; k < Lanes; ++k)
            pending_[k] = {sum[k], lost[k], 0};
        pending_[0].numbers = numbers;
        pendingCount_ = BlockSize;
        CloseBlock();
    }
    for (; n > 0; --n)
        Append(*p++);
}

void SumPyramid::CloseBlock()
{
    NumberSum entry = pending_[0];
    for (std::size_t k = 1; k < Lanes; ++k)
        entry.Add(pending_[k]);
    pending_ = {};
    pendingCount_ = 0;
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
            entry.Add(row[i]);
    }
}

void SumPyramid::Prefetch(std::size_t first, std::size_t last) const
{
    PrefetchLevels<FanBits>(levels_, first, last);
}

// The same walk as MinMaxPyramid::BlockRange. Each side sums apart: two
// chains of dependent additions instead of one, half as long.
NumberSum SumPyramid::BlockRange(std::size_t first, std::size_t last) const
{
    NumberSum out = levels_[0][first], right;
    ++first;
    for (std::size_t level = 0; first < last; ++level) {
        ForEachEnd<Fan>(levels_[level], first, last, [&](const NumberSum* p, std::size_t n, bool left) {
            NumberSum& to = left ? out : right;
            for (std::size_t i = 0; i < n; ++i)
                to.Add(p[i]);
        });
        first >>= FanBits;
        last >>= FanBits;
    }
    out.Add(right);
    return out;
}

} // namespace vcl
