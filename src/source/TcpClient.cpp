/*
 * Keeps one TCP connection going as a state machine that Advance moves one step at a time. A due
 * attempt leads from Paused, through LookingUp when the host is a name, to Connecting and then
 * Connected; a failure along the way ends in Fail, which returns to Paused with the next attempt
 * set. The lookup or socket being waited on is registered in one epoll set, so a caller waits on
 * that descriptor and, while paused, for the time Due gives.
 */
#include "TcpClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace curve::source {

namespace {

// The system's reason as the middle of a sentence: "connection refused".
std::string Lowered(const char* reason)
{
    std::string text(reason);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

TcpClient::TcpClient(TcpAddress address) : TcpClient(std::move(address), &::getaddrinfo) {}

TcpClient::TcpClient(TcpAddress address, NameLookup::Resolver resolve)
    : address_(std::move(address)), resolve_(resolve), epoll_(::epoll_create1(EPOLL_CLOEXEC))
{
}

TcpClient::~TcpClient()
{
    // Must come before epoll_ is closed, as it takes the socket out of that set.
    CloseSocket();
    ::close(epoll_); // a lookup still under way finishes alone
}

int TcpClient::Due(double now) const
{
    if (state_ != State::Paused)
        return -1;
    return retry_.MillisecondsLeft(now);
}

TcpClient::Step TcpClient::Advance(std::span<char> buffer, double now)
{
    Step step;
    switch (state_) {
    case State::Paused:
        if (retry_.IsDue(now))
            Attempt(step, now);
        break;
    case State::LookingUp:
        LookedUp(step, now);
        break;
    case State::Connecting:
        Answered(step, now);
        break;
    case State::Connected:
        Read(buffer, step, now);
        break;
    }
    return step;
}

// Looked up afresh each time: a name may move, or come to be, while we wait.
// A numeric address is read at once; a name on the lookup's own thread.
void TcpClient::Attempt(Step& step, double now)
{
    addrinfo hints{};
    hints.ai_family = address_.family == TcpAddress::Family::IPv4   ? AF_INET
                      : address_.family == TcpAddress::Family::IPv6 ? AF_INET6
                                                                    : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST keeps getaddrinfo from asking a name server, which is why it may be called on
    // this thread.
    hints.ai_flags = AI_NUMERICSERV | (address_.family == TcpAddress::Family::Name ? 0 : AI_NUMERICHOST);
    const std::string service = std::to_string(address_.port);
    if (address_.family != TcpAddress::Family::Name) {
        NameLookup::Address address{};
        addrinfo* found = nullptr;
        const int code = ::getaddrinfo(address_.host.c_str(), service.c_str(), &hints, &found);
        // Emptied first, or each retry would add the same addresses again.
        candidates_.clear();
        for (const addrinfo* a = code == 0 ? found : nullptr; a; a = a->ai_next) {
            address.size = static_cast<socklen_t>(std::min<std::size_t>(a->ai_addrlen, sizeof address.where));
            std::memcpy(&address.where, a->ai_addr, address.size);
            candidates_.push_back(address);
        }
        if (found)
            ::freeaddrinfo(found);
        Found(code, step, now);
        return;
    }
    lookup_ = std::make_unique<NameLookup>(address_.host, service, hints, resolve_);
    epoll_event event{};
    event.events = EPOLLIN;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, lookup_->Fd(), &event);
    state_ = State::LookingUp;
}

void TcpClient::LookedUp(Step& step, double now)
{
    if (!lookup_->Answered())
        return;
    const int code = lookup_->Result(candidates_);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, lookup_->Fd(), nullptr);
    lookup_.reset();
    Found(code, step, now);
}

// The lookup's answer: the host's addresses in candidates_, or why none.
void TcpClient::Found(int code, Step& step, double now)
{
    if (code != 0) {
        Fail("cannot look up " + address_.host + ": " + Lowered(::gai_strerror(code)), step, now);
        return;
    }
    next_ = 0;
    // The reason told if the list is empty; otherwise each address that fails puts its own here.
    lastError_ = ECONNREFUSED;
    TryNext(step, now);
}

// Goes on from next_ and returns at the first address whose connect is under way. With two
// addresses, a refusal of the first brings Answered back here for the second; only when that fails
// too is Fail called, with the second's error.
void TcpClient::TryNext(Step& step, double now)
{
    while (next_ < candidates_.size()) {
        const auto& where = candidates_[next_].where;
        const socklen_t size = candidates_[next_].size;
        ++next_;
        socket_ = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket_ < 0) {
            lastError_ = errno;
            continue;
        }
        if (::connect(socket_, reinterpret_cast<const sockaddr*>(&where), size) == 0 || errno == EINPROGRESS) {
            epoll_event event{};
            event.events = EPOLLOUT;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket_, &event);
            state_ = State::Connecting; // its answer, even at once, comes through Fd()
            return;
        }
        // Saved before CloseSocket, whose system calls may change errno.
        lastError_ = errno;
        CloseSocket();
    }
    Fail(Lowered(std::strerror(lastError_)), step, now);
}

void TcpClient::Answered(Step& step, double now)
{
    // Advance may come before the connect is settled. SO_ERROR would then read 0 and pass for
    // success, so writability is checked first.
    pollfd ready{socket_, POLLOUT, 0};
    if (::poll(&ready, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        lastError_ = error;
        CloseSocket();
        TryNext(step, now);
        return;
    }
    epoll_event event{};
    // No longer EPOLLOUT: a connected socket is nearly always writable, and would keep Fd()
    // readable with nothing to read.
    event.events = EPOLLIN | EPOLLRDHUP;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, socket_, &event);
    state_ = State::Connected;
    Tell("connected", step);
}

void TcpClient::Read(std::span<char> buffer, Step& step, double now)
{
    // One read a step; bytes left over keep Fd() readable. The buffer must not be empty, since a
    // read of 0 bytes counts as the server closing.
    const ssize_t n = ::read(socket_, buffer.data(), buffer.size());
    if (n > 0) {
        step.read = static_cast<std::size_t>(n);
        retry_.Reset(); // a good connection: the next drop is tried again soon
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    step.dropped = true;
    step.reset = n < 0;
    Fail(n == 0 ? "the server closed the connection" : Lowered(std::strerror(errno)), step, now);
}

void TcpClient::Fail(const std::string& why, Step& step, double now)
{
    CloseSocket();
    state_ = State::Paused;
    retry_.Failed(now);
    Tell(why + "; trying again", step);
}

// Once per change: a server that stays away is not told of at every attempt.
void TcpClient::Tell(const std::string& news, Step& step)
{
    // A second "connection refused; trying again" in a row is dropped, but after a "connected" in
    // between it is told again.
    if (news == told_)
        return;
    told_ = news;
    step.news = news;
}

void TcpClient::CloseSocket()
{
    if (socket_ < 0)
        return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, socket_, nullptr);
    ::close(socket_);
    // Makes a second call harmless, as when Fail follows a TryNext that already closed the socket;
    // the number may by then belong to another file.
    socket_ = -1;
}

} // namespace curve::source
