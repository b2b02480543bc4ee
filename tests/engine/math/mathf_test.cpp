// Scalar helpers and vector basics that gameplay code leans on.
#include "engine/math/mathf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/math/math_test_util.h"

namespace vl {
namespace {

// Up to three arguments and the wanted result. Tables for two-argument functions leave c at 0 and
// do not pass it on.
struct Case3 {
    float a, b, c, expected;
};

TEST(Mathf, ClampAndLerpStayInRange) {
    // Read as value, low end, high end; the last row has a range of a single point.
    const Case3 clampCases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 0, 0}};
    for (const Case3& c : clampCases) EXPECT_EQ(mathf::clamp(c.a, c.b, c.c), c.expected);
    EXPECT_EQ(mathf::clamp(7, 1, 3), 3);
    EXPECT_EQ(mathf::clamp01(-0.5f), 0.0f);

    // The third number is the fraction. Fractions outside 0 to 1 are held to the ends: -1 gives 0
    // and 2 gives 10, where lerpUnclamped below goes on to 20.
    const Case3 lerpCases[] = {{0, 10, 0.25f, 2.5f}, {0, 10, -1, 0}, {0, 10, 2, 10},
                               {10, 0, 0.5f, 5},     {-4, 4, 1, 4},  {3, 3, 0.7f, 3}};
    for (const Case3& c : lerpCases) EXPECT_FLOAT_EQ(mathf::lerp(c.a, c.b, c.c), c.expected);
    EXPECT_FLOAT_EQ(mathf::lerpUnclamped(0, 10, 2), 20);
}

TEST(Mathf, InverseLerpClampsAndHandlesEqualEnds) {
    // Ends may run downwards: (2.5 - 10) / (0 - 10) = 0.75. Equal ends would divide by zero, so
    // they give 0 whatever the value.
    const Case3 cases[] = {{0, 10, 2.5f, 0.25f}, {10, 0, 2.5f, 0.75f}, {0, 10, -5, 0},
                           {0, 10, 15, 1},       {3, 3, 3, 0},         {3, 3, 100, 0}};
    for (const Case3& c : cases) EXPECT_FLOAT_EQ(mathf::inverseLerp(c.a, c.b, c.c), c.expected);
}

TEST(Mathf, MoveTowardsArrivesExactlyWithoutOvershoot) {
    const Case3 cases[] = {
        {0, 10, 3, 3}, {0, 10, 20, 10}, {10, 0, 3, 7}, {5, 5, 1, 5}, {0, 1, 1, 1}};
    for (const Case3& c : cases) EXPECT_EQ(mathf::moveTowards(c.a, c.b, c.c), c.expected);
    float v = 0;
    // Six steps reach about 0.9 and the seventh would pass 1, so it is cut short. The exact
    // comparison below demands the target itself, not something near it.
    for (int i = 0; i < 7; ++i) v = mathf::moveTowards(v, 1.0f, 0.15f);
    EXPECT_EQ(v, 1.0f);
}

TEST(Mathf, RepeatWrapsIntoHalfOpenRange) {
    // Negative input wraps upwards, so -1 with length 3 gives 2, and a multiple of the length
    // gives 0.
    const Case3 cases[] = {{5, 3, 0, 2},      {-1, 3, 0, 2},      {-3, 3, 0, 0},
                           {3, 3, 0, 0},      {7.5f, 2.5f, 0, 0}, {-0.5f, 1, 0, 0.5f},
                           {370, 360, 0, 10}, {-10, 360, 0, 350}};
    for (const Case3& c : cases) EXPECT_NEAR(mathf::repeat(c.a, c.b), c.expected, 1e-5f);
    // A tiny negative value must not wrap to the length itself.
    for (float t : {-1e-8f, -1e-6f, -std::numeric_limits<float>::denorm_min()}) {
        // Adding 360 to -1e-8 rounds to exactly 360 in float, which is outside the half-open
        // range.
        float r = mathf::repeat(t, 360.0f);
        EXPECT_TRUE(r >= 0.0f && r < 360.0f) << t << " wrapped to " << r;
    }
    // With length 2 the value climbs to 2 and turns back, so 3 comes out as 1.
    EXPECT_FLOAT_EQ(mathf::pingPong(3, 2), 1);
}

