// The player's fighting brain, on the player's animated model (tag "Playeranim").
//
// Once per frame it turns the attack button "Fire1" and the stick ("Horizontal") into melee
// attacks: random ground punches while the button is held, bashes to the left and right, a
// slide kick, air side kicks and a straight air kick (one per jump), a plunging air attack
// onto a robot below, and a finishing move on a weakened robot. There are no combos: the
// attack is chosen afresh each frame from the input, the player state flags and which
// animation states are current, and an attack lasts exactly as long as one of its states is
// current on the full body, the arms or the legs.
//
// Each attack plays named states on the three controllers, asks the melee target for the
// approach (RaycastTarget::LookAtEnemy) and switches a hit volume (PunchCollider) on and off:
// animation events of the full body call StartPunch / AfterPunch and the bash operations, the
// legs' events arrive through Legs (StartKick, StartSlideKick, ...), and the finishing moves
// time their volume with timed routines.
//
// Frame order: ability steps (not in the game yet), the arrows pointing at nearby robots, the
// arms-up pose and wall boost, the leg-kick stop, attack-state tracking (isatk, the
// controller's IsAttack, AttackDelay), the legs' orientation, then the plunging air attack,
// the finishing move and the normal attacks.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "movement/attack_state.h"

namespace vl {
class AnimationController;
class AudioSource;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class AttackColliderDetect;
class DetectObstruction;
class Levelmanager;
class MeleeTarget;
class RaycastTarget;
class RigidbodyFirstPersonController;
class Sliding;
class player_health;

// The states during which isatk is true, per controller. Some are not attacks (a roll, a hard
// landing, dying); they block new attacks just the same.
const std::vector<std::string_view>& bodyAttackStates();
const std::vector<std::string_view>& legsAttackStates();
const std::vector<std::string_view>& armsAttackStates();
// The ground punches a held button chains, chosen at random.
inline constexpr std::array<std::string_view, 4> kGroundPunches = {"Punch1", "Punch2", "Punch3",
                                                                   "Punch4"};

// A finishing move: the robot's reaction and the timings (seconds after the move starts).
struct FinishingMove {
    std::string_view state;
    std::string_view reaction;
    float reactionDelay;
    float soundDelay;
    float deathDelay;
    float volumeOn;
    float volumeOff;
    float shake;  // < 0: none
    bool onArms;  // the arms play it (else the legs)
};
const std::array<FinishingMove, 3>& finishingMoves();

// A finishing move needs the robot's health below this.
inline constexpr float kFinisherHealth = 200.0f;
// The plunging air attack needs a fall faster than this, m/s.
inline constexpr float kAirAttackFallSpeed = 20.0f;
// Seconds AttackDelay stays up after an attack ends.
inline constexpr float kAttackDelaySeconds = 0.1f;
// The stick counts as left or right beyond this.
inline constexpr float kSideStick = 0.5f;
// Arrows shown at most.
inline constexpr std::size_t kMaxPointers = 5;
// A full stamina bar.
inline constexpr float kFullStamina = 100.0f;
// Seconds a shield spark lives.
inline constexpr float kShieldSparkSeconds = 0.5f;

class PlayerAttack : public Component, public PlayerAttackState {
    VL_COMPONENT(PlayerAttack)
  public:
    PlayerAttack();

