// Recipes of the seamless loops. Everything in a loop is circular: noise is filtered with
// processLoop, events near the end spill over into the start (mixCircular), and every
// modulation completes a whole number of cycles in the loop, so the end runs into the start.
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/synth/envelope.h"
#include "engine/audio/synth/filter.h"
#include "engine/audio/synth/layers.h"
#include "engine/audio/synth/noise.h"
#include "engine/audio/synth/oscillator.h"
#include "engine/audio/synth/recipes.h"
#include "engine/audio/synth/signal.h"

namespace vl::synth::recipes {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A slow random curve that comes back to where it started: `points` random values between
// lo and hi spread evenly round the loop, joined by cosine curves.
class LoopCurve {
  public:
    LoopCurve(std::uint64_t seed, int points, float lo, float hi) {
        Random random(seed);
        for (int i = 0; i < points; ++i) values_.push_back(random.rangeFloat(lo, hi));
    }
    // x: position in the loop, 0..1.
    float at(double x) const {
        const double n = static_cast<double>(values_.size());
        const double pos = (x - std::floor(x)) * n;
        const std::size_t i = static_cast<std::size_t>(pos) % values_.size();
        const float f = static_cast<float>(pos - std::floor(pos));
        const float w = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * f);
        return values_[i] + (values_[(i + 1) % values_.size()] - values_[i]) * w;
    }

  private:
    std::vector<float> values_;
};

Samples whiteBuffer(std::size_t n, std::uint64_t seed) {
    WhiteNoise noise(seed);
    Samples s(n);
    for (float& x : s) x = noise.next();
    return s;
}

Samples pinkBuffer(std::size_t n, std::uint64_t seed) {
    PinkNoise noise(seed);
    Samples s(n);
    for (float& x : s) x = kPinkGain * noise.next();
    return s;
}

// Enough warm-up for the filters of these loops to forget where they started.
std::size_t warmup(const Context& c) {
    return frameCount(0.5, c.rate);
}

}  // namespace

Samples slideLoop(const Context& c) {
    // Sliding on concrete: a broad band of friction noise over a low scrape, rough in level,
    // with grains crackling under the shoes.
    const float rate = static_cast<float>(c.rate);
    const std::size_t n = frameCount(2.0, c.rate);
    Samples hiss = whiteBuffer(n, c.seedFor(1));
    ResonantFilter band(FilterMode::BandPass, rate, 2200.0f, 0.8f);
    processLoop(hiss, warmup(c), [&](float x, std::size_t) { return band.process(x); });
    Samples scrape = pinkBuffer(n, c.seedFor(2));
    OnePoleLowPass low(500.0f, rate);
    processLoop(scrape, warmup(c), [&](float x, std::size_t) { return low.process(x); });
    Samples grains(n, 0.0f);
    Dust dust(c.seedFor(3), 260.0f, rate);
    for (float& x : grains) x = dust.next();
    ResonantFilter bright(FilterMode::BandPass, rate, 3800.0f, 2.0f);
    processLoop(grains, warmup(c), [&](float x, std::size_t) { return bright.process(x); });
    const LoopCurve rough(c.seedFor(4), 40, 0.55f, 1.0f);
    Samples s(n);
    float g = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kControlFrames == 0) g = rough.at(static_cast<double>(i) / n);
        s[i] = g * (0.7f * hiss[i] + 1.6f * scrape[i]) + 0.5f * grains[i];
    }
    normalise(s, 0.6f);
    return s;
}

Samples wallrunLoop(const Context& c) {
    // Running along a wall: six quick scuffing steps per loop over a light friction that
    // swells with each step.
    const float rate = static_cast<float>(c.rate);
    const std::size_t n = frameCount(2.0, c.rate);
    constexpr int kSteps = 6;
    Samples s(n, 0.0f);
    for (int k = 0; k < kSteps; ++k) {
        Samples step = silence(c, 0.2);
        Tone thump;
        thump.from = 100.0f + 12.0f * (k % 2);
        thump.to = 55.0f;
        thump.glide = 0.04f;
        thump.attack = 0.003f;
        thump.decay = 0.08f;
        thump.gain = 0.8f;
        addTone(step, c, thump);
        Burst scuff;
        scuff.attack = 0.004f;
        scuff.decay = 0.09f;
        scuff.cutoff = 1700.0f + 250.0f * (k % 3);
        scuff.q = 1.0f;
        scuff.gain = 0.7f;
        scuff.seedKey = 10 + k;
        addBurst(step, c, scuff);
        mixCircular(s, step, k % 2 ? 0.85f : 1.0f, k * n / kSteps);
    }
    Samples friction = whiteBuffer(n, c.seedFor(1));
    ResonantFilter band(FilterMode::BandPass, rate, 1200.0f, 0.7f);
    processLoop(friction, warmup(c), [&](float x, std::size_t) { return band.process(x); });
    for (std::size_t i = 0; i < n; ++i) {
        // Loudest just after each step: kSteps swells per loop.
        const float phase = kSteps * static_cast<float>(i) / n;
        const float swell = 0.6f + 0.4f * std::cos(kTwoPi * (phase - 0.15f));
        s[i] += 0.45f * swell * friction[i];
    }
    normalise(s, 0.6f);
    return s;
}

