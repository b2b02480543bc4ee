// A path through the level made of cubic Bezier segments: vault and climb paths that ride
// along with the player, zipline cables, the side bars' rails.
//
// Control points are stored in the object's local space, so moving, turning or scaling the
// object carries the curve with it; every query answers in world space. The parameter t
// runs 0..1 over the whole chain (clamped on an open path, wrapped on a closed loop).
// length() and parameterAtDistance() measure the world-space curve from a table of samples
// that is rebuilt only after the points or the object's pose changed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/vec.h"

namespace vl {

class BezierSpline : public Component {
    VL_COMPONENT(BezierSpline)

  public:
    // Samples per segment in the length table; the length of a gently curved segment comes
    // out within about 0.1 % of the true arc length.
    static constexpr int kLengthSamplesPerSegment = 32;

    // Starts as the default straight segment (see reset()).
    BezierSpline();

    // --- Shape, in local space ---
    int controlPointCount() const { return static_cast<int>(points_.size()); }
    int segmentCount() const { return (controlPointCount() - 1) / 3; }
    const std::vector<Vec3>& controlPoints() const { return points_; }
    // index in 0..controlPointCount()-1.
    const Vec3& controlPoint(int index) const;
    // Moves one control point. On a loop the first and last points are the same point:
    // moving either moves both. Non-finite points are refused with a log line.
    void setControlPoint(int index, const Vec3& localPoint);
    // Replaces every point. Needs 3n + 1 finite points with n >= 1; otherwise logs why,
    // keeps the current points and returns false. On a loop the last point is set to the
    // first.
    bool setControlPoints(std::vector<Vec3> localPoints);
    // Appends a straight segment that carries on in the direction the path ends in, its
    // points spaced as the last handle is long (1 m along +Z when that handle is zero). On
    // a loop the new segment closes back to the first point.
    void addSegment();
    // One straight segment from the origin along +Z: (0,0,0), (0,0,1), (0,0,2), (0,0,3);
    // not a loop.
    void reset();

    bool loop() const { return loop_; }
    // Closing the path sets the last point to the first.
    void setLoop(bool loop);

    // --- Queries, in world space ---
    // Point at t in 0..1 over the whole chain.
    Vec3 point(float t) const;
    // Derivative dPoint/dt in world space: points along the path, its length is the speed
    // in metres per unit of t (not normalised). Zero where the curve has a cusp.
    Vec3 tangent(float t) const;
    // Unit direction of travel at t (zero where the tangent is zero).
    Vec3 direction(float t) const { return tangent(t).normalized(); }
    // The same in the object's local space.
    Vec3 localPoint(float t) const;
    Vec3 localTangent(float t) const;

    // Approximate world-space arc length of the whole path, metres.
    float length() const;
    // Parameter t of the point d metres along the path from its start, for travel at a given
    // speed. Open paths clamp d to 0..length(); loops wrap it. Non-decreasing in d.
    float parameterAtDistance(float distance) const;
    // Metres along the path from its start to the point at t (the inverse of the above).
    float distanceAtParameter(float t) const;

    // loop, controlPointCount, and each point as "controlPoint<i>" (local space).
    void reportFields(FieldWriter& out) const override;

  private:
    // Rebuilds the arc-length table when the points or the object's pose changed.
    void refreshLengthTable() const;

    std::vector<Vec3> points_;
    bool loop_ = false;
    std::uint64_t shapeVersion_ = 1;

    // cumulative_[j]: world-space distance from the start to sample j, at t = j / (size - 1).
    mutable std::vector<float> cumulative_;
    mutable std::uint64_t tableShapeVersion_ = 0;
    mutable std::uint64_t tablePoseVersion_ = 0;
};

}  // namespace vl
