#pragma once
// Timer countdowns on the Qt event loop.
#include "platform/rtl/Scheduler.h"

#include <QObject>
#include <unordered_map>

namespace vcl {

class QtScheduler : public QObject, public Scheduler {
public:
    Id Start(std::uint32_t intervalMs, std::function<void()> tick) override;
    void Stop(Id id) override;

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    std::unordered_map<int, std::function<void()>> ticks_;
};

} // namespace vcl
