// View volumes for culling: six planes taken from a view-projection matrix (clip space
// -w..w on every axis, as this renderer's projections produce).
#pragma once

#include <array>

#include "engine/math/mat4.h"
#include "engine/render/mesh.h"

namespace vl {

struct Plane {
    Vec3 normal;  // pointing into the kept side
    float d = 0;  // dot(normal, p) + d >= 0 on the kept side
    float distance(const Vec3& p) const { return Vec3::dot(normal, p) + d; }
};

class Frustum {
  public:
    // Planes in order left, right, bottom, top, near, far.
    static Frustum fromMatrix(const Mat4& viewProjection);
    // True unless the box lies wholly outside one plane (boxes near a corner may pass).
    bool intersects(const Bounds& box) const;
    bool contains(const Vec3& point) const;
    const std::array<Plane, 6>& planes() const { return planes_; }

  private:
    std::array<Plane, 6> planes_;
};

}  // namespace vl
