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
    float fps = 60.0f;
    // How long a headless run lasts; frames wins when both are given. Neither: 10 s.
    std::optional<float> seconds;
    std::optional<std::int64_t> frames;
    std::uint64_t seed = 1;
    std::string dataDir;
    std::vector<std::pair<std::string, std::string>> prefs;
    std::string inputFile;
    std::string reportFile;
    // Window options (ignored headless).
    bool fullscreen = false;
    int width = 1280, height = 720;
    bool vsync = true;
    std::string screenshotFile;

    // Frames a headless run plays.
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
