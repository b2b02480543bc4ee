// Named sound effects. Each named sound owns one audio source on its manager's object, and
// every play varies the volume and the pitch a little at random, so that repeated effects do
// not sound identical:
//   volume × (1 + a draw in [−volumeVariance/2, +volumeVariance/2]), likewise the pitch.
// A sound still playing restarts; a sound cannot overlap with itself.
//
// SoundManager sits in a scene (the abilities play "Crash", "Dash", "Shield", "Stim" through
// it). AudioManager is the one instance that survives scene loads: the first one created
// keeps its object across loads and later copies destroy themselves before they make any
// source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl::game {

struct Sound {
    std::string name;  // what Play() is called with (case-sensitive)
    AudioClipPtr clip;
    float volume = 0.75f;
    float volumeVariance = 0.1f;  // relative spread of the volume
    float pitch = 1.0f;
    float pitchVariance = 0.1f;        // relative spread of the pitch
    bool loop = false;                 // repeats until Stop()
    AudioGroup* mixerGroup = nullptr;  // not used: the manager's group applies
    Ref<AudioSource> source;           // made when the manager is created
};

// What SoundManager and AudioManager share.
class NamedSounds : public Component {
  public:
    AudioGroup* mixerGroup = nullptr;  // output group of every sound; null: Master
    std::vector<Sound> sounds;

    // Plays the first sound called `sound`; warns "Sound: <name> not found!" when none is.
    void Play(std::string_view sound);
    // Stops the named sound (a loop, usually); unknown names warn like Play.
    void Stop(std::string_view sound);

    void onCreate() override;
    void reportFields(FieldWriter& out) const override;

  protected:
    // Adds a source for every sound that has none yet.
    void createSources();
    bool suppressed_ = false;  // a duplicate that destroys itself: plays nothing

  private:
    Sound* find(std::string_view sound);
};

class SoundManager : public NamedSounds {
    VL_COMPONENT(SoundManager)
};

class AudioManager : public NamedSounds {
    VL_COMPONENT(AudioManager)
  public:
    // The surviving instance, or null.
    static AudioManager* instance();

    void onCreate() override;
    void onDestroy() override;

  private:
    static Ref<AudioManager> instance_;
};

}  // namespace vl::game
