// The first-person controller: the speed multiplier's rules, grounding, the drag table, the
// look (pitch clamp, pause, handover, camera return, cursor), the after-jump and after-wall-run
// windows, the samplers and the level gate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/input/key_code.h"
#include "engine/math/mathf.h"
#include "movement/drag_table.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

// Pitch of a rotation about X alone, in degrees.
float pitchOf(const Quat& q) {
    // For a turn about X alone, x = sin(a/2) and w = cos(a/2), so atan2 gives half the angle. A
    // pitch of 120 has x = sin 60 and w = cos 60 and comes back as 120, so values past 90 degrees
    // stay readable.
    return 2.0f * kRad2Deg * std::atan2(q.x, q.w);
}
// Yaw of the body in (-180, 180].
float yawOf(const SceneObject& o) {
    return mathf::deltaAngle(0.0f, o.euler().y);
}
float pitchOfCamera(const SceneObject& cam) {
    // Brings an Euler angle such as 330 back as -30, so the tests can compare signed pitches.
    // Looking up is negative, looking down positive.
    return mathf::deltaAngle(0.0f, cam.localEuler().x);
}

// Starts each test with a player on the ground after a few settling frames. The fixed frame time
// lets tests count frames as time: 5 frames are 0.1 s.
class ControllerTest : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        frameTime = 0.02f;  // one physics step a frame
        // The floor has to exist before the frames below run, or the ground sensor would have
        // nothing to find and the player would start out falling.
        ground();
        spawnPlayer();
        frames(5);
    }
    // Lifts the player well clear of the ground and lets the ground sensor notice.
    void liftIntoTheAir() {
        player_->setPosition({0, 30, 0});
        // Clears any speed carried over from the ground, so that airborne cases start from rest.
        body().setVelocity({});
        frames(2);
        // A fatal assertion in a helper leaves just the helper, not the calling test. The speed
        // rule test therefore checks the grounded state again itself.
        ASSERT_FALSE(controller().Grounded());
    }
};

// --- Speed multiplier ---

enum class Where { Standing, Moving, Airborne };

// One row of the speed rules. `arrange` runs once before the frames, and `expected` is worked out
// after them from the controller itself, so a row can use the controller's current rates instead
// of repeating their values.
struct SpeedCase {
    const char* name;
    Where where;
    float start;
    std::function<void(RigidbodyFirstPersonController&, Input&)> arrange;
    std::function<float(const RigidbodyFirstPersonController&, float dt)> expected;
    int frames = 1;
};

// GoogleTest finds this by argument lookup and prints the row's name in messages, since the struct
// has no other printed form.
void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture is already a GoogleTest test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second test base.
class SpeedMultiplierRule : public ControllerTest,
                            public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedMultiplierRule, GivesTheValueOfTheRule) {
    const SpeedCase& c = GetParam();
    auto& ctl = controller();
    if (c.where == Where::Airborne) liftIntoTheAir();
    // Set after the lift, because the frames spent in liftIntoTheAir would already charge the air
    // rule against the start value.
    ctl.speedmultiplier = c.start;
    c.arrange(ctl, input());
    // The walking pace is given just before the first frame. Rows with more frames coast from
    // there, so a cost that repeated in later frames would show in the result.
    for (int i = 0; i < c.frames; ++i) {
        // Moving: a walking pace on the ground without drive input.
        if (c.where == Where::Moving && i == 0) body().setVelocity({0, 0, 5});
        frames(1);
    }
    // Confirms that the row was measured in the state it names; a player who left or touched the
    // ground would have been under another rule.
    ASSERT_EQ(ctl.Grounded(), c.where != Where::Airborne);
    EXPECT_NEAR(ctl.speedmultiplier, c.expected(ctl, frameTime), 1e-3f);
}

