// The two power-up pickups shown on the HUD: slow motion and a dash. At most one is offered at
// a time; the G key (the gamepad's left trigger, the on-screen pickup button) uses it.
//
// Before the first frame both icons are put away and a random one is offered. Each frame:
//   1. the pickup group ("Powerups") shows exactly while the arms are drawn and no parkour
//      move runs, and an icon hidden with it cannot be used;
//   2. G with the slow-motion icon up: the time scale drops to kPickupSlowMotionScale (the
//      physics step is kept) for kPickupSlowMotionSeconds of real time, then returns to what
//      it was, unless something else (the level's end) changed it meanwhile;
//   3. G with the dash icon up: the player's body shoots forward at kPickupDashSpeed, the
//      dash's hit volume ("DashCollider") is on for 1 s (delayed call "StopDash") and the
//      arms play "Dash";
//   4. after either, a new random pickup is offered 20 s later (delayed call "RandomPowerup"),
//      with a blue flash over the view ("BlueScreen" restarts its flash).
// With neither icon up (after a use, before the next offer) the key does nothing, and so it
// does before the level starts and after it ends, while the player cannot move.
//
// PickupVolume is the level file's pickup: running through it offers its pickup at once (it
// takes the place of the one shown, and of a replacement still to come) and it disappears.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"

namespace vl {
class AnimationController;
class Collider;
class MeshRenderer;
class PhysicsBody;
class UiImage;
}  // namespace vl

namespace vl::game {

class Levelmanager;
class ParkourPlayer;

// The pickup key: G (key code 103).
inline constexpr int kPickupKey = 103;
inline constexpr float kPickupSlowMotionScale = 0.01f;
// Real seconds the slow motion lasts.
inline constexpr float kPickupSlowMotionSeconds = 3.0f;
// m/s along the body's forward axis.
inline constexpr float kPickupDashSpeed = 50.0f;
inline constexpr float kPickupDashSeconds = 1.0f;
// Seconds after a use until a new pickup is offered.
inline constexpr float kPickupReplaceSeconds = 20.0f;

inline constexpr std::uint64_t kPickupRandomSeed = 0x9e3779b97f4a7c15ull;

enum class PickupKind { Slowmo, Dash };

class Powerup : public Component {
    VL_COMPONENT(Powerup)
  public:
    Ref<SceneObject> Timepowerup;       // tag "Slowmo"
    Ref<SceneObject> DashPowerUp;       // tag "Dash"
    Ref<SceneObject> Dashcollider;      // tag "DashCollider"
    Ref<PhysicsBody> player;            // on the object tagged "Player"
    Ref<AnimationController> armsanim;  // tag "PlayerArms"
    Ref<MeshRenderer> arms;             // tag "ArmsMesh"
    Ref<SceneObject> powerups;          // tag "Powerups"
    Ref<ParkourPlayer> parkourplayer;   // among the parents of arms
    Ref<SceneObject> Bluescreen;        // tag "BlueScreen"
    Ref<Levelmanager> levelmanager;     // tag "LevelManager"; none: always in play

    // Switches the dash's hit volume off; the target of "StopDash".
    void StopDash();
    // Restarts the blue flash and offers one of the two pickups at even chance; the target
    // of "RandomPowerup".
    void RandomPowerup();
    // Restarts the blue flash over the view.
    void Flash();
    // Offers that pickup now, in place of the one shown and of a replacement still to come.
    void Offer(PickupKind kind);
    // The slow motion is running (real seconds left > 0).
    bool slowMotionRunning() const { return slowLeft_ > 0.0f; }
    // Pickups used since the level began, for reports and tests.
    int used() const { return used_; }

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void findObjects();
    bool armsDrawn() const;
    bool inPlay() const;
    void offerRandom();
    void useSlowMotion();
    void useDash();
    void updateSlowMotion();

    // The pickups draw from their own sequence, so that offering one does not change what
    // the robots draw from the shared one (a replay of a fight stays the same).
    Random random_{kPickupRandomSeed};
    float slowLeft_ = 0.0f;
    float scaleBefore_ = 1.0f;
    int used_ = 0;
};

// A full-screen tint that flashes each time its object is switched on and fades out over
// `seconds` of real time (the flash shows in slow motion too).
class ScreenFlash : public Component {
    VL_COMPONENT(ScreenFlash)
  public:
    Ref<UiImage> image;
    float peakAlpha = 0.45f;
    float seconds = 0.5f;
    bool flashing() const { return left_ > 0.0f; }

    void onEnable() override;
    void onUpdate() override;

  private:
    void show();
    float left_ = 0.0f;
};

// The level file's pickup volume. `random` offers either pickup.
class PickupVolume : public Component {
    VL_COMPONENT(PickupVolume)
  public:
    bool random = true;
    PickupKind kind = PickupKind::Slowmo;

    void onTriggerEnter(Collider& other) override;
    void reportFields(FieldWriter& out) const override;
};

// "Slowmo" or "Dash"; false for anything else.
bool pickupKindFromName(std::string_view name, PickupKind& out);

}  // namespace vl::game
