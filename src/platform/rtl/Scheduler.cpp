#include "Scheduler.h"

#include <limits>

namespace vcl {

Scheduler::Id ManualScheduler::Start(std::uint32_t intervalMs, std::function<void()> tick)
{
    if (exhausted_)
        return 0;
    const Id id = next_++;
    timers_[id] = Entry{intervalMs, now_ + intervalMs, std::move(tick)};
    return id;
}

void ManualScheduler::Stop(Id id) { timers_.erase(id); }

void ManualScheduler::Advance(std::uint64_t ms)
{
    const std::uint64_t end = now_ + ms;
    for (;;) {
        // Earliest due timer within the window; ties go to the older timer.
        Id dueId = 0;
        std::uint64_t dueAt = std::numeric_limits<std::uint64_t>::max();
        for (const auto& [id, e] : timers_)
            if (e.due <= end && e.due < dueAt) {
                dueId = id;
                dueAt = e.due;
            }
        if (dueId == 0)
            break;
        now_ = dueAt;
        auto& e = timers_.at(dueId);
        e.due = now_ + (e.interval ? e.interval : 1);
        auto tick = e.tick; // the tick may stop or restart this very timer
        tick();
    }
    now_ = end;
}

} // namespace vcl
