/*
 * Checks the damage multiplier that the time manager builds from the player's state, together with
 * its stop and continue calls, its lookup and its developer keys. The tests write the controller's
 * fields directly, run frames so that the manager recomputes its flags, and read the result. The
 * multiplier is 1 plus 1 for each movement bonus and 2 for stopped time. An attack holds the air
 * and speed bonuses as they were, and the parkour and wall run bonuses outlast their moves, so
 * several tests change the state in steps.
 */
#include <string>

#include "combat_test_util.h"
#include "engine/core/scene.h"

namespace vl::game::test {
namespace {

// The multiplier the bonus flags stand for.
float fromFlags(const Timemanager& m) {
    // Each flag counts as 0 or 1. With all of them set the sum is 1 + 4 + 2 = 7, the upper bound
    // that the table test checks.
    return 1.0f + m.Jumpingmultiply + m.Parkourmultiply + m.Fastspeedmultiply + m.Wallrunmultiply +
           2.0f * m.Timestopmultiply;
}

// One row of the table: the state written to the controller and manager, and the multiplier it
// must give. The name becomes the test's suffix, so it has to be unique and made of letters,
// digits or underscores.
struct PlayerState {
    const char* name;
    bool grounded;
    float forwardSpeed;
    bool parkour;
    bool wallrun;
    bool timeStopped;
    float expected;
};

class DamageMultiplierTable : public CombatFixture,
                              public ::testing::WithParamInterface<PlayerState> {};

TEST_P(DamageMultiplierTable, CountsEachBonusOnce) {
    const PlayerState& s = GetParam();
    controller->m_IsGrounded = s.grounded;
    controller->relativeMovementUpdate = {0, 0, s.forwardSpeed};
    controller->IsParkour = s.parkour;
    // Both parkour fields follow one column, so the table cannot tell which of them holds the
    // bonus; the test of the after-phase below separates them.
    controller->Afterparkour = s.parkour;
    controller->IsWallrunning = s.wallrun;
    if (s.timeStopped) manager->StopTime();
    // Held for many frames: the bonuses must not pile up.
    frames(30);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, s.expected);
    // Comparing with the flags as well catches a total that is right while the flags behind it are
    // wrong.
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, fromFlags(*manager));
    EXPECT_GE(manager->Damage_Multiplier, 1.0f);
    EXPECT_LE(manager->Damage_Multiplier, 7.0f);
}

// AirFastWallRunStopped adds 1 + 1 for the air + 1 for speed + 1 for the wall run + 2 for stopped
// time = 6, and Everything adds parkour for 7. The speed bonus needs a forward speed strictly
// above 5, so 5 and -12 earn nothing.
INSTANTIATE_TEST_SUITE_P(
    Bonuses, DamageMultiplierTable,
    ::testing::Values(PlayerState{"StandingStill", true, 0, false, false, false, 1},
                      PlayerState{"Airborne", false, 0, false, false, false, 2},
                      PlayerState{"AirborneAndFast", false, 8, false, false, false, 3},
                      PlayerState{"ExactlyFiveIsNotFast", true, 5, false, false, false, 1},
                      PlayerState{"BackwardsIsNotFast", true, -12, false, false, false, 1},
                      PlayerState{"JustOverFive", true, 5.01f, false, false, false, 2},
                      PlayerState{"Parkour", true, 0, true, false, false, 2},
                      PlayerState{"WallRunning", false, 0, false, true, false, 3},
                      PlayerState{"TimeStopped", true, 0, false, false, true, 3},
                      PlayerState{"AirFastWallRunStopped", false, 9, false, true, true, 6},
                      PlayerState{"Everything", false, 9, true, true, true, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CombatFixture, LandingDuringAnAttackKeepsTheAirborneBonus) {
    controller->m_IsGrounded = false;
    frames(3);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 2.0f);
    controller->m_IsGrounded = true;
    controller->IsAttack = true;
    frames(10);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 2.0f) << "landed mid-attack";
    controller->IsAttack = false;
    // One frame without the attack is enough for the manager to notice the landing.
    frames(1);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 1.0f);
    EXPECT_FALSE(manager->Jumpingmultiply);
}

TEST_F(CombatFixture, SpeedBonusIsNeitherGainedNorLostDuringAnAttack) {
    controller->IsAttack = true;
    controller->relativeMovementUpdate = {0, 0, 9};
    frames(3);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 1.0f);
    controller->IsAttack = false;
    frames(1);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 2.0f);
    controller->IsAttack = true;
    controller->relativeMovementUpdate = {0, 0, 0};
    frames(3);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 2.0f);
    controller->IsAttack = false;
    frames(1);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 1.0f);
}

