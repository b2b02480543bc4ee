// The arrows that point at the robots around the player: each sits at the edge of the view
// in the robot's direction and points that way (faint for a robot the player can see ahead),
// six robots or more hide them all, and a steady frame of arrows allocates nothing.
#include <cmath>
#include <string>
#include <vector>

#include "combat/enemy_pointer.h"
#include "tests/combat/attack/attack_fixture.h"
#include "tests/support/alloc_counter.h"

namespace vl::game::test {
namespace {

class ArrowsTest : public AttackFixture {
  protected:
    ArrowsTest() { withInterface = true; }

    std::vector<EnemyPointer*> shownArrows() {
        std::vector<EnemyPointer*> shown;
        for (const Ref<SceneObject>& p : attack().pointers)
            if (p && p->activeInHierarchy()) shown.push_back(p->getComponent<EnemyPointer>());
        return shown;
    }
    float width() { return static_cast<float>(UiSystem::of(*engine_)->screenWidth()); }
    float height() { return static_cast<float>(UiSystem::of(*engine_)->screenHeight()); }
};

struct ArrowCase {
    const char* name;
    float x, z;    // the robot, the player at the origin facing +z
    float yaw;     // degrees the player is turned to the right before looking
    float dx, dy;  // the arrow's direction on the screen
    bool faint;    // the robot is in view
};

class ArrowDirections : public ArrowsTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowDirections, TheArrowSitsAtTheEdgeOfTheViewInTheRobotsDirection) {
    const ArrowCase& c = GetParam();
    robot(c.x, c.z, 400.0f);
    // Turned the way every technique turns the player: with the look handed over.
    controller().canrotate = false;
    player_->setRotation(Quat::fromEuler(0.0f, c.yaw, 0.0f));
    frames(1);
    controller().canrotate = true;
    frames(5);
    const std::vector<EnemyPointer*> shown = shownArrows();
    ASSERT_EQ(shown.size(), 1u) << "one arrow for the one robot";
    const EnemyPointer& arrow = *shown.front();
    ASSERT_TRUE(arrow.visible()) << "the arrow is laid out on the screen";

    const Vec2 d = arrow.screenDirection();
    EXPECT_NEAR(d.x, c.dx, 0.1f);
    EXPECT_NEAR(d.y, c.dy, 0.1f);
    // Near the edge it points at: within the outer fifth of the screen on that side, never
    // in the middle where the track and the robots are.
    const Vec2 p = arrow.screenPosition();
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, width());
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, height());
    const float across = c.dx > 0.5f ? p.x / width() : (c.dx < -0.5f ? 1.0f - p.x / width() : 1.0f);
    const float upDown =
        c.dy > 0.5f ? p.y / height() : (c.dy < -0.5f ? 1.0f - p.y / height() : 1.0f);
    EXPECT_GT(across, 0.8f) << "at the side the robot is on";
    EXPECT_GT(upDown, 0.7f) << "at the top for a robot ahead, the bottom for one behind";
    if (c.faint) {
        EXPECT_LT(arrow.strength(), 0.5f) << "a robot in view gets a faint arrow";
    } else {
        EXPECT_FLOAT_EQ(arrow.strength(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Robots, ArrowDirections,
    ::testing::Values(ArrowCase{"Ahead", 0.0f, 6.0f, 0.0f, 0.0f, 1.0f, true},
                      ArrowCase{"Behind", 0.0f, -6.0f, 0.0f, 0.0f, -1.0f, false},
                      ArrowCase{"Right", 6.0f, 0.0f, 0.0f, 1.0f, 0.0f, false},
                      ArrowCase{"Left", -6.0f, 0.0f, 0.0f, -1.0f, 0.0f, false},
                      // Turned a quarter to the right, the robot ahead is on the left.
                      ArrowCase{"AheadAfterAQuarterTurn", 0.0f, 6.0f, 90.0f, -1.0f, 0.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The scene data turns every arrow by pointerrotoffset after the template is built; each
// arrow takes its straight-ahead turn from the same value.
class TurnedArrows : public ArrowsTest {
  protected:
    void beforeFirstFrame(SceneObject& player) override {
        player.getComponentInChildren<PlayerAttack>()->pointerrotoffset = 90.0f;
    }
};

TEST_F(TurnedArrows, StillPointAtTheirRobots) {
    robot(6.0f, 0.0f, 400.0f);
    frames(5);
    const std::vector<EnemyPointer*> shown = shownArrows();
    ASSERT_EQ(shown.size(), 1u);
    const Vec2 d = shown.front()->screenDirection();
    EXPECT_NEAR(d.x, 1.0f, 0.1f) << "the robot on the right";
    EXPECT_NEAR(d.y, 0.0f, 0.1f);
}

TEST_F(ArrowsTest, SixRobotsAroundHideEveryArrow) {
    for (int i = 0; i < 5; ++i) robot(-6.0f + 3.0f * static_cast<float>(i), -6.0f, 400.0f);
    frames(5);
    EXPECT_EQ(shownArrows().size(), 5u);
    robot(6.0f, 6.0f, 400.0f);
    frames(5);
    EXPECT_TRUE(shownArrows().empty());
}

TEST_F(ArrowsTest, SteadyFramesOfTurningArrowsAllocateNothing) {
    robot(0.0f, -6.0f, 400.0f);
    robot(6.0f, 2.0f, 400.0f);
    robot(-5.0f, 4.0f, 400.0f);
    frames(60);
    ASSERT_EQ(shownArrows().size(), 3u);
    // The view turns, so every arrow turns each frame.
    axis("Mouse X", 1.0f);
    frames(10);
    long allocations = 0;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        const long before = vl::test::allocationCount();
        attack().updateArrows();
        allocations += vl::test::allocationCount() - before;
    }
    EXPECT_EQ(allocations, 0) << "the arrow step turns its arrows in place";
    EXPECT_EQ(shownArrows().size(), 3u);
}

}  // namespace
}  // namespace vl::game::test
