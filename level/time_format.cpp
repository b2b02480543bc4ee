#include "level/time_format.h"

#include <cmath>

namespace vl::game {

namespace {

// Writes v (0..999) with exactly `digits` digits (2 or 3), zeros in front.
char* writePart(char* out, int v, int digits) {
    if (digits == 3) *out++ = static_cast<char>('0' + v / 100);
    *out++ = static_cast<char>('0' + (v / 10) % 10);
    *out++ = static_cast<char>('0' + v % 10);
    return out;
}

}  // namespace

std::string FormatTime(float seconds) {
    double totalMs = 0.0;
    // A float times 1000 is exact in a double, so the only rounding is this one.
    if (std::isfinite(seconds) && seconds > 0.0f)
        totalMs = std::nearbyint(static_cast<double>(seconds) * 1000.0);
    const int ms = static_cast<int>(std::fmod(totalMs, 1000.0));
    const double totalSeconds = std::floor(totalMs / 1000.0);
    const int s = static_cast<int>(std::fmod(totalSeconds, 60.0));
    const int m = static_cast<int>(std::fmod(std::floor(totalSeconds / 60.0), 60.0));
    char buffer[12];
    char* p = writePart(buffer, m, 2);
    *p++ = ':';
    p = writePart(p, s, 2);
    *p++ = ':';
    p = writePart(p, ms, 3);
    return std::string(buffer, p);
}

}  // namespace vl::game
