#pragma once
// What a chart shows of its curves, as a value: both axes' settings (ends
// fixed or from the data, following the newest points or seconds, fitting
// what is shown, a logarithmic vertical axis) and what a zoom put aside for
// its undo. The ranges are worked out from the curves handed in; the view
// keeps none of them, so several plots can share one.
#include "AxisScale.h"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

namespace vcl {

class TChartSeries;

// One axis' scaling. An end is taken from the data when the whole axis or
// that end is automatic; otherwise it is the stored limit. The three flags are
// independent: clearing Automatic leaves the other two as they were.
struct TChartAxis {
    bool Automatic = true;
    bool AutomaticMinimum = true;
    bool AutomaticMaximum = true;
    double Minimum = 0;
    double Maximum = 0;
    // A fixed Minimum gives way to data below it (the minimum is then the
    // lower of the two); for curves whose values may fall under the usual floor.
    bool ExtendBelowMinimum = false;
    // Bottom axis: with the maximum from data, shows only the newest this
    // many points of the longest curve and moves as they come; 0: all.
    std::size_t LastPoints = 0;
    // Bottom axis: with the maximum from data, shows only the newest this
    // many units of X (seconds, for a time) and moves as they come; 0: all.
    double LastSpan = 0;
    // Bottom axis: X is seconds since the Unix epoch, ticked and labelled in
    // local time; saved data and screen readers say it as ISO 8601 in UTC.
    bool DateTime = false;
    // Left axis: ends taken from data fit the points within the bottom
    // axis' range, not all of them.
    bool FitShown = false;
    // Left axis: base-10 logarithmic. A value not above 0 has no place on
    // it: its curve breaks there, and the statistics count it. Minimum and
    // Maximum stay values; an end not above 0 is taken from the data.
    bool Logarithmic = false;

    bool MinimumFromData() const { return Automatic || AutomaticMinimum; }
    bool MaximumFromData() const { return Automatic || AutomaticMaximum; }
    friend bool operator==(const TChartAxis&, const TChartAxis&) = default;
};

// The curves a view is worked out over; hidden ones are left out.
using TChartCurves = std::span<TChartSeries* const>;

// Everything zooming and scrolling change: both axes and what Undo goes back
// to. A mouse gesture keeps the view it began with, and an interrupted one
// puts exactly that back.
struct TChartView {
    TChartAxis Bottom, Left;
    std::optional<std::pair<TChartAxis, TChartAxis>> Saved; // bottom, left before zooming
    friend bool operator==(const TChartView&, const TChartView&) = default;

    bool Zoomed() const { return Saved.has_value(); }

    // The ranges drawn: from the settings and the shown curves, widened to a
    // non-empty span when the data alone would give none. On a logarithmic
    // axis the drawn range is in logarithms; LeftRange is always in values.
    AxisRange BottomRange(TChartCurves curves) const { return RangeOf(curves, Bottom, false); }
    AxisRange DrawnLeftRange(TChartCurves curves) const { return RangeOf(curves, Left, true); }
    AxisRange LeftRange(TChartCurves curves) const { return LeftValues(DrawnLeftRange(curves)); }
    AxisRange LeftValues(AxisRange drawn) const;
    // Whether a shown curve has a point to put on the bottom axis.
    bool HasBottomData(TChartCurves curves) const;

    // Both axes fixed at these ranges (the left in values), each keeping what
    // its values are shown as (times, logarithms); the first zoom since the
    // last undo remembers the view it left.
    void ZoomTo(AxisRange bottom, AxisRange left);
    // What is shown moved by `dx` along X and `dy` as drawn (decades on a
    // logarithmic axis): a zoom to the moved ranges.
    void ScrollBy(TChartCurves curves, double dx, double dy);
    // Back to the view the first zoom left; false when none is remembered.
    bool Undo();

private:
    AxisRange DataRange(TChartCurves curves, bool vertical, bool& any) const;
    AxisRange RangeOf(TChartCurves curves, const TChartAxis& axis, bool vertical) const;
};

} // namespace vcl
