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

using Family = TcpAddress::Family;

Family FamilyOf(const std::string& host, bool bracketed)
{
    if (bracketed)
        return Family::IPv6;
    if (host.empty())
        return Family::Any;
    return NumericAddress(AF_INET, host) ? Family::IPv4 : Family::Name;
}

// 1.2.3 or 256.0.0.1 meant a number: no top-level name is all digits.
bool AllDigitsAtTop(std::string_view host)
{
    if (host.ends_with('.'))
        host.remove_suffix(1);
    const auto dot = host.find_last_of('.');
    host.remove_prefix(dot == std::string_view::npos ? 0 : dot + 1);
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why the host of `address` (its family found) cannot be used, or nothing.
std::optional<std::string> HostProblem(const TcpAddress& address, const std::string& form)
{
    const std::string& host = address.host;
    if (address.family == Family::IPv6 && !NumericAddress(AF_INET6, host))
        return Quoted(host) + " is not a numeric IPv6 address";
    if (address.family == Family::Any && !address.listen)
        return "no host: the address is " + form;
    if (address.family != Family::Name)
        return std::nullopt;
    // Listening is on an address of ours, so a lookup would only add a way to hang.
    if (address.listen || AllDigitsAtTop(host))
        return Quoted(host) + " is not a numeric IPv4 address";
    if (!HostName(host))
        return Quoted(host) + " is neither a host name nor a numeric address";
    return std::nullopt;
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
    address.family = FamilyOf(address.host, split->bracketed);
    if (auto problem = HostProblem(address, form)) {
        error = std::move(*problem);
        return std::nullopt;
    }
    const auto number = ReadPort(split->port, error);
    if (!number)
        return std::nullopt;
    address.port = *number;
    return address;
}

} // namespace curve::source
