#pragma once
// Parsed lines, handed from the reading thread to the window a block at a
// time. Columnar, so that each curve's values append in one run: every
// column holds one value per row, NaN where the row had none for that curve.
#include <cstddef>
#include <string>
#include <vector>

namespace curve::source {

struct Rows {
    // Each row's X when the input gives it (a column named `x`); empty when
    // X is the row's number among the data rows read (0 for the first).
    std::vector<double> x;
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
