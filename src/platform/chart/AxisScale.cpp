#include "AxisScale.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vcl::chart {

namespace {

constexpr double Largest = std::numeric_limits<double>::max();
// The largest step of the form 1, 2 or 5 x 10^k that a double holds.
constexpr double WidestStep = 1e308;

} // namespace

AxisRange Drawable(AxisRange r)
{
    // Every finite value may be drawn; only the infinities are pinned.
    const auto tame = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -Largest, Largest); };
    r.Min = tame(r.Min);
    r.Max = tame(r.Max);
    if (r.Max > r.Min)
        return r;
    const double span = std::max(1.0, std::abs(r.Min) * 1e-9);
    r.Max = r.Min + span;
    if (std::isinf(r.Max)) // at the top of the doubles: the span goes below instead
        r = {Largest - span, Largest};
    return r;
}

double TickStep(double span, double length, double minSpacing)
{
    // An infinite span is two finite ends too far apart for their
    // difference: at most twice the largest double, taken in halves.
    const double perPixel = minSpacing / std::max(length, 1.0);
    const double minStep = std::isinf(span) && span > 0 ? 2 * (Largest * perPixel) : span * perPixel;
    if (!(minStep > 0) || std::isnan(minStep))
        return 1;
    if (!(minStep <= WidestStep))
        return WidestStep; // no wider step is finite: as few ticks as can be
    const double base = std::pow(10.0, std::floor(std::log10(minStep)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * base >= minStep * (1 - 1e-12))
            return std::min(m * base, WidestStep);
    return std::min(10 * base, WidestStep);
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

namespace {

// A value above 0 to the digits `step` needs: written out from 0.0001 up
// to a million, else as "2.5e-18", "1e6".
String ScaledLabel(double value, double step)
{
    if (value >= 1e-4 && value < 1e6)
        return TickLabel(value, step);
    const int digits = std::clamp(static_cast<int>(std::floor(std::log10(value)) - std::floor(std::log10(step))), 0, 15);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits, value);
    const char* e = std::strchr(buf, 'e');
    return std::string(buf, static_cast<std::size_t>(e - buf)) + "e" + std::to_string(std::atoi(e + 1));
}

// m × 10^k.
String DecadeLabel(int m, int k)
{
    const double decade = std::pow(10.0, k);
    return ScaledLabel(m * decade, decade);
}

} // namespace

std::vector<LogTick> LogTicks(AxisRange decades, double length, double minSpacing)
{
    std::vector<LogTick> out;
    const double span = decades.Max - decades.Min;
    if (!(span > 0) || !std::isfinite(span) || !(length > 0))
        return out;
    const double perDecade = length / span;
    if (span <= 1) {
        // Within a decade the axis is nearly straight: steps of the values,
        // as far apart as they need to be at the top, where they crowd most.
        const double lo = std::pow(10.0, decades.Min), hi = std::pow(10.0, decades.Max);
        const double step = TickStep(hi * std::log(10.0), perDecade, minSpacing);
        for (double v : Ticks({lo, hi}, step))
            if (v > 0)
                out.push_back({std::log10(v), ScaledLabel(v, step)});
        return out;
    }
    if (perDecade * std::log10(2.0) >= minSpacing) {
        const int first = static_cast<int>(std::floor(decades.Min)), last = static_cast<int>(std::ceil(decades.Max));
        for (int k = first; k <= last; ++k)
            for (int m : {1, 2, 5})
                if (const double at = k + std::log10(m); at >= decades.Min && at <= decades.Max)
                    out.push_back({at, DecadeLabel(m, k)});
        return out;
    }
    const double every = std::max(1.0, TickStep(span, length, minSpacing));
    for (double k : Ticks(decades, every))
        out.push_back({k, DecadeLabel(1, static_cast<int>(std::lround(k)))});
    return out;
}

AxisMap::AxisMap(AxisRange r, int from, int to)
    : range_(r), halfMin_(r.Min * 0.5), perHalf_((to - from) / (r.Max * 0.5 - r.Min * 0.5)), from_(from)
{
}

} // namespace vcl::chart
