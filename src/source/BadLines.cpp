/*
 * Turns rejected input into messages that are fit for a terminal and can't flood it. Bad writes
 * the first lines out one by one, quoting the text through Printable, and after that only counts
 * them. Tick writes the counts as a summary at most once a second, and Flush writes what is left
 * without waiting. The times passed in share one clock, since they are compared with the last one
 * stored.
 */
#include "BadLines.h"

#include <cstdio>

namespace curve::source {

namespace {

// Length of the valid UTF-8 sequence at s[0], and its code point; 0 when invalid.
std::size_t DecodeUtf8(std::string_view s, char32_t& cp)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // `min` is the smallest code point that needs n bytes. C0 80 decodes to 0, below 0x80, and
        // is refused below as an overlong form.
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        // Later bytes must look like 10xxxxxx and add six bits apiece: C3 A9 gives 3 << 6 | 0x29,
        // which is 0xE9. On failure `cp` may hold a partial value.
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Characters a terminal would act on rather than show, or that reorder the line.
bool Hidden(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

std::string Hex(const char* format, unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

std::string Printable(std::string_view text, std::size_t maxChars)
{
    std::string out;
    std::size_t shown = 0;
    while (!text.empty()) {
        // The limit counts characters read, not written: an escape such as \x1B is one. Checked
        // only while text remains, so "abc" with a limit of 3 gets no ellipsis and "abcd" does.
        if (shown == maxChars) {
            out += "…";
            break;
        }
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(text, cp);
        if (n == 0) {
            // Only one byte is given up, so decoding picks up again at the next and a valid
            // character after a stray byte survives.
            out += Hex("\\x%02X", static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
        } else {
            if (cp == '\t')
                out += "\\t";
            else if (cp == '\\' || cp == '"')
                out += '\\', out += static_cast<char>(cp);
            else if (Hidden(cp))
                out += cp < 0x80 ? Hex("\\x%02X", static_cast<unsigned>(cp)) : Hex("\\u%04X", static_cast<unsigned>(cp));
            else
                out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
        ++shown;
    }
    return out;
}

BadLineReport::BadLineReport(std::string name, std::function<void(const std::string&)> write)
    : name_(std::move(name)), write_(std::move(write))
{
}

namespace {

// The texts end in an opening quote that Bad closes. An overlong line outranks a bad field, and a
// bad field outranks `reason`.
const char* Why(const BadLine& line)
{
    if (line.tooLong)
        return "a line longer than 1 MiB, skipped until its end: \"";
    if (line.field > 0)
        return "not a number, left missing: \"";
    switch (line.reason) {
    // Leaves the switch for the general text at the end.
    case BadReason::NotANumber:
        break;
    case BadReason::HeaderAfterValues:
        return "skipped, a header after the first values: \"";
    case BadReason::XGoesBack:
        return "skipped, x goes back: \"";
    case BadReason::Mixed:
        return "skipped, labelled and unlabelled values mixed: \"";
    case BadReason::NameTwice:
        return "skipped, a name given twice: \"";
    case BadReason::TooManyCurves:
        return "skipped, more than 1024 curves: \"";
    case BadReason::DatagramCut:
        return "a datagram too large to read whole, dropped: \"";
    case BadReason::MessageTooLarge:
        return "a message larger than 1 MiB, dropped: \"";
    case BadReason::CutByReset:
        return "cut off by a connection reset, dropped: \"";
    }
    return "skipped, not a number: \"";
}

} // namespace

void BadLineReport::Bad(const BadLine& line, double now)
{
    ++total_;
    if (total_ <= ShownOneByOne) {
        std::string text = "curve: " + name_ + ":";
        if (!line.place.empty())
            text += " " + Printable(line.place) + ":";
        text += std::to_string(line.number) + ": ";
        if (line.field > 0)
            text += "field " + std::to_string(line.field) + ": ";
        text += Why(line) + Printable(line.text) + "\"";
        if (total_ == ShownOneByOne)
            text += " (further bad lines are counted, once a second)";
        write_(text);
        // The first summary therefore waits a full second after the last line shown.
        lastSummary_ = now;
        return;
    }
    // Fields and lines are counted apart because a bad field is only left missing, while the rest
    // are skipped.
    ++(line.field > 0 ? unreportedFields_ : unreportedLines_);
    lastUnreported_ = line.number;
    // A steady run of bad lines thus brings out its own summaries; after the last one, the counts
    // wait for a Tick or Flush from the caller.
    Tick(now);
}

void BadLineReport::Tick(double now)
{
    if (HasUnreported() && now - lastSummary_ >= 1.0) {
        Summary();
        lastSummary_ = now;
    }
}

void BadLineReport::Flush()
{
    if (HasUnreported())
        Summary();
}

void BadLineReport::Summary()
{
    std::string text = "curve: " + name_ + ": ";
    const auto plural = [](std::uint64_t n) { return n == 1 ? "" : "s"; };
    if (unreportedLines_ > 0)
        text += "skipped " + std::to_string(unreportedLines_) + " more bad line" + plural(unreportedLines_) + ", ";
    if (unreportedFields_ > 0)
        text += std::to_string(unreportedFields_) + " more bad field" + plural(unreportedFields_) + " left missing, ";
    write_(text + "the last at line " + std::to_string(lastUnreported_));
    // `total_` stays as it is, so lines are not shown one by one again after a summary.
    unreportedLines_ = 0;
    unreportedFields_ = 0;
}

} // namespace curve::source
