#pragma once
// An append-only array in fixed-size chunks of 2^Bits elements: no
// reallocation copies and no doubling slack, so it never holds more than one
// chunk beyond what it stores, however long it grows.
#include <cstddef>
#include <memory>
#include <vector>

namespace vcl {

template <typename T, std::size_t Bits>
class ChunkedArray {
public:
    static constexpr std::size_t ChunkSize = std::size_t{1} << Bits;

    std::size_t Size() const { return size_; }
    const T& operator[](std::size_t i) const { return chunks_[i >> Bits][i & (ChunkSize - 1)]; }

    void Push(const T& v)
    {
        if ((size_ & (ChunkSize - 1)) == 0)
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(ChunkSize));
        chunks_.back()[size_ & (ChunkSize - 1)] = v;
        ++size_;
    }

    void Clear()
    {
        chunks_.clear();
        size_ = 0;
    }

    // How many elements from i on lie contiguously in i's chunk.
    static std::size_t RunFrom(std::size_t i) { return ChunkSize - (i & (ChunkSize - 1)); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

} // namespace vcl
