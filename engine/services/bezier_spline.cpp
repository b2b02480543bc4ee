/*
 * Keeps a chain of cubic segments as one flat list of points in which neighbouring segments share
 * an end point. Queries split the chain parameter into a segment and a position inside it,
 * evaluate in local space and then apply the object's transform. Edits raise a shape version;
 * distance queries compare it and the object's pose version with those of a cached table and
 * rebuild the table when either differs. That cache is written from const methods, so concurrent
 * distance queries on one spline need a lock.
 */
#include "engine/services/bezier_spline.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/services/bezier.h"

namespace vl {
namespace {

bool validIndex(int index, int count) {
    return index >= 0 && index < count;
}

}  // namespace

// The chain holds at least four points from here on; segmentCount() and the uses of front() and
// back() rely on that.
BezierSpline::BezierSpline() {
    reset();
}

const Vec3& BezierSpline::controlPoint(int index) const {
    assert(validIndex(index, controlPointCount()) &&
           "BezierSpline::controlPoint: index out of range; check controlPointCount()");
    // With asserts compiled out, a bad index is clamped: -1 reads the first point.
    return points_[std::clamp(index, 0, controlPointCount() - 1)];
}

void BezierSpline::setControlPoint(int index, const Vec3& localPoint) {
    assert(validIndex(index, controlPointCount()) &&
           "BezierSpline::setControlPoint: index out of range; check controlPointCount()");
    if (!validIndex(index, controlPointCount())) {
        log::error("BezierSpline: control point " + std::to_string(index) + " does not exist (" +
                   std::to_string(controlPointCount()) + " points); ignored");
        return;
    }
    if (!localPoint.isFinite()) {
        log::warning("BezierSpline: non-finite control point " + std::to_string(index) +
                     " ignored");
        return;
    }
    points_[index] = localPoint;
    const int last = controlPointCount() - 1;
    // With 7 points, moving point 0 also moves point 6, and the reverse. The handles beside the
    // joint stay put, so the curve can have a corner there.
    if (loop_ && index == 0) points_[last] = localPoint;
    if (loop_ && index == last) points_[0] = localPoint;
    ++shapeVersion_;
}

bool BezierSpline::setControlPoints(std::vector<Vec3> localPoints) {
    const std::size_t n = localPoints.size();
    // 7 points make two segments and 8 are refused. The test for fewer than 4 is needed as well,
    // since a single point would pass the modulo test.
    if (n < 4 || (n - 1) % 3 != 0) {
        log::error("BezierSpline: " + std::to_string(n) +
                   " control points given; a chain needs 3n + 1 (4, 7, 10, ...). Kept the "
                   "current points");
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!localPoints[i].isFinite()) {
            log::error("BezierSpline: control point " + std::to_string(i) +
                       " is not finite. Kept the current points");
            return false;
        }
    }
    // Reached after every check has passed, so a refused list leaves the old curve whole.
    points_ = std::move(localPoints);
    if (loop_) points_.back() = points_.front();
    ++shapeVersion_;
    return true;
}

void BezierSpline::addSegment() {
    // Copied by value, because push_back may move the vector's storage.
    const Vec3 end = points_.back();
    // A last handle at z = 2 and an end at z = 3 give new points at z = 4, 5 and 6. On a loop the
    // old end becomes an ordinary inner point, no longer tied to the first.
    Vec3 step = end - points_[points_.size() - 2];
    if (step.lengthSquared() < 1e-12f) step = Vec3::forward();
    points_.push_back(end + step);
    points_.push_back(end + step * 2.0f);
    points_.push_back(loop_ ? points_.front() : end + step * 3.0f);
    ++shapeVersion_;
}

void BezierSpline::reset() {
    points_ = {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, 2), Vec3(0, 0, 3)};
    loop_ = false;
    // The version counts on and does not restart, so a table built for an earlier shape cannot
    // pass as current.
    ++shapeVersion_;
}

void BezierSpline::setLoop(bool loop) {
    if (loop_ == loop) return;
    loop_ = loop;
    // Overwrites the last point for good; opening the loop again does not bring it back.
    if (loop_) points_.back() = points_.front();
    ++shapeVersion_;
}

Vec3 BezierSpline::localPoint(float t) const {
    const bezier::ChainPosition c = bezier::locate(t, segmentCount(), loop_);
    // With two segments, t = 0.75 falls in segment 1 at u = 0.5, which uses points 3 to 6.
    const Vec3* p = &points_[static_cast<std::size_t>(c.segment) * 3];
    return bezier::cubicPoint(p[0], p[1], p[2], p[3], c.u);
}

