/*
 * Pins down the exact results of the runtime's random numbers, blank trimming and text-to-integer
 * conversion. Random keeps its state in the global RandSeed, so the tests assign it before drawing
 * and can then expect exact values. Conversion runs from a table: a row holding a number must
 * convert to it, and a row holding nullopt must raise EConvertError quoting the text.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace vcl;

TEST(Random, FirstDrawFromZeroStateGivesStateOneAndZero)
{
    RandSeed = 0;
    EXPECT_EQ(Random(50), 0);
    EXPECT_EQ(RandSeed, 1u);
}

TEST(Random, MapsRangeByMultiplyHighNotRemainder)
{
    // A state near the top maps near the top of the range; a remainder would not.
    // 0xFFFFFFFF * 134775813 + 1 wraps to 4160191484; 4160191484 * 50 / 2^32 is 48.43
    // (the remainder by 50 would be 34).
    RandSeed = 0xFFFFFFFFu;
    EXPECT_EQ(Random(50), 48);
    EXPECT_EQ(RandSeed, 4160191484u);

    RandSeed = 0;
    // A fatal ASSERT ends the test at the first draw outside 0 to 6, instead of reporting up to
    // 1000 failures.
    for (int i = 0; i < 1000; ++i) {
        const auto r = Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
    }
}

TEST(Trim, DropsEveryCodeUpToSpaceOnBothEndsOnly)
{
    EXPECT_EQ(Trim(" \t\r\n42\x01 "), "42");
    EXPECT_EQ(Trim("4 2"), "4 2");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // The length 4 is needed: built from the pointer alone, the string would end at the leading
    // NUL and be empty.
    EXPECT_EQ(Trim(std::string("\0 7\0", 4)), "7");
    EXPECT_EQ(Trim(" 曲线 "), "曲线"); // UTF-8 bytes are never blanks
}

struct ConvertCase {
    const char* text;
    std::optional<std::int32_t> value; // nullopt: EConvertError
};

// Failures name the text, not the case's bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class StrToIntCases : public testing::TestWithParam<ConvertCase> {};

TEST_P(StrToIntCases, ConvertsOrRaisesWithTheText)
{
    const auto& c = GetParam();
    // Tests whether a number is present, not whether it is nonzero, so "0" and "-0" are still
    // compared with 0.
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        return;
    }
    try {
        StrToInt(c.text);
        FAIL() << "no error for '" << c.text << "'";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
        // For "42 " the message starts with '42 ' in quotes, so the quoted part is 3 characters
        // from offset 1, trailing blank included.
        EXPECT_EQ(e.Message().substr(e.QuoteStart(), e.QuoteLength()), c.text); // what a box keeps apart
    }
}

// 2147483647 and -2147483648 are the 32-bit limits; one step past either must raise, not wrap.
// Leading zeros don't count towards overflow, however many there are.
INSTANTIATE_TEST_SUITE_P(
    Text, StrToIntCases,
    testing::Values(ConvertCase{"42", 42}, ConvertCase{"007", 7}, ConvertCase{"-5", -5}, ConvertCase{"+5", 5},
                    ConvertCase{"0", 0}, ConvertCase{"-0", 0}, ConvertCase{"2147483647", 2147483647},
                    ConvertCase{"-2147483648", INT32_MIN}, ConvertCase{"00000000000000000000000042", 42},
                    ConvertCase{"2147483648", std::nullopt}, ConvertCase{"-2147483649", std::nullopt},
                    ConvertCase{"99999999999999999999999", std::nullopt}, ConvertCase{"", std::nullopt},
                    ConvertCase{"+", std::nullopt}, ConvertCase{"-", std::nullopt},
                    ConvertCase{"+-5", std::nullopt}, ConvertCase{"--5", std::nullopt},
                    ConvertCase{" 42", std::nullopt}, ConvertCase{"42 ", std::nullopt},
                    ConvertCase{"4.2", std::nullopt}, ConvertCase{"1e3", std::nullopt},
                    ConvertCase{"$1F", std::nullopt}, ConvertCase{"0x10", std::nullopt},
                    ConvertCase{"x1F", std::nullopt}, ConvertCase{"abc", std::nullopt},
                    ConvertCase{"４２", std::nullopt}));
