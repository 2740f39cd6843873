// Times in a time column: ISO 8601 date-times and Unix seconds.
#include "source/TimeFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace curve::source;

namespace {

// Most expected values below are offsets from this instant: 18:37:23 is 67043 s into its day, so
// the bare date expects T - 67043 = 1797379200.
constexpr double T = 1797446243; // 2026-12-16T18:37:23Z

// Each text goes through ParseTime on its own. A zone offset is taken off the local time to reach
// UTC: 19:37:23+01:00 loses 3600 s and 13:07:23-05:30 gains 19800 s, and both give T.
TEST(TimeFormat, DateTimesAndUnixSecondsReadAsSecondsSinceTheEpoch)
{
    // An empty `seconds` marks a text that must be refused. Near year 10000 doubles lie 2^-15 s
    // apart, so the last one before it is 253402300799.999969482421875, which the two fraction
    // cases at that end rely on.
    const struct {
        std::string text;
        std::optional<double> seconds;
    } cases[] = {
        // Zones: none is UTC.
        {"2026-12-16T18:37:23", T},
        {"2026-12-16T18:37:23Z", T},
        {"2026-12-16t18:37:23z", T},
        {"2026-12-16 18:37:23", T},
        {"2026-12-16T19:37:23+01:00", T},
        {"2026-12-16T19:37:23+0100", T},
        {"2026-12-16T19:37:23+01", T},
        {"2026-12-16T13:07:23-05:30", T},
        {"2026-12-16T18:37Z", T - 23},
        {"2026-12-16", T - (18 * 3600 + 37 * 60 + 23)},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"9999-12-31T23:59:59Z", 253402300799},
        // The four-digit years only, which saved data writes back: a zone
        // taking the instant past them is refused, and a fraction rounding
        // into year 10000 stays on the last double before it.
        {"0000-01-01T00:00:00Z", -62167219200},
        {"0001-01-01T00:00:00Z", -62135596800},
        {"0000-01-01T00:30:00+01:00", std::nullopt},
        {"9999-12-31T23:00:00-02:00", std::nullopt},
        {"9999-12-31T23:59:59.9999999Z", std::nextafter(253402300800.0, 0.0)},
        {"9999-12-31T23:59:59.999969482Z", 253402300799.999969482421875},
        // Fractions, to the nanosecond.
        {"2026-12-16T18:37:23.5Z", T + 0.5},
        {"2026-12-16T18:37:23.250", T + 0.25},
        {"1970-01-01T00:00:00.000000001Z", 1e-9},
        {"1970-01-01T00:00:00.123456789+00:00", 0.123456789},
        // Leap days.
        {"2024-02-29", 1709164800},
        {"2000-02-29", 951782400},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2026-04-31", std::nullopt},
        // Unix seconds.
        {"1797446243", T},
        {"1797446243.25", T + 0.25},
        {"0.1", 0.1},
        {"-5", -5},
        // Bad forms.
        {"", std::nullopt},
        {"2026-12-16T", std::nullopt},
        {"2026-12-16T18", std::nullopt},
        {"2026-12-16T18:37:23.", std::nullopt},
        {"2026-12-16T18:37:23.1234567891", std::nullopt},
        {"2026-12-16T24:00:00", std::nullopt},
        {"2026-12-16T18:60:00", std::nullopt},
        {"2026-12-16T18:37:60", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-00-01", std::nullopt},
        {"2026-12-00", std::nullopt},
        {"2026-1-16", std::nullopt},
        {"26-12-16", std::nullopt},
        {"2026/12/16", std::nullopt},
        {"2026-12-16Z", std::nullopt},
        {"2026-12-16T18:37:23+24:00", std::nullopt},
        {"2026-12-16T18:37:23+01:60", std::nullopt},
        {"2026-12-16T18:37:23+1", std::nullopt},
        {"2026-12-16T18:37:23+01:", std::nullopt},
        {"2026-12-16T18:37:23 Z", std::nullopt},
        {"2026-12-16T18:37:23Zx", std::nullopt},
        {"18:37:23", std::nullopt},
        {"nan", std::nullopt},
        {" 2026-12-16", std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the text in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.text);
        // The comparison is exact, with no tolerance, so a fraction must come out as the very
        // double written in the table. A NaN result would fail too, as it equals nothing; "nan"
        // has to give no value at all.
        EXPECT_EQ(ParseTime(c.text), c.seconds);
    }
}

// Decides whether a bare number is a moment or merely a count.
TEST(TimeFormat, OnlyDateTimesAndLargeNumbersLookLikeUnixTime)
{
    EXPECT_FALSE(LooksLikeUnixTime(0.2));
    // A day's worth of elapsed seconds must stay a plain number.
    EXPECT_FALSE(LooksLikeUnixTime(86400));
    EXPECT_TRUE(LooksLikeUnixTime(T));
    // ParseTime accepts this same text above; ParseDateTime is the narrower of the two.
    EXPECT_FALSE(ParseDateTime("1797446243")); // a number, not a date-time
}

} // namespace
