/*
 * Adds up fading noise shakes and lays the sum over the node's local pose, while remembering the
 * rest pose underneath. Requests are checked and appended to a list; the late update advances
 * their fades, samples the noise, drops the finished ones and writes rest pose plus offset.
 * Handles name a shake by id and look it up on each call, so one whose shake has ended does
 * nothing. The pose last written is kept as well, which is how moves made by other code are told
 * from the shaker's own. Disabling or destroying the shaker puts the rest pose back.
 */
#include "engine/services/camera_shaker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/services/noise.h"

namespace vl {
namespace {

// The shared shaker last found, and the frame of a lookup that found none (so that shake
// requests in a scene without a shaker do not search the scene again and again).
struct InstanceCache {
    const Scene* scene = nullptr;
    Ref<CameraShaker> shaker;
    const Scene* missScene = nullptr;
    // A frame number no run reaches, so an unused cache cannot look like a remembered miss.
    std::uint64_t missFrame = std::numeric_limits<std::uint64_t>::max();
};

// One cache serves the whole process, so lookups that alternate between two scenes search again at
// each change.
InstanceCache& instanceCache() {
    static InstanceCache cache;
    return cache;
}

bool finite(const Vec3& v) {
    return v.isFinite();
}

std::string refusal(std::string_view what, float value) {
    return "CameraShaker: shake refused, " + std::string(what) + " is " + std::to_string(value);
}

}  // namespace

// --- ShakeHandle ---

ShakeHandle::ShakeHandle(CameraShaker& shaker, std::uint64_t id) : shaker_(&shaker), id_(id) {}

bool ShakeHandle::active() const {
    const CameraShaker* s = shaker_.get();
    return s && s->findShake(id_) != nullptr;
}

// A shake that is gone and one about to fade in both read 0; active() tells them apart.
float ShakeHandle::fade() const {
    const CameraShaker* s = shaker_.get();
    const CameraShaker::Shake* shake = s ? s->findShake(id_) : nullptr;
    return shake ? shake->fade : 0.0f;
}

// The fade runs on from its present strength, and the time given is that of a fall from full
// strength: at 0.5, a 2 s fade-out ends after 1 s. Negative or non-finite times count as 0, which
// ends the shake at the next update.
void ShakeHandle::startFadeOut(float seconds) const {
    CameraShaker* s = shaker_.get();
    CameraShaker::Shake* shake = s ? s->findShake(id_) : nullptr;
    if (!shake) return;
    shake->fadeOutTime = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    shake->phase = CameraShaker::Phase::FadingOut;
}

// Climbs from the present strength, so it can also bring back a shake that is fading out.
void ShakeHandle::startFadeIn(float seconds) const {
    CameraShaker* s = shaker_.get();
    CameraShaker::Shake* shake = s ? s->findShake(id_) : nullptr;
    if (!shake) return;
    shake->fadeInTime = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    // From now on the shake holds at full strength until a fade-out is asked for, even if it came
    // from shakeOnce.
    shake->once = false;
    if (shake->fadeInTime <= 0.0f) {
        shake->fade = 1.0f;
        shake->phase = CameraShaker::Phase::Holding;
    } else {
        shake->phase = CameraShaker::Phase::FadingIn;
    }
}

// --- CameraShaker ---

CameraShaker::CameraShaker() {
    // A slide or a zipline ride adds a shake every frame, each living about half a second.
    shakes_.reserve(64);
}

CameraShaker* CameraShaker::instance(Scene& scene) {
    InstanceCache& cache = instanceCache();
    // The cached shaker may have been disabled since it was found, so its state is checked on each
    // lookup.
    if (CameraShaker* s = cache.shaker.get(); s && cache.scene == &scene && s->isActiveAndEnabled())
        return s;
    const std::uint64_t frame = scene.engine().time().frameCount();
    // A miss counts for this scene and this frame; onEnable forgets it sooner.
    if (cache.missScene == &scene && cache.missFrame == frame) return nullptr;
    for (SceneObject* o : scene.objects()) {
        if (!o->activeInHierarchy() || o->destroyed()) continue;
        for (const auto& c : o->components()) {
            // The first active shaker in object order wins; the cast also accepts derived classes.
            auto* s = dynamic_cast<CameraShaker*>(c.get());
            if (s && s->isActiveAndEnabled()) {
                cache.scene = &scene;
                cache.shaker = Ref<CameraShaker>(s);
                return s;
            }
        }
    }
    cache.missScene = &scene;
    cache.missFrame = frame;
    return nullptr;
}

ShakeHandle CameraShaker::shakeOnce(float magnitude, float roughness, float fadeInTime,
                                    float fadeOutTime, const Vec3& positionInfluence,
                                    const Vec3& rotationInfluence) {
    return add(magnitude, roughness, fadeInTime, fadeOutTime, true, positionInfluence,
               rotationInfluence);
}

ShakeHandle CameraShaker::startShake(float magnitude, float roughness, float fadeInTime,
                                     const Vec3& positionInfluence, const Vec3& rotationInfluence) {
    // The zero fade-out time is a placeholder: the shake holds until startFadeOut sets a real one.
    return add(magnitude, roughness, fadeInTime, 0.0f, false, positionInfluence, rotationInfluence);
}

void CameraShaker::stopAll(float fadeOutTime) {
    // startFadeOut changes shakes in place and removes none, so the loop stays valid. Shakes
    // already fading out take the new time too.
    for (const Shake& s : shakes_) ShakeHandle(*this, s.id).startFadeOut(fadeOutTime);
}

// Refuses bad numbers with a warning and an empty handle, since one NaN would spread through the
// summed offset into the node's pose. A negative magnitude is accepted and mirrors the motion.
ShakeHandle CameraShaker::add(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                              bool once, const Vec3& positionInfluence,
                              const Vec3& rotationInfluence) {
    const char* bad = nullptr;
    float badValue = 0.0f;
    if (!std::isfinite(magnitude)) {
        bad = "magnitude", badValue = magnitude;
    } else if (!(roughness >= 0.0f) || !std::isfinite(roughness)) {
        bad = "roughness", badValue = roughness;
    } else if (!(fadeInTime >= 0.0f) || !std::isfinite(fadeInTime)) {
        bad = "fade-in time", badValue = fadeInTime;
    } else if (!(fadeOutTime >= 0.0f) || !std::isfinite(fadeOutTime)) {
        bad = "fade-out time", badValue = fadeOutTime;
    }
    if (bad) {
        log::warning(refusal(bad, badValue));
        return {};
    }
    if (!finite(positionInfluence) || !finite(rotationInfluence)) {
        log::warning("CameraShaker: shake refused, an influence vector is not finite");
        return {};
    }

    Shake s{};
    // Handles carry this id and not a position, because erasing finished shakes shifts the others.
    s.id = nextId_++;
    s.magnitude = magnitude;
    s.roughness = roughness;
    s.positionInfluence = positionInfluence;
    s.rotationInfluence = rotationInfluence;
    s.fadeInTime = fadeInTime;
    s.fadeOutTime = fadeOutTime;
    s.once = once;
    s.finished = false;
    // Without a fade-in the shake starts at full strength, and a one-time shake starts its
    // fade-out at once.
    if (fadeInTime > 0.0f) {
        s.fade = 0.0f;
        s.phase = Phase::FadingIn;
    } else {
        s.fade = 1.0f;
        s.phase = once ? Phase::FadingOut : Phase::Holding;
    }
    s.tick = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Each shake and axis reads its own stretch of the noise plane, on a row halfway
        // between lattice lines so that the curve has no forced zeros.
        const std::uint32_t h =
            noise::hash(static_cast<std::uint32_t>(s.id), static_cast<std::uint32_t>(axis));
        // The low 16 bits map to an offset from 0 up to just under 256, so 0x8000 gives 128.
        // Hashing the id and axis keeps the motion repeatable and draws nothing from a random
        // generator.
        s.phaseOffset[axis] = static_cast<float>(h & 0xFFFFU) * (256.0f / 65536.0f);
        s.row[axis] = static_cast<float>((h >> 16) & 0xFFU) + 0.5f;
    }
    shakes_.push_back(s);
    return ShakeHandle(*this, s.id);
}

