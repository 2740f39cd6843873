/*
 * Reduces a list of measurements to a few order statistics and prints them as short table cells.
 * Each figure is read from a sorted copy without NaNs, so an entry that was not measured drops out
 * instead of spoiling the rest.
 */
#pragma once
// min/median/max (and percentiles) of a benchmark's rounds or samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Stats {
    double min = NAN, median = NAN, max = NAN;
};

inline std::vector<double> Sorted(std::vector<double> v)
{
    // NaNs must go before the sort: they compare false with everything, which breaks the ordering
    // std::sort requires.
    v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }), v.end());
    std::sort(v.begin(), v.end());
    return v;
}

inline Stats Of(const std::vector<double>& values)
{
    const std::vector<double> v = Sorted(values);
    if (v.empty())
        return {};
    const std::size_t n = v.size();
    // An even count averages the middle pair: 1, 2, 4, 9 gives 3.
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

// The p-th percentile (0..100), nearest rank: a value that was measured.
inline double Percentile(const std::vector<double>& values, double p)
{
    const std::vector<double> v = Sorted(values);
    if (v.empty())
        return NAN;
    // For 10 values, p = 95 gives ceil(9.5) = 10, the largest; p = 0 gives rank 0, which the clamp
    // raises to 1.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

inline std::string Cell(const Stats& s, const char* format = "%.0f")
{
    if (std::isnan(s.median))
        return "-";
    char buf[96];
    // The format appears three times, so it must consume exactly one double.
    const std::string f = std::string(format) + "/" + format + "/" + format;
    std::snprintf(buf, sizeof buf, f.c_str(), s.min, s.median, s.max);
    return buf;
}

// min/median/p95/max (samples), as the outside benchmarks print a distribution.
inline std::string Dist(const std::vector<double>& v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.1f/%.1f/%.1f/%.1f (%zu)", Of(v).min, Of(v).median, Percentile(v, 95), Of(v).max,
                  Sorted(v).size());
    return buf;
}

} // namespace bench
