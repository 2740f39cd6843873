// Where two curves' pictures differ lies inside the rectangles
// AddChangedPixels gives for their shapes: checked pixel for pixel against
// both shapes drawn as the chart draws a curve (a one-pixel pen with square
// caps, spans filled), on hand-made pairs and on random ones.
#include "platform/chart/CurvePath.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace vcl::chart {
namespace {

constexpr int Size = 120;

QImage Draw(const CurveShapes& shapes)
{
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLines(shapes.lines.data(), static_cast<int>(shapes.lines.size()));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRects(shapes.spans.data(), static_cast<int>(shapes.spans.size()));
    return image;
}

// The first pixel that differs outside the rectangles; "" when none, and
// the number of pixels that differ in `differing`.
std::string Uncovered(const CurveShapes& a, const CurveShapes& b, int* differing = nullptr)
{
    std::vector<QRect> rects;
    AddChangedPixels(a, b, rects);
    QRegion covered;
    for (const QRect& r : rects)
        covered += r;
    const QImage before = Draw(a), after = Draw(b);
    int count = 0;
    std::ostringstream first;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++count;
                if (!covered.contains(QPoint(x, y)) && first.str().empty())
                    first << "(" << x << ", " << y << ") changed outside the rectangles";
            }
    if (differing)
        *differing = count;
    return first.str();
}

