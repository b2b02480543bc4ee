// What the player's melee attacks need of a robot.
//
// The robots' health component lives in the enemies folder, which builds after this one, so
// the attack code cannot name it. Instead the health component implements MeleeTarget and the
// hit volumes and the attack controller find it on a robot's collider object by this
// interface. Every blow goes through GetDamage with damage already multiplied by the time
// manager's Damage_Multiplier.
#pragma once

#include <string>
#include <string_view>

namespace vl {
class Component;
class SceneObject;
}  // namespace vl

namespace vl::game {

class MeleeTarget {
  public:
    virtual ~MeleeTarget() = default;

    // Takes the damage and plays the reaction state (nothing while invincible or
    // air-attacked).
    virtual void GetDamage(float damage, std::string_view AnimName) = 0;
    // The hit sound after `time` seconds.
    virtual void DamageSound(float time) = 0;
    // Death after `time` seconds.
    virtual void DieTimer(float time) = 0;
    // The reaction state after `time` seconds, without damage.
    virtual void PlayAnimWithTime(std::string Animname, float time) = 0;
    // Plays a state on the robot's animation controller at once (the plunging air attack).
    virtual void playReaction(std::string_view state) = 0;

    virtual float robotHealth() const = 0;
    virtual bool invincible() const = 0;
    virtual bool canBeAirAttacked() const = 0;
    virtual bool canFinisher() const = 0;
    virtual void lookAtPlayer() = 0;

    // Its health component is enabled and its death has not been carried out.
    virtual bool alive() const = 0;
    // The robot still fights: alive with health above zero. Health at zero counts at once,
    // before the robot's own update carries out the death.
    bool fighting() const { return alive() && robotHealth() > 0.0f; }
    // The component itself, for weak references.
    virtual Component& healthComponent() = 0;
};

// The melee target on that object (the robot's health component), or null.
MeleeTarget* meleeTargetOn(const SceneObject& object);

}  // namespace vl::game
