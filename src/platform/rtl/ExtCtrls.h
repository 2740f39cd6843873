#pragma once
// TTimer: calls OnTimer every Interval milliseconds while Enabled.
#include "Component.h"
#include "Scheduler.h"

namespace vcl {

class TTimer : public TComponent {
    VCL_CLASS(TTimer, TComponent)

    // Counts down on the scheduler its owner chain provides; with none, a
    // countdown fails as on a system out of timers.
    explicit TTimer(TOwner owner);
    // Counts down on `scheduler`, whoever owns it.
    TTimer(TOwner owner, Scheduler& scheduler);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    // The same value does nothing; a new value cancels the running countdown
    // and, when enabling with an interval and a handler, starts a full one.
    // Raises EOutOfResources when no countdown can be had; Enabled stays true.
    void SetEnabled(bool value);
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler);

    bool Counting() const { return id_ != 0; }

protected:
    // The first countdown of a loaded timer starts here.
    void Loaded() override;

private:
    void UpdateTimer();

    Scheduler* scheduler_ = nullptr; // given, or found at the first countdown
    Scheduler* running_ = nullptr;   // the one id_ belongs to
    Scheduler::Id id_ = 0;
    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    TNotifyEvent onTimer_;
};

} // namespace vcl
