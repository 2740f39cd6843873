#pragma once
// The X values that several series of one source share: appended once per
// line, never decreasing (equal neighbours allowed), 8 bytes a value. The
// oldest may be dropped in step with the series' values, as ValueStore's.
#include "ChunkedArray.h"

#include <algorithm>
#include <cstddef>

namespace vcl {

class XColumn {
public:
    // Values kept; index 0 is the one First() rows after the first ever appended.
    std::size_t Count() const { return values_.Size() - first_; }
    double operator[](std::size_t i) const { return values_[first_ + i]; }
    std::size_t First() const { return first_; }

    // As ValueStore's: the rows before `end` go, their storage a whole chunk at a time.
    void DropBefore(std::size_t end)
    {
        values_.DropFront(end);
        first_ = std::max(first_, std::min(end, values_.Size()));
    }
    // On an empty column: its first value will be row `first`'s.
    void StartAt(std::size_t first)
    {
        if (values_.Size() != 0)
            return;
        values_.Skip(first, 0);
        first_ = first;
    }

    void Append(double x) { values_.Push(x); }
    void Append(const double* p, std::size_t n) { values_.Append(p, n); }

private:
    ChunkedArray<double, 16> values_;
    std::size_t first_ = 0;
};

} // namespace vcl
