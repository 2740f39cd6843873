/*
 * Turns the family choice into an IPv4 or IPv6 address and hands it to one shared routine that
 * creates the socket, sets its options and binds it, in that order. The descriptor passes up to
 * the caller, who then owns it. On failure -1 passes up with errno intact, which the fallback from
 * IPv6 to IPv4 relies on.
 */
#include "BoundSocket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace curve::source {

namespace {

int Bound(int type, int family, const sockaddr* where, socklen_t size, bool dualStack,
          const std::function<void(int)>& options)
{
    const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (family == AF_INET6) {
        // Set either way, as the system's default can differ, and before the bind, since Linux
        // refuses the change afterwards.
        const int v6only = dualStack ? 0 : 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    if (options)
        options(fd);
    if (::bind(fd, where, size) != 0) {
        // close may overwrite errno, and BoundSocket decides by its value.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int BoundIPv4(int type, const in_addr& host, std::uint16_t port, const std::function<void(int)>& options)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr = host;
    where.sin_port = htons(port);
    return Bound(type, AF_INET, reinterpret_cast<const sockaddr*>(&where), sizeof where, false, options);
}

int BoundIPv6(int type, const in6_addr& host, std::uint16_t port, bool dualStack,
              const std::function<void(int)>& options)
{
    sockaddr_in6 where{};
    where.sin6_family = AF_INET6;
    where.sin6_addr = host;
    where.sin6_port = htons(port);
    return Bound(type, AF_INET6, reinterpret_cast<const sockaddr*>(&where), sizeof where, dualStack, options);
}

} // namespace

int BoundSocket(int type, LocalFamily family, const std::string& host, std::uint16_t port,
                const std::function<void(int)>& options)
{
    switch (family) {
    case LocalFamily::Any: {
        const int fd = BoundIPv6(type, in6addr_any, port, true, options);
        // Only EAFNOSUPPORT leads on to IPv4: a port already taken, say, gives EADDRINUSE and
        // returns -1 here.
        if (fd >= 0 || errno != EAFNOSUPPORT)
            return fd;
        return BoundIPv4(type, {htonl(INADDR_ANY)}, port, options);
    }
    case LocalFamily::IPv4: {
        in_addr address{};
        ::inet_pton(AF_INET, host.c_str(), &address);
        return BoundIPv4(type, address, port, options);
    }
    case LocalFamily::IPv6: {
        in6_addr address{};
        ::inet_pton(AF_INET6, host.c_str(), &address);
        return BoundIPv6(type, address, port, false, options);
    }
    }
    // Reached only by a value outside the enumerators, as each case returns.
    errno = EINVAL;
    return -1;
}

} // namespace curve::source