struct Pair {
    const char* name;
    CurveShapes before, after;
    int mostRows; // at most this many pixels covered: the change is told narrowly
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

class ChangedPixelsTest : public ::testing::TestWithParam<Pair> {};

TEST_P(ChangedPixelsTest, CoverEveryChangedPixelAndLittleMore)
{
    const Pair& c = GetParam();
    int differing = 0;
    EXPECT_EQ(Uncovered(c.before, c.after, &differing), "");
    EXPECT_EQ(Uncovered(c.after, c.before), "");
    std::vector<QRect> rects;
    AddChangedPixels(c.before, c.after, rects);
    QRegion covered;
    for (const QRect& r : rects)
        covered += r;
    long area = 0;
    for (const QRect& r : covered)
        area += static_cast<long>(r.width()) * r.height();
    EXPECT_LE(area, c.mostRows) << differing << " pixels differ";
}

CurveShapes Spans(std::vector<QRect> spans) { return {{}, std::move(spans)}; }

INSTANTIATE_TEST_SUITE_P(
    Pairs, ChangedPixelsTest,
    ::testing::Values(
        Pair{"the_same", Spans({{5, 10, 1, 20}, {6, 12, 1, 30}}), Spans({{5, 10, 1, 20}, {6, 12, 1, 30}}), 0},
        Pair{"a_column_s_top_moved_down", Spans({{5, 10, 1, 20}}), Spans({{5, 13, 1, 17}}), 3},
        Pair{"a_column_s_bottom_moved_down", Spans({{5, 10, 1, 20}}), Spans({{5, 10, 1, 22}}), 2},
        Pair{"both_ends_moved", Spans({{5, 10, 1, 20}}), Spans({{5, 8, 1, 20}}), 4},
        Pair{"a_column_jumped_apart", Spans({{5, 10, 1, 5}}), Spans({{5, 40, 1, 5}}), 10},
        Pair{"a_column_gained", Spans({{5, 10, 1, 20}}), Spans({{5, 10, 1, 20}, {6, 50, 1, 4}}), 4},
        Pair{"columns_right_to_left", Spans({{9, 10, 1, 20}, {8, 12, 1, 20}, {7, 30, 1, 2}}),
             Spans({{9, 10, 1, 21}, {8, 12, 1, 20}, {7, 31, 1, 2}}), 3},
        Pair{"two_spans_in_a_column", Spans({{5, 10, 1, 5}, {5, 30, 1, 5}}), Spans({{5, 10, 1, 5}, {5, 31, 1, 5}}),
             2},
        Pair{"a_segment_within_both_columns_spans",
             {{{20, 15, 21, 25}}, {{20, 10, 1, 30}, {21, 10, 1, 30}}},
             {{}, {{20, 10, 1, 30}, {21, 10, 1, 30}}},
             0},
        Pair{"a_steep_segment_between_columns",
             {{{20, 15, 21, 60}}, {{20, 10, 1, 6}, {21, 60, 1, 5}}},
             {{{20, 15, 21, 58}}, {{20, 10, 1, 6}, {21, 58, 1, 7}}},
             6 * 52},
        Pair{"a_shallow_segment_moved", {{{10, 50, 90, 60}}, {}}, {{{10, 51, 90, 61}}, {}}, 84 * 6},
        Pair{"a_vertical_segment_moved", {{{30, 20, 30, 80}}, {}}, {{{31, 20, 31, 80}}, {}}, 4 * 63},
        Pair{"a_point_alone", {{{50, 50, 50, 50}}, {}}, {{}, {}}, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Past a number of changed shapes the caller paints whole: nothing is
// worked out, and up to it everything is.
TEST(ChangedPixels, MoreChangedShapesThanAllowedGiveUpAtOnce)
{
    const CurveShapes before{{{10, 10, 20, 30}, {20, 30, 30, 12}}, {{40, 10, 1, 20}, {41, 12, 1, 5}}};
    const CurveShapes after{{{10, 10, 20, 31}, {20, 31, 30, 12}}, {{40, 11, 1, 20}, {41, 12, 1, 5}}};
    // Four segments and two spans only in one of them.
    std::vector<QRect> rects;
    EXPECT_FALSE(AddChangedPixels(before, after, rects, 5));
    EXPECT_TRUE(rects.empty());
    EXPECT_TRUE(AddChangedPixels(before, after, rects, 6));
    EXPECT_EQ(Uncovered(before, after), "");
    QRegion covered;
    for (const QRect& r : rects)
        covered += r;
    for (const QPoint p : {QPoint(15, 20), QPoint(25, 20), QPoint(40, 10), QPoint(40, 30)})
        EXPECT_TRUE(covered.contains(p)) << p.x() << "," << p.y();
}

// Curves shaped as the decimated path makes them (a span per column and a
// segment to the next where it leaves the spans), then changed the ways a
// new point changes them: columns' ends moved, columns gained or lost,
// segments changed.
CurveShapes RandomCurve(std::mt19937& rng)
{
    const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    CurveShapes c;
    int x = in(2, 10), last = in(10, Size - 10);
    while (x < Size - 12) {
        const int top = in(4, Size - 8), bottom = std::min(Size - 4, top + in(0, in(0, 1) ? 4 : 60));
        const int next = x + in(1, in(0, 3) ? 1 : 6);
        if (in(0, 2) != 0)
            c.lines.emplace_back(x, last, next, in(top, bottom));
        if (in(0, 15) == 0) // a long, shallow one, as across a zoomed-in curve's gap
            c.lines.emplace_back(x, last, std::min(Size - 3, x + in(10, 60)), std::clamp(last + in(-9, 9), 2, Size - 3));
        c.spans.emplace_back(next, top, 1, bottom - top + 1);
        last = in(top, bottom);
        x = next;
    }
    if (in(0, 1))
        std::reverse(c.spans.begin(), c.spans.end());
    return c;
}

CurveShapes Changed(CurveShapes c, std::mt19937& rng)
{
    const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int k = in(1, 6); k > 0; --k) {
        switch (in(0, 4)) {
        case 0: // an end of a column moved
            if (!c.spans.empty()) {
                QRect& r = c.spans[static_cast<std::size_t>(in(0, static_cast<int>(c.spans.size()) - 1))];
                r.setTop(std::clamp(r.top() + in(-3, 3), 2, r.bottom()));
                r.setBottom(std::clamp(r.bottom() + in(-3, 3), r.top(), Size - 3));
            }
            break;
        case 1: // a column lost
            if (!c.spans.empty())
                c.spans.erase(c.spans.begin() + in(0, static_cast<int>(c.spans.size()) - 1));
            break;
        case 2: // a column gained
            c.spans.emplace_back(in(2, Size - 3), in(4, 60), 1, in(1, 40));
            break;
        case 3: // a segment's end moved
            if (!c.lines.empty()) {
                QLine& l = c.lines[static_cast<std::size_t>(in(0, static_cast<int>(c.lines.size()) - 1))];
                l.setP2(QPoint(l.x2(), std::clamp(l.y2() + in(-8, 8), 2, Size - 3)));
            }
            break;
        default: // a segment gone
            if (!c.lines.empty())
                c.lines.erase(c.lines.begin() + in(0, static_cast<int>(c.lines.size()) - 1));
        }
    }
    return c;
}

TEST(ChangedPixels, RandomCurvesChangedAsNewPointsChangeThem)
{
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        std::mt19937 rng(seed);
        const CurveShapes before = RandomCurve(rng);
        const CurveShapes after = Changed(before, rng);
        ASSERT_EQ(Uncovered(before, after), "") << "seed " << seed;
    }
}

} // namespace
} // namespace vcl::chart
