// Knockback volumes: three small components that push bodies around.
//
// ExplosionKnoackback sits on an object with a sphere trigger volume (a blast or an
// explosion). Every physics step, each part of a dead robot's ragdoll (tag
// "RagdollColliders", with a physics body) inside it is pushed outwards from the volume's
// centre and lifted, fading to nothing at the push radius (the sphere's radius plus
// extraradius), and spun about the world vertical. The player, a robot's dropped gun
// ("EnemyGun") and everything else are left alone.
//
// AddForceAwayFromPoint sits on a trigger volume of the player's rig: a physics body that
// enters it is sent back the way it came (its velocity reversed; a body at rest stays at rest).
//
// Addforcedown sits on a solid object: while the player touches it, the player's body is
// pressed down by 2000 N in its own axes each physics step.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/vec.h"

namespace vl {
class Collider;
}

namespace vl::game {

class PlayerAttack;

// The factor that turns the designer's explosion figures into a force per physics step:
// strength x kExplosionScale x step seconds.
inline constexpr float kExplosionScale = 100.0f;
inline constexpr float kDefaultExplosionForce = 4.0f;
inline constexpr float kDefaultExplosionLift = 10.0f;
// Force (newtons, in the body's own axes) with which Addforcedown presses the player down.
inline constexpr float kPressDownForce = 2000.0f;

class ExplosionKnoackback : public Component {
    VL_COMPONENT(ExplosionKnoackback)
  public:
    // Strength of the outward push.
    float explosionForce = kDefaultExplosionForce;
    // Extra upward lift of the push.
    float upforce = kDefaultExplosionLift;
    // Spin added about the world vertical.
    float torque = 0.0f;
    // Metres added to the sphere's radius to get the push radius.
    float extraradius = 0.0f;
    // The sphere volume's radius in world metres, read on creation.
    float r = 0.0f;

    // The radius inside which a part is pushed.
    float pushRadius() const { return r + extraradius; }
    // Ragdoll parts pushed since the volume was made (one per part per step), for reports.
    int pushes() const { return pushes_; }

    void onCreate() override;
    void onTriggerStay(Collider& other) override;
    void reportFields(FieldWriter& out) const override;

  private:
    int pushes_ = 0;
};

class AddForceAwayFromPoint : public Component {
    VL_COMPONENT(AddForceAwayFromPoint)
  public:
    // The attack controller among the parents, found before the first frame.
    Ref<PlayerAttack> pa;
    int sentBack() const { return sentBack_; }

    void onStart() override;
    void onTriggerEnter(Collider& other) override;

  private:
    int sentBack_ = 0;
};

class Addforcedown : public Component {
    VL_COMPONENT(Addforcedown)
  public:
    void onContactStay(const Contact& contact) override;
};

}  // namespace vl::game
