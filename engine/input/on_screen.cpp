/*
 * Converts a control's screen-relative placement to pixels, and hit-tests points against the
 * rectangle those same conversions give.
 */
#include "engine/input/on_screen.h"

namespace vl {

Vec2 ScreenPlacement::centerPixels(int width, int height) const {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // Only the anchor scales with the width: on a 1920 by 1080 screen, anchor (1, 0) with position
    // (-0.2, 0.2) gives x = 1920 - 216 = 1704 and y = 216.
    return {anchor.x * w + position.x * h, anchor.y * h + position.y * h};
}

Vec2 ScreenPlacement::sizePixels(int height) const {
    return size * (scale * static_cast<float>(height));
}

bool ScreenPlacement::containsPixel(Vec2 pixel, int width, int height) const {
    Vec2 c = centerPixels(width, height);
    Vec2 half = sizePixels(height) * 0.5f;
    // A negative scale mirrors the rectangle; it still covers the same area.
    float hx = half.x < 0 ? -half.x : half.x;
    float hy = half.y < 0 ? -half.y : half.y;
    return pixel.x >= c.x - hx && pixel.x <= c.x + hx && pixel.y >= c.y - hy && pixel.y <= c.y + hy;
}

void OnScreenButton::setAlpha(float alpha) {
    neutralColor.a = alpha;
    pressedColor.a = alpha;
}

void OnScreenJoystick::setAlpha(float alpha) {
    neutralColor.a = alpha;
    pressedColor.a = alpha;
}

}  // namespace vl
