// The grapple rope between a hand and a hook that a fixture moves: it wobbles after the launch,
// settles into a straight two-point rope, follows both ends, and is empty when they meet.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/line_renderer.h"
#include "movement/grapple_jiggle.h"
#include "tests/support/engine_fixture.h"

namespace vl::game::test {
namespace {

class GrappleRope : public vl::test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        hand_ = &scene().createObject("Hand");
        hook_ = &scene().createObject("Hook");
        SceneObject& rope = scene().createObject("Rope");
        line_ = &rope.addComponent<LineRenderer>();
        rope_ = &rope.addComponent<GrappleJiggle>();
        rope_->Hookstart = hand_;
        rope_->Hook = hook_;
        rope_->rend = line_;
        rope_->Division_Distance = 0.5f;
        rope_->CurvePeriod = 4.0f;
        rope_->PeriodDecreaseRate = 2.0f;
        rope_->Amplitude = 0.5f;
    }
    // The largest distance of a rope point from the straight line hand-hook.
    float sag() const {
        const Vec3 a = hand_->position(), b = hook_->position();
        const Vec3 u = (b - a).normalized();
        float most = 0.0f;
        for (int i = 0; i < line_->positionCount(); ++i) {
            const Vec3 p = line_->position(i) - a;
            most = std::max(most, (p - u * Vec3::dot(p, u)).length());
        }
        return most;
    }

    SceneObject* hand_ = nullptr;
    SceneObject* hook_ = nullptr;
    LineRenderer* line_ = nullptr;
    GrappleJiggle* rope_ = nullptr;
};

TEST_F(GrappleRope, WobblesAfterTheLaunchAndSettlesStraight) {
    hand_->setPosition({0, 1.5f, 0});
    hook_->setPosition({0, 6.5f, 10});
    rope_->HookLaunch();
    frames(1);
    const float length = Vec3::distance(hand_->position(), hook_->position());
    EXPECT_EQ(line_->positionCount(), static_cast<int>(std::lround(length / 0.5f)));
    EXPECT_EQ(line_->position(0), hand_->position());
    EXPECT_EQ(line_->position(line_->positionCount() - 1), hook_->position());
    const float early = sag();
    EXPECT_GT(early, 0.1f) << "the launched rope wobbles";
    // The wave parameter runs from 4 to 0 at 2 a second.
    frames(60);
    EXPECT_GT(sag(), 0.0f);
    frames(61);
    EXPECT_EQ(rope_->curveperiodtemp, 0.0f);
    ASSERT_EQ(line_->positionCount(), 2) << "settled: a straight rope";
    EXPECT_NEAR(sag(), 0.0f, 1e-4f);
}

TEST_F(GrappleRope, FollowsBothEndsAsTheyMove) {
    hand_->setPosition({0, 1.5f, 0});
    hook_->setPosition({0, 1.5f, 8});
    rope_->HookLaunch();
    for (int i = 0; i < 30; ++i) {
        // The player runs on and the hook swings up.
        hand_->setPosition({0, 1.5f, 0.2f * static_cast<float>(i)});
        hook_->setPosition({0.1f * static_cast<float>(i), 1.5f + 0.1f * static_cast<float>(i), 8});
        frames(1);
        const int n = line_->positionCount();
        ASSERT_GT(n, 1);
        EXPECT_EQ(line_->position(0), hand_->position());
        EXPECT_EQ(line_->position(n - 1), hook_->position());
        const float length = Vec3::distance(hand_->position(), hook_->position());
        EXPECT_EQ(n, static_cast<int>(std::lround(length / 0.5f)));
    }
}

// Short ropes: fewer than three points leave nothing to wave; ends together leave no points.
struct ShortRope {
    const char* name;
    float length;
    int points;
};

class ShortGrappleRope : public GrappleRope, public ::testing::WithParamInterface<ShortRope> {};

TEST_P(ShortGrappleRope, HasNoWave) {
    hand_->setPosition({0, 1, 0});
    hook_->setPosition({0, 1, GetParam().length});
    rope_->HookLaunch();
    frames(1);
    EXPECT_EQ(line_->positionCount(), GetParam().points);
    EXPECT_NEAR(sag(), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortGrappleRope,
                         ::testing::Values(ShortRope{"EndsTogether", 0.0f, 0},
                                           ShortRope{"TwoPoints", 1.0f, 2},
                                           ShortRope{"OnePoint", 0.5f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GrappleRope, AStoppedRopeIsHiddenAndLeftAlone) {
    hand_->setPosition({0, 1, 0});
    hook_->setPosition({0, 1, 5});
    rope_->HookLaunch();
    frames(2);
    rope_->HookStop();
    frames(2);
    EXPECT_FALSE(line_->enabled());
    EXPECT_EQ(line_->positionCount(), 0);
}

}  // namespace
}  // namespace vl::game::test
