// Punching a robot from close by: the first-person hands stop at the robot's surface instead
// of passing into it, the blows still land, and with no robot near the arms stay where the
// animation puts them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "combat/arm_reach.h"
#include "engine/physics/collider.h"
#include "scenes/game_layers.h"
#include "tests/combat/attack/attack_fixture.h"

namespace vl::game::test {
namespace {

class ArmReachTest : public AttackFixture {
  protected:
    ArmReach& reach() { return *player_->getComponentInChildren<ArmReach>(); }
    // How deep the deepest hand is inside a robot's limb now, metres (0: none touches). The
    // limbs' shapes are the boxes and spheres the robot is drawn with; the hands are taken as
    // spheres a little smaller than they are drawn.
    float deepestHand(const NewBotDie& robot) {
        float deepest = 0.0f;
        const float r = reach().handRadius * 0.8f;
        for (const Ref<SceneObject>& hand : reach().hands) {
            for (const BoxCollider* box : robot.object().getComponentsInChildren<BoxCollider>()) {
                if (!box->enabled() || box->object().layer() != limbLayer()) continue;
                const Vec3 p = box->object().inverseTransformPoint(hand->position()) - box->center;
                const Vec3 h = box->size * 0.5f;
                const Vec3 q{std::fabs(p.x) - h.x, std::fabs(p.y) - h.y, std::fabs(p.z) - h.z};
                const Vec3 out{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
                const float inside = std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
                deepest = std::max(deepest, r - (out.length() + inside));
            }
            for (const SphereCollider* s :
                 robot.object().getComponentsInChildren<SphereCollider>()) {
                if (!s->enabled() || s->object().layer() != limbLayer()) continue;
                const float d = (s->object().transformPoint(s->center) - hand->position()).length();
                deepest = std::max(deepest, r + s->radius - d);
            }
        }
        return deepest;
    }
    int limbLayer() { return gameLayer(*engine_, kRagdollLayerName); }
};

struct ReachCase {
    const char* name;
    float distance;  // the robot ahead, centre to centre
    bool walkIn;     // the player keeps walking into the robot between blows
};

class CloseRangePunches : public ArmReachTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(CloseRangePunches, TheHandsStopAtTheRobotAndTheBlowsLand) {
    const ReachCase& c = GetParam();
    NewBotDie& r = robot(0.0f, c.distance, 100000.0f);
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object());
    if (c.walkIn) axis("Vertical", 1.0f);
    holdAttack(true);
    int framesInside = 0;
    float mostPulled = 0.0f;
    for (int f = 0; f < 150; ++f) {
        frames(1);
        const float depth = deepestHand(r);
        if (depth > 0.0f) ++framesInside;
        mostPulled = std::max(mostPulled, reach().pulledBack());
    }
    holdAttack(false);
    axis("Vertical", 0.0f);
    EXPECT_EQ(framesInside, 0) << "a hand passed into the robot";
    EXPECT_GT(mostPulled, 0.02f) << "the arms drew back from the robot";
    EXPECT_LT(r.Robot_health, 100000.0f) << "the punches still land";
}

INSTANTIATE_TEST_SUITE_P(Distances, CloseRangePunches,
                         ::testing::Values(ReachCase{"FromTheStrikingPoint", 1.2f, false},
                                           ReachCase{"WalkingIntoTheRobot", 1.2f, true},
                                           ReachCase{"FromFourMetres", 4.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArmReachTest, WithNoRobotNearTheArmsStayWhereTheAnimationPutsThem) {
    holdAttack(true);
    for (int f = 0; f < 60; ++f) {
        frames(1);
        ASSERT_FLOAT_EQ(reach().pulledBack(), 0.0f) << "frame " << f;
    }
    holdAttack(false);
}

TEST_F(ArmReachTest, TheArmsComeForwardAgainSteadilyWhenTheRobotIsGone) {
    NewBotDie& r = robot(0.0f, 1.2f, 100000.0f);
    frames(5);
    axis("Vertical", 1.0f);
    holdAttack(true);
    for (int f = 0; f < 150 && reach().pulledBack() < 0.05f; ++f) frames(1);
    holdAttack(false);
    axis("Vertical", 0.0f);
    ASSERT_GE(reach().pulledBack(), 0.05f) << "pressed against the robot, the arms drew back";

    scene().destroy(*r.object().parent());
    frames(1);  // removed at the end of this frame
    const float pulled = reach().pulledBack();
    frames(1);
    EXPECT_LT(reach().pulledBack(), pulled);
    EXPECT_GT(reach().pulledBack(), 0.0f) << "no jump forward";
    seconds(0.5f);
    EXPECT_FLOAT_EQ(reach().pulledBack(), 0.0f);
}

}  // namespace
}  // namespace vl::game::test
