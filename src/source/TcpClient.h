#pragma once
// A connection to a TCP server, made again whenever it drops or is refused,
// after a pause that grows from 100 ms to a few seconds and starts small
// again once a connection brings bytes. Nothing here blocks: a name is
// looked up on a thread of its own and connecting is non-blocking, their
// answers waited for on Fd().
#include "Backoff.h"
#include "NameLookup.h"
#include "TcpAddress.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace curve::source {

class TcpClient {
  public:
    static constexpr double FirstPause = 0.1; // seconds
    static constexpr double MostPause = 3.0;

    explicit TcpClient(TcpAddress address);
    // With a resolver of the test's own instead of the system's.
    TcpClient(TcpAddress address, NameLookup::Resolver resolve);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Readable when Advance has something to do: a name's addresses, a
    // connection's answer, its bytes or its end.
    int Fd() const { return epoll_; }
    // Milliseconds until the next attempt is due at `now` (seconds, steady);
    // -1 when none is waited for.
    int Due(double now) const;

    struct Step {
        std::size_t read = 0; // bytes put into the buffer
        bool dropped = false; // a connection that was up went down: its last line ends there
        bool reset = false;   // and not in order (a reset, an error): its unfinished last line is cut
        std::string news;     // the state, when it changed: "connected", "connection refused; trying again"
    };
    // Moves on: starts an attempt that is due, takes a connection's answer,
    // or reads what waits into `buffer`.
    Step Advance(std::span<char> buffer, double now);

  private:
    enum class State { Paused, LookingUp, Connecting, Connected };

    void Attempt(Step& step, double now);
    void LookedUp(Step& step, double now);
    void Found(int code, Step& step, double now);
    void TryNext(Step& step, double now);
    void Answered(Step& step, double now);
    void Read(std::span<char> buffer, Step& step, double now);
    void Fail(const std::string& why, Step& step, double now);
    void Tell(const std::string& news, Step& step);
    void CloseSocket();

    TcpAddress address_;
    NameLookup::Resolver resolve_;
    int epoll_;
    std::unique_ptr<NameLookup> lookup_;
    int socket_ = -1;
    State state_ = State::Paused;
    Backoff retry_{FirstPause, MostPause}; // when Paused: the next attempt
    std::vector<NameLookup::Address> candidates_; // the host's addresses, tried in turn
    std::size_t next_ = 0;
    int lastError_ = 0;
    std::string told_;
};

} // namespace curve::source
