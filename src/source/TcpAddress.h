#pragma once
// Where a TCP source connects (tcp://HOST:PORT) or listens
// (tcp-listen://[ADDRESS]:PORT). A host to connect to may be a name, looked
// up when connecting; a listening address is numeric, as for UDP, or empty
// for every interface. IPv6 addresses go in brackets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace curve::source {

struct TcpAddress {
    enum class Family { Any, IPv4, IPv6, Name };
    bool listen = false;         // tcp-listen://
    Family family = Family::Any; // Any only when listening: every interface
    std::string host;            // without brackets; empty for Any
    std::uint16_t port = 0;      // 1 to 65535
};

// Whether `scheme` (as SchemeOf gives it) is one of ours: tcp or tcp-listen.
bool IsTcpScheme(std::string_view scheme);
// Whether it is tcp-listen.
bool IsTcpListenScheme(std::string_view scheme);

// "tcp://localhost:9000", "tcp://[::1]:9000", "tcp-listen://:9000",
// "tcp-listen://127.0.0.1:9000"; nothing, with why in `error`, otherwise.
std::optional<TcpAddress> ReadTcpAddress(std::string_view arg, std::string& error);

} // namespace curve::source
