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
// Frame order: the ability steps (stamina, the wheel, dash, stim, shield, grapple and crash;
// player_abilities.cpp), the arrows pointing at nearby robots, the
// arms-up pose and wall boost, the leg-kick stop, attack-state tracking (isatk, the
// controller's IsAttack, AttackDelay), the legs' orientation, then the plunging air attack,
// the finishing move and the normal attacks.
#pragma once

#include <array>
#include <cstdint>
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
class Collider;
class LineRenderer;
class OnScreenButtonView;
class PhysicsBody;
class SpringJoint;
class UiImage;
class UiRect;
class UiSlider;
}  // namespace vl

namespace vl::game {

class AttackColliderDetect;
class DetectObstruction;
class Levelmanager;
class MeleeTarget;
class RaycastTarget;
class RigidbodyFirstPersonController;
class Sliding;
class SoundManager;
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

// The abilities, in the order of every five-entry list: dash, stim, grapple, shield, crash.
enum class Ability : int { Dash, Stim, Grapple, Shield, Crash };
inline constexpr int kAbilityCount = 5;
// The ability whose wheel sector holds the pointer angle (degrees, any value: taken modulo
// 360). The sectors are 72 degrees wide, centred on 0 dash, 72 crash, 144 shield, 216
// grapple and 288 stim; a bound belongs to the sector above it.
Ability abilityAtAngle(float degrees);
// The pointer angle the ability stick gives (vertical up = 0 = dash, left 90, down 180,
// right 270), in 0..360.
float pointerAngle(float vertical, float horizontal);
// Holding the ability key longer than this opens the wheel.
inline constexpr float kWheelHoldSeconds = 0.2f;
// Stamina costs and gates.
inline constexpr float kDashCost = 50.0f;
inline constexpr float kDashGate = 25.0f;      // at least
inline constexpr float kShieldGate = 25.0f;    // more than
inline constexpr float kStimGate = 25.0f;      // at least
inline constexpr float kCrashCost = 100.0f;    // at least, and spent
inline constexpr float kShieldDrain = 10.0f;   // per second
inline constexpr float kStimDrain = 5.0f;      // per second
inline constexpr float kGrappleDrain = 20.0f;  // per second
// Seconds: the dash's length, the crash's start and end of stopped time, the grapple's aim
// before it pulls, and how long isChoosingAbility outlasts the wheel.
inline constexpr float kBlinkSeconds = 0.5f;
inline constexpr float kCrashStartSeconds = 0.5f;
inline constexpr float kCrashStopSeconds = 5.0f;
inline constexpr float kPullDelaySeconds = 0.2f;
inline constexpr float kStopChoosingSeconds = 0.1f;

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
    // --- Abilities (player_abilities.cpp) ---
    Ref<SoundManager> Soundmanager;
    // Every bar showing the stamina (0..100).
    std::vector<Ref<UiSlider>> StaminaSlider;
    // Stamina regained per second while no ability runs.
    float StaminaIncreaseRate = 10.0f;
    // The stamina the abilities share, normally 0..100; a dash may leave it at -25.
    float currentStamina = kFullStamina;
    // The effect overlay: layer 0 "CrashEffect", layer 1 "DashEffect", layer 3 "ShieldOpen"
    // and "ShieldClose", bool "IsStim".
    Ref<AnimationController> AbilityEffects;
    Ref<SceneObject> AbilitywheelUI;
    // The wheel's pointer: its angle about z is the pointer angle.
    Ref<SceneObject> ChooserPivot;
    // The dot on the wheel that shows where the pointer points, PointerNeedleRadius from the
    // wheel's centre (the interface does not turn with ChooserPivot).
    Ref<UiRect> PointerNeedle;
    float PointerNeedleRadius = 0.0f;
    // The ability button; hidden in a level that allows no ability.
    Ref<SceneObject> AbilityButton;
    // The on-screen ability button: its icon shows the selected ability. The first touch on
    // it tells the controller the game is played on a touch screen (OnMobile).
    Ref<OnScreenButtonView> AbilitySprite;
    // The selected ability's icon beside the stamina bar, for players without a touch screen.
    Ref<UiImage> AbilityIcon;
    // The icons' sprite names, in the ability order.
    std::array<std::string, kAbilityCount> AbilitySprites;
    // The wheel's sectors, in the ability order: highlighted, its icon, plain.
    std::array<Ref<SceneObject>, kAbilityCount> AbilitySelectedUI, AbilityIconSelectedUI,
        AbilityNotSelectedUI;
    // The ability wheel is open, and for 0.1 s after it closes.
    bool isChoosingAbility = false;
    bool chooseonce = false;
    // Seconds the ability key has been held.
    float Etimer = 0.0f;
    bool BlinkChosen = false, StimChosen = false, GrappleChosen = false, ShieldChosen = false,
         CrashChosen = false;
    // The pointer angle at the last selection, degrees.
    float z = 0.0f;
    // Dash speed, m/s.
    float BlinkBoost = 30.0f;
    // The grapple's pull: a spring joint on the player body, off while nothing is pulled.
    Ref<SpringJoint> HookJoint;
    float Spring = 60.0f, Damper = 8.0f;
    float Upforce = 15.0f, DownForce = 5.0f;
    // The aiming rays: each from its object's position along its forward direction.
    std::vector<Ref<SceneObject>> HookAssists;
    // The anchor the joint pulls towards, moved to the hook point.
    Ref<PhysicsBody> GrapplePoint;
    std::uint32_t GrappleLayer = 0;
    float GrappleDistance = 30.0f;
    // Fractions of the rope per second the hook head travels.
    float HookSpeed = 6.0f;
    bool IsGrappling = false;
    // Set by the out-of-bounds respawn: ends the grapple on the first frame it pulls.
    bool GrappleCancel = false;
    bool IsPulling = false;
    // The rope from the hand (HookStartPoint) to the hook head (Hook).
    Ref<LineRenderer> HookRenderer;
    Ref<SceneObject> Hook;
    Ref<SceneObject> HookStartPoint;
    Ref<Collider> col;
    float t = 0.0f;
    // The template of the spark shown where a bullet strikes the shield.
    std::string ShieldHitParticle;
    // The shield dome (its collider tagged "Shield"); on only while the controller's IsShield
    // is set. Parent of the sparks.
    Ref<SceneObject> Shield;

