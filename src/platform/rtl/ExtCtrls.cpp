#include "ExtCtrls.h"

namespace vcl {

TTimer::TTimer(TComponent* owner, Scheduler& scheduler) : TComponent(owner), scheduler_(scheduler) {}

TTimer::~TTimer()
{
    if (id_)
        scheduler_.Stop(id_);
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
    interval_ = ms;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    onTimer_ = std::move(handler);
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    if (id_) {
        scheduler_.Stop(id_);
        id_ = 0;
    }
    if (!enabled_ || interval_ == 0 || !onTimer_)
        return;
    id_ = scheduler_.Start(interval_, [this] {
        // Copy: the handler may reassign OnTimer while it runs.
        auto handler = onTimer_;
        SafeCall([&] { handler(this); });
    });
    if (id_ == 0)
        throw EOutOfResources("Not enough timers available");
}

const ClassInfo& TTimer::Class()
{
    static const ClassInfo info{
        "TTimer",
        nullptr,
        [](TComponent* owner) -> TComponent* { return new TTimer(owner); },
        {
            {"Enabled", [](TComponent& c, const PropValue& v) { static_cast<TTimer&>(c).SetEnabled(AsBool(v)); }},
            {"Interval",
             [](TComponent& c, const PropValue& v) {
                 const auto ms = AsInt(v);
                 if (ms < 0 || ms > UINT32_MAX)
                     throw EReadError("the interval is out of range");
                 static_cast<TTimer&>(c).SetInterval(static_cast<std::uint32_t>(ms));
             }},
        },
        {
            {"OnTimer", [](TComponent& c, const MethodValue& m) { static_cast<TTimer&>(c).SetOnTimer(AsNotify(m)); }},
        },
    };
    return info;
}

} // namespace vcl
