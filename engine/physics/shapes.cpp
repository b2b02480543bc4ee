// Collider shapes: building Bullet shapes from the collider values and the object's scale,
// their volumes and inertia for a body's mass, and closest points for queries.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/physics/bullet_backend.h"

namespace vl::physics_detail {
namespace {

// Turns a collider's fields and its object's scale into a cleaned ShapeKey, and the key into a
// Bullet shape with a volume and an inertia per unit of mass. buildShape compares the stored key
// with the wanted one to keep, resize or replace the shape. The queries below pick their cast by
// the stored key, so key and shape must change together. Box half extents and radii have the lower
// limit kMinExtent, which keeps volumes above zero for colliders of no size.
constexpr float kMinExtent = 1e-4f;
constexpr float kPiF = 3.14159265358979f;

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

Vec3 absVec(const Vec3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// The two axes across a capsule of the given direction.
void crossAxes(int direction, int& a, int& b) {
    // Direction 0 gives axes 1 and 2, direction 1 gives 0 and 2, and direction 2 gives 0 and 1.
    a = direction == 0 ? 1 : 0;
    b = direction == 2 ? 1 : 2;
}

// A capsule (of Bullet's X, Y or Z kind) whose radius and length change in place, so that a
// character that crouches and stands keeps one shape.
template <class Base>
class ResizableCapsule : public Base {
  public:
    ResizableCapsule(btScalar radius, btScalar cylinder) : Base(radius, cylinder) {}
    // Sets the fields that the capsule's constructor fills. Anything that cached the old size,
    // such as the object's box in the broad phase, has to be refreshed by the caller.
    void resize(btScalar radius, btScalar cylinder) {
        btVector3 d(radius, radius, radius);
        // Bullet stores half the straight part on the up axis. For a Y capsule, radius 0.5 and
        // cylinder 2 give (0.5, 1, 0.5).
        d[this->getUpAxis()] = 0.5f * cylinder;
        this->m_implicitShapeDimensions = d;
        this->m_collisionMargin = radius;  // a capsule's margin is its radius
    }
};

// Each direction has its own class, and resizeCapsule casts back to exactly these types. The two
// functions must keep the same mapping.
std::unique_ptr<btCollisionShape> makeCapsule(int direction, float r, float cyl) {
    if (direction == 0) return std::make_unique<ResizableCapsule<btCapsuleShapeX>>(r, cyl);
    if (direction == 2) return std::make_unique<ResizableCapsule<btCapsuleShapeZ>>(r, cyl);
    return std::make_unique<ResizableCapsule<btCapsuleShape>>(r, cyl);
}

// The casts are unchecked, so direction must be the one the shape was built with. resizableInPlace
// sees to that by refusing a change of direction.
void resizeCapsule(btCollisionShape& shape, int direction, float r, float cyl) {
    if (direction == 0)
        static_cast<ResizableCapsule<btCapsuleShapeX>&>(shape).resize(r, cyl);
    else if (direction == 2)
        static_cast<ResizableCapsule<btCapsuleShapeZ>&>(shape).resize(r, cyl);
    else
        static_cast<ResizableCapsule<btCapsuleShape>&>(shape).resize(r, cyl);
}

}  // namespace

// A sphere differs from another only in its radius. Capsules with different directions are
// different Bullet classes and cannot be turned into each other.
bool resizableInPlace(const ShapeKey& built, const ShapeKey& wanted) {
    if (built.shape != wanted.shape) return false;
    switch (built.shape) {
        case Collider::Shape::Sphere:
            return true;
        case Collider::Shape::Capsule:
            return built.direction == wanted.direction;
        case Collider::Shape::Box:
        case Collider::Shape::Mesh:
            return false;
    }
    return false;
}

// Non-finite values get defaults and negative ones become positive, so each key describes a shape
// that can be built. A NaN left in the key would never compare equal and would look like a change
// each time.
ShapeKey currentKey(const Collider& c, const Vec3& scale, bool onBody) {
    ShapeKey k;
    k.shape = c.shape();
    k.center = c.center.isFinite() ? c.center : Vec3{};
    k.scale = scale.isFinite() ? absVec(scale) : Vec3::one();
    switch (c.shape()) {
        case Collider::Shape::Box: {
            const Vec3& s = static_cast<const BoxCollider&>(c).size;
            k.size = s.isFinite() ? absVec(s) : Vec3::one();
            break;
        }
        case Collider::Shape::Sphere:
            k.radius = std::fabs(finiteOr(static_cast<const SphereCollider&>(c).radius, 0.5f));
            break;
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            k.radius = std::fabs(finiteOr(cap.radius, 0.5f));
            k.height = std::fabs(finiteOr(cap.height, 2.0f));
            // A direction outside 0 to 2 becomes 1, the Y axis, because it is later used as an
            // index into vectors.
            k.direction = cap.direction >= 0 && cap.direction <= 2 ? cap.direction : 1;
            break;
        }
        case Collider::Shape::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            k.meshVersion = m.meshVersion();
            // Bullet's triangle mesh shape is meant for objects that stay put, so a mesh on a body
            // becomes a convex hull even when convex is off.
            k.hull = m.convex || onBody;
            break;
        }
    }
    return k;
}

