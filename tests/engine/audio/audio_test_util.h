// Clips and buffers for the audio tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace vl::audio_test {

constexpr int kRate = 48000;

// A mono clip holding one value throughout.
inline AudioClipPtr constantClip(float value, double seconds, int rate = kRate) {
    return AudioClip::mono("constant", rate,
                           std::vector<float>(static_cast<std::size_t>(seconds * rate), value));
}

// Mixes `frames` frames and returns the interleaved stereo buffer.
inline std::vector<float> mixFrames(Mixer& mixer, int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    mixer.mix(out.data(), frames);
    return out;
}

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl_audio_XXXXXX");
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace vl::audio_test