// The pointer is good until shakes_ next grows or shrinks, so callers use it at once and do not
// store it.
CameraShaker::Shake* CameraShaker::findShake(std::uint64_t id) {
    for (Shake& s : shakes_)
        if (s.id == id) return &s;
    return nullptr;
}

const CameraShaker::Shake* CameraShaker::findShake(std::uint64_t id) const {
    for (const Shake& s : shakes_)
        if (s.id == id) return &s;
    return nullptr;
}

// Moves one shake's fade on by dt and returns false once it has ended. With a fade-in of 0.1 s, a
// fade-out of 0.5 s and a first step of 0.15 s, the fade reaches 1 with 0.05 s left over, which
// lowers it to 0.9 in the same call.
bool CameraShaker::advance(Shake& s, float dt) {
    float remaining = dt;
    if (s.phase == Phase::FadingIn) {
        s.fade += s.fadeInTime > 0.0f ? remaining / s.fadeInTime : 1.0f;
        remaining = 0.0f;
        if (s.fade >= 1.0f) {
            // Time left over after reaching full strength goes on into the fade-out, so the
            // envelope does not depend on the frame rate.
            remaining = (s.fade - 1.0f) * s.fadeInTime;
            s.fade = 1.0f;
            s.phase = s.once ? Phase::FadingOut : Phase::Holding;
        }
    }
    // The second test lets an instant fade-out finish even when no time is left in this step. With
    // both fades at 0, a one-time shake ends in its first update without being seen.
    if (s.phase == Phase::FadingOut && (remaining > 0.0f || s.fadeOutTime <= 0.0f)) {
        s.fade -= s.fadeOutTime > 0.0f ? remaining / s.fadeOutTime : 1.0f;
        if (s.fade <= 0.0f) {
            s.fade = 0.0f;
            s.finished = true;
            return false;
        }
    }
    return true;
}

