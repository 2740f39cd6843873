// What the window shows: the chart painted straight into the window's
// backing store, repainted when and only when its picture changes, and
// exactly the picture PaintTo gives.
#include "ChartTestSupport.h"

#include <QBackingStore>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace vcl {
namespace {

using test::Difference;
using test::EndTurn;
using test::PaintCounter;
using test::ShownChart;

// The shown chart with a long random walk, and what its window's backing
// store holds where the chart is: what the display server is sent.
class ScreenTest : public ShownChart {
public:
    ScreenTest() { chart.Widget()->installEventFilter(&counter); }

    void Walk(std::size_t n, unsigned seed = 1)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> step(0, 1.5);
        double y = series.YValue(series.Count() - 1);
        for (std::size_t i = 0; i < n; ++i)
            series.Add(y = std::max(1.0, y + step(rng)));
    }

    // In device pixels, at the screen's scale.
    QImage OnScreen() const
    {
        QWidget* w = chart.Widget();
        QPaintDevice* device = w->backingStore()->paintDevice();
        if (device->devType() != QInternal::Image)
            return {};
        const auto* store = static_cast<const QImage*>(device);
        const double dpr = w->devicePixelRatioF();
        const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
        const QRect inStore(QPoint(static_cast<int>(std::lround(at.x() * dpr)), static_cast<int>(std::lround(at.y() * dpr))),
                            DeviceSize());
        return store->copy(inStore).convertToFormat(QImage::Format_RGB32);
    }

    QSize DeviceSize() const
    {
        const QWidget* w = chart.Widget();
        const double dpr = w->devicePixelRatioF();
        return {static_cast<int>(std::lround(w->width() * dpr)), static_cast<int>(std::lround(w->height() * dpr))};
    }

    // The full repaint at the screen's scale.
    QImage Picture() const
    {
        QImage image(DeviceSize(), QImage::Format_RGB32);
        QPainter p(&image);
        chart.PaintTo(p, image.rect(), chart.Widget()->devicePixelRatioF());
        return image;
    }

    // The part of the widget the last paint covered.
    double LastPaintedShare() const
    {
        long area = 0;
        for (const QRect& r : counter.last)
            area += static_cast<long>(r.width()) * r.height();
        const QSize size = chart.Widget()->size();
        return static_cast<double>(area) / (size.width() * size.height());
    }

    // The program's own values.
    static int Sample(std::mt19937& rng) { return std::uniform_int_distribution<int>(100, 149)(rng); }

    // `n` of them, shown.
    void ShowSamples(int n, std::mt19937& rng)
    {
        for (int i = 0; i < n; ++i)
            series.Add(Sample(rng));
        EndTurn();
    }

    PaintCounter counter;
};

double Last(const ScreenTest& t) { return t.series.YValue(t.series.Count() - 1); }

