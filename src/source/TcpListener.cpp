#include "TcpListener.h"

#include "BoundSocket.h"
#include "LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace curve::source {

namespace {

constexpr std::size_t KeptOfLongLine = LineReader::KeptOfLongLine;
// After a long line a client's buffer gives its room back.
constexpr std::size_t KeptRoom = 64 * 1024;
constexpr int EventsARound = 64;

// Half the open-file limit at most: the window and its libraries need files too.
std::size_t ClientsTheSystemAllows()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return TcpListener::MostClients;
    return std::min<std::size_t>(TcpListener::MostClients, std::max<rlim_t>(limit.rlim_cur / 2, 1));
}

// A peer whose host went away without a word (a cable pulled, a crash) is
// found out within a couple of minutes and leaves, instead of holding a
// place for ever.
void KeepAlive(int fd)
{
    const int on = 1, idle = 60, interval = 10, count = 6;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// "127.0.0.1:40312", "[::1]:40312": who a client is, as told.
std::string PeerAddress(int fd)
{
    sockaddr_storage where{};
    socklen_t size = sizeof where;
    char text[INET6_ADDRSTRLEN] = "?";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return "a client";
    if (where.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(where);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(where);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
}

} // namespace

void ClientLine::Add(std::string_view bytes, const std::function<void(std::string_view)>& lines,
                     const std::function<void(std::string_view)>& overlong)
{
    while (!bytes.empty()) {
        if (std::exchange(crEnded_, false) && bytes.front() == '\n') {
            bytes.remove_prefix(1); // a CR LF cut between reads
            continue;
        }
        // A line ends at LF, CR or CR LF, as the reader reads it.
        const std::size_t len = std::min(bytes.find_first_of("\r\n"), bytes.size());
        const bool found = len < bytes.size();
        const bool cr = found && bytes[len] == '\r';
        const std::size_t ending = !found ? 0 : cr && len + 1 < bytes.size() && bytes[len + 1] == '\n' ? 2 : 1;
        crEnded_ = cr && len + 1 == bytes.size();
        if (dropping_) {
            bytes.remove_prefix(len + ending);
            dropping_ = !found;
            continue;
        }
        if (held_.empty() && found) {
            // Whole lines straight from the read, up to the last line end.
            const auto last = bytes.find_last_of("\r\n");
            crEnded_ = bytes[last] == '\r' && last + 1 == bytes.size();
            lines(bytes.substr(0, last + 1));
            bytes.remove_prefix(last + 1);
            continue;
        }
        if (LineReader::PastLimit(held_.size() + len, cr)) {
            if (held_.size() < KeptOfLongLine)
                held_.append(bytes.substr(0, KeptOfLongLine - held_.size()));
            held_.resize(std::min(held_.size(), KeptOfLongLine));
            overlong(held_);
            held_.clear();
            held_.shrink_to_fit();
            bytes.remove_prefix(len + ending);
            dropping_ = !found;
            continue;
        }
        held_.append(bytes.substr(0, len));
        if (!found)
            return;
        held_ += '\n';
        lines(held_);
        held_.clear();
        if (held_.capacity() > KeptRoom)
            held_.shrink_to_fit();
        bytes.remove_prefix(len + ending);
    }
}

void ClientLine::End(const std::function<void(std::string_view)>& lines)
{
    if (!dropping_ && !held_.empty()) {
        held_ += '\n';
        lines(held_);
    }
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
    crEnded_ = false;
}

std::size_t ClientLine::HeldAfter(std::string_view bytes) const
{
    const auto last = bytes.rfind('\n');
    const std::size_t held = last == std::string_view::npos ? held_.size() + bytes.size() : bytes.size() - last - 1;
    // Past MaxLine nothing more is held: the line is told and skipped.
    return dropping_ && last == std::string_view::npos ? 0 : held > LineReader::MaxLine ? 0 : held;
}

void ClientLine::Cut(const std::function<void(std::string_view)>& cut)
{
    if (!dropping_ && !held_.empty()) {
        held_.resize(std::min(held_.size(), KeptOfLongLine));
        cut(held_);
    }
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
}

std::unique_ptr<TcpListener> TcpListener::Listen(const TcpAddress& address, std::string& error)
{
    if (address.family == TcpAddress::Family::Name) {
        error = std::strerror(EINVAL); // ReadTcpAddress refuses names to listen on
        return nullptr;
    }
    const LocalFamily family = address.family == TcpAddress::Family::IPv4   ? LocalFamily::IPv4
                               : address.family == TcpAddress::Family::IPv6 ? LocalFamily::IPv6
                                                                            : LocalFamily::Any;
    // Lets a restart take the port while old connections linger; a port
    // another program listens on is still refused.
    int fd = BoundSocket(SOCK_STREAM, family, address.host, address.port, [](int socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    if (fd >= 0 && ::listen(fd, SOMAXCONN) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        fd = -1;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<TcpListener>(new TcpListener(fd));
}

TcpListener::TcpListener(int fd)
    : listening_(fd), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      resume_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)), mostClients_(ClientsTheSystemAllows())
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listening_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listening_, &event);
    event.data.fd = resume_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, resume_, &event);
}

