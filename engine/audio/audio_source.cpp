/*
 * Turns a source's settings and play calls into calls on one mixer channel. A source starts
 * unlinked: its setters just store values until the first accepted play finds the audio system,
 * registers the source and opens the channel, which then receives everything stored so far. The
 * system calls back each frame to place sources with a spatial blend, and holds channels during a
 * world pause. Releasing or detaching cuts the link but keeps the settings, so a later play can
 * link up again.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace vl {

StereoGains spatialGains(const Vec3& sourcePosition, const Vec3& listenerPosition,
                         const Quat& listenerRotation, float spatialBlend, float minDistance,
                         float maxDistance) {
    const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
    // The negated test also sends a NaN blend here, giving gains (1, 1).
    if (!(blend > 0.0f)) return {};
    const Vec3 offset = sourcePosition - listenerPosition;
    const float distance = offset.length();

    // Linear fall-off between the two distances.
    float attenuation = 1.0f;
    // Testing the far limit first means the division runs only for min < distance < max, so its
    // divisor is above 0. With 1..50, a distance of 25.5 gives 1 - 24.5 / 49 = 0.5.
    if (distance >= maxDistance)
        attenuation = 0.0f;
    else if (distance > minDistance)
        attenuation = 1.0f - (distance - minDistance) / (maxDistance - minDistance);

    // Pan by the side the sound is on, in the listener's horizontal plane.
    const Vec3 local = listenerRotation.inverse() * offset;
    const float flat = std::sqrt(local.x * local.x + local.z * local.z);
    // A sound at the listener or straight above has no usable direction; it stays centred instead
    // of dividing by about 0.
    const float pan = flat > 1e-4f ? std::clamp(local.x / flat, -1.0f, 1.0f) : 0.0f;
    // Only the far side is lowered: pan 0.5 gives left 0.5 and right 1, times the attenuation.
    const float left = attenuation * std::min(1.0f, 1.0f - pan);
    const float right = attenuation * std::min(1.0f, 1.0f + pan);
    // Blend 0.5 beyond maxDistance gives 1 + (0 - 1) * 0.5 = 0.5, so a partly blended source stays
    // audible at any distance.
    return {1.0f + (left - 1.0f) * blend, 1.0f + (right - 1.0f) * blend};
}

// Does nothing further when onDestroy() or the system's own destructor has already cleared
// system_.
AudioSource::~AudioSource() {
    release();
}

// --- Settings ---

void AudioSource::setLoop(bool loop) {
    // Reaches the main voice only; one-shots stay unlooped. The mixer ignores main_ once that
    // voice has ended.
    loop_ = loop;
    if (system_) system_->mixer().setLoop(main_, loop);
}

void AudioSource::setVolume(float volume) {
    // NaN has to be caught before the clamp, whose comparisons would let it through.
    if (std::isnan(volume)) {
        log::warning("AudioSource on '" + object().name() + "': volume NaN ignored");
        return;
    }
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (system_) system_->mixer().setChannelVolume(channel_, volume_);
}

void AudioSource::setPitch(float pitch) {
    if (std::isnan(pitch)) {
        log::warning("AudioSource on '" + object().name() + "': pitch NaN ignored");
        return;
    }
    pitch_ = std::clamp(pitch, 0.0f, Mixer::kMaxPitch);
    if (system_) system_->mixer().setChannelPitch(channel_, pitch_);
}

void AudioSource::setGroup(AudioGroup* group) {
    group_ = group;
    if (system_) system_->mixer().setChannelGroup(channel_, group_);
}

void AudioSource::setSpatialBlend(float blend) {
    if (std::isnan(blend)) {
        log::warning("AudioSource on '" + object().name() + "': spatial blend NaN ignored");
        return;
    }
    spatialBlend_ = std::clamp(blend, 0.0f, 1.0f);
    // Needed at blend 0 too: the per-frame update skips such sources, so this call is what puts
    // the gains back to (1, 1).
    updatePan();
}

void AudioSource::setDistances(float minDistance, float maxDistance) {
    // The negated comparisons refuse NaN as well, and max > min keeps the divisor in
    // spatialGains() above 0.
    if (!(minDistance >= 0.0f) || !(maxDistance > minDistance) || !std::isfinite(maxDistance)) {
        log::warning("AudioSource on '" + object().name() + "': distances " +
                     std::to_string(minDistance) + ".." + std::to_string(maxDistance) +
                     " refused; need 0 <= min < max");
        return;
    }
    minDistance_ = minDistance;
    maxDistance_ = maxDistance;
    updatePan();
}

// --- Playing ---

bool AudioSource::canPlay(const AudioClipPtr& clip, const char* what) {
    if (!clip) {
        log::warning("AudioSource on '" + object().name() + "': " + what + " without a clip");
        return false;
    }
    if (!isActiveAndEnabled()) {
        log::warning("AudioSource on '" + object().name() + "': cannot " + what +
                     " while disabled or inactive");
        return false;
    }
    // Comes last because it has side effects: a refused play neither registers the source nor
    // takes a channel.
    return ensureChannel();
}

bool AudioSource::ensureChannel() {
    if (!system_) {
        system_ = engine().system<AudioSystem>();
        if (!system_) {
            if (!warnedNoSystem_)
                log::warning("AudioSource on '" + object().name() +
                             "': the engine has no AudioSystem; nothing plays");
            // Limits the warning to one per source, while the lookup is repeated at every play.
            warnedNoSystem_ = true;
            return false;
        }
        system_->registerSource(*this);
    }
    if (channel_) return true;
    Mixer& m = system_->mixer();
    channel_ = m.openChannel();
    if (!channel_) return false;
    // A newly opened channel has default settings, so everything set earlier is pushed here.
    m.setChannelVolume(channel_, volume_);
    m.setChannelPitch(channel_, pitch_);
    m.setChannelGroup(channel_, group_);
    updatePan();
    return true;
}

// Without a listener, sounds are heard from the origin, unrotated.
void AudioSource::updatePan() {
    if (!system_ || !channel_) return;
    StereoGains g;
    if (spatialBlend_ > 0.0f) {
        const SceneObject* listener = system_->listener();
        g = spatialGains(object().position(), listener ? listener->position() : Vec3::zero(),
                         listener ? listener->rotation() : Quat::identity(), spatialBlend_,
                         minDistance_, maxDistance_);
    }
    system_->mixer().setChannelPan(channel_, g.left, g.right);
}

void AudioSource::play() {
    if (!canPlay(clip_, "play")) return;
    Mixer& m = system_->mixer();
    m.stop(main_);
    // A new sound must not start held by an earlier pause(). One-shots that were paused go on as
    // well.
    unpause();
    // Must precede the mixer's play(), since a new voice takes its first gains without a ramp.
    updatePan();
    main_ = m.play(channel_, clip_, 1.0f, loop_);
}

void AudioSource::playOneShot(const AudioClipPtr& clip, float volumeScale) {
    if (!canPlay(clip, "play a one-shot")) return;
    unpause();
    updatePan();
    // The voice id is dropped, so a one-shot can be ended early only through its whole channel.
    system_->mixer().play(channel_, clip, volumeScale, false);
}

void AudioSource::stop() {
    if (!system_) return;
    system_->mixer().stopChannel(channel_);
    main_ = {};
    unpause();
}

void AudioSource::pause() {
    if (!system_ || !system_->mixer().channelActive(channel_)) return;
    paused_ = true;
    system_->mixer().setChannelPaused(channel_, true);
}

void AudioSource::unpause() {
    paused_ = false;
    // A hold by the world pause outlasts unpause(); AudioSystem lifts it when the world resumes.
    if (system_) system_->mixer().setChannelPaused(channel_, heldByWorldPause_);
}

bool AudioSource::isPlaying() const {
    // Paused voices still count as active in the mixer, hence the separate paused_ test.
    return system_ && !paused_ && system_->mixer().channelActive(channel_);
}

bool AudioSource::isPaused() const {
    return system_ && paused_ && system_->mixer().channelActive(channel_);
}

float AudioSource::time() const {
    return system_ ? static_cast<float>(system_->mixer().voiceTime(main_)) : 0.0f;
}

// --- Lifecycle ---

void AudioSource::onEnable() {
    if (playOnCreate_ && clip_) play();
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::onDestroy() {
    release();
}

void AudioSource::release() {
    if (!system_) return;
    system_->mixer().closeChannel(channel_);
    system_->unregisterSource(*this);
    // Must be last, because it clears the system_ and channel_ used above.
    detach();
}

// Leaves the system's source list alone, as the system's destructor calls this while looping over
// it.
void AudioSource::detach() {
    system_ = nullptr;
    channel_ = {};
    main_ = {};
    paused_ = false;
    heldByWorldPause_ = false;
}

void AudioSource::reportFields(FieldWriter& out) const {
    out.field("clip", clip_ ? clip_->name() : std::string());
    out.field("isPlaying", isPlaying());
    out.field("volume", volume_);
    out.field("pitch", pitch_);
    out.field("loop", loop_);
}

// --- Listener ---

void AudioListener::onEnable() {
    if (auto* audio = engine().system<AudioSystem>()) audio->setListener(&object());
}

void AudioListener::onDisable() {
    auto* audio = engine().system<AudioSystem>();
    // If A and then B were enabled, disabling A must leave B as the listener.
    if (audio && audio->listener() == &object()) audio->setListener(nullptr);
}

}  // namespace vl
