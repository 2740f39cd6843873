#include "TcpAddress.h"

#include "AddressParts.h"
#include "BadLines.h"
#include "UdpSocket.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace curve::source {

namespace {


// A host name as the resolver takes it: labels of letters, digits, '-' and
// '_' (some local names have one) between dots, none starting with '-'.
// Anything else is refused before a lookup, which would only fail later.
bool HostName(std::string_view name)
{
    if (name.empty() || name.size() > 253)
        return false;
    if (name.back() == '.')
        name.remove_suffix(1); // a fully qualified name
    std::size_t label = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (label == 0 || label > 63)
                return false;
            label = 0;
            continue;
        }
        const char c = name[i];
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c == '-' && label > 0);
        if (!ok)
            return false;
        ++label;
    }
    return true;
}

// Told back as given, what a terminal would act on escaped.
std::string Quoted(const std::string& host)
{
    return "\"" + Printable(host, host.size()) + "\"";
}

} // namespace

bool IsTcpScheme(std::string_view scheme)
{
    return SameLetters(scheme, "tcp") || IsTcpListenScheme(scheme);
}

bool IsTcpListenScheme(std::string_view scheme)
{
    return SameLetters(scheme, "tcp-listen");
}

std::optional<TcpAddress> ReadTcpAddress(std::string_view arg, std::string& error)
{
    const auto scheme = SchemeOf(arg);
    if (!scheme || !IsTcpScheme(*scheme)) {
        error = "not an address, as tcp://HOST:PORT or tcp-listen://[ADDRESS]:PORT is";
        return std::nullopt;
    }
    TcpAddress address;
    address.listen = IsTcpListenScheme(*scheme);
    const std::string form = address.listen ? "tcp-listen://[ADDRESS]:PORT" : "tcp://HOST:PORT";
    auto split = SplitHostAndPort(arg.substr(scheme->size() + 3), *scheme, form, error);
    if (!split)
        return std::nullopt;
    address.host = std::move(split->host);
    const std::string_view port = split->port;
    if (split->bracketed)
        address.family = TcpAddress::Family::IPv6;
    else if (!address.host.empty())
        address.family = NumericAddress(AF_INET, address.host) ? TcpAddress::Family::IPv4 : TcpAddress::Family::Name;
    using Family = TcpAddress::Family;
    if (address.family == Family::IPv6 && !NumericAddress(AF_INET6, address.host)) {
        error = Quoted(address.host) + " is not a numeric IPv6 address";
        return std::nullopt;
    }
    if (address.family == Family::Any && !address.listen) {
        error = "no host: the address is " + form;
        return std::nullopt;
    }
    // Listening is on an address of ours, so a lookup would only add a way to hang.
    if (address.family == Family::Name && address.listen) {
        error = Quoted(address.host) + " is not a numeric IPv4 address";
        return std::nullopt;
    }
    // 1.2.3 or 256.0.0.1 meant a number: no top-level name is all digits.
    std::string_view top = address.host;
    if (top.ends_with('.'))
        top.remove_suffix(1);
    top.remove_prefix(top.find_last_of('.') == std::string_view::npos ? 0 : top.find_last_of('.') + 1);
    if (address.family == Family::Name && !top.empty() &&
        std::all_of(top.begin(), top.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        error = Quoted(address.host) + " is not a numeric IPv4 address";
        return std::nullopt;
    }
    if (address.family == Family::Name && !HostName(address.host)) {
        error = Quoted(address.host) + " is neither a host name nor a numeric address";
        return std::nullopt;
    }
    const auto number = ReadPort(port, error);
    if (!number)
        return std::nullopt;
    address.port = *number;
    return address;
}

} // namespace curve::source
