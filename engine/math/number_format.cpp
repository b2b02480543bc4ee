// Number text: std::to_chars and std::from_chars do the rounding (both are exact and
// ignore the locale); this file only lays out the digits and checks the grammar.
#include "engine/math/number_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vl {

namespace {

// Sizes the digit buffer as well as the rounding, so both change together.
constexpr int kSignificantDigits = 7;
// Decimal exponents outside [kMinPlainExponent, kMaxPlainExponent] take the "E" form.
constexpr int kMinPlainExponent = -5 + 1;
// With exponents -4..6 plain, 0.0001 and 1234567 are written out, while 0.00001 becomes 1E-05 and
// 10000000 becomes 1E+07.
constexpr int kMaxPlainExponent = 7 - 1;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void appendFloat(std::string& out, float v) {
    // NaN and infinities go first, as their to_chars() text has no exponent to take apart below.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
        return;
    }

    // Round once, exactly, to 7 significant digits: "-d.dddddde+XX".
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                             std::chars_format::scientific, kSignificantDigits - 1);
    const char* p = buf;
    const char* end = res.ptr;
    // Negative zero carries a sign too and comes out as "-0".
    if (*p == '-') {
        out += '-';
        ++p;
    }
    // Filled without the period: 12.5 arrives as "1.250000e+01" and leaves 1250000 with exponent
    // 1; trailing zeros are then cut to give 125, with at least one digit kept so that zero still
    // prints.
    char digits[kSignificantDigits];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    int exponent = 0;
    // from_chars() takes a minus but no plus, so the plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    while (count > 1 && digits[count - 1] == '0') --count;

    if (exponent < kMinPlainExponent || exponent > kMaxPlainExponent) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, count - 1);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        int mag = exponent < 0 ? -exponent : exponent;
        if (mag < 10) out += '0';
        appendInt(out, mag);
    } else if (exponent >= 0) {
        // Integer part, padded with zeros when the digits end before the period.
        int intDigits = exponent + 1;
        // 1200 has digits 12 and exponent 3, so four places are filled as 1, 2, 0, 0; 12.5 has two
        // integer places and its remaining digit follows the period.
        for (int i = 0; i < intDigits; ++i) out += i < count ? digits[i] : '0';
        if (count > intDigits) {
            out += '.';
            out.append(digits + intDigits, count - intDigits);
        }
    } else {
        out += "0.";
        // 0.0025 has digits 25 and exponent -3: two zeros, then the digits.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, count);
    }
}

std::string formatFloat(float v) {
    std::string s;
    appendFloat(s, v);
    return s;
}

void appendInt(std::string& out, int32_t v) {
    // The longest value, -2147483648, takes 11 characters.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::string formatInt(int32_t v) {
    std::string s;
    appendInt(s, v);
    return s;
}

// Checks the grammar by hand before converting, so words such as "nan" or "inf" never reach
// from_chars(), which would accept them. Forms like ".5" and "5." pass. `out` is written on
// success alone.
bool parseFloat(std::string_view text, float& out) {
    std::string_view s = trimSpace(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const size_t numberStart = i;

    // Mantissa. The decimal exponent of its first non-zero digit tells underflow from
    // overflow when the conversion reports a range error.
    int64_t mantissaDigits = 0;
    int64_t intDigits = 0;
    int64_t firstNonZero = -1;
    bool seenPeriod = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !seenPeriod) {
            seenPeriod = true;
            continue;
        }
        if (!isDigit(c)) break;
        // Counted in digits without the period: in "0.001" it is 3.
        if (c != '0' && firstNonZero < 0) firstNonZero = mantissaDigits;
        ++mantissaDigits;
        if (!seenPeriod) ++intDigits;
    }
    if (mantissaDigits == 0) return false;

    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            ++i;
        }
        size_t expStart = i;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            // Saturate: anything this large is out of range either way.
            if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
        }
        // An "e" needs digits after it: "1e" and "1e+" are refused.
        if (i == expStart) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return false;

    // The sign is applied afterwards: rounding to nearest is symmetric.
    float value = 0.0f;
    const char* first = s.data() + numberStart;
    const char* last = s.data() + s.size();
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Exponent of the leading digit: "0.001e-50" gives 1 - 1 - 3 = -3, and -53 in total means
        // underflow, taken as zero; "1e50" gives 50, an overflow, and is refused.
        int64_t leadExponent = intDigits - 1 - firstNonZero;
        if (firstNonZero < 0 || leadExponent + exponent >= 0) return false;
        value = 0.0f;
    } else if (res.ec != std::errc() || res.ptr != last) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

bool parseInt(std::string_view text, int32_t& out) {
    std::string_view s = trimSpace(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size()) return false;
    // The negative side reaches one further, so -2147483648 parses.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) return false;
        value = value * 10 + (s[i] - '0');
        // Tested after each digit, so int64_t never overflows however long the text is.
        if (value > limit) return false;
    }
    out = static_cast<int32_t>(negative ? -value : value);
    return true;
}

}  // namespace vl
