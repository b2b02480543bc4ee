// Audio clips: immutable blocks of float samples, mono or stereo, at their own sample rate.
// The game synthesises its clips in code, so a clip is made from a sample array; nothing is
// decoded from files. Clips are shared (a source and the voices playing it keep one alive).
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/files.h"

namespace vl {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
    struct Private {};

  public:
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;

    // A clip from interleaved samples (left, right, left, ... for stereo). channels is 1 or 2,
    // sampleRate in Hz (typically 44100 or 48000). Returns null and logs an error when the rate
    // or channel count is out of range, or when the samples are empty or not a whole number of
    // frames. Non-finite samples are replaced by silence with a warning.
    static AudioClipPtr create(std::string name, int sampleRate, int channels,
                               std::vector<float> samples);
    static AudioClipPtr mono(std::string name, int sampleRate, std::vector<float> samples) {
        return create(std::move(name), sampleRate, 1, std::move(samples));
    }
    static AudioClipPtr stereo(std::string name, int sampleRate, std::vector<float> samples) {
        return create(std::move(name), sampleRate, 2, std::move(samples));
    }
    // A clip over samples kept elsewhere (a block read from a cache file); `keeper` keeps them
    // alive as long as the clip. The same checks as create(), but non-finite samples refuse
    // the clip (they cannot be replaced).
    static AudioClipPtr viewOf(std::string name, int sampleRate, int channels,
                               std::span<const float> samples, std::shared_ptr<const void> keeper);

    AudioClip(Private, std::string name, int sampleRate, int channels, std::vector<float> samples);
    AudioClip(Private, std::string name, int sampleRate, int channels,
              std::span<const float> samples, std::shared_ptr<const void> keeper);
    // A clip's view points into its own samples: a copy or move would point at the source.
    // Clips are shared through AudioClipPtr instead.
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    bool isStereo() const { return channels_ == 2; }
    // Sample frames (one value per channel each).
    int frameCount() const { return frameCount_; }
    // Seconds at pitch 1.
    double length() const { return static_cast<double>(frameCount_) / sampleRate_; }
    // Interleaved samples, frameCount() × channels() values.
    std::span<const float> samples() const { return view_; }
    float sample(int frame, int channel) const { return view_[frame * channels_ + channel]; }

  private:
    std::string name_;
    int sampleRate_;
    int channels_;
    int frameCount_;
    std::vector<float> samples_;          // owned samples (empty for a view)
    std::shared_ptr<const void> keeper_;  // what holds a view's samples
    std::span<const float> view_;
};

// Writes 16-bit PCM WAV files for listening to synthesised clips and mixed output while
// debugging. Samples are clamped to [-1, 1]. The file is replaced atomically.
storage::WriteResult writeWav(const std::filesystem::path& path, int sampleRate, int channels,
                              std::span<const float> interleaved);
storage::WriteResult writeWav(const std::filesystem::path& path, const AudioClip& clip);

}  // namespace vl
