// Joints: components that tie the physics body on their own object to a connected body or,
// without one, to a fixed point in the world.
//
// anchor is in the joint object's local space. connectedAnchor is in the connected body's local
// space, or a world point when there is no connected body. With autoConfigureConnectedAnchor
// the world computes connectedAnchor so that it lies where anchor is at the moment the joint is
// built (when it enters the world and whenever connectedBody changes) and writes it back to
// the field; turn it off to pin the joint to a chosen point (a grapple hook on the point's
// origin). The fields are read at every fixed step; a change rebuilds the joint.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_types.h"

namespace vl {

class Joint : public Component {
  public:
    enum class Kind : std::uint8_t { Spring, Hinge, Cone, Fixed };

    explicit Joint(Kind kind);
    ~Joint() override;

    Ref<PhysicsBody> connectedBody;
    Vec3 anchor;
    Vec3 connectedAnchor;
    bool autoConfigureConnectedAnchor = true;
    // Whether the two joined bodies may still collide with each other.
    bool enableCollision = false;

    Kind kind() const { return kind_; }
    // Built and acting in the world.
    bool active() const;
    // World positions of the two anchors as the simulation has them now.
    Vec3 worldAnchor() const;
    Vec3 worldConnectedAnchor() const;

    void onEnable() override;
    void onDisable() override;

  private:
    friend class physics_detail::WorldImpl;
    physics_detail::JointRec* rec_ = nullptr;
    physics_detail::WorldImpl* world_ = nullptr;
    Kind kind_;
};

// A spring between the anchors that only acts outside a distance range: it pulls when the
// anchors are farther apart than maxDistance and pushes when closer than minDistance (when the
// range is empty, pushing wins). The spring is integrated implicitly, so any stiffness is
// stable at the game's steps.
class SpringJoint : public Joint {
    VL_COMPONENT(SpringJoint)
  public:
    SpringJoint() : Joint(Kind::Spring) {}
    float spring = 10.0f;  // N per metre beyond the range
    float damper = 0.2f;   // N per m/s of the anchors' relative speed along the line
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    // Distance between the anchors now.
    float currentDistance() const;
};

// Turns about one axis (in the joint object's local space), optionally within limits.
class HingeJoint : public Joint {
    VL_COMPONENT(HingeJoint)
  public:
    HingeJoint() : Joint(Kind::Hinge) {}
    Vec3 axis{1, 0, 0};
    bool useLimits = false;
    float minAngle = -45.0f;  // degrees
    float maxAngle = 45.0f;
};

// A ball joint with a cone of swing and a twist limit (ragdoll limbs). axis is the twist axis
// (the limb's length), swingAxis the axis the first swing limit turns about; both in the joint
// object's local space.
class ConeJoint : public Joint {
    VL_COMPONENT(ConeJoint)
  public:
    ConeJoint() : Joint(Kind::Cone) {}
    Vec3 axis{1, 0, 0};
    Vec3 swingAxis{0, 1, 0};
    float swing1Limit = 40.0f;  // degrees about swingAxis
    float swing2Limit = 40.0f;  // degrees about axis x swingAxis
    float twistLimit = 20.0f;   // degrees either way about axis
};

// Holds the two bodies (or the body and the world) in their relative pose.
class FixedJoint : public Joint {
    VL_COMPONENT(FixedJoint)
  public:
    FixedJoint() : Joint(Kind::Fixed) {}
};

}  // namespace vl
