// The player body: when the jump key jumps, dodges or does nothing; the dodge cool-down and
// readiness; footstep pitch; sound pitch and the speed lines; the animation parameters; the
// jump-boost volume.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/render/speed_lines.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// Drives the player with key presses and stick pushes, then checks the movement, animation, sound
// and effects that follow. Each test starts from a player that SetUp has spawned, let settle on
// the ground and confirmed as grounded. press() sets both axes and taps the jump key, and the axes
// stay pushed until release() zeroes them. The tests that loop over a table reuse one player for
// all rows, so every row must end with the player released and back on the ground.
class PlayerBodyTest : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        frameTime = 0.02f;
        ground();
        spawnPlayer();
        frames(10);
        ASSERT_TRUE(controller().Grounded());
    }
    // One frame with the jump key pressed and the movement stick at (h, v).
    void press(float h, float v) {
        axis("Horizontal", h);
        axis("Vertical", v);
        tapKey(kJumpKeyCode);
    }
    void release() {
        axis("Horizontal", 0);
        axis("Vertical", 0);
    }
    // The sideways speed in the player's axes.
    float sideways() {
        // Measured in the player's own axes, so the heading doesn't matter: positive is to the
        // right, negative to the left.
        return controller().object().inverseTransformDirection(body().velocity()).x;
    }
};

struct JumpCase {
    const char* name;
    std::function<void(RigidbodyFirstPersonController&)> flags;
    bool jumps;
};

TEST_F(PlayerBodyTest, JumpsOnlyWhenNothingBlocksIt) {
    const JumpCase cases[] = {
        {"free", [](auto&) {}, true},
        {"wall-running", [](auto& c) { c.IsWallrunning = true; }, false},
        {"rolling", [](auto& c) { c.IsRolling = true; }, false},
        {"in a parkour move", [](auto& c) { c.IsParkour = true; }, false},
        {"crouched", [](auto& c) { c.IsCrouch = true; }, false},
        {"attacking", [](auto& c) { c.IsAttack = true; }, false},
        {"hurt", [](auto& c) { c.IsHit = true; }, false},
        {"view locked", [](auto& c) { c.canrotate = false; }, false},
    };
    auto& ctl = controller();
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.flags(ctl);
        press(0, 0);
        // The jump's impulse acts at the physics step after the press, so the velocity is read one
        // frame later.
        frames(1);
        // Compares two truth values: a row that should jump must exceed 2 m/s upwards, and a
        // blocked row must not.
        EXPECT_EQ(body().velocity().y > 2.0f, c.jumps);
        EXPECT_EQ(ctl.AfterJump, c.jumps);
        // One player serves all rows, so a flag left set here would block the jump in the rows
        // after it.
        ctl.IsWallrunning = ctl.IsRolling = ctl.IsParkour = ctl.IsCrouch = false;
        ctl.IsAttack = ctl.IsHit = false;
        ctl.canrotate = true;
        release();
        seconds(1.5f);
        ASSERT_TRUE(ctl.Grounded());
    }
}

enum class Outcome { Jump, DodgeRight, DodgeLeft };

struct PushCase {
    float h, v;
    Outcome outcome;
};

TEST_F(PlayerBodyTest, ThePushDecidesBetweenJumpAndDodge) {
    // The rows bracket the limits of a dodge. Sideways 0.6 alone still jumps while 0.7 dodges, and
    // a forward or backward share of 0.5 still dodges while 0.6 turns the press back into a jump.
    const PushCase cases[] = {
        {0, 0, Outcome::Jump},
        {0, 1, Outcome::Jump},
        {0, -1, Outcome::Jump},
        {0.6f, 0, Outcome::Jump},
        {1, 0, Outcome::DodgeRight},
        {-1, 0, Outcome::DodgeLeft},
        {0.8f, 0.4f, Outcome::DodgeRight},
        {-0.7f, -0.5f, Outcome::DodgeLeft},
        {1, 1, Outcome::Jump},
        {-0.8f, 0.6f, Outcome::Jump},
        {0.9f, -0.6f, Outcome::Jump},
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.h << " V " << c.v);
        press(c.h, c.v);
        // A dodge replaces the velocity at once; a jump's impulse acts at the next step.
        const float side = sideways();
        const float lift = body().velocity().y;
        // Read together with the velocity before the next frame runs, so all three describe the
        // moment of the press.
        const bool dodging = controller().IsDodge;
        frames(1);
        const float up = body().velocity().y;
        switch (c.outcome) {
            case Outcome::Jump:
                EXPECT_GT(up, 2.0f);
                // The push itself may add a little sideways speed, so the bound only rules out a
                // dodge.
                EXPECT_LT(std::fabs(side), 5.0f);
                EXPECT_FALSE(dodging);
                break;
            case Outcome::DodgeRight:
            case Outcome::DodgeLeft:
                EXPECT_NEAR(side,
                            (c.outcome == Outcome::DodgeRight ? 1 : -1) * playerBody().DodgeSpeed,
                            1e-3f)
                    << "the velocity is replaced on the ground";
                // A ground dodge also sets a small upward speed of 1 m/s, well below the 2 m/s
                // that counts as a jump.
                EXPECT_NEAR(lift, 1.0f, 1e-3f);
                EXPECT_LT(up, 2.0f) << "no jump";
                EXPECT_TRUE(dodging);
                break;
        }
        release();
        // Long enough to land and to outlast the 0.7 s between dodges, so the cool-down can't
        // decide the next row.
        seconds(1.5f);
        ASSERT_TRUE(controller().Grounded());
    }
}

