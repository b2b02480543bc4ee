// Headless sessions of the level scene on one official level, for the scenario tests: the
// game's own content and levels, with the preference store and files in a folder of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/headless_session.h"
#include "scenes/game_content.h"

namespace vl::test {

// Plays official level `level` ("ChosenLevel") with its data in `data`; `prefs` are set too.
inline std::unique_ptr<HeadlessSession> openOfficialLevel(
    const std::filesystem::path& data, int level,
    std::vector<std::pair<std::string, std::string>> prefs = {}) {
    RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.sceneGiven = true;
    o.dataDir = data.string();
    o.prefs = std::move(prefs);
    o.prefs.emplace_back("ChosenLevel", std::to_string(level));
    GameHooks h;
    h.registerContent = game::registerContent;
    auto session = std::make_unique<HeadlessSession>(o, h);
    EXPECT_TRUE(session->ok()) << session->error();
    return session;
}

}  // namespace vl::test
