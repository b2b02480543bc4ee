// Noise sources, all seeded: the same seed gives the same samples on every run.
//   white: uniform values in [-1, 1), flat spectrum;
//   pink:  white through a bank of one-pole filters (about -3 dB per octave from 20 Hz up),
//          RMS about 0.19, peaks near ±0.9 (a rare one may pass 1; clamp if that matters);
//   dust:  sparse clicks of random height and sign at a given mean rate, for grit and sparks.
#pragma once

#include <cstdint>

#include "engine/math/random.h"

namespace vl::synth {

class WhiteNoise {
  public:
    explicit WhiteNoise(std::uint64_t seed) : random_(seed) {}
    float next() {
        // The 32 random bits read as a signed fraction: [-1, 1) in steps of 2^-31.
        return static_cast<float>(static_cast<std::int32_t>(random_.nextUint())) * 0x1p-31f;
    }

  private:
    Random random_;
};

class PinkNoise {
  public:
    explicit PinkNoise(std::uint64_t seed) : white_(seed) {}
    float next();

  private:
    WhiteNoise white_;
    float b_[7] = {};
};

class Dust {
  public:
    // clicksPerSecond: mean rate (0 gives silence); sampleRate in Hz.
    Dust(std::uint64_t seed, float clicksPerSecond, float sampleRate);
    // 0 most of the time; now and then a click of height ±(0.2..1).
    float next();
    void setRate(float clicksPerSecond);

  private:
    Random random_;
    float sampleRate_;
    std::uint32_t threshold_ = 0;
};

}  // namespace vl::synth
