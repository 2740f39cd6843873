// A logarithmic vertical axis: its ticks and labels, the logarithms a
// series keeps while it is on, the curve drawn as the curve of those
// logarithms (a value not above 0 a gap), and the chart's ranges, zoom and
// words in values.
#include "ChartTestSupport.h"

#include "platform/chart/AxisScale.h"
#include "platform/chart/CurvePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vcl {
namespace {

using chart::AxisMap;
using chart::LogTick;
using chart::LogTicks;
using test::Difference;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> Labels(const std::vector<LogTick>& ticks)
{
    std::vector<std::string> out;
    for (const LogTick& t : ticks)
        out.push_back(t.label);
    return out;
}

struct TicksCase {
    const char* name;
    AxisRange decades;
    double length;
    std::vector<std::string> labels;
};

void PrintTo(const TicksCase& c, std::ostream* os) { *os << c.name; }

class LogTicksTest : public ::testing::TestWithParam<TicksCase> {};

TEST_P(LogTicksTest, LabelsReadablePlacesForTheSpan)
{
    const TicksCase& c = GetParam();
    EXPECT_EQ(Labels(LogTicks(c.decades, c.length, 20)), c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, LogTicksTest,
    ::testing::Values(
        TicksCase{"decades", {0, 6}, 200, {"1", "10", "100", "1000", "10000", "100000", "1e6"}},
        TicksCase{"one_two_five_with_room", {-2, 1}, 400, {"0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5",
                                                          "10"}},
        TicksCase{"every_fifth_decade_when_crowded", {-12, 12}, 120, {"1e-10", "1e-5", "1", "100000", "1e10"}},
        TicksCase{"within_a_decade_steps_of_values", {std::log10(2.0), std::log10(5.0)}, 200,
                  {"2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0"}},
        TicksCase{"an_empty_span_gets_none", {3, 3}, 200, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Over random spans and heights: inside the range, ascending, never closer
// than asked, each label the value at its place, and at least two ticks
// where two fit.
TEST(LogTicksProperty, EveryTickIsInRangeApartAndLabelledWithItsValue)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> at(-30, 30), width(0.05, 40), length(60, 1200);
    for (int round = 0; round < 2'000; ++round) {
        const double lo = at(rng), span = width(rng), pixels = length(rng);
        const AxisRange decades{lo, lo + span};
        const std::vector<LogTick> ticks = LogTicks(decades, pixels, 20);
        SCOPED_TRACE(std::to_string(lo) + " + " + std::to_string(span) + " on " + std::to_string(pixels));
        EXPECT_GE(ticks.size(), 1u);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].at, decades.Min);
            EXPECT_LE(ticks[i].at, decades.Max);
            if (i > 0) {
                EXPECT_GE((ticks[i].at - ticks[i - 1].at) * pixels / span, 20 - 1e-6);
            }
            const double value = std::strtod(ticks[i].label.c_str(), nullptr);
            EXPECT_NEAR(std::log10(value), ticks[i].at, 1e-9) << ticks[i].label;
        }
    }
}

// The logarithms a series keeps are those of its values times the
// multiplier, NaN where a value is not above 0, in the same places, however
// the points came, went or were rescaled.
TEST(LogarithmsKept, AreThoseOfTheValuesThroughAppendsDropsAndRescaling)
{
    TLineSeries s(nullptr);
    const auto expectMirrored = [&](const char* when) {
        SCOPED_TRACE(when);
        const ValueStore& logs = s.Drawn();
        ASSERT_EQ(logs.Count(), s.Count());
        ASSERT_EQ(logs.First(), s.First());
        EXPECT_EQ(s.DrawnMultiplier(), 1);
        for (std::size_t i = 0; i < s.Count(); ++i) {
            const double v = s.YValue(i);
            const double want = v > 0 ? std::log10(v) : nan;
            if (std::isnan(want))
                ASSERT_TRUE(std::isnan(logs[i])) << i;
            else
                ASSERT_EQ(logs[i], want) << i;
        }
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-5, 5);
    const auto some = [&](std::size_t n) {
        std::vector<double> ys;
        for (std::size_t i = 0; i < n; ++i) {
            const auto pick = rng() % 10;
            ys.push_back(pick == 0 ? 0 : pick == 1 ? -std::pow(10, exponent(rng)) : pick == 2 ? nan
                                                                                               : std::pow(10, exponent(rng)));
        }
        return ys;
    };
    std::vector<double> ys = some(3'000);
    s.AddValues(ys.data(), ys.size());
    EXPECT_FALSE(s.Logarithmic());
    EXPECT_EQ(&s.Drawn(), &s.YStore());
    s.SetLogarithmic(true);
    expectMirrored("turned on");
    ys = some(2'500); // past a batch of the copy
    s.AddValues(ys.data(), ys.size());
    s.Add(0);
    s.Add(1e300);
    expectMirrored("appended");
    s.DropBefore(4'100);
    expectMirrored("dropped");
    s.SetYValues({"Y", -1e-3, TChartListOrder::loNone});
    expectMirrored("rescaled, the negative values now above 0");
    s.Clear();
    s.StartAt(70);
    s.Add(5);
    expectMirrored("cleared and started later");
    s.SetLogarithmic(false);
    EXPECT_EQ(&s.Drawn(), &s.YStore());
    EXPECT_EQ(s.DrawnMultiplier(), -1e-3);
}

// The curve on a logarithmic axis is exactly the curve of the logarithms on
// a straight one: shape for shape, over the same pixel mapping, a value not
// above 0 breaking the line as a NaN does; with and without a memo.
TEST(LogarithmicCurve, IsTheCurveOfTheLogarithms)
{
    TLineSeries onLog(nullptr), ofLogs(nullptr);
    onLog.SetLogarithmic(true);
    std::mt19937_64 rng(5);
    std::normal_distribution<double> step(0, 0.05);
    double e = 0;
    std::vector<double> values, logs;
    for (int i = 0; i < 60'000; ++i) {
        e += step(rng);
        const auto pick = rng() % 400;
        const double v = pick == 0 ? 0 : pick == 1 ? -5 : pick == 2 ? nan : std::pow(10, e);
        values.push_back(v);
        logs.push_back(v > 0 ? std::log10(v) : nan);
    }
    onLog.AddValues(values.data(), values.size());
    ofLogs.AddValues(logs.data(), logs.size());
    const double n = static_cast<double>(values.size());
    const MinMax all = ofLogs.YStore().Range(0, ofLogs.Count());
    struct View {
        const char* name;
        AxisRange x, y;
    };
    const View views[] = {
        {"everything", {0, n - 1}, {all.min, all.max}},
        {"zoomed", {n * 0.4, n * 0.43}, {all.min, all.max}},
        {"clipped_both_ways", {0, n - 1}, {(all.min + all.max) / 2 - 0.2, (all.min + all.max) / 2 + 0.2}},
        {"a_few_points_a_column", {n * 0.5, n * 0.5 + 700}, {all.min, all.max}},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        const AxisMap x(v.x, 40, 399), y(v.y, 250, 10);
        for (const auto mode : {chart::PathMode::Decimated, chart::PathMode::EveryPoint}) {
            chart::CurveShapes a, b;
            chart::BuildCurvePath(onLog, x, y, 40, 399, mode, a);
            chart::BuildCurvePath(ofLogs, x, y, 40, 399, mode, b);
            EXPECT_EQ(a, b);
            EXPECT_GT(a.lines.size() + a.spans.size(), 50u);
        }
        chart::ColumnMemo memo;
        chart::CurveShapes learnt, fresh;
        chart::BuildCurvePath(onLog, x, y, 40, 399, chart::PathMode::Decimated, learnt, &memo);
        chart::BuildCurvePath(onLog, x, y, 40, 399, chart::PathMode::Decimated, learnt, &memo);
        chart::BuildCurvePath(ofLogs, x, y, 40, 399, chart::PathMode::Decimated, fresh);
        EXPECT_EQ(learnt, fresh);
    }
}

class LogAxisTest : public ::testing::Test, public test::StoredChart {
protected:
    void SetLog(double min = 0, double max = 0)
    {
        TChartAxis left;
        left.Automatic = false;
        left.AutomaticMinimum = !(min != 0);
        left.AutomaticMaximum = !(max != 0);
        left.Minimum = min;
        left.Maximum = max;
        left.Logarithmic = true;
        chart.SetLeftAxis(left);
    }
    static bool IsRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }
};

// Pixels: decimated as every point, and nothing drawn across a value not
// above 0 between two far-apart points.
TEST_F(LogAxisTest, ValuesNotAbove0BreakTheCurve)
{
    const std::vector<double> ys{1, 10, 100, 0, 1000, 10000, -3, 100000};
    series.AddValues(ys.data(), ys.size());
    SetLog();
    const QImage drawn = Render();
    EXPECT_EQ(Difference(drawn, Render(TChart::TDrawMode::EveryPoint)), "");
    const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
    const AxisMap x({0, 7}, plot.left(), plot.right());
    const auto redIn = [&](int from, int to) {
        int red = 0;
        for (int px = from; px <= to; ++px)
            for (int py = plot.top(); py <= plot.bottom(); ++py)
                red += IsRed(drawn.pixel(px, py));
        return red;
    };
    EXPECT_GT(redIn(x(0) + 2, x(2) - 2), 20);  // 1 to 100, joined
    EXPECT_EQ(redIn(x(2) + 2, x(4) - 2), 0);   // 100, 0, 1000: broken
    EXPECT_EQ(redIn(x(5) + 2, x(7) - 2), 0);   // 10000, -3, 100000: broken
    EXPECT_EQ(chart.LeftRange().Min, 1);       // the ends are those of the values drawn
    EXPECT_DOUBLE_EQ(chart.LeftRange().Max, 100000);
}

// Fixed ends are values: one not above 0 comes from the data; a zoom and
// a scroll keep the axis logarithmic, a scroll moving it by decades; the
// description says so, in values.
TEST_F(LogAxisTest, RangesZoomAndWordsAreInValues)
{
    const std::vector<double> ys{0.5, 3, 40, 700};
    series.AddValues(ys.data(), ys.size());
    SetLog(10, 1000);
    EXPECT_DOUBLE_EQ(chart.LeftRange().Min, 10);
    EXPECT_DOUBLE_EQ(chart.LeftRange().Max, 1000);
    SetLog(-5, 1000); // no place for -5: the lowest value drawn
    EXPECT_DOUBLE_EQ(chart.LeftRange().Min, 0.5);
    EXPECT_NE(chart.AccessibleDescription().find("vertical axis from 0.5 to 1000, logarithmic"), std::string::npos)
        << chart.AccessibleDescription();
    chart.ScrollBy(0, 1);
    EXPECT_TRUE(chart.LeftAxis().Logarithmic);
    EXPECT_NEAR(chart.LeftRange().Min, 5, 1e-12);
    EXPECT_NEAR(chart.LeftRange().Max, 10000, 1e-9);
    chart.UndoZoom();
    const QRect bounds(0, 0, 400, 250);
    const QRect plot = chart.PlotRect(bounds);
    chart.ZoomToPixels(bounds, 1, QRect(QPoint(plot.left(), plot.top()), QPoint(plot.right(), plot.center().y())));
    EXPECT_TRUE(chart.LeftAxis().Logarithmic);
    // Halfway up in decades, not in values (500); to a pixel, 4 % here.
    const double middle = std::sqrt(0.5 * 1000);
    EXPECT_NEAR(chart.LeftRange().Min / middle, 1, 0.05);
    EXPECT_NEAR(chart.LeftRange().Max / 1000, 1, 0.05);
}

// A zoom fixes the ends, not what the values are shown as: times stay
// times and logarithms stay logarithms; undone, all is as it was.
TEST_F(LogAxisTest, AZoomKeepsTimesAndLogarithms)
{
    series.Add(1);
    series.Add(2);
    SetLog();
    TChartAxis bottom = chart.BottomAxis();
    bottom.DateTime = true;
    chart.SetBottomAxis(bottom);
    const TChart::TView before = chart.View();
    chart.ZoomTo({0, 0.5}, {1, 1.5});
    EXPECT_TRUE(chart.BottomAxis().DateTime);
    EXPECT_TRUE(chart.LeftAxis().Logarithmic);
    chart.UndoZoom();
    EXPECT_EQ(chart.View(), before);
}

} // namespace
} // namespace vcl