const auto nothing = [](RigidbodyFirstPersonController&, Input&) {};
const auto hit = [](RigidbodyFirstPersonController& c, Input&) { c.IsHit = true; };
// Captures the input by value, since the returned function runs long after this call has ended.
const auto turn = [](float m) {
    return [m](RigidbodyFirstPersonController&, Input& in) { in.setAxisOverride("Mouse X", m); };
};
// One frame closes accelerationSpeed * 0.1 of the gap to 100. With an accelerationSpeed of 1, a
// start of 40 gives 40 + 60 * 0.1 = 46. The frame time is ignored on purpose: the build-up is per
// frame.
const auto buildUp = [](float start) {
    return [start](const RigidbodyFirstPersonController& c, float) {
        return start + (100.0f - start) * c.accelerationSpeed * 0.1f;
    };
};
const auto value = [](float v) {
    return [v](const RigidbodyFirstPersonController&, float) { return v; };
};
// Fixes the air rate so that the row can state a plain number, whatever the controller's default
// is.
const auto airRate = [](float rate) {
    return [rate](RigidbodyFirstPersonController& c, Input&) { c.inAirSlowDown_Multiplier = rate; };
};

// The last argument turns each row's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, SpeedMultiplierRule,
    ::testing::Values(
        SpeedCase{"IdleLiftsALowValueTo30", Where::Standing, 10.0f, nothing, value(30.0f)},
        SpeedCase{
            "IdleDecaysTenPerSecond", Where::Standing, 60.0f, nothing,
            [](const RigidbodyFirstPersonController&, float dt) { return 60.0f - 10.0f * dt; }},
        SpeedCase{"FirstHitFrameLiftsTo50", Where::Moving, 20.0f, hit, value(50.0f)},
        SpeedCase{"HitCostsTen", Where::Moving, 80.0f, hit, value(70.0f)},
        SpeedCase{"HitCostsOnlyOnItsFirstFrame", Where::Moving, 80.0f, hit, value(70.0f), 3},
        SpeedCase{"TurningCostsTheLookInputTimesTheRate", Where::Moving, 80.0f, turn(2.0f),
                  [](const RigidbodyFirstPersonController& c, float) {
                      // The default rate is read from the controller, so tuning it does not break
                      // this row. The row has no drive input, which would add build-up to the sum.
                      return 80.0f - 2.0f * c.rotateslowdown_Multiplier;
                  }},
        SpeedCase{"TurningStopsAt30", Where::Moving, 40.0f,
                  [](RigidbodyFirstPersonController& c, Input& in) {
                      // 40 - 4 * 5 would be 20, so the floor of 30 decides. The negative input
                      // also shows that the size of the turn counts, not its direction.
                      c.rotateslowdown_Multiplier = 5.0f;
                      in.setAxisOverride("Mouse X", -4.0f);
                  },
                  value(30.0f)},
        SpeedCase{"TurningIsFreeAtSensitivityZero", Where::Moving, 80.0f,
                  [](RigidbodyFirstPersonController& c, Input& in) {
                      // The same input as the turning row above, but at this sensitivity it does
                      // not turn the view, so it must not cost speed either.
                      c.mouseLook.XSensitivity = 0.0f;
                      in.setAxisOverride("Mouse X", 2.0f);
                  },
                  value(80.0f)},
        SpeedCase{"TurningNeverChangesZero", Where::Moving, 0.0f, turn(2.0f), value(0.0f)},
        SpeedCase{"ForwardInputBuildsUp", Where::Moving, 40.0f,
                  [](RigidbodyFirstPersonController&, Input& in) {
                      in.setAxisOverride("Vertical", 1.0f);
                  },
                  buildUp(40.0f)},
        SpeedCase{"StrafeInputBuildsUp", Where::Moving, 40.0f,
                  [](RigidbodyFirstPersonController&, Input& in) {
                      // Negative on purpose: strafing left has to build up just as a positive axis
                      // does.
                      in.setAxisOverride("Horizontal", -1.0f);
                  },
                  buildUp(40.0f)},
        SpeedCase{"TheAirCostsTheRateAndNeverBuildsUp", Where::Airborne, 60.0f,
                  [](RigidbodyFirstPersonController& c, Input& in) {
                      // The forward input is held to show that drive adds nothing in the air: 60 -
                      // 5 = 55, with no build-up on top.
                      c.inAirSlowDown_Multiplier = 5.0f;
                      in.setAxisOverride("Vertical", 1.0f);
                  },
                  value(55.0f)},
        SpeedCase{"TheAirStopsAt10", Where::Airborne, 12.0f, airRate(5.0f), value(10.0f)},
        SpeedCase{"AfterParkourClimbs", Where::Airborne, 50.0f,
                  [](RigidbodyFirstPersonController& c, Input&) {
                      // The rate that normally costs speed in the air is added here: 50 + 5 = 55.
                      c.inAirSlowDown_Multiplier = 5.0f;
                      c.Afterparkour = true;
                  },
                  value(55.0f)},
        SpeedCase{"AfterParkourStopsAt100", Where::Airborne, 98.0f,
                  [](RigidbodyFirstPersonController& c, Input&) {
                      // 98 + 5 would be 103, so the upper limit decides.
                      c.inAirSlowDown_Multiplier = 5.0f;
                      c.Afterparkour = true;
                  },
                  value(100.0f)},
        SpeedCase{"StimHolds130WhateverElse", Where::Airborne, 40.0f,
                  [](RigidbodyFirstPersonController& c, Input& in) {
                      // The hit, the turn and the air would each lower the value, and 130 lies
                      // above the usual limit of 100. Three frames show that it is held, not just
                      // set once.
                      c.IsStim = true;
                      c.IsHit = true;
                      in.setAxisOverride("Mouse X", 3.0f);
                  },
                  value(130.0f), 3}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, BuildUpIsPerFrameWhateverTheFrameTime) {
    auto& ctl = controller();
    axis("Vertical", 1.0f);
    // Both frame times must give the same result after the same number of frames, though 4 frames
    // last 0.133 s in one pass and 0.033 s in the other.
    for (float dt : {1.0f / 30.0f, 1.0f / 120.0f}) {
        SCOPED_TRACE(dt);
        frameTime = dt;
        ctl.speedmultiplier = 40.0f;
        body().setVelocity({0, 0, 5});
        frames(4);
        // Each frame leaves 1 - 0.1 * accelerationSpeed of the gap to 100, so four frames leave
        // its fourth power. With an accelerationSpeed of 1 that is 0.6561, and the 60 missing at
        // the start shrink to about 39.4, giving 60.6.
        const float kept = std::pow(1.0f - 0.1f * ctl.accelerationSpeed, 4.0f);
        EXPECT_NEAR(ctl.speedmultiplier, 100.0f - 60.0f * kept, 1e-3f);
    }
}

