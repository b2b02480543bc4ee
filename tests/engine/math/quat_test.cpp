// Rotations in the left-handed, Y-up frame: Euler conventions, look rotations, interpolation.
#include "engine/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/number_format.h"
#include "engine/math/random.h"
#include "tests/engine/math/math_test_util.h"

namespace vl {
namespace {

// Checks the quaternion class by turning vectors and comparing where they land, by measuring the
// angle left between two rotations, or by reading Euler angles back. Most tests walk a table of
// cases and compare each with a hand-worked answer or with the same rotation built another way.
// Two tests draw random rotations from a generator with a fixed seed, so a failure repeats on the
// next run. The tests share no state and can run in any order.
struct TurnCase {
    Vec3 euler;
    Vec3 before;
    Vec3 after;
};

TEST(Quat, EulerAnglesTurnTheWorldAxes) {
    // Worked out by hand: Z is applied first, then X, then Y, about the world axes. The
    // mixed cases give a different answer in any other order.
    const TurnCase cases[] = {
        {{0, 90, 0}, Vec3::forward(), Vec3::right()},  {{0, -90, 0}, Vec3::forward(), Vec3::left()},
        {{0, 180, 0}, Vec3::forward(), Vec3::back()},  {{90, 0, 0}, Vec3::forward(), Vec3::down()},
        {{-90, 0, 0}, Vec3::forward(), Vec3::up()},    {{90, 0, 0}, Vec3::up(), Vec3::forward()},
        {{0, 0, 90}, Vec3::right(), Vec3::up()},       {{0, 90, 90}, Vec3::up(), Vec3::forward()},
        {{90, 0, 90}, Vec3::right(), Vec3::forward()}, {{90, 90, 0}, Vec3::up(), Vec3::right()},
        {{0, 450, 0}, Vec3::forward(), Vec3::right()},
    };
    // Take euler (0, 90, 90) on up: the Z turn carries up to left, X does nothing, and the Y turn
    // carries left to forward. With Y first, up would stay put and then end at left, so the case
    // fails under a swapped order.
    for (const TurnCase& c : cases) {
        EXPECT_TRUE(vecNear(Quat::fromEuler(c.euler) * c.before, c.after))
            << "euler (" << c.euler.x << ", " << c.euler.y << ", " << c.euler.z << ")";
    }
}

TEST(Quat, EulerComposesAxisTurnsZThenXThenY) {
    const Vec3 angles[] = {{30, 60, 45}, {-20, 170, 95}, {80, -45, 300}, {135, 10, 20}};
    // The rightmost factor of a product acts on a vector first, so the Z turn stands last in the
    // expression. The pitch of 135 also covers angles past straight down.
    for (const Vec3& e : angles) {
        Quat expected = Quat::angleAxis(e.y, Vec3::up()) * Quat::angleAxis(e.x, Vec3::right()) *
                        Quat::angleAxis(e.z, Vec3::forward());
        EXPECT_LT(rotationGapDeg(Quat::fromEuler(e), expected), 1e-4f);
    }
}

TEST(Quat, EulerReadsBackTheSameRotationInRange) {
    // Gimbal cases (x = 90 or 270) fold roll into yaw; only the rotation must survive.
    const Vec3 angles[] = {
        {0, 0, 0},          {10, 20, 30},         {350, 10, 5},
        {-10, -20, -30},    {45, 135, 225},       {89, 30, 10},
        {89.99f, 30, 10},   {90, 0, 0},           {90, 30, 0},
        {90, 30, 60},       {270, 30, 0},         {270, 120, 45},
        {-90, 10, 20},      {90.01f, 5, 5},       {269.99f, 5, 5},
        {180, 0, 0},        {180, 90, 180},       {0, 359.9f, 0},
        {0.001f, 0, 0},     {720, -720, 1080},    {1e-4f, 1e-4f, 1e-4f},
        {89.9999f, 30, 10}, {90.0001f, 200, 300}, {270.0001f, 45, 45},
    };
    for (const Vec3& e : angles) {
        Quat q = Quat::fromEuler(e);
        Vec3 back = q.euler();
        // The angles read back need not be the ones given: (180, 90, 180) is the same rotation as
        // (0, 270, 0). So the range is checked per angle, and the rotation is compared separately
        // below.
        for (float a : {back.x, back.y, back.z}) {
            // The signbit test is needed because -0.0f passes a >= 0. The strict upper bound
            // catches a tiny negative angle that rounds to exactly 360 when 360 is added.
            EXPECT_TRUE(a >= 0.0f && a < 360.0f && !std::signbit(a))
                << a << " from (" << e.x << ", " << e.y << ", " << e.z << ")";
        }
        EXPECT_LT(rotationGapDeg(Quat::fromEuler(back), q), 2e-4f)
            << "(" << e.x << ", " << e.y << ", " << e.z << ") read back as (" << back.x << ", "
            << back.y << ", " << back.z << ")";
    }
}

TEST(Quat, EulerReadsBackCanonicalAnglesUnchanged) {
    // Angles already in [0, 360) with x away from straight up or down come back as given.
    const Vec3 angles[] = {{10, 20, 30}, {0, 90, 0}, {300, 200, 100}, {45, 0, 359}};
    // The angles can only come back unchanged if x lies within 90 degrees of level, counted around
    // the circle: 300 is -60 and qualifies, while 135 would have an equal form with x = 45 and the
    // other two angles turned by 180.
    for (const Vec3& e : angles) {
        Vec3 back = Quat::fromEuler(e).euler();
        EXPECT_TRUE(vecNear(back, e, 1e-3f)) << e.x << ", " << e.y << ", " << e.z;
    }
}

TEST(Quat, EulerOfRandomRotationsRoundTrips) {
    Random r(5);
    float worst = 0;
    for (int i = 0; i < 20000; ++i) {
        Quat q = r.rotationUniform();
        Vec3 e = q.euler();
        // A NaN angle fails here too, since each comparison with NaN is false.
        ASSERT_TRUE(e.x >= 0 && e.x < 360 && e.y >= 0 && e.y < 360 && e.z >= 0 && e.z < 360);
        // Keeping only the largest gap gives one check, and one readable number, for all 20000
        // rotations.
        worst = std::max(worst, rotationGapDeg(Quat::fromEuler(e), q));
    }
    EXPECT_LT(worst, 2e-4f);
}

TEST(Quat, UnturnedObjectsWriteZeroAngles) {
    // A level record of a block turned 90 degrees about the vertical must read "0,90,0":
    // no "-0" and no 89.99999.
    const Quat rotations[] = {Quat::identity(), Quat{0, 0, 0, -1}, Quat::fromEuler(0, 90, 0),
                              Quat::angleAxis(90, Vec3::up()) * Quat::identity()};
    // The second rotation is identity with its sign flipped. It turns nothing, yet its negative w
    // can leave minus signs on zero angles if the conversion does not clear them.
    const char* expected[] = {"0,0,0", "0,0,0", "0,90,0", "0,90,0"};
    for (int i = 0; i < 4; ++i) {
        Vec3 e = rotations[i].euler();
        // The comparison is made on text because -0.0f == 0.0f as numbers; only the written form
        // shows the stray sign or a value just short of 90.
        EXPECT_EQ(formatFloat(e.x) + "," + formatFloat(e.y) + "," + formatFloat(e.z), expected[i]);
    }
}

// A pair of directions, neither of which has to be unit length. The from-to test reuses it with
// forward as the start direction and up as the target.
struct LookCase {
    Vec3 forward;
    Vec3 up;
};

TEST(Quat, LookRotationPointsForwardAndKeepsUpright) {
    const LookCase cases[] = {
        {{0, 0, 1}, Vec3::up()}, {{1, 0, 0}, Vec3::up()},      {{0, 0, -1}, Vec3::up()},
        {{1, 1, 0}, Vec3::up()}, {{-2, -3, 4}, Vec3::up()},    {{0, 0, 1}, {1, 1, 0}},
        {{3, 0, 1}, {0, 10, 0}}, {{0, -0.2f, -1}, Vec3::up()},
    };
    // For forward (0, 0, 1) and up (1, 1, 0), the cross product of up and forward is (1, -1, 0).
    // Right must be that at unit length, and the resulting up is (0.707, 0.707, 0).
    for (const LookCase& c : cases) {
        Quat q = Quat::lookRotation(c.forward, c.up);
        EXPECT_NEAR(quatLength(q), 1.0f, 1e-5f);
        EXPECT_TRUE(vecNear(q.forward(), c.forward.normalized()));
        // Up lies in the plane of forward and the wanted up, on the wanted side.
        Vec3 side = Vec3::cross(c.up, c.forward).normalized();
        EXPECT_NEAR(Vec3::dot(q.up(), side), 0.0f, 1e-5f);
        // A zero dot with side also holds for an upside-down result, so the sign has to be tested
        // as well.
        EXPECT_GT(Vec3::dot(q.up(), c.up), 0.0f);
        EXPECT_TRUE(vecNear(q.right(), side));
    }
    EXPECT_LT(rotationGapDeg(Quat::lookRotation(Vec3::forward()), Quat::identity()), 1e-4f);
    EXPECT_LT(rotationGapDeg(Quat::lookRotation(Vec3::right()), Quat::fromEuler(0, 90, 0)), 1e-4f);
}

TEST(Quat, LookRotationAlongUpStillPointsForward) {
    // Straight up, straight down, nearly straight up, and a zero or odd-sized up vector.
    const LookCase cases[] = {
        {{0, 1, 0}, Vec3::up()},       {{0, -5, 0}, Vec3::up()},       {{3e-6f, 1, 0}, Vec3::up()},
        {{0, 1, 2e-6f}, Vec3::up()},   {{0, 1, 1e-4f}, {0, 1e-3f, 0}}, {{1, 0, 0}, Vec3::zero()},
        {{0, 1, 1e-4f}, {0, 1e6f, 0}},
    };
    for (const LookCase& c : cases) {
        Quat q = Quat::lookRotation(c.forward, c.up);
        EXPECT_NEAR(quatLength(q), 1.0f, 1e-5f);
        EXPECT_TRUE(vecNear(q.forward(), c.forward.normalized(), 1e-4f))
            << "forward (" << c.forward.x << ", " << c.forward.y << ", " << c.forward.z << ")";
        // While up and forward still differ, right is still their cross product.
        Vec3 side = Vec3::cross(c.up.normalized(), c.forward.normalized());
        // Forward (3e-6, 1, 0) gives a side of length 3e-6, so right is still defined and must be
        // back. When the two are parallel the length is 0; the guard skips the check and avoids
        // dividing by it.
        if (side.length() > 1e-6f) {
            EXPECT_TRUE(vecNear(q.right(), side / side.length(), 1e-3f))
                << "forward (" << c.forward.x << ", " << c.forward.y << ", " << c.forward.z << ")";
        }
    }
}

TEST(Quat, LookRotationOfZeroForwardIsIdentity) {
    EXPECT_EQ(Quat::lookRotation(Vec3::zero()), Quat::identity());
    // A length of 1e-7 already counts as no direction. Here and for NaN the answer must equal
    // identity exactly, not just come close.
    EXPECT_EQ(Quat::lookRotation({1e-7f, 0, 0}), Quat::identity());
    float nan = std::nanf("");
    EXPECT_EQ(Quat::lookRotation({nan, 0, 1}), Quat::identity());
}

TEST(Quat, FromToRotationCarriesOneDirectionOntoAnother) {
    const LookCase pairs[] = {
        {Vec3::forward(), Vec3::right()}, {Vec3::forward(), Vec3::back()},
        {Vec3::up(), Vec3::down()},       {Vec3::right(), Vec3::left()},
        {{1, 2, 3}, {-3, 1, 0.5f}},       {Vec3::forward(), {0.001f, 0, 1}},
        {Vec3::up(), {0, 1, 1e-4f}},
    };
    // For opposite directions the cross product is zero and many axes would do, so only the
    // landing point is checked, not the rotation chosen. In the last pair the directions are about
    // 1e-4 apart, so returning identity would miss the 1e-6 tolerance.
    for (const LookCase& p : pairs) {
        Quat q = Quat::fromToRotation(p.forward, p.up);
        EXPECT_TRUE(vecNear(q * p.forward.normalized(), p.up.normalized(), 1e-6f))
            << "to (" << p.up.x << ", " << p.up.y << ", " << p.up.z << ")";
    }
    EXPECT_EQ(Quat::fromToRotation(Vec3::zero(), Vec3::up()), Quat::identity());
}

TEST(Quat, InterpolationTakesTheShortArc) {
    // 270 degrees about up is the same rotation as -90: half way is -45, whichever of
    // the two quaternions of that rotation is given.
    Quat a = Quat::identity();
    Quat b = Quat::angleAxis(270, Vec3::up());
    Quat negB{-b.x, -b.y, -b.z, -b.w};
    Vec3 half = Quat::angleAxis(-45, Vec3::up()) * Vec3::forward();
    // At 270 degrees w is cos(135) = -0.707, so b has a negative dot product with identity and its
    // sign must be flipped to go the short way; negB has w = +0.707 and needs no flip.
    for (const Quat& target : {b, negB}) {
        EXPECT_TRUE(vecNear(Quat::slerp(a, target, 0.5f) * Vec3::forward(), half));
        // By symmetry lerp and slerp agree at the half-way point, so one expected vector serves
        // both. At other fractions they may differ.
        EXPECT_TRUE(vecNear(Quat::lerp(a, target, 0.5f) * Vec3::forward(), half));
    }
}

TEST(Quat, SlerpTurnsAtConstantRateAndClamps) {
    Quat a = Quat::fromEuler(10, 20, 30);
    // The axis is not unit length, so the 120 degrees expected below also rely on angleAxis
    // normalizing it.
    Quat b = a * Quat::angleAxis(120, Vec3{1, 1, 0});
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        Quat s = Quat::slerp(a, b, t);
        EXPECT_NEAR(quatLength(s), 1.0f, 1e-5f);
        // A constant rate means the angle from a is proportional to t: 30 degrees at 0.25 and 108
        // at 0.9.
        EXPECT_NEAR(Quat::angle(a, s), 120.0f * t, 1e-2f) << "t " << t;
    }
    EXPECT_LT(rotationGapDeg(Quat::slerp(a, b, 2.0f), b), 1e-4f);
    EXPECT_LT(rotationGapDeg(Quat::slerp(a, b, -1.0f), a), 1e-4f);
    EXPECT_LT(rotationGapDeg(Quat::lerp(a, b, 3.0f), b), 1e-4f);
    // Nearly equal rotations take the linear path; the result must stay a unit rotation.
    Quat c = a * Quat::angleAxis(0.01f, Vec3::up());
    EXPECT_NEAR(quatLength(Quat::slerp(a, c, 0.5f)), 1.0f, 1e-6f);
    EXPECT_NEAR(Quat::angle(a, Quat::slerp(a, c, 0.5f)), 0.005f, 1e-3f);
}

TEST(Quat, AngleIsAccurateForSmallTurns) {
    // Taking acos of the dot product in float would fail the small cases: at 0.05 degrees the
    // cosine of the half angle is 1 - 9.5e-8, less than two float steps below 1, and rounding it
    // shifts the angle by several thousandths of a degree.
    const float angles[] = {0.0f, 0.05f, 0.1f, 1.0f, 45.0f, 90.0f, 179.0f, 180.0f};
    Quat base = Quat::fromEuler(30, 40, 50);
    for (float deg : angles) {
        Quat turned = base * Quat::angleAxis(deg, Vec3{1, 2, 3});
        EXPECT_NEAR(Quat::angle(base, turned), deg, 2e-3f);
        Quat negated{-turned.x, -turned.y, -turned.z, -turned.w};
        EXPECT_NEAR(Quat::angle(base, negated), deg, 2e-3f) << "same rotation, other sign";
    }
}

TEST(Quat, RotateTowardsStepsByAtMostTheLimit) {
    Quat from = Quat::identity();
    Quat to = Quat::angleAxis(90, Vec3::up());
    EXPECT_NEAR(Quat::angle(from, Quat::rotateTowards(from, to, 30)), 30.0f, 1e-3f);
    // A limit larger than the 90 degrees left must stop at the target and not turn past it; the
    // next case has nothing left to turn.
    EXPECT_LT(rotationGapDeg(Quat::rotateTowards(from, to, 120), to), 1e-4f);
    EXPECT_LT(rotationGapDeg(Quat::rotateTowards(to, to, 5), to), 1e-4f);
}

TEST(Quat, InverseUndoesTheRotation) {
    Random r(3);
    for (int i = 0; i < 100; ++i) {
        Quat q = r.rotationUniform();
        Vec3 v = r.insideUnitSphere() * 10.0f;
        EXPECT_TRUE(vecNear(q.inverse() * (q * v), v, 1e-5f));
        // Both orders of the product are checked, since quaternion multiplication does not commute
        // in general.
        EXPECT_LT(rotationGapDeg(q * q.inverse(), Quat::identity()), 1e-4f);
        EXPECT_LT(rotationGapDeg(q.inverse() * q, Quat::identity()), 1e-4f);
    }
}

}  // namespace
}  // namespace vl
