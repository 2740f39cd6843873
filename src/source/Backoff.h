#pragma once
// When to try a connection again: after each failure a pause that starts at
// `first` and doubles up to `most`, small again once a connection proved
// good (each client says when that is). Times are seconds on the caller's
// clock, so a test drives it by hand.
#include <algorithm>
#include <cmath>

namespace curve::source {

class Backoff {
public:
    constexpr Backoff(double first, double most) : first_(first), most_(most), pause_(first) {}

    // Failed at `now`: the next attempt is due after the pause, which grows.
    void Failed(double now)
    {
        due_ = now + pause_;
        pause_ = std::min(pause_ * 2, most_);
    }
    // A good connection: the next failure is tried again after the first pause.
    void Reset() { pause_ = first_; }

    bool IsDue(double now) const { return now >= due_; }
    // Milliseconds from `now` until the next attempt, rounded up; 0 once due.
    int MillisecondsLeft(double now) const { return static_cast<int>(std::ceil(std::max(0.0, due_ - now) * 1000)); }

private:
    double first_;
    double most_;
    double pause_;   // the one the next failure waits
    double due_ = 0; // the next attempt: at once before any failure
};

} // namespace curve::source