TEST_F(ControllerTest, AHitCostsAgainAfterItEnded) {
    auto& ctl = controller();
    ctl.speedmultiplier = 90.0f;
    ctl.IsHit = true;
    body().setVelocity({0, 0, 5});
    frames(1);
    // The frame without the flag re-arms the cost. The value goes 90, 80, 80, 70; leaving the flag
    // set would stop at 80.
    ctl.IsHit = false;
    frames(1);
    ctl.IsHit = true;
    frames(1);
    EXPECT_NEAR(ctl.speedmultiplier, 70.0f, 1e-3f);
}

// --- Grounding and the drag table ---

TEST_F(ControllerTest, ASlidingPlayerIsNeverGroundedAndGetsNoDrive) {
    auto& ctl = controller();
    // Makes sure the loss of grounding below comes from the slide and not from a bad start.
    ASSERT_TRUE(ctl.Grounded());
    ctl.speedmultiplier = 100.0f;
    axis("Vertical", 1.0f);
    ctl.IsSliding = true;
    body().setVelocity({0, 0, 6});
    frames(2);
    EXPECT_FALSE(ctl.Grounded());
    EXPECT_TRUE(ctl.DetectGround->Obstruction) << "the sensor still touches the floor";
    EXPECT_FLOAT_EQ(body().drag, 0.7f);
    // Taken once the slide is under way. Half a second of held forward input follows, so any drive
    // that still worked would keep the speed from falling.
    const float before = horizontalSpeed();
    frames(25);
    EXPECT_FALSE(ctl.Grounded());
    EXPECT_LT(horizontalSpeed(), before) << "neither ground drive nor air control pushes";
    EXPECT_LT(ctl.speedmultiplier, 100.0f) << "no build-up; the air rule applies instead";
}

