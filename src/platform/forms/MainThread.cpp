#include "MainThread.h"

#include "platform/rtl/SafeCall.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace vcl {

// Shared by the posting threads and the receiver; it outlives the widget.
struct TMainThreadQueue::Target {
    std::mutex mutex;
    QObject* receiver = nullptr; // null once the widget is going
};

// A child of the widget, so it goes with it, on the main thread. Calls are
// queued to it; Qt drops those still queued when it is destroyed, and it
// closes the way in under the lock first, so a post either queues whole
// before that or finds it closed.
struct TMainThreadQueue::Receiver final : QObject {
    Receiver(QObject* widget, std::shared_ptr<Target> target) : QObject(widget), target_(std::move(target))
    {
        target_->receiver = this;
    }
    ~Receiver() override
    {
        const std::lock_guard lock(target_->mutex);
        target_->receiver = nullptr;
    }

private:
    std::shared_ptr<Target> target_;
};

TMainThreadQueue::TMainThreadQueue(TControl& context) : target_(std::make_shared<Target>())
{
    if (QWidget* widget = context.Widget())
        new Receiver(widget, target_);
}

void TMainThreadQueue::Post(std::function<void()> call) const
{
    const std::lock_guard lock(target_->mutex);
    if (!target_->receiver)
        return;
    QMetaObject::invokeMethod(target_->receiver, [call = std::move(call)] { SafeCall(call); }, Qt::QueuedConnection);
}

} // namespace vcl
