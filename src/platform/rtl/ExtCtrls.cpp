/*
 * Runs a timer as a countdown on a Scheduler. Each changed setting, and the end of loading, goes
 * through UpdateTimer, which stops the running countdown and starts a full one if the settings
 * allow it. A nonzero id_ means a countdown exists and running_ is the scheduler to stop it on.
 */
#include "ExtCtrls.h"

#include "ClassTable.h"
#include "SafeCall.h"

namespace vcl {

TTimer::TTimer(TOwner owner) : TComponent(owner) {}

TTimer::TTimer(TOwner owner, Scheduler& scheduler) : TComponent(owner), scheduler_(&scheduler) {}

TTimer::~TTimer()
{
    if (id_)
        running_->Stop(id_);
}

void TTimer::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t ms)
{
    if (ms == interval_)
        return;
    // Changing 1000 to 500 when 400 ms have passed starts a full 500 ms, not the remainder.
    interval_ = ms;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    // Handlers cannot be compared, so even setting the same one restarts the countdown.
    onTimer_ = std::move(handler);
    UpdateTimer();
}

void TTimer::Loaded() { UpdateTimer(); }

void TTimer::UpdateTimer()
{
    if (Loading())
        return; // the settings are still arriving; Loaded starts the countdown
    if (id_) {
        running_->Stop(id_);
        // Zeroed before the exits below, so Counting() is false and the destructor does not stop
        // the id again.
        id_ = 0;
    }
    if (!enabled_ || interval_ == 0 || !onTimer_)
        return;
    // A scheduler given at construction wins over the owner chain.
    Scheduler* scheduler = scheduler_ ? scheduler_ : TimerScheduler();
    if (!scheduler)
        throw EProgrammingError("timer '" + Name() + "' has no clock: neither it nor any of its owners provides one");
    id_ = scheduler->Start(interval_, [this] {
            // Copy: the handler may reassign OnTimer, or free this timer, while it runs.
            auto handler = onTimer_;
            SafeCall([&] { handler(this); });
        });
    if (id_ == 0)
        throw EOutOfResources("Not enough timers available");
    running_ = scheduler;
}

const ClassInfo& TTimer::Class()
{
    static const ClassInfo info = DeclareClass<TTimer>({
        .name = "TTimer",
        .properties = {
            Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, true),
            Property("Interval", &TTimer::Interval, &TTimer::SetInterval, 1000u,
                     IntegerInRange<std::uint32_t>{0, UINT32_MAX, "interval"}),
        },
        .events = {Event("OnTimer", &TTimer::SetOnTimer)},
    });
    return info;
}

} // namespace vcl
