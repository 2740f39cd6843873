#include "QtScheduler.h"

#include <QTimerEvent>
#include <climits>

namespace vcl {

Scheduler::Id QtScheduler::Start(std::uint32_t intervalMs, std::function<void()> tick)
{
    if (intervalMs > INT_MAX)
        return 0;
    // Precise: a restarted feed's next point is due a full interval after the click.
    const int id = startTimer(static_cast<int>(intervalMs), Qt::PreciseTimer);
    if (id != 0)
        ticks_[id] = std::move(tick);
    return id;
}

void QtScheduler::Stop(Id id)
{
    if (ticks_.erase(id))
        killTimer(id);
}

void QtScheduler::timerEvent(QTimerEvent* e)
{
    auto it = ticks_.find(e->timerId());
    if (it == ticks_.end())
        return;
    auto tick = it->second; // the tick may stop or restart this timer
    tick();
}

} // namespace vcl
