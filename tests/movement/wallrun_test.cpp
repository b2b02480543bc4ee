// Wall-running on small courses of walls in mid-air, driven by scripted input: the run speed
// fixed to 10..15 m/s, one run per side until the player lands, and the wall jump along the
// view.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/physics/physics.h"
#include "movement/parkour_player.h"
#include "movement/technique_camera.h"
#include "movement/wallrun.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

constexpr float kHeight = 30.0f;

class WallCourse : public MovementFixture {
  protected:
    Wallrun& wallrun() { return *player_->getComponent<Wallrun>(); }
    ParkourPlayer& parkour() { return *player_->getComponentInChildren<ParkourPlayer>(); }

    // A wall along z with its face 0.7 m from the player's line (x = 0), from z0 to z1.
    void wall(float side, float z0, float z1) {
        SceneObject& w = scene().createObject("Wall");
        w.setPosition({side * 1.2f, kHeight, 0.5f * (z0 + z1)});
        w.addComponent<BoxCollider>().size = {1.0f, 12.0f, z1 - z0};
    }
    // The player in mid-air at z = -2 flying forward at `speed`, forward held.
    void launch(float speed, float up = 0.0f) {
        player_ = scene().instantiate("Player", {0, kHeight, -2.0f}, Quat::identity());
        ASSERT_NE(player_, nullptr);
        axis("Vertical", 1.0f);
        body().setVelocity({0, up, speed});
        frames(1);
    }
    // Runs until the player is on a wall, at most `limit` frames.
    bool untilOnWall(int limit = 60) {
        for (int i = 0; i < limit; ++i) {
            if (wallrun().isWallL || wallrun().isWallR) return true;
            frames(1);
        }
        return wallrun().isWallL || wallrun().isWallR;
    }
};

struct SpeedCase {
    const char* name;
    float arrival;
    float expected;
};

class WallrunSpeed : public WallCourse, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(WallrunSpeed, RunSpeedIsFixedToTenToFifteen) {
    wall(+1, -5, 60);
    launch(GetParam().arrival);
    ASSERT_TRUE(untilOnWall(10));
    EXPECT_TRUE(wallrun().isWallR);
    EXPECT_FALSE(wallrun().isWallL);
    EXPECT_NEAR(wallrun().magnitude, GetParam().expected, 0.2f);
    seconds(0.8f);
    ASSERT_TRUE(wallrun().isWallR) << "the run ended on an endless wall";
    EXPECT_TRUE(controller().IsWallrunning);
    EXPECT_FLOAT_EQ(body().mass, kWallrunMass);
    const Vec3 v = body().velocity();
    EXPECT_NEAR(v.z, GetParam().expected, 0.3f) << "runs along the wall at the fixed speed";
    EXPECT_NEAR(v.x, 1.0f, 0.2f) << "a small push into the wall";
    EXPECT_NEAR(player_->position().y, kHeight, 3.0f) << "gravity does not pull the run down";

    // Releasing forward ends it; off the wall the body is heavy again.
    axis("Vertical", 0.0f);
    frames(2);
    EXPECT_FALSE(wallrun().isWallR);
    EXPECT_FALSE(controller().IsWallrunning);
    EXPECT_FLOAT_EQ(body().mass, kOffWallMass);
    EXPECT_TRUE(controller().afterwallrun);
}

