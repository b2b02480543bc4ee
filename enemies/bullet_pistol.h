// The robot bullet, on the root of every bullet template, handed out by the pool.
//
// It flies with the velocity the pool gives it and points back along its path, so the
// glowing trail below it ("ElectricityParticleEffect": a streak and its sparks) stretches out
// behind it to full length over a third of a second. While its time body says time is
// stopped it hangs still (body kinematic, collider off, sparks paused, lifetime on hold); when
// time runs again it flies on with its old velocity and a full lifetime. After timetodestroy
// seconds, or at its first contact, it goes back to its pool (deactivates):
//   - the player's shield ("Shield") takes a tenth of its damage from the stamina, and a
//     spark shows where it struck (PlayerAttack::UseUpShield), even while time is stopped;
//   - otherwise nothing while time is stopped;
//   - the player's bullet-hit collider ("BulletCollision") costs the player its damage
//     (player_health::ApplyDamageBullet) while the first-person controller is enabled;
//   - anything else (walls, robots, the floor) only takes it back.
// The body sweeps (continuous collision), so a bullet at 60 m/s does not pass through a thin
// wall or the player in one physics step.
#pragma once

#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"

namespace vl {
class MeshRenderer;
class AudioSource;
class Collider;
class ParticleSystem;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class BulletSounds;
class PlayerAttack;
class RigidbodyFirstPersonController;
class TimeBody;
class player_health;

inline constexpr const char* kShieldTag = "Shield";
inline constexpr const char* kBulletCollisionTag = "BulletCollision";
inline constexpr const char* kWallTag = "Wall";
// The trail's growth per second: full length after a third of a second.
inline constexpr float kTrailGrowthRate = 3.0f;
// The trail's width scale.
inline constexpr float kTrailWidth = 0.2f;

class bullet_pistol : public Component {
    VL_COMPONENT(bullet_pistol)
  public:
    bullet_pistol();

    Ref<PhysicsBody> rb;
    Ref<SceneObject> ElectricityParticleEffectTransform;
    Ref<ParticleSystem> ElectricityParticleEffect;
    // The trail is growing.
    bool ParticleEffectEnable = false;
    // Trail growth, 0 to 1 and beyond.
    float t = 0.0f;
    Ref<Collider> col;
    float damage = 20.0f;
    // Lifetime, seconds of scaled time.
    float timetodestroy = 5.0f;
    Ref<RigidbodyFirstPersonController> rbfps;
    Ref<player_health> playerhealth;
    Ref<TimeBody> timebody;
    // Frozen by a time stop.
    bool once_Time = false;
    // The velocity saved at the freeze.
    Vec3 velocity;
    // The level's bullet sounds; found on creation.
    Ref<BulletSounds> sounds;

    // Back to the pool (deactivates the bullet); the target of the delayed call "Destroy".
    void Destroy();
    // Restarts the trail's growth.
    void ParticleEffectScale();

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onUpdate() override;
    void onContactEnter(const Contact& contact) override;
    void reportFields(FieldWriter& out) const override;

  private:
    void findPlayer();
    void freeze();
    void thaw();
    // The player's attack controller, for the shield.
    PlayerAttack* playerAttack();
    void whizzPast();
    void showLooks(bool show);

    Ref<PlayerAttack> attack_;
    Ref<SceneObject> ear_;
    bool whizzed_ = false;
    // The bullet's meshes (its body and its trail), hidden close to the player's eye.
    std::vector<Ref<MeshRenderer>> looks_;
    bool shown_ = true;
};

// The sounds of the level's bullets: a bullet goes back to its pool at its first contact, so
// it cannot play them itself. A small ring of placed sources plays them where the bullets
// struck or passed; a hit on the player is heard as it is, not placed.
class BulletSounds : public Component {
    VL_COMPONENT(BulletSounds)
  public:
    enum class Kind { Wall, Player, Shield, Whizz };

    AudioClipPtr wallHit, playerHit, shieldHit, whizz;
    // The placed sources, used in turn.
    std::vector<Ref<AudioSource>> placed;
    // The source of hits on the player.
    Ref<AudioSource> near;

    void Play(Kind kind, const Vec3& position);
    // Sounds started, per kind, for reports and tests.
    int played(Kind kind) const { return counts_[static_cast<int>(kind)]; }

    void reportFields(FieldWriter& out) const override;

  private:
    std::size_t next_ = 0;
    int counts_[4] = {};
};

}  // namespace vl::game
