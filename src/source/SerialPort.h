#pragma once
// A serial port (any terminal device: a USB board, a UART, a pseudo-terminal)
// read raw, 8N1, without flow control, at a standard rate. It can be closed
// and opened again by its name with the same settings, so a board unplugged
// or handed to a firmware upload is read again once it is back.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace curve::source {

inline constexpr unsigned DefaultBaud = 115200;

// One of the rates termios knows, 50 to 4000000.
bool StandardBaud(unsigned rate);

// The path in "serial:PATH"; nothing for any other argument.
std::optional<std::string_view> SerialPath(std::string_view arg);

class SerialPort {
public:
    // Names the device by `path`; nothing is opened yet.
    SerialPort(std::string path, unsigned baud) : path_(std::move(path)), baud_(baud) {}
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device and sets it up; false with why in `error` ("No such
    // file or directory", "not a terminal device", "the device refuses 4000000
    // baud"). Closing it later leaves DTR as it is.
    bool Open(std::string& error);
    // Takes `fd`, already open on a terminal, and sets it up the same way.
    bool Adopt(int fd, std::string& error);
    void Close();
    // -1 while closed.
    int Fd() const { return fd_; }

    // Bytes read, or -1 with errno (EAGAIN: nothing waits). 0 or an error
    // other than EAGAIN and EINTR means the device went away.
    ssize_t Read(std::span<char> into);
    // The device hung up though a read said nothing waits.
    bool HungUp() const;

private:
    bool SetUp(std::string& error);

    std::string path_;
    unsigned baud_;
    int fd_ = -1;
};

// A terminal the user works in (standard input, output or error's), which
// is typed into, not a port to set up.
bool UsersTerminal(int fd);

} // namespace curve::source
