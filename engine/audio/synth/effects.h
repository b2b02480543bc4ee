// Effects for synthesised sounds: distortion curves (no state), a feedback echo and a small
// room reverb. The echo and the reverb return only the wet signal; mix it with the dry one.
// Their delay lines are allocated when they are made (at start-up), never while processing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/synth/filter.h"

namespace vl::synth {

// A rational curve close to tanh (within 3 %) that reaches ±1 with zero slope at ±3 and
// stays there: smooth, cheap, and the same on every machine.
inline float saturationCurve(float x) {
    if (x >= 3.0f) return 1.0f;
    if (x <= -3.0f) return -1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Smooth saturation normalised so that ±1 stays ±1: drive 1 is mild, 5 is heavy; drive ≤ 0
// (or NaN) leaves x as it is. Odd and rising; inputs beyond ±1 reach at most
// ±1 / saturationCurve(drive).
inline float softClip(float x, float drive) {
    if (!(drive > 0.0f)) return x;
    return saturationCurve(drive * x) / saturationCurve(drive);
}

// Clamps x to ±limit.
float hardClip(float x, float limit);
// Rounds x to 2^bits levels across -1..1 (bits 1..24), for a lo-fi, digital grit.
float bitCrush(float x, int bits);

class Echo {
  public:
    // delay in seconds (1 ms..2 s); feedback 0..0.95 (the share of each repeat fed back);
    // damping: cutoff in Hz of a low-pass in the loop, so repeats get darker.
    Echo(float delay, float feedback, float damping, float sampleRate);
    // Takes one dry sample, returns the echoes (without the dry sample).
    float process(float x);

  private:
    std::vector<float> line_;
    std::size_t pos_ = 0;
    float feedback_;
    OnePoleLowPass damp_;
};

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
};

class Reverb {
  public:
    // size 0..1 (small room .. hall, about 0.3 s to 2.5 s of tail); damping 0..1 (how fast
    // the highs die). sampleRate in Hz.
    Reverb(float size, float damping, float sampleRate);
    // One dry sample in, the reverberation out: `left` and `right` are decorrelated versions
    // of the same tail, `left` alone is the mono tail.
    StereoSample process(float x);

  private:
    struct Comb {
        std::vector<float> line;
        std::uint32_t pos = 0;
        std::uint32_t size = 1;
        float store = 0.0f;
    };
    struct Allpass {
        std::vector<float> line;
        std::uint32_t pos = 0;
        std::uint32_t size = 1;
    };
    static float allpass(Allpass& a, float x);

    Comb combs_[6];
    Allpass left_[2];
    Allpass right_[2];
    float feedback_;
    float damp_;
};

}  // namespace vl::synth
