// Clips and buffers for the audio tests.
#pragma once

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

}  // namespace vl::audio_test
