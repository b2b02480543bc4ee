// The time format of the level timer, the end panel, the level selection and the custom
// level browser: minutes and seconds with two digits, milliseconds with three ("mm:ss:mmm").
//
// The seconds are rounded to the nearest millisecond (ties to even); whole hours are dropped,
// so the minutes run 0..59. The milliseconds always take three digits, so that 12.092 s reads
// "00:12:092" and cannot be mistaken for 12.92 s: 65.007 -> "01:05:007", 65.123 ->
// "01:05:123", 3725.5 -> "02:05:500". Display only: stored times stay seconds as floats.
// Negative, NaN and infinite values show as "00:00:000".
#pragma once

#include <string>

namespace vl::game {

// Shown in place of a best time when a level has none yet.
inline constexpr const char* kNoTime = "--:--:---";

std::string FormatTime(float seconds);

}  // namespace vl::game
