#include "AddressParts.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace curve::source {

bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::uint16_t> ReadPort(std::string_view text)
{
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
    unsigned char bytes[sizeof(in6_addr)];
    return ::inet_pton(family, host.c_str(), bytes) == 1;
}

std::optional<HostAndPort> SplitHostAndPort(std::string_view rest, std::string_view scheme, std::string_view form,
                                            std::string& error)
{
    const std::string noPort = "no port: the address ends as " + std::string(form);
    HostAndPort out;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address in brackets lacks its ]";
            return std::nullopt;
        }
        out.bracketed = true;
        out.host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.starts_with(':')) {
            error = noPort;
            return std::nullopt;
        }
        out.port = rest.substr(1);
        return out;
    }
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
        error = noPort;
        return std::nullopt;
    }
    out.host = rest.substr(0, colon);
    out.port = rest.substr(colon + 1);
    if (out.host.find(':') != std::string::npos) {
        error = "an IPv6 address goes in brackets, as in " + std::string(scheme) + "://[::1]:PORT";
        return std::nullopt;
    }
    return out;
}

} // namespace curve::source