struct DragCase {
    const char* name;
    std::function<void(RigidbodyFirstPersonController&)> flags;
    float drag;
};

// Runs dragFor on bare controllers with no engine or scene, so the flags set in each row are all
// that differs. Rows with two flags pin down which one wins.
TEST(DragTable, LaterRowsOverrideEarlierOnes) {
    const DragCase cases[] = {
        {"grounded", [](auto& c) { c.m_IsGrounded = true; }, 5.0f},
        {"in the air", [](auto&) {}, 0.5f},
        {"wall-running", [](auto& c) { c.IsWallrunning = true; }, 0.3f},
        {"grappling in the air", [](auto& c) { c.IsGrapple = true; }, 0.0f},
        {"grappling on the ground",
         [](auto& c) {
             // The ground value of 5 replaces the 0 that grappling gives in the air.
             c.IsGrapple = true;
             c.m_IsGrounded = true;
         },
         5.0f},
        {"blinking", [](auto& c) { c.IsBlink = true; }, 5.0f},
        {"blinking on a wall",
         [](auto& c) {
             // The pair has a value of its own: 3, neither the 5 of a blink nor the 0.3 of a wall
             // run.
             c.IsBlink = true;
             c.IsWallrunning = true;
         },
         3.0f},
        {"crouched in the air", [](auto& c) { c.IsCrouch = true; }, 0.3f},
        {"crouched in the air just after a jump",
         [](auto& c) {
             // Just after a jump the low crouch drag of 0.3 does not apply yet, and the plain air
             // value of 0.5 stays.
             c.IsCrouch = true;
             c.AfterJump = true;
         },
         0.5f},
        {"crouched on the ground",
         [](auto& c) {
             c.IsCrouch = true;
             c.m_IsGrounded = true;
         },
         5.0f},
        {"sliding while blinking",
         [](auto& c) {
             // Sliding wins over the 5 of a blink.
             c.IsSliding = true;
             c.IsBlink = true;
         },
         0.7f},
    };
    for (const DragCase& dc : cases) {
        // A fresh controller for each row, so flags from the row before cannot leak in.
        RigidbodyFirstPersonController c;
        dc.flags(c);
        EXPECT_FLOAT_EQ(dragFor(c), dc.drag) << dc.name;
    }
}

TEST_F(ControllerTest, TheDragTableBoundsTheTopSpeed) {
    auto& ctl = controller();
    axis("Vertical", 1.0f);
    for (bool stim : {false, true}) {
        SCOPED_TRACE(stim ? "stim" : "plain");
        // Each pass starts far back to leave room: 8 s at the highest allowed 17 units per second
        // is 136 units, which ends before z = 46.
        player_->setPosition({0, 1, -90});
        body().setVelocity({});
        ctl.IsStim = stim;
        seconds(6.0f);
        // Two readings 2 s apart must agree, which proves a steady top speed and not a snapshot of
        // an acceleration still going on.
        const float settled = horizontalSpeed();
        seconds(2.0f);
        EXPECT_NEAR(horizontalSpeed(), settled, 0.05f) << "the speed has settled";
        EXPECT_GT(settled, 9.0f);
        EXPECT_LT(settled, stim ? 17.0f : 13.0f);
    }
}

// --- Look ---

