// The player's health, on the player root beside the first-person controller.
//
// It holds 1000 points, takes damage from the robots' blows and bullets through three entry
// points, regenerates 5 points a second once 0.2 s have passed without a hit, and shows the
// damage: a red overlay whose opacity grows as health falls, an electric burst on every hit,
// hurt animations on the full body (and the arms), a camera shake for bullets. It decides
// whether the player counts as hit (the burst or a hurt animation plays, or a melee blow
// landed in the last 0.2 s) and copies that to the controller's IsHit every frame, which
// blocks attacks and several moves. The level is lost once, when health reaches 0 (the
// screen then fades to black) or when the player has fallen faster than 15 m/s for 2 s with
// nothing in the sensor far below.
//
// How this game handles the open cases:
// - Damage that is NaN, infinite or negative is refused with a warning and changes nothing.
// - No damage is taken once the player is dead or the level has ended (won or lost).
// - Health does not regenerate after death.
// - A second melee blow within the hit window extends the window instead of being cut short
//   by the first blow's delayed call.
// - The level is lost at most once from here, whether by death or by a long fall.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl {
class AnimationController;
class AudioSource;
class ParticleSystem;
class UiImage;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class Levelmanager;
class RigidbodyFirstPersonController;

// Full health, in points.
inline constexpr float kFullHealth = 1000.0f;
// A fall faster than this (m/s, downwards) counts towards the long-fall loss...
inline constexpr float kFastFallSpeed = 15.0f;
// ...once it has lasted this long (seconds) with nothing under the player.
inline constexpr float kFastFallSeconds = 2.0f;
// Seconds a melee blow keeps the player hit.
inline constexpr float kRealHitSeconds = 0.2f;
// The overlay is invisible above kFullHealth / kLowHealthGain points and opaque at 0.
inline constexpr float kLowHealthGain = 1.1f;
// The death overlay's opacity grows by this much per second.
inline constexpr float kDieFadeRate = 2.0f;
// The bullet shake: magnitude, roughness, fade-in and fade-out seconds.
inline constexpr float kBulletShakeMagnitude = 3.0f;
inline constexpr float kBulletShakeRoughness = 5.0f;
inline constexpr float kBulletShakeFadeIn = 0.0f;
inline constexpr float kBulletShakeFadeOut = 0.5f;

// The full-body states during which the player counts as hit.
inline constexpr std::array<std::string_view, 7> kHurtStates = {
    "Hurt1", "Hurt2", "HurtLeft", "HurtRight", "RollBackWards", "GunHurt", "GunHurt2"};

// The low-health overlay's opacity at that health: 1 - health / 1000 x 1.1, kept in 0..1.
float lowHealthAlpha(float health);

class player_health : public Component {
    VL_COMPONENT(player_health)
  public:
    player_health();

    // The controller on the same object; found before the first frame.
    Ref<RigidbodyFirstPersonController> rbfps;
    // The electric burst of every hit; while it plays the player counts as hit.
    Ref<ParticleSystem> ElectricityParticleEffect;
    Ref<AnimationController> arms;
    // The full-body controller with the hurt states.
    Ref<AnimationController> anim;
    // Hurt sounds for blows that ask for one; one is chosen at random.
    Ref<AudioSource> hitAudio;
    std::vector<AudioClipPtr> gethitsounds;
    // The player counts as hit this frame (copied to the controller's IsHit).
    bool ishit = false;
    // True for kRealHitSeconds after a melee blow.
    bool isRealHit = false;
    // Health has run out; set once.
    bool IsDead = false;
    float health = kFullHealth;
    // The red low-health overlay (only its opacity changes) and the death overlay.
    Ref<UiImage> imageLowHealth;
    Ref<UiImage> imageDie;
    float x_imagedie = 0.0f;
    // A sensor reaching far below the player: something is under it.
    Ref<DetectObstruction> ObjectUnder;
    // The fast-fall countdown, seconds.
    float timer = kFastFallSeconds;
    // Regeneration in points per second, and the pause after a hit before it starts.
    float healpersecond = 5.0f;
    float regentime = 0.2f;
    // The rest of the pause.
    float regen = 0.0f;
    // The level to lose; found in the scene before the first frame when not set.
    Ref<Levelmanager> levelmanager;

    // A melee blow: damage points and the full-body hurt state to play ("Hurt1", ...).
    // Ignored during a dash or a running time stop.
    void ApplyDamage(float damage, std::string_view animname);
    // A melee blow with a hurt sound; the arms play animname too.
    void ApplyDamageSound(float damage, std::string_view animname);
    // A bullet on the player's body. Ignored during a dash only.
    void ApplyDamageBullet(float damage);
    // Clears isRealHit; the target of the delayed call "StopIsRealHit".
    void StopIsRealHit();
    // Adds healpersecond x the frame time to health.
    void heal();

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    // Whether damage may be taken now; refuses bad values with a warning.
    bool takesDamage(float damage, const char* entry) const;
    void meleeBlow(float damage, std::string_view animname, bool withSound);
    void showHit();
    void loseLevel();
    void fastFall(float dt);
    void regenerate(float dt);
    void updateOverlays(float dt);
    bool inHurtState() const;

    bool lostLevel_ = false;
};

}  // namespace vl::game
