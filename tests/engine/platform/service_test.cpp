// The platform service without a window (cursor lock rule, resolutions, a fake backend) and
// the screenshot folder and file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/platform/screenshot.h"
#include "engine/render/render_system.h"
#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

// Exercises the platform service with no real window, then the choice of screenshot folder, file
// naming and the pixel flip. The first fixture adds a RenderSystem before installing the Platform,
// and its cursor test sends raw input, runs a frame and then applies the lock rule by hand. A fake
// backend logs calls as strings, so a test can compare a whole sequence, order included. The
// folder tests answer environment lookups from a map, which each test fills step by step.
class PlatformFixture : public test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        render_ = &engine_->addSystem<RenderSystem>(*engine_);
        platform_ = &Platform::install(*engine_);
    }
    void frame() { frames(1); }

    RenderSystem* render_ = nullptr;
    Platform* platform_ = nullptr;
};

struct FakeBackend : PlatformBackend {
    std::vector<std::string> calls;
    void applyCursorLock(bool l) override { calls.push_back(l ? "lock" : "unlock"); }
    void applyFullscreen(bool f) override { calls.push_back(f ? "fullscreen" : "windowed"); }
};

TEST_F(PlatformFixture, InstallIsIdempotent) {
    EXPECT_EQ(&Platform::install(*engine_), platform_);
    EXPECT_EQ(Platform::of(*engine_), platform_);
}

TEST_F(PlatformFixture, ReleasingEscapeUnlocksAndReleasingThePrimaryButtonLocks) {
    Input& in = engine_->input();
    platform_->setCursorLocked(true);
    in.onKey(static_cast<int>(KeyCode::Escape), true);
    frame();
    platform_->updateCursorLock();
    EXPECT_TRUE(platform_->cursorLocked()) << "pressing is not releasing";
    in.onKey(static_cast<int>(KeyCode::Escape), false);
    frame();
    platform_->updateCursorLock();
    EXPECT_FALSE(platform_->cursorLocked());

    in.onMouseButton(0, true);
    frame();
    platform_->updateCursorLock();
    EXPECT_FALSE(platform_->cursorLocked());
    in.onMouseButton(0, false);
    frame();
    platform_->updateCursorLock();
    EXPECT_TRUE(platform_->cursorLocked());
    // A frame with no new event: the lock has to persist as state, not depend on a release being
    // seen again.
    frame();
    platform_->updateCursorLock();
    EXPECT_TRUE(platform_->cursorLocked()) << "stays locked with nothing released";
}

TEST_F(PlatformFixture, HeadlessRenderResolutionBecomesTheScreen) {
    platform_->setRenderResolution(640, 360);
    EXPECT_EQ(engine_->input().screenWidth(), 640);
    EXPECT_EQ(engine_->input().screenHeight(), 360);
    EXPECT_EQ(platform_->renderWidth(), 640);
    EXPECT_EQ(render_->viewportWidth(), 640);
    EXPECT_EQ(render_->renderWidth(), 640);
    EXPECT_EQ(render_->renderHeight(), 360);
    // Each pair breaks at least one side: zero width, negative height, width 20000. A refusal
    // drops the whole pair, so 640 x 360 stays in force; for 640 x -1 only the height check below
    // could notice a change.
    for (auto [w, h] : {std::pair{0, 360}, {640, -1}, {20000, 10}}) {
        platform_->setRenderResolution(w, h);
        EXPECT_EQ(platform_->renderWidth(), 640) << w << "x" << h << " is refused";
        EXPECT_EQ(engine_->input().screenHeight(), 360);
    }
}

TEST_F(PlatformFixture, AttachedBackendGetsTheStateAndEachChange) {
    platform_->setFullscreen(true);
    platform_->setRenderResolution(426, 240);
    FakeBackend b;
    platform_->attach(&b);
    // Attaching replays the current state, fullscreen first and then the cursor. Fullscreen was
    // set while no backend was there, and the cursor was never locked, hence "unlock".
    EXPECT_EQ(b.calls, (std::vector<std::string>{"fullscreen", "unlock"}));
    b.calls.clear();
    platform_->setCursorLocked(true);
    platform_->setCursorLocked(true);  // no change, no call
    platform_->toggleFullscreen();
    EXPECT_EQ(b.calls, (std::vector<std::string>{"lock", "windowed"}));

    // With a window the screen stays the window's; the 3D view is drawn smaller.
    render_->setViewport(1920, 1080);
    platform_->setRenderResolution(640, 360);
    EXPECT_EQ(render_->viewportWidth(), 1920);
    EXPECT_EQ(render_->renderWidth(), 640);
    // 426 remains from the resolution set before the attach. With a backend attached,
    // setRenderResolution changes the 3D render size and leaves the input's screen size alone.
    EXPECT_EQ(engine_->input().screenWidth(), 426);
    platform_->clearRenderResolution();
    EXPECT_EQ(render_->renderWidth(), 1920);
    EXPECT_TRUE(platform_->hasWindow());
    // The backend is a local that dies before the fixture's engine, so it is detached while it
    // still exists.
    platform_->attach(nullptr);
    EXPECT_FALSE(platform_->hasWindow());
}

