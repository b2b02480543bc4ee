// Bezier paths: the cubic itself, chain parameters, world placement, arc length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/services/bezier.h"
#include "engine/services/bezier_spline.h"
#include "services_test_util.h"

namespace vl {
namespace {

using test::near;

// An S-shaped two-segment path with uneven handles, so that t is far from arc length.
const std::vector<Vec3> kCurvy = {{0, 0, 0},  {0, 2, 1}, {1, 3, 4}, {3, 1, 5},
                                  {5, -1, 6}, {6, 0, 9}, {6, 2, 12}};

TEST(Bezier, CubicEndsAndDerivative) {
    const Vec3 p0(0, 0, 0), p1(1, 2, 0), p2(3, -1, 2), p3(4, 0, 5);
    // The start must be exact, while the far end is allowed a little rounding.
    EXPECT_EQ(bezier::cubicPoint(p0, p1, p2, p3, 0.0f), p0);
    EXPECT_TRUE(near(bezier::cubicPoint(p0, p1, p2, p3, 1.0f), p3, 1e-6f));
    // The curve leaves along its first handle and arrives along its last.
    EXPECT_TRUE(near(bezier::cubicDerivative(p0, p1, p2, p3, 0.0f), (p1 - p0) * 3.0f, 1e-6f));
    // Here p3 - p2 is (1, 1, 3), so the derivative at the end is (3, 3, 9).
    EXPECT_TRUE(near(bezier::cubicDerivative(p0, p1, p2, p3, 1.0f), (p3 - p2) * 3.0f, 1e-6f));
    // The central difference subtracts two nearly equal floats and divides by 0.002, which
    // magnifies their rounding. That is why the tolerance below is much wider than at the ends.
    const float h = 1e-3f;
    for (float u : {0.1f, 0.35f, 0.5f, 0.8f}) {
        const Vec3 diff = (bezier::cubicPoint(p0, p1, p2, p3, u + h) -
                           bezier::cubicPoint(p0, p1, p2, p3, u - h)) /
                          (2.0f * h);
        EXPECT_TRUE(near(bezier::cubicDerivative(p0, p1, p2, p3, u), diff, 2e-2f)) << u;
    }
}

TEST(Bezier, LocateSplitsTheChainEvenly) {
    // The first three fields are the input; segment and u are the expected place within the chain.
    struct Case {
        float t;
        int segments;
        bool closed;
        int segment;
        float u;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An open chain clamps and a closed one wraps. With two segments, 0.75 becomes 0.75 * 2 = 1.5,
    // which is segment 1 at u = 0.5; closed, -0.25 wraps to 0.75 and lands on the same place. An
    // open t of 1 stays in the last segment at u = 1, since a segment index of 3 would be past the
    // end. NaN goes to the start in both kinds.
    const Case cases[] = {
        {0.0f, 3, false, 0, 0.0f}, {0.5f, 2, false, 1, 0.0f},  {0.75f, 2, false, 1, 0.5f},
        {1.0f, 3, false, 2, 1.0f}, {-0.5f, 3, false, 0, 0.0f}, {7.0f, 3, false, 2, 1.0f},
        {nan, 3, false, 0, 0.0f},  {1.25f, 2, true, 0, 0.5f},  {-0.25f, 2, true, 1, 0.5f},
        {nan, 2, true, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const bezier::ChainPosition p = bezier::locate(c.t, c.segments, c.closed);
        EXPECT_EQ(p.segment, c.segment) << c.t;
        EXPECT_NEAR(p.u, c.u, 1e-6f) << c.t;
    }
}

class Spline : public test::ServicesFixture {
  protected:
    // Puts the spline on a new object without a parent, so until a test moves that object its
    // world points equal the control points.
    BezierSpline& makeSpline(const std::vector<Vec3>& points) {
        auto& s = scene().createObject("Path").addComponent<BezierSpline>();
        // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(s.setControlPoints(points));
        return s;
    }
};

// A new component is usable before any points are set: four control points from the origin to (0,
// 0, 3), which makes it 3 long.
TEST_F(Spline, StartsAsAStraightSegmentAlongForward) {
    auto& s = scene().createObject("Path").addComponent<BezierSpline>();
    ASSERT_EQ(s.controlPointCount(), 4);
    EXPECT_EQ(s.point(0.0f), Vec3::zero());
    EXPECT_TRUE(near(s.point(1.0f), Vec3(0, 0, 3), 1e-6f));
    EXPECT_TRUE(near(s.direction(0.3f), Vec3::forward(), 1e-6f));
    EXPECT_NEAR(s.length(), 3.0f, 1e-4f);
}

TEST_F(Spline, PassesThroughSegmentEnds) {
    auto& s = makeSpline(kCurvy);
    EXPECT_EQ(s.segmentCount(), 2);
    EXPECT_TRUE(near(s.point(0.0f), kCurvy[0], 1e-6f));
    // Neighbouring segments share an end point, so two segments have 2 * 3 + 1 = 7 control points.
    // The middle of the parameter range falls on the shared one, index 3.
    EXPECT_TRUE(near(s.point(0.5f), kCurvy[3], 1e-5f));
    EXPECT_TRUE(near(s.point(1.0f), kCurvy[6], 1e-5f));
}

TEST_F(Spline, ClampsTheParameter) {
    auto& s = makeSpline(kCurvy);
    EXPECT_EQ(s.point(-0.5f), s.point(0.0f));
    EXPECT_EQ(s.point(3.0f), s.point(1.0f));
    // NaN compares false with everything, so a plain range check can let it through; it has to
    // read as the start of the path.
    EXPECT_EQ(s.point(std::numeric_limits<float>::quiet_NaN()), s.point(0.0f));
    // Past the end the tangent keeps its value at the end, although the point itself no longer
    // moves.
    EXPECT_EQ(s.tangent(2.0f), s.tangent(1.0f));
}

TEST_F(Spline, TangentMatchesFiniteDifferenceInWorldSpace) {
    // Placed under a moved, turned, unevenly scaled parent and itself turned and scaled.
    SceneObject& parent = scene().createObject("Rig");
    parent.setLocalPosition({4, -2, 7});
    parent.setLocalEuler({0, 35, 0});
    // An uneven parent scale above a turned child shears the path. A tangent that was only
    // rotated, or scaled by a single factor, would be wrong here.
    parent.setLocalScale({2, 1, 0.5f});
    SceneObject& o = scene().createObject("Path", &parent);
    o.setLocalEuler({20, 0, -15});
    o.setLocalScale({1.5f, 1.5f, 1.5f});
    auto& s = o.addComponent<BezierSpline>();
    ASSERT_TRUE(s.setControlPoints(kCurvy));

    const float h = 1e-3f;
    // The samples stay more than h away from 0, 0.5 and 1. Across an end the point is clamped, and
    // across the joint the two sides belong to different cubics, so the difference there would not
    // approximate the tangent.
    for (float t : {0.05f, 0.2f, 0.45f, 0.55f, 0.8f, 0.95f}) {
        const Vec3 diff = (s.point(t + h) - s.point(t - h)) / (2.0f * h);
        const Vec3 tan = s.tangent(t);
        // The allowed error is relative, because the scales and the segment count make the tangent
        // long.
        EXPECT_LT(Vec3::distance(tan, diff), 2e-3f * tan.length()) << t;
        EXPECT_NEAR(s.direction(t).length(), 1.0f, 1e-5f);
    }
}

TEST_F(Spline, FollowsItsObject) {
    auto& s = makeSpline(kCurvy);
    // Point and length are taken before the object moves; the checks below compare against them.
    const Vec3 before = s.point(0.3f);
    const float lengthBefore = s.length();
    SceneObject& o = s.object();
    o.setPosition({10, 0, 0});
    EXPECT_TRUE(near(s.point(0.3f), before + Vec3(10, 0, 0), 1e-4f));
    o.setEuler({0, 90, 0});  // a right turn carries +Z onto +X
    // The object has no parent, so a world point is its position plus the rotated control point.
    EXPECT_TRUE(near(s.point(1.0f), Vec3(10, 0, 0) + Quat::fromEuler(0, 90, 0) * kCurvy[6], 1e-4f));
    // The first control point is the origin, so the second one by itself gives the starting
    // direction.
    EXPECT_TRUE(near(s.direction(0.0f), Quat::fromEuler(0, 90, 0) * kCurvy[1].normalized(), 1e-5f));
    // Moving and turning keep the length; scaling by 2 doubles it.
    EXPECT_NEAR(s.length(), lengthBefore, 1e-3f);
    o.setLocalScale({2, 2, 2});
    EXPECT_NEAR(s.length(), 2.0f * lengthBefore, 2e-3f);
    // The cubic's derivative at its start is 3 times the first handle, and t runs over two
    // segments, which doubles it to 6. The object's scale doubles it again: (0, 2, 1) becomes (0,
    // 24, 12) before the turn.
    EXPECT_TRUE(
        near(s.tangent(0.0f), Quat::fromEuler(0, 90, 0) * (kCurvy[1] * 6.0f * 2.0f), 1e-3f));
}

TEST_F(Spline, LengthAndDistanceOnAStraightLine) {
    // Unevenly spaced handles on a line: the speed varies along t, the length does not.
    auto& s = makeSpline({{0, 0, 0}, {0, 0, 0.2f}, {0, 0, 9}, {0, 0, 10}});
    EXPECT_NEAR(s.length(), 10.0f, 1e-3f);
    // The line starts at the origin and its z never turns back, so z at a point is the distance
    // travelled to it. Each distance is converted to a parameter and back again.
    for (float d : {0.0f, 0.5f, 2.5f, 5.0f, 7.5f, 9.9f, 10.0f}) {
        const float t = s.parameterAtDistance(d);
        EXPECT_NEAR(s.point(t).z, d, 0.02f) << d;
        EXPECT_NEAR(s.distanceAtParameter(t), d, 1e-3f) << d;
    }
    // An open path clamps distances: below zero gives its start, beyond the length gives its end,
    // and NaN gives the start.
    EXPECT_EQ(s.parameterAtDistance(-3.0f), 0.0f);
    EXPECT_EQ(s.parameterAtDistance(25.0f), 1.0f);
    EXPECT_EQ(s.parameterAtDistance(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F(Spline, ParameterAtDistanceIsMonotoneAndCoversTheCurve) {
    auto& s = makeSpline(kCurvy);
    const float total = s.length();
    // Chord bound: a curve is at least as long as the straight line between its ends.
    EXPECT_GT(total, Vec3::distance(kCurvy.front(), kCurvy.back()));
    // Lower than every valid parameter, so the first comparison passes.
    float previous = -1.0f;
    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        const float d = total * static_cast<float>(i) / steps;
        const float t = s.parameterAtDistance(d);
        // Equal neighbours are accepted; only a step backwards fails. Something moved along the
        // path by distance must never jump back.
        ASSERT_GE(t, previous) << d;
        previous = t;
    }
    // The last sample asked for the whole length, which has to reach the end exactly, not stop
    // just short of it.
    EXPECT_EQ(previous, 1.0f);
    // Equal steps in distance give (nearly) equal steps along the curve.
    const float step = total / 20.0f;
    for (int i = 0; i < 20; ++i) {
        const Vec3 a = s.point(s.parameterAtDistance(step * i));
        const Vec3 b = s.point(s.parameterAtDistance(step * (i + 1)));
        // The straight distance between two points is slightly less than the arc between them. Two
        // percent leaves room for that and for the error of the conversion.
        EXPECT_NEAR(Vec3::distance(a, b), step, 0.02f * step) << i;
    }
}

TEST_F(Spline, LengthFollowsEdits) {
    auto& s = scene().createObject("Path").addComponent<BezierSpline>();
    // The length is read before the points change, so a value remembered from the old shape would
    // be caught by the next check.
    EXPECT_NEAR(s.length(), 3.0f, 1e-4f);
    s.setControlPoint(3, {0, 0, 6});
    s.setControlPoint(2, {0, 0, 4});
    EXPECT_NEAR(s.length(), 6.0f, 1e-4f);
    s.addSegment();  // straight on along +Z, points 2 m apart like the last handle
    ASSERT_EQ(s.controlPointCount(), 7);
    // The last handle runs from z = 4 to z = 6, so the three new points lie at 8, 10 and 12.
    EXPECT_TRUE(near(s.controlPoint(6), {0, 0, 12}, 1e-6f));
    EXPECT_NEAR(s.length(), 12.0f, 1e-3f);
    s.reset();
    EXPECT_EQ(s.controlPointCount(), 4);
    EXPECT_NEAR(s.length(), 3.0f, 1e-4f);
}

TEST_F(Spline, RefusesBadPointListsAndKeepsItsShape) {
    auto& s = makeSpline(kCurvy);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A list needs 3n + 1 points with n at least 1, so 0, 1, 3 and 5 points fail on the count. The
    // last list has a valid count of four and fails only for its NaN.
    const std::vector<std::vector<Vec3>> bad = {
        {},
        {{0, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
        {{0, 0, 0}, {1, nan, 0}, {2, 0, 0}, {3, 0, 0}},
    };
    for (const auto& points : bad) {
        // A new capture for each list, so that every refusal has to log its own message.
        log::Capture capture;
        EXPECT_FALSE(s.setControlPoints(points)) << points.size();
        EXPECT_TRUE(capture.contains("BezierSpline")) << capture.text();
        EXPECT_EQ(s.controlPoints(), kCurvy);
    }
    log::Capture capture;
    // Editing a single point is held to the same rule as a whole list; the refusal shows in the
    // log and in the unchanged points.
    s.setControlPoint(2, {nan, 0, 0});
    EXPECT_EQ(s.controlPoints(), kCurvy);
    EXPECT_TRUE(capture.contains("non-finite"));
}

TEST_F(Spline, LoopTiesTheEndsAndWraps) {
    auto& s = makeSpline(kCurvy);
    s.setLoop(true);
    // Turning the loop on moves the last point onto the first, not the other way round.
    EXPECT_EQ(s.controlPoint(6), kCurvy[0]);
    // The tie works from either end: setting the last point moves the first one with it.
    s.setControlPoint(6, {1, 1, 1});
    EXPECT_EQ(s.controlPoint(0), Vec3(1, 1, 1));
    EXPECT_TRUE(near(s.point(1.0f), s.point(0.0f), 1e-5f));
    // A closed path wraps its parameter where an open one clamps: 1.25 is a quarter of the way
    // round again, and -0.25 is the same as 0.75.
    EXPECT_TRUE(near(s.point(1.25f), s.point(0.25f), 1e-5f));
    EXPECT_TRUE(near(s.point(-0.25f), s.point(0.75f), 1e-5f));
    const float total = s.length();
    // Distances wrap by the full length, so one unit past the end is one unit from the start.
    EXPECT_NEAR(s.parameterAtDistance(total + 1.0f), s.parameterAtDistance(1.0f), 1e-5f);
}

// Collects reported fields in the order they arrive. find() returns the first field with that
// name, or null; the pointer leads into the vector, so a later write may invalidate it.
struct Recorder : FieldWriter {
    std::vector<std::pair<std::string, FieldValue>> fields;
    void write(std::string_view name, FieldValue value) override {
        // The name arrives as a view that may not outlive the call, so it is copied into a string.
        fields.emplace_back(std::string(name), std::move(value));
    }
    const FieldValue* find(std::string_view name) const {
        for (const auto& f : fields)
            if (f.first == name) return &f.second;
        return nullptr;
    }
};

TEST_F(Spline, ReportsItsControlPoints) {
    auto& s = makeSpline(kCurvy);
    Recorder r;
    s.reportFields(r);
    ASSERT_NE(r.find("controlPointCount"), nullptr);
    // std::get throws if the value holds another type, so this also checks that the count is
    // reported as a 64-bit integer.
    EXPECT_EQ(std::get<std::int64_t>(*r.find("controlPointCount")), 7);
    EXPECT_EQ(std::get<bool>(*r.find("loop")), false);
    for (int i = 0; i < 7; ++i) {
        // The fields are numbered from zero, controlPoint0 to controlPoint6.
        const FieldValue* v = r.find("controlPoint" + std::to_string(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(std::get<Vec3>(*v), kCurvy[static_cast<std::size_t>(i)]);
    }
}

}  // namespace
}  // namespace vl
