/*
 * Checks the feed that grows a curve: its starting samples, the point added on each timer tick,
 * stopping and restarting, values typed by hand and the key filter. The fixture joins a series, a
 * timer and a clock that moves only on Advance, so a test can look one millisecond before a tick
 * is due and again when it is. Advance fires the timer, whose handler passes timer and curve to
 * feed::Tick. The expected values hold only for RandSeed 0 set right before the fill.
 */
#include "feed/Feed.h"

#include "platform/rtl/System.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vcl;
using namespace curve;

namespace {

constexpr std::array<int, 25> kInitial{100, 101, 143, 110, 113, 133, 115, 108, 118, 121, 104, 123, 103,
                                       142, 102, 114, 145, 118, 138, 116, 134, 142, 135, 115, 108};
// What the first 15 ticks add after that fill, in order. Tests that pause the feed or type values
// still expect 116 first, so neither may use up a value of this sequence.
constexpr std::array<int, 15> kTicks{116, 123, 112, 141, 113, 124, 107, 143, 114, 138, 148, 124, 144, 141, 101};

// Checks on the way that each x equals its index, so comparing the result covers both coordinates.
// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
std::vector<double> Ys(const TChartSeries& s)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < s.Count(); ++i) {
        EXPECT_EQ(s.XValue(i), static_cast<double>(i));
        out.push_back(s.YValue(i));
    }
    return out;
}

// Keeps the texts in place of showing them, so a test can compare exactly what the user would have
// been told.
struct RecordingMessages : feed::MessageService {
    std::vector<String> shown;
    void ShowMessage(const String& text) override { shown.push_back(text); }
};

// The window's wiring, without a window: a timer on a hand-driven clock
// whose tick runs the feed's tick on the curve.
class FeedTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The seed is global and keeps its value from one test to the next, so it must be reset
        // before the fill draws from it.
        RandSeed = 0; // a fresh process
        timer.SetOnTimer([this](TObject*) { feed::Tick(timer, curve); });
        feed::FillInitial(curve);
    }

    // Declared before the timer that is built with it. Members are destroyed in reverse order, so
    // the timer goes first, while the clock and the curve its handler uses still exist.
    ManualScheduler clock;
    TLineSeries curve{nullptr};
    // No test sets an interval or switches the timer on at first: they rely on it starting
    // enabled, with 1000 ms.
    TTimer timer{nullptr, clock};
    RecordingMessages messages;
};

} // namespace

TEST_F(FeedTest, StartsWithTheTwentyFiveSamplesThenOnePerSecond)
{
    EXPECT_EQ(Ys(curve), std::vector<double>(kInitial.begin(), kInitial.end()));
    // 15000 ms at one tick per 1000 ms gives 15 points after the first 25, 40 in all.
    clock.Advance(15000);
    std::vector<double> expected(kInitial.begin(), kInitial.end());
    expected.insert(expected.end(), kTicks.begin(), kTicks.end());
    EXPECT_EQ(Ys(curve), expected);
}

TEST_F(FeedTest, FillClearsWhatWasThere)
{
    // One point too many before the second fill: without clearing, the count would be 25 + 1 + 25
    // = 51.
    curve.Add(7);
    RandSeed = 0;
    feed::FillInitial(curve);
    EXPECT_EQ(curve.Count(), 25u);
    EXPECT_EQ(curve.YValue(0), 100);
}

TEST_F(FeedTest, TickLeavesTheTimerEnabledWithAFreshCountdown)
{
    std::vector<bool> enabledDuringAdd;
    // Runs when the tick adds its point and notes whether the timer was enabled or counting then.
    // It refers to a local vector, so it is taken off again before the test ends, as the curve
    // lives longer.
    curve.SetOnPointsChanged([&] { enabledDuringAdd.push_back(timer.Enabled() || timer.Counting()); });
    clock.Advance(1000);
    curve.SetOnPointsChanged(nullptr);
    EXPECT_EQ(enabledDuringAdd, std::vector<bool>{false}); // no countdown while adding
    EXPECT_TRUE(timer.Enabled());
    // The tick at 1000 began a full countdown: at 1999 there are still 26 points, and at 2000 the
    // 27th arrives.
    clock.Advance(999);
    EXPECT_EQ(curve.Count(), 26u);
    clock.Advance(1);
    EXPECT_EQ(curve.Count(), 27u);
}

TEST_F(FeedTest, WindowClickStopsAndNeverStarts)
{
    clock.Advance(500);
    feed::StopFeed(timer);
    EXPECT_FALSE(timer.Enabled());
    // The second stop tells stopping from toggling: a toggle would start the feed again here.
    feed::StopFeed(timer);
    EXPECT_FALSE(timer.Enabled());
    clock.Advance(10000);
    EXPECT_EQ(curve.Count(), 25u);

    feed::ToggleFeed(timer); // restart at 10500: next point at 11500
    clock.Advance(999);
    EXPECT_EQ(curve.Count(), 25u);
    clock.Advance(1);
    ASSERT_EQ(curve.Count(), 26u);
    EXPECT_EQ(curve.YValue(25), 116);
}