TEST(Mathf, DeltaAngleTakesTheShortWay) {
    // Results lie above -180 and up to 180. A half turn gives +180 whichever way the ends are
    // written, and 190 becomes -170.
    const Case3 cases[] = {
        {350, 10, 0, 20},  {10, 350, 0, -20}, {0, 180, 0, 180},         {180, 0, 0, 180},
        {0, -180, 0, 180}, {90, 270, 0, 180}, {0, 190, 0, -170},        {720, 10, 0, 10},
        {-10, 10, 0, 20},  {0, 0, 0, 0},      {45, 45 + 360 * 3, 0, 0},
    };
    for (const Case3& c : cases) {
        EXPECT_NEAR(mathf::deltaAngle(c.a, c.b), c.expected, 1e-4f) << c.a << " -> " << c.b;
    }
    EXPECT_NEAR(mathf::moveTowardsAngle(350, 10, 5), 355, 1e-4f);
    // The gap is 20 degrees, so a step of 50 stops at the target.
    EXPECT_NEAR(mathf::moveTowardsAngle(350, 10, 50), 10, 1e-4f);
    // Halfway may come out as 0 or as 360, which are the same direction; deltaAngle accepts both.
    EXPECT_NEAR(mathf::deltaAngle(0, mathf::lerpAngle(350, 10, 0.5f)), 0, 1e-4f);
}

// Steps smoothDamp at a fixed frame time and checks that it approaches monotonically,
// never passes the target, and has arrived after ten smooth times.
void checkSmoothApproach(float start, float target, float velocity, float smoothTime, float dt) {
    float x = start;
    // Multiplying by dir turns falling cases into rising ones, so the two checks in the loop serve
    // both directions.
    float dir = target > start ? 1.0f : -1.0f;
    float previous = x;
    // For a smooth time of 0.3 at 60 frames a second this is about 180 steps.
    int steps = static_cast<int>(std::ceil(10.0f * smoothTime / dt));
    for (int i = 0; i < steps; ++i) {
        // velocity is a by-value parameter that smoothDamp updates, so speed carries over between
        // steps without reaching the caller.
        x = mathf::smoothDamp(x, target, velocity, smoothTime, dt);
        ASSERT_LE((x - target) * dir, 0.0f) << "passed the target at step " << i;
        ASSERT_GE((x - previous) * dir, 0.0f) << "turned back at step " << i;
        previous = x;
    }
    EXPECT_NEAR(x, target, 1e-3f * std::fabs(target - start));
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot) {
    checkSmoothApproach(0, 10, 0, 0.3f, 1.0f / 60.0f);
    checkSmoothApproach(5, -5, 0, 0.1f, 1.0f / 144.0f);
    checkSmoothApproach(0, 1, 0, 0.05f, 0.1f);  // steps longer than the smooth time
    checkSmoothApproach(0, 1, 0, 1.0f, 1.0f / 30.0f);
    // Already moving fast towards the target: it stops there instead of passing it.
    checkSmoothApproach(0, 1, 50, 0.5f, 1.0f / 60.0f);
}

TEST(Mathf, SmoothDampDoesNotDependOnFrameRate) {
    auto after = [](float seconds, float dt) {
        float x = 0, v = 0;
        // Rounded and not truncated, as 0.5 / (1/30) may land just under 15 and lose a step.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / dt)); ++i)
            x = mathf::smoothDamp(x, 10, v, 0.3f, dt);
        return x;
    };
    float slow = after(0.5f, 1.0f / 30.0f), fast = after(0.5f, 1.0f / 240.0f);
    EXPECT_NEAR(slow, fast, 0.1f);
    // Critically damped from rest: x(t) = 10 (1 - (1 + wt) e^(-wt)) with w = 2 / smoothTime.
    float w = 2.0f / 0.3f;
    // The formula gives about 8.45 after half a second.
    EXPECT_NEAR(fast, 10.0f * (1.0f - (1.0f + w * 0.5f) * std::exp(-w * 0.5f)), 0.05f);
}

TEST(Mathf, SmoothDampKeepsToTheSpeedLimitAndStandsStill) {
    float x = 0, v = 0;
    // Five seconds at 2 units a second covers at most 10 of the 100 units, so the limit stays in
    // force for the whole run.
    for (int i = 0; i < 300; ++i) {
        x = mathf::smoothDamp(x, 100, v, 0.2f, 1.0f / 60.0f, 2.0f);
        ASSERT_LE(v, 2.0f * 1.001f);
    }
    // The frame step settles a little under the limit (about 4% at 60 steps a second).
    EXPECT_GT(v, 2.0f * 0.9f) << "settles near the speed limit";
    EXPECT_LT(x, 2.0f * 300 / 60.0f);

    float y = 3, vy = 0;
    // Already at the target and at rest: both position and velocity must stay exactly as they are.
    EXPECT_EQ(mathf::smoothDamp(y, 3, vy, 0.3f, 1.0f / 60.0f), 3.0f);
    EXPECT_EQ(vy, 0.0f);
    vy = 1.0f;
    // With a zero time step the position comes back unchanged even though the velocity is not
    // zero.
    EXPECT_EQ(mathf::smoothDamp(2.0f, 3.0f, vy, 0.3f, 0.0f), 2.0f) << "no time, no move";
}