TcpListener::~TcpListener()
{
    for (const auto& client : clients_)
        ::close(client.first);
    ::close(listening_);
    ::close(resume_);
    ::close(epoll_);
}

void TcpListener::ReadWaiting(std::span<char> buffer, const Handlers& handlers)
{
    epoll_event events[EventsARound];
    const int n = ::epoll_wait(epoll_, events, EventsARound, 0);
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == listening_)
            Accept(handlers);
        else if (events[i].data.fd == resume_)
            ResumeAccepting();
        else
            ReadClient(events[i].data.fd, buffer, handlers);
    }
}

void TcpListener::Accept(const Handlers& handlers)
{
    for (int i = 0; i < EventsARound; ++i) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccepting(errno, handlers);
            return;
        }
        paused_ = false;
        if (clients_.size() >= mostClients_)
            MakeRoom(handlers);
        KeepAlive(fd);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        clients_.emplace(fd, Client{{}, PeerAddress(fd), ++heard_});
    }
}

// The client silent the longest goes (told the first time): one that never
// sends, or whose host is gone without a word, must not keep a real one out.
void TcpListener::MakeRoom(const Handlers& handlers)
{
    const auto silent = std::min_element(clients_.begin(), clients_.end(),
                                         [](const auto& a, const auto& b) { return a.second.heard < b.second.heard; });
    if (!std::exchange(full_, true))
        handlers.notice(std::to_string(mostClients_) + " clients at once: " + silent->second.address +
                        ", silent the longest, closed to make room for a new one (and so on, untold)");
    Close(silent);
}

// Out of files: the waiting client would keep the socket readable and spin
// us, so it waits in the queue for a second instead.
void TcpListener::PauseAccepting(int error, const Handlers& handlers)
{
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
    itimerspec second{};
    second.it_value.tv_sec = 1;
    ::timerfd_settime(resume_, 0, &second, nullptr);
    if (!std::exchange(paused_, true))
        handlers.notice(std::string("cannot take a client now: ") + std::strerror(error) + "; trying again");
}

void TcpListener::ResumeAccepting()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto n = ::read(resume_, &expirations, sizeof expirations);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listening_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listening_, &event);
}

void TcpListener::ReadClient(int fd, std::span<char> buffer, const Handlers& handlers)
{
    const auto client = clients_.find(fd);
    if (client == clients_.end())
        return;
    ClientLine& line = client->second.line;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        // What is held for clients counts against the memory limit: one
        // whose line would take it past their share is let go, rather
        // than every client's reading pausing.
        const std::size_t after = line.HeldAfter(bytes);
        if (after > line.Held() && held_ - line.Held() + after > mostHeld_) {
            handlers.notice(client->second.address + " closed: its unfinished line would take what is held for " +
                            "clients' lines past " + std::to_string(mostHeld_) + " bytes; the line is dropped");
            Close(client);
            full_ = false;
            return;
        }
        held_ -= line.Held();
        line.Add(bytes, handlers.lines, handlers.overlong);
        held_ += line.Held();
        client->second.heard = ++heard_;
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n < 0)
        line.Cut(handlers.cut); // a reset, not an orderly close
    else
        line.End(handlers.lines);
    Close(client);
    full_ = false; // room again: the next time clients fill it is told
}

void TcpListener::Close(std::unordered_map<int, Client>::iterator client)
{
    held_ -= client->second.line.Held();
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, client->first, nullptr);
    ::close(client->first);
    clients_.erase(client);
}

} // namespace curve::source
