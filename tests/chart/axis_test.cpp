#include "platform/chart/AxisScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vcl::chart {
namespace {

TEST(TickStepTest, SmallestReadableStepThatIsFarEnoughApart)
{
    struct Case {
        double span, length, minSpacing, want;
    };
    const Case cases[] = {
        {145, 170, 20, 20},       // 17 units would do: the next readable step is 20
        {24, 370, 30, 2},         // 1.95 -> 2
        {24, 370, 15, 1},         // 0.97 -> 1
        {100, 100, 50, 50},       // exactly 50 is enough
        {1e7, 370, 40, 2e6},      // 1.08e6 -> 2e6
        {0.3, 300, 30, 0.05},     // 0.03 -> 0.05
        {1, 1000, 30, 0.05},      // 0.03 -> 0.05
        {7e-9, 200, 20, 1e-9},    // 7e-10 -> 1e-9
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TickStep(c.span, c.length, c.minSpacing), c.want) << c.span << " over " << c.length;
}

TEST(TickStepTest, UnusableInputStillGivesAStep)
{
    EXPECT_EQ(TickStep(0, 100, 20), 1);
    EXPECT_EQ(TickStep(-std::numeric_limits<double>::infinity(), 100, 20), 1);
    EXPECT_EQ(TickStep(std::nan(""), 100, 20), 1);
    EXPECT_GT(TickStep(10, 0, 20), 0); // no room at all
}

TEST(TicksTest, MultiplesOfTheStepInsideTheRange)
{
    EXPECT_EQ(Ticks({0, 145}, 20), (std::vector<double>{0, 20, 40, 60, 80, 100, 120, 140}));
    EXPECT_EQ(Ticks({-7, 7}, 5), (std::vector<double>{-5, 0, 5}));
    EXPECT_EQ(Ticks({3, 4}, 5), std::vector<double>{});
    // Ends that are multiples up to rounding still count.
    const auto t = Ticks({0.1, 0.3}, 0.1);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_NEAR(t.back(), 0.3, 1e-12);
}

TEST(TicksTest, StepBelowTheValuesPrecisionStopsInsteadOfRepeating)
{
    const auto t = Ticks({1e17, 1e17 + 64}, 1);
    ASSERT_FALSE(t.empty());
    EXPECT_LE(t.size(), 500u);
    for (std::size_t i = 1; i < t.size(); ++i)
        EXPECT_GT(t[i], t[i - 1]);
}

TEST(TickLabelTest, DecimalsFollowTheStep)
{
    EXPECT_EQ(TickLabel(140, 20), "140");
    EXPECT_EQ(TickLabel(2.5, 0.5), "2.5");
    EXPECT_EQ(TickLabel(0.05, 0.05), "0.05");
    EXPECT_EQ(TickLabel(-3, 1), "-3");
    EXPECT_EQ(TickLabel(-1e-17, 0.1), "0.0"); // no negative zero from rounding
    EXPECT_EQ(TickLabel(2e6, 1e6), "2000000");
}

TEST(DrawableTest, EmptyInvertedAndNonFiniteRangesGetASpan)
{
    struct Case {
        AxisRange in, want;
    };
    const Case cases[] = {
        {{0, 145}, {0, 145}},     // normal: untouched, no margins
        {{0, 0}, {0, 1}},         // one point at 0, or an empty curve
        {{100, 100}, {100, 101}}, // all values equal
        {{0, -5}, {0, 1}},        // every value below the fixed minimum 0
        {{-3, -3}, {-3, -2}},
        {{std::nan(""), 5}, {0, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Drawable(c.in), c.want) << c.in.Min << ".." << c.in.Max;
    }
    // A huge magnitude: one unit would vanish in rounding, the span must not.
    const AxisRange big = Drawable({1e20, 1e20});
    EXPECT_GT(big.Max, big.Min);
    const AxisRange inf = Drawable({0, std::numeric_limits<double>::infinity()});
    EXPECT_TRUE(std::isfinite(inf.Max - inf.Min));
}

// Values up to the largest double are drawn on the chart: the range reaches
// them, and its step, ticks, labels and pixels stay finite, however far
// apart its ends are.
TEST(DrawableTest, TheLargestDoublesAreOnTheAxis)
{
    constexpr double Max = std::numeric_limits<double>::max(); // 1.7976931348623157e308
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct Case {
        AxisRange data;
        AxisRange shown; // at least this much of it
    };
    const Case cases[] = {
        {{0, Max}, {0, Max}},
        {{-Max, 0}, {-Max, 0}},
        {{-Max, Max}, {-Max, Max}}, // Max - Min is no double
        {{1e308, 1e308}, {1e308, 1e308}},
        {{Max, Max}, {Max, Max}}, // one value at the top: the sliver goes below it
        {{-Max, -Max}, {-Max, -Max}},
        {{-Inf, Inf}, {-Max, Max}}, // infinities are pinned to the largest finite values
        {{5, 1e300}, {5, 1e300}},   // once the top of the axis
    };
    constexpr int Bottom = 400, Top = 10;
    constexpr double Spacing = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.data.Min << ".." << c.data.Max);
        const AxisRange r = Drawable(c.data);
        ASSERT_TRUE(std::isfinite(r.Min) && std::isfinite(r.Max));
        EXPECT_LE(r.Min, c.shown.Min);
        EXPECT_GE(r.Max, c.shown.Max);
        EXPECT_LT(r.Min, r.Max);

        const double step = TickStep(r.Max - r.Min, Bottom - Top, Spacing);
        ASSERT_TRUE(std::isfinite(step) && step > 0) << step;
        const auto ticks = Ticks(r, step);
        ASSERT_GE(ticks.size(), 2u);
        const AxisMap y(r, Bottom, Top);
        EXPECT_EQ(y(r.Min), Bottom);
        EXPECT_EQ(y(r.Max), Top);
        EXPECT_GE(y(c.shown.Max), Top);
        EXPECT_LE(y(c.shown.Min), Bottom); // the data on the plot, not pinned off it
        EXPECT_TRUE(std::isfinite(y.Scale()) && y.Scale() < 0);
        EXPECT_DOUBLE_EQ(y.ValueAt(Top), r.Max);
        EXPECT_DOUBLE_EQ(y.ValueAt(Bottom), r.Min);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_LE(y(ticks[i]), Bottom);
            EXPECT_GE(y(ticks[i]), Top);
            if (i > 0) {
                EXPECT_GE(y(ticks[i - 1]) - y(ticks[i]), Spacing - 1) << "ticks too close";
            }
            const String label = TickLabel(ticks[i], step);
            EXPECT_EQ(label.find_first_of("ni"), String::npos) << label; // neither inf nor nan
        }
    }
}

TEST(AxisMapTest, EndsLandOnTheGivenPixelsAndFarValuesArePinned)
{
    const AxisMap up({0, 145}, 200, 30); // a vertical axis: larger values higher up
    EXPECT_EQ(up(0), 200);
    EXPECT_EQ(up(145), 30);
    EXPECT_EQ(up(72.5), 115);
    EXPECT_LT(up(1e300), -1000000);
    EXPECT_GT(up(-1e300), 1000000);
    EXPECT_EQ(up(std::nan("")), up(1e300)); // pinned off the plot, never an undefined conversion
    const AxisMap across({0, 24}, 40, 391);
    for (int i = 0; i <= 24; ++i)
        EXPECT_NEAR(across.ValueAt(across(i)), i, 0.5 / across.Scale());
}

} // namespace
} // namespace vcl::chart
