#include "UdpSocket.h"

#include "AddressParts.h"
#include "BoundSocket.h"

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

// The cast matters: std::isalnum is undefined for a negative char, which a byte past 127 can be.
bool SchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }


} // namespace

std::optional<std::string_view> SchemeOf(std::string_view arg)
{
    const auto end = arg.find("://");
    // An empty `arg` stops at npos, so front() is not reached without a character to read.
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
    // Brackets are tested before emptiness, so only an unbracketed empty host stays Any, which
    // skips the numeric check below.
    if (split->bracketed)
        address.family = UdpAddress::Family::IPv6;
    else if (!address.host.empty())
        address.family = UdpAddress::Family::IPv4;
    const bool ipv6 = address.family == UdpAddress::Family::IPv6;
    if (address.family != UdpAddress::Family::Any && !NumericAddress(ipv6 ? AF_INET6 : AF_INET, address.host)) {
        error = "\"" + address.host + "\" is not a numeric " + (ipv6 ? "IPv6" : "IPv4") + " address";
        return std::nullopt;
    }
    const auto number = ReadPort(port, error);
    if (!number)
        return std::nullopt;
    address.port = *number;
    return address;
}

std::unique_ptr<UdpSocket> UdpSocket::Listen(const UdpAddress& address, std::string& error)
{
    const LocalFamily family = address.family == UdpAddress::Family::IPv4   ? LocalFamily::IPv4
                               : address.family == UdpAddress::Family::IPv6 ? LocalFamily::IPv6
                                                                            : LocalFamily::Any;
    // No SO_REUSEADDR: a port another program listens on is refused, not shared.
    const int fd = BoundSocket(SOCK_DGRAM, family, address.host, address.port, [](int socket) {
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferSize, sizeof ReceiveBufferSize); // best effort
    });
    if (fd < 0) {
        // errno is read first, before another call can change it.
        error = std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<UdpSocket>(new UdpSocket(fd));
}

UdpSocket::~UdpSocket() { ::close(fd_); }

// A 2000-byte datagram read into 1500 bytes returns 2000, so compare the result with buffer.size()
// before using it as a length. An empty datagram returns 0, which is not an end of input.
ssize_t UdpSocket::Receive(std::span<char> buffer)
{
    // MSG_TRUNC: the datagram's whole size even when the buffer took less.
    return ::recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
}

} // namespace curve::source
