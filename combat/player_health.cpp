/*
 * Keeps the player's points, subtracts blows and bullets from them, and turns the result into
 * overlays, animations and a lost level. Both melee entries run through meleeBlow, while bullets
 * have their own path; an accepted hit lowers health and restarts the regeneration pause. Death is
 * not decided there: the next onUpdate finds health at or below 0, sets IsDead and calls
 * loseLevel, which a long fall reaches as well. The hit flag is raised at once by showHit, then
 * worked out anew in every onUpdate.
 */
#include "combat/player_health.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/render/particle_system.h"
#include "engine/services/camera_shaker.h"
#include "engine/ui/ui_graphics.h"
#include "level/levelmanager.h"
#include "movement/detect_obstruction.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
namespace {

constexpr float kBulletCrossFade = 0.1f;
// Both names are also in kHurtStates, which is what lets inHurtState count a bullet's flinch as a
// hit; a state added here needs adding there too.
constexpr std::array<std::string_view, 2> kGunHurtStates = {"GunHurt", "GunHurt2"};

}  // namespace

float lowHealthAlpha(float health) {
    // At 500 points this gives 1 - 0.5 x 1.1 = 0.45. At 950 the raw value is -0.045 and the clamp
    // makes it 0; health below 0 would exceed 1 and is held at 1.
    return std::clamp(1.0f - (health / kFullHealth) * kLowHealthGain, 0.0f, 1.0f);
}

player_health::player_health() {
    bindOperation("StopIsRealHit", [this] { StopIsRealHit(); });
}

// --- Before the first frame ---

void player_health::onStart() {
    if (!rbfps) rbfps = object().getComponent<RigidbodyFirstPersonController>();
    if (!levelmanager) levelmanager = scene().findComponent<Levelmanager>();
    regen = regentime;
    if (!rbfps) log::warning("player health " + object().path() + ": no first-person controller");
    if (!ObjectUnder)
        log::warning("player health " + object().path() +
                     ": no sensor below the player; a long fall never loses the level");
}

// --- Damage ---

bool player_health::takesDamage(float damage, const char* entry) const {
    // NaN needs the isfinite test, since NaN < 0 is false; once in health it would keep the death
    // test false for good. Zero damage is accepted and can still land as a hit.
    if (!std::isfinite(damage) || damage < 0.0f) {
        log::warning(std::string("player health: ") + entry + " refused the damage " +
                     std::to_string(damage) + "; damage is a finite number of points >= 0");
        return false;
    }
    if (IsDead) return false;
    // Without a level manager this test is skipped and damage is still taken.
    if (const Levelmanager* m = levelmanager.get(); m && (m->LevelFinished || m->LevelLost))
        return false;
    return true;
}

void player_health::ApplyDamage(float damage, std::string_view animname) {
    meleeBlow(damage, animname, false);
}

void player_health::ApplyDamageSound(float damage, std::string_view animname) {
    meleeBlow(damage, animname, true);
}

void player_health::meleeBlow(float damage, std::string_view animname, bool withSound) {
    if (!takesDamage(damage, withSound ? "ApplyDamageSound" : "ApplyDamage")) return;
    const RigidbodyFirstPersonController* c = rbfps.get();
    // A dash passes through the blow, and so does a running time stop.
    if (c && (c->IsBlink || c->IsCrash)) return;

    if (withSound && !gethitsounds.empty()) {
        const int pick = sharedRandom().rangeInt(0, static_cast<int>(gethitsounds.size()));
        if (AudioSource* source = hitAudio.get())
            source->playOneShot(gethitsounds[static_cast<std::size_t>(pick)]);
    }
    showHit();

    isRealHit = true;
    // Blows at 0 s and 0.15 s leave one pending call, at 0.35 s. Without the cancel, the first
    // call would clear the flag at 0.2 s.
    cancelInvoke("StopIsRealHit");
    invoke("StopIsRealHit", kRealHitSeconds, [this] { StopIsRealHit(); });

    regen = regentime;
    health -= damage;

    // No flinch while a scripted move has the view (gliding onto a robot, say).
    if (!c || !c->canrotate || animname.empty()) return;
    // The points are already gone by here, so an empty animname or a locked view costs only the
    // flinch.
    if (AnimationController* a = anim.get()) a->play(animname, -1, 0.0f);
    if (withSound)
        if (AnimationController* a = arms.get()) a->play(animname, -1, 0.0f);
}

