// Transform matrices: scale, then rotate, then move; inverses; projections along +Z.
#include "engine/math/mat4.h"

#include <gtest/gtest.h>

#include "engine/math/random.h"
#include "tests/engine/math/math_test_util.h"

namespace vl {
namespace {

// One transform, with its parts in the order Mat4::trs takes them.
struct TrsCase {
    Vec3 t;
    Quat r;
    Vec3 s;
};

// Covers the identity, uneven scale, a mirror (-1 on x) and a very small scale. No scale component
// is zero, because the inverse test shares this table and needs each matrix to be invertible.
const TrsCase kTransforms[] = {
    {{0, 0, 0}, Quat::identity(), {1, 1, 1}},
    {{1.5f, 0, -3}, Quat::fromEuler(0, 90, 0), {1, 1, 1}},
    {{-4, 2, 8}, Quat::fromEuler(30, 60, 45), {2, 0.5f, 3}},
    {{100, -50, 25}, Quat::fromEuler(90, 0, 0), {-1, 1, 1}},
    {{0, 10, 0}, Quat::fromEuler(270, 10, 200), {0.01f, 0.01f, 0.01f}},
};

TEST(Mat4, TrsScalesThenRotatesThenMoves) {
    const Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, -1}, {3, -4, 5}};
    for (const TrsCase& c : kTransforms) {
        Mat4 m = Mat4::trs(c.t, c.r, c.s);
        for (const Vec3& p : points) {
            // Worked out with the quaternion and vectors alone, so the matrix is checked against
            // an independent path.
            Vec3 expected = c.t + c.r * Vec3::scale(c.s, p);
            EXPECT_TRUE(vecNear(m.transformPoint(p), expected, 1e-4f));
            // A vector is a direction: it gets scale and rotation but not the translation.
            EXPECT_TRUE(vecNear(m.transformVector(p), c.r * Vec3::scale(c.s, p), 1e-4f));
        }
        // Tolerance 0: the translation must be stored exactly as given.
        EXPECT_TRUE(vecNear(m.translationPart(), c.t, 0));
        // The same as the product of the three parts.
        Mat4 product = Mat4::translation(c.t) * Mat4::rotation(c.r) * Mat4::scaling(c.s);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], product.m[i], 1e-5f) << i;
    }
}

TEST(Mat4, InverseUndoesTheTransform) {
    const Vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-7, 0.5f, 4}};
    for (const TrsCase& c : kTransforms) {
        Mat4 m = Mat4::trs(c.t, c.r, c.s);
        Mat4 inv = m.inverse();
        for (const Vec3& p : points) {
            // The 0.01 scale magnifies rounding by 100 on the way back.
            EXPECT_TRUE(vecNear(inv.transformPoint(m.transformPoint(p)), p, 1e-3f));
            EXPECT_TRUE(vecNear(m.transformPoint(inv.transformPoint(p)), p, 1e-3f));
        }
        // Checks the full matrix too, as the point checks do not look at the bottom row on its
        // own.
        Mat4 id = m * inv;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(id.at(row, col), row == col ? 1.0f : 0.0f, 1e-4f);
    }
}

TEST(Mat4, InverseOfSingularMatrixIsIdentity) {
    // A y scale of 0 flattens space to a plane, so no inverse exists. The agreed answer is an
    // exact identity, not infinities or NaN.
    Mat4 flat = Mat4::trs({1, 2, 3}, Quat::fromEuler(10, 20, 30), {1, 0, 1});
    Mat4 inv = flat.inverse();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], Mat4::identity().m[i]);
}

TEST(Mat4, RotationMatchesQuaternion) {
    // A fixed seed makes a failure repeatable.
    Random r(2);
    for (int i = 0; i < 100; ++i) {
        Quat q = r.rotationUniform();
        Vec3 v = r.insideUnitSphere();
        EXPECT_TRUE(vecNear(Mat4::rotation(q).transformVector(v), q * v));
    }
}

TEST(Mat4, ProductAppliesRightOperandFirst) {
    Mat4 a = Mat4::trs({1, 0, 0}, Quat::fromEuler(0, 90, 0), {1, 1, 1});
    Mat4 b = Mat4::trs({0, 0, 2}, Quat::identity(), {2, 2, 2});
    Vec3 p{1, 1, 1};
    // b takes (1, 1, 1) to (2, 2, 4) and a takes that to (5, 2, -2). In the other order the result
    // would be (4, 2, 0), so a swapped product is caught.
    EXPECT_TRUE(vecNear((a * b).transformPoint(p), a.transformPoint(b.transformPoint(p)), 1e-5f));
}

TEST(Mat4, ProjectionsLookAlongPlusZ) {
    // Points on the near and far planes land on clip depth -1 and +1 after the divide.
    Mat4 persp = Mat4::perspective(60, 16.0f / 9.0f, 0.1f, 100.0f);
    Vec4 nearPt = persp * Vec4(0, 0, 0.1f, 1);
    Vec4 farPt = persp * Vec4(0, 0, 100.0f, 1);
    // The persp product leaves w other than 1, so depth only means something after dividing by it.
    EXPECT_NEAR(nearPt.z / nearPt.w, -1.0f, 1e-4f);
    EXPECT_NEAR(farPt.z / farPt.w, 1.0f, 1e-4f);
    // The top edge of the view at distance 1 is at tan(30 degrees).
    Vec4 top = persp * Vec4(0, std::tan(30 * kDeg2Rad), 1, 1);
    EXPECT_NEAR(top.y / top.w, 1.0f, 1e-5f);

    Mat4 ortho = Mat4::orthographic(-2, 2, -1, 1, 0, 10);
    // An orthographic projection needs no divide. The far upper right corner of the box lands on
    // (1, 1, 1) and the near lower left on (-1, -1, -1).
    EXPECT_TRUE(vecNear(ortho.transformPoint({2, 1, 10}), {1, 1, 1}));
    EXPECT_TRUE(vecNear(ortho.transformPoint({-2, -1, 0}), {-1, -1, -1}));
}

}  // namespace
}  // namespace vl
