// The level volume kinds "Zipline" and "Magnet": the zipline and magnet of movement/zipline.h
// with the cable, handle and magnet a player sees.
#pragma once

namespace vl::game {

// Metres between the cable and the path the rider's body centre follows: the hands hold the
// handle above the head.
inline constexpr float kZiplineHang = 1.3f;

void registerZiplineKinds();

}  // namespace vl::game
