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

namespace {

// Past the closing quote of the quoted field opening at `open`; npos when
// none closes it.
std::size_t CloseQuote(std::string_view data, std::size_t open)
{
    for (std::size_t i = open + 1; i < data.size(); ++i)
        if (data[i] == '"') {
            if (i + 1 < data.size() && data[i + 1] == '"')
                ++i;
            else
                return i + 1;
        }
    return std::string_view::npos;
}

// One pass of SplitQuoted with the given separators; whether it met one.
bool SplitQuotedBy(bool commas, std::string_view data, std::vector<std::string_view>& fields,
                   std::vector<char>& quoted, std::string& text)
{
    const std::string_view separators = commas ? ",;" : " \t";
    const auto isSeparator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    fields.clear();
    quoted.clear();
    text.clear();
    text.reserve(data.size()); // views into it stay where they are
    bool met = false;
    for (std::size_t i = 0;;) {
        while (commas && i < data.size() && plain::Blank(data[i]))
            ++i;
        std::size_t next = std::string_view::npos; // past a well-formed quoted field
        if (i < data.size() && data[i] == '"') {
            std::size_t k = CloseQuote(data, i);
            while (commas && k < data.size() && plain::Blank(data[k]))
                ++k;
            if (k != std::string_view::npos && (k >= data.size() || isSeparator(data[k])))
                next = k;
        }
        if (next != std::string_view::npos) {
            const std::string_view inner = data.substr(i + 1, data.substr(0, next).find_last_of('"') - i - 1);
            if (inner.find("\"\"") == std::string_view::npos) {
                fields.push_back(inner);
            } else {
                const std::size_t from = text.size();
                for (std::size_t j = 0; j < inner.size(); ++j) {
                    text += inner[j];
                    j += inner[j] == '"'; // the second of a pair
                }
                fields.push_back(std::string_view(text).substr(from));
            }
            quoted.push_back(1);
            i = next;
        } else {
            std::size_t end = i;
            while (end < data.size() && !isSeparator(data[end]))
                ++end;
            fields.push_back(commas ? TrimBlanks(data.substr(i, end - i)) : data.substr(i, end - i));
            quoted.push_back(0);
            i = end;
        }
        if (i >= data.size())
            return met;
        met = true;
        if (commas)
            ++i;
        else
            while (i < data.size() && plain::Blank(data[i]))
                ++i;
    }
}

} // namespace

void SplitQuoted(std::string_view data, std::vector<std::string_view>& fields, std::vector<char>& quoted,
                 std::string& text)
{
    if (!SplitQuotedBy(true, data, fields, quoted, text))
        SplitQuotedBy(false, data, fields, quoted, text);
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
