#include "Source.h"

#include "BadLines.h"
#include "FollowedFile.h"
#include "LineReader.h"
#include "MqttClient.h"
#include "SerialPort.h"
#include "TcpAddress.h"
#include "TcpClient.h"
#include "TcpListener.h"
#include "TopicCurves.h"
#include "UdpSocket.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace curve::source {

namespace {

constexpr std::size_t ReadSize = 256 * 1024;
// A larger pipe lets a fast producer run ahead instead of waking us per 64 KiB.
constexpr int PipeSize = 1024 * 1024;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Reason(int err) { return std::strerror(err); }

// Datagrams taken into one block before a stop is looked for again.
constexpr int DatagramsABlock = 256;
// MQTT messages likewise.
constexpr int MessagesABlock = 256;

// What opening an address does, as the messages about it say.
std::string Opening(std::string_view arg)
{
    if (IsMqttAddress(arg))
        return "subscribe to";
    const std::string_view scheme = SchemeOf(arg).value_or("");
    return IsTcpScheme(scheme) && !IsTcpListenScheme(scheme) ? "connect to" : "listen on";
}

// --baud given for anything but a serial port: `doing` what to `name`.
std::string BaudRefused(const std::string& doing, const std::string& name)
{
    return "cannot " + doing + " " + name + ": not a serial port, which --baud is for";
}

// A named pipe (or /dev/stdin, <(cmd)) is opened without waiting for a
// writer, and read only, so it ends as `cat` would when its writers are
// gone. Until a first writer comes, poll() says nothing about it (no
// hang-up for a reader opened before any writer), so waiting costs
// nothing; a pipe whose writer left before we opened it hangs up at
// once. It stays non-blocking: a read never holds the thread. No device
// becomes our terminal. `device`: the name is a character device.
int OpenToRead(const std::string& path, bool& device)
{
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    const bool fifo = exists && S_ISFIFO(named.st_mode);
    // A terminal device is opened without waiting for its carrier.
    device = exists && S_ISCHR(named.st_mode);
    const int flags = O_RDONLY | (fifo || device ? O_NONBLOCK : 0) | O_CLOEXEC | O_NOCTTY;
    return ::open(path.c_str(), flags);
}

} // namespace

double WallClock()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Source> Source::Open(std::string_view arg, std::string& error, std::optional<unsigned> baud)
{
    if (const auto serial = SerialPath(arg))
        return OpenSerial(std::string(*serial), -1, baud.value_or(DefaultBaud), error);
    if (SchemeOf(arg) && baud) {
        const std::string shown = WithoutPassword(arg);
        error = BaudRefused(Opening(arg), Printable(shown, shown.size()));
        return nullptr;
    }
    if (const auto scheme = SchemeOf(arg); scheme && IsTcpScheme(*scheme))
        return OpenTcp(arg, error);
    if (IsMqttAddress(arg))
        return Subscribe(arg, error);
    if (SchemeOf(arg))
        return Listen(arg, error);
    return OpenPath(arg, error, baud);
}

