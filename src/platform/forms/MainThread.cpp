#include "MainThread.h"

#include "platform/rtl/SafeCall.h"

#include <QMetaObject>

namespace vcl {

TMainThreadQueue::TMainThreadQueue(TControl& context) : context_(context.Widget()) {}

void TMainThreadQueue::Post(std::function<void()> call) const
{
    QMetaObject::invokeMethod(context_, [call = std::move(call)] { SafeCall(call); }, Qt::QueuedConnection);
}

} // namespace vcl
