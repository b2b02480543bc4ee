// The melee robot against the real player: sight, running, the attacks and their timing, the
// knock-back, grabs, the charge's invincibility, falling off a ledge and stopped time.
#include <cmath>

#include "melee_fixture.h"

namespace vl::game::test {
namespace {

// --- Sight ---

struct SightCase {
    const char* name;
    Vec3 robotAt;
    // Degrees about the vertical axis: 180 faces -z, toward the player at the origin, 0 faces away
    // from it and 90 faces along +x.
    float robotYaw;
    bool wall;  // a wall halfway between
    // Expected line of sight alone. Facing plays no part in it, so the robot with its back turned
    // still expects true.
    bool sees;
    // Expected result of the view test, which needs both a clear line and the right facing: SideOn
    // fails it on facing, WallBetween on the line.
    bool inView;
};

class SightTest : public MeleeFixture, public ::testing::WithParamInterface<SightCase> {};

// The two detector flags are checked apart because they answer different questions: whether the
// line to the player is free, and whether the player is also inside the robot's view.
TEST_P(SightTest, SeesThePlayerOnlyInItsViewAndNeverThroughAWall) {
    const SightCase& c = GetParam();
    MeleeBot& bot = meleeRobot("MeleeRobotLunge", c.robotAt, c.robotYaw);
    if (c.wall) {
        SceneObject& wall = scene().createObject("Wall");
        // For a robot at z = 10 the centre comes to (0, 1.5, 5). At 3 m high the wall stands on
        // the floor and reaches y = 3, across the straight line to the player.
        wall.setPosition(c.robotAt * 0.5f + Vec3{0, 1.5f, 0});
        wall.addComponent<BoxCollider>().size = {6, 3, 0.5f};
    }
    // The level does not start: the AI stays off and the robot keeps its facing.
    ground({400, 1, 400});
    spawnPlayer();
    seconds(1.0f);
    EXPECT_EQ(bot.raycastDetect->seeplayer_excludebot, c.sees);
    EXPECT_EQ(bot.raycastDetect->seeplayer_stealth, c.inView);
}

INSTANTIATE_TEST_SUITE_P(
    Melee, SightTest,
    ::testing::Values(SightCase{"Facing", {0, 0, 10}, 180.0f, false, true, true},
                      SightCase{"BackTurned", {0, 0, 10}, 0.0f, false, true, false},
                      SightCase{"SideOn", {0, 0, 10}, 90.0f, false, true, false},
                      SightCase{"WallBetween", {0, 0, 10}, 180.0f, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The robot faces the player with a clear line, so the switched-off view test is what keeps it
// standing. The four seconds outlast the three within which the running test expects a robot to
// set off.
TEST_F(MeleeFixture, ARobotWithoutTheViewTestSeesButNeverRuns) {
    MeleeBot& bot = meleeRobot("MeleeRobotLunge", {0, 0, 10});
    bot.raycastDetect->NeedstealthDetect = false;
    startFight();
    const Vec3 at = bot.object().position();
    seconds(4.0f);
    EXPECT_TRUE(bot.raycastDetect->seeplayer_excludebot);
    EXPECT_FALSE(bot.raycastDetect->seeplayer_stealth);
    EXPECT_LT((bot.object().position() - at).length(), 0.05f) << "it stood its ground";
}

TEST_F(MeleeFixture, RunsAtThePlayerAndStopsInsideItsAttackRange) {
    MeleeBot& bot = meleeRobot("MeleeRobotCharge", {0, 0, 12});
    bot.FarAttackDetect = nullptr;  // no charge: only the run
    startFight();
    ASSERT_TRUE(until([&] { return bot.CanMove; }, 3.0f)) << "it sets off";
    ASSERT_TRUE(until([&] { return bot.InBotAttackRange; }, 5.0f));
    // Reaching the range and stopping are separate events, so the robot gets a second to come to
    // rest before its distance is measured.
    seconds(1.0f);
    const float d = (bot.object().position() - playerPosition()).length();
    // The distance is three-dimensional, so any height difference between the two positions uses
    // up part of the 0.6 m allowance.
    EXPECT_LT(d, bot.BotAttackRange + 0.6f);
    EXPECT_FALSE(bot.CanMove);
}

// --- The near attack ---

// The robot 1.3 m in front of the player, facing it: only the near range holds the player.
class NearAttack : public MeleeFixture {
  protected:
    // Places the robot before it starts the level, so the first attack countdown is already
    // running when this returns.
    MeleeBot& closeRobot(float yaw = 180.0f) {
        MeleeBot& bot = meleeRobot("MeleeRobotCharge", {0, 0, 1.3f}, yaw);
        startFight();
        return bot;
    }
    // Seconds until the robot's next attack starts (IsRealAttack rises), or -1.
    float nextAttack(MeleeBot& bot, float limit) {
        // Both loops add to the same t, so the limit covers waiting out a running attack and
        // waiting for the next one together.
        float t = 0.0f;
        // An attack already under way is waited out first. Without this step a second call would
        // return at once with the attack that the first call found.
        while (bot.IsRealAttack && t < limit) {
            frames(1);
            t += frameTime;
        }
        while (!bot.IsRealAttack && t < limit) {
            frames(1);
            t += frameTime;
        }
        return bot.IsRealAttack ? t : -1.0f;
    }
};

TEST_F(NearAttack, OneAttackPerStayAndTheNextOnlyAfterTheWindow) {
    MeleeBot& bot = closeRobot();
    const float first = nextAttack(bot, 3.0f);
    ASSERT_GT(first, 0.0f);
    // startFight() ran the level's first two frames already.
    EXPECT_GE(first, bot.NearAttackTime - 3 * frameTime)
        << "the player must stay in range for the attack time";
    // When the attack flag rises the animator may still be blending. The attack is then the next
    // state, and it becomes the current one only once the blend is over.
    EXPECT_EQ(std::string(bot.anim->nextState(0).valid() ? bot.anim->nextState(0).name()
                                                         : bot.anim->currentState(0).name()),
              "NearAttack");
    // The flag is still up from the first attack and no frame has run since, so this time counts
    // from the start of one attack to the start of the next.
    const float second = nextAttack(bot, 4.0f);
    ASSERT_GT(second, 0.0f);
    EXPECT_GE(second, kAttackWindow + bot.NearAttackTime - 0.05f)
        << "the window, then a fresh countdown";
}

// Follows one grab through three stages: held with health untouched, the blow with its damage and
// release, and the push that the blow gives.
TEST_F(NearAttack, AGrabHoldsThePlayerUntilTheBlowWhichHurtsAndPushesAlongTheRobot) {
    MeleeBot& bot = closeRobot();
    ASSERT_TRUE(until([&] { return bot.IsRealAttack; }, 3.0f));
    frames(1);
    EXPECT_TRUE(traversal().IsGrabbedByEnemy);
    EXPECT_TRUE(bot.holdsPlayer());
    const float before = health().health;
    // Stops 0.15 s short of the hit, so the 0.3 s wait further down brackets it. A blow that comes
    // much too early or too late fails the test.
    seconds(bot.NearAttack_HitTime - 0.15f);
    EXPECT_TRUE(traversal().IsGrabbedByEnemy) << "held through the wind-up";
    EXPECT_FLOAT_EQ(health().health, before) << "no damage before the hit time";
    ASSERT_TRUE(until([&] { return health().health < before; }, 0.3f));
    EXPECT_NEAR(health().health, before - bot.NearAttackDamage, 1.0f);
    EXPECT_FALSE(traversal().IsGrabbedByEnemy) << "the blow lets go";
    // The wait above ends in the very frame that the damage shows, so this is the velocity from
    // the blow before later frames can slow it.
    const Vec3 v = body().velocity();
    const Vec3 forward = bot.object().forward();
    // Projects the horizontal velocity onto the robot's forward direction and leaves out any
    // vertical part. With forward at (0, 0, -1) the sum is simply -v.z.
    EXPECT_GT(v.x * forward.x + v.z * forward.z, 0.8f * bot.NearAttackKnockBack)
        << "pushed along the robot's forward direction";
}

TEST_F(NearAttack, APlayerWhoGetsAwayBeforeTheHitTakesNothing) {
    MeleeBot& bot = closeRobot();
    ASSERT_TRUE(until([&] { return bot.IsRealAttack; }, 3.0f));
    frames(1);
    // The grab is ended before the move, so the player is free when it is put down at z = -8,
    // about 9.3 m from the robot.
    traversal().StopGrab();
    holdPlayer({0, 1.0f, -8.0f});
    const float before = health().health;
    seconds(bot.NearAttack_HitTime + 0.2f);
    // Compares with "at least" because a rise in health is no failure here; a loss is.
    EXPECT_GE(health().health, before);
    EXPECT_FALSE(traversal().IsGrabbedByEnemy);
}

TEST_F(NearAttack, ARobotKilledMidGrabLetsGo) {
    MeleeBot& bot = closeRobot();
    ASSERT_TRUE(until([&] { return traversal().IsGrabbedByEnemy; }, 3.0f));
    // Read while the robot still lives, so a blow that lands at any point after its death shows up
    // as a loss.
    const float before = health().health;
    healthOf(bot).Die();
    frames(2);
    EXPECT_TRUE(healthOf(bot).IsDead);
    EXPECT_FALSE(traversal().IsGrabbedByEnemy);
    seconds(1.0f);
    EXPECT_GE(health().health, before) << "a dead robot strikes nothing";
}

// The robots stand 1.3 m away on opposite sides, both facing the player, so they reach for it
// under equal conditions.
TEST_F(MeleeFixture, APlayerAlreadyGrabbedCannotBeGrabbedByAnother) {
    MeleeBot& first = meleeRobot("MeleeRobotCharge", {0, 0, 1.3f}, 180.0f);
    MeleeBot& second = meleeRobot("MeleeRobotCharge", {0, 0, -1.3f}, 0.0f);
    startFight();
    // Both attacks have to be running in the same frame; otherwise the second robot might not have
    // tried to grab at all.
    ASSERT_TRUE(until([&] { return first.IsRealAttack && second.IsRealAttack; }, 3.0f));
    frames(1);
    ASSERT_TRUE(traversal().IsGrabbedByEnemy);
    // The two answers must differ, which rules out both robots holding the player as well as
    // neither of them.
    EXPECT_NE(first.holdsPlayer(), second.holdsPlayer()) << "one robot holds the player";
    SceneObject* holder = traversal().enemytoface.get();
    seconds(0.2f);
    EXPECT_EQ(traversal().enemytoface.get(), holder);
    // The other robot dying does not free the player from the one that holds it.
    MeleeBot& other = first.holdsPlayer() ? second : first;
    healthOf(other).Die();
    frames(2);
    EXPECT_TRUE(traversal().IsGrabbedByEnemy);
}

// --- Charge, ledge, stopped time ---

TEST_F(MeleeFixture, AChargingRobotIsInvincibleWithThePlayerInFrontOfIt) {
    MeleeBot& bot = meleeRobot("MeleeRobotCharge", {0, 0, 4.0f});
    bot.NearAttackDetect = nullptr;  // the charge runs its full second into the player
    startFight();
    NewBotDie& robot = healthOf(bot);
    // Both flags must be up in one frame. The wait returns without running another, so the damage
    // below strikes while the robot is still protected.
    ASSERT_TRUE(until([&] { return bot.IsCharge && robot.Invincible; }, 4.0f));
    EXPECT_TRUE(robot.Invincible);
    const float before = robot.Robot_health;
    robot.GetDamage(100.0f, "Kicked");
    EXPECT_FLOAT_EQ(robot.Robot_health, before);
}

struct LedgeCase {
    const char* name;
    float push;  // m/s outward
    // Checked against the death flag and not against health, since it is the fall that has to kill
    // the robot, with no damage dealt by the test.
    bool dies;
};

class LedgeTest : public MeleeFixture, public ::testing::WithParamInterface<LedgeCase> {};

// The robot starts 1.2 m from the edge. In 1.5 s a push of 0.5 m/s covers at most 0.75 m and
// leaves it on the floor, while 8 m/s would cover 12 m if nothing slowed it.
TEST_P(LedgeTest, ARobotPushedOffALedgeDiesThroughItsGroundCheck) {
    const LedgeCase& c = GetParam();
    // The floor ends at x = 200; the robot stands by the edge with its back to the player.
    MeleeBot& bot = meleeRobot("MeleeRobotLunge", {198.8f, 0, 0}, 90.0f);
    startFight();
    // Gives the robot a few frames to settle on the floor before its velocity is overwritten.
    frames(10);
    bot.rb->setVelocity({c.push, 0, 0});
    seconds(1.5f);
    EXPECT_EQ(healthOf(bot).IsDead, c.dies);
}

INSTANTIATE_TEST_SUITE_P(Melee, LedgeTest,
                         ::testing::Values(LedgeCase{"Pushed", 8.0f, true},
                                           LedgeCase{"Nudged", 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeleeFixture, InStoppedTimeTheRobotStandsStillAndCarriesOnAfterwards) {
    MeleeBot& bot = meleeRobot("MeleeRobotLunge", {0, 0, 14});
    bot.FarAttackDetect = nullptr;
    startFight();
    ASSERT_TRUE(until([&] { return bot.CanMove; }, 3.0f));
    // Lets the run get going, so that stopping time has real movement to halt.
    seconds(0.3f);
    timemanager->StopTime();
    // The resting position is read a few frames after the stop, so movement still ending at that
    // moment is not counted as drift.
    frames(10);
    const Vec3 stopped = bot.object().position();
    seconds(1.5f);
    EXPECT_LT((bot.object().position() - stopped).length(), 0.02f);
    timemanager->ContinueTime();
    seconds(2.5f);
    // The robot runs from z = 14 toward the origin, so progress shows as a falling z.
    EXPECT_LT(bot.object().position().z, stopped.z - 1.0f) << "it runs on";
}

// The blue robot's blast throws the limbs of a dead robot lying ahead of it away from it.
class BlastThrowsLimbs : public MeleeFixture, public ::testing::WithParamInterface<bool> {};

// The run without a blast is the control: it shows that the limbs lie still by themselves, so the
// movement in the other run comes from the blast.
TEST_P(BlastThrowsLimbs, OnlyWhenItBlasts) {
    const bool blasts = GetParam();
    MeleeBot& blaster = meleeRobot("MeleeRobotBlast", {0, 0, 8});
    SceneObject* dummyRoot = scene().instantiate("Robot", {0, 0, 5}, Quat::identity());
    ASSERT_NE(dummyRoot, nullptr);
    NewBotDie& dummy = *dummyRoot->getComponentInChildren<NewBotDie>(true);
    // The player far off to the side, out of the robots' way.
    startFight({40, 1.0f, -40});
    // One more than the full health kills in a single hit, whatever figure the template sets.
    dummy.GetDamage(dummy.Robot_health + 1.0f, "Kicked");
    // The limbs need time to drop and come to rest, or their fall would be mixed into the measured
    // shift.
    seconds(1.0f);
    ASSERT_TRUE(dummy.IsDead);
    auto meanZ = [&] {
        float z = 0.0f;
        for (const Ref<PhysicsBody>& l : dummy.disableKinematic) z += l->object().position().z;
        return z / static_cast<float>(dummy.disableKinematic.size());
    };
    // Comes before the first call of meanZ, which divides by the number of limbs.
    ASSERT_FALSE(dummy.disableKinematic.empty());
    const float before = meanZ();
    // The attack is started directly by its operation name, so the test does not depend on the
    // robot's AI choosing to blast with the player far away.
    if (blasts) blaster.callOperation("AttackPlayerRanged2Function", OperationArg{0.0f});
    seconds(0.6f);
    const float moved = meanZ() - before;  // the blast points along -z
    if (blasts)
        EXPECT_LT(moved, -0.5f) << "thrown away from the robot";
    else
        EXPECT_NEAR(moved, 0.0f, 0.2f) << "lying still";
}

INSTANTIATE_TEST_SUITE_P(Blast, BlastThrowsLimbs, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blast" : "NoBlast"; });

}  // namespace
}  // namespace vl::game::test
