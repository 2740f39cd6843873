#include "ChartTestSupport.h"
#include "feed/SourceFeed.h"
#include "source/LineReader.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <cmath>
#include <string>
#include <vector>

namespace vcl {
namespace {

using test::PaintCounter;
using test::StoredChart;

class ScalingTest : public ::testing::Test, public StoredChart {};

// With the oldest points dropped, the description and the saved data start
// at the X of the first point kept; with none dropped they are as before.
TEST(ChartKeptPoints, DescriptionAndSavedDataStartAtTheFirstKeptX)
{
    Root<TComponent> top;
    auto& chart = top.Make<TChart>();
    auto& series = top.Make<TLineSeries>();
    series.SetParentChart(&chart);
    std::vector<double> ys(70'000);
    for (std::size_t i = 0; i < ys.size(); ++i)
        ys[i] = static_cast<double>(i % 100);
    series.AddValues(ys.data(), ys.size());
    EXPECT_NE(chart.AccessibleDescription().find("Line chart, 70000 points, last value 99, "), std::string::npos)
        << chart.AccessibleDescription();
    series.DropBefore(65'536);
    ASSERT_EQ(series.First(), 65'536u);
    EXPECT_NE(chart.AccessibleDescription().find("Line chart, 4464 points from x 65536, last value 99, "),
              std::string::npos)
        << chart.AccessibleDescription();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.csv"));
    chart.SaveData(path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 4464);
    EXPECT_EQ(lines[0], "x,y");
    EXPECT_EQ(lines[1], "65536,36");
    EXPECT_EQ(lines.back(), "69999,99");

    // Named, and beside another curve: each says where its points start.
    auto& other = top.Make<TLineSeries>();
    other.SetParentChart(&chart);
    other.SetTitle("temp");
    other.Add(5);
    series.SetTitle("hum");
    EXPECT_NE(chart.AccessibleDescription().find("; hum: 4464 points from x 65536, last value 99; temp: 1 point, "
                                                 "last value 5;"),
              std::string::npos)
        << chart.AccessibleDescription();
}

// Saved data read back gives every curve the same points, bit for bit:
// curves with points on some rows only (merged by X, empty where a curve has
// none), gaps (`nan`), repeated X, counted, given and time X alike (written
// as ISO 8601, read back as the time column, and told the same).
TEST(ChartSavedData, ReadsBackTheSamePointsOfEveryCurve)
{
    using curve::source::Absent;
    const auto points = [](const TChartSeries& s) {
        std::vector<std::pair<double, std::uint64_t>> out;
        for (std::size_t i = 0; i < s.Count(); ++i)
            out.emplace_back(s.XValue(i), std::bit_cast<std::uint64_t>(s.YValue(i)));
        return out;
    };
    struct Fed {
        Root<TComponent> top;
        TChart& chart = top.Make<TChart>();
        TLineSeries& first = top.Make<TLineSeries>();
        curve::feed::SourceFeed feed{first, [this](std::size_t) -> TChartSeries& {
                                         auto& s = top.Make<TLineSeries>();
                                         s.SetParentChart(&chart);
                                         return s;
                                     }};
        Fed() { first.SetParentChart(&chart); }
    };
    std::mt19937_64 random(7);
    QTemporaryDir dir;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool givenX = round % 3 > 0, time = round % 3 == 2;
        const std::size_t curves = 1 + random() % 4, rows = random() % 60;
        Fed written;
        TChartAxis bottom = written.chart.BottomAxis();
        bottom.DateTime = time;
        written.chart.SetBottomAxis(bottom);
        curve::source::Rows block;
        block.time = time;
        block.columns.resize(curves);
        for (std::size_t k = 0; k < curves; ++k)
            block.names.push_back(curves == 1 ? "" : "c" + std::to_string(k));
        double x = time ? 1797446243 : -3; // 2026-12-16T18:37:23Z
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t lone = random() % curves; // a row has a value somewhere
            for (std::size_t k = 0; k < curves; ++k) {
                const auto die = random() % 6;
                const double cell = die == 0 ? curve::source::Gap : die < 3 && k != lone ? Absent
                                                                                       : double(random() % 1000) / 8;
                block.columns[k].push_back(cell);
            }
            x += double(random() % 3) / 2; // repeats too
            if (time && random() % 2)
                x += double(random() % 1000) / 997; // fractions needing every digit a double holds
            if (givenX)
                block.x.push_back(x);
        }
        written.feed.Take(std::move(block));

        const QString path = dir.filePath(QStringLiteral("round.csv"));
        written.chart.SaveData(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        Fed read;
        curve::source::Rows back;
        curve::source::LineReader reader([&](const curve::source::BadLine& b) {
            ADD_FAILURE() << "line " << b.number << " read as bad: " << std::string(b.text);
        });
        reader.Feed(std::string_view(text.data(), static_cast<std::size_t>(text.size())), back);
        reader.End(back);
        EXPECT_EQ(text.startsWith("time,"), time);
        EXPECT_EQ(back.time, time && rows > 0);
        bottom = read.chart.BottomAxis();
        bottom.DateTime = back.time;
        read.chart.SetBottomAxis(bottom);
        read.feed.Take(std::move(back));
        ASSERT_EQ(read.feed.Curves(), written.feed.Curves()) << text.toStdString();
        if (rows > 0) {
            EXPECT_EQ(read.chart.AccessibleDescription(), written.chart.AccessibleDescription());
        }
        for (std::size_t k = 0; k < curves; ++k)
            EXPECT_EQ(points(read.feed.Curve(k)), points(written.feed.Curve(k))) << "curve " << k << "\n"
                                                                               << text.toStdString();
    }
}

// Curves of a source in a chart, as the window holds them.
struct FedChart {
    Root<TComponent> top;
    TChart& chart = top.Make<TChart>();
    TLineSeries& first = top.Make<TLineSeries>();
    curve::feed::SourceFeed feed{first, [this](std::size_t) -> TChartSeries& {
                                     auto& s = top.Make<TLineSeries>();
                                     s.SetParentChart(&chart);
                                     return s;
                                 }};
    FedChart() { first.SetParentChart(&chart); }
    void Take(curve::source::Rows rows)
    {
        TChartAxis bottom = chart.BottomAxis();
        bottom.DateTime = bottom.DateTime || rows.time;
        chart.SetBottomAxis(bottom);
        feed.Take(std::move(rows));
    }
};

// Save data's header read back by the reader gives the same curves under the
// same titles, whatever they are called: unnamed (by their place from 1, as
// the legend shows them), named as the X column is, named by numbers, names
// holding separators, quotes, a label's signs or blanks at their ends.
TEST(ChartSavedData, ReadsBackTheSameCurvesUnderTheSameNames)
{
    const struct {
        const char* what;
        bool time;
        std::vector<std::string> names;
        const char* header; // what is saved
    } cases[] = {
        {"one unnamed", false, {""}, "x,y"},
        {"one unnamed, time", true, {""}, "time,y"},
        {"unnamed", false, {"", "", ""}, "x,1,2,3"},
        {"unnamed, time", true, {"", ""}, "time,1,2"},
        {"named and unnamed", true, {"a", ""}, "time,a,2"},
        {"named x, y, z", false, {"x", "y", "z"}, "x,\"x\",y,z"},
        {"named x, y, z, time", true, {"x", "y", "z"}, "time,\"x\",y,z"},
        {"named time and t", true, {"time", "t"}, "time,\"time\",\"t\""},
        {"named t, x", false, {"t", "x"}, "x,\"t\",\"x\""},
        {"named y alone", false, {"y"}, "x,\"y\""},
        {"named by numbers", true, {"3", "1"}, "time,3,1"},
        {"separators and quotes", false, {"a,b", "c;d", "say \"hi\"", "k:v", "k=v", " pad ", "#"},
         "x,\"a,b\",\"c;d\",\"say \"\"hi\"\"\",\"k:v\",\"k=v\",\" pad \",#"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FedChart written;
        curve::source::Rows block;
        block.time = c.time;
        block.names = c.names;
        block.columns.resize(c.names.size());
        for (std::size_t r = 0; r < 4; ++r) {
            block.x.push_back(c.time ? 1797446243 + 0.25 * double(r) : double(r));
            for (std::size_t k = 0; k < c.names.size(); ++k)
                block.columns[k].push_back(r == k ? curve::source::Gap : double(10 * k + r));
        }
        written.Take(std::move(block));

        const QString path = dir.filePath(QStringLiteral("names.csv"));
        written.chart.SaveData(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_EQ(text.left(text.indexOf('\n')).toStdString(), c.header);
        curve::source::Rows back;
        curve::source::LineReader reader([&](const curve::source::BadLine& b) {
            ADD_FAILURE() << "line " << b.number << " read as bad: " << std::string(b.text);
        });
        reader.Feed(std::string_view(text.data(), static_cast<std::size_t>(text.size())), back);
        reader.End(back);
        EXPECT_EQ(back.time, c.time);
        FedChart read;
        read.Take(std::move(back));
        ASSERT_EQ(read.feed.Curves(), written.feed.Curves()) << text.toStdString();
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(read.feed.Curve(k).Title(), written.feed.Curve(k).Title()) << "curve " << k;
            ASSERT_EQ(read.feed.Curve(k).Count(), 4u) << "curve " << k;
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(read.feed.Curve(k).XValue(i), written.feed.Curve(k).XValue(i));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(read.feed.Curve(k).YValue(i)),
                          std::bit_cast<std::uint64_t>(written.feed.Curve(k).YValue(i)));
            }
        }
        EXPECT_EQ(read.chart.AccessibleDescription(), written.chart.AccessibleDescription());
    }
}

// Times at the ends of the four-digit years, read by the reader, saved and
// read back: the same X, bit for bit. One whose fraction would round into
// year 10000 was read as the last double of 9999, and is written so; seconds
// in the time column beyond those years are written as seconds.
TEST(ChartSavedData, TimesAtTheEndsOfTheCalendarReadBack)
{
    const std::string input = "time,a\n"
                              "-1e12,1\n"
                              "0000-01-01T00:00:00Z,2\n"
                              "0000-01-01T00:00:00.5Z,3\n"
                              "0001-01-01T00:00:00.000000001Z,4\n"
                              "1969-12-31T23:59:59.999999999Z,5\n"
                              "1970-01-01T00:00:00Z,6\n"
                              "1970-01-01T00:00:00.000000001Z,7\n"
                              "2026-12-16T18:37:23.123456789Z,8\n"
                              "9999-12-31T23:59:59Z,9\n"
                              "9999-12-31T23:59:59.5Z,10\n"
                              "9999-12-31T23:59:59.9999999Z,11\n"
                              "3e11,12\n";
    const auto read = [](std::string_view text) {
        curve::source::Rows rows;
        curve::source::LineReader reader([&](const curve::source::BadLine& b) {
            ADD_FAILURE() << "line " << b.number << " read as bad: " << std::string(b.text);
        });
        reader.Feed(text, rows);
        reader.End(rows);
        return rows;
    };
    FedChart written;
    written.Take(read(input));
    ASSERT_EQ(written.first.Count(), 12u);
    EXPECT_EQ(written.first.XValue(10), std::nextafter(253402300800.0, 0.0));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ends.csv"));
    written.chart.SaveData(path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\n9999-12-31T23:59:59.99997Z,11\n")) << text.toStdString();
    const curve::source::Rows back = read(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
    EXPECT_TRUE(back.time);
    ASSERT_EQ(back.x.size(), 12u) << text.toStdString();
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back.x[i]), std::bit_cast<std::uint64_t>(written.first.XValue(i)))
            << "row " << i + 1 << "\n"
            << text.toStdString();
}

// What a screen reader is told: one unnamed curve as it always was, else each
// curve by its title, hidden ones marked, a last value only when there is a number.
struct DescribedCurve {
    String dataName, title;
    std::vector<double> values;
    bool visible = true;
};

struct DescriptionCase {
    const char* name;
    std::vector<DescribedCurve> curves;
    const char* told;
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class ChartDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ChartDescription, NamesEachCurveItsPointsAndLastNumber)
{
    Root<TComponent> top;
    auto& chart = top.Make<TChart>();
    for (const DescribedCurve& c : GetParam().curves) {
        auto& series = top.Make<TLineSeries>();
        series.SetParentChart(&chart);
        series.SetDataName(c.dataName);
        series.SetTitle(c.title);
        series.AddValues(c.values.data(), c.values.size());
        series.SetVisible(c.visible);
    }
    EXPECT_EQ(chart.AccessibleDescription(), GetParam().told);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Chart, ChartDescription,
    ::testing::Values(
        DescriptionCase{"none", {}, "Line chart, 0 points, vertical axis from 0 to 1"},
        DescriptionCase{"unnamed", {{"", "", {2, 5, 7}}}, "Line chart, 3 points, last value 7, vertical axis from 2 to 7"},
        DescriptionCase{"unnamed_one", {{"", "", {NaN, 4}}}, "Line chart, 1 point, last value 4, vertical axis from 4 to 5"},
        DescriptionCase{"unnamed_without_a_number", {{"", "", {NaN, NaN}}}, "Line chart, 0 points, vertical axis from 0 to 1"},
        DescriptionCase{"named", {{"temp", "temp", {2, 5, NaN}}},
                        "Line chart; temp: 2 points, last value 5; vertical axis from 2 to 5"},
        DescriptionCase{"one_hidden",
                        {{"a", "a", {2, 7}}, {"b", "b", {1, NaN}, false}},
                        "Line chart, 2 curves; a: 2 points, last value 7; b (hidden): 1 point, last value 1; "
                        "vertical axis from 2 to 7"}),
    [](const auto& info) { return std::string(info.param.name); });

// The chart and a series on it hear of each other going, whichever goes first.
TEST(ChartSeriesLink, EitherEndMayGoFirst)
{
    for (const bool chartFirst : {false, true}) {
        SCOPED_TRACE(chartFirst ? "chart first" : "series first");
        Root<TComponent> top;
        auto& chart = top.Make<TChart>();
        auto& series = top.Make<TLineSeries>();
        series.SetParentChart(&chart);
        ASSERT_EQ(chart.SeriesCount(), 1);
        if (chartFirst) {
            chart.Free();
            EXPECT_EQ(series.ParentChart(), nullptr);
            series.Add(1); // tells nobody
            EXPECT_EQ(series.Count(), 1u);
        } else {
            series.Free();
            EXPECT_EQ(chart.SeriesCount(), 0);
            EXPECT_NE(chart.AccessibleDescription().find("0 points"), std::string::npos);
        }
    }
}

// A chart hooks onto its series' changes; once it is freed the series must
// call nothing of it. A stand-in chart whose hook counts into the test shows
// a hook kept past its chart without touching freed memory.
TEST(ChartSeriesLink, AFreedChartsHookIsDroppedByItsSeries)
{
    class TCountingChart : public TComponent {
    public:
        TCountingChart(TOwner owner, int& calls) : TComponent(owner), calls_(calls) {}
        void Notification(TComponent& c, TOperation op) override
        {
            TComponent::Notification(c, op);
            if (auto* series = dynamic_cast<TChartSeries*>(&c); series && op == TOperation::opInsert)
                series->SetOnPointsChanged([&calls = calls_] { ++calls; });
        }

    private:
        int& calls_;
    };
    int calls = 0;
    Root<TComponent> top;
    auto& chart = top.Make<TCountingChart>(calls);
    auto& series = top.Make<TLineSeries>();
    series.SetParentChart(&chart);
    series.Add(1);
    ASSERT_EQ(calls, 1);
    chart.Free();
    EXPECT_EQ(series.ParentChart(), nullptr);
    series.Add(2);
    series.Clear();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(series.Count(), 0u);
    series.Free();
}

// Taken off, a series is no longer drawn or counted, and its changes no
// longer reach the chart.
TEST(ChartSeriesLink, TakenOffASeriesIsForgotten)
{
    Root<TComponent> top;
    auto& chart = top.Make<TChart>();
    auto& series = top.Make<TLineSeries>();
    series.SetParentChart(&chart);
    series.Add(5);
    EXPECT_NE(chart.AccessibleDescription().find("1 point,"), std::string::npos);
    series.SetParentChart(nullptr);
    series.Add(6);
    EXPECT_EQ(chart.SeriesCount(), 0);
    EXPECT_NE(chart.AccessibleDescription().find("0 points"), std::string::npos);
}

// Following the newest points and fitting the vertical axis to what is
// shown, against a pass over every point: curves of other lengths, NaN
// gaps, dropped points, hidden curves, fixed ends.
TEST(ChartFollowing, RangesMatchAPassOverThePointsShown)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Root<TComponent> top;
        auto& chart = top.Make<TChart>();
        std::vector<TLineSeries*> curves;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int c = 0; c < count; ++c) {
            auto& s = top.Make<TLineSeries>();
            s.SetParentChart(&chart);
            const std::size_t n = rng() % 5000;
            std::vector<double> ys(n);
            for (auto& y : ys)
                y = rng() % 9 == 0 ? std::nan("") : static_cast<double>(rng() % 2000) - 1000;
            s.AddValues(ys.data(), n);
            if (rng() % 3 == 0)
                s.DropBefore(rng() % (n + 1));
            s.SetVisible(rng() % 5 != 0);
            curves.push_back(&s);
        }
        TChartAxis bottom = chart.BottomAxis();
        bottom.LastPoints = rng() % 2 ? 1 + rng() % 3000 : 0;
        chart.SetBottomAxis(bottom);
        TChartAxis left;
        left.FitShown = true;
        left.Automatic = false;
        left.AutomaticMinimum = rng() % 4 != 0;
        left.Minimum = -2000; // under every value: a fixed end is kept as it is
        chart.SetLeftAxis(left);

