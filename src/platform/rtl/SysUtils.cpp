/*
 * Holds the base exception's constructor and two text helpers, one that strips blanks and one that
 * converts strictly to a 32-bit integer or throws.
 */
#include "SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace vcl {

// Clamps the quoted range to the message: with 10 characters, start 4 and length 20 become 4 and
// 6. Sizes come from message_, as the parameter has been moved from.
Exception::Exception(String message, std::size_t quoteStart, std::size_t quoteLength)
    : message_(std::move(message)),
      quoteStart_(std::min(quoteStart, message_.size())),
      quoteLength_(std::min(quoteLength, message_.size() - quoteStart_))
{
}

namespace {
// Without the cast, UTF-8 bytes above 127 would be negative where char is signed and count as
// blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
} // namespace

String Trim(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return String(text.substr(first, last - first));
}

std::int32_t StrToInt(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars would take a '-' of its own; it only ever sees text that
    // starts with a digit, so a second sign ("+-5", "--5") cannot slip through.
    std::int64_t magnitude = 0;
    const char* end = digits.data() + digits.size();
    const bool plainDigits = !digits.empty() && digits.front() >= '0' && digits.front() <= '9';
    if (plainDigits) {
        auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude);
        // The sign is applied in 64 bits before the range check, so "-2147483648" is accepted
        // although 2147483648 is not.
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (ec == std::errc{} && ptr == end && value >= INT32_MIN && value <= INT32_MAX)
            return static_cast<std::int32_t>(value);
    }
    throw EConvertError("'" + String(text) + "' is not a valid integer value", 1, text.size());
}

} // namespace vcl
