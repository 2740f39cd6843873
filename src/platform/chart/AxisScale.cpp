#include "AxisScale.h"

#include <algorithm>
#include <cstdio>

namespace vcl::chart {

AxisRange Drawable(AxisRange r)
{
    // Keep far enough from the double range that spans stay finite.
    static constexpr double Huge = 1e300;
    const auto tame = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -Huge, Huge); };
    r.Min = tame(r.Min);
    r.Max = tame(r.Max);
    if (r.Max > r.Min)
        return r;
    r.Max = r.Min + std::max(1.0, std::abs(r.Min) * 1e-9);
    return r;
}

double TickStep(double span, double length, double minSpacing)
{
    const double minStep = span * minSpacing / std::max(length, 1.0);
    if (!(minStep > 0) || !std::isfinite(minStep))
        return 1;
    const double base = std::pow(10.0, std::floor(std::log10(minStep)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * base >= minStep * (1 - 1e-12))
            return m * base;
    return 10 * base;
}

std::vector<double> Ticks(AxisRange r, double step)
{
    std::vector<double> out;
    if (!(step > 0))
        return out;
    // A little slack so 0.3 counts as a multiple of 0.1.
    const double first = std::ceil(r.Min / step - 1e-9);
    const double last = std::floor(r.Max / step + 1e-9);
    if (!std::isfinite(first) || !std::isfinite(last))
        return out;
    constexpr int MaxTicks = 500;
    for (double k = first; k <= last && out.size() < MaxTicks; ++k) {
        const double v = k * step;
        if (out.empty() || v > out.back())
            out.push_back(v);
        else
            break; // step below the values' precision: further ticks would repeat
    }
    return out;
}

String TickLabel(double value, double step)
{
    if (std::abs(value) < step * 1e-6)
        value = 0; // no "-0"
    char buf[64];
    if (std::abs(value) >= 1e15) {
        std::snprintf(buf, sizeof buf, "%g", value);
        return buf;
    }
    int decimals = 0;
    if (step < 1)
        decimals = std::min(15, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

AxisMap::AxisMap(AxisRange r, int from, int to)
    : range_(r), min_(r.Min), scale_((to - from) / (r.Max - r.Min)), from_(from)
{
}

} // namespace vcl::chart
