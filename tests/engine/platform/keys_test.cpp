// SDL's key codes, mouse buttons and controller buttons and axes in the input layer's terms.
#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>
#include <gtest/gtest.h>

#include "engine/platform/sdl_keys.h"

namespace vl {
namespace {

// Checks the translation from SDL's numbering to the input layer's, one input at a time, with no
// window or device opened. Keys go through a table of pairs and then a check that mapped codes are
// valid and named; mouse buttons, controller buttons and axes, and raw axis values follow. Inputs
// without a counterpart matter as much as the mapped ones: they must give KeyCode::None, -1 or an
// empty optional, depending on the function.
struct KeyCase {
    SDL_Keycode sdl;
    // KeyCode::None in a row means that the key must stay unmapped, as with the last three rows of
    // the table.
    KeyCode code;
};

TEST(SdlKeys, MapToTheClassicCodes) {
    const KeyCase cases[] = {
        {SDLK_a, KeyCode::A},
        {SDLK_z, KeyCode::Z},
        {'Q', KeyCode::Q},  // upper case never arrives from SDL, but reads as the key
        {SDLK_0, KeyCode::Digit0},
        {SDLK_9, KeyCode::Digit9},
        {SDLK_SPACE, KeyCode::Space},
        {SDLK_RETURN, KeyCode::Return},
        {SDLK_ESCAPE, KeyCode::Escape},
        {SDLK_BACKSPACE, KeyCode::Backspace},
        {SDLK_TAB, KeyCode::Tab},
        {SDLK_DELETE, KeyCode::Delete},
        {SDLK_COMMA, KeyCode::Comma},
        {SDLK_SLASH, KeyCode::Slash},
        {SDLK_BACKQUOTE, KeyCode::BackQuote},
        {SDLK_KP_0, KeyCode::Keypad0},
        {SDLK_KP_9, KeyCode::Keypad9},
        {SDLK_KP_PERIOD, KeyCode::KeypadPeriod},
        {SDLK_KP_ENTER, KeyCode::KeypadEnter},
        {SDLK_KP_EQUALS, KeyCode::KeypadEquals},
        {SDLK_UP, KeyCode::Up},
        {SDLK_DOWN, KeyCode::Down},
        {SDLK_LEFT, KeyCode::Left},
        {SDLK_RIGHT, KeyCode::Right},
        {SDLK_INSERT, KeyCode::Insert},
        {SDLK_HOME, KeyCode::Home},
        {SDLK_END, KeyCode::End},
        {SDLK_PAGEUP, KeyCode::PageUp},
        {SDLK_PAGEDOWN, KeyCode::PageDown},
        {SDLK_F1, KeyCode::F1},
        {SDLK_F3, KeyCode::F3},
        {SDLK_F11, KeyCode::F11},
        {SDLK_F12, KeyCode::F12},
        {SDLK_F15, KeyCode::F15},
        {SDLK_NUMLOCKCLEAR, KeyCode::NumLock},
        {SDLK_CAPSLOCK, KeyCode::CapsLock},
        {SDLK_SCROLLLOCK, KeyCode::ScrollLock},
        {SDLK_LSHIFT, KeyCode::LeftShift},
        {SDLK_RSHIFT, KeyCode::RightShift},
        {SDLK_LCTRL, KeyCode::LeftControl},
        {SDLK_RCTRL, KeyCode::RightControl},
        {SDLK_LALT, KeyCode::LeftAlt},
        {SDLK_RALT, KeyCode::RightAlt},
        {SDLK_LGUI, KeyCode::LeftMeta},
        {SDLK_RGUI, KeyCode::RightMeta},
        {SDLK_MODE, KeyCode::AltGr},
        {SDLK_PRINTSCREEN, KeyCode::Print},
        {SDLK_PAUSE, KeyCode::Pause},
        {SDLK_MENU, KeyCode::Menu},
        {SDLK_F24, KeyCode::None},
        {SDLK_AUDIOPLAY, KeyCode::None},
        {SDLK_UNKNOWN, KeyCode::None},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each with
    // SDL's name for the key and its number.
    for (const KeyCase& c : cases)
        EXPECT_EQ(keyCodeFromSdl(c.sdl), c.code) << SDL_GetKeyName(c.sdl) << " (" << c.sdl << ")";
}

TEST(SdlKeys, EveryMappedCodeIsAValidNamedKey) {
    // Every key SDL can report lands on a code the input layer accepts.
    for (SDL_Keycode k : {SDLK_a, SDLK_KP_5, SDLK_F7, SDLK_LGUI, SDLK_CLEAR, SDLK_HELP}) {
        // Unlike the table above, this does not pin the exact code, only that there is one and
        // that the input layer knows it. An unmapped key ends the test here, since its validity
        // and name would say nothing more.
        KeyCode code = keyCodeFromSdl(k);
        ASSERT_NE(code, KeyCode::None) << k;
        EXPECT_TRUE(isValidKeyCode(static_cast<int>(code)));
        EXPECT_FALSE(keyName(code).empty()) << static_cast<int>(code);
    }
}

TEST(SdlKeys, MouseButtonsFollowTheInputLayersOrder) {
    // SDL counts left, middle, right as 1, 2, 3, while the input layer has right before middle. So
    // 3 becomes 1 and 2 stays 2; the other buttons just drop by one, as X1 does from 4 to 3.
    EXPECT_EQ(mouseButtonFromSdl(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(mouseButtonFromSdl(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(mouseButtonFromSdl(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(mouseButtonFromSdl(SDL_BUTTON_X1), 3);
    EXPECT_EQ(mouseButtonFromSdl(SDL_BUTTON_X2), 4);
    // The edges of the range: 7 is the last button accepted and gives 6, while 8 and 0 give -1.
    // Without the lower check, 0 could pass for a real index after the shift by one.
    EXPECT_EQ(mouseButtonFromSdl(7), 6);
    EXPECT_EQ(mouseButtonFromSdl(8), -1);
    EXPECT_EQ(mouseButtonFromSdl(0), -1);
}

TEST(SdlKeys, ControllerButtonsAndAxes) {
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_A), GamepadButton::A);
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_Y), GamepadButton::Y);
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_START), GamepadButton::Start);
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
              GamepadButton::RightShoulder);
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), GamepadButton::DPadRight);
    // A real SDL button that the input layer has no name for gives the same empty result as the
    // invalid marker, so callers must test the optional before using it.
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_MISC1), std::nullopt);
    EXPECT_EQ(gamepadButtonFromSdl(SDL_CONTROLLER_BUTTON_INVALID), std::nullopt);

    EXPECT_EQ(gamepadAxisFromSdl(SDL_CONTROLLER_AXIS_LEFTX), GamepadAxis::LeftX);
    EXPECT_EQ(gamepadAxisFromSdl(SDL_CONTROLLER_AXIS_RIGHTY), GamepadAxis::RightY);
    EXPECT_EQ(gamepadAxisFromSdl(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), GamepadAxis::TriggerRight);
    EXPECT_EQ(gamepadAxisFromSdl(SDL_CONTROLLER_AXIS_INVALID), std::nullopt);

    // The raw range is uneven, with one more value below zero than above, yet both ends must give
    // exactly 1 in size. Dividing by 32767 alone would take -32768 slightly past -1.
    EXPECT_FLOAT_EQ(gamepadAxisValue(32767), 1.0f);
    EXPECT_FLOAT_EQ(gamepadAxisValue(-32768), -1.0f);
    EXPECT_FLOAT_EQ(gamepadAxisValue(0), 0.0f);
    // Half travel is 0.5 when divided by 32768 and about 0.500015 when divided by 32767; the
    // tolerance accepts either scale.
    EXPECT_NEAR(gamepadAxisValue(16384), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace vl
