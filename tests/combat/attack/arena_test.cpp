// The shipped combat level "Arena" played headless: the player is set down a few metres in
// front of each robot in turn and holds the attack button until it falls; the punches glide
// the player onto the robot. The last robot's death wins the level and the time is kept as
// the best.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "scenes/game_content.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::Levelmanager;
using game::NewBotDie;

// Where the player stands in front of a robot (the robots face the start, along -z): out of
// a punch's reach, so that every punch first glides the player onto the robot.
constexpr float kStrikeDistance = 4.0f;

class ArenaTest : public test::GameLevelTest {
  protected:
    void SetUp() override { open(test::officialLevelIndex("combat_arena.json")); }
};

TEST_F(ArenaTest, PunchingEveryRobotWinsTheLevelAndKeepsTheTime) {
    session_->runSeconds(test::kLevelIntroSeconds + 0.5f);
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
