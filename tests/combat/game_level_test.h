// The real game headless in the level scene on one official level, with a throw-away data
// folder: the base of the combat tests that play a shipped level.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_data.h"
#include "level/levelmanager.h"
#include "scenes/game_content.h"
#include "tests/support/temp_folder.h"

namespace vl::test {

// The intro before the level starts, seconds.
inline constexpr float kLevelIntroSeconds = 4.0f;

// The "ChosenLevel" of the official level stored in `file` (e.g. "combat_arena.json").
inline int officialLevelIndex(const std::string& file) {
    const game::OfficialLevelList list = game::loadOfficialLevelList(assetFolder() / "levels");
    EXPECT_TRUE(list.ok());
    for (std::size_t i = 0; i < list.files.size(); ++i)
        if (list.files[i].filename() == file) return static_cast<int>(i);
    ADD_FAILURE() << "official.json does not list " << file;
    return -1;
}

class GameLevelTest : public ::testing::Test {
  protected:
    void TearDown() override { session_.reset(); }

    // Opens the level scene on that official level.
    void open(int chosenLevel) {
        openWith(chosenLevel, game::registerContent);
    }

    // Opens the level scene on a level of the test's own, the only official level: `json` is
    // the level file's text.
    void openFixtureLevel(const std::string& json) {
        const std::filesystem::path levels = folder_.path() / "levels";
        std::filesystem::create_directories(levels);
        std::ofstream(levels / "fixture.json") << json;
        std::ofstream(levels / "official.json") << R"({"levels": ["fixture.json"]})";
        openWith(0, [levels](Engine& e) { game::registerContentFrom(e, levels); });
    }

    void openWith(int chosenLevel, std::function<void(Engine&)> registerContent) {
        RunOptions o;
        o.headless = true;
        o.scene = 1;
        o.sceneGiven = true;
        o.dataDir = folder_.path().string();
        o.prefs = {{"ChosenLevel", std::to_string(chosenLevel)}, {"CustomLevel", "0"}};
        GameHooks hooks;
        hooks.registerContent = std::move(registerContent);
        session_ = std::make_unique<HeadlessSession>(o, hooks);
        ASSERT_TRUE(session_->ok()) << session_->error();
    }

    Engine& engine() { return session_->engine(); }
    game::Levelmanager& manager() { return *engine().scene().findComponent<game::Levelmanager>(); }
    SceneObject& player() { return *engine().scene().findWithTag("Player"); }

    TempFolder folder_{"game-level"};
    std::unique_ptr<HeadlessSession> session_;
};

}  // namespace vl::test