struct Change {
    const char* name;
    bool alters;
    std::function<void(ScreenTest&)> prepare; // before the picture the change is measured against
    std::function<void(ScreenTest&)> change;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class SkipTest : public ::testing::TestWithParam<Change>, public ScreenTest {};

// Each change is checked against a full repaint: the picture it leaves is
// the one on screen, and it costs a paint exactly when the picture changed.
// The first column says whether it does, and is itself checked.
TEST_P(SkipTest, ThePictureOnScreenIsAFullRepaintsAndOnlyChangesPaint)
{
    const Change& c = GetParam();
    series.Clear();
    series.Add(100);
    Walk(20'000);
    // Room on the right: new points do not move the axis.
    chart.SetBottomAxis({.Automatic = false, .AutomaticMinimum = false, .AutomaticMaximum = false, .Minimum = 0,
                         .Maximum = 25'000});
    if (c.prepare)
        c.prepare(*this);
    chart.Invalidate();
    EndTurn();
    const QImage before = Render();
    ASSERT_EQ(Difference(OnScreen(), before), "");

    const int paints = counter.paints;
    c.change(*this);
    EndTurn();
    const QImage after = Render();
    EXPECT_EQ(Difference(before, after) != "", c.alters) << "the table is wrong about this change";
    EXPECT_EQ(Difference(OnScreen(), after), "");
    EXPECT_EQ(counter.paints > paints, c.alters);
}

// The column of X value x on the chart as it is painted now.
int ColumnOf(const ScreenTest& t, double x)
{
    const QRect plot = t.chart.PlotRect(QRect(0, 0, 400, 250));
    return chart::AxisMap(t.chart.BottomRange(), plot.left(), plot.right())(x);
}

// Walks on until the next point falls in the same column as the last.
void UntilTheNextPointSharesTheLastColumn(ScreenTest& t)
{
    while (ColumnOf(t, static_cast<double>(t.series.Count())) != ColumnOf(t, static_cast<double>(t.series.Count() - 1)))
        t.Walk(1, static_cast<unsigned>(t.series.Count()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SkipTest,
    ::testing::Values(
        Change{"nothing", false, {}, [](ScreenTest& t) { t.chart.Invalidate(); }},
        Change{"the_same_title_again", false, {}, [](ScreenTest& t) { t.chart.SetTitle(t.chart.Title()); }},
        Change{"the_same_colour_again", false, {}, [](ScreenTest& t) { t.chart.SetColor(t.chart.Color()); }},
        Change{"a_point_inside_the_last_columns_span", false, UntilTheNextPointSharesTheLastColumn,
               [](ScreenTest& t) { t.series.Add(Last(t)); }},
        Change{"many_points_inside_the_last_columns_span", false, UntilTheNextPointSharesTheLastColumn,
               [](ScreenTest& t) {
                   // Into the same column while it lasts, at the value it ends on.
                   const double y = Last(t);
                   const int column = ColumnOf(t, static_cast<double>(t.series.Count() - 1));
                   while (ColumnOf(t, static_cast<double>(t.series.Count())) == column)
                       t.series.Add(y);
               }},
        Change{"a_point_past_a_zoomed_view", false,
               [](ScreenTest& t) {
                   t.chart.ZoomTo({5'000, 15'000}, {0, 200}); // points beyond its right edge already
               },
               [](ScreenTest& t) { t.series.Add(150); }},
        Change{"a_point_stretching_the_last_columns_span", true, UntilTheNextPointSharesTheLastColumn,
               [](ScreenTest& t) { t.series.Add(t.series.YStore().Max()); }},
        Change{"a_point_in_a_new_column", true,
               [](ScreenTest& t) {
                   UntilTheNextPointSharesTheLastColumn(t);
                   const int column = ColumnOf(t, static_cast<double>(t.series.Count() - 1));
                   while (ColumnOf(t, static_cast<double>(t.series.Count())) == column)
                       t.series.Add(Last(t));
               },
               [](ScreenTest& t) { t.series.Add(Last(t)); }},
        Change{"a_new_highest_value", true, {}, [](ScreenTest& t) { t.series.Add(t.series.YStore().Max() * 1.5); }},
        Change{"another_title", true, {},
               [](ScreenTest& t) {
                   t.chart.SetTitle({.Text = {"Another"}});
               }},
        Change{"the_chart_colour", true, {},
               [](ScreenTest& t) {
                   t.chart.SetColor(clWhite);
               }},
        Change{"the_curve_colour", true, {},
               [](ScreenTest& t) {
                   t.series.SetSeriesColor(clBlue);
               }},
        Change{"a_solid_back_wall", true, {},
               [](ScreenTest& t) {
                   t.chart.SetBackWall({.Brush = {.Color = t.chart.BackWall().Brush.Color, .Style = TBrushStyle::bsSolid}});
               }},
        Change{"the_legend_shown", true, {},
               [](ScreenTest& t) {
                   t.chart.SetLegend({.Visible = true});
               }},
        Change{"3d", true, {},
               [](ScreenTest& t) {
                   t.chart.SetView3D(!t.chart.View3D());
               }},
        Change{"the_labels_alone_moved_by_a_tick_step", true,
               [](ScreenTest& t) {
                   t.series.Clear();
                   t.chart.SetLeftAxis({.Automatic = false, .AutomaticMinimum = false, .AutomaticMaximum = false,
                                        .Minimum = 0, .Maximum = 200});
               },
               [](ScreenTest& t) {
                   TChartAxis left = t.chart.LeftAxis();
                   left.Minimum = 50; // ticks 50 apart keep their pixels
                   left.Maximum = 250;
                   t.chart.SetLeftAxis(left);
               }},
        Change{"scrolled_a_pixel", true, {}, [](ScreenTest& t) { t.chart.ScrollByPixels(QRect(0, 0, 400, 250), 1, 1, 0); }},
        Change{"scrolled_a_pixel_up", true, {}, [](ScreenTest& t) { t.chart.ScrollByPixels(QRect(0, 0, 400, 250), 1, 0, 1); }},
        Change{"zoom_undone", true, [](ScreenTest& t) { t.chart.ZoomTo({5'000, 15'000}, {0, 200}); },
               [](ScreenTest& t) { t.chart.UndoZoom(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's case: a long curve, automatic axes, one point per turn. Most
// turns paint nothing, and the screen always shows the full repaint. The
// ScreenTicks tests also run at the scales 2 and 1.5 (tests/chart/CMakeLists.txt).
TEST(ScreenTicks, AppendsToALongCurveShowTheFullPictureAndMostPaintNothing)
{
    ScreenTest t;
    std::mt19937 rng(7);
    t.ShowSamples(100'000, rng);
    const int paints = t.counter.paints;
    constexpr int Ticks = 150;
    for (int i = 0; i < Ticks; ++i) {
        t.series.Add(t.Sample(rng));
        EndTurn();
        ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << "after tick " << i;
    }
    // At twice the columns a column holds half the points, and more ticks
    // move a pixel: the count holds at the program's own scale.
    if (t.chart.Widget()->devicePixelRatioF() == 1) {
        EXPECT_LT(t.counter.paints - paints, Ticks / 2);
    }
}

// Ticks that move a column's extreme into the next column, and a curve
// cleared and filled again with other values at the same indices: the
// screen keeps showing the full repaint.
TEST(ScreenTicks, ExtremesChangingColumnsAndARefillShowTheFullPicture)
{
    ScreenTest t;
    std::mt19937 rng(11);
    t.ShowSamples(20'000, rng);
    for (int i = 0; i < 120; ++i) {
        if (i == 60) {
            t.series.Clear();
            for (int k = 0; k < 20'100; ++k)
                t.series.Add(250 - t.Sample(rng));
        }
        t.series.Add(i % 5 == 0 ? (i % 2 ? 400 : 20) : t.Sample(rng));
        EndTurn();
        ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << "after tick " << i;
    }
}

// A chart resized step by step, as a user drags its window's corner, then
// maximised and back: after each step the screen shows what a chart painted
// afresh at that size shows, and so does the next point.
TEST(ScreenTicks, AResizedChartShowsWhatAChartMadeAtThatSizeShows)
{
    ScreenTest t;
    std::mt19937 rng(5);
    t.ShowSamples(100'000, rng);
    for (const QSize to : {QSize(437, 261), QSize(520, 390), QSize(1900, 1000), QSize(300, 200), QSize(400, 250)}) {
        t.form.resize(to + QSize(20, 50));
        t.chart.Widget()->resize(to);
        EndTurn();
        ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << to.width() << " x " << to.height();
        t.series.Add(ScreenTest::Sample(rng));
        EndTurn();
        ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << "a point later at " << to.width();
    }
}

// On a long curve a new point changes a few columns, now and then moves a
// tick: the repaint covers those, a small part of the chart, and the
// screen shows the full picture.
TEST(ScreenTicks, ANewPointRepaintsLittleMoreThanWhatItChanged)
{
    ScreenTest t;
    std::mt19937 rng(3);
    t.ShowSamples(100'000, rng);
    int repaints = 0;
    for (int i = 0; i < 1000 && repaints < 20; ++i) {
        const long paints = t.counter.paints;
        t.series.Add(t.Sample(rng));
        EndTurn();
        ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << "after tick " << i;
        if (t.counter.paints > paints) {
            ++repaints;
            EXPECT_LT(t.LastPaintedShare(), 0.25) << "after tick " << i;
        }
    }
    EXPECT_EQ(repaints, 20);
}

// In 3D the grid lines stand on the back wall, the depth off their ticks:
// a moved tick's repaint reaches them there. Labels are made small, so the
// room kept around a tick for its label does not reach that far by itself.
// Horizontal ticks move now and then as the curve grows; vertical ones as
// the highest value grows in one column that already spans the plot. Every
// repaint leaves the full picture on screen; some are partial.
TEST(ScreenTicks, InThreeDAMovedTicksGridLineIsRepaintedOnTheBackWall)
{
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical ticks" : "horizontal ticks");
        ScreenTest t;
        t.chart.SetView3D(true);
        QFont font = t.chart.Widget()->font();
        font.setPixelSize(4);
        t.chart.Widget()->setFont(font);
        std::mt19937 rng(9);
        double high = 100;
        if (vertical) {
            t.chart.SetBottomAxis({.Automatic = false, .AutomaticMinimum = false, .AutomaticMaximum = false,
                                   .Minimum = 0, .Maximum = 25'000});
            t.series.Clear();
            for (int i = 0; i < 20'000; ++i)
                t.series.Add(0);
            t.series.Add(high);
            EndTurn();
        } else {
            t.ShowSamples(20'000, rng);
        }
        int partial = 0;
        for (int i = 0; i < 400; ++i) {
            const long paints = t.counter.paints;
            t.series.Add(vertical ? high *= 1.005 : t.Sample(rng));
            EndTurn();
            ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << "after tick " << i;
            partial += t.counter.paints > paints && t.LastPaintedShare() < 1;
        }
        EXPECT_GT(partial, 0);
    }
}

// A look asks for the part its scene changed; a point added before that
// paint changes more. The screen still ends with the full picture.
TEST(ScreenTicks, APointAddedBetweenALookAndItsPaintIsShownToo)
{
    ScreenTest t;
    std::mt19937 rng(5);
    t.ShowSamples(20'000, rng);
    constexpr int Races = 30;
    int races = 0, partial = 0;
    for (int i = 0; i < 3000 && races < Races; ++i) {
        const long paints = t.counter.paints;
        t.series.Add(t.Sample(rng));
        QApplication::processEvents(); // the look, which may ask for a paint
        t.series.Add(t.Sample(rng));
        QCoreApplication::sendPostedEvents(t.chart.Widget()->window(), QEvent::UpdateRequest); // before the next look
        if (t.counter.paints > paints) {
            ++races;
            partial += t.LastPaintedShare() < 1;
        }
        EndTurn();
        ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "") << "after tick " << i;
    }
    EXPECT_EQ(races, Races);
    EXPECT_GT(partial, Races / 2);
}

// Painted in the middle of a burst of points, the chart still shows the
// burst's end once the turn is over.
TEST(ScreenTicks, TheEndOfABurstIsShownThoughTheChartWasPaintedDuringIt)
{
    ScreenTest t;
    EndTurn();
    for (int i = 0; i < 500; ++i)
        t.series.Add(120);
    t.chart.Widget()->repaint(); // at once, as a burst's handler might
    const int paints = t.counter.paints;
    ASSERT_EQ(Difference(t.OnScreen(), t.Picture()), "");
    for (int i = 0; i < 500; ++i)
        t.series.Add(130 + i % 40);
    EndTurn();
    EXPECT_GT(t.counter.paints, paints);
    EXPECT_EQ(Difference(t.OnScreen(), t.Picture()), "");
}

// Part of the chart beyond its window's edge never gets painted; what shows
// is all there is to keep up to date.
TEST(ScreenTicks, AChartReachingPastItsWindowPaintsOnlyChanges)
{
    ScreenTest t;
    t.chart.Widget()->resize(400, 400); // the window is 300 high
    EndTurn();
    const int paints = t.counter.paints;
    t.chart.Invalidate();
    EndTurn();
    EXPECT_EQ(t.counter.paints, paints);
    t.series.Add(300);
    EndTurn();
    EXPECT_GT(t.counter.paints, paints);
}

// Saved or copied, the picture is the one on screen, a unit per device pixel
// at the screen's scale. Also run at the scales 2 and 1.5 (tests/chart/CMakeLists.txt).
TEST(ScreenPicture, SavedAndCopiedItIsWhatTheScreenShows)
{
    ScreenTest t;
    t.Walk(5'000);
    t.chart.SetView3D(true);
    EndTurn();
    const QImage shown = t.OnScreen();
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(shown.size(), t.DeviceSize());

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    t.chart.SavePicture(png.toStdString());
    const QImage saved(png);
    EXPECT_EQ(saved.size(), t.DeviceSize());
    EXPECT_EQ(Difference(saved.convertToFormat(QImage::Format_RGB32), shown), "");

    t.chart.CopyPicture();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), t.DeviceSize());
    EXPECT_EQ(Difference(copied.convertToFormat(QImage::Format_RGB32), shown), "");
}

// The widget painted into other devices (as grab and the picture menu do):
// at any scale, the picture PaintTo gives; with a clip, nothing outside it.
struct Target {
    const char* name;
    double scale;
    QImage::Format format; // 32-bit ones get the spans filled directly, others through the painter
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class DeviceTest : public ::testing::TestWithParam<Target>, public ScreenTest {
protected:
    DeviceTest()
    {
        series.Clear();
        series.Add(100);
        Walk(50'000);
        chart.SetView3D(true); // the curve's clip is the back wall, off the plot's edge
    }

    // The whole chart at the target's scale, painted as PaintTo does.
    QImage Reference() const
    {
        const Target& t = GetParam();
        QImage image(QSize(400, 250) * t.scale, t.format);
        QPainter p(&image);
        chart.PaintTo(p, image.rect(), t.scale);
        return image.convertToFormat(QImage::Format_RGB32);
    }

    QImage Blank() const
    {
        const Target& t = GetParam();
        QImage image(QSize(400, 250) * t.scale, t.format);
        image.fill(Qt::green); // no colour of the chart's
        image.setDevicePixelRatio(t.scale);
        return image;
    }
};

TEST_P(DeviceTest, TheWidgetPaintsThePictureOfPaintTo)
{
    QImage image = Blank();
    chart.Widget()->render(&image);
    EXPECT_EQ(Difference(image.convertToFormat(QImage::Format_RGB32), Reference()), "");
}

TEST_P(DeviceTest, TheWidgetPaintsNothingOutsideTheRegionAskedFor)
{
    // Across the plot, through the curve, in two pieces.
    const QRegion region = QRegion(100, 0, 60, 250) + QRegion(250, 90, 40, 40);
    QImage image = Blank();
    chart.Widget()->render(&image, region.boundingRect().topLeft(), region); // in place
    const QImage painted = image.convertToFormat(QImage::Format_RGB32);
    const QImage reference = Reference();
    const double scale = GetParam().scale;
    const QRegion device = QRegion(QRect(QRect(100, 0, 60, 250).topLeft() * scale, QSize(60, 250) * scale)) +
                           QRegion(QRect(QRect(250, 90, 40, 40).topLeft() * scale, QSize(40, 40) * scale));
    int inside = 0, outside = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            if (device.contains(QPoint(x, y)))
                inside += painted.pixel(x, y) != reference.pixel(x, y);
            else
                outside += painted.pixel(x, y) != QColor(Qt::green).rgb();
        }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);
}

// Placed where a scale puts it between device pixels, the picture starts at
// the nearest whole one, where Qt's own repaint region for it starts.
TEST(WidgetPaint, AtAFractionalDeviceOffsetThePictureStartsOnAWholePixel)
{
    ScreenTest t;
    QImage image(QSize(600, 375) + QSize(10, 10), QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setDevicePixelRatio(1.5);
    t.chart.Widget()->render(&image, QPoint(3, 3)); // 4.5 device pixels in
    QImage reference(600, 375, QImage::Format_RGB32);
    QPainter p(&reference);
    t.chart.PaintTo(p, reference.rect(), 1.5);
    EXPECT_EQ(Difference(image.copy(5, 5, 600, 375), reference), "");
}

// The spans filled straight into the image, and by the painter where the
// caller's clip rules that out: the same pixels.
TEST_P(DeviceTest, SpansFilledDirectlyOrByThePainterAreTheSame)
{
    const Target& t = GetParam();
    QImage clipped(QSize(400, 250) * t.scale, t.format);
    QPainter p(&clipped);
    p.setClipRect(clipped.rect());
    chart.PaintTo(p, clipped.rect(), t.scale);
    EXPECT_EQ(Difference(clipped.convertToFormat(QImage::Format_RGB32), Reference()), "");
}

INSTANTIATE_TEST_SUITE_P(Targets, DeviceTest,
                         ::testing::Values(Target{"rgb32", 1, QImage::Format_RGB32},
                                           Target{"argb32_premultiplied", 1, QImage::Format_ARGB32_Premultiplied},
                                           Target{"rgb888", 1, QImage::Format_RGB888},
                                           Target{"rgb32_at_scale_2", 2, QImage::Format_RGB32},
                                           Target{"rgb32_at_scale_1_5", 1.5, QImage::Format_RGB32},
                                           Target{"rgb888_at_scale_2", 2, QImage::Format_RGB888}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vcl