TEST(MouseLookClamp, LimitsThePitch) {
    struct Case {
        float minimum, maximum, pitch;
    };
    const Case cases[] = {{-90, 90, 0},   {-90, 90, 45},   {-90, 90, -60}, {-90, 90, 89},
                          {-90, 90, 120}, {-90, 90, -150}, {-90, 90, 179}, {-30, 60, 45},
                          {-30, 60, 75},  {-30, 60, -50}};
    for (const Case& c : cases) {
        MouseLook look;
        look.MinimumX = c.minimum;
        look.MaximumX = c.maximum;
        // The expected result is a plain clamp in degrees: 120 within [-90, 90] gives 90, and -150
        // gives -90. Uneven limits such as [-30, 60] catch a mix-up of the two ends.
        const Quat q = look.ClampRotationAroundXAxis(Quat::fromEuler(c.pitch, 0, 0));
        EXPECT_NEAR(pitchOf(q), mathf::clamp(c.pitch, c.minimum, c.maximum), 1e-2f)
            << c.pitch << " within [" << c.minimum << ", " << c.maximum << "]";
        EXPECT_NEAR(Quat::dot(q, q), 1.0f, 1e-5f) << "a unit rotation";
    }
    MouseLook look;
    // Here w is 0, so x / w has no finite value. Half a turn up and half a turn down are the same
    // rotation, hence either limit is accepted below.
    const Quat halfTurn{1, 0, 0, 0};
    const Quat q = look.ClampRotationAroundXAxis(halfTurn);
    EXPECT_NEAR(std::fabs(pitchOf(q)), 90.0f, 1e-2f) << "a half turn ends at a limit, not NaN";
}

TEST_F(ControllerTest, LookTurnsTheBodyAndPitchesTheCameraWithinTheLimits) {
    auto& ctl = controller();
    ctl.mouseLook.XSensitivity = 3.0f;
    ctl.mouseLook.YSensitivity = 3.0f;
    axis("Mouse X", 5.0f);
    axis("Mouse Y", 5.0f);
    // Each frame turns by input times sensitivity, 5 * 3 = 15 degrees, so two frames make 30.
    frames(2);
    EXPECT_NEAR(yawOf(*player_), 30.0f, 0.1f);
    EXPECT_NEAR(pitchOfCamera(camera()), -30.0f, 0.1f) << "looking up";
    // Ten more frames would bring the pitch to -180 without the limit.
    frames(10);
    EXPECT_NEAR(pitchOfCamera(camera()), -90.0f, 0.1f) << "held at the limit";
}

TEST_F(ControllerTest, NoLookAtTimeScaleZero) {
    auto& ctl = controller();
    ctl.mouseLook.XSensitivity = 3.0f;
    ctl.mouseLook.YSensitivity = 3.0f;
    // Differs from the look's own target, so a look that still wrote the camera during the pause
    // would be noticed.
    camera().setLocalEuler({20, 0, 0});
    engine().time().setTimeScale(0.0f);
    axis("Mouse X", 5.0f);
    axis("Mouse Y", 5.0f);
    frames(5);
    EXPECT_NEAR(yawOf(*player_), 0.0f, 1e-3f);
    EXPECT_NEAR(pitchOfCamera(camera()), 20.0f, 1e-3f) << "the camera keeps its pitch";
    engine().time().setTimeScale(1.0f);
    // One frame gives exactly 15 degrees: the input held during the five paused frames is not made
    // up for.
    frames(1);
    EXPECT_NEAR(yawOf(*player_), 15.0f, 0.1f) << "the look comes back with the time";
}

TEST_F(ControllerTest, MomentumFollowsTheViewOnTheGroundButNotInADodge) {
    for (bool dodge : {false, true}) {
        SCOPED_TRACE(dodge ? "dodging" : "running");
        auto& ctl = controller();
        player_->setRotation(Quat::identity());
        // The look's target has to be reset together with the body, or the look would turn the
        // body back to the previous pass's heading.
        ctl.mouseLook.m_CharTargetRot = Quat::identity();
        ctl.mouseLook.XSensitivity = 10.0f;
        ctl.IsDodge = dodge;
        body().setVelocity({0, 0, 8});
        axis("Mouse X", 9.0f);  // a quarter turn in one frame
        frames(1);
        axis("Mouse X", 0.0f);
        // The view now faces +x. A run that started along +z must have swung to x, while a dodge
        // keeps its z speed.
        const Vec3 v = body().velocity();
        if (dodge) {
            EXPECT_GT(v.z, 5.0f) << "the dodge keeps its direction";
        } else {
            EXPECT_GT(v.x, 5.0f) << "the run turned with the view";
            EXPECT_NEAR(v.z, 0.0f, 0.5f);
        }
        frames(40);
    }
}

