// The hit volumes and the target detection on the player template: the reaction each attack
// state passes, the damage multiplier at the moment of the hit, invincible robots, volumes
// that switch themselves off, and which robot becomes the target.
#include <string>

#include "tests/combat/attack/attack_fixture.h"

namespace vl::game::test {
namespace {

// Tests the volumes without the attack logic: a state is played on the body and a volume switched
// on by hand, then the robot's state and health show what the contact did. The target tests leave
// the volumes alone and move, add or kill robots to see which one the detection holds. Contacts
// and detection both need frames to run, so each change is followed by a few before anything is
// read.
constexpr float kPunchDamage = 35.0f;
constexpr float kKickDamage = 50.0f;

class HitVolumeTest : public AttackFixture {
  protected:
    // Plays `state` on the full body and switches the volume on, as an attack would.
    void strike(const char* state, const char* volumeName) {
        // The state goes first because a volume picks the reaction from the state the body is in
        // when it touches the robot.
        bodyAnim().play(state, 0, 0.05f);
        volume(volumeName).setActive(true);
        frames(2);
    }
};

struct ReactionCase {
    std::string state;
    std::string reaction;  // empty: no damage
    bool bounce;
};

class ReactionTest : public HitVolumeTest, public ::testing::WithParamInterface<ReactionCase> {};

// The kick volume serves for each state, so the state alone varies and the damage stays that of a
// kick: 1000 - 50 * 1 = 950 at normal time. A hop is only checked for rows that ask for one.
TEST_P(ReactionTest, TheAttackStatePicksTheReaction) {
    const ReactionCase& c = GetParam();
    NewBotDie& r = robot(0.0f, 1.4f, 1000.0f);
    frames(3);
    strike(c.state.c_str(), "KickVolume");
    if (c.reaction.empty()) {
        EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f) << "a state without a row deals no damage";
        return;
    }
    EXPECT_EQ(robotState(r), c.reaction);
    EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f - kKickDamage * timemanager->Damage_Multiplier);
    if (c.bounce) {
        EXPECT_GT(body().velocity().y, 0.0f) << "a kick from the air hops back off";
    }
}

// Built from the game's own table, so a row added there is tested without a change here.
// GroundKick is added by hand as the state that has no row.
std::vector<ReactionCase> reactionCases() {
    std::vector<ReactionCase> cases;
    for (const HitReaction& row : hitReactions())
        cases.push_back({std::string(row.playerState), std::string(row.reaction), row.bounce});
    cases.push_back({"GroundKick", "", false});
    return cases;
}

// The state doubles as the test's name, so states must be unique and hold only characters that
// GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Rows, ReactionTest, ::testing::ValuesIn(reactionCases()),
                         [](const auto& info) { return info.param.state; });

// The same punch takes 35 at normal time and 35 * 3 = 105 with time stopped, leaving 965 and 895.
TEST_F(HitVolumeTest, AHitUsesTheMultiplierOfTheMomentItLands) {
    struct Case {
        bool timeStopped;
        float multiplier;
    };
    for (const Case c : {Case{false, 1.0f}, Case{true, 3.0f}}) {
        SCOPED_TRACE(c.timeStopped);
        NewBotDie& r = robot(0.0f, 1.4f, 1000.0f);
        if (c.timeStopped) timemanager->StopTime();
        frames(3);
        ASSERT_FLOAT_EQ(timemanager->Damage_Multiplier, c.multiplier);
        strike("Punch1", "PunchVolume");
        EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f - kPunchDamage * c.multiplier);
        // Undoes the pass before the next one: time runs again, the volume is off so that it can
        // be switched on afresh, and the robot's root, parent of the object that holds NewBotDie,
        // is removed with everything under it.
        timemanager->ContinueTime();
        volume("PunchVolume").setActive(false);
        scene().destroy(*r.object().parent());
        frames(40);
    }
}

