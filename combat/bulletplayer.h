// The player's pooled objects: bullets that hurt robots, and throwables that stick in a
// surface.
//
// Bulletplayer sits on the root of the player bullet template. The object pool makes the
// copies and hands them out with a position, a speed and a damage (a damage of 0 keeps the
// bullet's own); nothing in the game fires them itself. Each time a copy is handed out it
// wakes its body and goes back to the pool 3 s later (delayed call "Disable"). Every contact
// with a robot collider (tag "enemy", with the robot's health beside it) costs the robot
// damage1 x the time manager's Damage_Multiplier with the reaction "Kicked"; the bullet is not
// used up by a hit and bounces on under physics, so one bullet can hurt several robots.
// Contacts with anything else do nothing.
//
// Throwables is the state of a pooled physics object that can get stuck in a surface: Stuck()
// marks it and removes it 5 s later (delayed call "Disable"); the pool calls its operation
// "OnObjectReuse" each time it hands the object out, which clears the mark.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl {
class PhysicsBody;
class TrailRenderer;
}  // namespace vl

namespace vl::game {

// Seconds a handed-out player bullet flies before it goes back to its pool.
inline constexpr float kPlayerBulletLifetime = 3.0f;
// Base damage of a fresh player bullet (robots have a few hundred points).
inline constexpr float kPlayerBulletDamage = 20.0f;
// Seconds a stuck throwable stays before it is removed.
inline constexpr float kThrowableStuckSeconds = 5.0f;

class Bulletplayer : public Component {
    VL_COMPONENT(Bulletplayer)
  public:
    Ref<PhysicsBody> rb;
    Ref<TrailRenderer> trail;
    // Base damage per hit; the pool overwrites it when it hands the bullet out with a
    // non-zero damage.
    float damage1 = kPlayerBulletDamage;

    // Back to the pool (deactivates the bullet); the target of the delayed call "Disable".
    void Disable();
    // Robots this bullet has hit since it was made, for reports and tests.
    int hits() const { return hits_; }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onContactEnter(const Contact& contact) override;
    void reportFields(FieldWriter& out) const override;

  private:
    int hits_ = 0;
};

class Throwables : public Component {
    VL_COMPONENT(Throwables)
  public:
    // The object is stuck in a surface.
    bool stuck = false;

    // Called by the pool each time it hands the object out.
    void OnObjectReuse();
    // Marks the object stuck and removes it kThrowableStuckSeconds later.
    void Stuck();
    // Deactivates the object (back to its pool) and clears the mark.
    void Disable();

    void onCreate() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
