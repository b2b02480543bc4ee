// What the benchmarks that play the game share: a throw-away data folder, and the options and
// hooks of a run of the level scene on one official level.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "engine/runtime/asset_paths.h"
#include "engine/runtime/command_line.h"
#include "engine/runtime/runner.h"
#include "level/level_data.h"
#include "scenes/game_content.h"

namespace vl::bench {

// A fresh folder in the system's temporary folder ("vl-<tag>-<random>"), removed with all in
// it at the end.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& tag) {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vl-" + tag + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

// The level scene on official level `level` ("ChosenLevel", no custom level) with its data
// in `data`, headless.
inline RunOptions officialLevelRun(int level, const std::filesystem::path& data) {
    RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.sceneGiven = true;
    o.dataDir = data.string();
    o.prefs = {{"ChosenLevel", std::to_string(level)}, {"CustomLevel", "0"}};
    return o;
}

// The "ChosenLevel" of the official level stored in `file` ("combat_arena.json"), or -1 when
// official.json does not list it.
inline int officialLevelIndex(const std::string& file) {
    const game::OfficialLevelList list = game::loadOfficialLevelList(assetFolder() / "levels");
    for (std::size_t i = 0; i < list.files.size(); ++i)
        if (list.files[i].filename() == file) return static_cast<int>(i);
    return -1;
}

// The mean length of the slowest hundredth of the frames (at least one): 1000 over it is the
// "1% low" frame rate.
inline double slowestHundredthMs(std::vector<double> ms) {
    if (ms.empty()) return 0.0;
    std::sort(ms.begin(), ms.end(), std::greater<>());
    ms.resize(std::max<std::size_t>(1, ms.size() / 100));
    return std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
}

// The game's own content.
inline GameHooks gameHooks() {
    GameHooks hooks;
    hooks.registerContent = game::registerContent;
    return hooks;
}

}  // namespace vl::bench