std::unique_ptr<Source> Source::OpenPath(std::string_view arg, std::string& error, std::optional<unsigned> baud)
{
    const bool standardInput = arg == "-";
    const std::string path(arg);
    const std::string name = standardInput ? "standard input" : Printable(path, path.size());
    bool device = false;
    const int fd = standardInput ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : OpenToRead(path, device);
    if (fd < 0) {
        error = "cannot read " + name + ": " + Reason(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = "cannot read " + name + ": " + Reason(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return nullptr;
    }
    if (device && ::isatty(fd) && !UsersTerminal(fd))
        return OpenSerial(path, fd, baud.value_or(DefaultBaud), error);
    if (baud) {
        error = BaudRefused("read", name);
        ::close(fd);
        return nullptr;
    }
    if (device)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // read as before: /dev/zero, a terminal
    if (S_ISFIFO(st.st_mode))
        ::fcntl(fd, F_SETPIPE_SZ, PipeSize); // best effort: the system may cap it
    // Only a regular file can grow under a name; anything else is read to its end.
    const bool follow = !standardInput && S_ISREG(st.st_mode);
    return std::unique_ptr<Source>(new Source(fd, path, name, follow));
}

// An address rather than a file; a file named so is read as ./NAME.
std::unique_ptr<Source> Source::Listen(std::string_view arg, std::string& error)
{
    const std::string name = Printable(arg, arg.size());
    std::string why;
    const auto address = ReadUdpAddress(arg, why);
    auto socket = address ? UdpSocket::Listen(*address, why) : nullptr;
    if (!socket) {
        error = "cannot listen on " + name + ": " + why;
        return nullptr;
    }
    auto source = std::unique_ptr<Source>(new Source(-1, std::string(arg), name, false));
    source->udp_ = std::move(socket);
    return source;
}

// A server that refuses at first is no error: it may come later. Only an
// address that can never work, or a port we cannot listen on, is.
std::unique_ptr<Source> Source::OpenTcp(std::string_view arg, std::string& error)
{
    const std::string name = Printable(arg, arg.size());
    std::string why;
    const auto address = ReadTcpAddress(arg, why);
    if (address && !address->listen) {
        auto source = std::unique_ptr<Source>(new Source(-1, std::string(arg), name, false));
        source->tcpClient_ = std::make_unique<TcpClient>(*address);
        return source;
    }
    auto listener = address ? TcpListener::Listen(*address, why) : nullptr;
    if (!listener) {
        error = "cannot " + Opening(arg) + " " + name + ": " + why;
        return nullptr;
    }
    auto source = std::unique_ptr<Source>(new Source(-1, std::string(arg), name, false));
    source->tcpListener_ = std::move(listener);
    return source;
}

void Source::SetMostClients(std::size_t most)
{
    if (tcpListener_)
        tcpListener_->SetMostClients(most);
}

void Source::SetMostHeld(std::uint64_t bytes)
{
    if (tcpListener_)
        tcpListener_->SetMostHeld(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, SIZE_MAX)));
}

// A broker not there yet is no error: it may come, and the source says so
// while it tries. Only an address that cannot be one is refused.
std::unique_ptr<Source> Source::Subscribe(std::string_view arg, std::string& error)
{
    const std::string shown = WithoutPassword(arg);
    const std::string name = Printable(shown, shown.size());
    std::string why;
    const auto address = ReadMqttAddress(arg, why);
    auto client = address ? MqttClient::Make(*address, why) : nullptr;
    if (!client) {
        error = "cannot subscribe to " + name + ": " + why;
        return nullptr;
    }
    auto source = std::unique_ptr<Source>(new Source(-1, std::string(arg), name, false));
    source->mqtt_ = std::move(client);
    return source;
}

bool Source::TakesPassword() const { return mqtt_ && mqtt_->HasUser(); }

void Source::SetPassword(const std::string& password)
{
    if (mqtt_)
        mqtt_->SetPassword(password);
}

Source::Source(int fd, std::string path, std::string name, bool follow)
    : fd_(fd), path_(std::move(path)), name_(std::move(name)), follow_(follow)
{
    messageSink_ = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
}

Source::~Source()
{
    Stop();
    if (fd_ >= 0) // a followed file's reader took it
        ::close(fd_);
}

void Source::Start(std::function<void()> wake)
{
    if (!thread_.joinable()) {
        wake_ = std::move(wake);
        stopFd_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
        return;
    }
    if (!wake)
        return;
    std::unique_lock lock(mutex_);
    wake_ = wake;
    const bool tell = !ready_.empty() && !std::exchange(windowWoken_, true);
    lock.unlock();
    taken_.notify_all(); // the bound is now MostWaiting
    if (tell)
        wake();
}

void Source::Stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    taken_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    stopFd_ = -1;
}

