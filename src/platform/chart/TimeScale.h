#pragma once
// A bottom axis of time: X in seconds since the Unix epoch, ticked at steps
// a reader counts in (250 ms, 15 s, 6 h, a week, a month) and labelled in
// local time, as a desktop's clock shows it; and the one written form of a
// time in saved data and for screen readers, ISO 8601 in UTC.
#include "AxisScale.h"

#include <string>
#include <vector>

namespace vcl::chart {

struct TimeStep {
    enum class Unit { Second, Day, Month, Year };
    Unit unit = Unit::Second;
    double count = 1; // seconds (0.001 to 43200), days (1, 2, 7), months (1, 2, 3, 6) or years
    // About how long it is: months and years vary.
    double Seconds() const;
    friend bool operator==(const TimeStep&, const TimeStep&) = default;
};

// The shortest step at least minSpacing pixels apart, for `span` seconds
// over `length` pixels.
TimeStep TimeTickStep(double span, double length, double minSpacing);

// The ticks of `step` inside r, ascending: multiples of it in local time
// (midnights, firsts of months, new years for the long ones; weeks start on
// Monday); at most a few hundred.
std::vector<double> TimeTicks(AxisRange r, const TimeStep& step);

// In the C locale, 24-hour, local time, no more than the step needs:
// "18:37:23.25" (below a second), "18:37:23", "18:37" (a minute to 12 h),
// "16 Dec" (days), "Dec 2026" (months), "2026" (years).
std::string TimeLabel(double seconds, const TimeStep& step);

// "2026-12-16T18:37:23.25Z": UTC, with the fraction digits (up to nine)
// that read back to the same double; none for a whole second. Nine are
// enough wherever a double's step passes a nanosecond: 1973 on, and before
// 1967; nearer 1970 the nearest nanosecond is written.
std::string IsoTime(double seconds);

// Whether IsoTime writes `seconds` with a four-digit year (0000 to 9999),
// as a date-time that reads back; saved data writes others as seconds.
bool WrittenAsDate(double seconds);

} // namespace vcl::chart
