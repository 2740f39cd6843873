#pragma once
// What a line of a data source means. One value per line: a decimal number in
// the C locale (sign, fraction and exponent optional), spaces around it and a
// trailing CR ignored; empty lines and lines starting with '#' are skipped.
// A file the chart saved ("x,y" header, then x,y rows) reads back too: after
// that header each line's second number is the value.
#include <optional>
#include <string_view>

namespace curve::source {

// A finite decimal number filling the whole of `text`; nothing otherwise
// (NaN, infinities, hex, decimal commas, out-of-range exponents).
std::optional<double> ParseNumber(std::string_view text);

// `text` without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// The first line of a saved file.
inline constexpr std::string_view SavedHeader = "x,y";

enum class LineKind { Value, Skip, Header, Bad };

struct LineMeaning {
    LineKind kind;
    double value = 0;
};

// One line without its newline. `saved` says the source began with SavedHeader.
LineMeaning ReadLine(std::string_view line, bool saved);

} // namespace curve::source
