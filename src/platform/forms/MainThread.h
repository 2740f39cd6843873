#pragma once
// Calls from another thread, run on the main thread's event loop.
#include "Controls.h"

#include <functional>

namespace vcl {

class TMainThreadQueue {
public:
    // Made on the main thread, for a control that outlives every thread posting to it.
    explicit TMainThreadQueue(TControl& context);

    // Safe from any thread: runs `call` at the event loop's next turn, at the
    // layer's boundary; dropped if the control's widget is gone by then.
    void Post(std::function<void()> call) const;

private:
    QObject* context_;
};

} // namespace vcl
