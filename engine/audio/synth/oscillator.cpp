#include "engine/audio/synth/oscillator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace vl::synth {

namespace {

// The band-limited step residual: smooths a jump of height 2 spread over one sample either
// side of it. t is the phase, dt the phase step per sample.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double wrap01(double p) {
    p -= std::floor(p);
    return p >= 1.0 ? 0.0 : p;
}

}  // namespace

Oscillator::Oscillator(Waveform waveform, float sampleRate, double phase)
    : waveform_(waveform), phase_(wrap01(phase)) {
    assert(sampleRate > 0.0f && "Oscillator needs a positive sample rate in Hz");
    invRate_ = 1.0 / std::max(1.0f, sampleRate);
    maxStep_ = 0.499;
}

void Oscillator::setPulseWidth(float width) {
    if (std::isnan(width)) return;
    pulseWidth_ = std::clamp(static_cast<double>(width), 0.05, 0.95);
}

float Oscillator::next(float hz) {
    const double dt = hz > 0.0f ? std::min(hz * invRate_, maxStep_) : 0.0;
    const double p = phase_;
    double out = 0.0;
    switch (waveform_) {
        case Waveform::Sine:
            out = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(p));
            break;
        case Waveform::Triangle:
            out = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
            break;
        case Waveform::Saw: {
            // Rising from -1 at phase 0.5 to +1 just before the next 0.5, through 0 at phase 0.
            const double q = p < 0.5 ? p + 0.5 : p - 0.5;
            out = 2.0 * q - 1.0;
            if (dt > 0.0) out -= polyBlep(q, dt);
            break;
        }
        case Waveform::Square: {
            out = p < pulseWidth_ ? 1.0 : -1.0;
            if (dt > 0.0) {
                out += polyBlep(p, dt);
                const double q = p + 1.0 - pulseWidth_;
                out -= polyBlep(q >= 1.0 ? q - 1.0 : q, dt);
            }
            break;
        }
    }
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return static_cast<float>(out);
}

}  // namespace vl::synth
