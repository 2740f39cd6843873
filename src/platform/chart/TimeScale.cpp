#include "TimeScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace vcl::chart {

namespace {

using Unit = TimeStep::Unit;

constexpr double Day = 86400;
constexpr double Month = 30.436875 * Day; // a Gregorian year's twelfth
constexpr double Year = 12 * Month;

constexpr TimeStep Steps[] = {
    {Unit::Second, 0.001}, {Unit::Second, 0.002}, {Unit::Second, 0.005}, {Unit::Second, 0.01},
    {Unit::Second, 0.02},  {Unit::Second, 0.05},  {Unit::Second, 0.1},   {Unit::Second, 0.2},
    {Unit::Second, 0.5},   {Unit::Second, 1},     {Unit::Second, 2},     {Unit::Second, 5},
    {Unit::Second, 10},    {Unit::Second, 15},    {Unit::Second, 30},    {Unit::Second, 60},
    {Unit::Second, 120},   {Unit::Second, 300},   {Unit::Second, 600},   {Unit::Second, 900},
    {Unit::Second, 1800},  {Unit::Second, 3600},  {Unit::Second, 7200},  {Unit::Second, 10800},
    {Unit::Second, 21600}, {Unit::Second, 43200}, {Unit::Day, 1},        {Unit::Day, 2},
    {Unit::Day, 7},        {Unit::Month, 1},      {Unit::Month, 2},      {Unit::Month, 3},
    {Unit::Month, 6},      {Unit::Year, 1},
};

constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int MaxTicks = 500;

// Times far outside what a calendar call takes are left unticked.
bool Calendrical(double t) { return std::abs(t) < 1e15; }

std::tm Local(double seconds)
{
    const auto t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Local midnight of the given day (mday may run past the month).
double LocalMidnight(int year, int month, int mday)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = mday;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

// Seconds the local clock is ahead of UTC at t.
double Offset(double t) { return static_cast<double>(Local(t).tm_gmtoff); }

// Multiples of the step on the local clock, so 6 h steps fall on 00:00,
// 06:00, ... on either side of a daylight-saving change: a tick at each
// instant the clock reads one (twice in the hour it repeats), none where
// the clock skips it.
std::vector<double> SecondTicks(AxisRange r, double step)
{
    const double lo = Offset(r.Min), hi = Offset(r.Max);
    const double slack = step * 1e-6;
    std::vector<double> out;
    // The instant the clock reads `local` at offset `guess`, or at the offset it has there.
    const auto take = [&](double local, double guess) {
        double v = local - guess;
        if (const double there = Offset(v); there != guess) {
            v = local - there;
            if (Offset(v) != there)
                return; // skipped by the clock
        }
        if (v >= r.Min - slack && v <= r.Max + slack)
            out.push_back(v);
    };
    const double first = std::ceil((r.Min + std::min(lo, hi)) / step - 1e-6);
    for (double k = first; out.size() < MaxTicks; ++k) {
        const double local = k * step;
        if (local - std::max(lo, hi) > r.Max + slack)
            break;
        take(local, lo);
        if (hi != lo)
            take(local, hi);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.size() > MaxTicks)
        out.resize(MaxTicks);
    return out;
}

// Day, month or year ticks: walked along the local calendar from the
// period holding r.Min.
std::vector<double> CalendarTicks(AxisRange r, const TimeStep& step)
{
    const std::tm start = Local(r.Min);
    const int n = static_cast<int>(step.count);
    int year = start.tm_year + 1900, month = start.tm_mon, mday = start.tm_mday;
    if (step.unit == Unit::Day) {
        // Whole weeks from a Monday, two days from an even day since 1970.
        const auto days = static_cast<std::int64_t>(std::floor((r.Min + static_cast<double>(start.tm_gmtoff)) / Day));
        const std::int64_t phase = n == 7 ? (days + 3) % 7 : days % n; // 1970-01-01 was a Thursday
        mday -= static_cast<int>((phase + n) % n);
    } else if (step.unit == Unit::Month) {
        mday = 1;
        month -= ((month % n) + n) % n;
    } else {
        mday = 1;
        month = 0;
        year -= ((year % n) + n) % n;
    }
    std::vector<double> out;
    // Bounded by steps too: a calendar call may fail far out, returning -1.
    for (int i = 0; i < MaxTicks + 2 && out.size() < MaxTicks; ++i) {
        double v;
        if (step.unit == Unit::Day)
            v = LocalMidnight(year, month, mday + i * n);
        else if (step.unit == Unit::Month)
            v = LocalMidnight(year, month + i * n, 1);
        else
            v = LocalMidnight(year + i * n, 0, 1);
        if (v > r.Max)
            break;
        if (v >= r.Min)
            out.push_back(v);
    }
    return out;
}

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's method).
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

} // namespace

double TimeStep::Seconds() const
{
    switch (unit) {
    case Unit::Second: return count;
    case Unit::Day: return count * Day;
    case Unit::Month: return count * Month;
    case Unit::Year: return count * Year;
    }
    return count;
}

TimeStep TimeTickStep(double span, double length, double minSpacing)
{
    const double least = span * minSpacing / std::max(length, 1.0);
    if (!(least > 0) || std::isnan(least))
        return Steps[0];
    for (const TimeStep& s : Steps)
        if (s.Seconds() >= least * (1 - 1e-9))
            return s;
    // Years go on as 1, 2, 5 x 10^k.
    const double years = TickStep(least / Year, 1, 1);
    return {Unit::Year, std::max(1.0, std::min(years, 1e9))};
}

std::vector<double> TimeTicks(AxisRange r, const TimeStep& step)
{
    if (!Calendrical(r.Min) || !Calendrical(r.Max) || !(r.Max >= r.Min))
        return {};
    return step.unit == Unit::Second ? SecondTicks(r, step.count) : CalendarTicks(r, step);
}

std::string TimeLabel(double seconds, const TimeStep& step)
{
    if (!Calendrical(seconds))
        return TickLabel(seconds, step.Seconds());
    char buf[64];
    if (step.unit == Unit::Second && step.count < 1) {
        // Rounded to the step's digits first, so 23.9996 reads 24.000, not 23.999.
        const int digits = static_cast<int>(std::ceil(-std::log10(step.count) - 1e-9));
        const double scale = std::pow(10.0, digits);
        const double rounded = std::round(seconds * scale) / scale;
        const double whole = std::floor(rounded);
        const std::tm tm = Local(whole);
        const auto fraction = static_cast<long long>(std::llround((rounded - whole) * scale));
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%0*lld", tm.tm_hour, tm.tm_min, tm.tm_sec, digits, fraction);
        return buf;
    }
    const std::tm tm = Local(std::round(seconds));
    switch (step.unit) {
    case Unit::Second:
        if (step.count < 60)
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        else
            std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
        break;
    case Unit::Day: std::snprintf(buf, sizeof buf, "%d %s", tm.tm_mday, MonthNames[tm.tm_mon]); break;
    case Unit::Month: std::snprintf(buf, sizeof buf, "%s %d", MonthNames[tm.tm_mon], tm.tm_year + 1900); break;
    case Unit::Year: std::snprintf(buf, sizeof buf, "%d", tm.tm_year + 1900); break;
    }
    return buf;
}

bool WrittenAsDate(double seconds)
{
    return seconds >= -62167219200.0 && seconds < 253402300800.0; // 0000-01-01 to 10000-01-01, UTC
}

std::string IsoTime(double seconds)
{
    if (!std::isfinite(seconds) || !Calendrical(seconds))
        return TickLabel(seconds, 1);
    auto whole = static_cast<std::int64_t>(std::floor(seconds));
    const double fraction = seconds - static_cast<double>(whole);
    // The fewest digits that read back (whole seconds, then the fraction
    // divided once by its power of ten) to the same double.
    int digits = 0;
    std::int64_t part = 0, scale = 1;
    for (; digits <= 9; ++digits, scale *= 10) {
        part = std::llround(fraction * static_cast<double>(scale));
        std::int64_t w = whole;
        std::int64_t p = part;
        if (p == scale) {
            ++w;
            p = 0;
        }
        if (static_cast<double>(w) + static_cast<double>(p) / static_cast<double>(scale) == seconds || digits == 9) {
            whole = w;
            part = p;
            break;
        }
    }
    const std::int64_t days = (whole >= 0 ? whole : whole - 86399) / 86400;
    const std::int64_t inDay = whole - days * 86400;
    std::int64_t y;
    int m, d;
    CivilFromDays(days, y, m, d);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                          static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                          static_cast<int>(inDay % 60));
    if (digits > 0)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%0*lld", digits,
                           static_cast<long long>(part));
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "Z");
    return buf;
}

} // namespace vcl::chart
