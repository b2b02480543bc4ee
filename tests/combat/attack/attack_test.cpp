// The player's attacks against real robots: held punches that land only in their window, the
// finishing move on a weakened robot, one air attack per jump, the slide kick, and the
// states in which no attack starts.
#include <algorithm>
#include <cmath>
#include <set>

#include "combat/player_health.h"
#include "movement/parkour_player.h"
#include "movement/sliding.h"
#include "movement/wallrun.h"
#include "tests/combat/attack/attack_fixture.h"

namespace vl::game::test {
namespace {

// Drives the player through scripted input, steps whole frames and reads the outcome from
// animation state names, the volumes' hit counters, robot health and the attack's own flags.
// Robots are mostly placed first and given a few frames, so that the target detection has picked
// one before the button goes down. Where one rule has several outcomes, a table row carries the
// set-up and the expected result and a shared test body plays it. Timing matters throughout: a
// press lasts one frame, and results that need an animation or a collision are read only after
// further frames.
constexpr float kPunchDamage = 35.0f;
constexpr float kSlideKickDamage = 60.0f;

// Works for the body's state name as well as for lastAttack(), since the tests look both up in the
// same list.
bool isGroundPunch(std::string_view s) {
    return std::find(kGroundPunches.begin(), kGroundPunches.end(), s) != kGroundPunches.end();
}

class PlayerAttackTest : public AttackFixture {};

// Samples the body state, the volume and the robot after each of 180 frames. A punch start is
// counted when the state name changes to a ground punch, so the closing comparison with
// lookRequests() needs successive punches to differ in name or to pass through another state.
TEST_F(PlayerAttackTest, AHeldButtonChainsPunchesThatLandOnlyInTheirWindow) {
    // Too healthy for a finishing move: only punches.
    NewBotDie& r = robot(0.0f, 1.5f, 1000.0f);
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object()) << "the robot in front is the target";
    SceneObject& punch = volume("PunchVolume");
    EXPECT_FALSE(punch.activeSelf()) << "the punch volume is off at rest";

    std::set<std::string> punches, reactions;
    int activeFrames = 0, punchStarts = 0;
    std::string last;
    holdAttack(true);
    for (int i = 0; i < 180; ++i) {
        frames(1);
        const std::string body = bodyState();
        if (body != last && isGroundPunch(body)) ++punchStarts;
        last = body;
        if (isGroundPunch(body)) punches.insert(body);
        reactions.insert(robotState(r));
        if (!punch.activeSelf()) continue;
        ++activeFrames;
        // Switched on by the punch's events at 0.3 and off at 0.65 of the state.
        ASSERT_TRUE(isGroundPunch(body)) << "the volume is on only during a punch";
        // The time is read once per frame, after the frame has run, so the upper bound leaves a
        // little room past the switch-off at 0.65.
        const float t = bodyAnim().currentState(0).normalizedTime;
        EXPECT_GE(t, 0.3f);
        EXPECT_LE(t, 0.7f);
    }
    holdAttack(false);
    // The last punch may still be playing when the button is released; a second is enough for it
    // to end before the volume and the flags are checked at rest.
    frames(60);

