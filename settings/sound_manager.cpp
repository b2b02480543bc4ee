/*
 * Plays named sounds through audio sources added to the manager's own object. onCreate() makes the
 * sources, Play() looks up a name and starts its source, and Stop() uses the same lookup. An
 * AudioManager that fails to claim the surviving slot sets suppressed_, which turns
 * createSources(), Play() and Stop() into no-ops.
 */
#include "settings/sound_manager.h"

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "settings/surviving_instance.h"

namespace vl::game {

namespace {

// base × (1 + a draw in [−variance/2, +variance/2]).
float varied(float base, float variance) {
    if (variance == 0.0f) return base;
    // With base 0.75 and variance 0.1, half is 0.05 and the result lies between 0.7125 and 0.7875.
    const float half = variance * 0.5f;
    return base * (1.0f + sharedRandom().rangeFloat(-half, half));
}

}  // namespace

Ref<AudioManager> AudioManager::instance_;

void NamedSounds::onCreate() {
    createSources();
}

void NamedSounds::createSources() {
    if (suppressed_) return;
    for (Sound& s : sounds) {
        // Lets Play() call this again without giving a sound a second source.
        if (s.source) continue;
        AudioSource& source = object().addComponent<AudioSource>();
        source.setClip(s.clip);
        source.setLoop(s.loop);
        source.setGroup(mixerGroup);
        s.source = source;
    }
}

Sound* NamedSounds::find(std::string_view sound) {
    for (Sound& s : sounds)
        if (s.name == sound) return &s;
    log::warning("Sound: " + std::string(sound) + " not found!");
    return nullptr;
}

void NamedSounds::Play(std::string_view sound) {
    if (suppressed_) return;
    Sound* s = find(sound);
    if (!s) return;
    // A sound added to the list after onCreate() gets its source here.
    if (!s->source) createSources();
    AudioSource* source = s->source.get();
    if (!source) return;
    // Drawn anew from the unchanged base values, so the variation never accumulates over plays.
    source->setVolume(varied(s->volume, s->volumeVariance));
    source->setPitch(varied(s->pitch, s->pitchVariance));
    source->play();
}

void NamedSounds::Stop(std::string_view sound) {
    if (suppressed_) return;
    if (Sound* s = find(sound))
        if (AudioSource* source = s->source.get()) source->stop();
}

void NamedSounds::reportFields(FieldWriter& out) const {
    std::vector<std::string> names;
    names.reserve(sounds.size());
    for (const Sound& s : sounds) names.push_back(s.name);
    out.field("sounds", std::move(names));
}

AudioManager* AudioManager::instance() {
    return instance_.get();
}

void AudioManager::onCreate() {
    if (!claimSurvivingInstance(instance_, *this)) {
        suppressed_ = true;
        return;
    }
    createSources();
}

void AudioManager::onDestroy() {
    // A suppressed copy going away must leave the survivor's slot alone.
    if (instance_.get() == this) instance_.reset();
}

}  // namespace vl::game
