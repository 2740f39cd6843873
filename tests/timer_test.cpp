/*
 * Checks when a timer counts, ticks and stops, using a clock that moves only when a test advances
 * it, so each tick time is exact. The fixture's handler records the clock's time at each tick, and
 * the tests compare that list with the expected one. Later tests cover a handler that throws, one
 * that replaces itself or deletes its timer while running, and a timer that finds its clock
 * through its owners.
 */
#include "platform/rtl/ExtCtrls.h"
#include "platform/rtl/SafeCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vcl;

namespace {

class TimerTest : public testing::Test {
protected:
    // Declared before the timer so that it is destroyed after it: the timer's destructor still has
    // a countdown to stop on this clock.
    ManualScheduler clock;
    TTimer timer{nullptr, clock};
    std::vector<std::uint64_t> ticks;

    // Called by each test at the moment it wants the countdown to begin, as a timer without a
    // handler does not count.
    void Attach()
    {
        timer.SetOnTimer([this](TObject*) { ticks.push_back(clock.Now()); });
    }
};

} // namespace

TEST_F(TimerTest, DefaultsToEnabledWithOneSecondAndWaitsForAHandler)
{
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_FALSE(timer.Counting());
    clock.Advance(5000);
    Attach(); // the countdown starts when the handler arrives
    clock.Advance(2500);
    // Attached at 5000, so due at 6000 and 7000; the clock stops at 7500, before a third.
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{6000, 7000}));
}

TEST_F(TimerTest, SettingTheSameValueKeepsTheCountdown)
{
    Attach();
    clock.Advance(600);
    // A restart here, at 600, would move the tick to 1600 and leave the list empty at 1000.
    timer.SetEnabled(true);
    clock.Advance(400);
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{1000}));
}

TEST_F(TimerTest, ReEnablingStartsAFullCountdown)
{
    Attach();
    clock.Advance(600);
    timer.SetEnabled(false);
    clock.Advance(5000);
    EXPECT_TRUE(ticks.empty());
    timer.SetEnabled(true); // at 5600
    clock.Advance(999);
    // The clock is at 6599. Had the timer kept the 400 ms left when it was disabled, it would have
    // ticked at 6000.
    EXPECT_TRUE(ticks.empty());
    clock.Advance(1);
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{6600}));
}

TEST_F(TimerTest, ZeroIntervalNeverTicks)
{
    timer.SetInterval(0);
    Attach();
    EXPECT_FALSE(timer.Counting());
    timer.SetInterval(250); // a new interval restarts the countdown
    clock.Advance(500);
    // A tick due exactly where the advance ends is included.
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{250, 500}));
}

TEST_F(TimerTest, OutOfTimersRaisesAndStaysEnabledUntilToggled)
{
    clock.SetExhausted(true);
    try {
        Attach();
        FAIL() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Not enough timers available");
    }
    EXPECT_TRUE(timer.Enabled());
    clock.SetExhausted(false);
    timer.SetEnabled(true); // same value: still nothing
    clock.Advance(3000);
    EXPECT_TRUE(ticks.empty());
    // Only a real change tries again for a countdown. The handler given in the failed call was
    // kept, so it ticks without being attached again.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    clock.Advance(1000);
    EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(TimerTest, HandlerExceptionIsReportedAndTicksGoOn)
{
    std::vector<std::string> reports;
    auto previous = SetExceptionReporter([&](const std::exception& e) { reports.push_back(e.what()); });
    int calls = 0;
    timer.SetOnTimer([&](TObject*) {
        ++calls;
        throw Exception("boom");
    });
    clock.Advance(2000);
    // The reporter refers to the local `reports`, so the previous one must be back before this
    // test returns.
    SetExceptionReporter(previous);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"boom", "boom"}));
}

TEST_F(TimerTest, DestroyingTheTimerStopsIt)
{
    {
        TTimer scoped(nullptr, clock);
        scoped.SetOnTimer([](TObject*) {});
        EXPECT_EQ(clock.Running(), 1);
    }
    EXPECT_EQ(clock.Running(), 0);
}

namespace {

// Closures that note when they are destroyed, so a test can tell whether the
// very closure that is running was freed under it.
std::vector<const void*>& FreedClosures()
{
    static std::vector<const void*> freed;
    return freed;
}

// Known by its address alone, so each copy of a closure carries a witness of its own.
struct Witness {
    ~Witness() { FreedClosures().push_back(this); }
    bool Freed() const { return std::find(FreedClosures().begin(), FreedClosures().end(), this) != FreedClosures().end(); }
};

} // namespace

// The handler's own closure stays alive for the whole tick, whatever the
// handler does to the timer meanwhile.
TEST(TimerHandler, MayReplaceItselfOrFreeItsTimerWhileRunning)
{
    struct Case {
        const char* what;
        bool freeTimer;
    };
    for (const Case c : {Case{"replaces itself", false}, Case{"frees its timer", true}}) {
        ManualScheduler clock;
        auto* timer = new TTimer(nullptr, clock);
        std::vector<std::string> calls;
        bool runningFreed = false;
        timer->SetOnTimer([&, timer, c, w = Witness()](TObject*) {
            calls.push_back("first");
            if (c.freeTimer)
                delete timer;
            else
                timer->SetOnTimer([&](TObject*) { calls.push_back("second"); });
            // Asked after the delete or replacement but still inside the handler, when its closure
            // must not have been destroyed yet.
            runningFreed = w.Freed();
        });
        // Copies destroyed while the handler was being stored have left their addresses here; a
        // stale one could match the running closure's.
        FreedClosures().clear();
        // Room for two intervals: the first handler runs at 1000, and its replacement, if there is
        // one, at 2000.
        clock.Advance(2000);
        EXPECT_FALSE(runningFreed) << c.what;
        if (c.freeTimer) {
            EXPECT_EQ(calls, (std::vector<std::string>{"first"})) << c.what;
            EXPECT_EQ(clock.Running(), 0) << c.what;
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"})) << c.what;
            delete timer;
        }
    }
}

// A timer asks its owners for a clock: the nearest one that has one. None at
// all is a wiring mistake, not a system out of timers.
TEST(TimerScheduler, ComesFromTheOwnerChainOrIsAProgrammingError)
{
    class Clocked : public TComponent {
    public:
        explicit Clocked(TOwner owner) : TComponent(owner) {}
        Scheduler* TimerScheduler() const override { return &clock; }
        // Mutable because the const TimerScheduler hands out a pointer through which the clock is
        // changed.
        mutable ManualScheduler clock;
    };
    Root<Clocked> top;
    // Has no clock of its own, so the search must go on past it to `top`.
    auto* middle = &top.Make<TComponent>();
    auto* timer = &middle->Make<TTimer>();
    int ticks = 0;
    timer->SetOnTimer([&](TObject*) { ++ticks; });
    top.clock.Advance(1000);
    EXPECT_EQ(ticks, 1);

    TTimer orphan(nullptr);
    orphan.SetName("Orphan");
    try {
        // The missing clock shows only now, when a countdown has to start; constructing and naming
        // the timer raised nothing.
        orphan.SetOnTimer([](TObject*) {});
        ADD_FAILURE() << "started without a clock";
    } catch (const EProgrammingError& e) {
        EXPECT_EQ(e.Message(), "timer 'Orphan' has no clock: neither it nor any of its owners provides one");
    }
}