TEST_F(PlayerBodyTest, InTheAirAForwardPushDoesNothingAndSkipsTheFrame) {
    press(0, 0);
    frames(8);
    ASSERT_FALSE(controller().Grounded());
    auto& p = playerBody();
    // A marker the normal frame would overwrite with a value of zero or more. Finding it unchanged
    // after the press shows that the update stopped early.
    p.speedpercent = -1.0f;
    const float up = body().velocity().y;
    press(0, 1);
    // With no new impulse only gravity acts, so the upward speed must have dropped since the last
    // reading.
    EXPECT_LT(body().velocity().y, up) << "no second jump";
    EXPECT_FLOAT_EQ(p.speedpercent, -1.0f) << "the rest of the frame was skipped";
    frames(1);
    EXPECT_GE(p.speedpercent, 0.0f) << "and runs again the next frame";
}

TEST_F(PlayerBodyTest, AnAirDodgeGoesAtHalfSpeedAndNeedsReadinessFromTheGround) {
    // Dropped from high up: time for two attempts in the air.
    player_->setPosition({0, 40, 0});
    frames(2);
    ASSERT_FALSE(controller().Grounded());
    ASSERT_TRUE(playerBody().CanDodge) << "readiness from the ground carries into the air";
    press(1, 0);
    EXPECT_NEAR(sideways(), playerBody().DodgeSpeed * 0.5f, 0.5f);
    EXPECT_TRUE(controller().IsDodge);
    release();
    // Waits past the 0.7 s gap between dodges as well, so the refusal below comes from the missing
    // readiness and not from the cool-down.
    seconds(0.8f);
    ASSERT_FALSE(controller().Grounded());
    EXPECT_FALSE(controller().IsDodge) << "StopDodge after 0.7 s";
    const float before = sideways();
    press(-1, 0);
    // A dodge to the left would swing the sideways speed to the other sign. The tolerance leaves
    // room for the small change a push in the air can make.
    EXPECT_NEAR(sideways(), before, 0.5f) << "no readiness without ground, wall or parkour";
    EXPECT_FALSE(controller().IsDodge);
}

TEST_F(PlayerBodyTest, DodgesAreAtLeast07sApart) {
    press(1, 0);
    ASSERT_TRUE(controller().IsDodge);
    const float first = engine().time().time();
    // Negative means no second dodge yet; the loop ends as soon as a time is stored.
    float second = -1.0f;
    release();
    // Tries again every five frames, four idle and one with the press, which is 0.1 s at 0.02 s a
    // frame. The second dodge is therefore noticed up to one round late, which the 0.2 s margin
    // below allows for.
    for (int i = 0; i < 60 && second < 0; ++i) {
        frames(4);
        press(-1, 0);
        // The second dodge goes the opposite way, so speed left over from the first can't be taken
        // for it.
        if (sideways() < -playerBody().DodgeSpeed * 0.8f) second = engine().time().time();
        release();
    }
    ASSERT_GT(second, 0.0f) << "a second dodge came";
    EXPECT_GE(second - first, 0.7f - 1e-3f);
    EXPECT_LT(second - first, 0.7f + 0.2f);
}

TEST_F(PlayerBodyTest, FootstepPitchStaysWithinTheBaseAndItsSpread) {
    auto& l = legs();
    l.pitchvariance = 0.15f;
    const float base = l.basePitch();
    axis("Vertical", 1.0f);
    // The player has to be moving, because a step event while standing makes no sound.
    seconds(1.0f);
    float low = base, high = base;
    // Enough samples to reach both ends. With an even spread of 0.15 either way, one draw in six
    // falls below base - 0.1, so 200 draws practically can't all miss it.
    for (int i = 0; i < 200; ++i) {
        l.Step1();
        const float pitch = l._AudioSourceFootstep->pitch();
        low = std::min(low, pitch);
        high = std::max(high, pitch);
    }
    EXPECT_GE(low, base - 0.15f - 1e-6f);
    EXPECT_LE(high, base + 0.15f + 1e-6f);
    EXPECT_LT(low, base - 0.1f) << "the spread is used";
    EXPECT_GT(high, base + 0.1f);
    EXPECT_EQ(l.footstep.size(), 4u) << "the four synthesised footsteps";
}

