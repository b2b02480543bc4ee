// The shipped combat level "Arena" played headless: the player is set down a few metres in
// front of each robot in turn and holds the attack button until it falls; the punches glide
// the player onto the robot. The last robot's death wins the level and the time is kept as
// the best.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_data.h"
#include "level/levelmanager.h"
#include "scenes/game_content.h"

namespace vl {
namespace {

using game::Levelmanager;
using game::NewBotDie;

constexpr float kIntroSeconds = 4.0f;
// Where the player stands in front of a robot (the robots face the start, along -z): out of
// a punch's reach, so that every punch first glides the player onto the robot.
constexpr float kStrikeDistance = 4.0f;

int arenaIndex() {
    const game::OfficialLevelList list = game::loadOfficialLevelList(assetFolder() / "levels");
    EXPECT_TRUE(list.ok());
    for (std::size_t i = 0; i < list.files.size(); ++i)
        if (list.files[i].filename() == "combat_arena.json") return static_cast<int>(i);
    ADD_FAILURE() << "official.json does not list combat_arena.json";
    return -1;
}

class ArenaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() / ("vl-arena-" + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        RunOptions o;
        o.headless = true;
        o.scene = 1;
        o.sceneGiven = true;
        o.dataDir = folder_.string();
        o.prefs = {{"ChosenLevel", std::to_string(arenaIndex())}, {"CustomLevel", "0"}};
        GameHooks hooks;
        hooks.registerContent = game::registerContent;
        session_ = std::make_unique<HeadlessSession>(o, hooks);
        ASSERT_TRUE(session_->ok()) << session_->error();
    }
    void TearDown() override {
        session_.reset();
        std::filesystem::remove_all(folder_);
    }

    Engine& engine() { return session_->engine(); }
    Levelmanager& manager() { return *engine().scene().findComponent<Levelmanager>(); }
    SceneObject& player() { return *engine().scene().findWithTag("Player"); }

    std::filesystem::path folder_;
    std::unique_ptr<HeadlessSession> session_;
};

TEST_F(ArenaTest, PunchingEveryRobotWinsTheLevelAndKeepsTheTime) {
    session_->runSeconds(kIntroSeconds + 0.5f);
    ASSERT_TRUE(manager().LevelStart);
    ASSERT_TRUE(manager().CombatMode);
    std::vector<NewBotDie*> robots = engine().scene().findComponents<NewBotDie>();
    ASSERT_EQ(robots.size(), 3u);
    EXPECT_FLOAT_EQ(manager().enemiesleft, 3.0f);

    for (std::size_t i = 0; i < robots.size(); ++i) {
        SCOPED_TRACE(robots[i]->object().path());
        const Vec3 at = robots[i]->object().position() - Vec3{0, 0, kStrikeDistance};
        player().setPosition(at);
        session_->runFrames(10);
        EXPECT_FALSE(robots[i]->IsDead);
        // The way a player fights: the button held for a burst of punches, let go, pressed
        // again (a fresh press is what starts the finishing move on a weakened robot).
        float closest = kStrikeDistance;
        for (int burst = 0; burst < 12 && !robots[i]->IsDead; ++burst) {
            engine().input().onButton("Fire1", true, InputSource::Script);
            for (int f = 0; f < 40 && !robots[i]->IsDead; ++f) {
                session_->runFrames(1);
                const Vec3 d = robots[i]->object().position() - player().position();
                closest = std::min(closest, std::hypot(d.x, d.z));
            }
            engine().input().onButton("Fire1", false, InputSource::Script);
            session_->runFrames(5);
        }
        EXPECT_LT(closest, 2.0f) << "the punches carried the player to the robot";
        EXPECT_TRUE(robots[i]->IsDead)
            << "the robot falls to the player's blows; health " << robots[i]->Robot_health
            << " player at " << player().position().x << " " << player().position().y << " "
            << player().position().z;
        EXPECT_FLOAT_EQ(manager().enemiesleft, static_cast<float>(robots.size() - i - 1));
        if (i + 1 < robots.size()) {
            EXPECT_FALSE(manager().LevelFinished);
        }
        session_->runFrames(30);
    }

    Levelmanager& m = manager();
    EXPECT_TRUE(m.LevelFinished) << "the last robot's death wins the combat level";
    EXPECT_FALSE(m.LevelLost);
    EXPECT_GT(m.TimeTaken, 0.0f);
    EXPECT_FLOAT_EQ(engine().prefs().getFloat("BestTimeArena", 0.0f), m.TimeTaken)
        << "the first win is the best time";
}

}  // namespace
}  // namespace vl
