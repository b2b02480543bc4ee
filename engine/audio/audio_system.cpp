#include "engine/audio/audio_system.h"

#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"

namespace vl {

AudioSystem::AudioSystem(Engine& engine, std::unique_ptr<AudioBackend> backend,
                         MixerSettings settings)
    : engine_(engine), mixer_(settings) {
    setBackend(std::move(backend));
    // A source joins the list at its first play, often in the middle of a fight.
    sources_.reserve(256);
}

AudioSystem::~AudioSystem() {
    backend_->close();
    for (AudioSource* s : sources_) s->detach();
    sources_.clear();
}

bool AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
    if (backend_) backend_->close();
    bool ok = false;
    if (backend) {
        ok = backend->open(mixer_);
        if (!ok)
            log::warning("audio: output '" + std::string(backend->name()) +
                         "' could not be opened; sound is off");
    }
    backend_ = ok ? std::move(backend) : std::make_unique<SilentAudioBackend>();
    if (!ok) backend_->open(mixer_);
    return ok;
}

void AudioSystem::registerSource(AudioSource& source) {
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
        sources_.push_back(&source);
}

void AudioSystem::unregisterSource(AudioSource& source) {
    auto it = std::find(sources_.begin(), sources_.end(), &source);
    if (it == sources_.end()) return;
    *it = sources_.back();
    sources_.pop_back();
}

void AudioSystem::afterLateUpdate(float dt) {
    // Place the 3D sources where their objects ended this frame.
    for (AudioSource* s : sources_)
        if (s->spatialBlend() > 0.0f) s->updatePan();
    // Voices advance by real time: a slowed game does not slow its sounds unless the game
    // lowers their pitch.
    backend_->endFrame(engine_.time().unscaledDeltaTime());
    mixer_.releaseFinished();
}

void AudioSystem::onWorldPauseChanged(bool paused) {
    for (AudioSource* s : sources_) {
        if (!s->system_) continue;
        if (paused) {
            if (engine_.scene().runsThisFrame(*s) || !mixer_.channelActive(s->channel_))
                continue;
            s->heldByWorldPause_ = true;
            mixer_.setChannelPaused(s->channel_, true);
        } else if (s->heldByWorldPause_) {
            s->heldByWorldPause_ = false;
            mixer_.setChannelPaused(s->channel_, s->paused_);
        }
    }
}

}  // namespace vl
