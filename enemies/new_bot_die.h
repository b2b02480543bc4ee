// The health and body of every robot: the one place where robots take damage.
//
// It keeps the robot's AI off through the level's intro (on again in the frame the level
// starts), plays the hit reactions as named states of layer 0 of the robot's animation
// controller with the knock-back push that goes with them, freezes the robot while its time
// body says time is stopped, fills the health bar, lets a robot flung into another hurt both,
// and at zero health turns the robot into a ragdoll: the limbs listed in disableKinematic fall
// free, the robot counts itself out of the level manager's enemiesleft, and its root is
// removed 3 s later (9 s when time is stopped at its death, delayed call "DestroyGO").
//
// A robot counts in enemiesleft from before its first frame until its death. The AI
// component beside it (kMeleeRobotTypeName or kRangedRobotTypeName) is found by type name.
// The player's attacks reach it through MeleeTarget (combat/melee_target.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "combat/melee_target.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"

namespace vl {
class AnimationController;
class AudioSource;
class Canvas;
class Collider;
class PhysicsBody;
class UiSlider;
}  // namespace vl

namespace vl::game {

class Levelmanager;
class TimeBody;

inline constexpr std::string_view kRangedRobotTypeName = "RangedBot";
// The tag of the robot's health object and main collider, and of the dead robots' limbs.
inline constexpr const char* kEnemyTag = "enemy";
inline constexpr const char* kRagdollTag = "RagdollColliders";
inline constexpr const char* kRagdollLayerName = "RagdollCollider";

// Seconds from death to removal (time running, time stopped).
inline constexpr float kRemoveAfterDeath = 3.0f;
inline constexpr float kRemoveAfterDeathTimeStopped = 9.0f;
// Seconds HealthDecreased stays up after the last damage.
inline constexpr float kHealthDecreasedSeconds = 0.2f;
// Damage each robot takes when one that is hit is flung into another.
inline constexpr float kBumpDamage = 100.0f;

class NewBotDie : public Component, public MeleeTarget {
    VL_COMPONENT(NewBotDie)
  public:
    // --- Fields (scene-set ones are wired by the robot's template) ---
    std::vector<AudioClipPtr> getHitSounds;  // scene-set; the first clip is never played
    bool CanBeAirAttacked = false;           // scene-set
    bool CanFinisher = false;                // scene-set
    bool Invincible = false;
    float Robot_health = 100.0f;  // scene-set
    bool botisdead = false;       // scene-set, never changed here
    bool IsDead = false;
    bool isHit = false;
    bool HealthDecreased = false;
    bool LookAtPlayer = false;
    bool LookOnce = false;
    Ref<AudioSource> _AudioSource;
    Ref<PhysicsBody> rb;
    Ref<AnimationController> anim;
    Ref<Levelmanager> levelmanager;
    Ref<UiSlider> health_slider;
    float OriginalHealth = 100.0f;
    Ref<Canvas> botCanvas;
    Ref<TimeBody> timebody;
    bool TimeStopped = false;
    Ref<SceneObject> chestrotate;  // the AI component's, else scene-set
    Quat rotation;
    float rot_t = 0.0f;
    Ref<SceneObject> player;
    std::vector<Ref<Component>> disablewhenragdoll;        // scene-set
    std::vector<Ref<Component>> enablewhenragdoll;         // scene-set
    std::vector<Ref<PhysicsBody>> disableKinematic;        // scene-set: the ragdoll limbs
    std::vector<Ref<Collider>> colliderstodisable;         // scene-set
    std::vector<Ref<Collider>> colliderstoenable;          // scene-set
    std::vector<Ref<Component>> DisableWhenTimeIsStopped;  // scene-set
    Ref<SceneObject> gun;                                  // scene-set

    NewBotDie();

    // --- Entry points ---
    void GetDamage(float damage, std::string_view AnimName) override;
    void GetDamageAnim(std::string_view Animname);
    void GetDamageLookat(const SceneObject& lookatobj);
    void PlayAnimWithTime(std::string Animname, float time) override;
    void DamageSound(float time) override;
    void DieTimer(float time) override;
    void Die();
    void HealthDecrease();
    void HealthDecreaseFalse();
    void DestroyGO();

    // --- MeleeTarget ---
    void playReaction(std::string_view state) override;
    float robotHealth() const override { return Robot_health; }
    bool invincible() const override { return Invincible; }
    bool canBeAirAttacked() const override { return CanBeAirAttacked; }
    bool canFinisher() const override { return CanFinisher; }
    void lookAtPlayer() override { LookAtPlayer = true; }
    bool alive() const override { return enabled() && !IsDead; }
    Component& healthComponent() override { return *this; }

    // The AI component beside this one (melee or ranged), or null.
    Component* aiComponent() const;
    // Whether layer 0 of the animation controller is in that state.
    bool inState(std::string_view state) const;

    void onStart() override;
    void onUpdate() override;
    void onFixedStep() override;
    void onContactEnter(const Contact& contact) override;
    void onDestroy() override;
    void reportFields(FieldWriter& out) const override;

  private:
    bool timeStoppedForRobot() const;
    bool anyReactionState() const;
    void playFromStart(std::string_view state, float normalizedTime);
    void updateFacing(float dt);
    void updateTimeStop();
    void applyKnockBack();
    void carryOutDeath();
    void countOut();
    Routine hitSound(float wait);
    Routine playLater(std::string state, float wait);

    bool counted_ = false;
    // The fling given to the limbs, written again over the first fixed steps after death: the
    // physics world drops a velocity given in the step a body stops being kinematic.
    Vec3 fling_;
    int flingSteps_ = 0;  // added to the level manager's enemiesleft and not yet taken out
};

// On each ragdoll limb: a limb of a robot marked botisdead that touches this limb (by contact,
// or entering the limb's trigger shape while this robot lives) kills this limb's robot.
class RagdollCollider : public Component {
    VL_COMPONENT(RagdollCollider)
  public:
    Ref<NewBotDie> newbotdie;
    std::uint32_t layermask = 0;

    void onCreate() override;
    void onContactEnter(const Contact& contact) override;
    void onTriggerEnter(Collider& other) override;

  private:
    void touched(const SceneObject* other);
};

// On the robot's animated model: receives its animation events.
class AnimationReference : public Component {
    VL_COMPONENT(AnimationReference)
  public:
    Ref<SceneObject> meleecollider;  // scene-set: the close-range hit volume
    Ref<NewBotDie> newbotdie;
    Ref<Component> meleebot;

    AnimationReference();
    void Dead();
    void FootStep();
    void MeleeAtk() {}

    void onCreate() override;
};

// A proximity marker: turns red for good once the player comes within 10 m.
class ObjectTurnRed : public Component {
    VL_COMPONENT(ObjectTurnRed)
  public:
    Ref<SceneObject> player;
    Color color{1, 1, 1, 1};

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

// On a robot's world-space health bar: turns the bar to face the main camera (tag
// "MainCamera") after every update, so that it reads from any side.
class HealthBarFacing : public Component {
    VL_COMPONENT(HealthBarFacing)
  public:
    Ref<SceneObject> viewer;

    void onLateUpdate() override;
};

// The hit and busy states of layer 0; the robot is isHit while in any of them.
const std::vector<std::string_view>& robotBusyStates();

}  // namespace vl::game