// Invincibility must stop the reaction as well as the damage. In the second half the body plays
// Idle, which is no attack, and NoAnim still yields the kick reaction; exactly 950 also confirms
// that the earlier punch took nothing.
TEST_F(HitVolumeTest, InvincibleRobotsTakeNothingAndNoAnimVolumesAlwaysKick) {
    NewBotDie& r = robot(0.0f, 1.4f, 1000.0f);
    r.Invincible = true;
    frames(3);
    strike("Punch1", "PunchVolume");
    EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f);
    EXPECT_EQ(robotState(r), "Idle");

    volume("PunchVolume").setActive(false);
    r.Invincible = false;
    hitVolume("KickVolume").NoAnim = true;
    strike("Idle", "KickVolume");
    EXPECT_EQ(robotState(r), "Kicked");
    EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f - kKickDamage);
}

// The robots stand 0.9 m apart, both within the volume. The counter goes up per robot hit, not per
// swing, hence 2.
TEST_F(HitVolumeTest, OneVolumeTouchingTwoRobotsDamagesBoth) {
    NewBotDie& a = robot(-0.45f, 1.3f, 1000.0f);
    NewBotDie& b = robot(0.45f, 1.3f, 1000.0f);
    frames(3);
    strike("Punch2", "PunchVolume");
    EXPECT_FLOAT_EQ(a.Robot_health, 1000.0f - kPunchDamage);
    EXPECT_FLOAT_EQ(b.Robot_health, 1000.0f - kPunchDamage);
    EXPECT_EQ(hitVolume("PunchVolume").hits(), 2);
}

// Brackets the limit: still on at 0.9 s, off by 1.05 s. No attack state is played, so only the
// volume's own timer can end it.
TEST_F(HitVolumeTest, AVolumeLeftOnSwitchesItselfOffAfterASecond) {
    SceneObject& kick = volume("KickVolume");
    kick.setActive(true);
    seconds(0.9f);
    EXPECT_TRUE(kick.activeSelf());
    seconds(0.15f);
    EXPECT_FALSE(kick.activeSelf()) << "no end event came: the volume turns itself off";
}

class TargetTest : public AttackFixture {};

// The side robot never moves, so once the other dies it must become the target again without
// entering its volume anew.
TEST_F(TargetTest, AHigherRankWinsAndADeadRobotDropsOut) {
    NewBotDie& side = robot(1.5f, 1.5f, 1000.0f);  // only in the widest forward volume
    frames(3);
    ASSERT_EQ(target().enemy.get(), &side.object());
    NewBotDie& ahead = robot(0.0f, 2.0f, 1000.0f);  // in the nearest, narrowest one
    frames(3);
    EXPECT_EQ(target().enemy.get(), &ahead.object()) << "the higher-ranked volume wins";
    ahead.Die();
    frames(3);
    EXPECT_EQ(target().enemy.get(), &side.object()) << "the dead robot is no target";
}

// Standing within reach is not enough, the robot has to enter while the player is free. Moving it
// to 20 m and back gives the detection a leave and a new entry, each with frames to register.
TEST_F(TargetTest, ARobotThatArrivesDuringAnAttackWaitsUntilItComesInAgain) {
    holdAttack(true);
    frames(5);
    ASSERT_TRUE(controller().IsAttack);
    NewBotDie& r = robot(0.0f, 1.6f, 1000.0f);
    frames(5);
    holdAttack(false);
    seconds(1.0f);
    ASSERT_FALSE(controller().IsAttack);
    EXPECT_FALSE(target().enemy) << "it came in while the player was punching";

    SceneObject& root = *r.object().parent();
    root.setPosition({0, 0, 20});
    frames(5);
    root.setPosition({0, 0, 1.6f});
    frames(5);
    EXPECT_EQ(target().enemy.get(), &r.object()) << "in again while the player is free";
}

}  // namespace
}  // namespace vl::game::test