        // The newest LastPoints of each shown curve; the latest start wins.
        bool any = false;
        AxisRange b{0, 0};
        for (const TLineSeries* s : curves) {
            const std::size_t n = s->Count();
            if (n == 0 || !s->Visible())
                continue;
            const std::size_t first = bottom.LastPoints && n > bottom.LastPoints ? n - bottom.LastPoints : 0;
            const double lo = s->XValue(first), hi = s->XValue(n - 1);
            b.Min = !any ? lo : bottom.LastPoints ? std::max(b.Min, lo) : std::min(b.Min, lo);
            b.Max = any ? std::max(b.Max, hi) : hi;
            any = true;
        }
        const AxisRange expectedBottom = chart::Drawable(any ? b : AxisRange{0, 0});
        ASSERT_EQ(chart.BottomRange(), expectedBottom);

        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const TLineSeries* s : curves)
            for (std::size_t i = 0; s->Visible() && i < s->Count(); ++i) {
                const double x = s->XValue(i), y = s->YValue(i);
                if (x < expectedBottom.Min || x > expectedBottom.Max || std::isnan(y))
                    continue;
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        AxisRange l{left.Minimum, left.Maximum};
        if (lo <= hi) {
            if (left.AutomaticMinimum)
                l.Min = lo;
            l.Max = hi;
        } else if (left.AutomaticMinimum) {
            l = {0, 0};
        } else {
            l.Max = l.Min;
        }
        EXPECT_EQ(chart.LeftRange(), chart::Drawable(l));
    }
}

