// Headless sessions of the level scene for the level tests: a throw-away data folder, the
// level scene as build index 1 behind a stand-in scene 0 (no main menu yet), and helpers that
// reach the level manager and the objects a player would see.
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
#include "engine/runtime/headless_session.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_system.h"
#include "level/levelmanager.h"
#include "scenes/level_scene.h"
#include "tests/support/temp_folder.h"

namespace vl::test {

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A level file with the given rules and blocks; the start floor is always there.
inline std::string levelJson(const std::string& name, const std::string& rules,
                             const std::string& extraVolumes = {}) {
    std::string volumes = R"({"kind": "finish", "name": "FinishLine", "position": [0, 1.5, 20],
                              "scale": [10, 3, 1]})";
    if (!extraVolumes.empty()) volumes += ", " + extraVolumes;
    return R"({"name": ")" + name + R"(", "rules": )" + rules +
           R"(, "start": {"position": [0, 0, 0], "yaw": 0},
               "blocks": [{"shape": "box", "position": [0, -0.5, 10], "scale": [10, 1, 30]}],
               "volumes": [)" +
           volumes + "]}";
}

class LevelSceneTest : public ::testing::Test {
  protected:
    void TearDown() override { session_.reset(); }

    // The official levels the scene reads; empty: the game's own assets/levels.
    std::filesystem::path levelFolder;
    // Extra content (templates) registered before the scenes.
    std::function<void(Engine&)> extraContent;

    RunOptions options(std::vector<std::pair<std::string, std::string>> prefs = {}) {
        RunOptions o;
        o.headless = true;
        o.dataDir = (folder_ / "data").string();
        o.scene = 1;
        o.prefs = std::move(prefs);
        return o;
    }

    GameHooks hooks() {
        GameHooks h;
        std::filesystem::path levels = levelFolder;
        auto extra = extraContent;
        h.registerContent = [levels, extra](Engine& e) {
            UiSystem::install(e);
            if (extra) extra(e);
            e.addScene("Stand-in", [](Scene&) {});
            if (levels.empty())
                e.addScene(game::kLevelSceneName, game::buildLevelScene);
            else
                e.addScene(game::kLevelSceneName,
                           [levels](Scene& s) { game::buildLevelSceneFrom(s, levels); });
        };
        return h;
    }

    HeadlessSession& start(std::vector<std::pair<std::string, std::string>> prefs = {}) {
        session_.reset();
        session_ = std::make_unique<HeadlessSession>(options(std::move(prefs)), hooks());
        EXPECT_TRUE(session_->ok()) << session_->error();
        return *session_;
    }

    HeadlessSession& session() { return *session_; }
    Engine& engine() { return session_->engine(); }
    storage::PreferenceStore& prefs() { return engine().prefs(); }
    void frames(int n) { session_->runFrames(n); }
    void seconds(float s) { session_->runSeconds(s); }

    game::Levelmanager& manager() {
        auto* m = engine().scene().findComponent<game::Levelmanager>();
        EXPECT_NE(m, nullptr) << "the level scene has no level manager";
        return *m;
    }
    SceneObject& object(const std::string& path) {
        SceneObject* o = nullptr;
        for (SceneObject* candidate : engine().scene().objects())
            if (candidate->path() == path && !candidate->destroyed()) o = candidate;
        EXPECT_NE(o, nullptr) << "no object " << path;
        return *o;
    }
    std::string text(const std::string& path) {
        auto* t = object(path).getComponent<UiText>();
        return t ? t->text : std::string("<no text>");
    }
    // Plays through the 4 s intro (and one more frame).
    void playIntro() { frames(static_cast<int>(4.0f * 60.0f) + 2); }

    TempFolder folder_{"level"};
    std::unique_ptr<HeadlessSession> session_;
};

}  // namespace vl::test
