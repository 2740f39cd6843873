// Mouse gestures in the chart end cleanly however they are interrupted: the
// view is exactly what it was before the gesture, no rubber band is left, and
// the next click and drag behave as on a chart that was never interrupted.
#include "ChartTestSupport.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace vcl {
namespace {

using test::ShownChart;

struct Gesture {
    const char* name;
    bool zoomedFirst; // the gesture starts from a zoomed view
    Qt::MouseButton button;
    QPoint from, to;
};

const Gesture Gestures[] = {
    {"Zoom", false, Qt::LeftButton, {100, 60}, {300, 180}},
    {"Undo", true, Qt::LeftButton, {300, 180}, {250, 100}},
    {"Scroll", false, Qt::RightButton, {200, 100}, {240, 130}},
    {"ScrollWhileZoomed", true, Qt::RightButton, {200, 100}, {240, 130}},
};

void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

// Brings the chart into the state a first zoom leaves.
void ZoomFirst(ShownChart& c) { c.Drag(Qt::LeftButton, {120, 80}, {280, 200}); }

// What ends a gesture before its button comes up at the chart. `other` keeps
// any window the interruption opens until the test is done with it. Only
// where the focus moving away is the interruption does the window have it
// at first: otherwise losing it would end the gesture whatever else happens.
struct Interruption {
    const char* name;
    bool focused;
    void (*interrupt)(ShownChart& c, Qt::MouseButton held, std::unique_ptr<QWidget>& other);
};

const Interruption Interruptions[] = {
    // Another window takes the pointer (a popup, a grab): the chart is left.
    {"PointerTaken", false,
     [](ShownChart& c, Qt::MouseButton, std::unique_ptr<QWidget>&) {
         QEvent leave(QEvent::Leave);
         QApplication::sendEvent(c.chart.Widget(), &leave);
     }},
    // The release goes elsewhere; the chart only sees the button up at its next press.
    {"ReleaseElsewhere", false,
     [](ShownChart& c, Qt::MouseButton held, std::unique_ptr<QWidget>&) {
         ShownChart::Send(&c.form, QEvent::MouseButtonRelease, {5, 5}, held, Qt::NoButton);
         ShownChart::Send(c.chart.Widget(), QEvent::MouseButtonPress, {150, 100}, Qt::MiddleButton,
                          Qt::MiddleButton);
         ShownChart::Send(c.chart.Widget(), QEvent::MouseButtonRelease, {150, 100}, Qt::MiddleButton,
                          Qt::NoButton);
     }},
    {"FocusToAnotherWindow", true,
     [](ShownChart&, Qt::MouseButton, std::unique_ptr<QWidget>& other) {
         other = std::make_unique<QWidget>();
         other->show();
         QApplication::setActiveWindow(other.get());
         QApplication::processEvents();
     }},
    {"WindowHidden", false,
     [](ShownChart& c, Qt::MouseButton, std::unique_ptr<QWidget>&) {
         c.form.hide();
         QApplication::processEvents();
     }},
    {"WindowMinimized", false,
     [](ShownChart& c, Qt::MouseButton, std::unique_ptr<QWidget>&) {
         c.form.showMinimized();
         QApplication::processEvents();
     }},
    {"ModalBoxOpens", false,
     [](ShownChart& c, Qt::MouseButton, std::unique_ptr<QWidget>& other) {
         auto box = std::make_unique<QDialog>(&c.form);
         box->setModal(true);
         box->show();
         QApplication::processEvents();
         other = std::move(box);
     }},
};

void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

using Case = std::tuple<Gesture, Interruption>;

class InterruptedGestureTest : public ::testing::TestWithParam<Case>, public ShownChart {
protected:
    void SetUp() override
    {
        elsewhere_.show();
        QApplication::processEvents();
        QApplication::setActiveWindow(interruption().focused ? static_cast<QWidget*>(&form) : &elsewhere_);
        QApplication::processEvents();
        ASSERT_EQ(form.isActiveWindow(), interruption().focused);
        if (gesture().zoomedFirst)
            ZoomFirst(*this);
        before_ = chart.View();
    }

    const Gesture& gesture() const { return std::get<0>(GetParam()); }
    const Interruption& interruption() const { return std::get<1>(GetParam()); }

    // Arrives, showing the readout, then presses and drags without
    // releasing; the gesture is visibly under way, the readout gone.
    void Begin()
    {
        const Gesture& g = gesture();
        Send(chart.Widget(), QEvent::MouseMove, g.from, Qt::NoButton, Qt::NoButton);
        ASSERT_NE(Shown(), Render()); // the readout shows
        Send(chart.Widget(), QEvent::MouseButtonPress, g.from, g.button, g.button);
        Send(chart.Widget(), QEvent::MouseMove, (g.from + g.to) / 2, Qt::NoButton, g.button);
        Send(chart.Widget(), QEvent::MouseMove, g.to, Qt::NoButton, g.button);
        if (g.button == Qt::RightButton)
            ASSERT_NE(chart.View(), before_); // scrolling moves the view as the mouse goes
        else
            ASSERT_NE(Shown(), Render()); // the rubber band shows
        ASSERT_FALSE(chart.ReadoutAt());
    }