TEST_F(ControllerTest, TheLookFollowsTurnsMadeByOthersWhileItIsHandedOver) {
    auto& ctl = controller();
    ctl.canrotate = false;
    frames(1);
    player_->setRotation(Quat::fromEuler(0, 90, 0));
    camera().setLocalEuler({30, 0, 0});
    // While switched off, the look has to take over the new rotations as its targets. Otherwise
    // switching it on would snap the body back to yaw 0, even without mouse input.
    frames(2);
    ctl.canrotate = true;
    frames(3);
    EXPECT_NEAR(yawOf(*player_), 90.0f, 1e-2f) << "no jump back to the old target";
    EXPECT_NEAR(pitchOfCamera(camera()), 30.0f, 1e-2f);
}

TEST_F(ControllerTest, PitchOnlyLookLeavesTheBody) {
    auto& ctl = controller();
    ctl.rotatecamonly = true;
    // With the normal look off, any pitch must come from rotatecamonly. Mouse X is held as well,
    // to show that the body ignores it.
    ctl.canrotate = false;
    ctl.mouseLook.XSensitivity = 3.0f;
    ctl.mouseLook.YSensitivity = 3.0f;
    axis("Mouse X", 5.0f);
    axis("Mouse Y", -5.0f);
    frames(3);
    EXPECT_NEAR(yawOf(*player_), 0.0f, 1e-3f);
    EXPECT_GT(pitchOfCamera(camera()), 30.0f) << "looking down";
}

TEST_F(ControllerTest, CamGoBackLevelsTheCameraInOneOverSpeedSeconds) {
    auto& ctl = controller();
    // Keeps the normal look from competing for the camera's pitch.
    ctl.canrotate = false;
    camera().setLocalEuler({40, 0, 0});
    frames(1);
    for (int i = 0; i < 5; ++i) {  // 0.1 s at speed 5: half way
        // Has to be called every frame: each call advances by speed * frame time, 5 * 0.02 = 0.1
        // of the way. Five calls reach the middle, and the wide bounds around 20 degrees leave the
        // shape of the easing open.
        ctl.CamGoBack(5.0f);
        frames(1);
    }
    const float half = pitchOfCamera(camera());
    EXPECT_GT(half, 10.0f);
    EXPECT_LT(half, 30.0f);
    for (int i = 0; i < 5; ++i) {
        ctl.CamGoBack(5.0f);
        frames(1);
    }
    EXPECT_NEAR(pitchOfCamera(camera()), 0.0f, 1e-2f);
}

TEST_F(ControllerTest, TheCursorLockFollowsEscapeAndThePointer) {
    auto& cursor = engine().cursor();
    frames(1);
    EXPECT_TRUE(cursor.locked);
    EXPECT_FALSE(cursor.visible);
    tapKey(static_cast<int>(KeyCode::Escape));
    frames(1);
    EXPECT_FALSE(cursor.locked);
    EXPECT_TRUE(cursor.visible);
    tapKey(static_cast<int>(KeyCode::Mouse0));
    frames(1);
    EXPECT_TRUE(cursor.locked);
    // A panel frees the cursor: the look does not take it back until the next click.
    cursor.locked = false;
    cursor.visible = true;
    // Several frames, so that a look that forced its lock back every frame would be caught.
    frames(3);
    EXPECT_FALSE(cursor.locked);
    tapKey(static_cast<int>(KeyCode::Mouse0));
    frames(1);
    EXPECT_TRUE(cursor.locked);
    EXPECT_FALSE(cursor.visible);
    // Takes effect at once; no frame runs before the checks.
    controller().mouseLook.SetCursorLock(false);
    EXPECT_FALSE(cursor.locked);
    EXPECT_TRUE(cursor.visible);
}

