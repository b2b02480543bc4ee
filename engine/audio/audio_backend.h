// Audio outputs. A backend takes the mixer's sound somewhere: a sound device that pulls
// buffers from Mixer::mix() on its own thread, or nowhere at all.
//
// The silent backend serves headless runs and machines without a sound device. It produces no
// sound, but the game must not notice: each frame it moves every playing voice on by the real
// frame time × the voice's pitch, so a 1 s clip reports playing for 1 s and then stops, as it
// would on a device. A device backend leaves endFrame() empty; its voices move as the device
// consumes samples.
#pragma once

#include <string_view>

namespace vl {

class Mixer;

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;
    // Starts output from mixer. A device backend sets the mixer's rate to the device's
    // (Mixer::setSampleRate) and starts calling mixer.mix() from its thread. Returns false,
    // after logging why, when no output is available; the audio system then goes silent.
    virtual bool open(Mixer& mixer) = 0;
    // Stops output. Once it returns the backend no longer touches the mixer.
    virtual void close() = 0;
    // Once per frame after the late updates, with the real (unscaled) seconds of the frame.
    virtual void endFrame(float unscaledDeltaTime) {}
};

class SilentAudioBackend final : public AudioBackend {
  public:
    std::string_view name() const override { return "silent"; }
    bool open(Mixer& mixer) override {
        mixer_ = &mixer;
        return true;
    }
    void close() override { mixer_ = nullptr; }
    void endFrame(float unscaledDeltaTime) override;

  private:
    Mixer* mixer_ = nullptr;
};

}  // namespace vl
