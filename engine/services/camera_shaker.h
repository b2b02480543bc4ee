// Camera shake: short or sustained wobbles of the camera rig, for landings, hits, slides,
// ladders and zipline rides.
//
// The shaker sits on the node to shake (the camera's parent, so that code steering the
// camera itself never meets the shake). Each running shake is smooth noise whose speed is
// its roughness (about that many wobbles per second) and whose size is its magnitude,
// scaled by a fade envelope: it fades in over its fade-in time, a one-off shake then fades
// out at once over its fade-out time, a sustained one holds until told to fade out. A
// faded-out shake is removed.
//
// After the per-frame updates the sum of all shakes is laid over the node's rest pose:
// position offset = noise * positionInfluence (metres per unit of magnitude), rotation
// offset = noise * rotationInfluence (degrees per unit of magnitude, Euler X, Y, Z, turned
// in the node's own frame). Code that moves the node meanwhile is respected: before the new
// offset goes on, the one laid on last frame is taken off whatever pose the node now has.
// With nothing shaking the node is back exactly at its rest pose.
//
// The game finds "the" shaker through CameraShaker::instance() or shakeCamera(); with no
// shaker in the scene a shake request does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

class CameraShaker;
class Scene;

// A weak handle on one running shake. Reads as inactive once the shake has faded out and
// been removed, or when its shaker is gone; its operations then do nothing.
class ShakeHandle {
  public:
    ShakeHandle() = default;

    bool active() const;
    // The envelope, 0..1 (0 when inactive).
    float fade() const;
    // Fades the shake out over seconds (0: removed at the next update) from where it is.
    void startFadeOut(float seconds) const;
    // Fades back in over seconds from where it is, then holds (the shake becomes sustained).
    void startFadeIn(float seconds) const;

  private:
    friend class CameraShaker;
    ShakeHandle(CameraShaker& shaker, std::uint64_t id);

    Ref<CameraShaker> shaker_;
    std::uint64_t id_ = 0;
};

class CameraShaker : public Component {
    VL_COMPONENT(CameraShaker)

  public:
    static constexpr Vec3 kDefaultPositionInfluence{0.15f, 0.15f, 0.15f};
    static constexpr Vec3 kDefaultRotationInfluence{1.0f, 1.0f, 1.0f};

    CameraShaker();

    // The scene's shared shaker: the first enabled one on an active object. Remembered
    // between calls and looked up again once it is destroyed or switched off. Null if none.
    static CameraShaker* instance(Scene& scene);

    // A one-off shake. magnitude: strength (a landing uses 2 to 4; negative values shake
    // just as hard). roughness: wobbles per second (1 slow sway .. 10 violent jitter).
    // fadeInTime, fadeOutTime: seconds, 0 for instant. Non-finite values or negative
    // roughness or times are refused with a log line and give an inactive handle.
    ShakeHandle shakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                          const Vec3& positionInfluence = kDefaultPositionInfluence,
                          const Vec3& rotationInfluence = kDefaultRotationInfluence);
    // A shake that holds at full strength after fading in, until its handle's
    // startFadeOut() (or stopAll()).
    ShakeHandle startShake(float magnitude, float roughness, float fadeInTime,
                           const Vec3& positionInfluence = kDefaultPositionInfluence,
                           const Vec3& rotationInfluence = kDefaultRotationInfluence);
    // Fades every running shake out over seconds.
    void stopAll(float fadeOutTime);

    std::size_t shakeCount() const { return shakes_.size(); }
    // The offsets laid on this frame (zero when nothing shakes): metres and Euler degrees.
    const Vec3& positionOffset() const { return positionOffset_; }
    const Vec3& rotationOffset() const { return rotationOffset_; }

    // Shakes count scaled time unless this is set (then they go on through a pause).
    bool useUnscaledTime() const { return useUnscaledTime_; }
    void setUseUnscaledTime(bool unscaled) { useUnscaledTime_ = unscaled; }

    void onEnable() override;
    // Puts the node back at its rest pose and drops every shake.
    void onDisable() override;
    void onDestroy() override;
    void onLateUpdate() override;
    // shakeCount, useUnscaledTime, positionOffset, rotationOffset.
    void reportFields(FieldWriter& out) const override;

  private:
    friend class ShakeHandle;

    enum class Phase { FadingIn, Holding, FadingOut };

    struct Shake {
        std::uint64_t id;
        float magnitude;
        float roughness;
        Vec3 positionInfluence;
        Vec3 rotationInfluence;
        float fadeInTime;
        float fadeOutTime;
        float fade;
        Phase phase;
        bool once;      // fades out as soon as it has faded in
        bool finished;  // faded out: removed at the end of the update
        float tick;     // noise time: seconds * roughness
        // Where each axis reads the noise plane, so that axes and shakes differ.
        float phaseOffset[3];
        float row[3];
    };

    ShakeHandle add(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                    bool once, const Vec3& positionInfluence, const Vec3& rotationInfluence);
    Shake* findShake(std::uint64_t id);
    const Shake* findShake(std::uint64_t id) const;
    // Advances the envelope by dt seconds; returns false once faded out.
    static bool advance(Shake& s, float dt);
    // Works out the node's rest pose, allowing for code that moved it since last frame.
    void updateRestPose();
    void restoreRestPose();

    std::vector<Shake> shakes_;
    std::uint64_t nextId_ = 1;
    bool useUnscaledTime_ = false;

    // The rest pose and what was laid on it last frame.
    bool offsetApplied_ = false;
    Vec3 restPosition_;
    Quat restRotation_;
    Vec3 appliedPosition_;
    Quat appliedRotation_;
    Vec3 positionOffset_;
    Vec3 rotationOffset_;
    Quat rotationOffsetQuat_;
};

// Shakes the scene's shared camera shaker once (see CameraShaker::shakeOnce). Does nothing
// and returns an inactive handle when the scene has no enabled shaker.
ShakeHandle shakeCamera(Scene& scene, float magnitude, float roughness, float fadeInTime,
                        float fadeOutTime,
                        const Vec3& positionInfluence = CameraShaker::kDefaultPositionInfluence,
                        const Vec3& rotationInfluence = CameraShaker::kDefaultRotationInfluence);

}  // namespace vl
