#include "ChartTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace vcl {
namespace {

using test::StoredChart;

class ScalingTest : public ::testing::Test, public StoredChart {};

TEST_F(ScalingTest, AfterStartVerticalRunsFromZeroToTheLargestAndHorizontalOverAllPoints)
{
    AddSamples();
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 145}));
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 24}));
}

TEST_F(ScalingTest, FollowsTheDataOnEveryChange)
{
    AddSamples();
    series.Add(1000);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 1000}));
    series.Add(0);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 1000}));
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 26}));
    series.Clear();
    series.Add(120);
    series.Add(130);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 130}));
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 1}));
}

TEST_F(ScalingTest, DegenerateCurvesGetADrawableRange)
{
    struct Case {
        const char* what;
        std::vector<double> values;
        AxisRange left, bottom;
    };
    const Case cases[] = {
        {"empty", {}, {0, 1}, {0, 1}},
        {"one point", {100}, {0, 100}, {0, 1}},
        {"all equal", {50, 50, 50}, {0, 50}, {0, 2}},
        {"largest is 0", {0, 0}, {0, 1}, {0, 1}},
        {"only below the fixed minimum", {-5}, {0, 1}, {0, 1}},
        {"partly below the fixed minimum", {-5, 20}, {0, 20}, {0, 1}},
    };
    for (const auto& c : cases) {
        series.Clear();
        for (double v : c.values)
            series.Add(v);
        EXPECT_EQ(chart.LeftRange(), c.left) << c.what;
        EXPECT_EQ(chart.BottomRange(), c.bottom) << c.what;
        EXPECT_FALSE(Render().isNull()) << c.what; // paints without dividing by zero
    }
}

TEST_F(ScalingTest, EachEndFollowsItsOwnFlagOrTheWholeAxisFlag)
{
    AddSamples();
    chart.LeftAxis.Maximum = 200;
    chart.LeftAxis.AutomaticMaximum = false;
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 200}));
    chart.LeftAxis.Minimum = 90;
    EXPECT_EQ(chart.LeftRange(), (AxisRange{90, 200}));
    chart.LeftAxis.Automatic = true; // overrides both stored limits
    EXPECT_EQ(chart.LeftRange(), (AxisRange{100, 145}));
    chart.BottomAxis.Automatic = false;
    chart.BottomAxis.AutomaticMinimum = false;
    chart.BottomAxis.Minimum = 5;
    EXPECT_EQ(chart.BottomRange(), (AxisRange{5, 24}));
}

TEST_F(ScalingTest, MultipliersScaleTheDataRange)
{
    AddSamples();
    series.XValues.Multiplier = 0.5;
    series.YValues.Multiplier = 2;
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 12}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 290}));
}

class ZoomTest : public ::testing::Test, public StoredChart {
protected:
    void SetUp() override
    {
        AddSamples();
        chart.LeftAxis.Maximum = 77; // stored but unused while the maximum is automatic
        before_ = {chart.BottomAxis, chart.LeftAxis};
    }
    std::pair<TChartAxis, TChartAxis> Axes() const { return {chart.BottomAxis, chart.LeftAxis}; }
    std::pair<TChartAxis, TChartAxis> before_;
};

TEST_F(ZoomTest, ZoomFreezesTheViewAndUndoRestoresEveryFlagAndLimit)
{
    chart.ZoomTo({4, 10}, {110, 130});
    EXPECT_TRUE(chart.Zoomed());
    EXPECT_EQ(chart.BottomRange(), (AxisRange{4, 10}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{110, 130}));

    series.Add(1000); // new points do not move a zoomed view
    EXPECT_EQ(chart.BottomRange(), (AxisRange{4, 10}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{110, 130}));

    chart.ZoomTo({5, 6}, {115, 120}); // zooming again, then scrolling, still undoes to the start
    chart.ScrollBy(1, 1);
    chart.UndoZoom();
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_EQ(Axes(), before_);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 1000})); // follows the data again
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 25}));
}

TEST_F(ZoomTest, ZoomOrdersReversedCorners)
{
    chart.ZoomTo({10, 4}, {130, 110});
    EXPECT_EQ(chart.BottomRange(), (AxisRange{4, 10}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{110, 130}));
}

TEST_F(ZoomTest, ScrollMovesBothAxesAndKeepsTheirSpans)
{
    chart.ScrollBy(3, -10);
    EXPECT_EQ(chart.BottomRange(), (AxisRange{3, 27}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{-10, 135}));
    chart.UndoZoom();
    EXPECT_EQ(Axes(), before_);
}

TEST_F(ZoomTest, UndoWithoutZoomChangesNothing)
{
    chart.UndoZoom();
    EXPECT_EQ(Axes(), before_);
    EXPECT_FALSE(chart.Zoomed());
}