// --- Windows and samplers ---

struct WindowCase {
    // Pairs the method that opens a window with the flag it raises, as member pointers, so both
    // windows go through the same steps.
    const char* name;
    void (RigidbodyFirstPersonController::*open)();
    bool RigidbodyFirstPersonController::*flag;
};

TEST_F(ControllerTest, CallingAWindowTwiceKeepsItOpenUntil02sAfterTheSecond) {
    const WindowCase cases[] = {
        {"AfterJumpTrue", &RigidbodyFirstPersonController::AfterJumpTrue,
         &RigidbodyFirstPersonController::AfterJump},
        {"AfterWallrun", &RigidbodyFirstPersonController::AfterWallrun,
         &RigidbodyFirstPersonController::afterwallrun},
    };
    auto& ctl = controller();
    for (const WindowCase& w : cases) {
        SCOPED_TRACE(w.name);
        (ctl.*w.open)();
        EXPECT_TRUE(ctl.*w.flag);
        frames(5);  // 0.1 s
        (ctl.*w.open)();
        // Now 14 frames after the first call but just 9, or 0.18 s, after the second. Had the
        // first close survived, it would have come at 0.2 s and cleared the flag by now.
        frames(9);  // 0.28 s after the first call
        EXPECT_TRUE(ctl.*w.flag) << "the first call's close was cancelled";
        frames(2);  // 0.22 s after the second
        EXPECT_FALSE(ctl.*w.flag);
    }
}

TEST_F(ControllerTest, SamplersMeasureLocalVelocityAndRecentTravel) {
    auto& ctl = controller();
    player_->setRotation(Quat::fromEuler(0, 90, 0));
    // Without this the look would turn the body back to its old heading. Facing +x separates the
    // two kinds of samples: velocity shows up on local z, travel on world x.
    ctl.mouseLook.m_CharTargetRot = player_->rotation();
    axis("Vertical", 1.0f);
    seconds(6.0f);
    const float speed = horizontalSpeed();
    ASSERT_GT(speed, 9.0f);
    EXPECT_NEAR(ctl.relativeMovementUpdate.z, speed, 0.05f) << "forward in the player's axes";
    EXPECT_NEAR(ctl.relativeMovement.z, speed, 0.2f);
    EXPECT_NEAR(ctl.relativeMovement.x, 0.0f, 0.2f);
    // World travel over about 0.05 s (the delayed call lands on the next frame after it).
    EXPECT_GT(ctl.relativeTransform.x, speed * 0.04f);
    // With 0.02 s frames a 0.05 s delay ends on the third frame, at 0.06 s. At 10 units per second
    // that is 0.6, between the bounds of 0.4 and 0.8.
    EXPECT_LT(ctl.relativeTransform.x, speed * 0.08f);
    EXPECT_NEAR(ctl.relativeTransform.z, 0.0f, 0.01f);
}