    // --- The ability operations ---
    // Selects the ability under the pointer (hides AbilityButton when the level allows none).
    void ChooseButton();
    void SetButton();
    void ChooseNearestAbility();
    // Hides the wheel icon of every ability the level does not allow.
    void DisableAbilties();
    void StopChoosingAbility();
    void FinishBlink();
    void StartCrash();
    void StopCrash();
    void Pull();
    // Whether the level allows the ability (false without a level manager).
    bool allowed(Ability a) const;
    bool& chosen(Ability a);
    // The selected ability, if any.
    bool anyChosen() const;
    Ability chosenAbility() const;
    // The pointer's angle now, degrees 0..360, and turning it (the ability stick does).
    float pointerNow() const;
    void setPointer(float degrees);
    // The object nearest startPosition (squared distance, the first of equals), or null.
    static SceneObject* GetClosest(const Vec3& startPosition,
                                   const std::vector<Ref<SceneObject>>& objects);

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
    void staminaDisplay();
    void abilityWheel(bool eReleased);
    void regenerateStamina(float dt);
    void crashStep(bool eReleased);
    void dashStep(bool eReleased);
    void shieldStep(bool eReleased, float dt);
    void stimStep(bool eReleased, float dt);
    void grappleStep(bool eReleased, float dt);
    void launchGrapple();
    void releaseGrapple();
    void placeHook();
    void showSelection(Ability a);
    // Mouse motion gathered while the wheel is open: points the wheel without a stick.
    Vec2 mousePointer_;
    float pointer_ = 0.0f;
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
