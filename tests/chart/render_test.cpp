#include "ChartTestSupport.h"

#include "platform/chart/ChartText.h"

#include <QStaticText>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace vcl {
namespace {

using test::Difference;
using test::StoredChart;
using Mode = TChart::TDrawMode;

bool IsRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }

// Decimated drawing against drawing every point, pixel for pixel, with no
// tolerance: a 1-pixel aliased line through the kept points is the same line.
struct ExactCase {
    const char* name;
    std::size_t points;
    enum View { Full, Zoomed, NarrowY, Scrolled } view = Full;
    double scale = 1;
    QSize size{400, 250}; // before scaling
    bool view3D = false;
    double xMultiplier = 1;
    double zoomWidth = 0.04; // share of the points a zoomed view shows
    // 32-bit images get the curve's spans filled directly; others through the painter.
    QImage::Format format = QImage::Format_RGB32;
    // Missing values: runs of NaN of lengths from one to thousands; a curve
    // that starts late or stops early; every other value (lone points).
    enum Gaps { NoGaps, Runs, Prefix, Suffix, EveryOther } gaps = NoGaps;
    // X from a shared column: uneven steps, repeats, now and then a jump.
    bool xColumn = false;
    // The oldest points dropped, whole chunks of those before this point,
    // before drawing; the X column, when there is one, keeps them all.
    std::size_t dropBefore = 0;
};

std::ostream& operator<<(std::ostream& os, const ExactCase& c) { return os << c.name; }

class DecimationTest : public ::testing::TestWithParam<ExactCase>, public StoredChart {
protected:
    // A random walk around 100 with single-point spikes both ways, some of
    // them below the fixed minimum 0.
    void Fill(std::size_t n)
    {
        std::mt19937_64 rng(n);
        std::normal_distribution<double> step(0, 1.5);
        std::uniform_int_distribution<int> spike(0, 997);
        double y = 100;
        for (std::size_t i = 0; i < n; ++i) {
            y += step(rng);
            const int s = spike(rng);
            series.Add(s == 0 ? y + 400 : s == 1 ? -300 : s == 2 ? y - 60 : y);
        }
    }

    // The walk with some of its values missing.
    void FillWithGaps(std::size_t n, ExactCase::Gaps gaps)
    {
        std::vector<double> ys;
        std::mt19937_64 rng(n + 1);
        std::normal_distribution<double> step(0, 1.5);
        double y = 100;
        for (std::size_t i = 0; i < n; ++i)
            ys.push_back(y += step(rng));
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        const std::size_t lengths[] = {1, 2, 3, 5, 17, 64, 65, 300, 2'000};
        std::uniform_int_distribution<std::size_t> pick(0, std::size(lengths) - 1);
        for (std::size_t i = 0; i < n; ++i) {
            switch (gaps) {
            case ExactCase::NoGaps: break;
            case ExactCase::Runs:
                if (rng() % 150 == 0)
                    for (std::size_t k = std::min(lengths[pick(rng)], n / 20); k > 0 && i < n; --k)
                        ys[i++] = nan;
                break;
            case ExactCase::Prefix: ys[i] = i < n * 3 / 10 ? nan : ys[i]; break;
            case ExactCase::Suffix: ys[i] = i >= n * 8 / 10 ? nan : ys[i]; break;
            case ExactCase::EveryOther: ys[i] = i % 2 ? nan : ys[i]; break;
            }
        }
        series.AddValues(ys.data(), ys.size());
    }

    void ShareXColumn(std::size_t n)
    {
        auto xs = std::make_shared<XColumn>();
        std::mt19937_64 rng(n + 2);
        const double steps[] = {0, 0, 0.25, 1, 1.5, 2.25};
        double x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            xs->Append(x);
            x += rng() % 1'000 == 0 ? 40 : steps[rng() % std::size(steps)];
        }
        series.SetXColumn(std::move(xs));
    }

