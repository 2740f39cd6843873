// The chart's view alone: its ranges worked out from curves on the stack,
// and zoom, scroll and undo as changes of a value.
#include "platform/chart/ChartView.h"
#include "platform/series/Series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vcl {
namespace {

// Curves with X their index, each made from its values.
struct Curves {
    // Each value's X is its position in the inner list, and a NaN still takes up a position, so
    // the points after it keep their X.
    explicit Curves(std::initializer_list<std::vector<double>> values)
    {
        for (const auto& ys : values) {
            owned.push_back(std::make_unique<TLineSeries>(nullptr));
            owned.back()->AddValues(ys.data(), ys.size());
            list.push_back(owned.back().get());
        }
    }
    // Owns the curves for as long as the struct lives. The raw pointers in list stay valid when
    // this vector grows, because the series themselves sit on the heap.
    std::vector<std::unique_ptr<TLineSeries>> owned;
    std::vector<TChartSeries*> list;
};

// Switches off the overall automatic flag and both per-end flags, so that neither end is taken
// from the data.
TChartAxis Fixed(double min, double max)
{
    TChartAxis a;
    a.Automatic = a.AutomaticMinimum = a.AutomaticMaximum = false;
    a.Minimum = min;
    a.Maximum = max;
    return a;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ChartView, RangesFromTheSettingsAndTheShownCurves)
{
    // The expected ranges follow from two curves: the first spans X 0 to 5 and Y 1 to 20, the
    // second X 0 to 3 and Y -4 to 11. Together they give {0, 5} and {-4, 20}; hiding the first
    // leaves {0, 3} and {-4, 11}.
    struct Case {
        const char* name;
        std::function<void(TChartView&, Curves&)> set;
        AxisRange bottom, left;
    };
    const auto view = [](auto f) { return std::function<void(TChartView&, Curves&)>(f); };
    const Case cases[] = {
        {"everything from the data", view([](TChartView&, Curves&) {}), {0, 5}, {-4, 20}},
        {"the samples' axis: from the fixed 0 up to the highest",
         view([](TChartView& v, Curves&) {
             v.Left.Automatic = v.Left.AutomaticMinimum = false;
         }),
         {0, 5}, {0, 20}},
        {"a fixed minimum giving way to data below it",
         view([](TChartView& v, Curves&) {
             v.Left.Automatic = v.Left.AutomaticMinimum = false;
             v.Left.ExtendBelowMinimum = true;
         }),
         {0, 5}, {-4, 20}},
        {"both ends fixed", view([](TChartView& v, Curves&) { v.Left = Fixed(1, 2); }), {0, 5}, {1, 2}},
        {"the newest 2 points: the latest start among the curves",
         view([](TChartView& v, Curves&) { v.Bottom.LastPoints = 2; }), {4, 5}, {-4, 20}},
        {"the newest 2 points, the vertical axis fitting them",
         view([](TChartView& v, Curves&) {
             // The newest two points start at X 4 on the first curve and at X 2 on the second; the
             // later start wins, giving 4 to 5. Only the first curve has points there, 5 and 6, so
             // the fitted vertical axis is {5, 6}.
             v.Bottom.LastPoints = 2;
             v.Left.FitShown = true;
         }),
         {4, 5}, {5, 6}},
        {"the newest 1.5 units of X", view([](TChartView& v, Curves&) { v.Bottom.LastSpan = 1.5; }), {3.5, 5},
         {-4, 20}},
        {"a hidden curve leaves the axes to the others",
         view([](TChartView&, Curves& c) { c.list[0]->SetVisible(false); }), {0, 3}, {-4, 11}},
        {"nothing shown: both axes sit at 0 and are widened",
         view([](TChartView&, Curves& c) {
             // With no curve left to measure, each range would be 0 to 0, which has no width to
             // draw over, so the upper end becomes 1.
             c.list[0]->SetVisible(false);
             c.list[1]->SetVisible(false);
         }),
         {0, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since a case may hide curves and that must not carry over into
        // the next.
        Curves curves{{1, 20, 3, NaN, 5, 6}, {-4, 7, 11, 5}};
        TChartView v;
        c.set(v, curves);
        EXPECT_EQ(v.BottomRange(curves.list), c.bottom);
        EXPECT_EQ(v.LeftRange(curves.list), c.left);
    }
}

TEST(ChartView, ALogarithmicAxisIsDrawnInLogarithmsAndSaidInValues)
{
    // 0.1 and 1000 become -1 and 3 as decimal logarithms. -5 and 0 have none, so they must not
    // affect the range.
    Curves curves{{0.1, 1000, -5, 0}};
    curves.list[0]->SetLogarithmic(true);
    TChartView v;
    v.Left.Logarithmic = true;
    EXPECT_EQ(v.DrawnLeftRange(curves.list), (AxisRange{-1, 3}));
    EXPECT_NEAR(v.LeftRange(curves.list).Min, 0.1, 1e-15);
    EXPECT_NEAR(v.LeftRange(curves.list).Max, 1000, 1e-12);
    v.Left = Fixed(-3, 100); // an end not above 0 comes from the data
    // Fixed returns a fresh axis, so the logarithmic flag has to be set again after the
    // assignment.
    v.Left.Logarithmic = true;
    EXPECT_EQ(v.DrawnLeftRange(curves.list), (AxisRange{-1, 2}));
}

TEST(ChartView, AZoomFixesBothAxesKeepsWhatTheyShowAndItsUndoRestoresTheViewExactly)
{
    Curves curves{{1, 2, 3, 4}};
    TChartView v;
    v.Bottom.DateTime = true;
    v.Bottom.LastPoints = 3;
    v.Left.FitShown = true;
    // A copy of the whole value, so the comparison after Undo covers the settings a zoom
    // overrides, such as LastPoints, as well as the ranges.
    const TChartView before = v;
    EXPECT_FALSE(v.Undo()); // nothing to undo
    EXPECT_EQ(v, before);

    v.ZoomTo({2, 1}, {0, 10}); // ends in either order
    EXPECT_TRUE(v.Zoomed());
    EXPECT_EQ(v.BottomRange(curves.list), (AxisRange{1, 2}));
    EXPECT_EQ(v.LeftRange(curves.list), (AxisRange{0, 10}));
    EXPECT_TRUE(v.Bottom.DateTime);
    EXPECT_EQ(v.Bottom.LastPoints, 0u); // a zoom holds the view still
    // The amounts are in axis units and move both ends alike, keeping the width: {1, 2} becomes
    // {1.5, 2.5} and {0, 10} becomes {-1, 9}.
    v.ScrollBy(curves.list, 0.5, -1);
    EXPECT_EQ(v.BottomRange(curves.list), (AxisRange{1.5, 2.5}));
    EXPECT_EQ(v.LeftRange(curves.list), (AxisRange{-1, 9}));

    EXPECT_TRUE(v.Undo()); // past both, to the view before the first
    EXPECT_EQ(v, before);
}

TEST(ChartView, OnALogarithmicAxisAScrollMovesByDecades)
{
    Curves curves{{1, 10, 100}};
    curves.list[0]->SetLogarithmic(true);
    TChartView v;
    v.Left.Logarithmic = true;
    // The shift is added to the logarithms: 1 to 100 is 0 to 2, moved by 1 it is 1 to 3, which
    // reads back as 10 to 1000.
    v.ScrollBy(curves.list, 0, 1);
    EXPECT_TRUE(v.Left.Logarithmic);
    EXPECT_NEAR(v.LeftRange(curves.list).Min, 10, 1e-12);
    EXPECT_NEAR(v.LeftRange(curves.list).Max, 1000, 1e-9);
}

} // namespace
} // namespace vcl
