#pragma once
// Where timers get their countdowns: the toolkit's event loop in the program,
// a hand-driven clock in tests.
#include <cstdint>
#include <functional>
#include <map>

namespace vcl {

class Scheduler {
public:
    using Id = int; // 0 means "could not start"
    virtual ~Scheduler() = default;
    // Calls `tick` every `intervalMs` until stopped; returns 0 when no timer is left.
    virtual Id Start(std::uint32_t intervalMs, std::function<void()> tick) = 0;
    virtual void Stop(Id id) = 0;
};

// A clock that only moves when told to. Ticks fire in due order, each on
// whatever state the previous tick left.
class ManualScheduler : public Scheduler {
public:
    Id Start(std::uint32_t intervalMs, std::function<void()> tick) override;
    void Stop(Id id) override;

    void Advance(std::uint64_t ms);
    std::uint64_t Now() const { return now_; }
    int Running() const { return static_cast<int>(timers_.size()); }
    // Countdowns started so far, stopped ones included.
    int Started() const { return next_ - 1; }
    // Refuse new countdowns, as a system out of timers does.
    void SetExhausted(bool exhausted) { exhausted_ = exhausted; }

private:
    struct Entry {
        std::uint32_t interval;
        std::uint64_t due;
        std::function<void()> tick;
    };
    std::map<Id, Entry> timers_;
    std::uint64_t now_ = 0;
    Id next_ = 1;
    bool exhausted_ = false;
};

} // namespace vcl