    // The number nearest a share of the way along the curve.
    double NumberAt(double share) const
    {
        auto i = static_cast<std::size_t>(share * static_cast<double>(series.Count()));
        while (std::isnan(series.YValue(i)))
            i = (i + 1) % series.Count();
        return series.YValue(i);
    }

    QImage RenderAt(double scale, Mode mode, QImage::Format format = QImage::Format_RGB32,
                    QSize size = {400, 250}) const
    {
        QImage image(size * scale, format);
        QPainter p(&image);
        // The reference is the painter's own drawing of every segment: a clip
        // set by the caller keeps the chart from filling pixels itself.
        if (mode == Mode::EveryPoint)
            p.setClipRect(image.rect());
        chart.PaintTo(p, image.rect(), scale, mode);
        return image;
    }
};

TEST_P(DecimationTest, DrawsTheSamePixelsAsEveryPoint)
{
    const ExactCase& c = GetParam();
    chart.SetView3D(c.view3D);
    TChartValueList x = series.XValues();
    x.Multiplier = c.xMultiplier;
    series.SetXValues(x);
    if (c.xColumn)
        ShareXColumn(c.points);
    if (c.gaps == ExactCase::NoGaps)
        Fill(c.points);
    else
        FillWithGaps(c.points, c.gaps);
    series.DropBefore(c.dropBefore);
    ASSERT_EQ(series.First() > 0, c.dropBefore > 0);
    const double n = c.xColumn ? series.XValue(series.Count() - 1) : static_cast<double>(c.points) * c.xMultiplier;
    // Windows with awkward fractional edges that cut through the walk, and
    // a view scrolled so the curve enters from beyond the left edge.
    const auto around = [&](double at, double halfHeight) {
        const double y = NumberAt(at);
        return AxisRange{y - halfHeight + 0.5, y + halfHeight};
    };
    const double walkSpread = 1.5 * std::sqrt(static_cast<double>(c.points) * c.zoomWidth);
    switch (c.view) {
    case ExactCase::Full: break;
    case ExactCase::Zoomed:
        chart.ZoomTo({n * 0.37 + 0.3, n * (0.37 + c.zoomWidth) + 0.1}, around(0.37 + c.zoomWidth / 2, walkSpread));
        break;
    case ExactCase::NarrowY: chart.ZoomTo({n * 0.1, n * 0.9}, around(0.5, 4.5)); break;
    case ExactCase::Scrolled: chart.ScrollBy(n * 0.3, 20); break;
    }
    const QImage decimated = RenderAt(c.scale, Mode::Decimated, c.format, c.size);
    const QImage reference = RenderAt(c.scale, Mode::EveryPoint, c.format, c.size);
    EXPECT_EQ(Difference(decimated, reference), "");
    // The comparison means something only if the curve was drawn at all.
    int red = 0;
    for (int yy = 0; yy < decimated.height(); ++yy)
        for (int xx = 0; xx < decimated.width(); ++xx)
            red += IsRed(decimated.pixel(xx, yy));
    EXPECT_GT(red, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, DecimationTest,
    ::testing::Values(
        ExactCase{.name = "few_thousand_full", .points = 3'000},
        ExactCase{.name = "few_thousand_zoomed", .points = 3'000, .view = ExactCase::Zoomed},
        ExactCase{.name = "few_thousand_zoomed_to_a_few_points", .points = 3'000, .view = ExactCase::Zoomed,
                  .zoomWidth = 0.01},
        ExactCase{.name = "fifty_thousand_full", .points = 50'000},
        ExactCase{.name = "fifty_thousand_zoomed", .points = 50'000, .view = ExactCase::Zoomed},
        ExactCase{.name = "fifty_thousand_clipped_top_and_bottom", .points = 50'000, .view = ExactCase::NarrowY},
        ExactCase{.name = "fifty_thousand_scrolled_into_the_curve", .points = 50'000, .view = ExactCase::Scrolled},
        ExactCase{.name = "fifty_thousand_3d", .points = 50'000, .view3D = true},
        ExactCase{.name = "fifty_thousand_24_bit_image", .points = 50'000, .view = ExactCase::Zoomed, .view3D = true,
                  .zoomWidth = 0.2, .format = QImage::Format_RGB888},
        ExactCase{.name = "three_hundred_thousand_full", .points = 300'000},
        ExactCase{.name = "three_hundred_thousand_zoomed", .points = 300'000, .view = ExactCase::Zoomed},
        ExactCase{.name = "three_hundred_thousand_narrow", .points = 300'000, .view = ExactCase::NarrowY},
        // The program at twice the scale, and a chart filling a large screen.
        ExactCase{.name = "fifty_thousand_high_dpi", .points = 50'000, .scale = 2},
        ExactCase{.name = "fifty_thousand_high_dpi_zoomed", .points = 50'000, .view = ExactCase::Zoomed, .scale = 2},
        ExactCase{.name = "full_screen_full", .points = 300'000, .size = {1920, 1080}},
        // A few points to a column: most segments between columns reach
        // beyond both columns' spans and are filled as spans too.
        ExactCase{.name = "full_screen_ten_thousand", .points = 10'000, .size = {1920, 1080}},
        ExactCase{.name = "full_screen_ten_thousand_3d", .points = 10'000, .size = {1920, 1080}, .view3D = true},
        ExactCase{.name = "full_screen_ten_thousand_high_dpi", .points = 10'000, .scale = 2, .size = {960, 540}},
        ExactCase{.name = "full_screen_ten_thousand_mirrored", .points = 10'000, .size = {1920, 1080},
                  .xMultiplier = -1},
        ExactCase{.name = "full_screen_five_thousand_zoomed", .points = 5'000, .view = ExactCase::Zoomed,
                  .size = {1920, 1080}, .zoomWidth = 0.9},
        ExactCase{.name = "full_screen_zoomed", .points = 300'000, .view = ExactCase::Zoomed, .size = {1920, 1080},
                  .zoomWidth = 0.1},
        ExactCase{.name = "full_screen_high_dpi_scrolled", .points = 300'000, .view = ExactCase::Scrolled,
                  .scale = 2, .size = {960, 540}},
        // X scaled, mirrored (right to left) and collapsed onto one column.
        ExactCase{.name = "x_multiplier_a_quarter", .points = 50'000, .view = ExactCase::Zoomed, .xMultiplier = 0.25},
        ExactCase{.name = "x_multiplier_seven", .points = 50'000, .xMultiplier = 7},
        ExactCase{.name = "x_mirrored_full", .points = 50'000, .xMultiplier = -1},
        ExactCase{.name = "x_mirrored_zoomed", .points = 50'000, .view = ExactCase::Zoomed, .xMultiplier = -1},
        ExactCase{.name = "x_mirrored_scrolled", .points = 50'000, .view = ExactCase::Scrolled, .xMultiplier = -3},
        ExactCase{.name = "x_mirrored_full_screen", .points = 300'000, .size = {1920, 1080}, .xMultiplier = -2},
        ExactCase{.name = "x_multiplier_zero", .points = 50'000, .xMultiplier = 0},
        // Gaps: inside columns, across many, and at the ends.
        ExactCase{.name = "gaps_few_thousand", .points = 3'000, .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_few_thousand_zoomed", .points = 3'000, .view = ExactCase::Zoomed,
                  .zoomWidth = 0.2, .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_fifty_thousand", .points = 50'000, .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_fifty_thousand_narrow", .points = 50'000, .view = ExactCase::NarrowY,
                  .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_three_hundred_thousand", .points = 300'000, .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_full_screen", .points = 300'000, .size = {1920, 1080}, .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_full_screen_ten_thousand", .points = 10'000, .size = {1920, 1080},
                  .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_mirrored", .points = 50'000, .xMultiplier = -1, .gaps = ExactCase::Runs},
        ExactCase{.name = "gaps_stacked_in_one_column", .points = 50'000, .xMultiplier = 0,
                  .gaps = ExactCase::Runs},
        ExactCase{.name = "starts_late", .points = 50'000, .gaps = ExactCase::Prefix},
        ExactCase{.name = "starts_late_scrolled", .points = 50'000, .view = ExactCase::Scrolled,
                  .gaps = ExactCase::Prefix},
        ExactCase{.name = "stops_early", .points = 50'000, .gaps = ExactCase::Suffix},
        ExactCase{.name = "every_other_missing", .points = 50'000, .gaps = ExactCase::EveryOther},
        ExactCase{.name = "every_other_missing_zoomed", .points = 3'000, .view = ExactCase::Zoomed,
                  .zoomWidth = 0.1, .gaps = ExactCase::EveryOther},
        ExactCase{.name = "every_other_missing_full_screen", .points = 10'000, .size = {1920, 1080},
                  .gaps = ExactCase::EveryOther},
        // X from a shared column.
        ExactCase{.name = "x_column_few_thousand", .points = 3'000, .xColumn = true},
        ExactCase{.name = "x_column_fifty_thousand", .points = 50'000, .xColumn = true},
        ExactCase{.name = "x_column_zoomed", .points = 50'000, .view = ExactCase::Zoomed, .xColumn = true},
        ExactCase{.name = "x_column_scrolled", .points = 50'000, .view = ExactCase::Scrolled, .xColumn = true},
        ExactCase{.name = "x_column_full_screen", .points = 300'000, .size = {1920, 1080}, .xColumn = true},
        ExactCase{.name = "x_column_full_screen_ten_thousand", .points = 10'000, .size = {1920, 1080},
                  .xColumn = true},
        ExactCase{.name = "x_column_mirrored", .points = 50'000, .xMultiplier = -0.5, .xColumn = true},
        ExactCase{.name = "x_column_with_gaps", .points = 50'000, .view = ExactCase::Zoomed,
                  .zoomWidth = 0.3, .gaps = ExactCase::Runs, .xColumn = true},
        // The oldest points dropped: the rest keep their X.
        ExactCase{.name = "dropped_full", .points = 300'000, .dropBefore = 200'000},
        ExactCase{.name = "dropped_narrow", .points = 300'000, .view = ExactCase::NarrowY, .dropBefore = 200'000},
        ExactCase{.name = "dropped_full_screen", .points = 300'000, .size = {1920, 1080}, .dropBefore = 70'000},
        ExactCase{.name = "dropped_with_gaps", .points = 300'000, .gaps = ExactCase::Runs, .dropBefore = 140'000},
        ExactCase{.name = "dropped_mirrored", .points = 300'000, .xMultiplier = -2, .dropBefore = 140'000},
        ExactCase{.name = "dropped_x_column", .points = 300'000, .xColumn = true, .dropBefore = 200'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecimationTest, KeepsTheSegmentsCrossingThePlotEdges)
{
    // Dense flat data in view, wild just outside it: the steep segments that
    // cross the edges are all that reaches up or down the edge columns.
    chart.ZoomTo({5'000, 15'000}, {0, 200});
    const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
    const chart::AxisMap column(chart.BottomRange(), plot.left(), plot.right());
    for (int i = 0; i < 20'000; ++i) {
        const bool outside = column(i) < plot.left() || column(i) > plot.right();
        series.Add(!outside ? 100 : i % 2 ? 1000 : -800);
    }
    EXPECT_EQ(Difference(RenderAt(1, Mode::Decimated), RenderAt(1, Mode::EveryPoint)), "");
}

// A curve of NaN alone draws nothing and leaves the axes as an empty chart has them.
TEST_F(DecimationTest, NothingButNaNDrawsNothing)
{
    const std::vector<double> nans(20'000, std::numeric_limits<double>::quiet_NaN());
    const AxisRange empty = chart.LeftRange();
    series.AddValues(nans.data(), nans.size());
    EXPECT_EQ(chart.LeftRange(), empty);
    for (const Mode mode : {Mode::Decimated, Mode::EveryPoint}) {
        const QImage image = RenderAt(1, mode);
        int red = 0;
        for (int yy = 0; yy < image.height(); ++yy)
            for (int xx = 0; xx < image.width(); ++xx)
                red += IsRed(image.pixel(xx, yy));
        EXPECT_EQ(red, 0);
    }
}

// A number's width summed from its characters is the width laid out, in
// every font and scale tried; other texts are laid out.
TEST(ChartTextTest, NumbersAreAsWideAsWhenLaidOut)
{
    QFont serif("Serif");
    serif.setItalic(true);
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QString texts[] = {"0", "1000123", "-0.125", "9.99e+15", "-1e-07", "11111", "4.4", "", "x=1", "1,5"};
    for (const QFont& font : {QApplication::font(), serif, bold})
        for (double scale : {1.0, 1.5, 2.0})
            for (const auto style : {chart::ChartText::Label, chart::ChartText::Title}) {
                chart::ChartText text;
                text.Prepare(font, scale);
                for (const QString& s : texts) {
                    QStaticText laidOut(s);
                    laidOut.setTextFormat(Qt::PlainText);
                    laidOut.prepare(QTransform(), text.FontOf(style));
                    EXPECT_EQ(text.Width(style, s), static_cast<int>(std::ceil(laidOut.size().width())))
                        << s.toStdString() << " in " << font.family().toStdString() << " at " << scale;
                }
            }
}

// Kept labels are the labels of their value and step, however often asked.
TEST(ChartTextTest, KeptLabelsAreTheTicksLabels)
{
    const std::pair<double, double> ticks[] = {{0.5, 0.5},   {0.5, 0.25}, {0.5, 0.05}, {-0.0, 1},  {0.0, 1},
                                               {-1e-9, 0.1}, {1e15, 1e14}, {7, 1},     {7, 0.001}, {NAN, 1}};
    chart::ChartText text;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [value, step] : ticks)
            EXPECT_EQ(text.TickText(value, step).toStdString(), chart::TickLabel(value, step)) << value << " by " << step;
}

class PictureTest : public ::testing::Test, public StoredChart {
protected:
    // Pixel of an axis value pair inside the stored 400x250 chart.
    QPoint At(double x, double y) const
    {
        const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
        const AxisRange bx = chart.BottomRange(), ly = chart.LeftRange();
        return {plot.left() + static_cast<int>(std::lround((x - bx.Min) * (plot.right() - plot.left()) / (bx.Max - bx.Min))),
                plot.bottom() - static_cast<int>(std::lround((y - ly.Min) * (plot.bottom() - plot.top()) / (ly.Max - ly.Min)))};
    }

    std::vector<QPoint> RedPixels(const QImage& image) const
    {
        std::vector<QPoint> out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsRed(image.pixel(x, y)))
                    out.emplace_back(x, y);
        return out;
    }
};

TEST_F(PictureTest, CurveIsAnAliasedRedLineThroughThePointsInsideThePlot)
{
    AddSamples();
    const QImage image = Render();
    const QRect plot = chart.PlotRect(image.rect());
    for (std::size_t i = 0; i < test::Samples.size(); ++i)
        EXPECT_TRUE(IsRed(image.pixel(At(static_cast<double>(i), test::Samples[i])))) << "point " << i;
    const auto red = RedPixels(image);
    EXPECT_GT(red.size(), 300u);
    for (const QPoint& p : red)
        ASSERT_TRUE(plot.contains(p)) << p.x() << "," << p.y();
    // Not antialiased: nothing reddish but pure red.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > qGreen(c) + 40) {
                ASSERT_TRUE(IsRed(c)) << x << "," << y;
            }
        }
}

TEST_F(PictureTest, ClearBackWallShowsTheChartColourAndSolidFillsIt)
{
    AddSamples();
    // Value 10 at X 1 lies between grid lines, far below the curve.
    const QPoint empty = At(1, 10);
    const QColor background = ToQColor(chart.Color(), chart.Widget());
    EXPECT_EQ(QColor(Render().pixel(empty)), background);
    TChartWall wall = chart.BackWall();
    wall.Brush.Style = TBrushStyle::bsSolid;
    chart.SetBackWall(wall);
    EXPECT_EQ(QColor(Render().pixel(empty)), QColor(Qt::white));
    wall.Brush.Color = clBlue;
    chart.SetBackWall(wall);
    EXPECT_EQ(QColor(Render().pixel(empty)), QColor(Qt::blue));
}

TEST_F(PictureTest, ValuesBelowTheFixedMinimumAreCutAtTheBottomAxis)
{
    for (double v : {120.0, -50.0, 120.0, 0.0, 120.0})
        series.Add(v);
    const QImage image = Render();
    const QRect plot = chart.PlotRect(image.rect());
    bool reachesBottom = false;
    for (const QPoint& p : RedPixels(image)) {
        ASSERT_LE(p.y(), plot.bottom());
        reachesBottom = reachesBottom || p.y() == plot.bottom();
    }
    EXPECT_TRUE(reachesBottom);
    EXPECT_TRUE(IsRed(image.pixel(At(3, 0)))); // the 0 sits on the axis line, drawn over it
}

TEST_F(PictureTest, LegendAnd3DTakeEffect)
{
    AddSamples();
    const QRect flat = chart.PlotRect(QRect(0, 0, 400, 250));

    chart.SetLegend({.Visible = true});
    const QRect withLegend = chart.PlotRect(QRect(0, 0, 400, 250));
    EXPECT_LT(withLegend.right(), flat.right() - 40);
    int swatch = 0; // the series' colour in the legend, right of the plot
    for (const QPoint& p : RedPixels(Render()))
        swatch += p.x() > withLegend.right() + 5;
    EXPECT_GT(swatch, 5);
    chart.SetLegend({.Visible = false});

    chart.SetView3D(true);
    const QRect deep = chart.PlotRect(QRect(0, 0, 400, 250));
    EXPECT_LT(deep.height(), flat.height());
    int leftmost = 400;
    for (const QPoint& p : RedPixels(Render()))
        leftmost = std::min(leftmost, p.x());
    EXPECT_GT(leftmost, deep.left() + 3); // the curve sits on the back wall, behind the axes
}

TEST_F(PictureTest, TitleIsDrawnAboveThePlot)
{
    AddSamples();
    const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
    const auto inked = [&](const QImage& image) {
        int n = 0;
        const QRgb bg = image.pixel(1, 1);
        for (int y = 0; y < plot.top() - 8; ++y)
            for (int x = 0; x < 400; ++x)
                n += image.pixel(x, y) != bg;
        return n;
    };
    EXPECT_GT(inked(Render()), 30);
    TChartTitle title = chart.Title();
    title.Visible = false; // the plot takes the room
    chart.SetTitle(title);
    EXPECT_LT(chart.PlotRect(QRect(0, 0, 400, 250)).top(), plot.top() - 10);
}

TEST_F(PictureTest, HighDpiDoublesTheLayout)
{
    AddSamples();
    const QRect one = chart.PlotRect(QRect(0, 0, 400, 250), 1);
    const QRect two = chart.PlotRect(QRect(0, 0, 800, 500), 2);
    EXPECT_NEAR(two.width(), 2 * one.width(), 6);
    EXPECT_NEAR(two.height(), 2 * one.height(), 6);
}

} // namespace
} // namespace vcl