void player_health::ApplyDamageBullet(float damage) {
    if (!takesDamage(damage, "ApplyDamageBullet")) return;
    // With no controller a dash cannot be checked: the bullet lands, but the flinch below is
    // skipped.
    const RigidbodyFirstPersonController* c = rbfps.get();
    // Only a dash avoids a bullet; the time stop does not.
    if (c && c->IsBlink) return;

    regen = regentime;
    health -= damage;
    shakeCamera(scene(), kBulletShakeMagnitude, kBulletShakeRoughness, kBulletShakeFadeIn,
                kBulletShakeFadeOut);
    showHit();

    if (!c || !c->canrotate) return;
    const std::string_view state = kGunHurtStates[static_cast<std::size_t>(
        sharedRandom().rangeInt(0, static_cast<int>(kGunHurtStates.size())))];
    if (AnimationController* a = anim.get()) a->crossFade(state, kBulletCrossFade, 0, 0.0f);
    if (AnimationController* a = arms.get()) a->crossFade("handsidle", kBulletCrossFade, 0, 0.0f);
}

// A bullet does not set isRealHit, so after the next onUpdate its hit lasts only while the burst
// or a hurt state plays.
void player_health::showHit() {
    if (ParticleSystem* p = ElectricityParticleEffect.get()) {
        p->stop();
        p->play();
    }
    // Hit from now on, whichever component runs first this frame.
    ishit = true;
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->IsHit = true;
}

void player_health::StopIsRealHit() {
    isRealHit = false;
}

void player_health::heal() {
    health += healpersecond * engine().time().deltaTime();
}

void player_health::loseLevel() {
    if (lostLevel_) return;
    // Set before the call, so a path that leads back here during LoseLevel returns at once.
    lostLevel_ = true;
    if (Levelmanager* m = levelmanager.get()) m->LoseLevel();
}

// --- Each frame ---

void player_health::onUpdate() {
    const float dt = engine().time().deltaTime();
    fastFall(dt);
    // Health at or below 0 is left alone by this step, so a killing blow cannot be healed away
    // before the death test below.
    regenerate(dt);
    if (health <= 0.0f && !IsDead) {
        IsDead = true;
        loseLevel();
    }
    updateOverlays(dt);

    const ParticleSystem* burst = ElectricityParticleEffect.get();
    ishit = (burst && burst->isPlaying()) || inHurtState() || isRealHit;
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->IsHit = ishit;
}

void player_health::fastFall(float dt) {
    const RigidbodyFirstPersonController* c = rbfps.get();
    if (!c) return;
    if (c->relativeMovementUpdate.y < -kFastFallSpeed) {
        // The countdown goes on while the sensor sees something; if that clears after 2.5 s of
        // falling, the level is lost in that frame. A single slower frame restores the full 2 s.
        timer -= dt;
        const DetectObstruction* under = ObjectUnder.get();
        if (timer < 0.0f && under && !under->Obstruction) loseLevel();
    } else {
        timer = kFastFallSeconds;
    }
}

void player_health::regenerate(float dt) {
    // The negated comparison also returns when health is NaN.
    if (IsDead || health <= 0.0f || !(health < kFullHealth)) return;
    regen -= dt;
    // The last step may carry health a fraction of a point past full.
    if (regen <= 0.0f) health += healpersecond * dt;
}

void player_health::updateOverlays(float dt) {
    if (UiImage* image = imageLowHealth.get()) image->color.a = lowHealthAlpha(health);
    if (!IsDead) return;
    // At 2 per second the overlay is opaque after 0.5 s; the min holds it there.
    x_imagedie = std::min(x_imagedie + kDieFadeRate * dt, 1.0f);
    if (UiImage* image = imageDie.get()) image->color = Color{0.0f, 0.0f, 0.0f, x_imagedie};
}

bool player_health::inHurtState() const {
    const AnimationController* a = anim.get();
    if (!a) return false;
    // Only layer 0 of the full-body controller is read, the layer the bullet's crossfade uses; the
    // arms' states have no say.
    const StateInfo s = a->currentState(0);
    for (std::string_view name : kHurtStates)
        if (s.is(name)) return true;
    return false;
}

void player_health::reportFields(FieldWriter& out) const {
    out.field("health", health);
    out.field("ishit", ishit);
    out.field("isRealHit", isRealHit);
    out.field("IsDead", IsDead);
    out.field("regen", regen);
    out.field("timer", timer);
    out.field("x_imagedie", x_imagedie);
    out.field("lowHealthAlpha", lowHealthAlpha(health));
}

}  // namespace vl::game
