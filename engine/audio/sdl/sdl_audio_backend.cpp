/*
 * Drives the mixer from SDL's audio callback. open() starts the SDL audio subsystem, opens a
 * device that begins paused, gives the mixer the device's rate, and only then unpauses it. From
 * there fill() runs on SDL's thread and reads mixer_ without a lock, so the mixer must stay alive
 * until close() returns. close() undoes whatever part of open() has happened, which is why
 * open()'s later failure paths and the destructor simply call it.
 */
#include "engine/audio/sdl/sdl_audio_backend.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/base/log.h"

namespace vl {

namespace {
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * static_cast<int>(sizeof(float));
}  // namespace

SdlAudioBackend::SdlAudioBackend(SdlAudioSettings settings) : settings_(std::move(settings)) {
    const SdlAudioSettings defaults;
    if (settings_.sampleRate < AudioClip::kMinSampleRate ||
        settings_.sampleRate > AudioClip::kMaxSampleRate) {
        log::warning("audio: asked-for rate " + std::to_string(settings_.sampleRate) +
                     " Hz is outside " + std::to_string(AudioClip::kMinSampleRate) + ".." +
                     std::to_string(AudioClip::kMaxSampleRate) + "; asking for " +
                     std::to_string(defaults.sampleRate));
        settings_.sampleRate = defaults.sampleRate;
    }
    // Clamping first keeps the value positive for the unsigned cast, and since 8192 is itself a
    // power of two, rounding up cannot leave the range: 1000 becomes 1024, 100 becomes 256, 20000
    // becomes 8192.
    const int frames = std::clamp(settings_.bufferFrames, 256, 8192);
    const int rounded = static_cast<int>(std::bit_ceil(static_cast<unsigned>(frames)));
    if (rounded != settings_.bufferFrames) {
        log::warning("audio: buffer of " + std::to_string(settings_.bufferFrames) +
                     " frames changed to " + std::to_string(rounded) +
                     " (a power of two from 256 to 8192)");
        settings_.bufferFrames = rounded;
    }
}

SdlAudioBackend::~SdlAudioBackend() {
    close();
}

bool SdlAudioBackend::open(Mixer& mixer) {
    close();
    const std::string asked = settings_.driver.empty() ? "SDL's choice" : settings_.driver;
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        // Someone else started SDL audio already; its driver stays.
        const char* current = SDL_GetCurrentAudioDriver();
        if (!settings_.driver.empty() && current && settings_.driver != current)
            log::warning("audio: SDL audio already runs driver '" + std::string(current) +
                         "'; driver '" + settings_.driver + "' not used");
    } else if (!settings_.driver.empty()) {
        // The settings beat the environment variable, for this start only.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, settings_.driver.c_str(), SDL_HINT_OVERRIDE);
    }
    // SDL counts these starts, so this runs even when audio is already up; the matching quit in
    // close() then drops only this backend's share.
    const int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (!settings_.driver.empty()) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (started != 0) {
        log::error("audio: SDL could not start audio (driver: " + asked + "): " + SDL_GetError() +
                   "; no sound");
        return false;
    }
    // Set before the device is tried, so that close() balances the start if opening fails.
    startedAudio_ = true;
    const char* current = SDL_GetCurrentAudioDriver();
    driver_ = current ? current : "";

    // Must be in place before the device is unpaused, because fill() writes silence while it is
    // null.
    mixer_ = &mixer;
    if (!openDevice(true)) {
        close();
        return false;
    }
    if (!mixer.setSampleRate(rate_)) {
        // A rate the mixer cannot take: let SDL convert from the asked-for rate instead.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (!openDevice(false) || !mixer.setSampleRate(rate_)) {
            close();
            return false;
        }
    }
    SDL_PauseAudioDevice(device_, 0);
    log::info("audio: SDL output on driver '" + driver_ + "' at " + std::to_string(rate_) +
              " Hz, " + std::to_string(frames_) + " frames per buffer");
    return true;
}

bool SdlAudioBackend::openDevice(bool allowRateChange) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = settings_.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = static_cast<Uint16>(settings_.bufferFrames);
    want.callback = &SdlAudioBackend::fill;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_zero(have);
    // Format and channel count are not allowed to change, so fill() can rely on float stereo. The
    // buffer size may, so frames_ is read back from what SDL granted.
    const int allowed =
        SDL_AUDIO_ALLOW_SAMPLES_CHANGE | (allowRateChange ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
    if (device_ == 0) {
        log::error("audio: no output device on driver '" + driver_ + "': " + SDL_GetError() +
                   "; no sound");
        return false;
    }
    rate_ = have.freq;
    frames_ = have.samples;
    return true;
}

void SdlAudioBackend::close() {
    // The device goes before mixer_ is cleared, since its thread may still be inside mix(). The
    // checks make a repeated close() harmless.
    if (device_ != 0) {
        // Waits for the device thread to finish its current buffer.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (startedAudio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        startedAudio_ = false;
    }
    mixer_ = nullptr;
    rate_ = 0;
    frames_ = 0;
    driver_.clear();
}

void SdlAudioBackend::fill(void* self, unsigned char* stream, int bytes) {
    auto* backend = static_cast<SdlAudioBackend*>(self);
    const int frames = bytes / kFrameBytes;
    // The buffer is float stereo (SDL converts to the device's format after this).
    float* out = reinterpret_cast<float*>(stream);
    if (backend->mixer_ && frames > 0) {
        backend->mixer_->mix(out, frames);
        // Relaxed order is enough for a plain counter that publishes no other data.
        backend->framesMixed_.fetch_add(static_cast<std::uint64_t>(frames),
                                        std::memory_order_relaxed);
    } else {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        return;
    }
    // Bytes short of a whole frame are silenced: 8196 bytes hold 1024 frames of 8 bytes and leave
    // 4.
    const int rest = bytes - frames * kFrameBytes;
    if (rest > 0) std::memset(stream + frames * kFrameBytes, 0, static_cast<std::size_t>(rest));
}

}  // namespace vl
