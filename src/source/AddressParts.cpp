/*
 * Cuts address text into host and port and checks the pieces, without opening or resolving
 * anything. SplitAuthority does the cutting and reports only the kind of problem; SplitHostAndPort
 * runs it and turns that kind, or an absent port, into words for the user. The port comes out as
 * raw text, which ReadPort then judges on its own. No state is kept between calls.
 */
#include "AddressParts.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace curve::source {

bool SameLetters(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as much of b as a is long. The casts
    // matter: tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::uint16_t> ReadPort(std::string_view text)
{
    // Five digits at most keep the sum below 100000, so it can't overflow. Leading zeros count:
    // "00080" is 80, "000080" is refused.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned port = 0;
    for (char c : text)
        port = port * 10 + static_cast<unsigned>(c - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::optional<std::uint16_t> ReadPort(std::string_view text, std::string& error)
{
    const auto port = ReadPort(text);
    if (!port)
        error = "the port is a number from 1 to 65535, not \"" + std::string(text) + "\"";
    return port;
}

bool NumericAddress(int family, const std::string& host)
{
    // Sized for IPv6, the larger of the two, so either family fits.
    unsigned char bytes[sizeof(in6_addr)];
    return ::inet_pton(family, host.c_str(), bytes) == 1;
}

Authority SplitAuthority(std::string_view text)
{
    Authority out;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            out.problem = Authority::Problem::NoCloseBracket;
            return out;
        }
        out.bracketed = true;
        // For "[::1]:80" close is 4: the host is "::1" and ":80" remains. "[::1]:" yields an empty
        // port, not an absent one.
        out.host = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        if (text.starts_with(':'))
            out.port = text.substr(1);
        else if (!text.empty())
            out.problem = Authority::Problem::AfterCloseBracket;
        return out;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        out.host = text;
        return out;
    }
    if (text.find(':', colon + 1) != std::string_view::npos) {
        out.problem = Authority::Problem::ManyColons;
        return out;
    }
    out.host = text.substr(0, colon);
    out.port = text.substr(colon + 1);
    return out;
}

std::optional<HostAndPort> SplitHostAndPort(std::string_view rest, std::string_view scheme, std::string_view form,
                                            std::string& error)
{
    // The host is a copy, but the port still points into the caller's text and must not outlive
    // it.
    Authority split = SplitAuthority(rest);
    using Problem = Authority::Problem;
    if (split.problem == Problem::NoCloseBracket)
        error = "an IPv6 address in brackets lacks its ]";
    else if (split.problem == Problem::ManyColons)
        error = "an IPv6 address goes in brackets, as in " + std::string(scheme) + "://[::1]:PORT";
    else if (split.problem == Problem::AfterCloseBracket || !split.port)
        error = "no port: the address ends as " + std::string(form);
    else
        return HostAndPort{std::move(split.host), *split.port, split.bracketed};
    return std::nullopt;
}

} // namespace curve::source