// Mouse events go to the chart's widget inside a parent that counts the
// clicks reaching it, as the form's click handler would.
class ClickCounter : public QWidget {
public:
    int presses = 0, releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

class MouseTest : public ::testing::Test, public StoredChart {
protected:
    void SetUp() override
    {
        AddSamples();
        form.resize(420, 300);
        chart.Widget()->setParent(&form);
        chart.Widget()->setGeometry(8, 48, 400, 250);
        form.show();
        before_ = {chart.BottomAxis, chart.LeftAxis};
    }

    static void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    void Drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        QWidget* w = chart.Widget();
        Send(w, QEvent::MouseButtonPress, from, button, button);
        Send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        Send(w, QEvent::MouseMove, to, Qt::NoButton, button);
        Send(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    // Axis values at a widget pixel, as the chart maps them before any zoom.
    double XAt(int px) const
    {
        const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
        const AxisRange r = chart.BottomRange();
        return r.Min + (px - plot.left()) * (r.Max - r.Min) / (plot.right() - plot.left());
    }
    double YAt(int py) const
    {
        const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
        const AxisRange r = chart.LeftRange();
        return r.Min + (plot.bottom() - py) * (r.Max - r.Min) / (plot.bottom() - plot.top());
    }

    ClickCounter form;
    std::pair<TChartAxis, TChartAxis> before_;
};

TEST_F(MouseTest, LeftDragTowardsLowerRightZoomsIntoTheRectangle)
{
    const double x0 = XAt(100), x1 = XAt(300), y0 = YAt(180), y1 = YAt(60);
    Drag(Qt::LeftButton, {100, 60}, {300, 180});
    ASSERT_TRUE(chart.Zoomed());
    EXPECT_NEAR(chart.BottomRange().Min, x0, 1e-9);
    EXPECT_NEAR(chart.BottomRange().Max, x1, 1e-9);
    EXPECT_NEAR(chart.LeftRange().Min, y0, 1e-9);
    EXPECT_NEAR(chart.LeftRange().Max, y1, 1e-9);
}

TEST_F(MouseTest, LeftDragTowardsUpperLeftUndoesTheZoom)
{
    Drag(Qt::LeftButton, {100, 60}, {300, 180});
    Drag(Qt::LeftButton, {100, 60}, {300, 180});
    Drag(Qt::LeftButton, {300, 180}, {250, 100});
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_EQ(std::make_pair(chart.BottomAxis, chart.LeftAxis), before_);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 145}));
}

TEST_F(MouseTest, RightDragScrollsTheDataAlongWithTheMouse)
{
    const double dx = XAt(240) - XAt(200), dy = YAt(130) - YAt(100);
    Drag(Qt::RightButton, {200, 100}, {240, 130});
    ASSERT_TRUE(chart.Zoomed());
    EXPECT_NEAR(chart.BottomRange().Min, 0 - dx, 1e-9);
    EXPECT_NEAR(chart.BottomRange().Max, 24 - dx, 1e-9);
    EXPECT_NEAR(chart.LeftRange().Min, 0 - dy, 1e-9);
    EXPECT_NEAR(chart.LeftRange().Max, 145 - dy, 1e-9);
}

TEST_F(MouseTest, ClicksAndSmallDragsStayWithTheChart)
{
    for (auto button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        Send(chart.Widget(), QEvent::MouseButtonPress, {50, 50}, button, button);
        Send(chart.Widget(), QEvent::MouseButtonRelease, {50, 50}, button, Qt::NoButton);
    }
    Drag(Qt::LeftButton, {50, 50}, {52, 60}); // too narrow to be a zoom
    EXPECT_EQ(form.presses, 0);
    EXPECT_EQ(form.releases, 0);
    EXPECT_FALSE(chart.Zoomed());

    // The same click on a plain child does reach the parent.
    QWidget plain(&form);
    Send(&plain, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(form.presses, 1);
}

TEST_F(MouseTest, WidgetShowsThePaintedChartAndTheRubberBandWhileDragging)
{
    const QImage painted = Render();
    const QImage shown = chart.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, painted);

    QWidget* w = chart.Widget();
    Send(w, QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, {300, 180}, Qt::NoButton, Qt::LeftButton);
    const QImage dragging = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(dragging.pixel(200, 120), painted.pixel(200, 120)); // tinted inside the band
    EXPECT_EQ(dragging.pixel(200, 40), painted.pixel(200, 40)); // nothing outside it
    Send(w, QEvent::MouseButtonRelease, {300, 180}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(chart.Zoomed());
}

// Counts paint events reaching a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

class RepaintTest : public ::testing::Test, public StoredChart {};

TEST_F(RepaintTest, ChangesMarkTheChartAndShareOnePaint)
{
    chart.Widget()->show();
    QApplication::processEvents();
    PaintCounter counter;
    chart.Widget()->installEventFilter(&counter);

    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0); // nothing changed, nothing painted

    series.Clear();
    AddSamples();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);

    series.Add(116);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 2);
}

} // namespace
} // namespace vcl
