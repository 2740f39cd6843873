#pragma once
// The X values that several series of one source share: appended once per
// line, never decreasing (equal neighbours allowed), 8 bytes a value.
#include "ChunkedArray.h"

#include <cstddef>

namespace vcl {

class XColumn {
public:
    std::size_t Count() const { return values_.Size(); }
    double operator[](std::size_t i) const { return values_[i]; }

    void Append(double x) { values_.Push(x); }
    void Append(const double* p, std::size_t n) { values_.Append(p, n); }

private:
    ChunkedArray<double, 16> values_;
};

} // namespace vcl