// The view follows the newest points as they come; a zoom holds it where
// the user put it while points keep coming; undoing the zoom follows again.
TEST(ChartFollowing, AZoomHoldsTheViewAndUndoingItFollowsAgain)
{
    Root<TComponent> top;
    auto& chart = top.Make<TChart>();
    auto& series = top.Make<TLineSeries>();
    series.SetParentChart(&chart);
    TChartAxis bottom = chart.BottomAxis();
    bottom.LastPoints = 100;
    chart.SetBottomAxis(bottom);
    TChartAxis left;
    left.FitShown = true;
    chart.SetLeftAxis(left);
    for (int i = 0; i < 1000; ++i)
        series.Add(i % 2 ? i : -i); // the newest values are the widest
    EXPECT_EQ(chart.BottomRange(), (AxisRange{900, 999}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{-998, 999}));

    chart.ZoomTo({10, 20}, {-20, 20});
    for (int i = 0; i < 10; ++i)
        series.Add(5000);
    EXPECT_EQ(chart.BottomRange(), (AxisRange{10, 20}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{-20, 20}));
    chart.UndoZoom();
    EXPECT_EQ(chart.BottomRange(), (AxisRange{910, 1009}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{-998, 5000}));
}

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
        bool drawn; // some of the curve is inside the plot
    };
    const Case cases[] = {
        {"empty", {}, {0, 1}, {0, 1}, false},
        {"one point", {100}, {0, 100}, {0, 1}, true},
        {"all equal", {50, 50, 50}, {0, 50}, {0, 2}, true},
        {"largest is 0", {0, 0}, {0, 1}, {0, 1}, true},
        {"only below the fixed minimum", {-5}, {0, 1}, {0, 1}, false},
        {"partly below the fixed minimum", {-5, 20}, {0, 20}, {0, 1}, true},
    };
    for (const auto& c : cases) {
        series.Clear();
        for (double v : c.values)
            series.Add(v);
        EXPECT_EQ(chart.LeftRange(), c.left) << c.what;
        EXPECT_EQ(chart.BottomRange(), c.bottom) << c.what;
        // A range of zero width would put the points nowhere (or everywhere).
        const QImage image = Render();
        const QRect plot = chart.PlotRect(image.rect());
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 0, 0)) {
                    ++red;
                    EXPECT_TRUE(plot.contains(x, y)) << c.what << " at " << x << "," << y;
                }
        EXPECT_EQ(red > 0, c.drawn) << c.what << ": " << red << " red pixels";
    }
}

