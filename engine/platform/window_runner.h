// Windowed play: an SDL window with an OpenGL 3.3 core context, the event pump that feeds the
// input layer and the interface, and the frame loop (events, engine frame, 3D view,
// interface, developer overlay, buffer swap).
//
// Each pass of the loop is one drawn frame: events, the game frames due (Engine::runDrawnFrame:
// the game keeps its 60 frames a second whatever the display does), the 3D view, the
// interface, the buffer swap. Keys of the window itself: F11 toggles desktop fullscreen, F12
// writes a screenshot to the pictures folder, F3 shows frame time, game frames and physics
// time of the drawn frame, and draw calls. With RunOptions::screenshotFile set the loop draws
// --frames frames of a fixed time (1 / fps), writes the last one (the 3D view and the
// interface) as PNG and returns; otherwise --frames or --seconds end the run when given.
// With RunOptions::frameTimesFile set each drawn frame's times are written there at the end.
#pragma once

#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/runtime/command_line.h"

namespace vl {

// Plays until the window is closed or the game quits; returns the process exit code (0, or
// 1 when no window could be opened or a requested screenshot could not be written). Saves
// the preferences on the way out. Without a display it says so at once (naming --headless)
// and returns 1 rather than play in a window nobody sees. opened, when given, runs once the
// window is open, before the first scene is built (the binary opens the sound device there).
int runWindowed(Engine& engine, const RunOptions& options,
                const std::function<void()>& opened = {});

// Whether a window with an OpenGL 3.3 core context can be opened here (tried with a hidden
// one); the reason when not (no display, no GL driver).
bool windowSystemAvailable(std::string* reason = nullptr);

}  // namespace vl
