// The windowed game on a machine without a display (no DISPLAY, no WAYLAND_DISPLAY): it must
// stop at once with a failing status and a message that says how to play headless, rather
// than run in a window nobody sees, at full speed, for ever.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/temp_folder.h"

namespace vl {
namespace {

struct GameRun {
    int status = -1;  // the exit status, 124 when the time ran out
    std::string output;
    double seconds = 0.0;
};

// Runs the game with the display variables removed and its output (both streams) kept.
GameRun runWithoutADisplay(const std::string& arguments) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " +
                                std::string(VL_GAME_BINARY) + " " + arguments + " 2>&1";
    GameRun run;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int raw = pclose(pipe);
    run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(NoDisplay, TheWindowedGameStopsAtOnceAndNamesHeadless) {
    test::TempFolder data{"no-display"};
    for (const char* args : {"", "--scene 1", "--fullscreen --size 1920x1080"}) {
        SCOPED_TRACE(std::string("vaultline ") + args);
        const GameRun run = runWithoutADisplay("--data-dir " + data.path().string() + " " + args);
        EXPECT_NE(run.status, 124) << "still running after 20 s";
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("--headless"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
        EXPECT_LT(run.seconds, 10.0);
    }
}

TEST(NoDisplay, HeadlessStillPlays) {
    test::TempFolder data{"no-display"};
    const GameRun run =
        runWithoutADisplay("--headless --frames 5 --data-dir " + data.path().string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("5 frames drawn"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vl
