// Filters for shaping synthesised sounds.
//   OnePoleLowPass / OnePoleHighPass: gentle 6 dB per octave slopes, for darkening a noise or
//     taking the rumble out of it. Cheap enough to change the cutoff every sample.
//   ResonantFilter: a two-pole state-variable filter (trapezoidal, stays stable while its
//     cutoff moves) with low-pass, band-pass and high-pass outputs and a resonance Q
//     (0.5 none, 0.707 flat, 5..20 a ringing peak). Setting it costs a tangent, so sweeps
//     should update it every 16 to 64 samples rather than every one.
#pragma once

#include <cstdint>

namespace vl::synth {

class OnePoleLowPass {
  public:
    OnePoleLowPass() = default;
    // cutoff and sampleRate in Hz.
    OnePoleLowPass(float cutoff, float sampleRate) { setCutoff(cutoff, sampleRate); }
    void setCutoff(float cutoff, float sampleRate);
    float process(float x) {
        y_ += a_ * (x - y_);
        return y_;
    }
    void reset(float value = 0.0f) { y_ = value; }

  private:
    float a_ = 1.0f;
    float y_ = 0.0f;
};

class OnePoleHighPass {
  public:
    OnePoleHighPass() = default;
    OnePoleHighPass(float cutoff, float sampleRate) : low_(cutoff, sampleRate) {}
    void setCutoff(float cutoff, float sampleRate) { low_.setCutoff(cutoff, sampleRate); }
    float process(float x) { return x - low_.process(x); }
    void reset() { low_.reset(); }

  private:
    OnePoleLowPass low_;
};

enum class FilterMode : std::uint8_t { LowPass, BandPass, HighPass };

class ResonantFilter {
  public:
    // cutoff in Hz (clamped to 10 Hz..0.45 × sampleRate), q 0.5..40 (clamped).
    ResonantFilter(FilterMode mode, float sampleRate, float cutoff = 1000.0f, float q = 0.707f);
    void set(float cutoff, float q);
    void setMode(FilterMode mode) { mode_ = mode; }
    // The band-pass output is scaled to a gain of 1 at the cutoff, whatever the Q.
    float process(float x);
    void reset();

  private:
    FilterMode mode_;
    float sampleRate_;
    float k_ = 1.414f;
    float a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
    float ic1_ = 0.0f, ic2_ = 0.0f;
};

}  // namespace vl::synth