TEST_F(PlayerBodyTest, FootstepsSoundOnlyWhileMovingOnTheGround) {
    auto& l = legs();
    const auto steps = [&l] {
        // Picks the step count out of the reported fields and ignores the others. Each call uses a
        // new Reader, so the count is always the current one.
        struct Reader : FieldWriter {
            std::int64_t steps = 0;
            void write(std::string_view name, FieldValue v) override {
                if (name == "steps") steps = std::get<std::int64_t>(v);
            }
        } r;
        l.reportFields(r);
        return r.steps;
    };
    seconds(1.0f);
    EXPECT_EQ(steps(), 0) << "standing still";
    l.Step1();
    EXPECT_EQ(steps(), 0) << "a step event while standing makes no sound";
    axis("Vertical", 1.0f);
    seconds(2.0f);
    const auto running = steps();
    EXPECT_GE(running, 4) << "the run state's foot strikes";
    // The forward push is still on, so the parkour flag is the only thing that changes before the
    // next step event.
    controller().IsParkour = true;
    l.Step1();
    EXPECT_EQ(steps(), running) << "not during a parkour move";
}

TEST_F(PlayerBodyTest, SoundPitchFollowsTheTimeScale) {
    auto& source = player_->getComponentInChildren<Player>()->object().addComponent<AudioSource>();
    // The new source has to be in the body's list for its pitch to be set along with the time
    // scale.
    playerBody()._AudioSource.emplace_back(source);
    engine().time().setTimeScale(0.3f);
    frames(2);
    EXPECT_FLOAT_EQ(source.pitch(), 0.3f);
    engine().time().setTimeScale(1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(source.pitch(), 1.0f);
}

TEST_F(PlayerBodyTest, SpeedLinesShowAboveFiveMetresPerSecond) {
    SpeedLines* lines = player_->getComponentInChildren<SpeedLines>(true);
    ASSERT_NE(lines, nullptr);
    EXPECT_FALSE(lines->enabled());
    axis("Vertical", 1.0f);
    seconds(3.0f);
    EXPECT_TRUE(lines->enabled());
    EXPECT_NEAR(lines->speedRatio, horizontalSpeed() / controller().movementSettings.ForwardSpeed,
                0.05f);
    // Both vectors have length one, so -1 means exactly opposite; -0.99 allows about 8 degrees of
    // deviation.
    EXPECT_LT(Vec3::dot(lines->object().forward(), body().velocity().normalized()), -0.99f)
        << "turned against the motion";
    axis("Vertical", 0.0f);
    seconds(2.0f);
    EXPECT_FALSE(lines->enabled());
}

TEST_F(PlayerBodyTest, TheControllersFollowRunAndJump) {
    auto& p = playerBody();
    axis("Vertical", 1.0f);
    seconds(3.0f);
    EXPECT_TRUE(p.legs->currentState().is("Idle/Walk"));
    EXPECT_TRUE(p.arms->currentState().is("handsrun"));
    EXPECT_TRUE(p.PlayerAnim->getBool("isRun"));
    EXPECT_TRUE(p.PlayerAnim->getBool("Sprint")) << "above 90% of full speed";
    EXPECT_GT(p.legs->getFloat("Vertical"), 0.5f);
    // Keeps the forward push on while jumping, since a press with (0, 1) jumps and doesn't dodge.
    press(0, 1);
    frames(5);
    EXPECT_TRUE(p.arms->getBool("IsJump"));
    EXPECT_TRUE(p.legs->getBool("IsJump"));
    // Five frames after the press the arms may still be blending, so the jump state counts as
    // current or as next.
    EXPECT_TRUE(p.arms->currentState().is("Handsjump") || p.arms->nextState().is("Handsjump"));
    seconds(1.5f);
    EXPECT_FALSE(p.legs->getBool("IsJump"));
}

TEST_F(PlayerBodyTest, TurningOnTheSpotDrivesTheLegs) {
    auto& p = playerBody();
    axis("Mouse X", 0.5f);
    frames(10);
    EXPECT_TRUE(p.legs->getBool("IsTurn"));
    EXPECT_GT(p.legs->getFloat("Turn"), 0.2f);
    axis("Mouse X", 0.0f);
    frames(1);
    EXPECT_FALSE(p.legs->getBool("IsTurn"));
}

TEST_F(PlayerBodyTest, AJumpBoostVolumePushesWhileJumpIsHeld) {
    SceneObject& pad = scene().createObject("Pad");
    pad.setPosition({0, 1, 0});
    auto& volume = pad.addComponent<BoxCollider>();
    // Centred at height 1 and 2 high, the volume reaches from height 0 to 2.
    volume.size = {4, 2, 4};
    volume.isTrigger = true;
    auto& boost = pad.addComponent<Jumpboost>();
    boost.JumpBoost = 2000.0f;
    frames(3);
    EXPECT_LT(body().velocity().y, 0.5f) << "nothing without the key";
    // Sets the key down directly instead of tapping it, so it stays held through the eleven frames
    // until the release below.
    input().onKey(kJumpKeyCode, true, InputSource::Script);
    frames(1);  // the jump itself
    frames(10);
    input().onKey(kJumpKeyCode, false, InputSource::Script);
    const float boosted = player_->position().y;
    EXPECT_GT(boosted, 2.5f) << "higher than a plain jump goes in that time";
}

}  // namespace
}  // namespace vl::game::test
