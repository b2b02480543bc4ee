/*
 * Computes levels and frequencies over time for synthesised sounds. Adsr works out its level
 * afresh from the time given, so calls can come in any order. Decay and Glide advance one sample
 * per next(), which returns the current value and then prepares the following one; their
 * constructors do the costly pow once.
 */
#include "engine/audio/synth/envelope.h"

#include <algorithm>
#include <cmath>

namespace vl::synth {

namespace {

// The level of a held note (no release) at time t.
float heldLevel(const Adsr& e, float t) {
    if (t < 0.0f) return 0.0f;
    if (t < e.attack) return t / e.attack;
    const float d = t - std::max(0.0f, e.attack);
    if (d < e.decay) {
        // Quadratic ease towards the sustain level: steep at first, flat when it arrives.
        const float x = 1.0f - d / e.decay;
        return e.sustain + (1.0f - e.sustain) * x * x;
    }
    return e.sustain;
}

}  // namespace

float Adsr::level(float t, float hold) const {
    // Written as a negated test so that a NaN time also gives 0.
    if (!(t >= 0.0f)) return 0.0f;
    hold = std::max(0.0f, hold);
    if (t < hold) return heldLevel(*this, t);
    // Releasing from the level at note-off avoids a jump: attack 0.01 with hold 0.005 starts the
    // fall at 0.5.
    const float from = heldLevel(*this, hold);
    const float r = t - hold;
    if (r >= release) return 0.0f;
    const float x = 1.0f - r / release;
    return from * x * x;
}

Decay::Decay(float attack, float decay, float sampleRate) {
    const float rate = std::max(1.0f, sampleRate);
    attackFrames_ = static_cast<int>(std::max(0.0f, attack) * rate);
    const float decayFrames = std::max(1.0f, decay * rate);
    // The n-th root of 0.001, so n multiplications bring 1 down to 0.001.
    factor_ = std::pow(0.001f, 1.0f / decayFrames);
    level_ = attackFrames_ > 0 ? 0.0f : 1.0f;
}

float Decay::next() {
    const float out = level_;
    if (frame_ < attackFrames_) {
        ++frame_;
        level_ = static_cast<float>(frame_) / attackFrames_;
    } else {
        level_ *= factor_;
    }
    return out;
}

Glide::Glide(float from, float to, float seconds, float sampleRate)
    : value_(std::max(1.0f, from)), to_(std::max(1.0f, to)) {
    framesLeft_ = static_cast<int>(std::max(0.0f, seconds) * std::max(1.0f, sampleRate));
    // Equal ratios per sample: 100 to 400 Hz over 2 frames gives a factor of 2, so 100, 200, 400.
    factor_ = framesLeft_ > 0 ? std::pow(to_ / value_, 1.0 / framesLeft_) : 1.0;
    if (framesLeft_ == 0) value_ = to_;
}

float Glide::next() {
    const float out = static_cast<float>(value_);
    if (framesLeft_ > 0) {
        value_ *= factor_;
        // Landing exactly on the target discards the rounding error built up by the repeated
        // multiplications.
        if (--framesLeft_ == 0) value_ = to_;
    }
    return out;
}

float sweepExp(float a, float b, float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return a * std::pow(b / a, x);
}

float sweepLin(float a, float b, float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return a + (b - a) * x;
}

}  // namespace vl::synth
