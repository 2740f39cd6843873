#pragma once
// A socket bound to a local address, as the listening sources take one:
// every interface (one dual-stack socket; IPv4 alone where the system has no
// IPv6), or a numeric IPv4 or IPv6 address. Non-blocking, closed on exec.
#include <cstdint>
#include <functional>
#include <string>

namespace curve::source {

enum class LocalFamily { Any, IPv4, IPv6 };

// `type` is SOCK_DGRAM or SOCK_STREAM; `options` sets what the caller needs
// on the socket before the bind. -1 with errno when it cannot be had.
int BoundSocket(int type, LocalFamily family, const std::string& host, std::uint16_t port,
                const std::function<void(int fd)>& options);

} // namespace curve::source
