#pragma once
// A data source read on a thread of its own, so the window never waits for
// it: standard input ("-") or a pipe until it ends (a named one once a writer
// came and all left), or a file read and then followed as it grows, read
// again from its start when truncated, rewritten or replaced, or a UDP port
// listened on (udp://[HOST]:PORT), each datagram whole lines, or a TCP
// server connected to (tcp://HOST:PORT) or port listened on
// (tcp-listen://[ADDRESS]:PORT), read as lines, or a serial port, read again
// when it comes back after going away, or the topics of an MQTT broker
// subscribed to (mqtt://HOST/TOPIC), each message whole lines and each topic
// its curves. Rows are
// parsed on that thread and handed over in batches; bad lines and notices go
// to standard error.
#include "Rows.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace curve::source {

class BadLineReport;
class FollowedFile;
class LineReader;
class MqttClient;
class SerialPort;
class TcpClient;
class TcpListener;
class UdpSocket;

// Seconds since the Unix epoch, as the system's clock says.
double WallClock();

class Source {
public:
    // Opens `arg` ("-" for standard input, udp://[HOST]:PORT to listen,
    // mqtt://[USER@]HOST[:PORT]/TOPIC to subscribe, the broker reached later);
    // on failure says why in `error` ("cannot read data.txt: No such file or
    // directory", "cannot listen on udp://:9000: Address already in use",
    // "cannot subscribe to mqtt://h: no topic: ...")
    // and returns null. Any other NAME:// is refused, not taken for a file.
    // A terminal device, or serial:PATH, is a serial port read at `baud`
    // (DefaultBaud when not given); `baud` with anything else is refused.
    static std::unique_ptr<Source> Open(std::string_view arg, std::string& error,
                                        std::optional<unsigned> baud = std::nullopt);

    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // At most this many values wait to be taken; past it the reading
    // thread stops reading until the window catches up, so a fast producer
    // is held back by its pipe instead of filling memory.
    static constexpr std::size_t MostWaiting = std::size_t{1} << 20;
    // Read ahead while nobody takes yet: the window starting up and the
    // first values being read overlap, the wait still bounded.
    static constexpr std::size_t MostAhead = std::size_t{1} << 23;

    // Starts reading, if not yet. `wake` is called on the reading thread when
    // values wait and nobody was told yet; it must only arrange for Take to
    // be called. Started without one, the source reads ahead (at most
    // MostAhead values wait) until a later call gives it one, which is told
    // at once of what waits.
    void Start(std::function<void()> wake = {});
    // The rows read since the last call, in order, a block per read (see
    // Rows), up to about `most` values: a block past it is cut at a row.
    // `more` says whether rows still wait; nobody is told of them, so the
    // caller takes them in a later turn.
    std::vector<Rows> Take(std::size_t most, bool& more);
    std::vector<Rows> Take()
    {
        bool more = false;
        return Take(SIZE_MAX, more);
    }
    // Stops the thread; safe to call twice. The input is left as it is.
    void Stop();

    const std::string& Name() const { return name_; }
    bool Ended() const { return ended_; }

    // A serial port can be let go, for a firmware upload say, and taken
    // back; gone away, it is looked for under its name until it is back.
    // The window is woken (as for values) when the state changes.
    enum class PortState { Connected, Disconnected, Released };
    bool IsSerialPort() const { return serial_ != nullptr; }
    PortState State() const { return state_; }
    // Close the port and leave it until Reconnect; from any thread. Nothing
    // for another source.
    void Release();
    void Reconnect();

    // The input's state as last told on standard error, for the window:
    // "connected", "connection refused; trying again", "broker refused us
    // (not authorised); trying again", "reading failed: Input/output
    // error". Empty while nothing was told (a file, a pipe); a serial port's
    // is State(). The window is woken (as for values) when it changes.
    std::string Status() const;

    // How often a followed file is looked at when no change notice comes (a
    // filesystem without notices, a replacement missed); set before Start.
    // Tests put it off to show that a notice is what brought a change.
    void SetLookEvery(int ms) { lookEveryMs_ = ms; }

    // The largest datagram read; a larger one is cut by the system, so it is
    // reported as a bad line and dropped whole. Tests make it small, as a
    // UDP datagram on loopback cannot pass 64 KiB. Set before Start.
    static constexpr std::size_t MostDatagram = 64 * 1024;
    void SetMostDatagram(std::size_t bytes) { mostDatagram_ = bytes; }