TEST_F(ScalingTest, EachEndFollowsItsOwnFlagOrTheWholeAxisFlag)
{
    AddSamples();
    TChartAxis left = chart.LeftAxis();
    left.Maximum = 200;
    left.AutomaticMaximum = false;
    chart.SetLeftAxis(left);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 200}));
    left.Minimum = 90;
    chart.SetLeftAxis(left);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{90, 200}));
    left.Automatic = true; // overrides both stored limits
    chart.SetLeftAxis(left);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{100, 145}));
    TChartAxis bottom = chart.BottomAxis();
    bottom.Automatic = false;
    bottom.AutomaticMinimum = false;
    bottom.Minimum = 5;
    chart.SetBottomAxis(bottom);
    EXPECT_EQ(chart.BottomRange(), (AxisRange{5, 24}));
}

TEST_F(ScalingTest, MultipliersScaleTheDataRange)
{
    AddSamples();
    TChartValueList x = series.XValues(), y = series.YValues();
    x.Multiplier = 0.5;
    y.Multiplier = 2;
    series.SetXValues(x);
    series.SetYValues(y);
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 12}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 290}));
}

// NaN is a missing value: it neither widens the vertical range nor pins it.
TEST_F(ScalingTest, MissingValuesAreLeftOutOfTheDataRange)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Root<TLineSeries> missing; // a curve that has not started yet
    missing.SetParentChart(&chart);
    const AxisRange empty = chart.LeftRange();
    for (int i = 0; i < 100; ++i)
        missing.Add(nan);
    EXPECT_EQ(chart.LeftRange(), empty);
    for (double v : {nan, 50.0, nan, 140.0, nan})
        series.Add(v);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 140}));
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 99})); // the missing values still have their X
    missing.Add(300);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 300}));
}

