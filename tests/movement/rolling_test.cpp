// Landings of the real player on a flat floor: the fall speed at the moment the deep ground
// sensor meets the floor decides between a roll that keeps the momentum, an impact that costs
// half of it, and nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/animation_controller.h"
#include "combat/raycast_target.h"
#include "engine/physics/physics.h"
#include "movement/parkour_player.h"
#include "movement/rolling.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

struct Landing {
    const char* name;
    float fallSpeed;     // m/s downwards when the ground sensor meets the floor
    float forwardSpeed;  // m/s along the facing (negative: backwards)
    const char* state;   // the full body's state after the landing; "" for none of the three
    float momentumLoss;  // speed-multiplier points the landing costs
    bool lockedOn = false;  // the view is locked on to a robot through the fall
    friend void PrintTo(const Landing& l, std::ostream* os) { *os << l.name; }
};

const Landing kLandings[] = {
    {"SixteenForwardRollsAndKeepsTheMomentum", 16.0f, 5.0f, "Roll", 0.0f},
    {"SixteenBackwardsRollsBackwards", 16.0f, -3.0f, "RollBackWards", 0.0f},
    {"TwelveFromTheJumpPoseHalvesTheMomentum", 12.0f, 5.0f, "Impact", kImpactMomentumLoss},
    {"EightDoesNothing", 8.0f, 5.0f, "", 0.0f},
    {"LockedOnNeverRolls", 16.0f, 5.0f, "", 0.0f, true},
    {"LockedOnNeverImpacts", 12.0f, 5.0f, "", 0.0f, true},
};

class Landings : public MovementFixture, public ::testing::WithParamInterface<Landing> {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        ground();
        spawnPlayer();
    }
    ParkourPlayer& parkour() { return *player_->getComponentInChildren<ParkourPlayer>(); }
    std::string bodyState() {
        const AnimationController& a = *parkour().anim;
        return std::string(a.isInTransition(0) ? a.nextState(0).name() : a.currentState(0).name());
    }
    bool groundSensed() { return controller().DetectGroundSlide->Obstruction; }
};

TEST_P(Landings, TheFallSpeedPicksTheLanding) {
    const Landing& l = GetParam();
    // Up in the air, at full momentum, driven down at the landing speed until the deep ground
    // sensor meets the floor.
    player_->setPosition({0, 9.0f, 0});
    frames(1);
    bool airborne = false;
    for (int i = 0; i < 120 && !(airborne && groundSensed()); ++i) {
        airborne = airborne || !groundSensed();
        body().setVelocity({0, -l.fallSpeed, l.forwardSpeed});
        controller().speedmultiplier = 100.0f;
        if (l.lockedOn) player_->getComponentInChildren<RaycastTarget>()->Islookat = true;
        frames(1);
    }
    ASSERT_TRUE(groundSensed()) << "the player reaches the floor";
    const float after = controller().speedmultiplier;
    EXPECT_NEAR(after, 100.0f - l.momentumLoss, 3.0f) << "the momentum after the landing";
    frames(2);
    const std::string state = bodyState();
    if (*l.state) {
        EXPECT_EQ(state, l.state);
        EXPECT_TRUE(controller().IsRolling || state == "Impact");
    } else {
        EXPECT_NE(state, "Roll");
        EXPECT_NE(state, "RollBackWards");
        EXPECT_NE(state, "Impact");
        EXPECT_FALSE(controller().IsRolling);
    }
    if (std::string(l.state) == "Roll") {
        // The roll carries the player on at its own pace, and the momentum stays.
        frames(10);
        EXPECT_NEAR(body().velocity().z, kRollForwardSpeed, 0.5f);
        EXPECT_FALSE(controller().canrotate) << "the roll holds the view";
        EXPECT_GT(controller().speedmultiplier, 90.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Landings, ::testing::ValuesIn(kLandings),
                         [](const auto& info) { return std::string(info.param.name); });

// The view after a roll continues from where the roll left it: no jump back when the view is
// handed back to the controller.
TEST_F(Landings, AfterARollTheViewIsHandedBackWithoutAJump) {
    // Turned away from +Z with the look first, as a player would.
    axis("Mouse X", 1.0f);
    frames(10);
    axis("Mouse X", 0.0f);
    frames(30);
    const float heading = player_->euler().y;
    ASSERT_GT(heading, 5.0f);
    player_->setPosition({0, 9.0f, 0});
    frames(1);
    for (int i = 0; i < 120 && !(i > 2 && groundSensed()); ++i) {
        body().setVelocity(player_->forward() * 5.0f + Vec3{0, -17.0f, 0});
        frames(1);
    }
    frames(2);
    ASSERT_TRUE(controller().IsRolling);
    float lastYaw = player_->euler().y;
    int heldFrames = 0;
    while (controller().IsRolling && heldFrames < 120) {
        frames(1);
        ++heldFrames;
    }
    ASSERT_FALSE(controller().IsRolling) << "the roll ends";
    lastYaw = player_->euler().y;
    frames(10);
    EXPECT_TRUE(controller().canrotate) << "the controller has the view back";
    EXPECT_NEAR(player_->euler().y, lastYaw, 0.5f) << "the heading did not jump";
    EXPECT_NEAR(lastYaw, heading, 1.0f) << "the roll keeps the heading it started with";
}

}  // namespace
}  // namespace vl::game::test
