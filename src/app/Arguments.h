#pragma once
// The program's own command line, read beside Qt's options: at most one
// source (a file, "-" for standard input, or an address such as
// udp://:9000, passed on as it is), --baud, --max-memory, --keep, --last,
// --time, --y, --log-y, --stats, --password-file, --help and --version.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curve::app {

struct Invocation {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::optional<std::string> source;      // Run: the file, "-" or an address
    std::optional<std::uint64_t> maxMemory; // Run: bytes the points may take
    std::optional<std::size_t> keep;        // Run: the newest points each curve keeps
    std::optional<unsigned> baud;           // Run: a serial port's rate, a standard one
    std::optional<std::string> passwordFile; // Run: whose first line is the broker's password
    std::optional<std::size_t> last;        // Run: the newest points shown
    std::optional<double> lastSeconds;      // Run: the newest seconds of a time X shown
    bool time = false;                      // Run: X is each line's arrival time
    std::optional<double> yMin, yMax;       // Run: fixed ends of the vertical axis
    bool statistics = false;                // Run: the statistics line shown from the start
    bool logY = false;                      // Run: a logarithmic vertical axis
    bool placed = false;                    // Qt's -geometry was given: the window goes where it says
    std::string problem;                    // Usage: what was wrong
};

// `args` without the program's name. Qt's own options (one or two dashes,
// with their values) are left to Qt; "--" ends the options.
Invocation ReadArguments(const std::vector<std::string_view>& args);

// "64M", "2G", "512k", "1.5G", "100000": bytes, the suffixes powers of 1024
// (K, M, G, T, with an optional "iB" or "B"); nothing for anything else or 0.
std::optional<std::uint64_t> ReadSize(std::string_view text);

// "MIN:MAX", "0:", ":100": the fixed ends of the vertical axis, finite
// numbers in the C locale with MIN below MAX; false for anything else,
// and for ":" (nothing fixed).
bool ReadRange(std::string_view text, std::optional<double>& min, std::optional<double>& max);

// "30s", "500ms", "5min", "2h", "1.5s": a span of time in seconds, above 0;
// nothing for anything else (a bare number is a count of points).
std::optional<double> ReadSpan(std::string_view text);

// The text --help prints.
std::string UsageText();

} // namespace curve::app
