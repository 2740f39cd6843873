// The readout: its text says what the pixel column holds of each shown
// curve (checked against the points themselves), the keyboard moves it,
// and on screen it repaints only where it was and is.
#include "ChartTestSupport.h"

#include "platform/chart/ChartReadout.h"
#include "platform/chart/CurvePath.h"

#include <QBackingStore>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

#include <optional>

#include <cstdlib>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vcl {
namespace {

using chart::AxisMap;
using chart::ReadoutEntries;
using chart::ReadoutNumber;
using test::EndTurn;
using test::ShownChart;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ReadoutNumber, SixSignificantDigitsWholeNumbersWhole)
{
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {42, "42"},
        {-7, "-7"},
        {1234567, "1234567"},
        {3.14159265, "3.14159"},
        {0.1 + 0.2, "0.3"},
        {-2.5e-7, "-2.5e-07"},
        {1e20, "1e+20"},
        {123456.7, "123457"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadoutNumber(c.v).toStdString(), c.text) << c.v;
}

// The lines of the readout for one column, joined with " | ".
std::string Lines(const std::vector<chart::ReadoutEntry>& entries)
{
    std::string s;
    for (const auto& e : entries)
        s += (s.empty() ? "" : " | ") + e.label.toStdString();
    return s;
}

struct ColumnCase {
    const char* name;
    std::vector<std::vector<double>> curves; // Y by index; X is the index
    AxisRange x;                             // mapped onto columns 0..99
    int column;
    const char* lines;
    int hidden = -1; // a curve hidden
};

