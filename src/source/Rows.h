#pragma once
// Parsed lines, handed from the reading thread to the window a block at a
// time. Columnar, so that each curve's values append in one run: every
// column holds one cell per row, `Absent` where the row had no value for
// that curve, and `Gap` where it said the value is missing.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace curve::source {

// A value the input says is missing (`nan`, or a field that is not a
// number): the curve breaks there.
inline constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
// No value on this row (an empty field, a line without that curve's field
// or label, another topic's message): the curve has no point there and is
// drawn straight across. A NaN of its own payload, so it rides in the same
// columns and never reaches a curve.
inline constexpr std::uint64_t AbsentBits = 0x7ff8'0000'0000'0ab5;
inline constexpr double Absent = std::bit_cast<double>(AbsentBits);
inline bool IsAbsent(double v) { return std::bit_cast<std::uint64_t>(v) == AbsentBits; }

struct Rows {
    // Each row's X when the input gives it (a column named `x`); empty when
    // X is the row's number among the data rows read (0 for the first).
    std::vector<double> x;
    // X is a time: seconds since the Unix epoch (arrival times, or a time
    // column of date-times or Unix seconds), so the axis shows dates.
    bool time = false;
    // One per curve known when the block was handed over, in order of
    // appearance; each holds Count() values.
    std::vector<std::vector<double>> columns;
    // The names of the curves this block made known: the last names.size()
    // columns. Empty for a column of a headerless input, which is known by
    // its number.
    std::vector<std::string> names;

    std::size_t Count() const { return columns.empty() ? 0 : columns.front().size(); }
    bool Empty() const { return Count() == 0 && names.empty(); }
};

} // namespace curve::source
