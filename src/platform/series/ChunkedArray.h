#pragma once
// An append-only array in fixed-size chunks of 2^Bits elements: no
// reallocation copies and no doubling slack, so it never holds more than one
// chunk beyond what it stores, however long it grows. Leading chunks may be
// let go; an index stays the one its element was pushed at.
#include "Prefault.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace vcl {

template <typename T, std::size_t Bits>
class ChunkedArray {
public:
    static constexpr std::size_t ChunkSize = std::size_t{1} << Bits;

    // One past the last element pushed, those let go included.
    std::size_t Size() const { return size_; }
    // The first element still held: a whole number of chunks.
    std::size_t First() const { return dropped_ << Bits; }
    // First() <= i < Size().
    const T& operator[](std::size_t i) const { return chunks_[(i >> Bits) - dropped_][i & (ChunkSize - 1)]; }

    void Push(const T& v)
    {
        if ((size_ & (ChunkSize - 1)) == 0)
            NewChunk();
        chunks_.back()[size_ & (ChunkSize - 1)] = v;
        ++size_;
    }

    // The same as pushing each of p[0..n), a chunk's run at a time.
    void Append(const T* p, std::size_t n)
    {
        while (n > 0) {
            const std::size_t at = size_ & (ChunkSize - 1);
            if (at == 0)
                NewChunk();
            const std::size_t run = std::min(n, ChunkSize - at);
            std::copy_n(p, run, chunks_.back().get() + at);
            size_ += run;
            p += run;
            n -= run;
        }
    }

    void Clear()
    {
        chunks_.clear();
        size_ = 0;
        dropped_ = 0;
    }

    // Frees the chunks that lie wholly before index i.
    void DropFront(std::size_t i)
    {
        const std::size_t whole = std::min(i, size_) >> Bits;
        if (whole <= dropped_)
            return;
        chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(whole - dropped_));
        dropped_ = whole;
    }

    // On an empty array: as if n copies of `fill` were pushed and the whole
    // chunks among them let go.
    void Skip(std::size_t n, const T& fill)
    {
        dropped_ = n >> Bits;
        size_ = n & ~(ChunkSize - 1);
        while (size_ < n)
            Push(fill);
    }

    // How many elements from i on lie contiguously in i's chunk.
    static std::size_t RunFrom(std::size_t i) { return ChunkSize - (i & (ChunkSize - 1)); }

private:
    void NewChunk()
    {
        chunks_.push_back(std::make_unique_for_overwrite<T[]>(ChunkSize));
        // A large chunk is fresh memory from the system: mapping its pages in
        // one call costs a fraction of taking a fault on each as it fills.
        // Not the first, so that a short array stays as small as it is.
        if constexpr (sizeof(T) * ChunkSize >= 64 * 1024)
            if (chunks_.size() > 1)
                Prefault(chunks_.back().get(), sizeof(T) * ChunkSize);
    }

    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
    std::size_t dropped_ = 0; // chunks let go from the front
};

} // namespace vcl
