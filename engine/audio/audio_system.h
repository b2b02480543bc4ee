// The audio subsystem: owns the mixer with its output groups, the output backend and the
// listener, and once per frame (after the late updates) places the 3D sources relative to the
// listener and lets the backend move time on.
//
// Add it to the engine with engine.addSystem<AudioSystem>(engine), optionally with a device
// backend; without one it is silent (headless runs, machines with no sound device). A device
// backend can also be put in later with setBackend(): the game-facing sources do not change.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl {

class AudioSource;

class AudioSystem final : public EngineSystem {
  public:
    // A null backend means silence.
    explicit AudioSystem(Engine& engine, std::unique_ptr<AudioBackend> backend = nullptr,
                         MixerSettings settings = {});
    ~AudioSystem() override;

    Mixer& mixer() { return mixer_; }
    const Mixer& mixer() const { return mixer_; }

    // --- Groups ---
    AudioGroup& master() { return mixer_.master(); }
    // A new output group below parent (null: Master); null and a logged error when the name
    // is taken or the mixer is full.
    AudioGroup* createGroup(std::string name, AudioGroup* parent = nullptr) {
        return mixer_.addGroup(std::move(name), parent);
    }
    AudioGroup* group(std::string_view name) const { return mixer_.findGroup(name); }

    // --- Output ---
    // Closes the current backend and opens this one. When it fails to open (or is null) the
    // system goes silent and returns false; playing sounds carry on either way.
    bool setBackend(std::unique_ptr<AudioBackend> backend);
    const AudioBackend& backend() const { return *backend_; }

    // --- Listener ---
    // The object 3D sources are heard from, usually the camera. With none (or once it is
    // destroyed) they are heard from the origin, facing +z.
    void setListener(SceneObject* object) { listener_ = object; }
    SceneObject* listener() const { return listener_.get(); }

    // Sources that have played at least once and still exist.
    std::size_t sourceCount() const { return sources_.size(); }

    void afterLateUpdate(float dt) override;
    // Holds the sounds of the world's sources through the pause, and lets them go after it.
    void onWorldPauseChanged(bool paused) override;

  private:
    friend class AudioSource;
    void registerSource(AudioSource& source);
    void unregisterSource(AudioSource& source);

    Engine& engine_;
    Mixer mixer_;
    std::unique_ptr<AudioBackend> backend_;
    Ref<SceneObject> listener_;
    std::vector<AudioSource*> sources_;
};

}  // namespace vl