TEST_F(FeedTest, DoubleStartStopKeepsRunningWithTheCountdownRestarted)
{
    // 300 ms of the first countdown are left. Stopping and starting drops them, so 1699 still
    // shows 25 points and 1700 shows 26.
    clock.Advance(700);
    feed::ToggleFeed(timer);
    feed::ToggleFeed(timer); // at 700: next tick at 1700, not 1000
    EXPECT_TRUE(timer.Enabled());
    clock.Advance(999);
    EXPECT_EQ(curve.Count(), 25u);
    clock.Advance(1);
    EXPECT_EQ(curve.Count(), 26u);
}

TEST_F(FeedTest, ManualValuesTakeTheNextXAndTheFeedContinuesFromThere)
{
    feed::StopFeed(timer);
    // The same text twice must give two points, at x 25 and 26; equal values are not merged. The
    // next tick then lands at 27.
    feed::EnterValue("42", curve, messages);
    feed::EnterValue("42", curve, messages);
    feed::ToggleFeed(timer);
    clock.Advance(1000);
    ASSERT_EQ(curve.Count(), 28u);
    EXPECT_EQ(curve.YValue(25), 42);
    EXPECT_EQ(curve.YValue(26), 42);
    EXPECT_EQ(curve.YValue(27), 116);
    EXPECT_EQ(curve.XValue(27), 27);
    EXPECT_TRUE(timer.Enabled()); // entry never touches the feed
}

TEST(FeedKeys, PassExactlyBackspaceReturnAndDigits)
{
    for (int code = 0; code < 256; ++code) {
        // FilterKey changes its argument in place: a refused key becomes 0, a passed one keeps its
        // code.
        TChar key = static_cast<TChar>(code);
        feed::FilterKey(key);
        const bool pass = code == 8 || code == 13 || (code >= '0' && code <= '9');
        EXPECT_EQ(key, pass ? static_cast<TChar>(code) : TChar{0}) << "code " << code;
    }
    // Codes beyond one byte are refused too, even the full-width digit four: only '0' to '9' count
    // as digits.
    for (TChar wide : {u'曲', u'４', u'\uFFFF'}) {
        feed::FilterKey(wide);
        EXPECT_EQ(wide, 0);
    }
}

// One text handed to the entry and what must come of it. Each row expects just one of three
// outcomes: a point, an error or the notice.
struct EntryCase {
    const char* text;
    std::optional<double> added; // nullopt: nothing added
    const char* error;           // message of the raised EConvertError, or null
    bool notice = false;         // "no data input" shown
};

// Failures name the text, not the case's bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class EntryCases : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryCases, AddsOrReports)
{
    const auto& c = GetParam();
    TLineSeries curve(nullptr);
    // One point is there beforehand, so a new value must land at x 1 and a refused one must leave
    // the count at 1.
    curve.Add(1);
    RecordingMessages messages;
    std::string error;
    try {
        feed::EnterValue(c.text, curve, messages);
    } catch (const EConvertError& e) {
        // Stays empty when nothing is raised. Another exception type is not caught here and fails
        // the test.
        error = e.Message();
    }
    EXPECT_EQ(error, c.error ? c.error : "");
    EXPECT_EQ(messages.shown, c.notice ? std::vector<String>{"no data input"} : std::vector<String>{});
    if (c.added) {
        // ASSERT, since the next lines read index 1, which exists only if the point was added.
        ASSERT_EQ(curve.Count(), 2u);
        EXPECT_EQ(curve.XValue(1), 1);
        EXPECT_EQ(curve.YValue(1), *c.added);
    } else {
        EXPECT_EQ(curve.Count(), 1u);
    }
}

// The rows mark the edges. 2147483647 is the largest 32-bit value, and one more is refused. Blanks
// are trimmed before converting, so " abc " is reported as 'abc'. Three blanks raise an error with
// an empty text, while a truly empty entry gives the notice.
INSTANTIATE_TEST_SUITE_P(
    Text, EntryCases,
    testing::Values(
        EntryCase{"42", 42, nullptr}, EntryCase{"", std::nullopt, nullptr, true}, EntryCase{"007", 7, nullptr},
        EntryCase{"2147483647", 2147483647.0, nullptr},
        EntryCase{"2147483648", std::nullopt, "'2147483648' is not a valid integer value"},
        EntryCase{" 42 ", 42, nullptr}, EntryCase{"-5", -5, nullptr}, EntryCase{"+5", 5, nullptr},
        EntryCase{"\t7\n", 7, nullptr},
        EntryCase{"   ", std::nullopt, "'' is not a valid integer value"},
        EntryCase{"4.2", std::nullopt, "'4.2' is not a valid integer value"},
        EntryCase{"$1F", std::nullopt, "'$1F' is not a valid integer value"},
        EntryCase{"0x10", std::nullopt, "'0x10' is not a valid integer value"},
        EntryCase{" abc ", std::nullopt, "'abc' is not a valid integer value"}));
