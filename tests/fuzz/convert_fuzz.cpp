// StrToInt and Trim against small reference models: any bytes either convert
// to exactly the value the model gives or raise EConvertError with the exact
// message; nothing else may come out.
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text, const std::string& detail = {})
{
    std::fprintf(stderr, "%s for input of %zu bytes: '%.*s' %s\n", what, text.size(), static_cast<int>(text.size()),
                 text.data(), detail.c_str());
    std::abort();
}

// Optional sign, then at least one decimal digit and nothing else; the value must fit 32 bits.
std::optional<std::int32_t> ModelStrToInt(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > std::int64_t{1} << 31) // already too large either way; stop before int64 overflows
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string ModelTrim(std::string_view s)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string trimmed = vcl::Trim(text);
    if (trimmed != ModelTrim(text))
        Fail("Trim differs from the model", text, "got '" + trimmed + "'");

    // Both the raw text and what the entry button hands over after trimming.
    for (const std::string_view input : {text, std::string_view(trimmed)}) {
        const auto expected = ModelStrToInt(input);
        try {
            const std::int32_t got = vcl::StrToInt(input);
            if (!expected)
                Fail("StrToInt accepted text the model rejects", input, "got " + std::to_string(got));
            if (got != *expected)
                Fail("StrToInt gave another value", input,
                     "got " + std::to_string(got) + ", want " + std::to_string(*expected));
        } catch (const vcl::EConvertError& e) {
            if (expected)
                Fail("StrToInt rejected a valid integer", input, "want " + std::to_string(*expected));
            const std::string want = "'" + std::string(input) + "' is not a valid integer value";
            if (e.Message() != want)
                Fail("wrong EConvertError message", input, "got \"" + e.Message() + "\"");
        }
        // Any other exception escapes and libFuzzer reports it as a crash.
    }
    return 0;
}
