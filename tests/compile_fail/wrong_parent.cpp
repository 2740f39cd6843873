// Must not compile: the class names a parent it does not derive from
// directly, so it would inherit the wrong tables.
#include "platform/rtl/ExtCtrls.h"

namespace {
class TSlowTimer : public vcl::TTimer {
    VCL_CLASS(TSlowTimer, vcl::TComponent)

    using TTimer::TTimer;
};
} // namespace