    // Whatever the interruption opened goes away and the window is back.
    void Resume()
    {
        other_.reset();
        form.showNormal();
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
    }

    TChart::TView before_;
    QWidget elsewhere_; // has the focus while the gesture begins, unless losing it is the interruption
    std::unique_ptr<QWidget> other_;
};

TEST_P(InterruptedGestureTest, LeavesTheViewAsBeforeAndTheNextClickAndDragWorkAsUsual)
{
    Begin();
    interruption().interrupt(*this, gesture().button, other_);
    EXPECT_EQ(chart.View(), before_);
    Resume();
    EXPECT_EQ(Shown(), Render()); // no rubber band nor readout left behind

    // The button coming up late, then plain clicks, change nothing.
    Send(chart.Widget(), QEvent::MouseButtonRelease, gesture().to, gesture().button, Qt::NoButton);
    Click(Qt::LeftButton, {150, 100});
    Click(Qt::RightButton, {150, 100});
    EXPECT_EQ(chart.View(), before_);

    // The next drag zooms exactly as on a chart that never saw the gesture.
    ShownChart untouched;
    if (gesture().zoomedFirst)
        ZoomFirst(untouched);
    ASSERT_EQ(untouched.chart.View(), before_);
    Drag(Qt::LeftButton, {100, 60}, {300, 180});
    untouched.Drag(Qt::LeftButton, {100, 60}, {300, 180});
    EXPECT_NE(chart.View(), before_);
    EXPECT_EQ(chart.View(), untouched.chart.View());
}

INSTANTIATE_TEST_SUITE_P(EveryGestureAndInterruption, InterruptedGestureTest,
                         ::testing::Combine(::testing::ValuesIn(Gestures), ::testing::ValuesIn(Interruptions)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Pixels where two pictures differ, as one bounding rectangle.
QRect Difference(const QImage& a, const QImage& b)
{
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

struct BandCase {
    const char* name;
    QPoint from, to;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class RubberBandTest : public ::testing::TestWithParam<BandCase>, public ShownChart {};

// The band shows the part of the dragged rectangle inside the plot, and the
// zoom is to exactly that part, wherever the button comes up.
TEST_P(RubberBandTest, ZoomIsToTheRectangleTheBandShowed)
{
    const BandCase& c = GetParam();
    const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
    const QRect expected = QRect(c.from, c.to).normalized() & plot;

    Send(chart.Widget(), QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
    Send(chart.Widget(), QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
    const QRect band = Difference(Shown(), Render());
    EXPECT_EQ(band, expected);

    const double x0 = XAt(band.left()), x1 = XAt(band.right());
    const double y0 = YAt(band.bottom()), y1 = YAt(band.top());
    Send(chart.Widget(), QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(chart.Zoomed());
    EXPECT_NEAR(chart.BottomRange().Min, x0, 1e-9);
    EXPECT_NEAR(chart.BottomRange().Max, x1, 1e-9);
    EXPECT_NEAR(chart.LeftRange().Min, y0, 1e-9);
    EXPECT_NEAR(chart.LeftRange().Max, y1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Drags, RubberBandTest,
                         ::testing::Values(BandCase{"InsideThePlot", {100, 60}, {300, 180}},
                                           BandCase{"ReleasedOutsideTheWindow", {100, 60}, {700, 600}},
                                           BandCase{"StartedAboveAndLeftOfThePlot", {2, 2}, {300, 180}}),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return info.param.name; });

// What a left-button drag does depends on its direction alone: towards the
// lower right it zooms, towards the upper left it undoes, anything else
// (the other diagonals, straight along an axis, too short) leaves the view.
struct DragCase {
    const char* name;
    QPoint by;
    enum { Zooms, Undoes, Nothing } effect;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragDirectionTest : public ::testing::TestWithParam<DragCase>, public ShownChart {};

TEST_P(DragDirectionTest, OnlyDownRightZoomsAndOnlyUpLeftUndoes)
{
    const DragCase& c = GetParam();
    ZoomFirst(*this);
    const TChart::TView zoomed = chart.View();
    ASSERT_TRUE(chart.Zoomed());
    const QPoint from(200, 120);
    Drag(Qt::LeftButton, from, from + c.by);
    switch (c.effect) {
    case DragCase::Zooms:
        EXPECT_TRUE(chart.Zoomed());
        EXPECT_NE(chart.View(), zoomed);
        EXPECT_LT(chart.BottomRange().Max - chart.BottomRange().Min,
                  zoomed.Bottom.Maximum - zoomed.Bottom.Minimum);
        break;
    case DragCase::Undoes:
        EXPECT_FALSE(chart.Zoomed());
        break;
    case DragCase::Nothing:
        EXPECT_EQ(chart.View(), zoomed);
        break;
    }
    EXPECT_EQ(Shown(), Render()); // no band left behind
}

INSTANTIATE_TEST_SUITE_P(
    Directions, DragDirectionTest,
    ::testing::Values(DragCase{"DownRight", {60, 40}, DragCase::Zooms},
                      DragCase{"UpLeft", {-60, -40}, DragCase::Undoes},
                      DragCase{"UpLeftByOnePixel", {-1, -1}, DragCase::Undoes},
                      DragCase{"UpRight", {60, -40}, DragCase::Nothing},
                      DragCase{"DownLeft", {-60, 40}, DragCase::Nothing},
                      DragCase{"Right", {60, 0}, DragCase::Nothing},
                      DragCase{"Left", {-60, 0}, DragCase::Nothing},
                      DragCase{"Down", {0, 40}, DragCase::Nothing},
                      DragCase{"Up", {0, -40}, DragCase::Nothing},
                      DragCase{"TinyDownRight", {2, 2}, DragCase::Nothing},
                      DragCase{"TinyDownRightOneWay", {60, 2}, DragCase::Nothing},
                      DragCase{"None", {0, 0}, DragCase::Nothing}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

// Zooming in again and again stops while the axes still have digits to map
// pixels with: every zoom lands inside the view before it, or is refused.
TEST(RepeatedZoom, StaysInsideTheViewBeforeAndStopsAtASaneSpan)
{
    ShownChart c;
    const QRect plot = c.chart.PlotRect(QRect(0, 0, 400, 250));
    const QPoint from = plot.center();
    for (int i = 0; i < 40; ++i) {
        const AxisRange x = c.chart.BottomRange(), y = c.chart.LeftRange();
        c.Drag(Qt::LeftButton, from, from + QPoint(5, 5));
        const AxisRange nx = c.chart.BottomRange(), ny = c.chart.LeftRange();
        ASSERT_TRUE(std::isfinite(nx.Min) && std::isfinite(nx.Max) && std::isfinite(ny.Min) && std::isfinite(ny.Max));
        ASSERT_GT(nx.Max, nx.Min) << "zoom " << i;
        ASSERT_GT(ny.Max, ny.Min) << "zoom " << i;
        ASSERT_TRUE(nx.Min >= x.Min && nx.Max <= x.Max && ny.Min >= y.Min && ny.Max <= y.Max)
            << "zoom " << i << " jumped to " << nx.Min << ".." << nx.Max << " from " << x.Min << ".." << x.Max;
    }
    // Still a span the axis can label: well above the last digits of a double.
    const AxisRange x = c.chart.BottomRange();
    EXPECT_GT(x.Max - x.Min, 1e-12 * std::abs(x.Max));
}

// At a fractional scale the band begins and ends on the device pixel under
// the pointer, whose position Qt gives in logical pixels as a fraction. Its
// own ctest entry runs this at QT_SCALE_FACTOR=1.5 as well.
TEST(BandAtTheScreensScale, SitsOnTheDevicePixelUnderThePointer)
{
    ShownChart c;
    QWidget* w = c.chart.Widget();
    const double dpr = w->devicePixelRatioF();
    QImage plain(qRound(400 * dpr), qRound(250 * dpr), QImage::Format_RGB32);
    {
        QPainter p(&plain);
        c.chart.PaintTo(p, plain.rect(), dpr);
    }
    const QRect plot = c.chart.PlotRect(plain.rect(), dpr);
    const auto send = [w](QEvent::Type type, QPointF device, double dpr, Qt::MouseButton button,
                          Qt::MouseButtons held) {
        const QPointF at = device / dpr;
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // Device positions with the pixel's own corner and with a fraction of it.
    for (const QPointF start : {QPointF(150, 90), QPointF(151, 91), QPointF(152, 92), QPointF(150.6, 90.7)}) {
        const QPointF end = start + QPointF(201.5, 119.4);
        send(QEvent::MouseButtonPress, start, dpr, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, end, dpr, Qt::NoButton, Qt::LeftButton);
        const QRect expected =
            QRect(QPoint(int(std::floor(start.x())), int(std::floor(start.y()))),
                  QPoint(int(std::floor(end.x())), int(std::floor(end.y())))) & plot;
        EXPECT_EQ(Difference(c.Shown(), plain), expected) << "from " << start.x() << "," << start.y();
        QEvent leave(QEvent::Leave); // ends the drag without zooming
        QApplication::sendEvent(w, &leave);
    }
}

} // namespace
} // namespace vcl