void CameraShaker::onEnable() {
    // A new shaker may now answer lookups that found none this frame.
    InstanceCache& cache = instanceCache();
    cache.missScene = nullptr;
}

void CameraShaker::onDisable() {
    if (offsetApplied_) restoreRestPose();
    // Handles to these shakes turn inactive, and enabling the shaker again starts with none.
    shakes_.clear();
}

void CameraShaker::onDestroy() {
    // If onDisable has already run, the flag is clear and the pose is left alone.
    if (offsetApplied_) restoreRestPose();
    shakes_.clear();
}

// With an offset of 0.2 on a rest position of 10, the node was left at 10.2; if it is now at 11.2,
// the new rest position is 11. Position and rotation are compared separately, so moving one leaves
// the other's rest value as it was.
void CameraShaker::updateRestPose() {
    SceneObject& node = object();
    if (!offsetApplied_) {
        restPosition_ = node.localPosition();
        restRotation_ = node.localRotation();
        return;
    }
    // Someone else moved the node since last frame: what they left includes last frame's
    // offset, so take that off to find the pose they meant.
    if (node.localPosition() != appliedPosition_)
        restPosition_ = node.localPosition() - positionOffset_;
    // The offset was multiplied on from the right, so its inverse must go on the right too.
    if (node.localRotation() != appliedRotation_)
        restRotation_ = (node.localRotation() * rotationOffsetQuat_.inverse()).normalized();
}

void CameraShaker::restoreRestPose() {
    // Needs last frame's offsets, so they are cleared after this call.
    updateRestPose();
    SceneObject& node = object();
    node.setLocalPosition(restPosition_);
    node.setLocalRotation(restRotation_);
    offsetApplied_ = false;
    positionOffset_ = Vec3::zero();
    rotationOffset_ = Vec3::zero();
    rotationOffsetQuat_ = Quat::identity();
}

void CameraShaker::onLateUpdate() {
    if (shakes_.empty()) {
        if (offsetApplied_) restoreRestPose();
        return;
    }
    const Time& time = engine().time();
    const float dt = useUnscaledTime_ ? time.unscaledDeltaTime() : time.deltaTime();

    // Must run before the new pose is written, while the node still shows what other code did to
    // it.
    updateRestPose();

    Vec3 position;
    Vec3 rotation;
    for (Shake& s : shakes_) {
        // Ended shakes add nothing and are erased after the loop, which keeps the iteration valid.
        if (!advance(s, dt)) continue;
        // Roughness sets how fast the shake moves along its noise curve; at 0 it stays on one
        // sample. The same three samples drive position and rotation.
        s.tick += dt * s.roughness;
        const float strength = s.magnitude * s.fade;
        const Vec3 amount(noise::perlin2(s.tick + s.phaseOffset[0], s.row[0]) * strength,
                          noise::perlin2(s.tick + s.phaseOffset[1], s.row[1]) * strength,
                          noise::perlin2(s.tick + s.phaseOffset[2], s.row[2]) * strength);
        position += Vec3::scale(amount, s.positionInfluence);
        rotation += Vec3::scale(amount, s.rotationInfluence);
    }
    shakes_.erase(
        std::remove_if(shakes_.begin(), shakes_.end(), [](const Shake& s) { return s.finished; }),
        shakes_.end());
    // The last shake ended in this update, so the node goes back to rest now and not a frame
    // later.
    if (shakes_.empty()) {
        restoreRestPose();
        return;
    }

    SceneObject& node = object();
    positionOffset_ = position;
    rotationOffset_ = rotation;
    rotationOffsetQuat_ = Quat::fromEuler(rotation);
    // Built from the rest pose and not from the current one, so offsets do not pile up from frame
    // to frame.
    node.setLocalPosition(restPosition_ + position);
    node.setLocalRotation(restRotation_ * rotationOffsetQuat_);
    // Read back what the node stored (it normalises rotations) to spot outside changes.
    appliedPosition_ = node.localPosition();
    appliedRotation_ = node.localRotation();
    offsetApplied_ = true;
}

void CameraShaker::reportFields(FieldWriter& out) const {
    out.field("shakeCount", static_cast<std::int64_t>(shakes_.size()));
    out.field("useUnscaledTime", useUnscaledTime_);
    out.field("positionOffset", positionOffset_);
    out.field("rotationOffset", rotationOffset_);
}

ShakeHandle shakeCamera(Scene& scene, float magnitude, float roughness, float fadeInTime,
                        float fadeOutTime, const Vec3& positionInfluence,
                        const Vec3& rotationInfluence) {
    CameraShaker* shaker = CameraShaker::instance(scene);
    // In a scene without an active shaker the request is dropped, and the caller gets an empty
    // handle.
    if (!shaker) return {};
    return shaker->shakeOnce(magnitude, roughness, fadeInTime, fadeOutTime, positionInfluence,
                             rotationInfluence);
}

}  // namespace vl