void PrintTo(const ColumnCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadoutColumnTest : public ::testing::TestWithParam<ColumnCase>, public test::StoredChart {};

TEST_P(ReadoutColumnTest, SaysWhatTheColumnHolds)
{
    const ColumnCase& c = GetParam();
    std::vector<TChartSeries*> all;
    for (std::size_t i = 0; i < c.curves.size(); ++i) {
        TChartSeries& s = i == 0 ? series : stored.form->Make<TLineSeries>();
        if (i > 0)
            s.SetTitle("c" + std::to_string(i + 1));
        s.AddValues(c.curves[i].data(), c.curves[i].size());
        s.SetVisible(static_cast<int>(i) != c.hidden);
        all.push_back(&s);
    }
    if (all.size() > 1)
        series.SetTitle("c1");
    const AxisMap x(c.x, 0, 99);
    EXPECT_EQ(Lines(ReadoutEntries(all, x, c.column, 0, 99)), c.lines);
}

// Ten points a column at 0..999 over 100 columns: column 5 holds X 45..54.
std::vector<double> Ramp(double step = 1)
{
    std::vector<double> v(1000);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<double>(i) * step;
    return v;
}

std::vector<double> WithNaN(std::vector<double> v, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        v[i] = NaN;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ReadoutColumnTest,
    ::testing::Values(
        ColumnCase{"one_point", {{3, 7.25, 9}}, {0, 99}, 1, "x 1 | 7.25"},
        ColumnCase{"many_points", {Ramp(0.5)}, {0, 990}, 5, "x 45\u202654 | 10 points, 22.5\u202627"},
        ColumnCase{"crossed_nearer_the_point_before", {{3, 7.25, 9}}, {0, 33}, 1, "x 0.333333 | 3 at x 0"},
        ColumnCase{"crossed_nearer_the_point_after", {{3, 7.25, 9}}, {0, 33}, 2, "x 0.666667 | 7.25 at x 1"},
        ColumnCase{"in_a_gap", {{3, NaN, 9}}, {0, 33}, 4, "x 1.33333"},
        ColumnCase{"past_the_curve", {{3, 7.25, 9}}, {0, 99}, 50, "x 50"},
        ColumnCase{"a_gap_inside", {WithNaN(Ramp(), 47, 50)}, {0, 990}, 5, "x 45\u202654 | 7 points, 45\u202654"},
        ColumnCase{"a_gap_at_the_ends",
                   {WithNaN(WithNaN(Ramp(), 45, 47), 53, 55)},
                   {0, 990},
                   5,
                   "x 47\u202652 | 6 points, 47\u202652"},
        ColumnCase{"one_number_among_gaps", {WithNaN(WithNaN(Ramp(), 45, 50), 51, 55)}, {0, 990}, 5, "x 50 | 50"},
        ColumnCase{"all_gap", {WithNaN(Ramp(), 40, 60)}, {0, 990}, 5, "x 50"},
        ColumnCase{"several_curves",
                   {Ramp(), Ramp(-2), WithNaN(Ramp(), 0, 100)},
                   {0, 990},
                   5,
                   "x 45\u202654 | c1: 10 points, 45\u202654 | c2: 10 points, -108\u2026-90"},
        ColumnCase{
            "a_hidden_curve", {Ramp(), Ramp(-2)}, {0, 990}, 5, "x 45\u202654 | c2: 10 points, -108\u2026-90", 0}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadoutValues : public ::testing::Test, public test::StoredChart {};

// With time X the label says the local time of day to the millisecond, and
// screen readers hear the time in ISO 8601.
TEST_F(ReadoutValues, TimeXReadsAsTheTimeOfDay)
{
    const char* zone = std::getenv("TZ");
    const std::optional<std::string> saved = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    constexpr double T = 1797446243; // 2026-12-16T18:37:23Z
    auto xs = std::make_shared<XColumn>();
    for (double d : {0.0, 0.25, 10.0})
        xs->Append(T + d);
    series.SetXColumn(xs);
    const double ys[] = {1, 2, 3};
    series.AddValues(ys, 3);
    std::vector<TChartSeries*> all{&series};
    const AxisMap x({T, T + 10}, 0, 99);
    const auto one = ReadoutEntries(all, x, 2, 0, 99, nullptr, true);
    EXPECT_EQ(Lines(one), "18:37:23.250 | 2");
    EXPECT_EQ(SpokenReadout(one).toStdString(), "at 2026-12-16T18:37:23.25Z: 2");
    EXPECT_EQ(Lines(ReadoutEntries(all, x, 40, 0, 99, nullptr, true)), "18:37:27.040 | 2 at 18:37:23.250");
    EXPECT_EQ(Lines(ReadoutEntries(all, x, 2, 0, 99)), "x 1.79745e+09 | 2") << "numbers stay numbers";
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The Y multiplier scales the values shown, and a negative one swaps the ends.
TEST_F(ReadoutValues, TheValuesAreThoseTheAxisShows)
{
    const std::vector<double> ramp = Ramp();
    series.AddValues(ramp.data(), ramp.size());
    TChartValueList y = series.YValues();
    y.Multiplier = -0.5;
    series.SetYValues(y);
    std::vector<TChartSeries*> all{&series};
    EXPECT_EQ(Lines(ReadoutEntries(all, AxisMap({0, 990}, 0, 99), 5, 0, 99)),
              "x 45\u202654 | 10 points, -27\u2026-22.5");
}

// Each column's numbers over plot columns left..right, counted point by point.
struct Counted {
    std::vector<std::size_t> numbers;
    std::vector<MinMax> ranges;
};

Counted CountColumns(const TChartSeries& s, const AxisMap& x, int right)
{
    Counted c{std::vector<std::size_t>(static_cast<std::size_t>(right) + 1),
              std::vector<MinMax>(static_cast<std::size_t>(right) + 1, NoNumbers)};
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const double v = s.YStore()[i];
        const int px = x(s.XValue(i));
        if (std::isnan(v) || px < 0 || px > right)
            continue;
        const auto k = static_cast<std::size_t>(px);
        ++c.numbers[k];
        c.ranges[k] = {std::min(c.ranges[k].min, v), std::max(c.ranges[k].max, v)};
    }
    return c;
}

// Over a long curve with gaps, every column's readout, with the memo a look
// learnt and without, is what the column's points give when counted one by
// one: right after the look, and with points come since (the memo then
// holds columns of another mapping, as after a zoom drawn without it).
TEST_F(ReadoutValues, EveryColumnAgreesWithItsPointsWithTheLooksMemoOrWithout)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(0, 100);
    std::bernoulli_distribution gap(0.002);
    constexpr int left = 30, right = 329;
    const AxisMap y({0, 100}, 250, 10);
    chart::ColumnMemo memo;
    chart::CurveShapes shapes;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 20'000; ++i)
            series.Add(gap(rng) ? NaN : noise(rng));
        const AxisMap x({0, static_cast<double>(series.Count() - 1)}, left, right);
        if (round % 2 == 0)
            chart::BuildCurvePath(series, x, y, left, right, chart::PathMode::Decimated, shapes, &memo);
        const Counted counted = CountColumns(series, x, right);
        for (int px = left; px <= right; ++px) {
            const auto k = static_cast<std::size_t>(px);
            const chart::ColumnMemo* withAndWithout[] = {&memo, nullptr};
            for (const chart::ColumnMemo* m : withAndWithout) {
                const chart::ColumnValues v = chart::ValuesInColumn(series, x, px, left, right, m);
                ASSERT_EQ(v.numbers, counted.numbers[k])
                    << "round " << round << " column " << px << (m ? " with" : " without") << " the memo";
                if (v.numbers > 0) {
                    ASSERT_TRUE(v.range.min == counted.ranges[k].min && v.range.max == counted.ranges[k].max)
                        << "round " << round << " column " << px;
                }
            }
        }
    }
}

// The shown chart in device pixels, at the screen's scale.
class ReadoutShown : public ShownChart {
  public:
    double Scale() const { return chart.Widget()->devicePixelRatioF(); }
    QRect Device() const
    {
        return {0, 0, static_cast<int>(std::lround(400 * Scale())), static_cast<int>(std::lround(250 * Scale()))};
    }
    QRect Wall() const { return chart.WallRect(Device(), Scale()); }
    // What the window's backing store holds where the chart is.
    QImage OnScreen() const
    {
        QWidget* w = chart.Widget();
        const auto* store = static_cast<const QImage*>(w->backingStore()->paintDevice());
        const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
        const QPoint device(static_cast<int>(std::lround(at.x() * Scale())),
                            static_cast<int>(std::lround(at.y() * Scale())));
        return store->copy(QRect(device, Device().size())).convertToFormat(QImage::Format_RGB32);
    }
};

// The keyboard moves the readout on the focused chart a column at a time
// (ten with Shift), never off the plot; Escape hides it; the legend's keys
// still work while it shows.
class ReadoutKeysTest : public ::testing::Test, public ReadoutShown {
  protected:
    ReadoutKeysTest()
    {
        chart.SetLegend({.Visible = true}); // the chart takes the focus
        QApplication::setActiveWindow(&form);
        chart.Widget()->setFocus();
        EndTurn();
    }

    bool Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(chart.Widget(), &press);
        return press.isAccepted();
    }

    int At() const { return chart.ReadoutAt() ? chart.ReadoutAt()->x() : -1; }
};

