/*
 * Turns random draws into pink noise and sparse clicks, one sample per call, with filter memory
 * carried between calls for the first and a threshold derived from the click rate for the second.
 */
#include "engine/audio/synth/noise.h"

#include <algorithm>
#include <cmath>

namespace vl::synth {

float PinkNoise::next() {
    // Paul Kellet's filter bank: seven one-pole sections whose sum approximates a 1/f slope.
    const float w = white_.next();
    b_[0] = 0.99886f * b_[0] + w * 0.0555179f;
    b_[1] = 0.99332f * b_[1] + w * 0.0750759f;
    b_[2] = 0.96900f * b_[2] + w * 0.1538520f;
    b_[3] = 0.86650f * b_[3] + w * 0.3104856f;
    b_[4] = 0.55000f * b_[4] + w * 0.5329522f;
    b_[5] = -0.7616f * b_[5] - w * 0.0168980f;
    // b_[6] still holds the previous call's scaled white sample here, so it must be updated after
    // the sum.
    const float pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + w * 0.5362f;
    b_[6] = w * 0.115926f;
    return pink * 0.11f;
}

Dust::Dust(std::uint64_t seed, float clicksPerSecond, float sampleRate)
    : random_(seed), sampleRate_(std::max(1.0f, sampleRate)) {
    setRate(clicksPerSecond);
}

void Dust::setRate(float clicksPerSecond) {
    // Written as a negated test so that NaN ends in silence too.
    if (!(clicksPerSecond > 0.0f)) {
        threshold_ = 0;
        return;
    }
    // 10 clicks per second at 48000 Hz give a chance of 1/4800 and a threshold of 894784, which a
    // 32-bit draw falls below about once in 4800 samples.
    const double chance = std::min(1.0, static_cast<double>(clicksPerSecond) / sampleRate_);
    threshold_ = static_cast<std::uint32_t>(chance * 4294967295.0);
}

float Dust::next() {
    if (random_.nextUint() >= threshold_) return 0.0f;
    const float height = 0.2f + 0.8f * random_.value();
    return (random_.nextUint() & 1u) ? height : -height;
}

}  // namespace vl::synth
