#pragma once
// Splits a byte stream into lines and reads each as a value, however the
// bytes are cut into chunks: values come out in order, bad lines are handed
// to a report with their line number. Memory stays bounded: a line longer
// than MaxLine is dropped as it streams past, keeping only its start for the
// report.
#include "ValueFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace curve::source {

struct BadLine {
    std::uint64_t number; // from 1
    std::string_view text; // the line, or its start when too long
    bool tooLong;
};

class LineReader {
public:
    static constexpr std::size_t MaxLine = std::size_t{1} << 20;
    // What is kept of an overlong line for its report.
    static constexpr std::size_t KeptOfLongLine = 256;

    explicit LineReader(std::function<void(const BadLine&)> onBad);

    // Reads the complete lines in `bytes` (and the one held from before),
    // appending their values to `out`; an unfinished last line is held.
    void Feed(std::string_view bytes, std::vector<double>& out);
    // The input ended: a held last line without a newline counts.
    void End(std::vector<double>& out);
    // The input starts again from its beginning (a file truncated or replaced).
    void Restart();

    std::uint64_t Lines() const { return line_; }

private:
    void Line(std::string_view line, std::vector<double>& out);

    std::function<void(const BadLine&)> onBad_;
    std::string held_;      // the unfinished line so far
    bool dropping_ = false; // held_ passed MaxLine: only its start is kept
    bool saved_ = false;    // the input began with the saved header
    bool anyValue_ = false; // a header after a value is a bad line
    std::uint64_t line_ = 0;
};

} // namespace curve::source
