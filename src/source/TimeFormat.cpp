#include "TimeFormat.h"

#include "ValueFormat.h"

#include <cmath>
#include <cstdint>

namespace curve::source {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `n` digits at the front of `s`, taken off it.
std::optional<int> Digits(std::string_view& s, std::size_t n)
{
    if (s.size() < n)
        return std::nullopt;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsDigit(s[i]))
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    s.remove_prefix(n);
    return v;
}

bool Take(std::string_view& s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

bool IsLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysIn(std::int64_t y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method:
// years start in March, so the leap day ends a year).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The zone's offset east of UTC in seconds: Z, +HH:MM, +HHMM or +HH.
std::optional<int> Zone(std::string_view& s)
{
    if (s.empty())
        return 0;
    if (Take(s, 'Z') || Take(s, 'z'))
        return s.empty() ? std::optional(0) : std::nullopt;
    const int sign = Take(s, '+') ? 1 : Take(s, '-') ? -1 : 0;
    const auto h = Digits(s, 2);
    if (sign == 0 || !h || *h > 23)
        return std::nullopt;
    int m = 0;
    if (!s.empty()) {
        Take(s, ':');
        const auto mm = Digits(s, 2);
        if (!mm || *mm > 59 || !s.empty())
            return std::nullopt;
        m = *mm;
    }
    return sign * (*h * 3600 + m * 60);
}

// YYYY-MM-DD at the front of `s`, taken off it, as seconds since the epoch.
std::optional<std::int64_t> DateSeconds(std::string_view& s)
{
    const auto y = Digits(s, 4);
    if (!y || !Take(s, '-'))
        return std::nullopt;
    const auto mo = Digits(s, 2);
    if (!mo || *mo < 1 || *mo > 12 || !Take(s, '-'))
        return std::nullopt;
    const auto d = Digits(s, 2);
    if (!d || *d < 1 || *d > DaysIn(*y, *mo))
        return std::nullopt;
    return DaysFromCivil(*y, *mo, *d) * 86400;
}

// The digits after a seconds' point, as a fraction of a second.
std::optional<double> Fraction(std::string_view& s)
{
    std::int64_t digits = 0, scale = 1;
    while (!s.empty() && IsDigit(s.front()) && scale < 1'000'000'000) {
        digits = digits * 10 + (s.front() - '0');
        scale *= 10;
        s.remove_prefix(1);
    }
    if (scale == 1 || (!s.empty() && IsDigit(s.front())))
        return std::nullopt; // no digit, or finer than a nanosecond
    return static_cast<double>(digits) / static_cast<double>(scale);
}

// `:SS` and `:SS.fff` after the minutes, both optional: the whole seconds,
// the fraction in `fraction`.
std::optional<int> Seconds(std::string_view& s, double& fraction)
{
    if (!Take(s, ':'))
        return 0;
    const auto ss = Digits(s, 2);
    if (!ss || *ss > 59)
        return std::nullopt;
    if (Take(s, '.')) {
        const auto f = Fraction(s);
        if (!f)
            return std::nullopt;
        fraction = *f;
    }
    return *ss;
}

// The time after the date (separator, HH:MM[:SS[.fff]], zone) in whole
// seconds from the date's UTC midnight; the fraction in `fraction`.
std::optional<std::int64_t> TimeSeconds(std::string_view& s, double& fraction)
{
    if (!(Take(s, 'T') || Take(s, 't') || Take(s, ' ')))
        return std::nullopt;
    const auto h = Digits(s, 2);
    if (!h || *h > 23 || !Take(s, ':'))
        return std::nullopt;
    const auto mi = Digits(s, 2);
    if (!mi || *mi > 59)
        return std::nullopt;
    const auto sec = Seconds(s, fraction);
    if (!sec)
        return std::nullopt;
    const auto zone = Zone(s);
    if (!zone)
        return std::nullopt;
    return std::int64_t{*h} * 3600 + *mi * 60 + *sec - *zone;
}

} // namespace

std::optional<double> ParseDateTime(std::string_view s)
{
    const auto date = DateSeconds(s);
    if (!date)
        return std::nullopt;
    std::int64_t seconds = *date;
    double fraction = 0;
    if (!s.empty()) {
        const auto time = TimeSeconds(s, fraction);
        if (!time)
            return std::nullopt;
        seconds += *time;
    }
    // A zone may carry the instant out of the years that are written back.
    if (seconds < FirstIsoSecond || seconds >= EndOfIsoSeconds)
        return std::nullopt;
    // Whole seconds are exact in a double; the fraction is rounded once more,
    // but never up into year 10000, where a double's step is 30 µs.
    const double t = static_cast<double>(seconds) + fraction;
    return t < EndOfIsoSeconds ? t : std::nextafter(static_cast<double>(EndOfIsoSeconds), 0.0);
}

std::optional<double> ParseTime(std::string_view text)
{
    if (auto t = ParseDateTime(text))
        return t;
    return ParseNumber(text);
}

} // namespace curve::source
