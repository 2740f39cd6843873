#include "SerialPort.h"

#include "BadLines.h"
#include "LineReader.h"
#include "Source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace curve::source {

namespace {

struct Rate {
    unsigned baud;
    speed_t speed;
};

constexpr std::array<Rate, 30> Rates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

std::optional<speed_t> SpeedOf(unsigned baud)
{
    const auto it = std::find_if(Rates.begin(), Rates.end(), [&](const Rate& r) { return r.baud == baud; });
    if (it == Rates.end())
        return std::nullopt;
    return it->speed;
}

bool Terminal(int fd)
{
    struct stat st {};
    termios t{};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::isatty(fd) && ::tcgetattr(fd, &t) == 0;
}

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A port gone away is looked for again this often.
constexpr int LookAgainMs = 250;
constexpr std::size_t ReadSize = 64 * 1024;

} // namespace

bool StandardBaud(unsigned rate) { return SpeedOf(rate).has_value(); }

std::optional<std::string_view> SerialPath(std::string_view arg)
{
    constexpr std::string_view Prefix = "serial:";
    if (!arg.starts_with(Prefix) || arg.size() == Prefix.size())
        return std::nullopt;
    return arg.substr(Prefix.size());
}

bool UsersTerminal(int fd)
{
    // Our session's controlling terminal, or one our standard streams are on.
    if (::tcgetsid(fd) >= 0 && ::tcgetsid(fd) == ::getsid(0))
        return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_rdev == makedev(5, 0)) // /dev/tty
        return true;
    for (int own = 0; own <= 2; ++own) {
        struct stat o {};
        if (::isatty(own) && ::fstat(own, &o) == 0 && o.st_rdev == st.st_rdev)
            return true;
    }
    return false;
}

bool SerialPort::Open(std::string& error)
{
    // Non-blocking, so the open does not wait for a carrier; never our
    // controlling terminal, so the device cannot stop us with a hang-up.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    return Adopt(fd, error);
}

bool SerialPort::Adopt(int fd, std::string& error)
{
    Close();
    fd_ = fd;
    if (!Terminal(fd_)) {
        error = "not a terminal device, as a serial port is";
        Close();
        return false;
    }
    if (!SetUp(error)) {
        Close();
        return false;
    }
    return true;
}

// Raw 8N1 without flow control. HUPCL off: closing leaves DTR raised, so a
// board that resets when DTR drops is not reset when we let it go. Linux
// raises DTR as a port is opened whatever we ask, so a board wired to reset
// on DTR rising still resets when the port is first opened after it was
// plugged in; a reopen finds DTR already up.
bool SerialPort::SetUp(std::string& error)
{
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
        error = std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | CS8;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | HUPCL);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    const auto speed = SpeedOf(baud_);
    if (!speed || ::cfsetspeed(&t, *speed) != 0) {
        error = std::to_string(baud_) + " is not a standard baud rate";
        return false;
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        error = "the device refuses " + std::to_string(baud_) + " baud 8N1: " + std::strerror(errno);
        return false;
    }
    // tcsetattr succeeds when any of the settings took: read them back.
    termios now{};
    if (::tcgetattr(fd_, &now) != 0 || ::cfgetispeed(&now) != *speed || ::cfgetospeed(&now) != *speed) {
        error = "the device refuses " + std::to_string(baud_) + " baud";
        return false;
    }
    // Bytes that came before the settings held may be cooked or at another rate.
    ::tcflush(fd_, TCIFLUSH);
    return true;
}

void SerialPort::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ssize_t SerialPort::Read(std::span<char> into) { return ::read(fd_, into.data(), into.size()); }

bool SerialPort::HungUp() const
{
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// ---- the source's side ------------------------------------------------------

std::unique_ptr<Source> Source::OpenSerial(std::string path, int fd, unsigned baud, std::string& error)
{
    const std::string name = Printable(path, path.size());
    auto port = std::make_unique<SerialPort>(path, baud);
    std::string why;
    if (!(fd >= 0 ? port->Adopt(fd, why) : port->Open(why))) {
        error = "cannot open " + name + ": " + why;
        return nullptr;
    }
    auto source = std::unique_ptr<Source>(new Source(-1, std::move(path), name, false));
    source->serial_ = std::move(port);
    return source;
}

void Source::Release()
{
    if (!serial_)
        return;
    releaseWanted_ = true;
    WakeThread();
}

void Source::Reconnect()
{
    if (!serial_)
        return;
    releaseWanted_ = false;
    WakeThread();
}

void Source::WakeThread()
{
    if (stopFd_ < 0)
        return; // not started: the thread looks when it starts
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stopFd_, &one, sizeof one);
}