// --- Screenshot folder and names ---

class ScreenshotFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = homeFolder_.path();
        data_ = home_ / "data";
        // The folder must exist because the naming test writes a file into it, and a stream does
        // not create directories.
        std::filesystem::create_directories(data_);
    }
    std::filesystem::path pick() {
        return screenshotFolder(
            [this](const char* name) {
                auto it = env_.find(name);
                // An unset variable reads as an empty string. The map is consulted at each pick,
                // so tests can change it between calls.
                return it == env_.end() ? std::string() : it->second;
            },
            data_);
    }
    test::TempFolder homeFolder_{"platform-home"};
    std::filesystem::path home_, data_;
    std::map<std::string, std::string> env_;
};

// Runs from the weakest source to the strongest: each step adds one that must win over those
// already in place.
TEST_F(ScreenshotFolder, PrefersTheEnvironmentThenUserDirsThenPicturesThenData) {
    env_["HOME"] = home_.string();
    EXPECT_EQ(pick(), data_) << "no pictures folder anywhere";

    std::filesystem::create_directories(home_ / "Pictures");
    EXPECT_EQ(pick(), home_ / "Pictures");

    std::filesystem::create_directories(home_ / ".config");
    std::filesystem::create_directories(home_ / "Bilder");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // pick() reads it. $HOME stays literal in the file and has to be expanded by the reader.
    std::ofstream(home_ / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(pick(), home_ / "Bilder");

    std::filesystem::create_directories(home_ / "shots");
    env_["XDG_PICTURES_DIR"] = (home_ / "shots").string();
    EXPECT_EQ(pick(), home_ / "shots");

    // A missing folder falls back to the next source, the user-dirs file, not straight to
    // Pictures.
    env_["XDG_PICTURES_DIR"] = (home_ / "missing").string();
    EXPECT_EQ(pick(), home_ / "Bilder") << "a folder that does not exist does not count";
}

// A FIFO in place of user-dirs.dirs blocked the open for ever (when F12 was pressed).
TEST_F(ScreenshotFolder, AUserDirsFileThatIsAFifoIsPassedOver) {
    env_["HOME"] = home_.string();
    std::filesystem::create_directories(home_ / "Pictures");
    std::filesystem::create_directories(home_ / ".config");
    // Fatal on failure: without the FIFO, Pictures would be chosen anyway and the test would prove
    // nothing.
    ASSERT_EQ(::mkfifo((home_ / ".config" / "user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(pick(), home_ / "Pictures");
}

TEST_F(ScreenshotFolder, NamesCarryTheTimeAndNeverOverwrite) {
    std::tm tm{};
    // Years count from 1900 and months from 0, so 124 and 0 mean January 2024.
    tm.tm_year = 124;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 15;
    tm.tm_min = 45;
    tm.tm_sec = 1;
    // Lets mktime work out daylight saving, so the local time in the name is 15:45:01 in whatever
    // zone the test runs.
    tm.tm_isdst = -1;
    std::time_t when = std::mktime(&tm);
    auto first = screenshotPath(data_, when);
    EXPECT_EQ(first.filename(), "vaultline-20240131-154501.png");
    // Occupies the first name, so the same second must yield the "-2" name.
    std::ofstream(first) << "x";
    EXPECT_EQ(screenshotPath(data_, when).filename(), "vaultline-20240131-154501-2.png");
}

TEST(Screenshot, RowsAreFlippedAndMadeOpaque) {
    // 1 x 3 image, bottom row first as GL reads it.
    std::vector<unsigned char> px = {1, 1, 1, 0, 2, 2, 2, 10, 3, 3, 3, 20};
    // With three rows the outer two swap and the middle one stays put, yet its alpha must still go
    // from 10 to 255.
    flipRowsOpaque(px.data(), 1, 3);
    EXPECT_EQ(px, (std::vector<unsigned char>{3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255}));
}

}  // namespace
}  // namespace vl
