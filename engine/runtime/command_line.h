// The command line of the vaultline binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl {

struct RunOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    int scene = 0;
    bool sceneGiven = false;
    // Drawn frames a second of a headless run or a window capture (--screenshot). The game
    // itself runs 60 frames a second whatever this is.
    float fps = 60.0f;
    // How long a run lasts; frames wins when both are given. frames counts drawn frames;
    // seconds counts game time (60 game frames a second), which headless is seconds × fps
    // drawn frames. Neither: 10 s headless; a window plays until it is closed.
    std::optional<float> seconds;
    std::optional<std::int64_t> frames;
    std::uint64_t seed = 1;
    std::string dataDir;
    std::vector<std::pair<std::string, std::string>> prefs;
    std::string inputFile;
    std::string reportFile;
    // Each drawn frame's times are written here at the end (see engine/core/frame_time_log.h).
    std::string frameTimesFile;
    // Window options (ignored headless).
    bool fullscreen = false;
    int width = 1280, height = 720;
    bool vsync = true;
    std::string screenshotFile;
    // Profiling (benchmarks): the renderer waits for each of its passes, and the window prints
    // their mean times and the buffer swap's when the run ends.
    bool timePasses = false;

    // Drawn frames a headless run or a window capture plays.
    std::int64_t frameBudget() const;
};

struct ParseResult {
    bool ok = true;
    RunOptions options;
    std::string error;  // what was wrong, for the user
};

ParseResult parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

}  // namespace vl
