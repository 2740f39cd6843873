#pragma once
// Axis arithmetic shared by the painter, the curve decimator and the mouse:
// value ranges, tick steps and the value -> device pixel mapping.
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <vector>

namespace vcl {

struct AxisRange {
    double Min = 0;
    double Max = 0;
    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

namespace chart {

// The range actually drawn: finite, Max > Min. An empty or inverted range
// (one point, all values equal, data entirely below a fixed minimum) keeps
// its Min and gets a span of one unit (or a sliver of a huge magnitude).
AxisRange Drawable(AxisRange r);

// The smallest step of the form 1, 2 or 5 x 10^k whose spacing on screen is at
// least minSpacing pixels, for `span` axis units over `length` pixels.
double TickStep(double span, double length, double minSpacing);

// Multiples of step inside [r.Min, r.Max], ascending; at most a few hundred.
std::vector<double> Ticks(AxisRange r, double step);

// A tick label with just the decimals the step needs: "20", "2.5", "0.05".
String TickLabel(double value, double step);

// Maps axis values onto device pixels: r.Min to from, r.Max to to (to may lie
// below from, as on a vertical axis). Every pixel of the curve and of the
// decimator's column boundaries comes from here, so both agree exactly.
class AxisMap {
public:
    AxisMap() = default;
    AxisMap(AxisRange r, int from, int to);

    int operator()(double v) const
    {
        double t = (v - min_) * scale_;
        // Far off-screen values are pinned; this also keeps NaN defined.
        if (!(t > -Limit))
            t = -Limit;
        if (!(t < Limit))
            t = Limit;
        return from_ + Floor(t + 0.5);
    }

    // floor() for |v| < 2^31 without a library call: truncate, then step
    // down for negative fractions.
    static int Floor(double v)
    {
        const int i = static_cast<int>(v);
        return i - (static_cast<double>(i) > v ? 1 : 0);
    }

    // The value at a pixel position (fractional pixels allowed).
    double ValueAt(double pixel) const { return min_ + (pixel - from_) / scale_; }

    double Scale() const { return scale_; } // pixels per unit, negative when flipped
    // Maps every value to the same pixel as `o` does.
    bool SameMapping(const AxisMap& o) const { return min_ == o.min_ && scale_ == o.scale_ && from_ == o.from_; }
    AxisRange Range() const { return range_; }

private:
    static constexpr double Limit = 1 << 24;
    AxisRange range_{0, 1};
    double min_ = 0;
    double scale_ = 1;
    int from_ = 0;
};

} // namespace chart
} // namespace vcl