namespace {

std::size_t Values(const Rows& rows) { return rows.Count() * std::max<std::size_t>(rows.columns.size(), 1); }

// The first `n` rows of `rows`, which keeps the rest; the curves it made known go with the first part.
Rows Front(Rows& rows, std::size_t n)
{
    Rows front;
    front.time = rows.time;
    front.names = std::move(rows.names);
    rows.names.clear();
    front.columns.reserve(rows.columns.size());
    for (auto& column : rows.columns) {
        front.columns.emplace_back(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n));
        column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (!rows.x.empty()) {
        front.x.assign(rows.x.begin(), rows.x.begin() + static_cast<std::ptrdiff_t>(n));
        rows.x.erase(rows.x.begin(), rows.x.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return front;
}

} // namespace

std::vector<Rows> Source::Take(std::size_t most, bool& more)
{
    std::vector<Rows> out;
    {
        std::lock_guard lock(mutex_);
        std::size_t taken = 0;
        while (!ready_.empty() && taken < most) {
            Rows& next = ready_.front();
            const std::size_t values = Values(next);
            if (taken + values <= most || next.Count() <= 1) {
                taken += values;
                out.push_back(std::move(next));
                ready_.pop_front();
                continue;
            }
            const std::size_t perRow = std::max<std::size_t>(next.columns.size(), 1);
            const std::size_t rows = std::max<std::size_t>((most - taken) / perRow, 1);
            out.push_back(Front(next, rows));
            taken += rows * perRow;
        }
        waiting_ -= std::min(waiting_, taken);
        more = !ready_.empty();
        windowWoken_ = more;
    }
    taken_.notify_all();
    return out;
}

// Every kind of source hands its rows over here, right after the read that
// made them, so this is where they get their arrival time: one for all the
// rows of a read (or of a burst of datagrams or messages), never before the
// last one handed over.
void Source::StampArrival(Rows& rows)
{
    if (!clock_ || rows.Count() == 0)
        return;
    lastArrival_ = std::max(clock_(), lastArrival_);
    rows.x.assign(rows.Count(), lastArrival_);
    rows.time = true;
}

void Source::Deliver(Rows& rows)
{
    if (rows.Empty())
        return;
    StampArrival(rows);
    // Handed over whole; the next block is likely the same size.
    const std::size_t size = rows.Count();
    const std::size_t columns = rows.columns.size();
    const bool x = !rows.x.empty();
    std::unique_lock lock(mutex_);
    waiting_ += Values(rows);
    ready_.push_back(std::move(rows));
    // Nobody to tell yet: told when a wake is given.
    const std::function<void()> wake = wake_ && !std::exchange(windowWoken_, true) ? wake_ : nullptr;
    lock.unlock();
    rows = {};
    rows.columns.resize(columns);
    for (auto& column : rows.columns)
        column.reserve(size);
    if (x)
        rows.x.reserve(size);
    if (wake)
        wake();
    // Too much waits: read on once the window has taken half of it.
    lock.lock();
    const auto most = [this] { return wake_ ? MostWaiting : MostAhead; };
    if (waiting_ >= most())
        taken_.wait(lock, [&] { return stopping_ || waiting_ <= most() / 2; });
}

void Source::WriteMessage(const std::string& line) { messageSink_(line); }

void Source::Tell(const std::string& news)
{
    WriteMessage("curve: " + name_ + ": " + news);
    SetStatus(news);
}

void Source::SetStatus(std::string status)
{
    std::unique_lock lock(mutex_);
    if (status_ == status)
        return;
    status_ = std::move(status);
    lock.unlock();
    WakeWindow(); // the window looks at Status() when it takes
}

std::string Source::Status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

void Source::WakeWindow()
{
    std::unique_lock lock(mutex_);
    const std::function<void()> wake = wake_ && !std::exchange(windowWoken_, true) ? wake_ : nullptr;
    lock.unlock();
    if (wake)
        wake();
}

Source::WaitResult Source::Wait(int otherFd, int timeoutMs, bool forWriting)
{
    const short events = static_cast<short>(POLLIN | (forWriting ? POLLOUT : 0));
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {otherFd, events, 0}};
    for (;;) {
        const int n = ::poll(fds, otherFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (fds[0].revents & POLLIN)
            return WaitResult::Stop;
        // Only then will a read not block: data, its end, or an error to report.
        if (otherFd >= 0 && (fds[1].revents & (events | POLLHUP | POLLERR)))
            return WaitResult::Ready;
        return WaitResult::Timeout;
    }
}

void Source::Run()
{
    if (mqtt_)
        RunMqtt();
    else if (udp_)
        RunDatagrams();
    else if (tcpClient_)
        RunTcp();
    else if (tcpListener_)
        RunListen();
    else if (serial_)
        RunSerial();
    else if (follow_)
        RunFollow();
    else
        RunStream();
}

void Source::RunStream()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    std::vector<char> buffer(ReadSize);
    Rows rows;
    for (;;) {
        // A quiet input costs no wake-ups unless a summary is due.
        const WaitResult result = Wait(fd_, report.HasUnreported() ? 1000 : -1);
        if (result == WaitResult::Stop) {
            report.Flush();
            return;
        }
        report.Tick(Now());
        if (result == WaitResult::Timeout)
            continue; // a quiet second: only a due summary goes out
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            const std::string why = Reason(errno);
            WriteMessage("curve: reading " + name_ + " failed: " + why);
            SetStatus("reading failed: " + why);
        }
        if (n <= 0)
            break;
        reader.Feed({buffer.data(), static_cast<std::size_t>(n)}, rows);
        Deliver(rows);
    }
    reader.End(rows);
    Deliver(rows);
    report.Flush();
    ended_ = true;
}

