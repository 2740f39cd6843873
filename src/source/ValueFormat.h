#pragma once
// What a line of input means. A line holds fields, one per curve: separated
// by commas or semicolons when it holds any (blanks around a field trimmed,
// an empty field a missing value), otherwise by runs of spaces and tabs. A
// field is a decimal number in the C locale (sign, fraction and exponent
// optional), or `name:value` / `name=value` naming its curve. A trailing CR
// and the blanks around the line are ignored; empty lines and lines starting
// with '#' are skipped. What the fields of successive lines make together
// (headers, labels, the `x` column) is the line reader's business.
#include <optional>
#include <string_view>
#include <vector>

namespace curve::source {

// A finite decimal number filling the whole of `text`; nothing otherwise
// (NaN, infinities, hex, decimal commas, out-of-range exponents).
std::optional<double> ParseNumber(std::string_view text);

// `text` without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// The part of a line that holds fields: without its CR and outer blanks.
// Empty for a line to skip (blank, or a comment).
std::string_view DataPart(std::string_view line);

// Splits DataPart's result into `fields` (cleared first); views into `data`.
void SplitFields(std::string_view data, std::vector<std::string_view>& fields);

// A field naming its curve: the name before the first ':' or '=', the value
// after it, both trimmed. Nothing for a field without either, or with an
// empty name.
struct Label {
    std::string_view name;
    std::string_view value;
};
std::optional<Label> SplitLabel(std::string_view field);

// The first line of a file the chart saved: X, then one unnamed curve.
inline constexpr std::string_view SavedHeader = "x,y";

enum class LineKind { Value, Skip, Header, Bad };

struct LineMeaning {
    LineKind kind;
    double value = 0;
};

// One line on its own, read as a single curve's value: a line of exactly one
// number, or, when `saved` (the source began with SavedHeader), an x,y row
// of two numbers whose second is the value.
LineMeaning ReadLine(std::string_view line, bool saved);

} // namespace curve::source
