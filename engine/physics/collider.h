// Colliders: the shapes of scene objects for contacts, trigger volumes and queries.
//
// A collider belongs to the nearest physics body on its own object or a parent (attachedBody);
// without one it is static geometry. The solid colliders of one body form one rigid shape
// with the body's object as its centre of mass. A trigger volume (isTrigger) has no contacts;
// it reports what enters, stays in and leaves it, and on a child of a body it follows that body
// exactly.
//
// Every collider uses its object's layer, and shapes scale with the object's lossy scale. The
// settings are plain fields read at every fixed step: changing a size, centre or trigger flag
// (or enabling, disabling) takes effect at the next step, keeping the body's velocity.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/physics/physics_types.h"

namespace vl {

class Collider : public Component {
  public:
    enum class Shape : std::uint8_t { Box, Sphere, Capsule, Mesh };

    explicit Collider(Shape shape);
    ~Collider() override;

    bool isTrigger = false;
    // Centre of the shape in the object's local space.
    Vec3 center;
    // Friction coefficient 0..1 and bounciness 0..1; two colliders in contact use the average
    // of their values. On a body made of several colliders the first one's values count.
    float friction = 0.6f;
    float bounciness = 0.0f;

    Shape shape() const { return shape_; }
    // The body this collider moves with: the nearest enabled physics body on its object or a
    // parent; null for static geometry.
    PhysicsBody* attachedBody() const;
    // World-space box around the collider; empty (zero size at the object's position) while
    // the collider is out of the world.
    Bounds bounds() const;
    // The point of the collider nearest to point (point itself when inside). A concave mesh
    // answers the point itself.
    Vec3 closestPoint(const Vec3& point) const;
    // In the simulation (enabled, active, registered with a physics world).
    bool inWorld() const { return rec_ != nullptr; }

    void onEnable() override;
    void onDisable() override;

  private:
    friend class physics_detail::WorldImpl;
    physics_detail::ColliderRec* rec_ = nullptr;
    physics_detail::WorldImpl* world_ = nullptr;
    // The record kept for this collider while it is switched off, and its world.
    physics_detail::ColliderRec* parked_ = nullptr;
    physics_detail::WorldImpl* parkedIn_ = nullptr;
    Shape shape_;
};

class BoxCollider : public Collider {
    VL_COMPONENT(BoxCollider)
  public:
    BoxCollider() : Collider(Shape::Box) {}
    // Full size on each local axis, metres.
    Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
    VL_COMPONENT(SphereCollider)
  public:
    SphereCollider() : Collider(Shape::Sphere) {}
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
    VL_COMPONENT(CapsuleCollider)
  public:
    CapsuleCollider() : Collider(Shape::Capsule) {}
    float radius = 0.5f;
    // Full height along the axis, caps included; at least 2 * radius in effect.
    float height = 2.0f;
    // Local axis of the capsule: 0 = X, 1 = Y, 2 = Z.
    int direction = 1;
};

// A triangle mesh. Static geometry may be concave; on a body (or with convex set) the convex
// hull of the vertices is used. Triangles face the side from which (b - a) x (c - a) points;
// rays pass through their backs.
class MeshCollider : public Collider {
    VL_COMPONENT(MeshCollider)
  public:
    MeshCollider() : Collider(Shape::Mesh) {}
    bool convex = false;

    // Replaces the mesh. indices hold three vertex indices per triangle. Returns false (and
    // keeps the old mesh) when the count is not a multiple of 3, an index is out of range or a
    // vertex is not finite.
    bool setMesh(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices);
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    // Changes whenever the mesh is replaced.
    std::uint64_t meshVersion() const { return meshVersion_; }

  private:
    std::vector<Vec3> vertices_;
    std::vector<std::uint32_t> indices_;
    std::uint64_t meshVersion_ = 0;
};

}  // namespace vl
