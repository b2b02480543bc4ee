// The gun-carrying robot's AI. It sits beside NewBotDie on the robot's health object, which
// keeps it switched off until the level starts.
//
// The robot stands its ground. While its sight (NewRaycastDetect) sees the player its upper
// body (chestrotate) aims at the main camera; when the aim leaves the range
// NegativeXRotationLimit..PositiveXRotationLimit, or PlayerFrontDetect loses the player, the
// whole body turns toward the player (with the turning animation) until the aim is back
// inside the narrower return range. It fires from the bullet pool while the player is nearer
// than BotSeeDistance and EnemyFrontDetect holds no robot: one shot every GunFireRate, or a
// burst of BurstNumber shots BurstDelay apart (the timed routine "Burst"). The first shot
// comes a full GunFireRate after the conditions begin to hold. An empty magazine is reloaded
// over GunReloadSpeed; a hit or a melee blow interrupts the reload and it starts over. A
// player who stays TimebeforeMelee in the melee volume gets a blow TimebeforeHit later.
// Every second a robot that sees the player warns the robots within WarnRange.
//
// Frame order: aim angle, shooting conditions, actions, outline (onUpdate); rotation after
// every update (onLateUpdate). Delayed and repeating calls: "CheckGround", "Warn",
// "RotationOne", "RotationTwo", "Reload", "MeleeHit", "MeleeFinish". Switching the AI off ends
// every call and the burst.
//
// NewMeleeCollider is the blow's volume; NewRetreatCollider pushes the robot straight back
// while the player crowds it.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {
class AnimationController;
class AudioSource;
class Collider;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class NewBotDie;
class NewRaycastDetect;
class OutlineEffect;
class player_health;

class NewMeleeCollider;

// The burst routine's name.
inline constexpr const char* kBurstRoutineName = "Burst";

class RangedBot : public Component {
    VL_COMPONENT(RangedBot)
  public:
    RangedBot();

    // --- Scene-set ---
    Ref<SceneObject> chestrotate;
    std::string Bullet;       // bullet template, fired through the pool
    std::string muzzleFlash;  // muzzle flash template, from the pool too
    Ref<SceneObject> muzzlePoint;
    float BotSeeDistance = 35.0f;  // metres
    Ref<DetectObstruction> FallDetect;
    Ref<DetectObstruction> EnemyFrontDetect;
    Ref<DetectObstruction> PlayerFrontDetect;
    float BulletSpeed = 40.0f;
    float GunFireRate = 1.5f;  // seconds
    float GunMagazineSize = 6.0f;
    float GunReloadSpeed = 2.0f;  // seconds
    float GunSpread = 2.0f;       // degrees about each of two axes
    bool BurstFire = false;
    // --- Working state ---
    float BurstNumber = 3.0f;   // scene-set as the burst's length; 0 while the robot is hit
    float BurstDelay = 0.12f;   // scene-set, seconds
    float currentammo = 0.0f;
    float shoottimer = 0.0f;
    bool CanShoot = false;
    AudioClipPtr ShootSound;   // scene-set
    AudioClipPtr reloadSound;  // scene-set
    // Played when the robot warns another robot (scene-set, may be empty).
    AudioClipPtr WarnSound;
    // Played as the close blow lands (scene-set, may be empty).
    AudioClipPtr MeleeSound;
    bool InBotSeeRange = false;
    bool KnowPlayerLocation = false;
    float WarnRange = 15.0f;  // scene-set, metres
    bool HeadLookAtPlayer = false;
    Vec3 offsetrotation;             // scene-set, degrees
    float BotRotationSpeed = 8.0f;   // scene-set
    float NegativeXRotationLimit = -60.0f;  // scene-set, degrees
    float PositiveXRotationLimit = 60.0f;
    float NegativeXRotationReturnLimit = -10.0f;
    float PositiveXRotationReturnLimit = 10.0f;
    float return_Y_offset = 0.0f;  // scene-set, degrees
    float rotationAngle = 0.0f;    // degrees, -180..180
    bool RotateBack = false;
    float t = 0.0f;
    bool isMelee = false;
    float MeleeActionTIme = 1.6f;
    float TimebeforeMelee = 0.5f;
    float TimebeforeHit = 0.2f;
    float MeleeDamage = 100.0f;
    float MeleeKnockback = 5.0f;
    float MeleeTimer = 0.0f;
    Ref<NewMeleeCollider> meleecol;
    Ref<AnimationController> anim;
    Ref<SceneObject> player;
    Ref<SceneObject> target;
    Ref<NewBotDie> bot_die;
    Ref<AudioSource> _AudioSource;
    bool IsReload = false;
    Ref<NewRaycastDetect> raycastDetect;
    float defaultBurstNumber = 0.0f;
    Quat newrot;
    Quat newrotlocal;
    float oldrotation = 0.0f;
    float newrotation = 0.0f;
    float rotationvelocity = 0.0f;
    std::vector<Ref<OutlineEffect>> outlines;

    // --- Operations ---
    void Shoot();
    void Reload();
    void MeleeHit();
    void MeleeFinish();
    void Warn();
    void GetWarned();
    void CheckGround();
    void RotationOne();
    void RotationTwo();

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    bool isHit() const;
    bool inState(std::string_view state) const;
    void updateAimAngle();
    void updateShootingConditions();
    void updateActions(float dt);
    void updateOutline();
    void turnBody(float dt);
    void aimUpperBody(float dt);
    void playOnce(const AudioClipPtr& clip);
    Routine burst();

    Ref<player_health> playerHealth_;
    Ref<PhysicsBody> playerBody_;
    std::vector<Collider*> warned_;
};

// The melee blow's volume: whether the player is inside.
class NewMeleeCollider : public Component {
    VL_COMPONENT(NewMeleeCollider)
  public:
    bool incollider = false;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;
};

// Below the robot's model: while the player stays inside (and the robot is not striking) the
// robot walks straight back at retreatforce metres per second.
class NewRetreatCollider : public Component {
    VL_COMPONENT(NewRetreatCollider)
  public:
    Ref<PhysicsBody> bot;
    bool isretreat = false;
    float retreatforce = 5.0f;
    Ref<AnimationController> anim;
    void onStart() override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;
};

}  // namespace vl::game
