// A curve's path found from what the last path learnt per column is the
// path found from scratch, shape for shape (and so pixel for pixel), over
// runs of changes that move points between columns, take a column's
// extreme away, or change the values under it.
#include "ChartTestSupport.h"

#include "platform/chart/CurvePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace vcl {
namespace {

using chart::AxisMap;
using chart::BuildCurvePath;
using chart::ColumnMemo;
using chart::CurveShapes;
using chart::PathMode;

// The columns and X range a path is drawn over; by default the whole curve
// (as automatic axes give it) on 360 columns.
struct Columns {
    int left = 40, right = 399;
    std::optional<AxisRange> x; // else the curve's own X extent
    AxisRange y{90, 160};
    int bottom = 250; // the vertical axis runs from here up to row 10
};

struct LearntCase {
    const char* name;
    // Before each path: a change to the points or to what they are drawn over.
    std::function<void(TLineSeries&, Columns&, int step, std::mt19937&)> change;
    std::size_t start = 20'000; // points of noise before the first path
    double xMultiplier = 1;
};

void PrintTo(const LearntCase& c, std::ostream* os) { *os << c.name; }

class LearntPathTest : public ::testing::TestWithParam<LearntCase>, public test::StoredChart {};

TEST_P(LearntPathTest, IsThePathFoundAfresh)
{
    const LearntCase& c = GetParam();
    TChartValueList x = series.XValues();
    x.Multiplier = c.xMultiplier;
    series.SetXValues(x);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(100, 149); // ties at each column's extremes
    for (std::size_t i = 0; i < c.start; ++i)
        series.Add(noise(rng));
    Columns at;
    ColumnMemo memo;
    CurveShapes learnt, afresh;
    int decimated = 0;
    for (int step = 0; step < 300; ++step) {
        c.change(series, at, step, rng);
        AxisRange x{series.XValue(0), series.XValue(series.Count() - 1)};
        if (x.Min > x.Max)
            std::swap(x.Min, x.Max);
        const AxisMap map(at.x.value_or(x), at.left, at.right);
        const AxisMap y(at.y, at.bottom, 10);
        BuildCurvePath(series, map, y, at.left, at.right, PathMode::Decimated, learnt, &memo);
        BuildCurvePath(series, map, y, at.left, at.right, PathMode::Decimated, afresh);
        ASSERT_TRUE(learnt == afresh) << "after step " << step;
        decimated += !afresh.spans.empty();
    }
    EXPECT_GT(decimated, 200); // the columns' spans were there to learn
}

// A value far out every so often: as the axis moves, such extremes leave
// one column for the next.
double Spiky(int step, std::mt19937& rng)
{
    std::uniform_int_distribution<int> noise(100, 149);
    return step % 7 == 0 ? (step % 2 ? 400 : -200) : noise(rng);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// X for the points there are and the 300 steps to come: uneven, with repeats.
void ShareXColumn(TLineSeries& s, std::mt19937& rng)
{
    auto xs = std::make_shared<XColumn>();
    const double steps[] = {0, 0.5, 1, 1, 2.5};
    double x = 0;
    for (std::size_t i = 0; i < s.Count() + 400; ++i, x += steps[rng() % std::size(steps)])
        xs->Append(x);
    s.SetXColumn(std::move(xs));
}

// Noise with a tenth missing in runs of 1 to `longest`, about one gap per
// `every` values: most columns hold numbers and NaN, and their ends move
// as points come on.
void AddGappy(TLineSeries& s, std::size_t n, std::mt19937& rng, unsigned every = 40, unsigned longest = 8)
{
    std::uniform_int_distribution<int> noise(100, 149);
    for (std::size_t i = 0; i < n;) {
        const std::size_t gap = rng() % every == 0 ? 1 + rng() % longest : 0;
        for (std::size_t k = 0; k < gap && i < n; ++k, ++i)
            s.Add(NaN);
        if (i < n) {
            s.Add(noise(rng));
            ++i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LearntPathTest,
    ::testing::Values(
        LearntCase{"a_point_a_step", [](TLineSeries& s, Columns&, int, std::mt19937& rng) {
                       s.Add(std::uniform_int_distribution<int>(100, 149)(rng));
                   }},
        LearntCase{"extremes_moving_between_columns", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       s.Add(Spiky(step, rng));
                   }, 2'000},
        LearntCase{"a_few_points_a_column", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       s.Add(Spiky(step, rng));
                   }, 1'200},
        LearntCase{"bursts_moving_boundaries_far", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       std::vector<double> burst(static_cast<std::size_t>(step % 5 == 0 ? 3'000 : 40));
                       for (double& v : burst)
                           v = Spiky(step, rng);
                       s.AddValues(burst.data(), burst.size());
                   }},
        LearntCase{"cleared_and_refilled_with_others", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step % 50 == 25) {
                           // As many points again and a few more, other values at the same indices.
                           const std::size_t n = s.Count() + 10;
                           s.Clear();
                           for (std::size_t i = 0; i < n; ++i)
                               s.Add(200 - std::uniform_int_distribution<int>(100, 149)(rng));
                       }
                       s.Add(Spiky(step, rng));
                   }},
        // A NaN starting one of the range queries' blocks: a query whose
        // first whole block that is gives NaN, where a merge would skip it.
        LearntCase{"nan_among_the_values", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       s.Add(s.Count() == 100'032 ? std::numeric_limits<double>::quiet_NaN() : Spiky(step, rng));
                   }, 100'000},
        // A curve that starts late: NaN before its first value, for ever.
        LearntCase{"starting_late", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0) {
                           const std::vector<double> before(30'000, NaN);
                           s.AddValues(before.data(), before.size());
                       }
                       s.Add(Spiky(step, rng));
                   }, 0},
        // Gaps of every length come and go, within a column and across several.
        LearntCase{"gaps_coming_and_going", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       const std::size_t gap = step % 4 == 0 ? std::size_t{1} + rng() % (step % 3 ? 8 : 400) : 0;
                       std::vector<double> burst(gap, NaN);
                       for (int k = 0; k < 1 + step % 5; ++k)
                           burst.push_back(Spiky(step, rng));
                       s.AddValues(burst.data(), burst.size());
                   }, 3'000},
        // Columns with gaps whose ends move: runs at an end grow, shrink,
        // split off, join a run across a filled seam, or leave the column.
        LearntCase{"gap_columns_a_point_a_step", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0)
                           AddGappy(s, 20'000, rng);
                       AddGappy(s, 1, rng);
                   }, 0},
        LearntCase{"gap_columns_long_gaps_and_extremes", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0)
                           AddGappy(s, 8'000, rng, 10, 30);
                       if (step % 5 == 0)
                           AddGappy(s, 1 + step % 7, rng, 3, 4);
                       else
                           s.Add(Spiky(step, rng));
                   }, 0},
        LearntCase{"gap_columns_bursts", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0)
                           AddGappy(s, 20'000, rng);
                       AddGappy(s, step % 9 == 0 ? 700 : 5, rng, 6, 3);
                   }, 0},
        LearntCase{"gap_columns_mirrored", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0)
                           AddGappy(s, 20'000, rng);
                       AddGappy(s, 1, rng);
                   }, 0, -2},
        LearntCase{"gap_columns_scrolled_and_zoomed", [](TLineSeries& s, Columns& at, int step, std::mt19937& rng) {
                       if (step == 0)
                           AddGappy(s, 20'000, rng);
                       AddGappy(s, 1, rng);
                       const double from = 1'000 + step * 7.3, width = 9'000 - step * 13.1;
                       at.x = AxisRange{from, from + width};
                   }, 0},
        // Kept runs are mapped to other rows, or to the same rows again after a change.
        LearntCase{"gap_columns_vertical_axis_moving", [](TLineSeries& s, Columns& at, int step, std::mt19937& rng) {
                       if (step == 0)
                           AddGappy(s, 20'000, rng);
                       AddGappy(s, 1, rng);
                       at.y = step % 4 < 2 ? AxisRange{90, 160} : AxisRange{95, 160};
                       at.bottom = step % 3 ? 250 : 180;
                   }, 0},
        LearntCase{"gap_columns_x_from_a_column", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0) {
                           AddGappy(s, 5'000, rng);
                           ShareXColumn(s, rng);
                       }
                       AddGappy(s, 1, rng);
                   }, 0},
        LearntCase{"x_from_a_column", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       if (step == 0)
                           ShareXColumn(s, rng);
                       s.Add(step % 50 == 7 ? NaN : Spiky(step, rng));
                   }, 5'000},
        LearntCase{"mirrored", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       s.Add(Spiky(step, rng));
                   }, 20'000, -2},
        LearntCase{"scrolled_and_zoomed", [](TLineSeries& s, Columns& at, int step, std::mt19937& rng) {
                       s.Add(Spiky(step, rng));
                       const double from = 1'000 + step * 7.3, width = 9'000 - step * 13.1;
                       at.x = AxisRange{from, from + width};
                   }},
        LearntCase{"plot_moving_and_resized", [](TLineSeries& s, Columns& at, int step, std::mt19937& rng) {
                       s.Add(Spiky(step, rng));
                       at.left = 40 + step % 3;            // a label's width changes
                       at.right = step % 40 < 20 ? 399 : 1'500; // the window resized
                   }},
        // Columns keep their values while the vertical axis maps them to other rows.
        LearntCase{"vertical_axis_moving", [](TLineSeries& s, Columns& at, int step, std::mt19937& rng) {
                       s.Add(std::uniform_int_distribution<int>(100, 149)(rng));
                       if (step % 3 == 0)
                           at.y = step % 2 ? AxisRange{90, 160} : AxisRange{95, 160};
                       else if (step % 3 == 1)
                           at.bottom = step % 2 ? 250 : 180;
                   }},
        // The oldest points dropped now and then: the same index is another
        // point. A chunk's worth come and go at once, so each column covers
        // the same indices as before.
        LearntCase{"oldest_dropped", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       std::vector<double> burst(step % 10 == 5 ? 65'536 : 1 + step % 3);
                       for (double& v : burst)
                           v = Spiky(step, rng);
                       s.AddValues(burst.data(), burst.size());
                       s.DropBefore(s.First() + s.Count() - 70'000);
                   }, 70'000},
        LearntCase{"values_scaled", [](TLineSeries& s, Columns&, int step, std::mt19937& rng) {
                       s.Add(Spiky(step, rng));
                       TChartValueList y = s.YValues();
                       y.Multiplier = step % 20 < 10 ? 1 : -0.5;
                       s.SetYValues(y);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vcl
