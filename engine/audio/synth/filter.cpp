/*
 * Runs the recursive filters one sample at a time. Setting a cutoff only recomputes coefficients
 * and leaves the signal state alone, so it can change mid-sound; process() then carries that state
 * from sample to sample.
 */
#include "engine/audio/synth/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl::synth {

void OnePoleLowPass::setCutoff(float cutoff, float sampleRate) {
    const float rate = std::max(1.0f, sampleRate);
    const float fc = std::clamp(cutoff, 0.0f, 0.5f * rate);
    a_ = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * fc / rate);
}

ResonantFilter::ResonantFilter(FilterMode mode, float sampleRate, float cutoff, float q)
    : mode_(mode), sampleRate_(std::max(1.0f, sampleRate)) {
    set(cutoff, q);
}

void ResonantFilter::set(float cutoff, float q) {
    // A NaN would pass through the clamps into the coefficients and then stay in the state, so the
    // previous settings are kept.
    if (std::isnan(cutoff) || std::isnan(q)) return;
    const float fc = std::clamp(cutoff, 10.0f, 0.45f * sampleRate_);
    const float g = std::tan(std::numbers::pi_v<float> * fc / sampleRate_);
    k_ = 1.0f / std::clamp(q, 0.5f, 40.0f);
    a1_ = 1.0f / (1.0f + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

float ResonantFilter::process(float x) {
    const float v3 = x - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    // Trapezoidal integrator update: v1 is the midpoint of the old and new state.
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    switch (mode_) {
        case FilterMode::LowPass:
            return v2;
        case FilterMode::BandPass:
            return k_ * v1;
        case FilterMode::HighPass:
            // What the other two outputs leave of x, so the three modes sum to the input.
            return x - k_ * v1 - v2;
    }
    return v2;
}

void ResonantFilter::reset() {
    ic1_ = 0.0f;
    ic2_ = 0.0f;
}

}  // namespace vl::synth