    Ref<AudioSource> audiosource;
    AudioClipPtr Punch1, Punch2, Kick1, Kick2;
    // The volume around the player whose robots get arrows.
    Ref<AttackColliderDetect> DetectEnemies;
    // Degrees added to every arrow: the rotation of an arrow whose robot is straight ahead.
    float pointerrotoffset = 0.0f;
    // The arrows (at least kMaxPointers); each turns about the z axis (EnemyPointer).
    std::vector<Ref<SceneObject>> pointers;
    std::vector<Ref<SceneObject>> enemies;
    std::vector<Quat> rotations;
    Ref<RigidbodyFirstPersonController> rbfps;
    Ref<PhysicsBody> rb;
    Ref<Sliding> slide;
    Ref<SceneObject> cam;
    Ref<AnimationController> arms;
    Ref<AnimationController> PlayerAnim;
    Ref<AnimationController> legs;
    Ref<SceneObject> legstransform;
    // The hit volumes (each with a PunchCollider, inactive at rest).
    Ref<SceneObject> punchcollider, kickcollider, kickLcollider, kickRcollider, kickLcolliderT,
        kickRcolliderT, BashLeftCollider, BashRightCollider, Slidekickcollider, GroundKickCollider;
    // A sensor in front of the player: a wall for the arms-up pose and the wall boost.
    Ref<DetectObstruction> obs;
    bool AttackInput = false;
    bool isatk = false;
    bool AttackDelay = false;
    Ref<RaycastTarget> RT;
    bool checkit = false;
    bool once = true;
    bool HasAttackedInAir = false;
    Ref<Levelmanager> lvlmanager;
    // The player's health, found among the parents: its ishit blocks attacks.
    Ref<player_health> playerhealth;
    // The ability wheel is open. The abilities are not in the game yet; nothing sets it.
    bool isChoosingAbility = false;
    // The stamina the abilities share, normally 0..100.
    float currentStamina = kFullStamina;
    // The template of the spark shown where a bullet strikes the shield.
    std::string ShieldHitParticle;
    // The shield dome (its collider tagged "Shield"); on only while the controller's IsShield
    // is set. Parent of the sparks.
    Ref<SceneObject> Shield;

    // A robot bullet struck the shield: costs `damage` stamina and shows a spark at position,
    // turned by rotation (world up onto the shield's surface), below Shield.
    void UseUpShield(const Quat& rotation, const Vec3& position, float damage);

    // --- Animation events of the full body ---
    void StartPunch();
    void AfterPunch();
    void BashLeft();
    void EndBashLeft();
    void BashRight();
    void EndBashRight();
    // --- Events of the legs, handed on by Legs ---
    void StartKick();
    void EndKick();
    void StartSlideKick();
    void EndSlideKick();
    void StartKickL();
    void EndKickL();
    void StartKickR();
    void EndKickR();
    void StartKickLT();
    void EndKickLT();
    void StartKickRT();
    void EndKickRT();
    // --- Timed operations (game time) ---
    void TurnOnCollider(Ref<SceneObject> volume, float time);
    void TurnOffCollider(Ref<SceneObject> volume, float time);
    void CamShake(float time);
    // Clears AttackDelay; the target of the delayed call "FinishDelay".
    void FinishDelay();

    // PlayerAttackState.
    bool attackStateCurrent() const override { return isatk; }
    bool choosingAbilityNow() const override { return isChoosingAbility; }

    // The frame's arrow step: one arrow (pointers) turned towards each robot in
    // DetectEnemies, none with more than kMaxPointers. Allocates nothing once warmed up.
    void updateArrows();

    // The last attack requested ("Punch3", "SlideKick", ...), empty before the first.
    std::string_view lastAttack() const { return lastAttack_; }

    void onStart() override;
    void onUpdate() override;
    void onDisable() override;
    void reportFields(FieldWriter& out) const override;

  private:
    struct Frame;

    void abilitySteps();
    void wallPose(const Frame& f);
    void legKickStop();
    void trackAttackState(const Frame& f);
    void orientLegs(float dt);
    bool airAttack(const Frame& f, MeleeTarget* target);
    bool finishingMove(const Frame& f, MeleeTarget* target);
    void normalAttacks(const Frame& f);

    MeleeTarget* currentTarget() const;
    void request(std::string_view attack);
    bool anyAttackState() const;
    void setVolume(const Ref<SceneObject>& volume, bool active);
    void playSwing(const AudioClipPtr& a, const AudioClipPtr& b);
    void playClip(const AudioClipPtr& clip);
    Routine turnOn(Ref<SceneObject> volume, float time);
    Routine turnOff(Ref<SceneObject> volume, float time);
    Routine camShakeOn(float time);

    std::string_view lastAttack_;
};

}  // namespace vl::game