// Each datagram is whole lines, its last counting without a newline; the
// reader's header and curves carry on from one datagram to the next, from
// whichever sender. It never ends: only a stop ends it.
void Source::RunDatagrams()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    // A byte past the largest datagram, for the newline its last line may lack.
    std::vector<char> buffer(mostDatagram_ + 1);
    Rows rows;
    for (;;) {
        const WaitResult result = Wait(udp_->Fd(), report.HasUnreported() ? 1000 : -1);
        if (result == WaitResult::Stop)
            break;
        report.Tick(Now());
        if (result == WaitResult::Timeout)
            continue;
        if (!ReadDatagrams(buffer, reader, report, rows)) {
            Deliver(rows);
            report.Flush();
            ended_ = true;
            return;
        }
        Deliver(rows);
    }
    report.Flush();
}

// A block of the datagrams waiting, each fed whole; false once receiving
// failed, which is told.
bool Source::ReadDatagrams(std::vector<char>& buffer, LineReader& reader, BadLineReport& report, Rows& rows)
{
    const std::span<char> room(buffer.data(), buffer.size() - 1);
    for (int i = 0; i < DatagramsABlock; ++i) {
        const ssize_t n = udp_->Receive(room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const std::string why = Reason(errno);
            WriteMessage("curve: reading " + name_ + " failed: " + why);
            SetStatus("reading failed: " + why);
            return false;
        }
        if (n < 0)
            break; // none waits
        auto size = static_cast<std::size_t>(n);
        if (size > room.size()) {
            // Its lines would be read only in part: none of it is.
            report.Bad({reader.Lines() + 1, {room.data(), room.size()}, false, BadReason::DatagramCut}, Now());
            continue;
        }
        if (size > 0 && buffer[size - 1] != '\n')
            buffer[size++] = '\n';
        reader.Feed({buffer.data(), size}, rows);
    }
    return true;
}

// Connected, dropped, connected again: each connection is an input of its
// own, so a line cut by a drop ends there and a header may come again. An
// orderly close ends the last line as a pipe's end does; after a reset it
// may be only part of what was sent, so it is dropped and told.
void Source::RunTcp()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    std::vector<char> buffer(ReadSize);
    Rows rows;
    TcpClient& tcp = *tcpClient_;
    for (;;) {
        int timeout = tcp.Due(Now());
        if (report.HasUnreported())
            timeout = timeout < 0 ? 1000 : std::min(timeout, 1000);
        if (Wait(tcp.Fd(), timeout) == WaitResult::Stop)
            break;
        report.Tick(Now());
        const TcpClient::Step step = tcp.Advance(buffer, Now());
        if (step.read > 0) {
            reader.Feed({buffer.data(), step.read}, rows);
            Deliver(rows);
        }
        if (step.dropped) {
            if (step.reset)
                reader.Cut();
            reader.End(rows);
            Deliver(rows);
            report.Flush();
            reader.Restart();
        }
        if (!step.news.empty())
            Tell(step.news);
    }
    report.Flush();
}

