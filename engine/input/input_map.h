// The game's input map: which keys, sticks and pointer motions feed each named axis and
// button, and which game key or button each gamepad button stands for. Everything here is a
// constant table; change a binding by editing a row.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/input/key_code.h"

namespace vl {

// The standard gamepad layout (SDL's game-controller order for the first fifteen). Gamepad
// button n is also held as key JoystickButton0 + n.
enum class GamepadButton : int {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
    // Digital triggers; analogue triggers arrive as GamepadAxis values and press these
    // buttons above kTriggerPressThreshold.
    LeftTrigger,
    RightTrigger,
};
constexpr int kGamepadButtonCount = 17;

// Stick values are -1..1 with x to the right and y DOWNWARDS (as gamepads report them);
// triggers are 0..1.
enum class GamepadAxis : int { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };
constexpr int kGamepadAxisCount = 6;
constexpr float kTriggerPressThreshold = 0.5f;

constexpr KeyCode joystickButtonKey(GamepadButton b) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::JoystickButton0) + static_cast<int>(b));
}

// Where pointer-style motion comes from for an axis.
enum class AxisMotion { None, MouseX, MouseY, Wheel };

// Look rate of the right stick in "Mouse X"/"Mouse Y" units per second at full tilt; with the
// default look sensitivity of 3 degrees per unit that is 180 degrees per second.
constexpr float kStickLookRate = 60.0f;
constexpr float kMouseAxisScale = 0.1f;  // axis units per pixel of mouse motion
constexpr float kStickDeadZone = 0.19f;

constexpr std::array<KeyCode, 3> kNoKeys = {KeyCode::None, KeyCode::None, KeyCode::None};

struct AxisDefinition {
    std::string_view name;
    // Up to three keys each way; KeyCode::None marks an unused entry. Holding keys of both
    // directions gives 0.
    std::array<KeyCode, 3> positiveKeys = kNoKeys;
    std::array<KeyCode, 3> negativeKeys = kNoKeys;
    // Key-driven value: rises toward the target at `sensitivity` per second, falls back to 0
    // at `gravity` per second, and with `snap` jumps to 0 first when the direction reverses.
    // The raw value of the keys is exactly -1, 0 or +1.
    float gravity = 3.0f;
    float sensitivity = 3.0f;
    bool snap = true;
    // Gamepad stick feeding the axis, unsmoothed. |v| below the dead zone reads 0 and the
    // rest is rescaled to 0..1. Inverted for y, because sticks report y downwards.
    std::optional<GamepadAxis> stick = std::nullopt;
    float deadZone = kStickDeadZone;
    bool invertStick = false;
    // 0: the stick gives the axis value directly. Otherwise the stick is a rate: value =
    // stick × stickRate × unscaled frame time, for look axes that a mouse also drives.
    float stickRate = 0.0f;
    // Mouse motion (pixels this frame, y up) or wheel notches, multiplied by motionScale.
    AxisMotion motion = AxisMotion::None;
    float motionScale = 0.0f;
};

inline constexpr std::array<AxisDefinition, 7> kAxisDefinitions = {{
    {.name = "Horizontal",
     .positiveKeys = {KeyCode::D, KeyCode::Right, KeyCode::None},
     .negativeKeys = {KeyCode::A, KeyCode::Left, KeyCode::None},
     .stick = GamepadAxis::LeftX},
    {.name = "Vertical",
     .positiveKeys = {KeyCode::W, KeyCode::Up, KeyCode::None},
     .negativeKeys = {KeyCode::S, KeyCode::Down, KeyCode::None},
     .stick = GamepadAxis::LeftY,
     .invertStick = true},
    {.name = "Mouse X",
     .stick = GamepadAxis::RightX,
     .stickRate = kStickLookRate,
     .motion = AxisMotion::MouseX,
     .motionScale = kMouseAxisScale},
    {.name = "Mouse Y",
     .stick = GamepadAxis::RightY,
     .invertStick = true,
     .stickRate = kStickLookRate,
     .motion = AxisMotion::MouseY,
     .motionScale = kMouseAxisScale},
    // The ability wheel's stick: the on-screen ability joystick, I/J/K/L, the D-pad or the
    // pad's right stick (which also looks; the view holds still while the wheel is open).
    {.name = "Horizontal1",
     .positiveKeys = {KeyCode::L, joystickButtonKey(GamepadButton::DPadRight), KeyCode::None},
     .negativeKeys = {KeyCode::J, joystickButtonKey(GamepadButton::DPadLeft), KeyCode::None},
     .stick = GamepadAxis::RightX},
    {.name = "Vertical1",
     .positiveKeys = {KeyCode::I, joystickButtonKey(GamepadButton::DPadUp), KeyCode::None},
     .negativeKeys = {KeyCode::K, joystickButtonKey(GamepadButton::DPadDown), KeyCode::None},
     .stick = GamepadAxis::RightY,
     .invertStick = true},
    {.name = "Mouse ScrollWheel", .motion = AxisMotion::Wheel, .motionScale = 0.1f},
}};

