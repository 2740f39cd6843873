#include "LineReader.h"

#include <cstdint>
#include <cstring>

namespace curve::source {

namespace {

constexpr double Pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The line almost every source prints, "-123" or "12.5" right before its
// newline, read in one pass over the bytes; anything else (blanks, an
// exponent, more digits) is left to the general path. As exact as that path:
// up to 15 digits are an integer a double holds exactly, and dividing it by a
// power of ten that a double also holds rounds once, correctly, to the same
// double. A newline must follow `at` in the buffer: every scan stops on it.
bool QuickLine(const char*& at, double& value)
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
    p += *p == '\r';
    if (*p != '\n')
        return false;
    const double v = fraction ? static_cast<double>(m) / Pow10[fraction] : static_cast<double>(m);
    value = negative ? -v : v;
    at = p + 1;
    return true;
}

} // namespace

LineReader::LineReader(std::function<void(const BadLine&)> onBad) : onBad_(std::move(onBad)) {}

void LineReader::Line(std::string_view line, std::vector<double>& out)
{
    ++line_;
    const LineMeaning m = ReadLine(line, saved_);
    switch (m.kind) {
    case LineKind::Value:
        anyValue_ = true;
        out.push_back(m.value);
        break;
    case LineKind::Skip:
        break;
    case LineKind::Header:
        if (!anyValue_) {
            saved_ = true;
            break;
        }
        [[fallthrough]];
    case LineKind::Bad:
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1); // ignored in a value, so not shown either
        if (onBad_)
            onBad_({line_, line, false});
        break;
    }
}

void LineReader::Feed(std::string_view bytes, std::vector<double>& out)
{
    // Lines up to the last newline are whole, so the quick road never runs off the end.
    const void* lastNewline = bytes.empty() ? nullptr : ::memrchr(bytes.data(), '\n', bytes.size());
    const char* const whole = lastNewline ? static_cast<const char*>(lastNewline) + 1 : bytes.data();
    while (!bytes.empty()) {
        if (held_.empty() && !dropping_ && !saved_) {
            const char* p = bytes.data();
            double v;
            const std::size_t before = out.size();
            while (p < whole && QuickLine(p, v))
                out.push_back(v);
            line_ += out.size() - before;
            anyValue_ = anyValue_ || out.size() > before;
            bytes.remove_prefix(static_cast<std::size_t>(p - bytes.data()));
            if (bytes.empty())
                return;
        }
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
        const std::string_view piece = bytes.substr(0, len);
        if (!nl) {
            // Unfinished: hold it, but never more than MaxLine of it.
            if (!dropping_ && held_.size() + piece.size() > MaxLine) {
                dropping_ = true;
                held_.append(piece.substr(0, KeptOfLongLine - std::min(held_.size(), KeptOfLongLine)));
                held_.resize(std::min(held_.size(), KeptOfLongLine));
                held_.shrink_to_fit();
            } else if (!dropping_) {
                held_.append(piece);
            }
            return;
        }
        bytes.remove_prefix(len + 1);
        if (dropping_ || held_.size() + piece.size() > MaxLine) {
            if (!dropping_)
                held_.append(piece.substr(0, KeptOfLongLine - std::min(held_.size(), KeptOfLongLine)));
            held_.resize(std::min(held_.size(), KeptOfLongLine));
            ++line_;
            if (onBad_)
                onBad_({line_, held_, true});
            held_.clear();
            held_.shrink_to_fit();
            dropping_ = false;
        } else if (!held_.empty()) {
            held_.append(piece);
            Line(held_, out);
            held_.clear();
        } else {
            Line(piece, out);
        }
    }
}

void LineReader::End(std::vector<double>& out)
{
    if (dropping_) {
        ++line_;
        if (onBad_)
            onBad_({line_, held_, true});
    } else if (!held_.empty()) {
        Line(held_, out);
    }
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
}

void LineReader::Restart()
{
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
    saved_ = false;
    anyValue_ = false;
    line_ = 0;
}

} // namespace curve::source
