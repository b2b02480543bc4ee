// Crouching and sliding on small courses, driven by scripted input: a run into a slide and
// out of it, the after-wall-run window that refuses a slide, the crouch halving the walking
// speeds exactly once, and a slide jump under a low ceiling.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics.h"
#include "movement/detect_obstruction.h"
#include "movement/sliding.h"
#include "movement/wallrun.h"
#include "tests/movement/movement_test_util.h"

namespace vl::game::test {
namespace {

class SlideCourse : public MovementFixture {
  protected:
    void SetUp() override {
        MovementFixture::SetUp();
        ground({400, 1, 400});
        spawnPlayer();
        ASSERT_NE(sliding(), nullptr) << "the player template carries the slide";
    }
    Sliding* sliding() { return player_->getComponentInChildren<Sliding>(); }
    CapsuleCollider& capsule() { return *player_->getComponent<CapsuleCollider>(); }
    float forwardSpeed() { return controller().relativeMovementUpdate.z; }
    void holdKey(int code, bool down) { input().onKey(code, down, InputSource::Script); }

    // Runs forward until the forward speed passes `speed`; false if it never does in 6 s.
    bool runUpTo(float speed) {
        axis("Vertical", 1.0f);
        for (int i = 0; i < 360; ++i) {
            frames(1);
            if (forwardSpeed() > speed) return true;
        }
        return false;
    }
    // Holds the crouch key until a slide starts; false if none starts within `limit` frames.
    bool startSlide(int limit = 10) {
        holdKey(kCrouchKeyCode, true);
        for (int i = 0; i < limit; ++i) {
            frames(1);
            if (sliding()->isslide) return true;
        }
        return false;
    }
};

TEST_F(SlideCourse, SlideStartsAtRunningSpeedAndEndsBelowFourMetresASecond) {
    ASSERT_TRUE(runUpTo(9.0f));
    ASSERT_TRUE(startSlide());
    EXPECT_TRUE(controller().IsSliding);
    EXPECT_TRUE(controller().IsCrouch);
    frames(3);
    EXPECT_FALSE(controller().Grounded()) << "a sliding player does not count as grounded";
    EXPECT_FLOAT_EQ(capsule().height, sliding()->crouchHeight);
    EXPECT_FLOAT_EQ(capsule().center.y, 0.5f * (sliding()->crouchHeight - 2.0f))
        << "the capsule is shortened from the feet";

    float lastSpeed = forwardSpeed();
    int slideFrames = 0;
    while (sliding()->isslide && slideFrames < 600) {
        lastSpeed = forwardSpeed();
        frames(1);
        ++slideFrames;
    }
    ASSERT_FALSE(sliding()->isslide) << "the slide never ended";
    EXPECT_LT(forwardSpeed(), kSlideEndSpeed);
    EXPECT_GE(lastSpeed, kSlideEndSpeed - 0.5f) << "ended well before slowing down";
    EXPECT_GT(slideFrames, 20) << "a slide from running speed lasts a while";
    EXPECT_FALSE(controller().IsSliding);
    EXPECT_TRUE(controller().afterwallrun) << "a slide end opens the 0.2 s window";
    // The key is still held: the player ends up crouched, not standing.
    frames(1);
    EXPECT_TRUE(sliding()->isCrouch);
    EXPECT_FALSE(sliding()->isslide) << "no new slide from a crouched walk below 8 m/s";

    holdKey(kCrouchKeyCode, false);
    seconds(0.5f);
    EXPECT_FALSE(sliding()->isCrouch);
    EXPECT_FLOAT_EQ(capsule().height, 2.0f);
    EXPECT_NEAR(capsule().center.y, 0.0f, 1e-5f);
}

TEST_F(SlideCourse, NoSlideWithinTheAfterWallrunWindow) {
    ASSERT_TRUE(runUpTo(9.5f));
    // What the end of a wall-run does.
    controller().AfterWallrun();
    holdKey(kCrouchKeyCode, true);
    bool slid = false;
    for (int i = 0; i < 5; ++i) {
        frames(1);
        slid = slid || sliding()->isslide;
    }
    EXPECT_FALSE(slid) << "a slide started inside the 0.2 s window";
    EXPECT_TRUE(controller().afterwallrun);
    // The same press once the window has closed, at running speed again, slides.
    holdKey(kCrouchKeyCode, false);
    seconds(1.5f);
    EXPECT_FALSE(controller().afterwallrun);
    ASSERT_TRUE(runUpTo(9.5f));
    EXPECT_TRUE(startSlide());
}

TEST_F(SlideCourse, CrouchHalvesTheWalkingSpeedsOnceAndRestoresThem) {
    MovementSettings& s = controller().movementSettings;
    const float forward = s.ForwardSpeed, strafe = s.StrafeSpeed, back = s.BackwardSpeed;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        holdKey(kCrouchKeyCode, true);
        frames(30);
        EXPECT_TRUE(controller().IsCrouch);
        EXPECT_FLOAT_EQ(s.ForwardSpeed, forward * 0.5f);
        EXPECT_FLOAT_EQ(s.StrafeSpeed, strafe * 0.5f);
        EXPECT_FLOAT_EQ(s.BackwardSpeed, back * 0.5f);
        EXPECT_FLOAT_EQ(capsule().height, sliding()->crouchHeight);
        holdKey(kCrouchKeyCode, false);
        frames(20);
        EXPECT_FALSE(controller().IsCrouch);
        EXPECT_FLOAT_EQ(s.ForwardSpeed, forward);
        EXPECT_FLOAT_EQ(s.StrafeSpeed, strafe);
        EXPECT_FLOAT_EQ(s.BackwardSpeed, back);
    }
    // Other code changing the speeds during the crouch does not survive its end.
    holdKey(kCrouchKeyCode, true);
    frames(5);
    s.ForwardSpeed = 20.0f;
    frames(5);
    EXPECT_FLOAT_EQ(s.ForwardSpeed, 20.0f) << "halved a second time";
    holdKey(kCrouchKeyCode, false);
    frames(2);
    EXPECT_FLOAT_EQ(s.ForwardSpeed, forward);
}

TEST_F(SlideCourse, UnderALowCeilingTheCrouchStaysUntilThereIsHeadRoom) {
    // A slab 1.5 m above the floor over the player: the crouched capsule fits, a standing one
    // does not, and the view must stay under it.
    const float standingEye = camera().position().y - player_->position().y + 1.0f;
    EXPECT_GT(standingEye, 1.6f);
    holdKey(kCrouchKeyCode, true);
    frames(15);
    const float crouchedEye = camera().position().y - player_->position().y + 1.0f;
    EXPECT_LT(crouchedEye, 1.1f) << "the view did not come down with the crouch";
    SceneObject& slab = scene().createObject("Slab");
    slab.setPosition({0, 2.0f, 0});
    slab.addComponent<BoxCollider>().size = {4, 1, 4};
    frames(3);
    EXPECT_TRUE(sliding()->covered);
    holdKey(kCrouchKeyCode, false);
    frames(20);
    EXPECT_TRUE(sliding()->isCrouch) << "stood up into the slab";
    EXPECT_FLOAT_EQ(capsule().height, sliding()->crouchHeight);
    EXPECT_LT(camera().position().y, 1.45f) << "the eye is inside the slab";
    scene().destroy(slab);
    frames(20);
    EXPECT_FALSE(sliding()->isCrouch);
    EXPECT_FLOAT_EQ(capsule().height, 2.0f);
    EXPECT_NEAR(camera().position().y - player_->position().y + 1.0f, standingEye, 0.05f)
        << "the view came back up to standing height";
}

// An attack during a slide hands the controller its ground back for a moment: the slide goes
// on, but the grounded drag brakes it, so it ends sooner than the same slide left alone.
TEST_F(SlideCourse, AttackDuringASlideBrakesIt) {
    // Both slides coast: the keys are let go once they start (a slide keeps its crouch).
    auto coast = [this] {
        holdKey(kCrouchKeyCode, false);
        axis("Vertical", 0.0f);
    };
    int plainFrames = 0;
    ASSERT_TRUE(runUpTo(10.0f));
    ASSERT_TRUE(startSlide());
    coast();
    while (sliding()->isslide && plainFrames < 600) {
        frames(1);
        ++plainFrames;
    }
    seconds(1.0f);

    ASSERT_TRUE(runUpTo(10.0f));
    ASSERT_TRUE(startSlide());
    coast();
    input().onButton("Fire1", true, InputSource::Script);
    frames(1);
    input().onButton("Fire1", false, InputSource::Script);
    EXPECT_TRUE(sliding()->isslide) << "the slide itself goes on";
    EXPECT_FALSE(controller().IsSliding) << "the controller counts as grounded again";
    EXPECT_TRUE(sliding()->slideCancelled());
    int attackedFrames = 1;
    while (sliding()->isslide && attackedFrames < 600) {
        frames(1);
        ++attackedFrames;
        if (attackedFrames == 8) {
            EXPECT_FALSE(sliding()->slideCancelled()) << "after 0.1 s";
        }
    }
    EXPECT_LT(attackedFrames, plainFrames - 5) << "the attack did not brake the slide";
}

// The slide pose (the legs sunk and pushed back) comes on along a flat slide and is let go
// where the floor rises ahead, so the legs do not sink into the slope.
TEST_F(SlideCourse, TheSlidePoseIsReleasedWhereTheFloorRises) {
    ASSERT_TRUE(runUpTo(10.0f));
    const float z = player_->position().z;
    // A 12 degree slope starting 4 m ahead.
    SceneObject& slope = scene().createObject("Slope");
    const float angle = 12.0f * kDeg2Rad;
    slope.setPosition({0, -0.5f * std::cos(angle) + 10.0f * std::sin(angle), z + 4.0f + 10.0f});
    slope.setRotation(Quat::fromEuler(-12.0f, 0, 0));
    slope.addComponent<BoxCollider>().size = {8, 1, 20};
    ASSERT_TRUE(startSlide());
    frames(12);
    ASSERT_LT(player_->position().z, z + 3.0f) << "the flat part of the slide";
    const float flatPose = sliding()->tpos;
    EXPECT_GT(flatPose, 0.3f) << "the pose comes on while sliding on the flat";
    bool sawSlope = false;
    for (int i = 0; i < 40 && sliding()->isslide; ++i) {
        frames(1);
        if (sliding()->slopedetect->Obstruction) {
            sawSlope = true;
            break;
        }
    }
    ASSERT_TRUE(sawSlope) << "the slope sensor never saw the rise";
    frames(4);
    EXPECT_LT(sliding()->tpos, flatPose - 0.3f) << "the pose was not released at the slope";
}

struct SlideJumpCase {
    const char* name;
    bool ceiling;
};

class SlideJump : public SlideCourse, public ::testing::WithParamInterface<SlideJumpCase> {};

TEST_P(SlideJump, JumpEndsTheSlide) {
    ASSERT_TRUE(runUpTo(9.5f));
    ASSERT_TRUE(startSlide());
    if (GetParam().ceiling) {
        // A low ceiling (1.5 m above the floor) from just ahead of the sliding player.
        SceneObject& slab = scene().createObject("Low ceiling");
        const Vec3 p = player_->position();
        slab.setPosition({p.x, 2.0f, p.z + 1.5f + 4.0f});
        slab.addComponent<BoxCollider>().size = {6, 1, 8};
        for (int i = 0; i < 30 && !sliding()->covered; ++i) {
            frames(1);
            ASSERT_TRUE(sliding()->isslide)
                << "the slide ended at z " << player_->position().z << " speed " << forwardSpeed()
                << " before the ceiling at " << p.z + 1.5f;
        }
        ASSERT_TRUE(sliding()->covered) << "the ceiling is over the head";
    } else {
        frames(5);
    }
    // The slide keeps the crouch after the key is let go.
    holdKey(kCrouchKeyCode, false);
    frames(1);
    ASSERT_TRUE(sliding()->isslide);
    tapKey(kJumpKeyCode);
    EXPECT_FALSE(sliding()->isslide);
    EXPECT_FALSE(controller().IsSliding);
    frames(1);
    const Vec3 v = body().velocity();
    if (GetParam().ceiling) {
        EXPECT_TRUE(sliding()->isCrouch) << "no room to stand";
        EXPECT_TRUE(controller().IsCrouch);
        EXPECT_LT(v.y, 2.0f) << "jumped into the ceiling";
        EXPECT_FLOAT_EQ(capsule().height, sliding()->crouchHeight);
    } else {
        EXPECT_FALSE(sliding()->isCrouch);
        EXPECT_GT(v.y, 10.0f) << "the slide jump throws the player up";
        EXPECT_NEAR(forwardSpeed(), 10.0f, 1.0f) << "thrown forward at 10 m/s";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlideJump,
                         ::testing::Values(SlideJumpCase{"OpenSky", false},
                                           SlideJumpCase{"LowCeiling", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::game::test