Samples ziplineLoop(const Context& c) {
    // Riding a zip line: the pulley's whine (wavering a little), the cable's hiss, a low
    // rumble of the ride and the ticking of the trolley over the cable's strands.
    const float rate = static_cast<float>(c.rate);
    constexpr double kSeconds = 2.0;
    const std::size_t n = frameCount(kSeconds, c.rate);
    Samples s(n, 0.0f);
    // Whole cycles in the loop: 523 Hz × 2 s and a 1.5 Hz waver × 2 s. A waver that
    // completes its cycles adds no net phase, so the whine also ends where it began.
    constexpr float kWhine = 523.0f;
    constexpr float kWaver = 1.5f;
    constexpr float kHarmonics[3] = {1.0f, 2.0f, 3.0f};
    constexpr float kLevels[3] = {0.5f, 0.3f, 0.12f};
    const LoopCurve level(c.seedFor(1), 8, 0.6f, 1.0f);
    for (int h = 0; h < 3; ++h) {
        Oscillator osc(Waveform::Sine, rate);
        float f = 0.0f, g = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % kControlFrames == 0) {
                // The waver's value in the middle of the block, so that over the loop it
                // still sums to nothing.
                const float t = (static_cast<float>(i) + 0.5f * (kControlFrames - 1)) / rate;
                f = kWhine * kHarmonics[h] * (1.0f + 0.015f * std::sin(kTwoPi * kWaver * t));
                g = kLevels[h] * level.at(static_cast<double>(i) / n);
            }
            s[i] += g * osc.next(f);
        }
    }
    Samples hiss = whiteBuffer(n, c.seedFor(2));
    ResonantFilter band(FilterMode::BandPass, rate, 5000.0f, 1.0f);
    processLoop(hiss, warmup(c), [&](float x, std::size_t) { return band.process(x); });
    Samples rumble = pinkBuffer(n, c.seedFor(3));
    OnePoleLowPass low(200.0f, rate);
    processLoop(rumble, warmup(c), [&](float x, std::size_t) { return low.process(x); });
    for (std::size_t i = 0; i < n; ++i) s[i] += 0.35f * hiss[i] + 1.2f * rumble[i];
    constexpr int kTicks = 24;
    for (int k = 0; k < kTicks; ++k) {
        Samples tick = silence(c, 0.02);
        Tone t;
        t.from = t.to = 2900.0f + 200.0f * (k % 3);
        t.attack = 0.0005f;
        t.decay = 0.008f;
        addTone(tick, c, t);
        mixCircular(s, tick, 0.18f, k * n / kTicks);
    }
    normalise(s, 0.55f);
    return s;
}

Samples windLoop(const Context& c) {
    // Wind rushing past: pink noise through two bands whose centres drift (a low roar and a
    // thin whistle), in gusts. The game sets its volume from the player's speed.
    const float rate = static_cast<float>(c.rate);
    const std::size_t n = frameCount(4.0, c.rate);
    const LoopCurve roarCentre(c.seedFor(1), 6, 350.0f, 900.0f);
    const LoopCurve whistleCentre(c.seedFor(2), 5, 1300.0f, 2300.0f);
    const LoopCurve gusts(c.seedFor(3), 8, 0.35f, 1.0f);
    Samples roar = pinkBuffer(n, c.seedFor(4));
    ResonantFilter roarBand(FilterMode::BandPass, rate, 500.0f, 1.2f);
    processLoop(roar, warmup(c), [&](float x, std::size_t i) {
        if (i % kControlFrames == 0) roarBand.set(roarCentre.at(static_cast<double>(i) / n), 1.2f);
        return roarBand.process(x);
    });
    Samples whistle = pinkBuffer(n, c.seedFor(5));
    ResonantFilter whistleBand(FilterMode::BandPass, rate, 1500.0f, 5.0f);
    processLoop(whistle, warmup(c), [&](float x, std::size_t i) {
        if (i % kControlFrames == 0)
            whistleBand.set(whistleCentre.at(static_cast<double>(i) / n), 5.0f);
        return whistleBand.process(x);
    });
    Samples body = pinkBuffer(n, c.seedFor(6));
    OnePoleLowPass low(250.0f, rate);
    processLoop(body, warmup(c), [&](float x, std::size_t) { return low.process(x); });
    Samples s(n);
    float g = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kControlFrames == 0) g = gusts.at(static_cast<double>(i) / n);
        s[i] = g * (roar[i] + 0.35f * whistle[i] + 1.5f * body[i]);
    }
    normalise(s, 0.6f);
    return s;
}

}  // namespace vl::synth::recipes