// Returns false when there is no shape to use, which happens for a mesh without vertices or with
// fewer than three indices. Unless the shape is kept or resized, the old one is freed, so no
// Bullet object may still be using it at that point.
bool buildShape(ColliderRec& c, bool onBody) {
    const Collider& col = *c.collider;
    const ShapeKey k = currentKey(col, col.object().lossyScale(), onBody);
    // The values the shape was built from (a reused record's shape): nothing to build.
    if (c.shape && c.key == k && k.shape != Collider::Shape::Mesh) return true;
    // A sphere or capsule that only changes size keeps its Bullet shape (and its identity).
    const bool inPlace = c.shape && resizableInPlace(c.key, k);
    c.key = k;
    if (!inPlace) c.shape.reset();
    // Comes after the shape's reset, because a triangle mesh shape points into these arrays.
    c.meshArrays.reset();
    c.volume = 0.0f;
    c.unitInertia = {};
    const Vec3& s = k.scale;
    switch (k.shape) {
        case Collider::Shape::Box: {
            const Vec3 h = Vec3::scale(k.size, s) * 0.5f;
            const btVector3 half(std::max(h.x, kMinExtent), std::max(h.y, kMinExtent),
                                 std::max(h.z, kMinExtent));
            auto box = std::make_unique<btBoxShape>(half);
            // Bullet keeps the margin inside the box; thin boxes need a thin margin.
            box->setMargin(std::min(0.04f, 0.25f * half[half.minAxis()]));
            // The half extents enter the volume as 2x * 2y * 2z. Size (2, 1, 1) with scale (1, 3,
            // 1) gives half extents (1, 1.5, 0.5) and a volume of 6.
            c.volume = 8.0f * half.x() * half.y() * half.z();
            const float x2 = half.x() * half.x(), y2 = half.y() * half.y(),
                        z2 = half.z() * half.z();
            // Inertia for a mass of 1, to be multiplied by the real mass later. For half extents
            // (1, 1.5, 0.5) the X value is (2.25 + 0.25) / 3, about 0.83.
            c.unitInertia = {(y2 + z2) / 3.0f, (x2 + z2) / 3.0f, (x2 + y2) / 3.0f};
            c.shape = std::move(box);
            break;
        }
        case Collider::Shape::Sphere: {
            // A Bullet sphere cannot be squashed, so the largest scale decides: radius 0.5 under
            // scale (1, 2, 1) gives 1.
            const float r = std::max(kMinExtent, k.radius * std::max({s.x, s.y, s.z}));
            if (inPlace)
                static_cast<btSphereShape&>(*c.shape).setUnscaledRadius(r);
            else
                c.shape = std::make_unique<btSphereShape>(r);
            c.volume = 4.0f / 3.0f * kPiF * r * r * r;
            const float i = 0.4f * r * r;
            c.unitInertia = {i, i, i};
            break;
        }
        case Collider::Shape::Capsule: {
            int a, b;
            crossAxes(k.direction, a, b);
            // The width follows the larger scale of the two cross axes, while the height follows
            // the scale along the capsule.
            const float r = std::max(kMinExtent, k.radius * std::max(s[a], s[b]));
            const float h = k.height * s[k.direction];
            // The height includes both caps. Height 2 with radius 0.5 leaves a straight part of 1;
            // with radius 1.5 it would be -1, and the limit of 0 turns the capsule into a sphere.
            const float cyl = std::max(0.0f, h - 2.0f * r);  // length of the straight part
            if (inPlace)
                resizeCapsule(*c.shape, k.direction, r, cyl);
            else
                c.shape = makeCapsule(k.direction, r, cyl);
            const float vc = kPiF * r * r * cyl;
            const float vs = 4.0f / 3.0f * kPiF * r * r * r;
            c.volume = vc + vs;
            // Mass is shared between the straight part and the caps by volume. The minimum radius
            // keeps the divisor above zero.
            const float mc = vc / c.volume, ms = vs / c.volume;
            // Straight part plus the two caps moved out to the ends of it.
            const float along = mc * 0.5f * r * r + ms * 0.4f * r * r;
            // The cyl terms in the second line account for the caps sitting away from the centre.
            // With cyl 0 they vanish along with mc, and 0.4 * r * r remains, the value of a
            // sphere.
            const float across = mc * (cyl * cyl / 12.0f + r * r / 4.0f) +
                                 ms * (0.4f * r * r + cyl * cyl / 4.0f + 3.0f * cyl * r / 8.0f);
            Vec3 inertia{across, across, across};
            inertia[k.direction] = along;
            c.unitInertia = inertia;
            break;
        }
        case Collider::Shape::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(col);
            // Leaves the shape null, and the function then returns false.
            if (m.vertices().empty() || m.indices().size() < 3) break;
            // The box starts inside out, so the first vertex sets both corners.
            btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), mx = -mn;
            c.meshVertices.clear();
            for (const Vec3& v : m.vertices()) {
                const btVector3 p(v.x * s.x, v.y * s.y, v.z * s.z);
                mn.setMin(p);
                mx.setMax(p);
                c.meshVertices.push_back(p.x());
                c.meshVertices.push_back(p.y());
                c.meshVertices.push_back(p.z());
            }
            const btVector3 e = (mx - mn) * 0.5f;
            // Volume and inertia of a mesh are those of its bounding box. A flat mesh has a box
            // volume of 0, and the lower limit keeps it positive.
            c.volume = std::max(8.0f * e.x() * e.y() * e.z(), 1e-9f);
            const float x2 = e.x() * e.x(), y2 = e.y() * e.y(), z2 = e.z() * e.z();
            c.unitInertia = {(y2 + z2) / 3.0f, (x2 + z2) / 3.0f, (x2 + y2) / 3.0f};
            if (k.hull) {
                // The hull copies its points, so it does not depend on meshVertices afterwards.
                auto hull = std::make_unique<btConvexHullShape>(
                    c.meshVertices.data(), static_cast<int>(m.vertices().size()),
                    static_cast<int>(3 * sizeof(btScalar)));
                hull->setMargin(0.005f);
                c.shape = std::move(hull);
            } else {
                // Unlike the hull, a triangle mesh shape reads vertices and indices in place. They
                // are therefore kept in the record and must not change while the shape lives.
                c.meshIndices.assign(m.indices().begin(), m.indices().end());
                c.meshArrays = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(c.meshIndices.size() / 3), c.meshIndices.data(),
                    static_cast<int>(3 * sizeof(int)), static_cast<int>(m.vertices().size()),
                    c.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
                c.shape = std::make_unique<btBvhTriangleMeshShape>(c.meshArrays.get(), true);
            }
            break;
        }
    }
    if (c.shape) {
        // Overlap queries get from a shape to its collider this way, so the record must keep its
        // address for as long as the shape exists.
        c.shape->setUserPointer(&c);
        // Counts new Bullet shapes; a resized one is not new.
        if (!inPlace && c.world) ++c.world->shapesBuilt;
    }
    return c.shape != nullptr;
}

