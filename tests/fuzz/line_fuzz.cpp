// The line reader against a small model: any bytes, cut into chunks anywhere,
// give exactly the values and bad-line numbers the model finds when it splits
// the whole input at once. Nothing else may come out, and nothing may crash.
#include "source/LineReader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Bad = std::vector<std::uint64_t>;

[[noreturn]] void Fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "%s for input of %zu bytes\n", what, text.size());
    std::abort();
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, then strtod's
// correctly rounded value, refused when it overflows.
bool ModelNumber(std::string_view s, double& out)
{
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    for (; i < s.size() && Digit(s[i]); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && Digit(s[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        for (; i < s.size() && Digit(s[i]); ++i) {
        }
        if (i == expStart)
            return false;
    }
    if (i != s.size())
        return false;
    const std::string copy(s);
    errno = 0;
    out = std::strtod(copy.c_str(), nullptr);
    return !std::isinf(out);
}

std::string_view ModelTrim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void Model(std::string_view text, std::vector<double>& values, Bad& bad)
{
    bool saved = false, anyValue = false;
    std::uint64_t number = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (line.size() > curve::source::LineReader::MaxLine) {
            bad.push_back(number);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = ModelTrim(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line == "x,y" && !anyValue && !saved) {
            saved = true;
            continue;
        }
        double v = 0, x = 0;
        bool ok;
        if (saved) {
            const auto comma = line.find(',');
            ok = comma != std::string_view::npos && ModelNumber(ModelTrim(line.substr(0, comma)), x) &&
                 ModelNumber(ModelTrim(line.substr(comma + 1)), v);
        } else {
            ok = ModelNumber(line, v);
        }
        if (ok) {
            values.push_back(v);
            anyValue = true;
        } else {
            bad.push_back(number);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how the rest is cut into chunks.
    const unsigned cut = data[0] % 17 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<double> want;
    Bad wantBad;
    Model(text, want, wantBad);

    std::vector<double> got;
    Bad gotBad;
    curve::source::LineReader reader([&](const curve::source::BadLine& b) { gotBad.push_back(b.number); });
    std::size_t at = 0, step = cut;
    while (at < text.size()) {
        const std::size_t n = std::min(step, text.size() - at);
        reader.Feed(text.substr(at, n), got);
        at += n;
        step = step * 3 % 23 + 1; // uneven pieces, some of one byte
    }
    reader.End(got);

    if (gotBad != wantBad)
        Fail("bad lines differ from the model", text);
    if (got.size() != want.size())
        Fail("a different number of values than the model", text);
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(double)) != 0) // bit for bit, signed zeros too
            Fail("a value differs from the model", text);
    return 0;
}