TEST_F(ReadoutKeysTest, LeftAndRightMoveItEscapeHidesIt)
{
    ASSERT_TRUE(chart.Widget()->hasFocus());
    EXPECT_FALSE(Key(Qt::Key_Escape)) << "nothing to hide: the key goes on";
    const int middle = Wall().center().x();
    EXPECT_TRUE(Key(Qt::Key_Right));
    EXPECT_EQ(At(), middle);
    Key(Qt::Key_Right);
    EXPECT_EQ(At(), middle + 1);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(At(), middle - 9);
    for (int i = 0; i < 100; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(At(), Wall().right());
    for (int i = 0; i < 100; ++i)
        Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(At(), Wall().left());

    const int focused = chart.FocusedLegendItem(), at = At();
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);
    EXPECT_FALSE(series.Visible()) << "Space toggles the marked curve";
    EXPECT_EQ(chart.FocusedLegendItem(), focused); // one entry: Down stays on it
    EXPECT_EQ(At(), at) << "the legend's keys leave the readout";

    EXPECT_TRUE(Key(Qt::Key_Escape));
    EXPECT_FALSE(chart.ReadoutAt());
}

// The chart's menu opening, from the keyboard too, hides it.
TEST_F(ReadoutKeysTest, TheMenuOpeningHidesIt)
{
    Key(Qt::Key_Right);
    ASSERT_TRUE(chart.ReadoutAt());
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10), chart.Widget()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(chart.Widget(), &menuKey);
    EXPECT_FALSE(chart.ReadoutAt());
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    menu->close();
}

// What a screen reader hears: the description ends with the readout.
TEST_F(ReadoutKeysTest, TheDescriptionSaysTheReadout)
{
    const std::string without = chart.AccessibleDescription();
    EXPECT_EQ(without.find("at x"), std::string::npos);
    // The samples are 25 points over the plot: a column holds one at most.
    const QRect plot = chart.PlotRect(Device(), Scale());
    const chart::AxisMap x(chart.BottomRange(), plot.left(), plot.right());
    chart.SetReadoutAt(QPoint(x(16) + Wall().left() - plot.left(), Wall().center().y()));
    EXPECT_EQ(chart.AccessibleDescription(), without + "; at x 16: 145");
}

// On screen: the line at the pointer's column and the label beside it, the
// rest as the picture; the window keeps exactly a fresh full paint through
// the pointer's moves while only the readout's rectangles repaint.
class ReadoutScreenTest : public ::testing::Test, public ReadoutShown {
  protected:
    ReadoutScreenTest() { chart.Widget()->installEventFilter(&counter); }