// Takes and returns world space points. For a convex collider a point inside comes back as itself,
// apart from rounding, and contains() relies on this. Without a shape the result is p.
btVector3 closestPointOnShape(const ColliderRec& c, const btTransform& pose, const btVector3& p) {
    if (!c.shape) return p;
    const btVector3 local = pose.invXform(p);
    switch (c.key.shape) {
        case Collider::Shape::Box: {
            const btVector3 h = static_cast<const btBoxShape&>(*c.shape).getHalfExtentsWithMargin();
            // Clamping each axis finds the nearest point of a box: with half extents (1, 1, 1),
            // local (3, 0.5, -2) becomes (1, 0.5, -1). A point inside is not changed.
            btVector3 q = local;
            q.setMax(-h);
            q.setMin(h);
            return pose * q;
        }
        case Collider::Shape::Sphere: {
            const float r = static_cast<const btSphereShape&>(*c.shape).getRadius();
            const float d = local.length();
            // Also keeps the division below away from zero, since d is larger than r there.
            if (d <= r) return p;
            return pose * (local * (r / d));
        }
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const btCapsuleShape&>(*c.shape);
            const int axis = cap.getUpAxis();
            const float r = cap.getRadius();
            const float half = cap.getHalfHeight();
            btVector3 onAxis(0, 0, 0);
            // The nearest point on the middle segment reduces the rest to a sphere around it. With
            // half 1 and radius 0.5, local (2, 3, 0) gives (0, 1, 0) on the axis and about (0.35,
            // 1.35, 0) on the surface.
            onAxis[axis] = std::clamp(local[axis], -half, half);
            const btVector3 d = local - onAxis;
            const float len = d.length();
            if (len <= r) return p;
            return pose * (onAxis + d * (r / len));
        }
        case Collider::Shape::Mesh: {
            if (!c.shape->isConvex()) return p;
            // Distance from a point (a sphere of no size) to the hull.
            btSphereShape point(0.0f);
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver depth;
            btGjkPairDetector gjk(static_cast<const btConvexShape*>(c.shape.get()), &point,
                                  &simplex, &depth);
            btGjkPairDetector::ClosestPointInput input;
            input.m_transformA = pose;
            input.m_transformB = btTransform(btQuaternion::getIdentity(), p);
            btPointCollector out;
            gjk.getClosestPoints(input, out, nullptr);
            // No result, or a distance of zero or less, means that the point touches the hull or
            // lies within it.
            if (!out.m_hasResult || out.m_distance <= 0.0f) return p;
            // GJK reports the point on its second shape, here p itself, and a normal from there
            // towards the hull. Going along it by the distance reaches the hull's surface.
            return out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
        }
    }
    return p;
}

bool WorldImpl::contains(const ColliderRec& c, const btVector3& p) const {
    // A triangle mesh has no inside, and closestPointOnShape returns p for it, which would read as
    // contained. It has to be ruled out first.
    if (!c.shape || (c.key.shape == Collider::Shape::Mesh && !c.shape->isConvex())) return false;
    // The limit is a squared distance, so 1e-12 means 1e-6 units. It absorbs the rounding from
    // going into the collider's frame and back.
    return (closestPointOnShape(c, worldTransform(c), p) - p).length2() < 1e-12f;
}

// Without a shape the result is a box of no size at the collider's position.
Bounds WorldImpl::bounds(const ColliderRec& c) const {
    if (!c.shape) {
        Vec3 o = toVl(worldTransform(c).getOrigin());
        return {o, o};
    }
    btVector3 mn, mx;
    c.shape->getAabb(worldTransform(c), mn, mx);
    return {toVl(mn), toVl(mx)};
}

}  // namespace vl::physics_detail
