// Cubic Bezier curves and chains of them, as plain functions on control points.
//
// A chain of n cubic segments has 3n + 1 control points: segment i runs from point 3i to
// point 3i + 3 and is pulled towards the two handles between. A parameter t in 0..1 covers
// the whole chain, each segment taking an equal share of it (not an equal share of length).
#pragma once

#include <cmath>

#include "engine/math/vec.h"

namespace vl::bezier {

// Point of the cubic at u in 0..1 (not clamped).
inline Vec3 cubicPoint(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float u) {
    const float v = 1.0f - u;
    return p0 * (v * v * v) + p1 * (3.0f * v * v * u) + p2 * (3.0f * v * u * u) + p3 * (u * u * u);
}

// Derivative of the cubic with respect to u (velocity per unit of u, not normalised).
inline Vec3 cubicDerivative(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
                            float u) {
    const float v = 1.0f - u;
    return (p1 - p0) * (3.0f * v * v) + (p2 - p1) * (6.0f * v * u) + (p3 - p2) * (3.0f * u * u);
}

// Where a chain parameter falls: the segment and the parameter inside it.
struct ChainPosition {
    int segment = 0;
    float u = 0.0f;
};

// Maps t over a chain of segmentCount segments (at least 1). An open chain clamps t to 0..1;
// a closed one wraps it, so t = 1.25 is t = 0.25. NaN is taken as 0.
inline ChainPosition locate(float t, int segmentCount, bool closed) {
    if (!(t == t)) t = 0.0f;
    if (closed) {
        if (!std::isfinite(t)) t = 0.0f;
        t -= std::floor(t);
    } else {
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float scaled = t * static_cast<float>(segmentCount);
    int segment = static_cast<int>(scaled);
    if (segment >= segmentCount) segment = segmentCount - 1;
    return {segment, scaled - static_cast<float>(segment)};
}

}  // namespace vl::bezier
