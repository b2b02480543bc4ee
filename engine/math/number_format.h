// Number text of level files and of the saved on-screen control layout.
//
// Floats are written in general format with at most 7 significant digits: no trailing
// zeros, no thousands separators, a period as decimal separator whatever the process
// locale, and exponent form ("1E-05", "1.5E+08") when the decimal exponent of the value
// rounded to 7 digits is -5 or lower or 7 or higher. So 0.0001 is "0.0001", 1234567 is
// "1234567" and 12345678 is "1.234568E+07". The writers never look at the C or C++ locale.
//
// Reading a written value gives back the float nearest to the written 7 digits, so a save
// and load moves a value by at most half a unit in its seventh significant digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// Writes v in the format above. -0 is "-0"; NaN is "NaN"; infinities are "Infinity" and
// "-Infinity" (the readers reject those words, so callers keep non-finite values out of
// files they mean to read back).
std::string formatFloat(float v);
// Appends formatFloat(v) to out (no temporary string).
void appendFloat(std::string& out, float v);

// Plain decimal, "-" when negative.
std::string formatInt(int32_t v);
void appendInt(std::string& out, int32_t v);

// Reads a decimal number: surrounding white space, an optional "+" or "-", digits with an
// optional period and fraction (".5" and "5." are numbers), an optional exponent ("e" or
// "E", optional sign, digits). Nothing else: no hex, no thousands separators, no "nan" or
// "inf" words. A value beyond the float range fails; one too small for a float reads as a
// zero of its sign. On failure out is left untouched and false is returned.
bool parseFloat(std::string_view text, float& out);

// Reads surrounding white space, an optional sign and decimal digits. A value outside the
// 32-bit range fails. On failure out is left untouched.
bool parseInt(std::string_view text, int32_t& out);

}  // namespace vl
