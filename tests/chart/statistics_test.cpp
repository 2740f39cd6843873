// The statistics line: each shown curve's minimum, maximum, mean and last
// value over the bottom axis' range, under the plot in the curve's colour,
// and the same words for screen readers.
#include "ChartTestSupport.h"

#include "platform/chart/ChartText.h"
#include "platform/chart/CurveColors.h"

#include <QAction>
#include <QBackingStore>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vcl {
namespace {

using test::Difference;
using test::EndTurn;
using test::ShownChart;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TChartAxis Fixed(double lo, double hi)
{
    return {.Automatic = false, .AutomaticMinimum = false, .AutomaticMaximum = false, .Minimum = lo, .Maximum = hi};
}

class StatisticsTest : public ::testing::Test, public ShownChart {
protected:
    StatisticsTest() { chart.SetColor(clWhite); }

    static QRect Bounds() { return {0, 0, 400, 250}; }

    struct Entry {
        QString text;
        TColor color;
        int line = 0;
    };
    // The texts drawn as the line draws them: one after another on a line,
    // three spaces apart, on the chart's white.
    QImage Expected(QSize size, const std::vector<Entry>& entries) const
    {
        chart::ChartText text;
        text.Prepare(chart.Widget()->font(), 1);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        int x = 0, line = 0;
        for (const Entry& e : entries) {
            if (e.line != line)
                x = 0, line = e.line;
            p.setPen(ToQColor(e.color));
            text.Draw(p, chart::ChartText::Label, QPoint(x, line * LineHeight()), e.text);
            x += text.Width(chart::ChartText::Label, e.text) +
                 3 * text.Width(chart::ChartText::Label, QStringLiteral(" "));
        }
        return image;
    }

    int LineHeight() const
    {
        chart::ChartText text;
        text.Prepare(chart.Widget()->font(), 1);
        return text.Height(chart::ChartText::Label);
    }

    QImage OnScreen() const
    {
        QWidget* w = chart.Widget();
        const auto* store = static_cast<const QImage*>(w->backingStore()->paintDevice());
        return store->copy(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())).convertToFormat(QImage::Format_RGB32);
    }

    QAction* MenuItem() const
    {
        for (QAction* a : chart.Widget()->findChild<QMenu*>()->actions())
            if (a->text() == QStringLiteral("Statistics"))
                return a;
        return nullptr;
    }
};

// Two curves over X 5..10 (the second with gaps, one of them the range's
// last point) and a hidden third: one entry per shown curve, in its
// colour, below the plot and its labels, the second on a line of its own
// where both do not fit on one; nothing above the plot moves.
TEST_F(StatisticsTest, TheLineShowsEachShownCurvesFiguresInItsColour)
{
    series.SetTitle("temp");
    std::vector<double> hum(25, 1);
    for (std::size_t i = 5; i <= 10; ++i)
        hum[i] = std::vector<double>{2.75, 3, nan, 3.5, 40, nan}[i - 5];
    const TLineSeries& second = AddCurve(hum, "hum");
    AddCurve(std::vector<double>(25, 7), "off").SetVisible(false);
    chart.SetBottomAxis(Fixed(5, 10));
    const QImage without = Render();
    const QRect plotWithout = chart.PlotRect(Bounds());
    EXPECT_TRUE(chart.StatisticsRect(Bounds(), 1).isEmpty());

    chart.SetStatistics(true);
    const QImage with = Render();
    const QRect line = chart.StatisticsRect(Bounds(), 1);
    const QRect plot = chart.PlotRect(Bounds());
    ASSERT_FALSE(line.isEmpty());
    EXPECT_TRUE(Bounds().contains(line));
    EXPECT_GT(line.top(), plot.bottom() + LineHeight()) << "under the labels";
    EXPECT_EQ(line.height(), 2 * LineHeight());
    EXPECT_EQ(plot.top(), plotWithout.top());
    EXPECT_LT(plot.bottom(), plotWithout.bottom());
    EXPECT_EQ(
        Difference(with.copy(line),
                   Expected(line.size(), {{"temp  min 104  max 133  mean 116.5  last 104", series.SeriesColor()},
                                          {"hum  min 2.75  max 40  mean 12.3125  last 40", second.SeriesColor(), 1}})),
        "");
    // Where they fit, they share one line.
    const QRect wide(0, 0, 900, 250);
    QImage wider(wide.size(), QImage::Format_RGB32);
    QPainter p(&wider);
    chart.PaintTo(p, wide);
    const QRect oneLine = chart.StatisticsRect(wide, 1);
    EXPECT_EQ(oneLine.height(), LineHeight());
    EXPECT_EQ(
        Difference(wider.copy(oneLine),
                   Expected(oneLine.size(), {{"temp  min 104  max 133  mean 116.5  last 104", series.SeriesColor()},
                                             {"hum  min 2.75  max 40  mean 12.3125  last 40", second.SeriesColor()}})),
        "");
    // The title and the top of the chart stay as they were.
    EXPECT_EQ(Difference(with.copy(0, 0, 400, plot.top()), without.copy(0, 0, 400, plot.top())), "");

    chart.SetStatistics(false);
    EXPECT_EQ(Difference(Render(), without), "");
}