struct ButtonDefinition {
    std::string_view name;
    // Keys that hold the button; on-screen controls, gamepad rows below and scripts can also
    // hold it by name.
    std::array<KeyCode, 3> keys;
};

inline constexpr std::array<ButtonDefinition, 6> kButtonDefinitions = {{
    {"Fire1", {KeyCode::Mouse0, KeyCode::LeftControl, KeyCode::None}},
    {"Fire2", {KeyCode::Mouse1, KeyCode::LeftAlt, KeyCode::None}},
    {"Fire3", {KeyCode::Mouse2, KeyCode::LeftMeta, KeyCode::None}},
    {"Jump", {KeyCode::Space, KeyCode::None, KeyCode::None}},
    {"Submit", {KeyCode::Return, KeyCode::KeypadEnter, KeyCode::None}},
    {"Cancel", {KeyCode::Escape, KeyCode::None, KeyCode::None}},
}};

// What a gamepad button does besides holding its own JoystickButton key: it holds a game key
// (A jumps, B crouches, Y is the ability key, RB confirms the ability wheel, a left-stick
// click is left Shift, the left trigger is G, the pickup key) or a named button (X and the
// right trigger attack). LB holds the ability key and the confirm key together: a tap uses the
// selected ability, a hold opens the wheel and letting go takes the ability the right stick
// points at.
struct GamepadBinding {
    GamepadButton pad;
    KeyCode key;              // KeyCode::None: no key
    std::string_view button;  // empty: no button
};

inline constexpr std::array<GamepadBinding, 12> kGamepadBindings = {{
    {GamepadButton::A, KeyCode::Space, ""},
    {GamepadButton::B, KeyCode::C, ""},
    {GamepadButton::X, KeyCode::None, "Fire1"},
    {GamepadButton::Y, KeyCode::E, ""},
    {GamepadButton::RightShoulder, KeyCode::Q, ""},
    {GamepadButton::LeftStick, KeyCode::LeftShift, ""},
    {GamepadButton::RightTrigger, KeyCode::None, "Fire1"},
    {GamepadButton::Start, KeyCode::Return, ""},
    {GamepadButton::Back, KeyCode::Escape, ""},
    {GamepadButton::LeftTrigger, KeyCode::G, ""},
    {GamepadButton::LeftShoulder, KeyCode::E, ""},
    {GamepadButton::LeftShoulder, KeyCode::Q, ""},
}};

// The largest magnitude an axis can take: 1 for axes held by keys or sticks, and
// kMaxMotionAxisValue for those that pointer motion drives (a mouse moved 10 000 pixels in
// one frame). Scripts are held to the same range.
constexpr float kMaxMotionAxisValue = 1000.0f;
constexpr float axisValueLimit(const AxisDefinition& axis) {
    return axis.motion == AxisMotion::None ? 1.0f : kMaxMotionAxisValue;
}

// Index into kAxisDefinitions / kButtonDefinitions, or -1. Exact, case-sensitive match (the
// names are contracts with scene data); no allocation.
int axisIndex(std::string_view name);
int buttonIndex(std::string_view name);

}  // namespace vl
