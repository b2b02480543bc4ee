// Headless sessions of the level scene on one official level, for the scenario tests: the
// game's own content and levels, with the preference store and files in a folder of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/scripted_input.h"
#include "engine/runtime/asset_paths.h"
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

// The events of a script shipped in assets/scripts (a failure when it does not read cleanly).
inline std::vector<ScriptedEvent> shippedScript(const char* file) {
    const auto path = assetFolder() / "scripts" / file;
    ScriptParseResult parsed = ScriptedInput::parseFile(path.string());
    EXPECT_TRUE(parsed.ok) << path << ": "
                           << (parsed.errors.empty() ? "" : parsed.errors.front().describe());
    return parsed.events;
}

}  // namespace vl::test
