/*
 * Grows, tests and transforms axis-aligned boxes; an empty box takes its first point as both
 * corners.
 */
#include "engine/math/bounds.h"

#include <cmath>

namespace vl {

void Bounds::encapsulate(const Vec3& p) {
    if (empty()) {
        min = max = p;
        return;
    }
    min = Vec3::min(min, p);
    max = Vec3::max(max, p);
}

bool Bounds::contains(const Vec3& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
}

Bounds Bounds::transformed(const Mat4& m) const {
    if (empty()) return {};
    Vec3 c = m.transformPoint(center());
    Vec3 e = extents();
    Vec3 out;
    // Absolute matrix entries give the farthest reach along each world axis: extents (1, 2, 0)
    // turned 90 degrees about Z become (2, 1, 0).
    for (int row = 0; row < 3; ++row)
        out[row] = std::fabs(m.at(row, 0)) * e.x + std::fabs(m.at(row, 1)) * e.y +
                   std::fabs(m.at(row, 2)) * e.z;
    return fromCenterExtents(c, out);
}

}  // namespace vl
