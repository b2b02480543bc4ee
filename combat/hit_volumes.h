// The player's hit volumes and the volumes that find robots.
//
// PunchCollider sits on a trigger volume of the player's rig that is inactive at rest; the
// attack controller switches it on for the moment a blow lands. A robot collider (tag
// "enemy", with the robot's health beside it) that enters it takes the volume's damage times
// the time manager's Damage_Multiplier, with the reaction that matches the full-body attack
// state playing at that moment, and is turned to face the player. A volume never stays on
// longer than 1 s (delayed call "Turnoff"), whatever happens to the event that should switch
// it off.
//
// PunchColliderDetect marks the robot colliders the player's detection volumes may list.
// AttackColliderDetect keeps the robots inside its volume in order of entry; robots that
// enter while an attack runs, or within 0.1 s after it, or out of the player's sight, are not
// listed until they leave and come in again. Dead robots drop out. AttackColliderPriority
// picks one robot from up to eight ranked detection volumes after the frame's updates.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_types.h"

namespace vl {
class AnimationController;
class Collider;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class MeleeTarget;
class PlayerAttack;
class RigidbodyFirstPersonController;

// The tag of the player's animated model (the full-body controller and the attack controller).
inline constexpr const char* kPlayerAnimTag = "Playeranim";
// Seconds after which a hit volume switches itself off.
inline constexpr float kHitVolumeMaxSeconds = 1.0f;

// One row of the reaction table: while the full body plays `playerState`, a hit passes
// `reaction` to the robot, shakes the camera with that fade-out and, for kicks that land from
// the air, hops the player back off the robot.
struct HitReaction {
    std::string_view playerState;
    std::string_view reaction;
    float shakeFadeOut;
    bool bounce;
};
std::span<const HitReaction> hitReactions();

class PunchCollider : public Component {
    VL_COMPONENT(PunchCollider)
  public:
    PunchCollider();

    // Degrees a knock volume turns the robot (its sign picks the side).
    float turnforce = 0.0f;
    // Base damage of one hit.
    float damage = 0.0f;
    bool KnockL = false;
    bool KnockR = false;
    // Always damages with the reaction "Kicked", whatever the player plays.
    bool NoAnim = false;
    // Found when first switched on.
    Ref<AnimationController> playeranim;
    Ref<PhysicsBody> rb;

    // Makes the volume's object inactive; the target of the delayed call "Turnoff".
    void Turnoff();

    // Hits landed since the volume was made (for reports and tests).
    int hits() const { return hits_; }

    void onEnable() override;
    void onTriggerEnter(Collider& other) override;
    void reportFields(FieldWriter& out) const override;

  private:
    void resolve();
    void hit(MeleeTarget& target, SceneObject& robot, std::string_view reaction);
    void faceThePlayer(MeleeTarget& target, SceneObject& robot) const;
    void knock(SceneObject& robot) const;

    int hits_ = 0;
};

// Marker on the robot colliders that the player's attacks may hit or detect.
class PunchColliderDetect : public Component {
    VL_COMPONENT(PunchColliderDetect)
};

class AttackColliderDetect : public Component {
    VL_COMPONENT(AttackColliderDetect)
  public:
    // The robots inside, in order of entry, and their health components (same index).
    std::vector<Ref<SceneObject>> Object;
    std::vector<Ref<Component>> ObjectNewBotDie;
    float count = 0.0f;
    bool Obstruction = false;
    Ref<RigidbodyFirstPersonController> fpscontroller;
    Ref<PlayerAttack> playeratk;
    // Layers whose colliders hide a robot. Robots, their limbs and the player never do.
    std::uint32_t layer_mask = kAllLayers;

    void AddObject(SceneObject& g);
    void RemoveEnemy(SceneObject& g);
    // The health of the robot at index i, or null.
    MeleeTarget* targetAt(std::size_t i) const;

    void onStart() override;
    void onUpdate() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void reportFields(FieldWriter& out) const override;

  private:
    int indexOf(const SceneObject& g) const;
    void removeAt(std::size_t i);
    bool hidden(const Collider& robot);

    std::vector<RaycastHit> hitBuffer_;
};

class AttackColliderPriority : public Component {
    VL_COMPONENT(AttackColliderPriority)
  public:
    // Highest priority first; empty entries are skipped.
    Ref<AttackColliderDetect> priority1, priority2, priority3, priority4, priority5, priority6,
        priority7, priority8;
    Ref<SceneObject> enemy;
    bool Obstruction = false;

    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
