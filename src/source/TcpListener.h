#pragma once
// A TCP port listened on, its clients' bytes read as they come. Each client's
// lines are put together apart from the others', so only whole lines leave
// here and two clients' bytes never meet inside one line. A client's
// unfinished line is held up to LineReader::MaxLine bytes; a longer one is
// dropped to its end, its start handed on for the report.
#include "TcpAddress.h"

#include <cstddef>
#include <cstdint>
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
    // The client's connection was reset: a held last line may be only part
    // of what was sent, so it goes to `cut` (its start) instead.
    void Cut(const std::function<void(std::string_view)>& cut);
    // Bytes held for the line so far.
    std::size_t Held() const { return held_.size(); }
    // What Held() would be once `bytes` were added.
    std::size_t HeldAfter(std::string_view bytes) const;

  private:
    std::string held_;
    bool dropping_ = false; // within an overlong line, already told
    bool crEnded_ = false;  // the last read ended with a CR: an LF first in the next is its line's end
};

class TcpListener {
  public:
    // Clients served at once: past it a new one takes the place of the one
    // silent the longest, so idle or half-open peers cannot lock others out.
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
    // Bytes held for all clients' unfinished lines, and the most they may
    // hold: a client whose line would take them past it is closed.
    std::size_t Held() const { return held_; }
    void SetMostHeld(std::size_t most) { mostHeld_ = most; }

    struct Handlers {
        std::function<void(std::string_view)> lines;    // whole lines, each with its newline
        std::function<void(std::string_view)> overlong; // the start of a line past MaxLine
        std::function<void(std::string_view)> cut;      // the start of a line cut by a reset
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
    struct Client {
        ClientLine line;
        std::string address; // "127.0.0.1:40312", for what is told of it
        std::uint64_t heard; // when it came or last sent, in turns of heard_
    };
    void Close(std::unordered_map<int, Client>::iterator client);
    void MakeRoom(const Handlers& handlers);

    int listening_;
    int epoll_;
    int resume_; // a timer: accepting again after the system ran out of files
    std::size_t mostClients_;
    std::unordered_map<int, Client> clients_;
    std::size_t held_ = 0; // all clients' ClientLine::Held()
    std::size_t mostHeld_ = SIZE_MAX;
    std::uint64_t heard_ = 0; // counts clients coming and reads, to order them by silence
    bool full_ = false;   // told that the silent make room for new clients
    bool paused_ = false; // not accepting until resume_ fires
};

} // namespace curve::source
