#include "SpanFill.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace vcl::chart {

namespace {

constexpr int TileBits = 4;
constexpr int TileWidth = 1 << TileBits;

// Up to one span per column of a tile.
class Tile {
public:
    Tile(std::uint32_t value, unsigned char* bits, std::ptrdiff_t stride) : value_(value), bits_(bits), stride_(stride)
    {
    }

    // False when the span belongs to another tile or to a column already taken.
    bool Add(int x, int top, int bottom)
    {
        const int tile = x >> TileBits;
        const auto bit = static_cast<std::uint32_t>(1) << (x & (TileWidth - 1));
        if (count_ > 0 && (tile != tile_ || (used_ & bit) != 0))
            return false;
        tile_ = tile;
        used_ |= bit;
        starts_[count_] = {top, bit};
        ends_[count_] = {bottom, bit};
        tallest_ = count_ == 0 ? bottom - top : std::max(tallest_, bottom - top);
        ++count_;
        return true;
    }

    void Fill()
    {
        if (count_ == 0)
            return;
        if (tallest_ < ShortSpan)
            Columns();
        else
            Sweep();
        count_ = 0;
        used_ = 0;
    }

private:
    struct Edge {
        int row;
        std::uint32_t bit;
    };

    // Short spans stay within the pages the processor keeps at hand, and the
    // lines one column loads serve its neighbours: plain columns cost least.
    static constexpr int ShortSpan = 64;

    void Columns() const
    {
        for (int i = 0; i < count_; ++i) {
            const int x = (tile_ << TileBits) + std::countr_zero(starts_[i].bit);
            unsigned char* line = bits_ + starts_[i].row * stride_ + x * std::ptrdiff_t{4};
            for (int y = starts_[i].row; y <= ends_[i].row; ++y, line += stride_)
                *reinterpret_cast<std::uint32_t*>(line) = value_;
        }
    }

    // Sweeps down the tile: the set of columns being written changes only
    // where a span starts or ends, and rows that no span covers are skipped.
    void Sweep()
    {
        const auto byRow = [](const Edge& a, const Edge& b) { return a.row < b.row; };
        std::sort(starts_, starts_ + count_, byRow);
        std::sort(ends_, ends_ + count_, byRow);
        std::uint32_t active = 0;
        int s = 0, e = 0;
        int y = starts_[0].row;
        while (e < count_) {
            if (active == 0)
                y = starts_[s].row;
            while (s < count_ && starts_[s].row <= y)
                active |= starts_[s++].bit;
            const int until = std::min(s < count_ ? starts_[s].row : INT_MAX, ends_[e].row + 1);
            Rows(active, y, until);
            y = until;
            while (e < count_ && ends_[e].row < y)
                active &= ~ends_[e++].bit;
        }
    }

    // Rows [from, to) of the columns in `mask`. One run of neighbours is
    // filled; several are written in one sweep over the row from the first
    // column in the mask to the last, the pixels between them read and
    // written back as they were: a few wide stores the compiler makes
    // instead of a call per run (one cache line a row either way).
    void Rows(std::uint32_t mask, int from, int to) const
    {
        const int first = std::countr_zero(mask);
        const int n = 32 - std::countl_zero(mask) - first;
        unsigned char* line = bits_ + from * stride_ + ((tile_ << TileBits) + first) * std::ptrdiff_t{4};
        if (std::countr_one(mask >> first) == n) {
            for (int y = from; y < to; ++y, line += stride_)
                std::fill_n(reinterpret_cast<std::uint32_t*>(line), n, value_);
            return;
        }
        std::uint32_t keep[TileWidth], set[TileWidth];
        for (int i = 0; i < n; ++i) {
            const bool on = (mask >> (first + i)) & 1;
            keep[i] = on ? 0 : ~std::uint32_t{0};
            set[i] = on ? value_ : 0;
        }
        for (int y = from; y < to; ++y, line += stride_) {
            auto* pixels = reinterpret_cast<std::uint32_t*>(line);
            for (int i = 0; i < n; ++i)
                pixels[i] = (pixels[i] & keep[i]) | set[i];
        }
    }

    std::uint32_t value_;
    unsigned char* bits_;
    std::ptrdiff_t stride_;
    int tile_ = 0;
    int count_ = 0;
    int tallest_ = 0; // rows of the tallest span, less one
    std::uint32_t used_ = 0;
    Edge starts_[TileWidth];
    Edge ends_[TileWidth];
};

} // namespace

void FillSpans(std::uint32_t value, unsigned char* bits, std::ptrdiff_t stride, QRect clip, QPoint offset,
               std::span<const QRect> spans)
{
    Tile tile(value, bits, stride);
    for (const QRect& span : spans) {
        const QRect r = span.translated(offset) & clip;
        if (r.isEmpty())
            continue;
        if (!tile.Add(r.left(), r.top(), r.bottom())) {
            tile.Fill();
            tile.Add(r.left(), r.top(), r.bottom());
        }
    }
    tile.Fill();
}

} // namespace vcl::chart