    EXPECT_GE(punchStarts, 4) << "three seconds of a held button chain several punches";
    EXPECT_GT(activeFrames, 0);
    EXPECT_FALSE(punch.activeSelf()) << "the volume is off again after the last punch";
    EXPECT_TRUE(controller().IsAttack == false && !attack().isatk);
    const int hits = hitVolume("PunchVolume").hits();
    // One start may go without a hit: 5 starts need at least 4 hits. The health check then ties
    // the damage to the counter, e.g. 4 hits leave 1000 - 4 * 35 = 860.
    EXPECT_GE(hits, punchStarts - 1) << "every punch that landed hit once";
    EXPECT_FLOAT_EQ(r.Robot_health, 1000.0f - kPunchDamage * static_cast<float>(hits));
    const std::set<std::string> known = {"PunchedRight", "PunchedLeft", "PunchedRight2",
                                         "PunchedLeft2"};
    int seen = 0;
    for (const std::string& s : reactions) seen += known.count(s) ? 1 : 0;
    EXPECT_GE(seen, 1) << "the robot plays the reaction of the punch that hit it";
    EXPECT_GE(punches.size(), 2u) << "the punches are chosen at random";
    EXPECT_EQ(target().lookRequests(), punchStarts) << "each punch asks for the approach";
}

// `finished` stands for the whole outcome: which kind of move starts, whether the robot dies and
// whether the level's enemy count drops by one.
struct FinisherCase {
    const char* name;
    float health;
    bool canFinisher;
    bool finished;
};

class FinishingMoveTest : public AttackFixture,
                          public ::testing::WithParamInterface<FinisherCase> {};

TEST_P(FinishingMoveTest, OnlyAWeakenedRobotIsFinished) {
    const FinisherCase& c = GetParam();
    NewBotDie& r = robot(0.0f, 1.5f, c.health);
    r.CanFinisher = c.canFinisher;
    frames(5);
    ASSERT_EQ(target().enemy.get(), &r.object());
    // Read after the robot has been added and the frames have run, so that only the change caused
    // by the attack is compared.
    const float before = manager->enemiesleft;
    pressAttack();
    const std::string_view move = attack().lastAttack();
    const bool finisher = move == "GroundKick" || move == "SpinKick" || move == "HeavyPunch";
    EXPECT_EQ(finisher, c.finished) << move;
    frames(60);
    EXPECT_EQ(r.IsDead, c.finished);
    EXPECT_FLOAT_EQ(manager->enemiesleft, before - (c.finished ? 1.0f : 0.0f));
    if (!c.finished) {
        EXPECT_TRUE(isGroundPunch(move)) << move;
    }
}

// The limit itself is excluded: 150 is finished, exactly 200 is not. The third row has a low
// enough health and fails on the flag alone.
INSTANTIATE_TEST_SUITE_P(Health, FinishingMoveTest,
                         ::testing::Values(FinisherCase{"Weakened", 150.0f, true, true},
                                           FinisherCase{"AtTheLimit", 200.0f, true, false},
                                           FinisherCase{"NotFinishable", 150.0f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AirCase {
    const char* name;
    float stick;
    const char* attack;
    const char* legs;
};

class AirAttackTest : public AttackFixture, public ::testing::WithParamInterface<AirCase> {};

// The stick is set a frame before the press because its side picks the kick. Further presses in
// the same jump are judged by lookRequests(), which rises with each attack; lastAttack() could not
// show a repeat, as it would hold the same name again.
TEST_P(AirAttackTest, OneAirAttackPerJump) {
    const AirCase& c = GetParam();
    tapKey(kJumpKeyCode);
    for (int i = 0; i < 10 && controller().Grounded(); ++i) frames(1);
    ASSERT_FALSE(controller().Grounded()) << "the jump leaves the ground";
    axis("Horizontal", c.stick);
    frames(1);
    pressAttack();
    EXPECT_EQ(attack().lastAttack(), c.attack);
    EXPECT_TRUE(attack().HasAttackedInAir);
    frames(3);
    EXPECT_TRUE(controller().IsAttack);
    EXPECT_EQ(std::string(legsAnim().currentState(0).name()), c.legs);

    const int requests = target().lookRequests();
    // Checks the ground before each round, since a press after landing would be an ordinary ground
    // attack.
    for (int i = 0; i < 3 && !controller().Grounded(); ++i) {
        frames(4);
        pressAttack();
    }
    EXPECT_EQ(target().lookRequests(), requests) << "a second air attack in the same jump";

    axis("Horizontal", 0.0f);
    for (int i = 0; i < 120 && !controller().Grounded(); ++i) frames(1);
    ASSERT_TRUE(controller().Grounded());
    frames(2);
    EXPECT_FALSE(attack().HasAttackedInAir) << "landing gives the air attack back";
}

// The letter in the name is opposite to the stick: right gives TraversalKickL, left
// TraversalKickR. The attack's name ends in "Cam", the state on the legs does not.
INSTANTIATE_TEST_SUITE_P(
    Stick, AirAttackTest,
    ::testing::Values(AirCase{"Centred", 0.0f, "KickCam", "Kick"},
                      AirCase{"Right", 1.0f, "TraversalKickLCam", "TraversalKickL"},
                      AirCase{"Left", -1.0f, "TraversalKickRCam", "TraversalKickR"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds up speed, slides, and only then places the robot 4 m ahead of wherever the player has got
// to, so the length of the run-up does not matter.
TEST_F(PlayerAttackTest, TheSlideKickEndsTheSlideAndKicksTheRobotAhead) {
    Sliding& slide = *player_->getComponentInChildren<Sliding>();
    axis("Vertical", 1.0f);
    for (int i = 0; i < 360 && controller().relativeMovementUpdate.z < 9.0f; ++i) frames(1);
    input().onKey(kCrouchKeyCode, true, InputSource::Script);
    for (int i = 0; i < 10 && !slide.isslide; ++i) frames(1);
    ASSERT_TRUE(slide.isslide) << "running with the crouch key held slides";
    axis("Vertical", 0.0f);
    NewBotDie& r = robot(0.0f, player_->position().z + 4.0f, 1000.0f);

    // Kick when the robot is just within reach of the low volume.
    for (int i = 0; i < 600 && slide.isslide; ++i) {
        if (r.object().position().z - player_->position().z < 2.0f) break;
        frames(1);
    }
    // Tells a loop left because the robot came within 2 m from one that ended because the slide
    // was over.
    ASSERT_TRUE(slide.isslide) << "the slide reaches the robot";
    pressAttack();
    EXPECT_EQ(attack().lastAttack(), "SlideKick");
    EXPECT_EQ(std::string(legsAnim().currentState(0).name()), "SlideKick");
    frames(2);
    EXPECT_FALSE(slide.isslide) << "an attack ends the slide";

    // Remembered across frames, because the reaction may have finished by the last one.
    bool kicked = false;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        kicked = kicked || robotState(r) == "SlideKicked";
    }
    input().onKey(kCrouchKeyCode, false, InputSource::Script);
    EXPECT_TRUE(kicked) << "the robot plays the slide-kick reaction";
    EXPECT_EQ(hitVolume("SlideKickVolume").hits(), 1);
    const float taken = 1000.0f - r.Robot_health;
    // A kick that missed would take 0, and 0 also leaves no remainder, so this bound is needed
    // beside the next check. Together they accept 60, 120 or 180 and refuse 90.
    EXPECT_GE(taken, kSlideKickDamage);
    EXPECT_FLOAT_EQ(std::fmod(taken, kSlideKickDamage), 0.0f)
        << "the slide kick's damage times a whole multiplier";
}

struct GuardCase {
    const char* name;
    // A plain function pointer is enough: the rows' lambdas capture nothing and so convert to it.
    void (*block)(RigidbodyFirstPersonController&);
};

class AttackGuardTest : public AttackFixture, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(AttackGuardTest, NoAttackStarts) {
    // The flags' owners would put them back every frame; they stay out of this test.
    player_->getComponentInChildren<ParkourPlayer>()->setEnabled(false);
    player_->getComponent<Wallrun>()->setEnabled(false);
    NewBotDie& r = robot(0.0f, 1.5f, 150.0f);
    frames(5);
    // Applied once, after the robot has become reachable and right before the press; nothing sets
    // the flags again during the 60 frames that follow.
    GetParam().block(controller());
    pressAttack();
    // Tries both ways to start an attack, the single press and the held button. The robot's 150
    // health is also low enough for a finishing move, so neither kind may start.
    holdAttack(true);
    frames(60);
    holdAttack(false);
    EXPECT_EQ(attack().lastAttack(), "") << "an attack started";
    EXPECT_FALSE(attack().isatk);
    EXPECT_FLOAT_EQ(r.Robot_health, 150.0f);
    EXPECT_FALSE(r.IsDead);
}

INSTANTIATE_TEST_SUITE_P(
    Blocked, AttackGuardTest,
    ::testing::Values(
        // The player's health decides whether the player is hit (a melee blow's window
        // held open).
        GuardCase{"Hit",
                  [](RigidbodyFirstPersonController& c) {
                      player_health& h = *c.object().getComponent<player_health>();
                      h.isRealHit = true;
                      h.ishit = true;
                  }},
        GuardCase{"Climbing",
                  [](RigidbodyFirstPersonController& c) {
                      c.IsParkour = true;
                      c.IsClimbing = true;
                  }},
        GuardCase{"WallRunning", [](RigidbodyFirstPersonController& c) { c.IsWallrunning = true; }},
        GuardCase{"ViewHeldElsewhere",
                  [](RigidbodyFirstPersonController& c) { c.canrotate = false; }},
        GuardCase{"ControllerOff", [](RigidbodyFirstPersonController& c) { c.setEnabled(false); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game::test
