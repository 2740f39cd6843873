#include "SafeCall.h"

#include <cstdio>
#include <utility>

namespace vcl {

namespace {

ExceptionReporter& reporter()
{
    static ExceptionReporter r = [](const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    };
    return r;
}

} // namespace

void SafeCall(const std::function<void()>& call) noexcept
{
    try {
        call();
    } catch (const std::exception& e) {
        try {
            reporter()(e);
        } catch (...) {
            // A report that fails itself must not recurse or escape into the toolkit.
            std::fprintf(stderr, "%s\n", e.what());
        }
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}

ExceptionReporter SetExceptionReporter(ExceptionReporter r)
{
    std::swap(reporter(), r);
    return r;
}

} // namespace vcl
