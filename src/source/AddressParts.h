#pragma once
// The pieces every address form shares (udp://, tcp://, tcp-listen://,
// mqtt://), read the same way whichever scheme they come in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace curve::source {

// Equal but for the case of ASCII letters: schemes are read so.
bool SameLetters(std::string_view a, std::string_view b);
// Digits alone, 1 to 65535; nothing for anything else (a sign, a name, 0).
std::optional<std::uint16_t> ReadPort(std::string_view text);
// The same, with `error` saying what a port is when `text` is not one.
std::optional<std::uint16_t> ReadPort(std::string_view text, std::string& error);
// Whether `host` is a numeric address of `family` (AF_INET, AF_INET6).
bool NumericAddress(int family, const std::string& host);

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT, split but not read. Each address
// form says what is wrong in its own words, so only the kind is given here.
struct Authority {
    enum class Problem {
        None,
        NoCloseBracket,    // "[::1"
        AfterCloseBracket, // "[::1]x": neither :PORT nor the end
        ManyColons,        // "::1" or "a:b:c" outside brackets
    };
    std::string host;
    std::optional<std::string_view> port; // after the colon, maybe empty
    bool bracketed = false;
    Problem problem = Problem::None;
};
Authority SplitAuthority(std::string_view text);

// What follows "scheme://": HOST:PORT, or [IPv6]:PORT in brackets (an empty
// host is allowed; the port is not read yet). Nothing, with `error` saying
// why, when the form is wrong; `form` ("udp://[HOST]:PORT") and `scheme`
// ("udp") go into those words.
struct HostAndPort {
    std::string host;
    std::string_view port;
    bool bracketed = false;
};
std::optional<HostAndPort> SplitHostAndPort(std::string_view rest, std::string_view scheme, std::string_view form,
                                            std::string& error);

} // namespace curve::source
