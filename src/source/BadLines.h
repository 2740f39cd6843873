#pragma once
// Reports a source's bad lines and bad fields without flooding: the first
// few one by one, with their line (and field) number and text, then at most
// one summary line per second with the count since. Time comes from the caller, so tests drive it.
#include "LineReader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace curve::source {

// `text` as one printable line: at most maxChars characters, control
// characters, invalid UTF-8 and directional controls escaped (\t, \x01,
// \u202E), "…" where it was cut.
std::string Printable(std::string_view text, std::size_t maxChars = 60);

class BadLineReport {
public:
    static constexpr int ShownOneByOne = 5;

    // `name` names the source in every line; `write` takes one line without its newline.
    BadLineReport(std::string name, std::function<void(const std::string&)> write);

    void Bad(const BadLine& line, double now);
    // Time passes: a summary that is due goes out.
    void Tick(double now);
    // The input ended (or starts again): whatever is not yet told is told.
    void Flush();

    std::uint64_t Total() const { return total_; }
    // Lines counted but not yet reported: a summary will be due.
    bool HasUnreported() const { return unreportedLines_ > 0 || unreportedFields_ > 0; }

private:
    void Summary();

    std::string name_;
    std::function<void(const std::string&)> write_;
    std::uint64_t total_ = 0;
    std::uint64_t unreportedLines_ = 0;  // lines skipped since the last line written
    std::uint64_t unreportedFields_ = 0; // fields left missing since then
    std::uint64_t lastUnreported_ = 0;   // the number of the last of them
    double lastSummary_ = -1e300;
};

} // namespace curve::source
