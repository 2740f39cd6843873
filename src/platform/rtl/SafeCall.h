#pragma once
// Handlers run at the layer's edge: what they throw is reported, never
// unwound through the toolkit.
#include <exception>
#include <functional>

namespace vcl {

// Runs a handler at the layer's boundary: whatever it throws goes to the
// exception reporter instead of unwinding through the toolkit.
void SafeCall(const std::function<void()>& call) noexcept;

// The reporter SafeCall hands exceptions to; the application installs its own.
using ExceptionReporter = std::function<void(const std::exception&)>;
ExceptionReporter SetExceptionReporter(ExceptionReporter reporter);

} // namespace vcl
