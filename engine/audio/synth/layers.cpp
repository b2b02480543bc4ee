/*
 * Builds sounds by summing layers into a mono buffer whose length the caller fixes, usually with
 * `silence`. Tones and bursts start at their own offset, run a fresh oscillator or noise source
 * under an envelope, and stop at the buffer's end or once inaudible; a clank is made of both.
 * Reverb, echo and saturation then rework the whole buffer in place, so they affect only what has
 * been added before them. `finish` belongs last, since it sets the peak.
 */
#include "engine/audio/synth/layers.h"

#include <algorithm>

#include "engine/audio/synth/effects.h"
#include "engine/audio/synth/envelope.h"
#include "engine/audio/synth/noise.h"

namespace vl::synth::recipes {

namespace {
// A layer stops being rendered once its envelope falls below this (-80 dB).
constexpr float kInaudible = 1e-4f;
}  // namespace

// The k + 1 keeps seed 0 with stream 0 from starting at zero, which the mixing steps would leave
// at zero.
std::uint64_t Context::seedFor(std::uint64_t k) const {
    // SplitMix64 of the clip's seed and the stream number: streams look unrelated.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (k + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

Samples silence(const Context& c, double seconds) {
    return Samples(frameCount(seconds, c.rate), 0.0f);
}

void addTone(Samples& out, const Context& c, const Tone& t) {
    Oscillator osc(t.wave, static_cast<float>(c.rate));
    Glide pitch(t.from, t.to, t.glide, static_cast<float>(c.rate));
    Decay env(t.attack, t.decay, static_cast<float>(c.rate));
    OnePoleLowPass lp(t.lowPass > 0.0f ? t.lowPass : 0.5f * c.rate, static_cast<float>(c.rate));
    for (std::size_t i = frameCount(t.start, c.rate); i < out.size(); ++i) {
        const float e = env.next();
        // A low value alone is not enough to stop, because the attack starts low too; the envelope
        // must also be falling. With a decay of 0.1 s to -60 dB, the -80 dB limit comes about
        // 0.133 s after the peak.
        if (e < kInaudible && env.level() < e) break;
        const float s = osc.next(pitch.next()) * e;
        out[i] += t.gain * (t.lowPass > 0.0f ? lp.process(s) : s);
    }
}

void addBurst(Samples& out, const Context& c, const Burst& b) {
    // Two bursts with the same key in one context draw identical noise, so layers meant to sound
    // independent need different keys.
    WhiteNoise white(c.seedFor(b.seedKey));
    PinkNoise pink(c.seedFor(b.seedKey));
    ResonantFilter filter(b.mode, static_cast<float>(c.rate), b.cutoff, b.q);
    Decay env(b.attack, b.decay, static_cast<float>(c.rate));
    const std::size_t start = frameCount(b.start, c.rate);
    // At least one frame, so that a zero sweep never divides by zero below.
    const float sweepFrames = std::max(1.0f, b.sweep * c.rate);
    for (std::size_t i = start; i < out.size(); ++i) {
        const std::size_t k = i - start;
        if (b.cutoffEnd > 0.0f && k % 32 == 0)
            filter.set(sweepExp(b.cutoff, b.cutoffEnd, k / sweepFrames), b.q);
        const float e = env.next();
        if (e < kInaudible && env.level() < e) break;
        const float n = b.pink ? kPinkGain * pink.next() : white.next();
        out[i] += b.gain * e * filter.process(n);
    }
}

// The free bar's mode ratios, decays and levels.
void addClank(Samples& out, const Context& c, float start, float f0, float ring, float gain,
              std::uint64_t seedKey) {
    constexpr float kRatios[5] = {1.0f, 2.756f, 5.404f, 8.933f, 13.34f};
    constexpr float kDecays[5] = {0.5f, 0.32f, 0.2f, 0.12f, 0.07f};
    constexpr float kGains[5] = {1.0f, 0.7f, 0.45f, 0.3f, 0.18f};
    for (int m = 0; m < 5; ++m) {
        const float f = f0 * kRatios[m];
        // The ratios rise, so every later mode would be too high as well. At 48 kHz the limit is
        // 21600 Hz: an f0 of 2000 Hz keeps four modes and drops the fifth, at 26680 Hz.
        if (f > 0.45f * c.rate) break;
        for (float detune : {1.0f, 1.0037f}) {
            Tone t;
            t.start = start;
            t.from = t.to = f * detune;
            t.attack = 0.0005f;
            t.decay = kDecays[m] * ring;
            t.gain = 0.5f * gain * kGains[m];
            addTone(out, c, t);
        }
    }
    Burst strike;
    strike.start = start;
    strike.decay = 0.025f;
    strike.gain = 0.8f * gain;
    strike.cutoff = 3500.0f;
    strike.q = 1.2f;
    strike.seedKey = seedKey;
    addBurst(out, c, strike);
}

void addReverb(Samples& s, const Context& c, float size, float damping, float mix) {
    Reverb reverb(size, damping, static_cast<float>(c.rate));
    for (float& x : s) x += mix * reverb.process(x).left;
}

void addEcho(Samples& s, const Context& c, float delay, float feedback, float mix) {
    Echo echo(delay, feedback, 4000.0f, static_cast<float>(c.rate));
    for (float& x : s) x += mix * echo.process(x);
}

void saturate(Samples& s, float drive) {
    for (float& x : s) x = softClip(x, drive);
}

Samples finish(Samples s, const Context& c, float level) {
    OnePoleHighPass dc(20.0f, static_cast<float>(c.rate));
    for (float& x : s) x = dc.process(x);
    // Fades after the high-pass, whose output need not end at zero, and before scaling, since both
    // steps can change the peak.
    fadeOut(s, frameCount(0.006, c.rate));
    normalise(s, level);
    return s;
}

}  // namespace vl::synth::recipes
