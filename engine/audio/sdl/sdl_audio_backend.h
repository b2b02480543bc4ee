// Sound output through SDL2's audio device. SDL pulls buffers on its own thread, and each
// pull mixes that many frames with Mixer::mix(), so voices move on as the device plays them.
//
// The device is asked for 48 kHz float stereo; when it runs at another rate the mixer is set
// to that rate and resamples the clips (the format is always converted by SDL, so the mixer
// sees float stereo). Without a sound device open() fails with a log line naming the driver
// and SDL's reason, and the audio system goes silent. SDL's driver comes from the settings or,
// when they name none, from the SDL_AUDIODRIVER environment variable ("dummy" runs the whole
// chain, at real-time pace, without a sound card; tests use it).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/audio/audio_backend.h"

namespace vl {

struct SdlAudioSettings {
    // SDL audio driver, e.g. "pulseaudio", "alsa", "dummy"; empty: SDL's own choice.
    std::string driver;
    // Asked for, in Hz (8000..192000); the device may run at another rate.
    int sampleRate = 48000;
    // Frames per device buffer, a power of two (256..8192): 1024 is about 21 ms at 48 kHz.
    int bufferFrames = 1024;
};

class SdlAudioBackend final : public AudioBackend {
  public:
    explicit SdlAudioBackend(SdlAudioSettings settings = {});
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    std::string_view name() const override { return "sdl"; }
    // Starts SDL's audio, opens the default output device and starts mixing into it. Opening
    // an open backend closes it first. Returns false and logs why when there is no device.
    bool open(Mixer& mixer) override;
    // Stops the device; once it returns the device thread no longer calls the mixer.
    void close() override;

    bool isOpen() const { return device_ != 0; }
    // The device as opened (0 and empty while closed).
    int sampleRate() const { return rate_; }
    int bufferFrames() const { return frames_; }
    const std::string& driver() const { return driver_; }
    // Frames the device has taken from the mixer since the backend was made (any thread).
    std::uint64_t framesMixed() const { return framesMixed_.load(std::memory_order_relaxed); }

  private:
    static void fill(void* self, unsigned char* stream, int bytes);
    bool openDevice(bool allowRateChange);

    SdlAudioSettings settings_;
    Mixer* mixer_ = nullptr;
    std::uint32_t device_ = 0;
    bool startedAudio_ = false;
    int rate_ = 0;
    int frames_ = 0;
    std::string driver_;
    std::atomic<std::uint64_t> framesMixed_{0};
};

}  // namespace vl
