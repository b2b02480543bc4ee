// Translation of SDL's key codes, mouse buttons and game-controller buttons and axes into the
// input layer's codes (engine/input/key_code.h, input_map.h). Plain integers in, so this
// header needs no SDL.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/input/input_map.h"
#include "engine/input/key_code.h"

namespace vl {

// The key code for an SDL keycode (SDL_Keycode); KeyCode::None for keys without one.
KeyCode keyCodeFromSdl(std::int32_t sdlKey);
// The input layer's mouse button (0 left, 1 right, 2 middle, 3..6 extra) for an SDL button
// number (SDL_BUTTON_LEFT = 1 ...), or -1.
int mouseButtonFromSdl(int sdlButton);
std::optional<GamepadButton> gamepadButtonFromSdl(int sdlButton);
std::optional<GamepadAxis> gamepadAxisFromSdl(int sdlAxis);
// An SDL stick value (-32768..32767) as -1..1, a trigger (0..32767) as 0..1.
float gamepadAxisValue(std::int32_t raw);

}  // namespace vl
