// On-screen controls of the touch layer: plain models that the HUD draws and the input layer
// presses. Input::onPointer() routes each touch to the control under it and sets `pressed`,
// `value` and `knobOffset`; the controls deliver the same key codes, button names and axes
// that a keyboard, mouse or gamepad deliver.
//
// Placement: `anchor` is a point of the screen in fractions of its width and height ((0, 0)
// bottom-left, (1, 1) top-right); `position` is the offset of the control's centre from the
// anchor and `size` its full width and height, both in units of the screen HEIGHT, so that a
// square control stays square on every aspect ratio. `scale` multiplies the size.
#pragma once

#include <optional>
#include <string>

#include "engine/input/key_code.h"
#include "engine/math/vec.h"

namespace vl {

struct ScreenPlacement {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 position{0.0f, 0.0f};
    Vec2 size{0.1f, 0.1f};
    float scale = 1.0f;

    // Centre and full size in pixels (origin bottom-left) for a screen of width × height.
    Vec2 centerPixels(int width, int height) const;
    Vec2 sizePixels(int height) const;
    bool containsPixel(Vec2 pixel, int width, int height) const;
};

class OnScreenButton {
  public:
    ScreenPlacement placement;
    Color neutralColor{1, 1, 1, 0.5f};
    Color pressedColor{1, 1, 1, 0.8f};
    // Delivered while pressed, either or both.
    std::optional<KeyCode> key;
    std::string button;
    // Set by the input layer: some pointer is down on the button.
    bool pressed = false;

    Color currentColor() const { return pressed ? pressedColor : neutralColor; }
    // Keeps red, green and blue of both colours; for the HUD transparency option.
    void setAlpha(float alpha);
};

class OnScreenJoystick {
  public:
    ScreenPlacement placement;
    Color neutralColor{1, 1, 1, 0.5f};
    Color pressedColor{1, 1, 1, 0.8f};
    // The two axes it drives, e.g. "Horizontal"/"Vertical" or "Horizontal1"/"Vertical1".
    std::string axisX = "Horizontal";
    std::string axisY = "Vertical";
    // Look area: instead of a stick, the drag motion of the finger drives the two axes
    // (normally "Mouse X"/"Mouse Y") by lookScale per pixel, like a mouse.
    bool lookArea = false;
    float lookScale = 0.1f;

    // Set by the input layer. `value` is -1..1 per axis (length at most 1): the finger's
    // offset from the centre over half the smaller side of the rectangle. `knobOffset` is the
    // knob's offset from the centre in screen-height units.
    bool pressed = false;
    Vec2 value{0.0f, 0.0f};
    Vec2 knobOffset{0.0f, 0.0f};

    Color currentColor() const { return pressed ? pressedColor : neutralColor; }
    void setAlpha(float alpha);
};

}  // namespace vl
