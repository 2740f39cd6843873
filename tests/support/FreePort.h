#pragma once
// A TCP port on loopback that nobody listens on at the moment of asking: the
// system's pick for a socket bound to port 0, let go at once. Tests and
// benchmarks start their own servers and brokers there.
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace curve::test {

inline std::uint16_t FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), size) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound ? ntohs(where.sin_port) : 0;
}

} // namespace curve::test
