/*
 * Checks FillSpans by comparison: random one-pixel-wide spans go both to it and to a plain pixel
 * loop, each drawing into its own zeroed buffer, and the two buffers must then match in full.
 * Comparing whole buffers also catches writes outside the clip or into the spare columns. Each
 * parameter set picks the layout, order, number and height of the spans, and runs with twenty
 * fixed seeds so that a failure can be repeated.
 */
#include "platform/chart/SpanFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vcl::chart {
namespace {

// A pixel buffer with spare columns right of the image, which must stay
// untouched like everything outside the clip.
struct Pixels {
    static constexpr int Width = 70, Height = 200, Stride = 76;
    std::vector<std::uint32_t> data = std::vector<std::uint32_t>(Stride * Height, 0);
    unsigned char* Bits() { return reinterpret_cast<unsigned char*>(data.data()); }
};

// One pixel at a time, column by column: obviously right.
void FillNaively(std::uint32_t value, Pixels& px, QRect clip, QPoint offset, const std::vector<QRect>& spans)
{
    for (const QRect& span : spans) {
        // The offset is applied before clipping, so the clip is in buffer coordinates. With offset
        // (2, -3) and a clip whose columns are 3 to 62, a span at x = 0 lands in column 2 and is
        // dropped.
        const QRect r = span.translated(offset) & clip;
        if (r.isEmpty())
            continue;
        for (int y = r.top(); y <= r.bottom(); ++y)
            px.data[static_cast<std::size_t>(y * Pixels::Stride + r.left())] = value;
    }
}

struct FillCase {
    const char* name;
    bool neighbours; // one span per column, left to right, as the chart makes them
    bool shuffled;
    int spans;
    int tallest; // short spans and tall ones are written in different ways
};

std::ostream& operator<<(std::ostream& os, const FillCase& c) { return os << c.name; }

class SpanFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(SpanFillTest, WritesExactlyThePixelsOfEverySpan)
{
    const FillCase& c = GetParam();
    const QRect clip(3, 2, 60, 190);
    const QPoint offset(2, -3);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::vector<QRect> spans;
        for (int i = 0; i < c.spans; ++i) {
            // Columns start at -4 so that, after the offset, the 75 neighbours run from -2 to 72
            // and overhang the clip on both sides.
            const int x = c.neighbours ? i - 4 : in(-6, Pixels::Width + 4);
            const int top = in(-8, Pixels::Height);
            // About half the spans are at most 3 pixels tall, so short and tall ones mix within a
            // case.
            spans.emplace_back(x, top, 1, in(1, in(0, 1) ? 3 : c.tallest));
        }
        if (c.shuffled)
            std::shuffle(spans.begin(), spans.end(), rng);
        Pixels expected, actual;
        FillNaively(0xffff0000u, expected, clip, offset, spans);
        FillSpans(0xffff0000u, actual.Bits(), Pixels::Stride * 4, clip, offset, spans);
        ASSERT_EQ(actual.data, expected.data) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, SpanFillTest,
                         ::testing::Values(FillCase{"neighbours_left_to_right", true, false, 75, 180},
                                           FillCase{"neighbours_in_any_order", true, true, 75, 180},
                                           FillCase{"several_in_one_column", false, true, 300, 180},
                                           FillCase{"sparse", false, false, 12, 180},
                                           FillCase{"short_neighbours", true, false, 75, 40},
                                           FillCase{"short_in_any_order", false, true, 300, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vcl::chart
