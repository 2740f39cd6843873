#pragma once
// Calls from another thread, run on the main thread's event loop.
#include "Controls.h"

#include <functional>
#include <memory>

namespace vcl {

class TMainThreadQueue {
public:
    // Made on the main thread. Copies share one way in to the control's widget.
    explicit TMainThreadQueue(TControl& context);

    // Safe from any thread, even once the control is gone: runs `call` at the
    // event loop's next turn, at the layer's boundary, while the control's
    // widget exists; a call posted before it went or after does nothing.
    void Post(std::function<void()> call) const;

private:
    struct Receiver;
    struct Target;
    std::shared_ptr<Target> target_;
};

} // namespace vcl
