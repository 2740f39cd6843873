#pragma once
// A UDP port listened on, its datagrams read one at a time. An address is
// given as udp://[HOST]:PORT: no host for every interface, else a numeric
// IPv4 address or an IPv6 one in brackets (udp://[::1]:9000). Names are not
// looked up: a listening address is a local one, and a lookup could hang.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace curve::source {

struct UdpAddress {
    enum class Family { Any, IPv4, IPv6 };
    Family family = Family::Any; // Any: every interface, IPv6 and IPv4
    std::string host;            // numeric, without brackets; empty for Any
    std::uint16_t port = 0;      // 1 to 65535
};

// The scheme of an argument that starts as an address does ("udp" for
// "udp://..."); nothing for a file name.
std::optional<std::string_view> SchemeOf(std::string_view arg);

// "udp://:9000", "udp://127.0.0.1:9000", "udp://[::1]:9000"; nothing, with
// why in `error`, for anything else.
std::optional<UdpAddress> ReadUdpAddress(std::string_view arg, std::string& error);

class UdpSocket {
public:
    // Bound to `address`, non-blocking; null with the system's reason in
    // `error` ("Address already in use").
    static std::unique_ptr<UdpSocket> Listen(const UdpAddress& address, std::string& error);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Turns readable while a datagram waits.
    int Fd() const { return fd_; }
    // The next waiting datagram into `buffer`. Returns its whole size, which
    // is more than `buffer` holds when it was cut (the rest is gone); -1
    // with errno when none waits (EAGAIN) or on an error.
    ssize_t Receive(std::span<char> buffer);

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace curve::source
