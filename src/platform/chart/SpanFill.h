#pragma once
// Fills one-pixel-wide vertical spans straight into 32-bit pixels.
//
// Written a column at a time, every pixel of a tall span lands on its own
// cache line and page, and a big chart spends most of its paint waiting for
// memory. Here neighbouring spans are gathered into tiles of 16 columns (one
// 64-byte line of pixels) and each tile is written row by row, so the cost
// follows the pixels written, not the misses.
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vcl::chart {

// `bits` is pixel (0, 0) of an image of `stride` bytes per line. Each span is
// moved by `offset`, cut to `clip` (which must lie inside the image) and
// filled with `value` in its left column. Spans may come in any order; they
// cost least when neighbouring columns follow each other.
void FillSpans(std::uint32_t value, unsigned char* bits, std::ptrdiff_t stride, QRect clip, QPoint offset,
               std::span<const QRect> spans);

} // namespace vcl::chart
