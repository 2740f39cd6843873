#pragma once
// Times in a line's time column: ISO 8601 date-times or Unix seconds, both
// read as seconds since the Unix epoch in a double.
#include <cstdint>
#include <optional>
#include <string_view>

namespace curve::source {

// The instants with a four-digit year in UTC, 0000-01-01T00:00:00Z up to
// 10000-01-01T00:00:00Z: what saved data writes as date-times.
inline constexpr std::int64_t FirstIsoSecond = -62167219200;
inline constexpr std::int64_t EndOfIsoSeconds = 253402300800;

// "2026-12-16T18:37:23", with 'T', 't' or a space between date and time,
// seconds optional, a fraction of up to nine digits, and a zone of Z,
// +01:00, +0100 or +01; "2026-12-16" alone is its midnight. Without a zone
// it is UTC: the reading thread cannot know which zone the producer meant,
// and UTC gives every reader the same X. Nothing for anything else (a day
// the month lacks, 24:00, a leap second, a zone past 23:59, a zone taking
// the instant out of the four-digit years in UTC). A fraction that would
// round into year 10000 gives the last double before it.
std::optional<double> ParseDateTime(std::string_view text);

// A date-time as above, or a plain number (seconds).
std::optional<double> ParseTime(std::string_view text);

// Plain numbers from 1e8 (March 1973) to 1e11 (year 5138) are taken for
// Unix seconds, so the axis shows dates; smaller ones are seconds since
// some start (0.1, 0.2, ...) and stay plain numbers.
inline bool LooksLikeUnixTime(double seconds) { return seconds >= 1e8 && seconds < 1e11; }

} // namespace curve::source
