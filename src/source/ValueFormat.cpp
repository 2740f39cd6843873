#include "ValueFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace curve::source {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Most sources print plain integers; up to 15 digits they are exact doubles,
// so they skip the general parser.
std::optional<double> SmallInteger(std::string_view t)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    const std::size_t digits = t.size() - i;
    if (digits == 0 || digits > 15)
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (!IsDigit(t[i]))
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return negative ? -static_cast<double>(v) : static_cast<double>(v);
}

// For a number out of a double's range: whether it is too small rather than
// too large, from its decimal magnitude (digits before the point, or zeros
// after it, plus the exponent). Out of range is only ever hundreds away.
bool Underflows(std::string_view t)
{
    std::size_t i = t.front() == '-' ? 1 : 0;
    while (i < t.size() && t[i] == '0')
        ++i;
    long magnitude = 0;
    while (i < t.size() && IsDigit(t[i]))
        ++magnitude, ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (magnitude == 0)
            for (; i < t.size() && t[i] == '0'; ++i)
                --magnitude;
        while (i < t.size() && IsDigit(t[i]))
            ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        long exponent = 0;
        std::from_chars(t.data() + i + 1 + (t[i + 1] == '+'), t.data() + t.size(), exponent);
        if (exponent == 0 && t.find_first_not_of("0+-", i + 1) != std::string_view::npos)
            exponent = t[i + 1] == '-' ? -100000 : 100000; // beyond what a long holds
        magnitude += exponent;
    }
    return magnitude < 0;
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && plain::Blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && plain::Blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> ParseNumber(std::string_view text)
{
    if (auto v = SmallInteger(text))
        return v;
    std::string_view t = text;
    // from_chars takes a minus but no plus; a plus must lead straight to the number.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (t.empty() || !(IsDigit(t.front()) || t.front() == '.'))
            return std::nullopt;
    }
    // It also takes "inf" and "nan", and "-.5" only after a digit-or-point check.
    if (t.empty())
        return std::nullopt;
    const char lead = t.front() == '-' && t.size() > 1 ? t[1] : t.front();
    if (!(IsDigit(lead) || lead == '.'))
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (end != t.data() + t.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range && Underflows(t))
        return t.front() == '-' ? -0.0 : 0.0; // the nearest double to a valid decimal
    if (ec != std::errc() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool IsGapWord(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    return text.size() == 3 && lower(text[0]) == 'n' && lower(text[1]) == 'a' && lower(text[2]) == 'n';
}

std::string_view DataPart(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = TrimBlanks(line);
    if (!line.empty() && line.front() == '#')
        return {};
    return line;
}

void SplitFields(std::string_view data, std::vector<std::string_view>& fields)
{
    fields.clear();
    if (data.empty())
        return;
    if (data.find_first_of(",;") != std::string_view::npos) {
        for (;;) {
            const auto sep = data.find_first_of(",;");
            fields.push_back(TrimBlanks(data.substr(0, sep)));
            if (sep == std::string_view::npos)
                return;
            data.remove_prefix(sep + 1);
        }
    }
    // Blanks: a run is one separator, and the data has none at either end.
    for (;;) {
        const auto blank = data.find_first_of(" \t");
        fields.push_back(data.substr(0, blank));
        if (blank == std::string_view::npos)
            return;
        data.remove_prefix(data.find_first_not_of(" \t", blank));
    }
}

std::optional<Label> SplitLabel(std::string_view field)
{
    const auto at = field.find_first_of(":=");
    if (at == std::string_view::npos)
        return std::nullopt;
    const Label label{TrimBlanks(field.substr(0, at)), TrimBlanks(field.substr(at + 1))};
    if (label.name.empty())
        return std::nullopt;
    return label;
}

LineMeaning ReadLine(std::string_view line, bool saved)
{
    const std::string_view data = DataPart(line);
    if (data.empty())
        return {LineKind::Skip};
    if (!saved && data == SavedHeader)
        return {LineKind::Header};
    std::vector<std::string_view> fields;
    SplitFields(data, fields);
    if (fields.size() != (saved ? 2u : 1u))
        return {LineKind::Bad};
    if (saved && !ParseNumber(fields.front()))
        return {LineKind::Bad};
    if (auto v = ParseNumber(fields.back()))
        return {LineKind::Value, *v};
    return {LineKind::Bad};
}

} // namespace curve::source