    // The most clients a tcp-listen:// source serves at once; tests make it
    // small. Set before Start.
    void SetMostClients(std::size_t most);
    // Bytes the source holds besides the rows it hands over: the unfinished
    // lines of a tcp-listen:// source's clients. They count against the
    // memory limit as the points do; from any thread.
    std::uint64_t HeldBytes() const { return heldBytes_; }
    // The most it may hold so: a client whose line would pass it is closed
    // and told. Set before Start.
    void SetMostHeld(std::uint64_t bytes);
    // The largest MQTT message read; a larger one is reported and dropped.
    // Tests make it small. Set before Start.
    void SetMostMessage(std::size_t bytes) { mostMessage_ = bytes; }
    // Whether the source logs in as a user, who may need a password.
    bool TakesPassword() const;
    // The user's password (never shown); set before Start.
    void SetPassword(const std::string& password);

    // Each row's X is the time it arrived by `clock` (seconds since the
    // epoch: WallClock, or a test's), taken on the reading thread when its
    // bytes were read; the rows of one read share it, and it never goes
    // back. Set before Start.
    void SetArrivalClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // Where messages go; standard error unless a test says otherwise.
    void SetMessageSink(std::function<void(const std::string&)> sink) { messageSink_ = std::move(sink); }

private:
    Source(int fd, std::string path, std::string name, bool follow);
    // A file, a pipe, a device or standard input ("-"), as Open takes them.
    static std::unique_ptr<Source> OpenPath(std::string_view arg, std::string& error, std::optional<unsigned> baud);
    static std::unique_ptr<Source> Listen(std::string_view arg, std::string& error);
    static std::unique_ptr<Source> OpenTcp(std::string_view arg, std::string& error);
    // `fd`, when not -1, is open on `path` already.
    static std::unique_ptr<Source> OpenSerial(std::string path, int fd, unsigned baud, std::string& error);
    static std::unique_ptr<Source> Subscribe(std::string_view arg, std::string& error);
    void Run();
    void RunStream();
    void RunFollow();
    void RunDatagrams();
    bool ReadDatagrams(std::vector<char>& buffer, LineReader& reader, BadLineReport& report, Rows& rows);
    void RunTcp();
    void RunListen();
    void RunSerial();
    class SerialLoop; // the serial port's reading, in SerialPort.cpp
    void WakeThread();
    bool StopWanted();
    void SetState(PortState state);
    void RunMqtt();
    bool ReadToEnd(FollowedFile& file, std::vector<char>& buffer, LineReader& reader, BadLineReport& report,
                   Rows& rows);
    void StartOver(LineReader& reader, BadLineReport& report, Rows& rows, const char* why);
    enum class WaitResult { Stop, Ready, Timeout };
    WaitResult Wait(int otherFd, int timeoutMs, bool forWriting = false);
    void Deliver(Rows& rows);
    void StampArrival(Rows& rows);
    void WriteMessage(const std::string& line);
    // A state of the input: told on standard error ("curve: NAME: news")
    // and kept as Status().
    void Tell(const std::string& news);
    void SetStatus(std::string status);
    void WakeWindow();

    int fd_;
    std::string path_;
    std::string name_;
    bool follow_;
    int lookEveryMs_ = 1000;
    std::unique_ptr<UdpSocket> udp_; // instead of fd_ when listening
    std::size_t mostDatagram_ = MostDatagram;
    std::unique_ptr<TcpClient> tcpClient_;     // instead of fd_ when connecting
    std::unique_ptr<TcpListener> tcpListener_; // instead of fd_ when listening for clients
    std::unique_ptr<SerialPort> serial_; // instead of fd_ for a serial port
    std::atomic<PortState> state_{PortState::Connected};
    std::atomic<bool> releaseWanted_{false};
    std::unique_ptr<MqttClient> mqtt_; // instead of fd_ when subscribed
    std::size_t mostMessage_ = 0;      // 0: TopicCurves' own
    int stopFd_ = -1;
    std::thread thread_;
    std::function<void()> wake_;
    std::function<void(const std::string&)> messageSink_;
    std::function<double()> clock_; // arrival times, when X is one
    double lastArrival_ = -std::numeric_limits<double>::infinity();
    mutable std::mutex mutex_;
    std::condition_variable taken_; // the reading thread waits on it while too much waits
    std::deque<Rows> ready_;
    std::size_t waiting_ = 0; // values in ready_
    bool windowWoken_ = false;
    bool stopping_ = false;
    std::atomic<bool> ended_{false};
    std::string status_; // under mutex_
    std::atomic<std::uint64_t> heldBytes_{0};
};

} // namespace curve::source
