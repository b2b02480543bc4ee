/*
 * Turns the raw numbers in SDL's input events into the input layer's own codes. The functions keep
 * no state: the window's event handling passes each number through one of them and hands the
 * result to Input. A number with no counterpart comes back as KeyCode::None, -1 or an empty
 * optional, which callers test before going on.
 */
#include "engine/platform/sdl_keys.h"

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>

#include <algorithm>

namespace vl {
namespace {

// One row of the key table. It is searched by sdl only, so two SDL keys may share a code, as
// SDLK_MENU and SDLK_APPLICATION do.
struct KeyPair {
    SDL_Keycode sdl;
    KeyCode code;
};

// Keys whose SDL 2 code differs from the classic code (SDL 2 moved every key without a
// character to scancode-based values).
constexpr KeyPair kMoved[] = {
    {SDLK_KP_0, KeyCode::Keypad0},
    {SDLK_KP_1, KeyCode::Keypad1},
    {SDLK_KP_2, KeyCode::Keypad2},
    {SDLK_KP_3, KeyCode::Keypad3},
    {SDLK_KP_4, KeyCode::Keypad4},
    {SDLK_KP_5, KeyCode::Keypad5},
    {SDLK_KP_6, KeyCode::Keypad6},
    {SDLK_KP_7, KeyCode::Keypad7},
    {SDLK_KP_8, KeyCode::Keypad8},
    {SDLK_KP_9, KeyCode::Keypad9},
    {SDLK_KP_PERIOD, KeyCode::KeypadPeriod},
    {SDLK_KP_DIVIDE, KeyCode::KeypadDivide},
    {SDLK_KP_MULTIPLY, KeyCode::KeypadMultiply},
    {SDLK_KP_MINUS, KeyCode::KeypadMinus},
    {SDLK_KP_PLUS, KeyCode::KeypadPlus},
    {SDLK_KP_ENTER, KeyCode::KeypadEnter},
    {SDLK_KP_EQUALS, KeyCode::KeypadEquals},
    {SDLK_UP, KeyCode::Up},
    {SDLK_DOWN, KeyCode::Down},
    {SDLK_RIGHT, KeyCode::Right},
    {SDLK_LEFT, KeyCode::Left},
    {SDLK_INSERT, KeyCode::Insert},
    {SDLK_HOME, KeyCode::Home},
    {SDLK_END, KeyCode::End},
    {SDLK_PAGEUP, KeyCode::PageUp},
    {SDLK_PAGEDOWN, KeyCode::PageDown},
    {SDLK_F1, KeyCode::F1},
    {SDLK_F2, KeyCode::F2},
    {SDLK_F3, KeyCode::F3},
    {SDLK_F4, KeyCode::F4},
    {SDLK_F5, KeyCode::F5},
    {SDLK_F6, KeyCode::F6},
    {SDLK_F7, KeyCode::F7},
    {SDLK_F8, KeyCode::F8},
    {SDLK_F9, KeyCode::F9},
    {SDLK_F10, KeyCode::F10},
    {SDLK_F11, KeyCode::F11},
    {SDLK_F12, KeyCode::F12},
    {SDLK_F13, KeyCode::F13},
    {SDLK_F14, KeyCode::F14},
    {SDLK_F15, KeyCode::F15},
    {SDLK_NUMLOCKCLEAR, KeyCode::NumLock},
    {SDLK_CAPSLOCK, KeyCode::CapsLock},
    {SDLK_SCROLLLOCK, KeyCode::ScrollLock},
    {SDLK_RSHIFT, KeyCode::RightShift},
    {SDLK_LSHIFT, KeyCode::LeftShift},
    {SDLK_RCTRL, KeyCode::RightControl},
    {SDLK_LCTRL, KeyCode::LeftControl},
    {SDLK_RALT, KeyCode::RightAlt},
    {SDLK_LALT, KeyCode::LeftAlt},
    // The Windows / Command keys are the meta keys the input map's "Fire3" names.
    {SDLK_RGUI, KeyCode::RightMeta},
    {SDLK_LGUI, KeyCode::LeftMeta},
    {SDLK_MODE, KeyCode::AltGr},
    {SDLK_HELP, KeyCode::Help},
    {SDLK_PRINTSCREEN, KeyCode::Print},
    {SDLK_SYSREQ, KeyCode::SysReq},
    {SDLK_PAUSE, KeyCode::Pause},
    {SDLK_MENU, KeyCode::Menu},
    {SDLK_APPLICATION, KeyCode::Menu},
    {SDLK_CLEAR, KeyCode::Clear},
    {SDLK_KP_CLEAR, KeyCode::Clear},
};

}  // namespace

// Tries the ASCII range first, then scans the table. The moved keys have bit 30 set in SDL 2, so
// they can't fall into the ASCII range. Delete is 127 there and needs no row.
KeyCode keyCodeFromSdl(std::int32_t sdlKey) {
    // Keys that type a character keep its ASCII code, as they always had; letters arrive in
    // lower case whatever the shift state.
    if (sdlKey > 0 && sdlKey < 128) {
        // 'A' is 65 and 'a' is 97, so 65 + 32 gives 97.
        if (sdlKey >= 'A' && sdlKey <= 'Z') sdlKey += 'a' - 'A';
        return static_cast<KeyCode>(sdlKey);
    }
    for (const KeyPair& k : kMoved)
        if (k.sdl == sdlKey) return k.code;
    // Also reached by 0 (SDLK_UNKNOWN) and by characters beyond ASCII, such as 233 for é.
    return KeyCode::None;
}

// SDL counts the middle button as 2 and the right as 3, the reverse of the input layer's order, so
// subtracting one would swap them.
int mouseButtonFromSdl(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        // X2 is 5 in SDL and gives 4, so button 6 gives 5 if that is below kMouseButtonCount. Zero
        // and negative numbers give -1.
        default:
            // Further buttons, numbered on from X2, while the input layer has room.
            return sdlButton > SDL_BUTTON_X2 && sdlButton - 1 < kMouseButtonCount ? sdlButton - 1
                                                                                  : -1;
    }
}

std::optional<GamepadButton> gamepadButtonFromSdl(int sdlButton) {
    // SDL's first fifteen game-controller buttons are the input layer's, in the same order.
    static_assert(SDL_CONTROLLER_BUTTON_A == 0 && SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14);
    // The cast below needs equal numbering on both sides. The asserts pin only the ends, so the
    // order between them must be kept by hand.
    static_assert(static_cast<int>(GamepadButton::DPadRight) == 14);
    // Turns away SDL_CONTROLLER_BUTTON_INVALID (-1) and buttons past the D-pad. Results stay
    // within 0..14, so callers can use them as bit positions in a pad's 32-bit held mask.
    if (sdlButton < SDL_CONTROLLER_BUTTON_A || sdlButton > SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
        return std::nullopt;
    return static_cast<GamepadButton>(sdlButton);
}

// Matched by name, so the two enums need not share an order.
std::optional<GamepadAxis> gamepadAxisFromSdl(int sdlAxis) {
    switch (sdlAxis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return GamepadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY:
            return GamepadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return GamepadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return GamepadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return GamepadAxis::TriggerLeft;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return GamepadAxis::TriggerRight;
        default:
            return std::nullopt;
    }
}

// Applies no dead zone and keeps SDL's sign, so a stick pushed down gives a positive y.
float gamepadAxisValue(std::int32_t raw) {
    // Dividing by 32767 lets a full push reach exactly 1. The lowest value, -32768, would come out
    // just under -1, hence the clamp.
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace vl
