// Number text of level files: the writer's layout, the reader's grammar, and the promise that
// a value read back is the written value rounded to 7 significant digits.
#include "engine/math/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vl {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The float nearest to v rounded to 7 significant digits, worked out by the C library in
// the "C" locale (the tests do not change it outside the locale case).
float roundedTo7Digits(float v) {
    // "%.6e" prints one digit before the point and six after it, which makes seven significant
    // digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(v));
    return std::strtof(buf, nullptr);
}

// Compares bits so that 0 and -0 differ, which == would not show. Two NaNs count as equal whatever
// their bits.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

struct FormatCase {
    float value;
    const char* text;
};

TEST(NumberFormat, WritesGeneralFormatWithSevenDigits) {
    // The form depends on the value after rounding to seven digits: plain from 0.0001 up to but
    // not including 1E+07, and the exponent form outside that. The rows come in pairs around both
    // limits, because rounding can carry a value across one.
    const FormatCase cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {1.5f, "1.5"},
        {-3.0f, "-3"},
        {90.0f, "90"},
        {0.1f, "0.1"},
        {-0.001f, "-0.001"},
        {123.456f, "123.456"},
        {1.0f / 3.0f, "0.3333333"},
        {2.0f / 3.0f, "0.6666667"},
        {0.0001f, "0.0001"},
        {0.00012345678f, "0.0001234568"},
        {0.00001f, "1E-05"},
        {-1.5e-7f, "-1.5E-07"},
        // Rounds up to 0.0001, so the plain form applies.
        {0.000099999997f, "0.0001"},
        {0.00009999999f, "9.999999E-05"},
        {100000.0f, "100000"},
        {1234567.0f, "1234567"},
        {9999999.0f, "9999999"},
        {999999.94f, "999999.9"},
        // Rounds up to a seventh integer digit: still plain.
        {999999.97f, "1000000"},
        {9999999.5f, "1E+07"},
        {1e7f, "1E+07"},
        {12345678.0f, "1.234568E+07"},
        {16777216.0f, "1.677722E+07"},
        {99999992.0f, "9.999999E+07"},
        {1.5e8f, "1.5E+08"},
        {1e10f, "1E+10"},
        {std::numeric_limits<float>::max(), "3.402823E+38"},
        {std::numeric_limits<float>::min(), "1.175494E-38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
        // An exact tie in the eighth digit goes to the even digit, as C's printf does.
        {1234566.5f, "1234566"},
        {1234567.5f, "1234568"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(formatFloat(c.value), c.text) << "value " << c.value;
    }
}

TEST(NumberFormat, WritesIntegersInPlainDecimal) {
    // The smallest int32_t is spelt as a subtraction because 2147483648 does not fit an int. It
    // also has no positive counterpart in that type, so a writer that simply negated negative
    // numbers would overflow on it.
    const std::pair<int32_t, const char*> cases[] = {{0, "0"},
                                                     {12, "12"},
                                                     {-7, "-7"},
                                                     {2147483647, "2147483647"},
                                                     {-2147483647 - 1, "-2147483648"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(formatInt(value), text);
}

TEST(NumberFormat, AppendsWithoutTouchingWhatIsThere) {
    std::string s = "x=";
    // The append functions add to the end of the caller's string, so a record can be built up in
    // one buffer.
    appendFloat(s, 2.5f);
    s += ',';
    appendInt(s, -4);
    EXPECT_EQ(s, "x=2.5,-4");
}

TEST(NumberFormat, WritesTheLevelRecordOfTheExample) {
    // Catalogue number 12 at (1.5, 0, -3), turned 90 degrees about the vertical, unit scale.
    const float values[] = {1.5f, 0, -3, 0, 90, 0, 1, 1, 1};
    // A comma follows each field, including the last, so a complete record ends in a comma.
    std::string record = formatInt(12) + ",";
    for (float v : values) record += formatFloat(v) + ",";
    EXPECT_EQ(record, "12,1.5,0,-3,0,90,0,1,1,1,");

    // Read it back piece by piece.
    std::vector<std::string> pieces;
    size_t start = 0;
    // Takes only the text in front of a comma. The closing comma therefore ends the tenth piece
    // and adds no empty eleventh.
    for (size_t comma; (comma = record.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(record.substr(start, comma - start));
    // One catalogue number and nine values.
    ASSERT_EQ(pieces.size(), 10u);
    int32_t number = 0;
    ASSERT_TRUE(parseInt(pieces[0], number));
    EXPECT_EQ(number, 12);
    for (size_t i = 0; i < 9; ++i) {
        // -1 is not among the expected values, so a parseFloat that returned true without storing
        // anything would be noticed.
        float v = -1;
        ASSERT_TRUE(parseFloat(pieces[i + 1], v)) << pieces[i + 1];
        // These values need far fewer than seven digits, so they come back bit for bit.
        EXPECT_TRUE(sameFloat(v, values[i])) << pieces[i + 1];
    }
}

// Input text and what parseFloat should do with it; value has no meaning when ok is false.
struct ParseCase {
    const char* text;
    bool ok;
    float value;  // checked bit for bit when ok
};

TEST(NumberFormat, ReadsDecimalNumbersOnly) {
    // Blanks around the number are accepted but not inside it, and one side of the period may be
    // empty but not both. Underflow and overflow are treated differently: 1e-50 succeeds as a
    // zero, while 1e39 fails. Exponents too long for an integer type must still be judged
    // correctly, and with a zero mantissa even a huge one gives 0.
    const ParseCase cases[] = {
        {"1.5", true, 1.5f},
        {"  -3  ", true, -3.0f},
        {"\t7\r\n", true, 7.0f},
        {"+2", true, 2.0f},
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"-.25", true, -0.25f},
        {"000123.4500", true, 123.45f},
        {"1E-05", true, 0.00001f},
        {"1e-05", true, 0.00001f},
        {"0.00001", true, 0.00001f},
        {"1.5E+08", true, 1.5e8f},
        {"2e3", true, 2000.0f},
        {"5.e1", true, 50.0f},
        {"-0", true, -0.0f},
        {"-0.0e5", true, -0.0f},
        {"0e99999999999999999999", true, 0.0f},
        {"3.4028235e38", true, std::numeric_limits<float>::max()},
        {"0.1000000000000000000000000000000000001", true, 0.1f},
        {"12345678901234567890", true, 12345678901234567890.0f},
        // Too small for a float: a zero of the same sign.
        {"1e-50", true, 0.0f},
        {"-1e-50", true, -0.0f},
        {"0.0000000000000000000000000000000000000000000000000001", true, 0.0f},
        {"1e-99999999999999999999", true, 0.0f},
        {"1.4e-45", true, std::numeric_limits<float>::denorm_min()},
        // Failures.
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"-.", false, 0},
        {"e5", false, 0},
        {".e5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1e5.5", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},
        {"1 000", false, 0},
        {"1_000", false, 0},
        {"0x10", false, 0},
        {"1.5f", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {"- 1", false, 0},
        {"nan", false, 0},
        {"NaN", false, 0},
        {"inf", false, 0},
        {"Infinity", false, 0},
        {"-Infinity", false, 0},
        {"1e39", false, 0},
        {"-3.5e38", false, 0},
        {"1e99999999999999999999", false, 0},
        {"100000000000000000000000000000000000000000", false, 0},
    };
    for (const ParseCase& c : cases) {
        // No row reads as 42, so a changed value shows that parseFloat wrote to its output.
        const float sentinel = 42.0f;
        float out = sentinel;
        EXPECT_EQ(parseFloat(c.text, out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_TRUE(sameFloat(out, c.value)) << '"' << c.text << "\" read as " << out;
        } else {
            // A failed parse must leave the output alone, so a caller can put a default in it
            // beforehand.
            EXPECT_TRUE(sameFloat(out, sentinel)) << '"' << c.text << "\" changed the output";
        }
    }
}

TEST(NumberFormat, ReadsOnlyTheGivenCharacters) {
    // A view into a longer text must not read past its end.
    const char text[] = "12,1.5,-3";
    float v = 0;
    // The view covers just "1.5" out of the longer text. A reader that looked for a terminating
    // zero would run on into ",-3".
    ASSERT_TRUE(parseFloat(std::string_view(text + 3, 3), v));
    EXPECT_EQ(v, 1.5f);
    int32_t n = 0;
    ASSERT_TRUE(parseInt(std::string_view(text, 2), n));
    EXPECT_EQ(n, 12);
}

TEST(NumberFormat, ReadsIntegersWithinRange) {
    // Both ends of the int32_t range are accepted and the next number beyond each is refused, not
    // wrapped. The row of twenty nines does not fit 64 bits either, so accumulating in a wider
    // type is not enough by itself.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"12", true, 12},
        {" -7 ", true, -7},
        {"+3", true, 3},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
        {"0x1F", false, 0},
        {"1 2", false, 0},
        {"12a", false, 0},
    };
    for (const auto& c : cases) {
        int32_t out = 99;
        EXPECT_EQ(parseInt(c.text, out), c.ok) << '"' << c.text << '"';
        // On failure the starting 99 must still be there; no accepted row has that value.
        EXPECT_EQ(out, c.ok ? c.value : 99) << '"' << c.text << '"';
    }
}

// Checks the layout rules on one written value: at most 7 significant digits, no trailing
// zeros, and the exponent form exactly when the rounded value is below 1E-04 or at least 1E+07.
testing::AssertionResult wellFormed(const std::string& text, float rounded) {
    size_t e = text.find('E');
    // Without an exponent e is npos, and substr then returns the whole text.
    std::string mantissa = text.substr(0, e);
    // Leading zeros are not significant: 0.0001234568 counts from the 1 and has seven digits.
    size_t firstDigit = mantissa.find_first_of("123456789");
    int significant = 0;
    if (firstDigit != std::string::npos) {
        size_t lastDigit = mantissa.find_last_of("123456789");
        // Counts from the first to the last non-zero digit, zeros between them included and the
        // period left out. "1000000" counts as one digit and "0" as none.
        for (size_t i = firstDigit; i <= lastDigit; ++i) significant += mantissa[i] != '.';
    }
    if (significant > 7) return testing::AssertionFailure() << text << ": too many digits";
    size_t period = mantissa.find('.');
    // Applies only to text with a period, since the zeros at the end of "100000" are part of the
    // number.
    if (period != std::string::npos && (mantissa.back() == '0' || mantissa.back() == '.'))
        return testing::AssertionFailure() << text << ": trailing zero or period";
    float mag = std::fabs(rounded);
    // Uses the rounded value, not the original: 0.000099999997 rounds to 0.0001 and so belongs to
    // the plain form. Zero is below the lower limit but is written plainly.
    bool wantExponent = mag != 0.0f && (mag < 1e-4f || mag >= 1e7f);
    if (wantExponent != (e != std::string::npos))
        return testing::AssertionFailure() << text << ": wrong form";
    if (e != std::string::npos) {
        std::string exp = text.substr(e + 1);
        // The shortest exponent allowed is a sign with two digits, such as +07.
        if (exp.size() < 3 || (exp[0] != '+' && exp[0] != '-'))
            return testing::AssertionFailure() << text << ": exponent needs a sign and two digits";
    }
    return testing::AssertionSuccess();
}

TEST(NumberFormat, ReadsBackTheValueRoundedToSevenDigits) {
    // A sweep over the bit patterns of every finite float magnitude, both signs.
    int checked = 0;
    // 0x7F800000 is the bit pattern of infinity, so the loop ends before it and stays with finite
    // values. The stride samples the range, which includes subnormals, in about 270,000 steps.
    for (uint64_t bits = 0; bits < 0x7F800000u; bits += 7919) {
        for (uint32_t signBit : {0u, 0x80000000u}) {
            uint32_t b = static_cast<uint32_t>(bits) | signBit;
            float f;
            // memcpy reads the bits as a float without breaking the aliasing rules.
            std::memcpy(&f, &b, sizeof f);
            std::string text = formatFloat(f);
            float expected = roundedTo7Digits(f);
            float back = 0;
            ASSERT_TRUE(parseFloat(text, back)) << text;
            // The value read back is compared with the rounded one, not with f: 16777216 is
            // written as 1.677722E+07 and comes back as 16777220.
            ASSERT_TRUE(sameFloat(back, expected)) << f << " wrote " << text << " read " << back;
            ASSERT_TRUE(wellFormed(text, expected));
            ++checked;
        }
    }
    // The sweep makes about 540,000 checks with both signs; this guards against a changed bound or
    // stride quietly shrinking it.
    EXPECT_GT(checked, 500000);
}

TEST(NumberFormat, IgnoresTheProcessLocale) {
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8",
                                  "fr_FR.utf8",  "nl_NL.UTF-8", "ru_RU.UTF-8"};
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    // Locale names and the installed set differ between systems, so the first one that can be set
    // is used.
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";

    char check[16];
    // Shows that the locale really took effect; if it still printed a period, the results below
    // would prove nothing.
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    std::string written = formatFloat(1234.5f) + " " + formatFloat(1.5e-7f);
    float back = 0;
    bool readPeriod = parseFloat("1234.5", back);
    float comma = 0;
    bool readComma = parseFloat("1,5", comma);
    // The results are collected first and the locale put back before they are checked, so neither
    // the checks nor later tests run under the comma locale.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_STREQ(check, "1,5") << found << " does not use a decimal comma";
    EXPECT_EQ(written, "1234.5 1.5E-07");
    EXPECT_TRUE(readPeriod);
    EXPECT_EQ(back, 1234.5f);
    // A comma is refused even where the locale uses it as the decimal sign, because in a level
    // record it separates fields.
    EXPECT_FALSE(readComma);
}

}  // namespace
}  // namespace vl
