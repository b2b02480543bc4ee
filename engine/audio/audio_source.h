// Audio sources: the component that plays clips from a scene object.
//
// A source has one main sound (play(), which restarts it) and any number of overlapping
// one-shots (playOneShot()); volume, pitch, group, pause and stop apply to all of them. The
// pitch is the playback rate (2 plays twice as fast and an octave up). A source with a
// spatial blend above 0 is placed in space: it fades with distance from the listener and pans
// to the side it is on. Disabling or destroying a source, or deactivating its object, stops
// its sounds. While the engine's world is paused the sounds of sources on objects that do not
// run through the pause are held where they are (they still count as playing) and go on when
// the world does.
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/component.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

class AudioSystem;

struct StereoGains {
    float left = 1.0f;
    float right = 1.0f;
};

// Gains of a sound at sourcePosition heard by a listener at listenerPosition turned by
// listenerRotation. Full volume up to minDistance, falling linearly to silence at maxDistance
// (metres); panned by the direction in the listener's horizontal plane, fully to one side at
// 90°. spatialBlend 0 gives (1, 1), 1 the placed gains, values between a mix of the two.
StereoGains spatialGains(const Vec3& sourcePosition, const Vec3& listenerPosition,
                         const Quat& listenerRotation, float spatialBlend, float minDistance,
                         float maxDistance);

class AudioSource : public Component {
    VL_COMPONENT(AudioSource)

  public:
    AudioSource() = default;
    ~AudioSource() override;

    // --- Settings (take effect at once on what is playing, except the clip) ---
    const AudioClipPtr& clip() const { return clip_; }
    // The clip play() plays; a clip already playing carries on until stopped.
    void setClip(AudioClipPtr clip) { clip_ = std::move(clip); }
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    float volume() const { return volume_; }
    // 0..1, clamped; NaN is refused with a warning.
    void setVolume(float volume);
    float pitch() const { return pitch_; }
    // Playback rate 0..Mixer::kMaxPitch, clamped (0 holds the sound silently where it is);
    // NaN is refused with a warning.
    void setPitch(float pitch);
    // The output group; null means Master. Groups live as long as the audio system.
    AudioGroup* group() const { return group_; }
    void setGroup(AudioGroup* group);
    // Plays the clip whenever the source becomes enabled on an active object, the first time
    // included.
    bool playOnCreate() const { return playOnCreate_; }
    void setPlayOnCreate(bool play) { playOnCreate_ = play; }
    // 0: heard the same everywhere; 1: fully placed at the object's position.
    float spatialBlend() const { return spatialBlend_; }
    void setSpatialBlend(float blend);
    float minDistance() const { return minDistance_; }
    float maxDistance() const { return maxDistance_; }
    // Metres; min ≥ 0 and max > min, else refused with a warning.
    void setDistances(float minDistance, float maxDistance);

    // --- Playing ---
    // Starts the clip from its beginning (restarting it if it plays) and unpauses the source.
    // Logs a warning and does nothing without a clip or while disabled or inactive.
    void play();
    // Plays clip once over whatever plays, at volume × volumeScale (0..Mixer::kMaxVolumeScale).
    void playOneShot(const AudioClipPtr& clip, float volumeScale = 1.0f);
    // Stops the main sound and every one-shot.
    void stop();
    void pause();
    void unpause();
    // Something of this source is sounding: false when stopped, finished or paused.
    bool isPlaying() const;
    bool isPaused() const;
    // Seconds into the main sound's clip; 0 when it is not playing.
    float time() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void reportFields(FieldWriter& out) const override;

  private:
    friend class AudioSystem;
    bool canPlay(const AudioClipPtr& clip, const char* what);
    bool ensureChannel();
    void updatePan();
    void release();
    // The audio system is going away.
    void detach();

    AudioClipPtr clip_;
    bool loop_ = false;
    bool playOnCreate_ = false;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    AudioGroup* group_ = nullptr;
    float spatialBlend_ = 0.0f;
    float minDistance_ = 1.0f;
    float maxDistance_ = 50.0f;

    AudioSystem* system_ = nullptr;
    ChannelId channel_;
    VoiceId main_;
    bool paused_ = false;
    bool heldByWorldPause_ = false;
    bool warnedNoSystem_ = false;
};

// Marks the object 3D sound is heard from (put it on the camera). The last one enabled wins.
class AudioListener : public Component {
    VL_COMPONENT(AudioListener)

  public:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace vl