INSTANTIATE_TEST_SUITE_P(Cases, WallrunSpeed,
                         ::testing::Values(SpeedCase{"Slow", 5.0f, kWallrunMinSpeed},
                                           SpeedCase{"InRange", 12.0f, 12.0f},
                                           SpeedCase{"Fast", 20.0f, kWallrunMaxSpeed}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChainCase {
    const char* name;
    float secondSide;  // +1 right, -1 left
    bool secondRuns;
};

class WallrunChain : public WallCourse, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(WallrunChain, OneRunPerSideUntilLanding) {
    // A right wall, a gap of 4 m, then a second wall on the given side.
    wall(+1, -5, 8);
    wall(GetParam().secondSide, 12, 40);
    launch(12.0f);
    ASSERT_TRUE(untilOnWall(10));
    ASSERT_TRUE(wallrun().isWallR);
    bool left = false, right = false, keptRight = true;
    // Past the end of the first wall.
    for (int i = 0; i < 120 && player_->position().z < 9.5f; ++i) frames(1);
    ASSERT_FALSE(wallrun().isWallR) << "the run outlived its wall";
    // Steer across the gap towards the second wall.
    axis("Horizontal", GetParam().secondSide);
    for (int i = 0; i < 120; ++i) {
        frames(1);
        keptRight = keptRight && wallrun().hasWallR;
        left = left || wallrun().isWallL;
        right = right || wallrun().isWallR;
    }
    const bool second = GetParam().secondSide > 0 ? right : left;
    EXPECT_EQ(second, GetParam().secondRuns);
    EXPECT_TRUE(keptRight) << "no ground touched: the right side stays used";
}

INSTANTIATE_TEST_SUITE_P(Cases, WallrunChain,
                         ::testing::Values(ChainCase{"SameSideRefused", +1, false},
                                           ChainCase{"OtherSideRuns", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WallCourse, LandingAllowsTheSameSideAgain) {
    ground();
    wall(+1, -5, 200);
    player_ = scene().instantiate("Player", {0, 1, 0}, Quat::identity());
    frames(3);
    wallrun().hasWallR = true;
    frames(2);
    EXPECT_FALSE(wallrun().hasWallR);
    EXPECT_FALSE(wallrun().isWallR) << "no run while grounded";
}

TEST_F(WallCourse, WallJumpLeavesAlongTheView) {
    wall(+1, -5, 60);
    launch(12.0f);
    ASSERT_TRUE(untilOnWall(10));
    // Turn the view 30 degrees away from the wall (to the left).
    axis("Mouse X", -10.0f / controller().mouseLook.XSensitivity);
    frames(3);
    axis("Mouse X", 0.0f);
    frames(1);
    ASSERT_TRUE(wallrun().isWallR) << "turning the view ended the run";
    tapKey(kJumpKeyCode);
    EXPECT_FALSE(wallrun().isWallR);
    EXPECT_TRUE(controller().afterwallrun);
    const Vec3 view = camera().forward();
    const Vec3 v = body().velocity();
    const Vec3 flatView = Vec3{view.x, 0, view.z}.normalized();
    const Vec3 flatV = Vec3{v.x, 0, v.z}.normalized();
    EXPECT_LT(view.x, -0.3f) << "the view turned away from the wall";
    EXPECT_GT(Vec3::dot(flatView, flatV), 0.98f) << "left along the view";
    EXPECT_GT(v.y, 0.5f * wallrun().Walljumpupforce);
    // Away from the wall, and no run again on it before landing.
    frames(30);
    EXPECT_LT(player_->position().x, -1.0f);
    EXPECT_FALSE(wallrun().isWallR);
}

// A wall across the path ends the run where the player meets it: no run on along the side
// wall through it, and the usual after-run window.
TEST_F(WallCourse, AWallAcrossThePathEndsTheRun) {
    wall(+1, -5, 60);
    SceneObject& across = scene().createObject("Across");
    across.setPosition({0, kHeight, 12.0f});
    across.addComponent<BoxCollider>().size = {3.0f, 12.0f, 0.5f};
    launch(12.0f);
    ASSERT_TRUE(untilOnWall(10));
    float endZ = 0.0f;
    for (int i = 0; i < 120 && wallrun().isWallR; ++i) {
        frames(1);
        endZ = player_->position().z;
    }
    EXPECT_FALSE(wallrun().isWallR) << "ran on into the wall ahead";
    EXPECT_GT(endZ, 9.0f) << "the run ended long before the wall";
    EXPECT_LT(endZ, 11.75f) << "went through the wall ahead";
    EXPECT_TRUE(controller().afterwallrun);
}

struct EdgeCase {
    const char* name;
    float side;   // +1 off the right edge, -1 off the left one
    float angle;  // degrees between the run and the edge
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class FloorEdge : public WallCourse, public ::testing::WithParamInterface<EdgeCase> {};

// A floor's own side face is no wall: a player who runs off the side of a floor at speed, at
// a slant, drops past the face without a wall-run along it.
TEST_P(FloorEdge, RunningOffTheSideOfAFloorDropsWithoutAWallrun) {
    const EdgeCase& c = GetParam();
    // A floor 4 m wide and 1 m thick along z, nothing under it.
    SceneObject& floor = scene().createObject("Floor");
    floor.setPosition({0, -0.5f, 40.0f});
    floor.addComponent<BoxCollider>().size = {4.0f, 1.0f, 100.0f};
    player_ = scene().instantiate("Player", {c.side * 1.0f, 1.0f, 0.0f},
                                  Quat::fromEuler(0.0f, c.side * c.angle, 0.0f));
    ASSERT_NE(player_, nullptr);
    frames(3);
    ASSERT_TRUE(controller().Grounded());
    // At full running speed.
    axis("Vertical", 1.0f);
    controller().speedmultiplier = 100.0f;
    body().setVelocity(player_->forward() * 11.0f);
    bool ran = false;
    float lowest = player_->position().y;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        ran = ran || wallrun().isWallL || wallrun().isWallR || controller().IsWallrunning;
        lowest = std::min(lowest, player_->position().y);
    }
    EXPECT_LT(lowest, -4.0f) << "the player ran off the edge and dropped";
    EXPECT_FALSE(ran) << "a wall-run along the floor's side face";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloorEdge,
    ::testing::Values(EdgeCase{"RightShallow", +1, 8.0f}, EdgeCase{"RightSlant", +1, 20.0f},
                      EdgeCase{"RightSteep", +1, 40.0f}, EdgeCase{"LeftShallow", -1, 8.0f},
                      EdgeCase{"LeftSlant", -1, 20.0f}, EdgeCase{"LeftSteep", -1, 40.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// What the player sees on a wall: the view leans away from it and the hand on the wall side
// is raised against it; both settle back once the run ends.
class WallrunPose : public WallCourse, public ::testing::WithParamInterface<float> {};

TEST_P(WallrunPose, ViewLeansAwayAndTheNearHandReachesForTheWall) {
    const float side = GetParam();
    wall(side, -5, 60);
    launch(12.0f);
    ASSERT_TRUE(untilOnWall(10));
    seconds(0.4f);
    ASSERT_TRUE(side > 0 ? wallrun().isWallR : wallrun().isWallL);
    const SceneObject* nearArm = camera().findChild(side > 0 ? "TopRotate/TopShake/Arms/ArmR"
                                                             : "TopRotate/TopShake/Arms/ArmL");
    const SceneObject* farArm = camera().findChild(side > 0 ? "TopRotate/TopShake/Arms/ArmL"
                                                            : "TopRotate/TopShake/Arms/ArmR");
    ASSERT_NE(nearArm, nullptr);
    ASSERT_NE(farArm, nullptr);
    const float lean = camera().up().x * side;
    EXPECT_LT(lean, -0.1f) << "the view should lean away from the wall";
    EXPECT_GT(nearArm->localPosition().y, farArm->localPosition().y + 0.1f)
        << "the wall-side hand is not raised";

    axis("Vertical", 0.0f);
    seconds(0.6f);
    EXPECT_NEAR(camera().up().x, 0.0f, 0.02f) << "the view did not come back upright";
    EXPECT_NEAR(nearArm->localPosition().y, farArm->localPosition().y, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Sides, WallrunPose, ::testing::Values(-1.0f, 1.0f),
                         [](const auto& info) { return info.param < 0 ? "Left" : "Right"; });

// The heading of a view direction, degrees about the vertical.
float headingOf(const Vec3& d) {
    return std::atan2(d.x, d.z) * kRad2Deg;
}

enum class RunEnd { ForwardReleased, WallEnds, WallJump };

struct HandoverCase {
    const char* name;
    float side;  // +1 a wall on the right, -1 on the left
    RunEnd end;
    friend void PrintTo(const HandoverCase& c, std::ostream* os) { *os << c.name; }
};

class WallrunHandover : public WallCourse, public ::testing::WithParamInterface<HandoverCase> {};

// The free look turns the view 60 degrees away from the wall; when the run ends without a
// jump the turn is folded into the body and the controller's look carries on from there. The
// same on either side: the frame after the run ends must not take the other wall's limits.
TEST_P(WallrunHandover, TheLookContinuesFromTheTurnedHeading) {
    const HandoverCase& c = GetParam();
    // A wall beside the gap, ending at z = 14.
    wall(c.side, -5, 14);
    launch(12.0f);
    ASSERT_TRUE(untilOnWall(10));
    ASSERT_TRUE(c.side > 0 ? wallrun().isWallR : wallrun().isWallL);
    frames(5);
    ASSERT_FALSE(controller().canrotate) << "the run has the view";

    // 6 frames of 10 degrees away from the wall.
    const float away = -c.side;
    const float sensitivity = controller().mouseLook.XSensitivity;
    axis("Mouse X", away * 10.0f / sensitivity);
    frames(6);
    axis("Mouse X", 0.0f);
    frames(2);
    ASSERT_TRUE(controller().IsWallrunning) << "turning the view ended the run";
    EXPECT_NEAR(parkour().SecondaryCam->followAngles().y, away * 60.0f, 0.5f);
    const float seenDuringRun =
        mathf::deltaAngle(headingOf(player_->forward()), headingOf(camera().forward()));
    EXPECT_NEAR(seenDuringRun, away * 60.0f, 1.0f) << "the free look adds to the body's heading";

    if (c.end == RunEnd::ForwardReleased) axis("Vertical", 0.0f);
    if (c.end == RunEnd::WallJump) input().onKey(kJumpKeyCode, true, InputSource::Script);
    // Until the run ends and a few frames beyond, watching the view every frame.
    float seen = headingOf(camera().forward());
    float endHeading = seen;
    float largestStep = 0.0f;
    float endZ = 0.0f;
    int afterRun = -1;
    for (int i = 0; i < 120 && afterRun < 10; ++i) {
        if (controller().IsWallrunning) {
            endHeading = headingOf(camera().forward());
            endZ = player_->position().z;
        }
        frames(1);
        input().onKey(kJumpKeyCode, false, InputSource::Script);
        const float now = headingOf(camera().forward());
        largestStep = std::max(largestStep, std::fabs(mathf::deltaAngle(seen, now)));
        seen = now;
        if (!controller().IsWallrunning) ++afterRun;
    }
    ASSERT_GE(afterRun, 10) << "the run did not end";
    if (c.end == RunEnd::WallEnds)
        EXPECT_GT(endZ, 12.5f) << "the run lasted to the end of the wall";
    else
        EXPECT_LT(endZ, 10.0f) << "the run ended at once";
    EXPECT_FALSE(wallrun().isWallR || wallrun().isWallL);
    EXPECT_TRUE(controller().canrotate) << "the look is back";
    EXPECT_LT(largestStep, 3.0f) << "the view jumped in the handover";
    // Within a couple of degrees: the run's lean of the view settles over the next frames.
    EXPECT_NEAR(mathf::deltaAngle(endHeading, player_->euler().y), 0.0f, 2.0f)
        << "the body faces the heading seen at the end of the run";
    EXPECT_NEAR(mathf::deltaAngle(endHeading, headingOf(camera().forward())), 0.0f, 2.0f);

    // The controller's look turns on from there.
    const float before = player_->euler().y;
    axis("Mouse X", away * 5.0f / sensitivity);
    frames(1);
    axis("Mouse X", 0.0f);
    frames(1);
    EXPECT_NEAR(mathf::deltaAngle(before, player_->euler().y), away * 5.0f, 0.5f);
    EXPECT_NEAR(mathf::deltaAngle(player_->euler().y, headingOf(camera().forward())), 0.0f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WallrunHandover,
    ::testing::Values(HandoverCase{"RightForwardReleased", +1, RunEnd::ForwardReleased},
                      HandoverCase{"RightWallEnds", +1, RunEnd::WallEnds},
                      HandoverCase{"RightWallJump", +1, RunEnd::WallJump},
                      HandoverCase{"LeftForwardReleased", -1, RunEnd::ForwardReleased},
                      HandoverCase{"LeftWallEnds", -1, RunEnd::WallEnds},
                      HandoverCase{"LeftWallJump", -1, RunEnd::WallJump}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game::test
