// A small combat level played headless: a bash on the ground and an air side kick, started a
// few metres in front of a training dummy, glide the player onto it and land. (The Arena's
// robots fight back and move, so the glide is measured against a dummy that stands still.) A bash and a side kick
// cross-fade into their attack state, so the state begins a few frames after the press; the
// player must wait for it, kinematic, instead of losing the glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "combat/raycast_target.h"
#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/physics/physics_body.h"
#include "engine/runtime/headless_session.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::NewBotDie;
using game::RaycastTarget;

struct GlideCase {
    const char* name;
    bool inTheAir;  // an air side kick (a jump first), else a bash on the ground
    float stick;    // "Horizontal": > 0.5 the left move, < -0.5 the right one
    float distance;
};

// A floor with a training dummy 10 m ahead of the start, facing it.
constexpr const char* kDummyLevel = R"({
  "name": "GlideYard",
  "rules": {"RunLevel": false, "CombatLevel": true, "CanDash": true, "CanStim": false,
            "CanGrapple": false, "CanShield": false, "CanCrash": true},
  "start": {"position": [0, 0, 0], "yaw": 0},
  "blocks": [
    {"name": "Floor", "shape": "box", "position": [0, -0.5, 10], "scale": [20, 1, 30]}
  ],
  "volumes": [
    {"kind": "Robot", "name": "Dummy", "position": [0, 1, 10], "rotation": [0, 180, 0],
     "scale": [1, 2, 1], "fields": {"Robot_health": 150}}
  ]
})";

class ArenaGlideTest : public test::GameLevelTest, public ::testing::WithParamInterface<GlideCase> {
  protected:
    void SetUp() override { openFixtureLevel(kDummyLevel); }
    Input& input() { return engine().input(); }
    RaycastTarget& lockOn() { return *player().getComponentInChildren<RaycastTarget>(); }
    game::RigidbodyFirstPersonController& controller() {
        return *player().getComponent<game::RigidbodyFirstPersonController>();
    }
};

TEST_P(ArenaGlideTest, TheAttackGlidesOntoTheRobotAndLands) {
    const GlideCase& c = GetParam();
    session_->runSeconds(test::kLevelIntroSeconds + 0.5f);
    ASSERT_TRUE(manager().LevelStart);

    // The dummy nearest the start; the player stands `distance` in front of it, facing it.
    NewBotDie* robot = nullptr;
    for (NewBotDie* r : engine().scene().findComponents<NewBotDie>())
        if (!robot || r->object().position().z < robot->object().position().z) robot = r;
    ASSERT_NE(robot, nullptr);
    const Vec3 at = robot->object().position();
    player().setPosition({at.x, 1.0f, at.z - c.distance});
    player().setRotation(Quat::identity());
    session_->runFrames(20);
    ASSERT_TRUE(controller().Grounded());
    ASSERT_EQ(lockOn().enemy.get(), &robot->object()) << "the robot ahead is the target";
    const float health = robot->Robot_health;

    if (c.inTheAir) {
        input().onKey(game::kJumpKeyCode, true, InputSource::Script);
        session_->runFrames(1);
        input().onKey(game::kJumpKeyCode, false, InputSource::Script);
        session_->runFrames(8);
        ASSERT_FALSE(controller().Grounded()) << "the side kicks start in the air";
    }
    input().setAxisOverride("Horizontal", c.stick);
    input().onButton("Fire1", true, InputSource::Script);
    session_->runFrames(1);
    input().onButton("Fire1", false, InputSource::Script);
    input().setAxisOverride("Horizontal", 0.0f);
    EXPECT_TRUE(lockOn().Islookat) << "the request starts the glide";

    int glideFrames = 0;
    float closest = c.distance;
    for (int f = 0; f < 60; ++f) {
        session_->runFrames(1);
        if (lockOn().Islookat) ++glideFrames;
        const Vec3 d = robot->object().position() - player().position();
        closest = std::min(closest, std::hypot(d.x, d.z));
    }
    // The waiting frames (about three) and the travel time (0.25 to 0.3 s).
    EXPECT_GE(glideFrames, 15) << "the glide waited for the attack state and ran";
    EXPECT_LT(closest, 1.6f) << "the player reached the robot";
    EXPECT_LT(robot->Robot_health, health) << "the blow landed";
    EXPECT_FALSE(player().getComponent<PhysicsBody>()->isKinematic) << "physics is back";
    EXPECT_TRUE(controller().canrotate) << "the look is back";
}

INSTANTIATE_TEST_SUITE_P(
    FourToSixMetres, ArenaGlideTest,
    ::testing::Values(GlideCase{"BashLeftFromFourMetres", false, 1.0f, 4.0f},
                      GlideCase{"BashRightFromFiveMetres", false, -1.0f, 5.0f},
                      GlideCase{"BashLeftFromSixMetres", false, 1.0f, 6.0f},
                      GlideCase{"AirSideKickRightFromFourMetres", true, -1.0f, 4.0f},
                      GlideCase{"AirSideKickLeftFromFiveMetres", true, 1.0f, 5.0f},
                      GlideCase{"AirSideKickRightFromSixMetres", true, -1.0f, 6.0f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