// X from a shared column: the bottom range is the column's, up to the last
// point that has both.
TEST_F(ScalingTest, XColumnGivesTheBottomRange)
{
    auto xs = std::make_shared<XColumn>();
    const double x[] = {5, 5, 7.5, 30, 31};
    xs->Append(x, 4);
    series.SetXColumn(xs);
    AddSamples();
    EXPECT_EQ(series.Count(), 4u); // the rest wait for their X
    EXPECT_EQ(series.XValue(2), 7.5);
    EXPECT_EQ(chart.BottomRange(), (AxisRange{5, 30}));
    xs->Append(x[4]);
    TChartValueList list = series.XValues();
    list.Multiplier = 2;
    series.SetXValues(list);
    EXPECT_EQ(chart.BottomRange(), (AxisRange{10, 62}));
    series.SetXColumn(nullptr);
    EXPECT_EQ(series.Count(), test::Samples.size());
    EXPECT_EQ(series.XValue(2), 4);
}

class ZoomTest : public ::testing::Test, public StoredChart {
protected:
    void SetUp() override
    {
        AddSamples();
        TChartAxis left = chart.LeftAxis();
        left.Maximum = 77; // stored but unused while the maximum is automatic
        chart.SetLeftAxis(left);
        before_ = {chart.BottomAxis(), chart.LeftAxis()};
    }
    std::pair<TChartAxis, TChartAxis> Axes() const { return {chart.BottomAxis(), chart.LeftAxis()}; }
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

// In 3D the curve is drawn on the back wall, up and to the right of the axes:
// a rectangle drawn round the curve there must zoom onto the curve's data.
TEST_F(ZoomTest, In3DTheRectangleIsReadOnTheBackWall)
{
    chart.SetView3D(true);
    const QImage image = Render();
    QRect curve;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                curve |= QRect(x, y, 1, 1);
    ASSERT_FALSE(curve.isEmpty());
    const QRect plot = chart.PlotRect(image.rect());
    const double xPixel = 24.0 / plot.width(), yPixel = 145.0 / plot.height(); // one pixel's worth

    chart.ZoomToPixels(image.rect(), 1, curve);
    EXPECT_NEAR(chart.BottomRange().Min, 0, 1.5 * xPixel);
    EXPECT_NEAR(chart.BottomRange().Max, 24, 1.5 * xPixel);
    EXPECT_NEAR(chart.LeftRange().Min, 100, 1.5 * yPixel);
    EXPECT_NEAR(chart.LeftRange().Max, 145, 1.5 * yPixel);
}

TEST_F(ZoomTest, UndoWithoutZoomChangesNothing)
{
    chart.UndoZoom();
    EXPECT_EQ(Axes(), before_);
    EXPECT_FALSE(chart.Zoomed());
}

class MouseTest : public ::testing::Test, public test::ShownChart {
protected:
    std::pair<TChartAxis, TChartAxis> before_{chart.BottomAxis(), chart.LeftAxis()};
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
    EXPECT_EQ(std::make_pair(chart.BottomAxis(), chart.LeftAxis()), before_);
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

TEST_F(MouseTest, ScrollMovesByTheWholeWayFromWhereTheDragBegan)
{
    QWidget* w = chart.Widget();
    Send(w, QEvent::MouseButtonPress, {200, 100}, Qt::RightButton, Qt::RightButton);
    for (QPoint p : {QPoint(240, 130), QPoint(170, 60), QPoint(230, 170)})
        Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::RightButton);
    series.Add(1000); // a new point meanwhile does not shift the view
    Send(w, QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::RightButton);
    Send(w, QEvent::MouseButtonRelease, {200, 100}, Qt::RightButton, Qt::NoButton);
    // Back where it began: exactly the ranges it began with, no residue.
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 24}));
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 145}));
    chart.UndoZoom();
    EXPECT_EQ(std::make_pair(chart.BottomAxis(), chart.LeftAxis()), before_);
}

