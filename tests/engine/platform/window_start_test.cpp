// Starting the window on a display that turns the game away: the start is tried a few times,
// then given up with a failing status, and every SDL subsystem those tries started (video,
// events, game controllers, joysticks) is released again, so that nothing is left running
// for the next start or for the sound device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/window_runner.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

// A display name no server answers to: SDL falls back to drawing nowhere on every try.
void nameADisplayThatIsNotThere() {
    setenv("DISPLAY", ":4999", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

TEST(PlatformWindowStart, AWindowTurnedAwayLeavesNoSubsystemRunning) {
    nameADisplayThatIsNotThere();
    test::TempFolder data{"window-start"};
    Engine engine(EngineOptions{data.path(), false});
    RunOptions options;
    options.frames = 1;
    EXPECT_EQ(runWindowed(engine, options), 1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u)
        << "subsystems still started: "
        << (SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? "game controller " : "")
        << (SDL_WasInit(SDL_INIT_JOYSTICK) ? "joystick " : "")
        << (SDL_WasInit(SDL_INIT_EVENTS) ? "events " : "")
        << (SDL_WasInit(SDL_INIT_VIDEO) ? "video" : "");
}

TEST(PlatformWindowStart, TheProbeTurnedAwayLeavesNoSubsystemRunning) {
    nameADisplayThatIsNotThere();
    std::string why;
    EXPECT_FALSE(windowSystemAvailable(&why));
    EXPECT_NE(why.find("DISPLAY=:4999"), std::string::npos) << why;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

}  // namespace
}  // namespace vl