    // A fresh paint of the whole widget, readout and all.
    QImage FullPaint() const { return chart.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The pointer to logical pixel `at`; the device pixel it is over.
    QPoint Move(QPoint at)
    {
        Send(chart.Widget(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        EndTurn();
        return {static_cast<int>(std::floor(at.x() * Scale())), static_cast<int>(std::floor(at.y() * Scale()))};
    }
    // The logical pixel over device pixel `device`.
    QPoint Logical(QPoint device) const
    {
        return {static_cast<int>(std::ceil(device.x() / Scale())), static_cast<int>(std::ceil(device.y() / Scale()))};
    }

    // Where two images differ, as one rectangle.
    static QRect Changed(const QImage& a, const QImage& b)
    {
        QRect r;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    r |= QRect(x, y, 1, 1);
        return r;
    }

    test::PaintCounter counter;
};

TEST_F(ReadoutScreenTest, TheLineIsAtThePointerAndNothingElseChanges)
{
    EndTurn();
    const QImage picture = chart.Picture();
    ASSERT_EQ(test::Difference(OnScreen(), picture), "");
    const QRect wall = Wall();
    // The wall in logical pixels, a pixel more each way for rounding.
    const QRect logicalWall(Logical(wall.topLeft()) - QPoint(2, 2), Logical(wall.bottomRight()) + QPoint(1, 1));
    const int middle = Logical(wall.center()).y();

    int x = 0;
    for (const int at : {150, 153, 260, Logical(wall.bottomRight()).x() - 2}) {
        const long paints = counter.paints;
        x = Move(QPoint(at, middle)).x();
        EXPECT_GT(counter.paints, paints);
        // Around the old and new line and label, in a few rectangles.
        long area = 0;
        for (const QRect& r : counter.last)
            area += static_cast<long>(r.width()) * r.height();
        EXPECT_LT(area, 400 * 250 / 2) << "a move repaints the readout, not the chart";
        EXPECT_TRUE(logicalWall.contains(counter.last.boundingRect())) << "at " << at;
        const QImage screen = OnScreen();
        EXPECT_EQ(test::Difference(screen, FullPaint()), "") << "at " << at;
        const QRect changed = Changed(screen, picture);
        EXPECT_TRUE(changed.intersects(QRect(x, wall.top() + 1, 1, wall.height() - 1)));
        EXPECT_TRUE(wall.contains(changed)) << "at " << at;
        // Below the label, over the curve too: the thin line in one colour.
        for (int y = changed.bottom() - 20; y < wall.bottom(); ++y)
            ASSERT_EQ(screen.pixel(x, y), screen.pixel(x, wall.bottom() - 1)) << "at " << at << ", row " << y;
        EXPECT_NE(screen.pixel(x, wall.bottom() - 1), picture.pixel(x, wall.bottom() - 1)) << "at " << at;
        EXPECT_EQ(screen.pixel(x + 1, wall.bottom() - 1), picture.pixel(x + 1, wall.bottom() - 1)) << "one pixel wide";
    }
    // Near the right edge the label lies left of the line.
    EXPECT_EQ(Changed(OnScreen(), picture).right(), x);

    // Off the plot, left, or over a drag: the screen is the picture again.
    Move(QPoint(Logical(wall.topLeft()).x() - 20, middle));
    EXPECT_EQ(test::Difference(OnScreen(), picture), "") << "off the plot";
    EXPECT_FALSE(chart.ReadoutAt()) << "screen readers hear of none";
    Move(QPoint(200, 100));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.Widget(), &leave);
    EndTurn();
    EXPECT_EQ(test::Difference(OnScreen(), picture), "") << "left";
    Move(QPoint(200, 100));
    Send(chart.Widget(), QEvent::MouseButtonPress, {200, 100}, Qt::RightButton, Qt::RightButton);
    EndTurn();
    EXPECT_EQ(test::Difference(OnScreen(), picture), "") << "a drag begun";
}

// New points under a still pointer change the label with them, and the
// screen still shows exactly what a full paint would.
TEST_F(ReadoutScreenTest, PointsArrivingUnderItKeepTheScreenExact)
{
    EndTurn();
    Move(Logical(Wall().bottomRight()) - QPoint(5, 60));
    ASSERT_TRUE(chart.ReadoutAt());
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> v(100, 150);
    for (int i = 0; i < 30; ++i) {
        series.Add(v(rng));
        EndTurn();
        ASSERT_EQ(test::Difference(OnScreen(), FullPaint()), "") << "after point " << i;
    }
}

} // namespace
} // namespace vcl
