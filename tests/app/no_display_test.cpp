// The windowed game on a machine without a display (no DISPLAY, no WAYLAND_DISPLAY): it must
// stop at once with a failing status and a message that says how to play headless, rather
// than run in a window nobody sees, at full speed, for ever.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/game_run.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

using test::GameRun;
using test::runWithoutADisplay;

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