// In the air with both moves the sum is 1 + 1 + 1 + 1 = 4. Landing takes away the air and wall run
// bonuses at once, but parkour waits for Afterparkour to end as well, which leaves 2.
TEST_F(CombatFixture, ParkourAndWallRunBonusesLastUntilGroundedAfterwards) {
    controller->IsParkour = true;
    controller->Afterparkour = true;
    controller->IsWallrunning = true;
    controller->m_IsGrounded = false;
    frames(2);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 4.0f);
    controller->IsParkour = false;
    controller->IsWallrunning = false;
    frames(5);  // still in the air, still after the parkour move
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 4.0f);
    controller->m_IsGrounded = true;
    frames(1);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 2.0f)
        << "the wall run ended; parkour's after-phase holds";
    controller->Afterparkour = false;
    frames(1);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 1.0f);
}

TEST_F(CombatFixture, TimeStopAddsTwoUntilTimeRunsAgain) {
    manager->StopTime();
    // The flag is set within the call itself, while the multiplier is read only after a frame.
    EXPECT_TRUE(manager->TimeIsStopped);
    frames(1);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 3.0f);
    manager->ContinueTime();
    frames(1);
    EXPECT_FALSE(manager->TimeIsStopped);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 1.0f);
}

TEST_F(CombatFixture, WithoutAPlayerOnlyTheTimeStopCounts) {
    scene().destroyImmediate(controller->object());
    // The manager's own reference is cleared along with the object, so its update has to manage
    // without a controller: 1 + 2 = 3.
    manager->fpscontroller.reset();
    manager->StopTime();
    frames(2);
    EXPECT_FLOAT_EQ(manager->Damage_Multiplier, 3.0f);
}

// Stands in for the melee robot: counts the operations the time manager sends it.
class FakeMeleeBot : public Component {
    VL_COMPONENT(MeleeBot)
  public:
    int stops = 0, resumes = 0;
    FakeMeleeBot() {
        // The strings are the link to the manager: an operation bound under another name would
        // leave its count at 0.
        bindOperation("TimeStop", [this] { ++stops; });
        bindOperation("AfterTimeStop", [this] { ++resumes; });
    }
};

TEST_F(CombatFixture, StopAndContinueTellEveryActiveMeleeRobot) {
    FakeMeleeBot& active = scene().createObject("Melee").addComponent<FakeMeleeBot>();
    SceneObject& off = scene().createObject("Melee off");
    FakeMeleeBot& inactive = off.addComponent<FakeMeleeBot>();
    off.setActive(false);
    frames(1);
    // No frame runs between these calls and the checks, so the robots have to be told inside the
    // calls.
    manager->StopTime();
    manager->ContinueTime();
    EXPECT_EQ(active.stops, 1);
    EXPECT_EQ(active.resumes, 1);
    EXPECT_EQ(inactive.stops, 0);
    EXPECT_EQ(inactive.resumes, 0);
}

TEST_F(CombatFixture, InstanceIsFoundAgainWhenTheOldManagerIsGone) {
    EXPECT_EQ(Timemanager::instance(scene()), manager);
    scene().destroyImmediate(manager->object());
    EXPECT_EQ(Timemanager::instance(scene()), nullptr);
    Timemanager& fresh = scene().createObject("Timemanager 2").addComponent<Timemanager>();
    EXPECT_EQ(Timemanager::instance(scene()), &fresh);
    EXPECT_FLOAT_EQ(fresh.Damage_Multiplier, 1.0f);
}

TEST_F(CombatFixture, DeveloperKeysSetTheTimeScaleAndPhysicsStep) {
    engine().input().onKey(kSlowMotionKey, true);
    engine().input().onKey(kNormalSpeedKey, true);
    frames(2);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.1f) << "T wins when both are held";
    // The physics step shrinks with the time scale: 0.1 / 0.002 and 1 / 0.02 both give 50 steps
    // per real second.
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.002f);
    // The normal speed key is still held, so letting go of the other one brings the scale back to
    // 1.
    engine().input().onKey(kSlowMotionKey, false);
    frames(2);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.02f);
    // With neither key held the scale stays where it was last set.
    engine().input().onKey(kNormalSpeedKey, false);
    frames(2);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
}

}  // namespace
}  // namespace vl::game::test
