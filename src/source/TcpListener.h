#pragma once
// A TCP port listened on, its clients' bytes read as they come. Each client's
// lines are put together apart from the others', so only whole lines leave
// here and two clients' bytes never meet inside one line. A client's
// unfinished line is held up to LineReader::MaxLine bytes; a longer one is
// dropped to its end, its start handed on for the report.
#include "TcpAddress.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace curve::source {

// One client's line so far.
class ClientLine {
  public:
    // Hands each run of whole lines in `bytes` (and the one held from before)
    // to `lines`, each with its end (LF, CR or CR LF); holds an unfinished
    // last line. A line past the reader's limit (LineReader::PastLimit) goes
    // to `overlong` (its start) instead.
    void Add(std::string_view bytes, const std::function<void(std::string_view)>& lines,
             const std::function<void(std::string_view)>& overlong);
    // The client left: a held last line counts, as a pipe's last line does.
    void End(const std::function<void(std::string_view)>& lines);

  private:
    std::string held_;
    bool dropping_ = false; // within an overlong line, already told
    bool crEnded_ = false;  // the last read ended with a CR: an LF first in the next is its line's end
};

class TcpListener {
  public:
    // Clients served at once: more are closed as they come.
    static constexpr std::size_t MostClients = 1000;

    // Listening on `address` (a tcp-listen:// one), non-blocking; null with
    // the system's reason in `error` ("Address already in use").
    static std::unique_ptr<TcpListener> Listen(const TcpAddress& address, std::string& error);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Readable while a client or its bytes wait.
    int Fd() const { return epoll_; }
    std::size_t Clients() const { return clients_.size(); }
    // At most this many at once (MostClients, or fewer when the open-file
    // limit is low). Tests make it small.
    void SetMostClients(std::size_t most) { mostClients_ = most; }

    struct Handlers {
        std::function<void(std::string_view)> lines;    // whole lines, each with its newline
        std::function<void(std::string_view)> overlong; // the start of a line past MaxLine
        std::function<void(const std::string&)> notice; // a state worth telling, once
    };
    // Takes new clients and reads once from each client that has bytes or left.
    void ReadWaiting(std::span<char> buffer, const Handlers& handlers);

  private:
    explicit TcpListener(int fd);
    void Accept(const Handlers& handlers);
    void PauseAccepting(int error, const Handlers& handlers);
    void ResumeAccepting();
    void ReadClient(int fd, std::span<char> buffer, const Handlers& handlers);

    int listening_;
    int epoll_;
    int resume_; // a timer: accepting again after the system ran out of files
    std::size_t mostClients_;
    std::unordered_map<int, ClientLine> clients_;
    bool full_ = false;   // told that clients are turned away
    bool paused_ = false; // not accepting until resume_ fires
};

} // namespace curve::source
