#pragma once
// What a line of input means. A line holds fields, one per curve: separated
// by commas or semicolons when it holds any (blanks around a field trimmed,
// an empty field no value), otherwise by runs of spaces and tabs. A
// field is a decimal number in the C locale (sign, fraction and exponent
// optional), or `name:value` / `name=value` naming its curve; a field in
// double quotes, as CSV quotes, is a name or a value. A line ends at
// LF, CR or CR LF; the blanks around it are ignored; empty lines and lines
// starting with '#' are skipped. What the fields of successive lines make together
// (headers, labels, the `x` column) is the line reader's business.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curve::source {

// A finite decimal number filling the whole of `text`; nothing otherwise
// (NaN, infinities, hex, decimal commas, out-of-range exponents).
std::optional<double> ParseNumber(std::string_view text);

// `nan` in any case, signed or not: what C's printf and most boards print
// for a reading that failed. The curve has a gap there, not a bad field.
bool IsGapWord(std::string_view text);

// `text` without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// The part of a line that holds fields: without its CR and outer blanks.
// Empty for a line to skip (blank, or a comment).
std::string_view DataPart(std::string_view line);

// Splits DataPart's result into `fields` (cleared first); views into `data`.
void SplitFields(std::string_view data, std::vector<std::string_view>& fields);

// The same for a line holding a double quote, as CSV quotes: a field that is
// all in double quotes (blanks around it aside) may hold separators, `""` in
// it is one quote, and it is never a label: `quoted` says which fields were.
// A quote anywhere else, or one not closed, is a byte like any other.
// Separators are commas or semicolons when one is outside quotes, else blanks.
// Views into `data` or into `text`, which holds the fields that lost an
// escaped quote.
void SplitQuoted(std::string_view data, std::vector<std::string_view>& fields, std::vector<char>& quoted,
                 std::string& text);

// The lines almost every source prints, plain decimals and nothing else
// ("12.5", "12.5,40,-3", "1 2 3"), read in one pass over their bytes with no
// allocation: the quick road to what DataPart, SplitFields and ParseNumber
// make of such a line, the same doubles bit for bit (at most 15 digits, an
// integer a double holds exactly, divided once by an exact power of ten).
// `at` is the line's start, and a line end (CR or LF) must follow it in the
// buffer. Returns its number of fields (at most PlainFieldsMost) with `at`
// past the CR or LF that ends it (an LF after a CR is the caller's) and
// `end` at that byte; 0, moving nothing, for any other line, which the
// general path reads.
inline constexpr std::size_t PlainFieldsMost = 64;
inline std::size_t ReadPlainLine(const char*& at, const char*& end, double* values);

// A field naming its curve: the name before the first ':' or '=', the value
// after it, both trimmed. Nothing for a field without either, or with an
// empty name.
struct Label {
    std::string_view name;
    std::string_view value;
};
std::optional<Label> SplitLabel(std::string_view field);

// The first line of a file the chart saved: X, then one unnamed curve.
inline constexpr std::string_view SavedHeader = "x,y";
// The same with time X.
inline constexpr std::string_view SavedTimeHeader = "time,y";

enum class LineKind { Value, Skip, Header, Bad };

struct LineMeaning {
    LineKind kind;
    double value = 0;
};

// One line on its own, read as a single curve's value: a line of exactly one
// number, or, when `saved` (the source began with SavedHeader), an x,y row
// of two numbers whose second is the value.
LineMeaning ReadLine(std::string_view line, bool saved);

// The quick road, defined here so that it is inlined into the loop over a
// block's lines: it runs once a line.
namespace plain {
inline constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

inline bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

// A plain decimal, "-123" or "12.5", read in one pass over the bytes;
// anything else (an exponent, more digits) is left to the general path. As
// exact as that path: up to 15 digits are an integer a double holds exactly,
// and dividing it by a power of ten that a double also holds rounds once,
// correctly, to the same double. A line end must follow in the buffer: every
// scan stops on it.
inline bool PlainNumber(const char*& at, double& value)
{
    const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
    const char* p = at;
    const bool negative = *p == '-';
    p += *p == '-' || *p == '+';
    std::uint64_t m = 0; // wraps on a long run of digits, which is refused below
    const char* const digits = p;
    for (unsigned d; (d = digit(*p)) < 10; ++p)
        m = m * 10 + d;
    const long whole = p - digits;
    long fraction = 0;
    if (*p == '.') {
        const char* const first = ++p;
        for (unsigned d; (d = digit(*p)) < 10; ++p)
            m = m * 10 + d;
        fraction = p - first;
        if (fraction == 0)
            return false;
    }
    if (whole == 0 || whole + fraction > 15)
        return false;
    const double v = fraction ? static_cast<double>(m) / Pow10[fraction] : static_cast<double>(m);
    value = negative ? -v : v;
    at = p;
    return true;
}

} // namespace plain

inline std::size_t ReadPlainLine(const char*& at, const char*& end, double* values)
{
    const char* p = at;
    enum { Unknown, Commas, Blanks } kind = Unknown;
    std::size_t n = 0;
    for (;;) {
        if (n == PlainFieldsMost || !plain::PlainNumber(p, values[n]))
            return 0;
        ++n;
        const char* const afterNumber = p;
        while (plain::Blank(*p))
            ++p;
        if (*p == ',' || *p == ';') {
            if (kind == Blanks)
                return 0;
            kind = Commas;
            ++p;
            while (plain::Blank(*p))
                ++p;
            continue;
        }
        if (p != afterNumber && *p != '\r' && *p != '\n') {
            if (kind == Commas)
                return 0; // blanks inside a field: not a number
            kind = Blanks;
            continue;
        }
        end = p;
        if (*p != '\n' && *p != '\r')
            return 0;
        at = p + 1;
        return n;
    }
}

} // namespace curve::source
