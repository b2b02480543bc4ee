// The real game headless in the level scene on one official level, with a throw-away data
// folder: the base of the combat and scenario tests that play a shipped level.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/scripted_input.h"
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

// A headless session of the level scene playing official level `level` ("ChosenLevel"), with
// the game's own content (or what `registerContent` registers) and its preference store and
// files in `data`; `prefs` are set too.
inline std::unique_ptr<HeadlessSession> openOfficialLevel(
    const std::filesystem::path& data, int level,
    std::vector<std::pair<std::string, std::string>> prefs = {},
    std::function<void(Engine&)> registerContent = game::registerContent) {
    RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.sceneGiven = true;
    o.dataDir = data.string();
    o.prefs = std::move(prefs);
    o.prefs.emplace_back("ChosenLevel", std::to_string(level));
    GameHooks h;
    h.registerContent = std::move(registerContent);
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

class GameLevelTest : public ::testing::Test {
  protected:
    void TearDown() override { session_.reset(); }

    // Opens the level scene on that official level.
    void open(int chosenLevel) {
        session_ = openOfficialLevel(folder_.path(), chosenLevel, {{"CustomLevel", "0"}});
        ASSERT_TRUE(session_->ok());
    }

    // Opens the level scene on a level of the test's own, the only official level: `json` is
    // the level file's text.
    void openFixtureLevel(const std::string& json) {
        const std::filesystem::path levels = folder_.path() / "levels";
        std::filesystem::create_directories(levels);
        std::ofstream(levels / "fixture.json") << json;
        std::ofstream(levels / "official.json") << R"({"levels": ["fixture.json"]})";
        session_ = openOfficialLevel(folder_.path(), 0, {{"CustomLevel", "0"}},
                                     [levels](Engine& e) { game::registerContentFrom(e, levels); });
        ASSERT_TRUE(session_->ok());
    }

    Engine& engine() { return session_->engine(); }
    game::Levelmanager& manager() { return *engine().scene().findComponent<game::Levelmanager>(); }
    SceneObject& player() { return *engine().scene().findWithTag("Player"); }
    // The scene object at that path ("HUD/PausePanel"); a missing one fails the test and
    // stands in as the player, so that the test goes on without a null reference.
    SceneObject& object(const std::string& path) {
        for (SceneObject* o : engine().scene().objects())
            if (o->path() == path && !o->destroyed()) return *o;
        ADD_FAILURE() << "no object " << path;
        return player();
    }

    TempFolder folder_{"game-level"};
    std::unique_ptr<HeadlessSession> session_;
};

}  // namespace vl::test
