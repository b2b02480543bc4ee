// The close-combat robot's AI. It sits beside NewBotDie on the robot's health object, which
// keeps it switched off until the level starts.
//
// The robot watches the player through its sight (NewRaycastDetect), runs at a player it sees
// inside its field of view until it is within BotAttackRange, turns toward a player it sees,
// and attacks when the player has stayed inside a range sensor long enough:
//   far attack   player in FarAttackDetect for FarAttackTime: a lunge (the robot springs at
//                the player at FarAttackBoost), a charge (IsChargeAttack: it runs straight on
//                for up to 1 s and ends in a near attack) or a blast (IsRangedFarAttack: the
//                area RangedAttackCollider is hit after FarAttack_HitTime)
//   near attack  player in NearAttackDetect for NearAttackTime
//   retaliation  player in RetaliateAttackDetect for RetaliateAttackTime; being hit does not
//                hold this one back
// A close attack winds up for its hit time and then strikes AttackCollider: the player inside
// is pushed along the robot's forward direction and hurt. While the wind-up runs the robot
// grabs a player who steps into AttackCollider and holds it until the blow. An attack keeps
// IsRealAttack up for 1.5 s; no other attack starts meanwhile.
//
// Frame order: one-shot timers, movement, actions, outline (onUpdate); rotation after every
// update (onLateUpdate). Repeating calls "RotationOne" (yaw speed, every 0.2 s) and
// "CheckGround" (every 0.1 s: a robot with no ground under it dies) run while it is on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"

namespace vl {
class AnimationController;
class AudioSource;
class ParticleSystem;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class NewBotDie;
class NewRaycastDetect;
class OutlineEffect;
class ParkourPlayer;
class player_health;

// Seconds an attack keeps IsRealAttack up, and the longest charge.
inline constexpr float kAttackWindow = 1.5f;
inline constexpr float kChargeLength = 1.0f;
// Cross-fades into the attack states and into the charge's run (seconds).
inline constexpr float kAttackCrossFade = 0.05f;
inline constexpr float kChargeCrossFade = 0.1f;
// Seconds the robot waits before it runs again after anything stopped it.
inline constexpr float kRunCoolDown = 1.0f;

class MeleeBot : public Component {
    VL_COMPONENT(MeleeBot)
  public:
    MeleeBot();

    // --- Scene-set ---
    Ref<SceneObject> chestrotate;
    Ref<DetectObstruction> FallDetect;
    Ref<DetectObstruction> FallDetectFront;
    Ref<AudioSource> footsteps;
    std::vector<AudioClipPtr> footstepSounds;
    Ref<AudioSource> hitAudioSource;
    AudioClipPtr AttackSound;
    AudioClipPtr FarAttackSound;
    // Played as an attack winds up and as a charge starts: the cue a player dodges on.
    AudioClipPtr WindUpSound;
    bool IsChargeAttack = false;
    bool IsRangedFarAttack = false;
    Ref<DetectObstruction> RangedAttackCollider;
    Ref<ParticleSystem> particlesystemfarattack;  // may be absent
    // The blast's knockback volume (ExplosionKnoackback), on for a moment with each blast so
    // that it throws the limbs of dead robots ahead; may be absent.
    Ref<SceneObject> FarAttackKnockback;
    // --- Working state ---
    bool IsRealAttack = false;
    bool CanGrabPlayer = false;
    // --- Scene-set sensors and values ---
    Ref<DetectObstruction> InvinicbilityDetect;
    Ref<DetectObstruction> AttackCollider;
    Ref<DetectObstruction> FarAttackDetect;
    Ref<DetectObstruction> NearAttackDetect;
    Ref<DetectObstruction> RetaliateAttackDetect;
    float FarAttackBoost = 9.0f;  // m/s
    float FarAttackDamage = 120.0f;
    float NearAttackDamage = 120.0f;
    float RetaliateDamage = 80.0f;
    float FarAttackKnockBack = 8.0f;  // m/s along the robot's forward
    float NearAttackKnockBack = 6.0f;
    float RetaliateKnockBack = 10.0f;
    float FarAttackTime = 0.6f;  // s the player must stay in the range
    float NearAttackTime = 0.5f;
    float RetaliateAttackTime = 2.0f;
    float FarAttack_HitTime = 0.5f;  // s from the attack's start to its hit
    float NearAttack_HitTime = 0.45f;
    float RetaliateAttack_HitTime = 0.35f;
    // --- Working state ---
    float timer_farattack = 0.0f;
    float timer_nearattack = 0.0f;
    float timer_retaliateattack = 0.0f;
    bool IsCharge = false;
    float ChargeTime = 0.0f;
    Vec3 dir;
    float damage = 0.0f;
    float knockback = 0.0f;
    std::string animname;
    bool IsTurning = false;
    bool InBotAttackRange = false;
    bool KnowPlayerLocation = false;
    bool CanMove = false;
    bool CanRotate = false;
    float BotAttackRange = 1.8f;  // scene-set, metres
    float BotSpeed = 4.5f;        // scene-set, m/s
    Vec3 LastKnownLocation;
    float RunCoolDown = 0.0f;
    bool CoolDownOnce = false;
    bool RunOnce = false;
    bool GrabplayerOnce = false;
    bool RotateBack = false;
    Ref<AnimationController> anim;
    float oldrotation = 0.0f;
    float newrotation = 0.0f;
    float rotationvelocity = 0.0f;
    Ref<SceneObject> player;
    Ref<NewBotDie> bot_die;
    Ref<NewRaycastDetect> raycastDetect;
    Ref<Component> LookAtLastKnownLoc;
    Ref<PhysicsBody> rb;
    std::vector<Ref<OutlineEffect>> outlines;
    // The one-shot timers: a countdown and its armed flag each.
    float StopChargeTimer = 0.0f;
    bool StopChargeBool = false;
    float StopAttackTimer = 0.0f;
    bool StopAttackBool = false;
    float AttackPlayerNowTimer = 0.0f;
    bool AttackPlayerNowBool = false;
    float AttackPlayerRangedTimer = 0.0f;
    bool AttackPlayerRangedBool = false;

    // --- Operations (also reachable by name from animation events) ---
    void StopChargeTimerFunction(float time);
    void StopAttackTimerFunction(float time);
    void AttackPlayerNowFunction(float time);
    void AttackPlayerRanged2Function(float time);
    void Attack(float time);
    void StopAttack();
    void CancelCharge();
    void StopChargeAndAttack();
    void AttackPlayer(float time, float damage, float knockback, std::string_view playeranimname,
                      std::string_view enemyanimname);
    void AttackPlayerRanged(float time, float damage, float knockback,
                            std::string_view playeranimname, std::string_view enemyanimname);
    void GetWarned();
    void TimeStop();
    void AfterTimeStop();
    // Lets go of the player when this robot holds it.
    void LetGoPlayer();
    void PLayFootStep();
    void RotationOne();
    void RotationTwo();
    void CheckGround();

    // Whether this robot is the one holding the player.
    bool holdsPlayer() const;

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
    bool reportsPlayer(const Ref<DetectObstruction>& sensor) const;
    ParkourPlayer* traversal();
    void updateTimers(float dt);
    void updateMovement(float dt);
    void updateActions(float dt);
    void updateUpperBody(float dt);
    void updateOutline();
    void closeBlow();
    void rangedBlast();
    void pushAndHurt(bool alwaysPlain);
    void setVelocity(const Vec3& v);
    void playWindUp();

    Ref<ParkourPlayer> traversal_;
    Ref<player_health> playerHealth_;
    Ref<PhysicsBody> playerBody_;
};

}  // namespace vl::game
