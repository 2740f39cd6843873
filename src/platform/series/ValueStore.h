#pragma once
// Append-only list of doubles in fixed-size chunks: no reallocation copies,
// no doubling slack, so memory stays at ~8 bytes per value however long it grows.
// A min/max pyramid kept alongside answers range queries for the chart.
#include "MinMaxPyramid.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace vcl {

class ValueStore {
public:
    static constexpr std::size_t ChunkBits = 16;
    static constexpr std::size_t ChunkSize = std::size_t{1} << ChunkBits;

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    double operator[](std::size_t i) const { return chunks_[i >> ChunkBits][i & (ChunkSize - 1)]; }

    void Append(double v)
    {
        if ((count_ & (ChunkSize - 1)) == 0)
            chunks_.push_back(std::make_unique_for_overwrite<double[]>(ChunkSize));
        chunks_.back()[count_ & (ChunkSize - 1)] = v;
        if (count_ == 0 || v < min_)
            min_ = v;
        if (count_ == 0 || v > max_)
            max_ = v;
        ++count_;
        pyramid_.Append(v);
    }

    void Clear()
    {
        chunks_.clear();
        pyramid_.Clear();
        count_ = 0;
    }

    // Smallest and largest of the values [first, last); first < last <= Count().
    MinMax Range(std::size_t first, std::size_t last) const
    {
        constexpr std::size_t B = MinMaxPyramid::BlockSize;
        MinMax out{(*this)[first], (*this)[first]};
        const auto scan = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const double v = (*this)[i];
                out.min = std::min(out.min, v);
                out.max = std::max(out.max, v);
            }
        };
        const std::size_t firstBlock = (first + B - 1) / B;
        const std::size_t lastBlock = std::min(last / B, pyramid_.Blocks());
        if (firstBlock >= lastBlock) {
            scan(first + 1, last);
            return out;
        }
        scan(first + 1, firstBlock * B);
        const MinMax mid = pyramid_.BlockRange(firstBlock, lastBlock);
        out.min = std::min(out.min, mid.min);
        out.max = std::max(out.max, mid.max);
        scan(lastBlock * B, last);
        return out;
    }

    // Smallest and largest of all values; meaningless when empty.
    double Min() const { return min_; }
    double Max() const { return max_; }

    std::size_t BytesAllocated() const
    {
        return chunks_.size() * ChunkSize * sizeof(double) + pyramid_.BytesAllocated();
    }

private:
    std::vector<std::unique_ptr<double[]>> chunks_;
    MinMaxPyramid pyramid_;
    std::size_t count_ = 0;
    double min_ = 0;
    double max_ = 0;
};

} // namespace vcl