TEST(Mathf, SmoothDampAngleCrossesZero) {
    float a = 350, v = 0;
    for (int i = 0; i < 120; ++i) {
        float next = mathf::smoothDampAngle(a, 10, v, 0.2f, 1.0f / 60.0f);
        // The angle is not wrapped on the way: it rises from 350 to about 370, so a plain
        // comparison shows the direction. deltaAngle below then treats 370 and 10 as equal.
        ASSERT_GE(next, a) << "went the long way round";
        a = next;
    }
    EXPECT_NEAR(mathf::deltaAngle(a, 10), 0.0f, 1e-2f);
}

TEST(Mathf, SmoothDampVectorArrivesWithoutOvershoot) {
    Vec3 x{0, 0, 0}, v{}, target{3, -4, 12};
    float previous = Vec3::distance(x, target);
    for (int i = 0; i < 600; ++i) {
        x = mathf::smoothDamp(x, target, v, 0.3f, 1.0f / 60.0f);
        float d = Vec3::distance(x, target);
        ASSERT_LE(d, previous + 1e-5f);
        // The path starts at the origin, so target is also the direction of travel, and a positive
        // dot product means x lies beyond it.
        ASSERT_LE(Vec3::dot(x - target, target), 1e-4f) << "passed the target at step " << i;
        previous = d;
    }
    EXPECT_TRUE(vecNear(x, target, 1e-3f));
    // Thrown past the target: it stops on the target and drops its speed.
    Vec3 fast{0, 0, 1000};
    // At 1000 units a second one frame would cover more than 16 units, with the target only 1
    // away.
    Vec3 y = mathf::smoothDamp(Vec3{0, 0, 0}, Vec3{0, 0, 1}, fast, 0.3f, 1.0f / 60.0f);
    EXPECT_TRUE(vecNear(y, {0, 0, 1}, 0));
    EXPECT_EQ(fast, Vec3{});
}

TEST(Vec3, NormalizedIsUnitOrZero) {
    // Lengths of 1e-6 and below count as zero here. Squaring 1e20 or 3e38 overflows a float, yet
    // these must still give unit vectors, while NaN and infinity give zero.
    const struct {
        Vec3 v;
        Vec3 expected;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, {0, 0, -1}},
        {{1e-6f, 0, 0}, {0, 0, 0}},
        {{1e-30f, 1e-30f, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1e20f, 0, 0}, {1, 0, 0}},
        {{0, -3e38f, 3e38f}, {0, -std::sqrt(0.5f), std::sqrt(0.5f)}},
        {{std::nanf(""), 1, 0}, {0, 0, 0}},
        {{std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Vec3 n = c.v.normalized();
        EXPECT_TRUE(n.isFinite());
        EXPECT_TRUE(vecNear(n, c.expected, 1e-6f));
    }
    EXPECT_EQ(Vec2(1e-6f, 0).normalized(), Vec2());
    EXPECT_FLOAT_EQ(Vec2(0, 1e25f).normalized().y, 1.0f);
}

TEST(Vec3, AnglesAndProjections) {
    EXPECT_NEAR(Vec3::angle(Vec3::forward(), Vec3::right()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vec3::signedAngle(Vec3::forward(), Vec3::right(), Vec3::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vec3::signedAngle(Vec3::forward(), Vec3::left(), Vec3::up()), -90.0f, 1e-4f);
    // A zero vector has no direction; the angle is defined as 0 instead of NaN.
    EXPECT_EQ(Vec3::angle(Vec3::zero(), Vec3::up()), 0.0f);
    // Left-handed frame: up x forward is right.
    EXPECT_TRUE(vecNear(Vec3::cross(Vec3::up(), Vec3::forward()), Vec3::right(), 0));
    // The normal has length 5, so the projection has to allow for normals that are not unit
    // length.
    EXPECT_TRUE(vecNear(Vec3::projectOnPlane({1, 2, 3}, {0, 5, 0}), {1, 0, 3}));
    EXPECT_TRUE(vecNear(Vec3::project({1, 2, 3}, Vec3::zero()), Vec3::zero(), 0));
    EXPECT_TRUE(vecNear(Vec3::moveTowards({0, 0, 0}, {0, 3, 4}, 10), {0, 3, 4}, 0));
    // The distance is 5, so a step of 1 covers a fifth of (0, 3, 4).
    EXPECT_TRUE(vecNear(Vec3::moveTowards({0, 0, 0}, {0, 3, 4}, 1), {0, 0.6f, 0.8f}));
    // Length 50 is cut to 5, which scales each component by a tenth.
    EXPECT_TRUE(vecNear(Vec3::clampLength({0, 30, 40}, 5), {0, 3, 4}));
}

}  // namespace
}  // namespace vl
