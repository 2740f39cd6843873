#include "UdpSocket.h"

#include "AddressParts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace curve::source {

namespace {

// Bursts from several senders wait here while the window is busy; the system may cap it.
constexpr int ReceiveBufferSize = 1024 * 1024;

bool SchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }


} // namespace

std::optional<std::string_view> SchemeOf(std::string_view arg)
{
    const auto end = arg.find("://");
    if (end == std::string_view::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(arg.front())))
        return std::nullopt;
    const std::string_view scheme = arg.substr(0, end);
    if (!std::all_of(scheme.begin(), scheme.end(), SchemeChar))
        return std::nullopt;
    return scheme;
}

std::optional<UdpAddress> ReadUdpAddress(std::string_view arg, std::string& error)
{
    const auto scheme = SchemeOf(arg);
    if (!scheme) {
        error = "not an address, as udp://[HOST]:PORT is";
        return std::nullopt;
    }
    if (!SameLetters(*scheme, "udp")) {
        error = "unknown scheme \"" + std::string(*scheme) +
                "\" (udp://, tcp://, tcp-listen://, mqtt:// and mqtts:// are known)";
        return std::nullopt;
    }
    auto split = SplitHostAndPort(arg.substr(scheme->size() + 3), "udp", "udp://[HOST]:PORT", error);
    if (!split)
        return std::nullopt;
    UdpAddress address;
    address.host = std::move(split->host);
    const std::string_view port = split->port;
    if (split->bracketed)
        address.family = UdpAddress::Family::IPv6;
    else if (!address.host.empty())
        address.family = UdpAddress::Family::IPv4;
    const bool ipv6 = address.family == UdpAddress::Family::IPv6;
    if (address.family != UdpAddress::Family::Any && !NumericAddress(ipv6 ? AF_INET6 : AF_INET, address.host)) {
        error = "\"" + address.host + "\" is not a numeric " + (ipv6 ? "IPv6" : "IPv4") + " address";
        return std::nullopt;
    }
    const auto number = ReadPort(port);
    if (!number) {
        error = "the port is a number from 1 to 65535, not \"" + std::string(port) + "\"";
        return std::nullopt;
    }
    address.port = *number;
    return address;
}

namespace {

// A socket of `family`, bound to `where`; -1 with errno otherwise.
int Bound(int family, const sockaddr* where, socklen_t size, bool dualStack)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (family == AF_INET6) {
        const int v6only = dualStack ? 0 : 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferSize, sizeof ReceiveBufferSize); // best effort
    // No SO_REUSEADDR: a port another program listens on is refused, not shared.
    if (::bind(fd, where, size) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int BoundIPv4(const in_addr& host, std::uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr = host;
    where.sin_port = htons(port);
    return Bound(AF_INET, reinterpret_cast<const sockaddr*>(&where), sizeof where, false);
}

int BoundIPv6(const in6_addr& host, std::uint16_t port, bool dualStack)
{
    sockaddr_in6 where{};
    where.sin6_family = AF_INET6;
    where.sin6_addr = host;
    where.sin6_port = htons(port);
    return Bound(AF_INET6, reinterpret_cast<const sockaddr*>(&where), sizeof where, dualStack);
}

} // namespace

std::unique_ptr<UdpSocket> UdpSocket::Listen(const UdpAddress& address, std::string& error)
{
    int fd = -1;
    switch (address.family) {
    case UdpAddress::Family::Any:
        // One socket for both families; IPv4 alone where the system has no IPv6.
        fd = BoundIPv6(in6addr_any, address.port, true);
        if (fd < 0 && errno == EAFNOSUPPORT)
            fd = BoundIPv4({htonl(INADDR_ANY)}, address.port);
        break;
    case UdpAddress::Family::IPv4: {
        in_addr host{};
        ::inet_pton(AF_INET, address.host.c_str(), &host);
        fd = BoundIPv4(host, address.port);
        break;
    }
    case UdpAddress::Family::IPv6: {
        in6_addr host{};
        ::inet_pton(AF_INET6, address.host.c_str(), &host);
        fd = BoundIPv6(host, address.port, false);
        break;
    }
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<UdpSocket>(new UdpSocket(fd));
}

UdpSocket::~UdpSocket() { ::close(fd_); }

ssize_t UdpSocket::Receive(std::span<char> buffer)
{
    // MSG_TRUNC: the datagram's whole size even when the buffer took less.
    return ::recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
}

} // namespace curve::source