// What the line and the description say for one unnamed curve: its
// figures over the shown X range, in the series' units, six significant
// digits, whole numbers whole, gaps left out.
struct WordsCase {
    const char* name;
    std::vector<double> ys;
    double from, to; // the bottom axis
    double multiplier;
    const char* says;
    bool logarithmic = false; // the vertical axis
};

void PrintTo(const WordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatisticsWords : public StatisticsTest, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(StatisticsWords, TheDescriptionSaysWhatTheLineShows)
{
    const WordsCase& c = GetParam();
    series.Clear();
    series.AddValues(c.ys.data(), c.ys.size());
    series.SetYValues({"Y", c.multiplier, TChartListOrder::loNone});
    chart.SetBottomAxis(Fixed(c.from, c.to));
    TChartAxis left = chart.LeftAxis();
    left.Logarithmic = c.logarithmic;
    chart.SetLeftAxis(left);
    EXPECT_EQ(chart.AccessibleDescription().find("shown"), std::string::npos);
    chart.SetStatistics(true);
    const std::string d = chart.AccessibleDescription();
    EXPECT_NE(d.find(std::string(", shown: ") + c.says + ", vertical axis"), std::string::npos) << d;
    // The line itself, alone on its row: the same words, two spaces apart.
    QString words = QString::fromUtf8(c.says);
    words.replace(QStringLiteral(", "), QStringLiteral("  "));
    const QRect line = chart.StatisticsRect(Bounds(), 1);
    EXPECT_EQ(Difference(Render().copy(line), Expected(line.size(), {{words, series.SeriesColor()}})), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsWords,
    ::testing::Values(
        WordsCase{"samples_5_to_10",
                  {test::Samples.begin(), test::Samples.end()},
                  5,
                  10,
                  1,
                  "min 104, max 133, mean 116.5, last 104"},
        WordsCase{"six_digits", {0.1, 0.2, 1e-7}, 0, 2, 1, "min 1e-07, max 0.2, mean 0.1, last 1e-07"},
        WordsCase{
            "large_whole", {1234567, 2345678}, 0, 1, 1, "min 1234567, max 2345678, mean 1.79012e+06, last 2345678"},
        WordsCase{"gaps_left_out", {1, nan, 3, nan}, 0, 3, 1, "min 1, max 3, mean 2, last 3"},
        WordsCase{"only_gaps_shown", {1, nan, nan, 4}, 1, 2, 1, "no values"},
        WordsCase{"beyond_the_points", {1, 2}, 100, 200, 1, "no values"},
        WordsCase{"negative_multiplier", {1, 2, 3}, 0, 2, -2, "min -6, max -2, mean -4, last -6"},
        // The figures are of the values; those a logarithmic axis cannot
        // draw are counted, gaps not among them.
        WordsCase{"logarithmic_counts_what_it_cannot_draw", {1, 0, -3, nan, 100, 5}, 0, 4, 1,
                  "min -3, max 100, mean 24.5, last 100, 2 not drawn (\u2264 0)", true},
        WordsCase{"logarithmic_all_drawn", {1, 10, 100}, 0, 2, 1, "min 1, max 100, mean 37, last 100", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A new point changes the figures but not the axes: the screen shows the
// new line, not the old one left in place beside the changed columns.
TEST_F(StatisticsTest, ANewPointRepaintsTheLineOnScreen)
{
    chart.SetBottomAxis(Fixed(0, 40));
    chart.SetStatistics(true);
    EndTurn();
    ASSERT_EQ(Difference(OnScreen(), Render()), "");
    const QImage before = Render();
    series.Add(120);
    EndTurn();
    const QRect line = chart.StatisticsRect(Bounds(), 1);
    EXPECT_NE(Difference(before.copy(line), Render().copy(line)), "");
    EXPECT_EQ(Difference(OnScreen(), Render()), "");
}

// The chart's menu shows and hides it, its mark following the chart
// however it was set.
TEST_F(StatisticsTest, TheMenuItemTogglesTheLine)
{
    QAction* item = MenuItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isCheckable());
    item->trigger();
    EXPECT_TRUE(chart.Statistics());
    EXPECT_TRUE(item->isChecked());
    chart.SetStatistics(false);
    emit chart.Widget()->findChild<QMenu*>()->aboutToShow();
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(chart.Statistics());
    EXPECT_TRUE(item->isChecked());
}

} // namespace
} // namespace vcl
