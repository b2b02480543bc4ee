/*
 * Turns a view-projection matrix into six inward-facing planes and tests boxes and points against
 * them. Both tests stop at the first plane that rules the shape out.
 */
#include "engine/render/frustum.h"

#include <cmath>

namespace vl {

Frustum Frustum::fromMatrix(const Mat4& m) {
    // Each plane is the sum or difference of the matrix's last row and another row.
    auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vec4 rows[6] = {
        {r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w},
        {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
        {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w},
        {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
        {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w},
        {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w},
    };
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        Vec3 n = rows[i].xyz();
        float len = n.length();
        // Dividing normal and offset by the same length makes Plane::distance a true distance,
        // which intersects compares with the box's size.
        if (len > 0) f.planes_[i] = {n / len, rows[i].w / len};
    }
    return f;
}

bool Frustum::intersects(const Bounds& box) const {
    if (box.empty()) return false;
    Vec3 c = box.center(), e = box.extents();
    for (const Plane& p : planes_) {
        // The box's half-size along the normal: normal (0.6, 0.8, 0) and extents (1, 2, 3) give
        // 2.2.
        float r =
            std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
        if (p.distance(c) < -r) return false;
    }
    return true;
}

bool Frustum::contains(const Vec3& point) const {
    // A point exactly on a plane counts as inside.
    for (const Plane& p : planes_)
        if (p.distance(point) < 0) return false;
    return true;
}

}  // namespace vl
