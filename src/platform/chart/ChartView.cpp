#include "ChartView.h"

#include "platform/series/Series.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vcl {

namespace {

// A series' X; with the bottom axis following, only its newest `last` points
// (X ascending: a negative multiplier shows all).
AxisRange XRangeOf(const TChartSeries& s, std::size_t last)
{
    const std::size_t n = s.Count();
    const bool follows = last > 0 && n > last && s.XValues().Multiplier > 0;
    AxisRange out{s.XValue(follows ? n - last : 0), s.XValue(n - 1)};
    if (out.Min > out.Max)
        std::swap(out.Min, out.Max);
    return out;
}

// A series' Y as drawn, of the points within `shown` when given; nothing
// when it has no number there.
std::optional<AxisRange> YRangeOf(const TChartSeries& s, const std::optional<AxisRange>& shown)
{
    const ValueStore& ys = s.Drawn();
    MinMax m{ys.Min(), ys.Max()};
    if (shown) {
        const auto [first, end] = s.PointsWithin(shown->Min, shown->Max);
        m = first < end ? ys.Range(first, end) : NoNumbers;
    }
    if (m.min > m.max)
        return std::nullopt; // NaN alone: nothing to show
    const double k = s.DrawnMultiplier();
    return AxisRange{std::min(m.min * k, m.max * k), std::max(m.min * k, m.max * k)};
}

} // namespace

AxisRange TChartView::DataRange(TChartCurves curves, bool vertical, bool& any) const
{
    std::optional<AxisRange> shown;
    if (vertical && Left.FitShown)
        shown = BottomRange(curves);
    AxisRange r;
    any = false;
    for (const TChartSeries* s : curves) {
        if (s->Count() == 0 || !s->Visible())
            continue;
        const std::optional<AxisRange> own = vertical ? YRangeOf(*s, shown) : XRangeOf(*s, Bottom.LastPoints);
        if (!own)
            continue;
        // Following, the newest stretch of the curve reaching furthest ends
        // where the others' newest do: the latest start wins.
        const bool latestStart = !vertical && Bottom.LastPoints > 0;
        r.Min = !any ? own->Min : latestStart ? std::max(r.Min, own->Min) : std::min(r.Min, own->Min);
        r.Max = any ? std::max(r.Max, own->Max) : own->Max;
        any = true;
    }
    if (!vertical && any && Bottom.LastSpan > 0)
        r.Min = std::max(r.Min, r.Max - Bottom.LastSpan);
    return r;
}

AxisRange TChartView::RangeOf(TChartCurves curves, const TChartAxis& axis, bool vertical) const
{
    bool any = false;
    const AxisRange data = DataRange(curves, vertical, any);
    AxisRange r{axis.Minimum, axis.Maximum};
    bool minFromData = axis.MinimumFromData(), maxFromData = axis.MaximumFromData();
    if (vertical && axis.Logarithmic) {
        // Drawn as logarithms; an end with none comes from the data.
        minFromData = minFromData || !(r.Min > 0);
        maxFromData = maxFromData || !(r.Max > 0);
        r = {minFromData ? 0 : std::log10(r.Min), maxFromData ? 0 : std::log10(r.Max)};
    }
    if (any) {
        if (minFromData)
            r.Min = data.Min;
        else if (axis.ExtendBelowMinimum)
            r.Min = std::min(r.Min, data.Min);
        if (maxFromData)
            r.Max = data.Max;
    } else {
        // No data: an automatic end meets the fixed one, or both sit at 0.
        if (minFromData)
            r.Min = maxFromData ? 0 : r.Max;
        if (maxFromData)
            r.Max = r.Min;
    }
    return chart::Drawable(r);
}

bool TChartView::HasBottomData(TChartCurves curves) const
{
    bool any = false;
    DataRange(curves, false, any);
    return any;
}

AxisRange TChartView::LeftValues(AxisRange drawn) const
{
    if (!Left.Logarithmic)
        return drawn;
    return {std::pow(10.0, drawn.Min), std::pow(10.0, drawn.Max)};
}

void TChartView::ZoomTo(AxisRange bottom, AxisRange left)
{
    if (!Saved)
        Saved.emplace(Bottom, Left);
    const auto fixed = [](const TChartAxis& was, AxisRange r) {
        TChartAxis axis;
        axis.Automatic = axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        axis.Minimum = std::min(r.Min, r.Max);
        axis.Maximum = std::max(r.Min, r.Max);
        // What its values are shown as stays: times, logarithms.
        axis.DateTime = was.DateTime;
        axis.Logarithmic = was.Logarithmic;
        return axis;
    };
    Bottom = fixed(Bottom, bottom);
    Left = fixed(Left, left);
}

void TChartView::ScrollBy(TChartCurves curves, double dx, double dy)
{
    const AxisRange b = BottomRange(curves);
    const AxisRange l = DrawnLeftRange(curves);
    ZoomTo({b.Min + dx, b.Max + dx}, LeftValues({l.Min + dy, l.Max + dy}));
}

bool TChartView::Undo()
{
    if (!Saved)
        return false;
    std::tie(Bottom, Left) = *std::exchange(Saved, std::nullopt);
    return true;
}

} // namespace vcl