Vec3 BezierSpline::localTangent(float t) const {
    const bezier::ChainPosition c = bezier::locate(t, segmentCount(), loop_);
    const Vec3* p = &points_[static_cast<std::size_t>(c.segment) * 3];
    // Each segment spans 1/n of t, so dP/dt is n times dP/du.
    return bezier::cubicDerivative(p[0], p[1], p[2], p[3], c.u) *
           static_cast<float>(segmentCount());
}

Vec3 BezierSpline::point(float t) const {
    return object().transformPoint(localPoint(t));
}

Vec3 BezierSpline::tangent(float t) const {
    // A derivative is a difference between points, so the object's position must not be added to
    // it.
    return object().transformVector(localTangent(t));
}

// Fills the table with running sums of straight chords, 32 per segment, so two segments give 65
// entries. The sums cannot decrease, which the binary search in parameterAtDistance needs.
void BezierSpline::refreshLengthTable() const {
    const std::uint64_t pose = object().poseVersion();
    if (tableShapeVersion_ == shapeVersion_ && tablePoseVersion_ == pose && !cumulative_.empty())
        return;
    const int samples = segmentCount() * kLengthSamplesPerSegment;
    cumulative_.resize(static_cast<std::size_t>(samples) + 1);
    const Mat4& toWorld = object().localToWorld();
    // Sample each segment directly (not through t) so that segment ends are hit exactly.
    Vec3 previous = toWorld.transformPoint(points_.front());
    float total = 0.0f;
    cumulative_[0] = 0.0f;
    std::size_t j = 1;
    for (int s = 0; s < segmentCount(); ++s) {
        const Vec3* p = &points_[static_cast<std::size_t>(s) * 3];
        for (int k = 1; k <= kLengthSamplesPerSegment; ++k) {
            const float u = static_cast<float>(k) / kLengthSamplesPerSegment;
            const Vec3 q = toWorld.transformPoint(bezier::cubicPoint(p[0], p[1], p[2], p[3], u));
            total += Vec3::distance(previous, q);
            cumulative_[j++] = total;
            previous = q;
        }
    }
    tableShapeVersion_ = shapeVersion_;
    tablePoseVersion_ = pose;
}

float BezierSpline::length() const {
    refreshLengthTable();
    return cumulative_.back();
}

float BezierSpline::parameterAtDistance(float distance) const {
    refreshLengthTable();
    const float total = cumulative_.back();
    // A path without length, or a NaN or infinite distance, gives the start and avoids dividing by
    // zero below.
    if (!(total > 0.0f) || !std::isfinite(distance)) return 0.0f;
    if (loop_) {
        // On a loop 10 m long, 23 becomes 3 and -4 becomes 6.
        distance -= std::floor(distance / total) * total;
        // A tiny negative distance can round up to the full length, which is the start again.
        if (distance >= total) distance = 0.0f;
    }
    if (distance <= 0.0f) return 0.0f;
    if (distance >= total) return 1.0f;
    // First sample beyond the distance; the one before it is at or below it.
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), distance);
    // The distance now lies strictly between 0 and the total, so hi is at least 1 and inside the
    // table.
    const std::size_t hi = static_cast<std::size_t>(it - cumulative_.begin());
    const std::size_t lo = hi - 1;
    const float span = cumulative_[hi] - cumulative_[lo];
    const float frac = span > 0.0f ? (distance - cumulative_[lo]) / span : 0.0f;
    const float samples = static_cast<float>(cumulative_.size() - 1);
    // With 64 intervals, halfway between samples 40 and 41 gives 40.5 / 64, about 0.633.
    return std::min(1.0f, (static_cast<float>(lo) + frac) / samples);
}

float BezierSpline::distanceAtParameter(float t) const {
    refreshLengthTable();
    const bezier::ChainPosition c = bezier::locate(t, segmentCount(), loop_);
    const float f = static_cast<float>(c.segment * kLengthSamplesPerSegment) +
                    c.u * static_cast<float>(kLengthSamplesPerSegment);
    // At t = 1 on an open path this picks the last interval with frac = 1, so lo + 1 stays in the
    // table. On a loop t = 1 wraps to 0 and gives distance 0.
    const std::size_t lo = std::min(static_cast<std::size_t>(f), cumulative_.size() - 2);
    const float frac = f - static_cast<float>(lo);
    return cumulative_[lo] + (cumulative_[lo + 1] - cumulative_[lo]) * frac;
}

// These fields reach the run's report and its state hash, so renaming one changes the hash.
void BezierSpline::reportFields(FieldWriter& out) const {
    out.field("loop", loop_);
    out.field("controlPointCount", controlPointCount());
    std::string name;
    for (int i = 0; i < controlPointCount(); ++i) {
        name = "controlPoint";
        name += std::to_string(i);
        out.field(name, points_[static_cast<std::size_t>(i)]);
    }
}

}  // namespace vl