// The wake-up was a stop, not a Release or Reconnect; either way it is taken.
bool Source::StopWanted()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(stopFd_, &count, sizeof count);
    std::lock_guard lock(mutex_);
    return stopping_;
}

void Source::SetState(PortState state)
{
    state_ = state;
    WakeWindow(); // the window looks at State() when it takes
}

// Reads while the port is there; when it goes away the curves stay and its
// name is looked at until a device is there again. A line the unplugging
// cut is dropped, not read as if whole, and the input starts over as a
// board that was reset does, so a header may come again.
class Source::SerialLoop {
public:
    explicit SerialLoop(Source& source)
        : source_(source), port_(*source.serial_),
          report_(source.name_, [&source](const std::string& l) { source.WriteMessage(l); }),
          reader_([this](const BadLine& b) { report_.Bad(b, Now()); }), buffer_(ReadSize)
    {
    }
    SerialLoop(const SerialLoop&) = delete;
    SerialLoop& operator=(const SerialLoop&) = delete;

    void Run();

private:
    void DoAsAsked();
    bool OpenAgain();
    void LetGo(PortState state, const std::string& why);
    void ReadPort();
    void Say(const std::string& what) { source_.WriteMessage("curve: " + source_.name_ + ": " + what); }

    Source& source_;
    SerialPort& port_;
    BadLineReport report_;
    LineReader reader_;
    std::vector<char> buffer_;
    Rows rows_;
};

void Source::RunSerial() { SerialLoop(*this).Run(); }

void Source::SerialLoop::Run()
{
    for (;;) {
        DoAsAsked();
        const bool open = port_.Fd() >= 0;
        const bool looking = !open && source_.state_ == PortState::Disconnected;
        const int quiet = report_.HasUnreported() ? 1000 : -1;
        const WaitResult result = source_.Wait(port_.Fd(), looking ? LookAgainMs : quiet);
        if (result == WaitResult::Stop && source_.StopWanted())
            break;
        report_.Tick(Now());
        if (result == WaitResult::Stop)
            continue; // a Release or Reconnect
        if (looking)
            OpenAgain();
        else if (open && result == WaitResult::Ready)
            ReadPort();
    }
    report_.Flush();
}

// A Release or Reconnect asked before we started, or while we waited.
void Source::SerialLoop::DoAsAsked()
{
    if (source_.releaseWanted_ == (source_.state_ == PortState::Released))
        return;
    if (source_.releaseWanted_) {
        LetGo(PortState::Released, "port released until Reconnect");
        return;
    }
    if (OpenAgain())
        return;
    source_.SetState(PortState::Disconnected);
    Say("disconnected; waiting for it to come back");
}

bool Source::SerialLoop::OpenAgain()
{
    std::string why;
    if (!port_.Open(why))
        return false;
    source_.SetState(PortState::Connected);
    Say("connected again");
    return true;
}

// What was read goes out, the cut line is dropped, and the port is closed.
void Source::SerialLoop::LetGo(PortState state, const std::string& why)
{
    source_.Deliver(rows_);
    report_.Flush();
    reader_.Restart();
    port_.Close();
    source_.SetState(state);
    Say(why);
}

// A read of nothing, or an error other than a retry, is the port gone away.
void Source::SerialLoop::ReadPort()
{
    const ssize_t n = port_.Read(buffer_);
    if (n > 0) {
        reader_.Feed({buffer_.data(), static_cast<std::size_t>(n)}, rows_);
        source_.Deliver(rows_);
        return;
    }
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && !port_.HungUp())))
        return;
    LetGo(PortState::Disconnected, "disconnected; waiting for it to come back");
}

} // namespace curve::source