// Every client's whole lines go to one reader, as if one input: a header
// from one names the columns of all.
void Source::RunListen()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    std::vector<char> buffer(ReadSize);
    Rows rows;
    const TcpListener::Handlers handlers{
        .lines = [&](std::string_view lines) { reader.Feed(lines, rows); },
        .overlong = [&](std::string_view start) { report.Bad({reader.CountDropped(), start, true}, Now()); },
        .cut = [&](std::string_view start) {
            report.Bad({reader.CountDropped(), start, false, BadReason::CutByReset}, Now());
        },
        .notice = [&](const std::string& news) { WriteMessage("curve: " + name_ + ": " + news); },
    };
    for (;;) {
        const WaitResult result = Wait(tcpListener_->Fd(), report.HasUnreported() ? 1000 : -1);
        if (result == WaitResult::Stop)
            break;
        report.Tick(Now());
        if (result == WaitResult::Timeout)
            continue;
        tcpListener_->ReadWaiting(buffer, handlers);
        heldBytes_ = tcpListener_->Held();
        Deliver(rows);
    }
    report.Flush();
}

// Each message is whole lines, as a datagram is; each topic reads as an
// input of its own, its curves named after it. The broker may come and go:
// the client connects again while the loop waits on whatever it has.
void Source::RunMqtt()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    TopicCurves curves([&](const BadLine& b) { report.Bad(b, Now()); });
    if (mostMessage_ > 0)
        curves.SetMostMessage(mostMessage_);
    Rows rows;
    const auto handOver = [this](Rows& block) { Deliver(block); };
    const auto message = [&](std::string_view topic, std::string_view payload) {
        curves.Feed(topic, payload, rows, handOver);
    };
    mqtt_->SetHandlers(message, [this](const std::string& notice) { Tell(notice); });
    for (;;) {
        const int due = mqtt_->Step(Now(), MessagesABlock);
        Deliver(rows);
        const int timeout = report.HasUnreported() ? std::min(due, 1000) : due;
        if (Wait(mqtt_->Fd(), timeout, mqtt_->WantsWrite()) == WaitResult::Stop)
            break;
        report.Tick(Now());
    }
    report.Flush();
}

void Source::RunFollow()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    std::vector<char> buffer(ReadSize);
    Rows rows;
    FollowedFile file(std::exchange(fd_, -1), path_);
    for (;;) {
        file.Watch();
        if (const char* why = file.StartsAgain()) {
            file.Rewind();
            StartOver(reader, report, rows, why);
        }
        if (!ReadToEnd(file, buffer, reader, report, rows))
            break; // stopped
        report.Tick(Now());
        if (file.MadeAnewEachRead()) {
            reader.End(rows);
            Deliver(rows);
            ended_ = true;
            break;
        }
        if (file.Replace()) {
            StartOver(reader, report, rows, "replaced");
            continue;
        }
        if (file.StartsAgain())
            continue;
        if (Wait(file.Notices(), lookEveryMs_) == WaitResult::Stop)
            break;
        file.TakeNotices();
    }
    report.Flush();
}

// The file as read so far ends here; it is read again as a new input.
void Source::StartOver(LineReader& reader, BadLineReport& report, Rows& rows, const char* why)
{
    reader.End(rows);
    Deliver(rows);
    report.Flush();
    reader.Restart();
    WriteMessage("curve: " + name_ + " was " + why + "; reading it again from the start");
}

// Everything there is now. A stop is looked for between reads, so a file
// growing faster than it is read cannot hold us; false once stopped.
bool Source::ReadToEnd(FollowedFile& file, std::vector<char>& buffer, LineReader& reader, BadLineReport& report,
                       Rows& rows)
{
    for (;;) {
        if (Wait(-1, 0) == WaitResult::Stop)
            return false;
        const char* why = nullptr;
        const ssize_t n = file.ReadOn(buffer, why);
        if (why) {
            StartOver(reader, report, rows, why);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        reader.Feed({buffer.data(), static_cast<std::size_t>(n)}, rows);
        Deliver(rows);
    }
}

} // namespace curve::source
