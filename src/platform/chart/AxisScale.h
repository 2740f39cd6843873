#pragma once
// Axis arithmetic shared by the painter, the curve decimator and the mouse:
// value ranges, tick steps and the value -> device pixel mapping.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vcl {

struct AxisRange {
    double Min = 0;
    double Max = 0;
    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

namespace chart {

// The range actually drawn: finite, Max > Min, reaching every finite value
// (an infinity is taken as the largest double). An empty or inverted range
// (one point, all values equal, data entirely below a fixed minimum) keeps
// its Min and gets a span of one unit (or a sliver of a huge magnitude),
// except at the largest double, where the sliver lies below it. Max - Min
// may overflow to infinity; AxisMap and TickStep take that.
AxisRange Drawable(AxisRange r);

// The smallest step of the form 1, 2 or 5 x 10^k whose spacing on screen is at
// least minSpacing pixels, for `span` axis units over `length` pixels; never
// past 1e308. An infinite span is that of a range whose ends are finite but
// further apart than a double holds.
double TickStep(double span, double length, double minSpacing);

// Multiples of step inside [r.Min, r.Max], ascending; at most a few hundred.
std::vector<double> Ticks(AxisRange r, double step);

// A tick label with just the decimals the step needs: "20", "2.5", "0.05".
String TickLabel(double value, double step);

// A logarithmic axis' ticks, over `decades` (the range drawn, in base-10
// logarithms) on `length` pixels, at least minSpacing apart: each decade's
// 1, 2 and 5 where there is room, else every first, second, fifth... decade;
// within a decade or less, steps of the values themselves. Where each goes
// (a logarithm) and its label: "0.02", "500", "1e6", "2e-5".
struct LogTick {
    double at;
    String label;
};
std::vector<LogTick> LogTicks(AxisRange decades, double length, double minSpacing);

// Maps axis values onto device pixels: r.Min to from, r.Max to to (to may lie
// below from, as on a vertical axis). Every pixel of the curve and of the
// decimator's column boundaries comes from here, so both agree exactly.
class AxisMap {
public:
    AxisMap() = default;
    AxisMap(AxisRange r, int from, int to);

    int operator()(double v) const
    {
        // In halves, so that the widest range's ends are finite apart.
        double t = (v * 0.5 - halfMin_) * perHalf_;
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

    // The value at a pixel position (fractional pixels allowed); finite, as
    // pixels past the widest range would lead beyond the doubles.
    double ValueAt(double pixel) const
    {
        return std::clamp(2 * (halfMin_ + (pixel - from_) / perHalf_), -Largest, Largest);
    }

    double Scale() const { return perHalf_ * 0.5; } // pixels per unit, negative when flipped
    // Maps every value to the same pixel as `o` does.
    bool SameMapping(const AxisMap& o) const
    {
        return halfMin_ == o.halfMin_ && perHalf_ == o.perHalf_ && from_ == o.from_;
    }
    AxisRange Range() const { return range_; }

private:
    static constexpr double Limit = 1 << 24;
    static constexpr double Largest = std::numeric_limits<double>::max();
    AxisRange range_{0, 1};
    double halfMin_ = 0;
    double perHalf_ = 2; // pixels per unit of halved values: twice Scale()
    int from_ = 0;
};

} // namespace chart
} // namespace vcl