TEST(ControllerSensitivity, ComesFromThePreferencesOrTheMenuDefault) {
    struct Case {
        const char* name;
        bool stored;
        float x, y;
        float expectX, expectY;
    };
    const Case cases[] = {{"stored", true, 5.0f, 4.0f, 5.0f, 4.0f},
                          {"stored zero keeps zero", true, 0.0f, 0.0f, 0.0f, 0.0f},
                          {"missing", false, 0, 0, 3.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block so that the engine is destroyed before its folder is.
        const TempFolder folder("movement-sens");
        {
            Engine engine(EngineOptions{folder.path(), true});
            installEngineSystems(engine);
            registerPlayerTemplate(engine);
            if (c.stored) {
                // Stored before the player is made, since the sensitivity is read back below
                // without running a frame. A stored 0 must be told apart from a missing value,
                // which gives 3.
                engine.prefs().setFloat("SensX", c.x);
                engine.prefs().setFloat("SensY", c.y);
            }
            SceneObject* p = engine.scene().instantiate("Player");
            ASSERT_NE(p, nullptr);
            const auto& look = p->getComponent<RigidbodyFirstPersonController>()->mouseLook;
            EXPECT_FLOAT_EQ(look.XSensitivity, c.expectX);
            EXPECT_FLOAT_EQ(look.YSensitivity, c.expectY);
        }
    }
}

// --- Level gate ---

class LevelGateTest : public MovementFixture {};

TEST_F(LevelGateTest, TheBodyIsFrozenAndCannotTurnUntilTheLevelStarts) {
    ground();
    auto& manager = levelManager();
    SceneObject& p = spawnPlayer({0, 3, 0});
    auto& ctl = controller();
    ctl.mouseLook.XSensitivity = 3.0f;
    axis("Mouse X", 5.0f);
    axis("Vertical", 1.0f);
    // The intro: 4 s.
    while (!manager.LevelStart) {
        ASSERT_FLOAT_EQ(p.position().y, 3.0f) << "gravity does not move a frozen body";
        ASSERT_FLOAT_EQ(p.position().z, 0.0f);
        ASSERT_FALSE(ctl.canrotate);
        ASSERT_NEAR(yawOf(p), 0.0f, 1e-3f);
        ASSERT_EQ(body().constraints, BodyConstraints::FreezeAll);
        // Also ends the loop: if the level never started, this would fail the test instead of
        // letting it run forever.
        ASSERT_LT(engine().time().time(), 4.5) << "the level starts after its intro";
        frames(1);
    }
    EXPECT_GT(engine().time().time(), 3.9);
    EXPECT_TRUE(manager.LevelStartOnce);
    // The start frame: the controller sees LevelStartOnce.
    frames(1);
    EXPECT_TRUE(ctl.canrotate);
    EXPECT_EQ(body().constraints, BodyConstraints::FreezeRotation);
    EXPECT_FALSE(manager.LevelStartOnce) << "true for exactly one frame";
    seconds(0.3f);
    EXPECT_LT(p.position().y, 2.9f) << "released: it falls";
    EXPECT_GT(std::fabs(yawOf(p)), 10.0f) << "and turns";
    EXPECT_TRUE(ctl.canrotate) << "only the start frame sets the look; nothing clears it";
}

TEST_F(LevelGateTest, AManagerThatNeverStartsKeepsThePlayerFrozen) {
    ground();
    auto& manager = levelManager(true);
    SceneObject& p = spawnPlayer({0, 3, 0});
    // Longer than the 4 s intro, so a start that came by itself would be noticed.
    seconds(6.0f);
    EXPECT_FLOAT_EQ(p.position().y, 3.0f);
    EXPECT_FALSE(controller().canrotate);
    manager.StartLevel2();
    frames(2);
    EXPECT_TRUE(controller().canrotate);
    seconds(0.3f);
    EXPECT_LT(p.position().y, 2.9f);
}

TEST_F(LevelGateTest, APlayerMadeAfterTheStartIsNotFrozen) {
    ground();
    auto& manager = levelManager(true);
    frames(1);
    manager.StartLevel2();
    // Lets the one-frame LevelStartOnce pass before the player exists. A player made now cannot
    // wait for that flag and has to be free from the beginning.
    seconds(0.5f);
    spawnPlayer({0, 3, 0});
    EXPECT_EQ(body().constraints, BodyConstraints::FreezeRotation);
    seconds(0.3f);
    EXPECT_LT(player_->position().y, 2.9f);
}

TEST_F(LevelGateTest, WithoutALevelManagerThePlayerRunsAtOnce) {
    ground();
    spawnPlayer();
    // Just rotation is frozen, as after a level start; with no manager there is nothing that could
    // release a fully frozen body.
    EXPECT_EQ(body().constraints, BodyConstraints::FreezeRotation);
    EXPECT_TRUE(controller().canrotate);
    axis("Vertical", 1.0f);
    seconds(0.5f);
    EXPECT_GT(player_->position().z, 0.5f);
}

}  // namespace
}  // namespace vl::game::test
