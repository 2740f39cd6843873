// A time axis: its steps for spans from a millisecond to centuries, their
// labels in local time, ticks on the local calendar, and the ISO form that
// saved data and screen readers use.
#include "ChartTestSupport.h"

#include "platform/chart/TimeScale.h"
#include "source/TimeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>

namespace vcl::chart {
namespace {

using Unit = TimeStep::Unit;

constexpr double T = 1797446243; // 2026-12-16T18:37:23Z, 19:37:23 in Berlin
constexpr double Day = 86400;

// Labels and ticks in a zone of our choosing: central Europe, with its
// summer time, spelt out so no zone database is needed.
class LocalTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(LocalTime, StepsAndLabelsFitTheSpanShown)
{
    const struct {
        double span;
        TimeStep step;
        const char* label; // of T + 0.25
    } cases[] = {
        {0.001, {Unit::Second, 0.001}, "19:37:23.250"},
        {0.02, {Unit::Second, 0.002}, "19:37:23.250"},
        {0.1, {Unit::Second, 0.01}, "19:37:23.25"},
        {1, {Unit::Second, 0.1}, "19:37:23.3"},
        {5, {Unit::Second, 0.5}, "19:37:23.3"},
        {10, {Unit::Second, 1}, "19:37:23"},
        {60, {Unit::Second, 5}, "19:37:23"},
        {180, {Unit::Second, 15}, "19:37:23"},
        {600, {Unit::Second, 60}, "19:37"},
        {3600, {Unit::Second, 300}, "19:37"},
        {6 * 3600, {Unit::Second, 1800}, "19:37"},
        {Day, {Unit::Second, 7200}, "19:37"},
        {3 * Day, {Unit::Second, 21600}, "19:37"},
        {7 * Day, {Unit::Day, 1}, "16 Dec"},
        {30 * Day, {Unit::Day, 7}, "16 Dec"},
        {365 * Day, {Unit::Month, 1}, "Dec 2026"},
        {3 * 365 * Day, {Unit::Month, 3}, "Dec 2026"},
        {10 * 365 * Day, {Unit::Year, 1}, "2026"},
        {100 * 365 * Day, {Unit::Year, 10}, "2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("span " + std::to_string(c.span));
        const TimeStep step = TimeTickStep(c.span, 800, 60);
        EXPECT_EQ(step, c.step) << step.count;
        EXPECT_EQ(TimeLabel(T + 0.25, step), c.label);
    }
    // A label rounded up to the next second carries into it.
    EXPECT_EQ(TimeLabel(T + 0.9996, {Unit::Second, 0.001}), "19:37:24.000");
}

TEST_F(LocalTime, TicksFallOnTheLocalClockAndCalendar)
{
    // 6 h: local midnight (23:00 UTC), 06:00, 12:00, 18:00.
    EXPECT_EQ(TimeTicks({T, T + Day}, {Unit::Second, 21600}),
              (std::vector<double>{1797462000, 1797483600, 1797505200, 1797526800}));
    // Weeks from a Monday: the 21st, the 28th, the 4th.
    const auto weeks = TimeTicks({T, T + 21 * Day}, {Unit::Day, 7});
    ASSERT_EQ(weeks.size(), 3u);
    EXPECT_EQ(weeks[0], 1797807600);
    EXPECT_EQ(weeks[1] - weeks[0], 7 * Day);
    // Months on the first, at midnight in winter and in summer time alike.
    const auto months = TimeTicks({T, T + 120 * Day}, {Unit::Month, 1});
    ASSERT_EQ(months.size(), 4u);
    EXPECT_EQ(months[0], 1798758000);  // 2027-01-01 00:00 CET
    EXPECT_EQ(months[2], 1803855600);  // 2027-03-01
    EXPECT_EQ(months[3], 1806530400);  // 2027-04-01 00:00 CEST
    EXPECT_EQ(TimeLabel(months[3], {Unit::Month, 1}), "Apr 2027");
    // Below a second, multiples of the step.
    EXPECT_EQ(TimeTicks({T + 0.11, T + 0.5}, {Unit::Second, 0.2}).size(), 2u);
    // Nothing to tick far outside a calendar, and nothing endless either.
    EXPECT_TRUE(TimeTicks({-1e300, 1e300}, {Unit::Year, 1e9}).empty());
    EXPECT_LE(TimeTicks({T, T + 1e6}, {Unit::Second, 0.001}).size(), 500u);
}

// Hour ticks stay on the local clock's round hours across a daylight-saving
// change, both ways and in zones east and west: the hour repeated in autumn
// gets a tick each time, the hour skipped in spring none.
TEST_F(LocalTime, HourTicksStayOnTheLocalClockAcrossDaylightSaving)
{
    const struct {
        const char* zone;
        const char* change;
        double from, to;
        double step;
        std::vector<std::string> labels;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "autumn", 1792843200, 1792843200 + 1.5 * Day, 21600,
         {"18:00", "00:00", "06:00", "12:00", "18:00", "00:00"}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "spring", 1806148800, 1806148800 + 1.5 * Day, 21600,
         {"18:00", "00:00", "06:00", "12:00", "18:00", "00:00"}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "autumn, hourly", 1792881000, 1792881000 + 4 * 3600, 3600,
         {"01:00", "02:00", "02:00", "03:00"}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "spring, hourly", 1806190200, 1806190200 + 4 * 3600, 3600,
         {"01:00", "03:00", "04:00", "05:00"}},
        {"EST5EDT,M3.2.0,M11.1.0", "autumn", 1793448000, 1793448000 + 1.5 * Day, 21600,
         {"12:00", "18:00", "00:00", "06:00", "12:00", "18:00"}},
        {"EST5EDT,M3.2.0,M11.1.0", "spring", 1804939200, 1804939200 + 1.5 * Day, 21600,
         {"12:00", "18:00", "00:00", "06:00", "12:00", "18:00"}},
        {"EST5EDT,M3.2.0,M11.1.0", "autumn, 3 h", 1793503800, 1793503800 + 12 * 3600, 10800,
         {"00:00", "03:00", "06:00", "09:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ", " + c.change);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        const TimeStep step{Unit::Second, c.step};
        std::vector<std::string> labels;
        for (const double tick : TimeTicks({c.from, c.to}, step))
            labels.push_back(TimeLabel(tick, step));
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(IsoTime, UtcWithTheFractionDigitsTheValueNeeds)
{
    EXPECT_EQ(IsoTime(T), "2026-12-16T18:37:23Z");
    EXPECT_EQ(IsoTime(T + 0.25), "2026-12-16T18:37:23.25Z");
    EXPECT_EQ(IsoTime(T + 0.1), "2026-12-16T18:37:23.1Z");
    EXPECT_EQ(IsoTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(IsoTime(1e-9), "1970-01-01T00:00:00.000000001Z");
    EXPECT_EQ(IsoTime(-0.5), "1969-12-31T23:59:59.5Z");
    EXPECT_EQ(IsoTime(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(IsoTime(253402300799), "9999-12-31T23:59:59Z");
}

// Where a double's step is coarser than a nanosecond (every time from 1973
// on, and before 1967), what is written reads back to the same double.
TEST(IsoTime, ReadsBackToTheSameDouble)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> around(1e8, 1e10);
    for (int i = 0; i < 20000; ++i) {
        const double sign = random() % 2 ? 1 : -1;
        const double t = i % 2 ? sign * around(random) : T + static_cast<double>(random() % 1000000) * 1e-9;
        const std::string text = IsoTime(t);
        EXPECT_EQ(curve::source::ParseDateTime(text), t) << text;
    }
}

} // namespace
} // namespace vcl::chart

namespace vcl {
namespace {

// Before the first point a time axis has no time to show: no labels (it
// would say 1 January 1970); the first point brings them.
TEST(EmptyTimeAxis, ShowsNoLabelsUntilAPointComes)
{
    test::StoredChart c;
    c.series.Clear();
    TChartAxis bottom = c.chart.BottomAxis();
    bottom.DateTime = true;
    c.chart.SetBottomAxis(bottom);
    const QRect plot = c.chart.PlotRect(QRect(0, 0, 400, 250));
    const auto labelPixels = [&] {
        const QImage image = c.Render();
        int dark = 0;
        for (int y = plot.bottom() + 6; y < image.height(); ++y)
            for (int x = plot.left() - 10; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    EXPECT_EQ(labelPixels(), 0);
    c.series.Add(5);
    c.series.Add(6);
    EXPECT_GT(labelPixels(), 20);
}

} // namespace
} // namespace vcl
