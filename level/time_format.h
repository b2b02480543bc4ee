// The time format of the level timer, the end panel, the level selection and the custom
// level browser: minutes, seconds and milliseconds as "{0:D2}:{1:D2}:{2:D2}".
//
// The seconds are rounded to the nearest millisecond (ties to even); whole hours are dropped,
// so the minutes run 0..59. Each part has at least two digits and the milliseconds are not
// padded to three: 65.007 -> "01:05:07", 65.123 -> "01:05:123", 3725.5 -> "02:05:500".
// Negative, NaN and infinite values show as "00:00:00".
#pragma once

#include <string>

namespace vl::game {

std::string FormatTime(float seconds);

}  // namespace vl::game