TEST_F(MouseTest, OtherButtonsDuringADragAndQuickSecondPressesKeepDragsWorking)
{
    TChart::TView zoomed;
    {
        test::ShownChart plain;
        plain.Drag(Qt::LeftButton, {100, 60}, {300, 180});
        zoomed = plain.chart.View();
    }

    // The right button pressed and released in the middle of a zoom changes nothing.
    QWidget* w = chart.Widget();
    Send(w, QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, {200, 120}, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonPress, {200, 120}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    Send(w, QEvent::MouseMove, {250, 150}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    Send(w, QEvent::MouseButtonRelease, {250, 150}, Qt::RightButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, {300, 180}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(chart.View(), zoomed);

    // A click and then at once a drag: the drag's press comes as a double click.
    chart.UndoZoom();
    Click(Qt::LeftButton, {100, 60});
    Send(w, QEvent::MouseButtonDblClick, {100, 60}, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, {300, 180}, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, {300, 180}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(chart.View(), zoomed);
}

TEST_F(MouseTest, ClicksAndSmallDragsStayWithTheChart)
{
    for (auto button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        Click(button, {50, 50});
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
    EXPECT_EQ(Shown(), painted);

    QWidget* w = chart.Widget();
    Send(w, QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, {300, 180}, Qt::NoButton, Qt::LeftButton);
    const QImage dragging = Shown();
    EXPECT_NE(dragging.pixel(200, 120), painted.pixel(200, 120)); // tinted inside the band
    EXPECT_EQ(dragging.pixel(200, 40), painted.pixel(200, 40)); // nothing outside it
    Send(w, QEvent::MouseButtonRelease, {300, 180}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(chart.Zoomed());
}

class RepaintTest : public ::testing::Test, public StoredChart {};

TEST_F(RepaintTest, ChangesMarkTheChartAndShareOnePaint)
{
    stored.form->Show(); // the chart paints once its window is shown
    test::EndTurn();
    PaintCounter counter;
    chart.Widget()->installEventFilter(&counter);

    test::EndTurn();
    EXPECT_EQ(counter.paints, 0); // nothing changed, nothing painted

    series.Clear();
    AddSamples();
    test::EndTurn();
    EXPECT_EQ(counter.paints, 1);

    series.Add(116);
    test::EndTurn();
    EXPECT_EQ(counter.paints, 2);
}

// Counts what reaches the chart's widget: paints, and the queued calls in
// which the chart passes on that its points changed (to the screen and, when
// one listens, to a screen reader; offscreen none can).
class NoticeCounter : public QObject {
public:
    int paints = 0, notices = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        notices += e->type() == QEvent::MetaCall;
        return false;
    }
};

TEST_F(RepaintTest, ABurstOfChangesIsPassedOnOnceWhenTheTurnIsOver)
{
    stored.form->Widget()->show();
    test::EndTurn();
    NoticeCounter counter;
    chart.Widget()->installEventFilter(&counter);
    const auto heard = [&] { return chart.AccessibleDescription(); }; // what a screen reader is given

    for (int i = 1; i <= 1000; ++i)
        series.Add(i);
    test::EndTurn();
    EXPECT_EQ(counter.notices, 1);
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(heard(), "Line chart, 1000 points, last value 1000, vertical axis from 0 to 1000");

    test::EndTurn();
    EXPECT_EQ(counter.notices, 1); // a quiet turn says nothing

    // The next turn's changes are news again.
    series.Clear();
    series.Add(116);
    test::EndTurn();
    EXPECT_EQ(counter.notices, 2);
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(heard(), "Line chart, 1 point, last value 116, vertical axis from 0 to 116");
}

// Paced to a frame interval, changes every turn are drawn at most once a
// frame, the last of them at the frame's end; a change after a quiet while
// is drawn in its own turn.
TEST_F(RepaintTest, PacedChangesAreDrawnOnceAFrameAndTheLastIsNeverLost)
{
    stored.form->Show();
    test::EndTurn();
    chart.SetMostFramesASecond(2); // 500 ms: far longer than the turns below
    const auto wait = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    PaintCounter counter;
    chart.Widget()->installEventFilter(&counter);
    series.Add(1);
    test::EndTurn();
    EXPECT_EQ(counter.paints, 1) << "the first change comes at once";
    for (int i = 2; i <= 20; ++i) {
        series.Add(i);
        test::EndTurn();
    }
    EXPECT_EQ(counter.paints, 1) << "within the frame, gathered";
    wait(700);
    EXPECT_EQ(counter.paints, 2) << "at the frame's end, once";
    EXPECT_EQ(chart.AccessibleDescription(), "Line chart, 20 points, last value 20, vertical axis from 0 to 20");
    wait(700);
    EXPECT_EQ(counter.paints, 2) << "nothing left over";
}

} // namespace
} // namespace vcl
