// Axis-aligned boxes, shared by physics (collider bounds) and rendering (culling).
#pragma once

#include "engine/math/mat4.h"
#include "engine/math/vec.h"

namespace vl {

// Axis-aligned box. An empty box has min > max.
struct Bounds {
    Vec3 min{1, 1, 1};
    Vec3 max{-1, -1, -1};

    static Bounds fromCenterExtents(const Vec3& center, const Vec3& extents) {
        return {center - extents, center + extents};
    }
    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    Vec3 center() const { return (min + max) * 0.5f; }
    // Half size.
    Vec3 extents() const { return (max - min) * 0.5f; }
    Vec3 size() const { return max - min; }
    void encapsulate(const Vec3& p);
    bool contains(const Vec3& p) const;
    bool intersects(const Bounds& o) const {
        return !empty() && !o.empty() && min.x <= o.max.x && max.x >= o.min.x &&
               min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z && max.z >= o.min.z;
    }
    // The world box around this box moved by a transform (exact for the box's corners).
    Bounds transformed(const Mat4& m) const;
};

}  // namespace vl
