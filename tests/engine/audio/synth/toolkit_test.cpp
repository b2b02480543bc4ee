// The synthesis toolkit: oscillator pitch and shape, envelope shapes, noise statistics and
// seeding, filter responses, effects, and the buffer helpers that make loops seamless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/synth/effects.h"
#include "engine/audio/synth/envelope.h"
#include "engine/audio/synth/filter.h"
#include "engine/audio/synth/noise.h"
#include "engine/audio/synth/oscillator.h"
#include "engine/audio/synth/signal.h"

namespace vl::synth {
namespace {

// Samples per second, and so also the number of samples in one second: render(osc, hz, kRate)
// gives a second of sound.
constexpr int kRate = 48000;
constexpr float kPi = std::numbers::pi_v<float>;

// Advances the caller's oscillator, so a second call carries on from where the first stopped.
Samples render(Oscillator& osc, float hz, std::size_t frames) {
    Samples s(frames);
    for (float& x : s) x = osc.next(hz);
    return s;
}

// Counts steps from below zero to zero or above. A wave that starts at zero has no step into its
// first cycle, so the count can be one short: a 110 Hz sine over one second gives 109, as its
// 110th crossing falls just past the end. Callers allow a difference of one.
int risingZeroCrossings(const Samples& s) {
    int n = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) ++n;
    return n;
}

// Sums in double so that rounding does not build up over hundreds of thousands of floats. The
// signal must not be empty, as the sum is divided by its size.
double mean(const Samples& s) {
    double sum = 0.0;
    for (float x : s) sum += x;
    return sum / static_cast<double>(s.size());
}

// Steady-state gain of a processor for a sine at hz: output RMS over input RMS, measured
// after the processor has settled.
template <class Process>
float gainAt(float hz, Process&& process) {
    // The sine runs on without a break from the settling part into the measured part, 12000
    // samples each, so the start-up transient is left out. A full-scale sine has an RMS of
    // sqrt(0.5); dividing by that makes a gain of 1 mean unchanged. The processor keeps its state
    // between calls, and settling also flushes out the tone of an earlier call.
    Oscillator sine(Waveform::Sine, kRate);
    const std::size_t settle = kRate / 4, measure = kRate / 4;
    Samples out(measure);
    for (std::size_t i = 0; i < settle; ++i) process(sine.next(hz));
    for (float& x : out) x = process(sine.next(hz));
    return rms(out) / std::sqrt(0.5f);
}

// --- Oscillators ---

struct PitchCase {
    Waveform wave;
    float hz;
};

TEST(Oscillator, CyclesPerSecondMatchTheFrequency) {
    const PitchCase cases[] = {
        {Waveform::Sine, 110.0f},     {Waveform::Sine, 1000.0f},     {Waveform::Square, 55.0f},
        {Waveform::Square, 440.0f},   {Waveform::Saw, 220.0f},       {Waveform::Saw, 3000.0f},
        {Waveform::Triangle, 330.0f}, {Waveform::Triangle, 5000.0f},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "waveform " << static_cast<int>(c.wave) << " at " << c.hz << " Hz");
        Oscillator osc(c.wave, kRate);
        const Samples s = render(osc, c.hz, kRate);  // one second
        EXPECT_NEAR(risingZeroCrossings(s), c.hz, 1.0);
        // Slight overshoot is allowed, since a band-limited edge need not stop exactly at 1.
        EXPECT_LE(peak(s), 1.05f);
        EXPECT_GE(peak(s), 0.85f);  // band-limiting rounds off the corners of high tones
        EXPECT_NEAR(mean(s), 0.0, 0.01);
    }
}

TEST(Oscillator, FollowsAFrequencyThatChangesEverySample) {
    // Half a second at 200 Hz then half at 600 Hz: 100 + 300 cycles.
    Oscillator osc(Waveform::Sine, kRate);
    Samples s(kRate);
    // The frequency is passed with every sample. An oscillator that held on to its first one would
    // give about 200 crossings here, not 400.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = osc.next(i < s.size() / 2 ? 200.0f : 600.0f);
    EXPECT_NEAR(risingZeroCrossings(s), 400, 1);
}

TEST(Oscillator, SquarePulseWidthSetsTheTimeSpentHigh) {
    for (float width : {0.1f, 0.25f, 0.5f, 0.8f}) {
        SCOPED_TRACE(width);
        Oscillator osc(Waveform::Square, kRate);
        osc.setPulseWidth(width);
        const Samples s = render(osc, 100.0f, kRate);
        const auto high = std::count_if(s.begin(), s.end(), [](float x) { return x > 0.0f; });
        // At 100 Hz a cycle is 480 samples, so a width of 0.1 means 48 of them high. The tolerance
        // of 0.01 is just under 5 samples per cycle, room for the softened edges.
        EXPECT_NEAR(static_cast<double>(high) / s.size(), width, 0.01);
    }
}

TEST(Oscillator, StartsAtZeroRisingLikeASine) {
    // Square is not in the list because it has no slope to rise along.
    for (Waveform w : {Waveform::Sine, Waveform::Triangle, Waveform::Saw}) {
        SCOPED_TRACE(static_cast<int>(w));
        Oscillator osc(w, kRate);
        const float first = osc.next(100.0f);
        const float second = osc.next(100.0f);
        // One sample at 100 Hz is 1/480 of a cycle, in which a sine moves about 0.013, so the
        // tolerance is little more than a single step.
        EXPECT_NEAR(first, 0.0f, 0.02f);
        EXPECT_GT(second, first);
    }
}

TEST(Oscillator, BadFrequenciesHoldOrClampTheCycle) {
    Oscillator osc(Waveform::Sine, kRate, 0.25);
    // A NaN added to the phase would stay in it for good. Both bad values must leave the phase
    // exactly at the 0.25 given to the constructor.
    osc.next(std::nanf(""));
    osc.next(-50.0f);
    EXPECT_DOUBLE_EQ(osc.phase(), 0.25);
    // Far above half the rate: still a finite signal, never more than half a cycle per sample.
    const Samples s = render(osc, 1e9f, 100);
    for (float x : s) ASSERT_TRUE(std::isfinite(x));
}

TEST(Oscillator, SawAliasesAreWellBelowAPlainSaws) {
    // A 5 kHz saw at 48 kHz: harmonic 9 (45 kHz) folds back to 3 kHz, where no harmonic lies.
    // Compare what a narrow band at 3 kHz catches from the corrected saw and from a plain one.
    Oscillator blep(Waveform::Saw, kRate);
    const Samples corrected = render(blep, 5000.0f, kRate / 2);
    Samples plain(corrected.size());
    // Half way up the ramp, so the plain saw starts at zero as the oscillator's saw does.
    double phase = 0.5;
    for (float& x : plain) {
        // The ramp drops from 1 to -1 within one sample with nothing to soften it, and that is
        // what produces strong aliases.
        x = static_cast<float>(2.0 * phase - 1.0);
        phase += 5000.0 / kRate;
        if (phase >= 1.0) phase -= 1.0;
    }
    auto alias = [](const Samples& in) {
        // With a Q of 40 the band is about 3000 / 40 = 75 Hz wide, far from the saw's own
        // harmonics at 5, 10, 15 and 20 kHz.
        ResonantFilter band(FilterMode::BandPass, kRate, 3000.0f, 40.0f);
        Samples out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = band.process(in[i]);
        // So narrow a filter takes time to ring up, so only the second half of its output is
        // measured.
        return rms(std::span<const float>(out).subspan(out.size() / 2));
    };
    EXPECT_LT(alias(corrected), 0.5f * alias(plain));
}

// --- Envelopes ---

TEST(Adsr, RisesDecaysHoldsAndReleases) {
    // In order: attack time, decay time, sustain level and release time. The attack ends at 0.1 s,
    // the decay at 0.1 + 0.2 = 0.3 s, and the release runs from the end of the hold, 1.0 s, to 1.4
    // s.
    const Adsr e{0.1f, 0.2f, 0.5f, 0.4f};
    const float hold = 1.0f;
    EXPECT_FLOAT_EQ(e.level(0.0f, hold), 0.0f);
    EXPECT_NEAR(e.level(0.05f, hold), 0.5f, 1e-5f);  // linear attack
    EXPECT_NEAR(e.level(0.1f, hold), 1.0f, 1e-5f);
    EXPECT_NEAR(e.level(0.3f, hold), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(e.level(0.7f, hold), 0.5f);
    EXPECT_NEAR(e.level(hold + e.release, hold), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e.level(5.0f, hold), 0.0f);
    EXPECT_FLOAT_EQ(e.length(hold), 1.4f);
    // Monotonic within each stage, continuous at each boundary.
    float previous = 0.0f;
    // Steps of 1 ms, running 50 ms past the end of the release so that the final silence is
    // covered too.
    for (int k = 0; k < 1450; ++k) {
        const float t = 0.001f * k;
        const float v = e.level(t, hold);
        if (k <= 100) {
            EXPECT_GE(v, previous - 1e-6f) << t;
        } else {
            EXPECT_LE(v, previous + 1e-6f) << t;
        }
        // The attack climbs 1 in 100 steps, or 0.01 a step. The limit lies just above that, so a
        // jump at any stage boundary fails.
        EXPECT_LE(std::fabs(v - previous), 0.011f) << "jump at " << t;
        previous = v;
    }
}

TEST(Adsr, ReleaseDuringTheAttackStartsFromTheCurrentLevel) {
    const Adsr e{0.2f, 0.1f, 0.6f, 0.1f};
    const float hold = 0.05f;  // let go a quarter of the way up
    // These two times lie 0.1 ms either side of the release. A release that started from full
    // level, or from the sustain level of 0.6, would jump away from 0.25 between them.
    EXPECT_NEAR(e.level(0.0499f, hold), 0.25f, 0.002f);
    EXPECT_NEAR(e.level(0.0501f, hold), 0.25f, 0.002f);
    EXPECT_FLOAT_EQ(e.level(hold + 0.1f, hold), 0.0f);
}

TEST(Adsr, ZeroTimesJumpStraightToTheirLevel) {
    const Adsr e{0.0f, 0.0f, 0.3f, 0.0f};
    // With no attack and no decay, time 0 is already in the sustain stage, and none of the zero
    // times may be divided by.
    EXPECT_FLOAT_EQ(e.level(0.0f, 1.0f), 0.3f);
    // The end of the hold belongs to the release, which has no length here, so the level is
    // already 0.
    EXPECT_FLOAT_EQ(e.level(1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(e.level(-1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(e.level(std::nanf(""), 1.0f), 0.0f);
}

TEST(Decay, RampsUpThenFallsSixtyDecibelsInTheDecayTime) {
    const float attack = 0.01f, decay = 0.5f;
    Decay d(attack, decay, kRate);
    Samples s(kRate);
    for (float& x : s) x = d.next();
    // The sample where the attack peaks: 0.01 s at 48 kHz is 480.
    const std::size_t top = static_cast<std::size_t>(attack * kRate);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[top / 2], 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(s[top], 1.0f);
    // Sixty decibels down is a factor of 0.001, reached 24000 samples after the peak, at sample
    // 24480.
    EXPECT_NEAR(s[top + static_cast<std::size_t>(decay * kRate)], 0.001f, 0.0001f);
    // Equal neighbours pass, so this says the level never rises again after the peak.
    EXPECT_TRUE(std::is_sorted(s.begin() + top, s.end(), std::greater<float>()));
}

TEST(Glide, SweepsExponentiallyAndHolds) {
    // At 1000 samples a second the one-second sweep ends at index 1000, and the last 500 values
    // show the hold. Half way, at index 500, the value is 100 * sqrt(4) = 200, where a linear
    // sweep would give 250.
    Glide g(100.0f, 400.0f, 1.0f, 1000.0f);
    std::vector<float> f(1500);
    for (float& x : f) x = g.next();
    EXPECT_FLOAT_EQ(f[0], 100.0f);
    EXPECT_NEAR(f[500], 200.0f, 0.5f);  // halfway in time is halfway in octaves
    EXPECT_FLOAT_EQ(f[1000], 400.0f);
    EXPECT_FLOAT_EQ(f[1499], 400.0f);
    EXPECT_FLOAT_EQ(sweepExp(100.0f, 400.0f, 0.5f), 200.0f);
    // Positions outside 0 to 1 are clamped to the nearer end, not extrapolated.
    EXPECT_FLOAT_EQ(sweepExp(100.0f, 400.0f, 7.0f), 400.0f);
    EXPECT_FLOAT_EQ(sweepLin(100.0f, 400.0f, 0.5f), 250.0f);
    EXPECT_FLOAT_EQ(sweepLin(100.0f, 400.0f, -1.0f), 100.0f);
}

// --- Noise ---

TEST(Noise, SameSeedSameSamplesOtherSeedOthers) {
    // Every call is given a newly made generator, so each run starts from its seed and not from
    // where an earlier run stopped.
    auto take = [](auto&& gen) {
        Samples s(2000);
        for (float& x : s) x = gen.next();
        return s;
    };
    EXPECT_EQ(take(WhiteNoise(7)), take(WhiteNoise(7)));
    EXPECT_NE(take(WhiteNoise(7)), take(WhiteNoise(8)));
    EXPECT_EQ(take(PinkNoise(7)), take(PinkNoise(7)));
    EXPECT_NE(take(PinkNoise(7)), take(PinkNoise(8)));
    EXPECT_EQ(take(Dust(7, 500.0f, kRate)), take(Dust(7, 500.0f, kRate)));
}

TEST(Noise, WhiteIsFlatAndPinkLeansLow) {
    WhiteNoise white(1);
    PinkNoise pink(1);
    Samples w(10 * kRate), p(10 * kRate);
    for (float& x : w) x = white.next();
    for (float& x : p) x = pink.next();
    EXPECT_LE(peak(w), 1.0f);
    // Values spread evenly over -1 to 1 have an RMS of 1 / sqrt(3), about 0.577.
    EXPECT_NEAR(rms(w), 1.0f / std::sqrt(3.0f), 0.01f);
    EXPECT_NEAR(mean(w), 0.0, 0.005);
    EXPECT_LT(peak(p), 1.2f);
    EXPECT_GT(rms(p), 0.1f);
    // Share of the signal below 300 Hz: white about 14 % (of RMS), pink far more.
    auto lowShare = [](const Samples& s) {
        // A one-pole low-pass lets through as much white noise as an ideal one 1.57 times as wide:
        // 471 Hz of the 24000 Hz there are, 2 % of the power. The square root of that is the 14 %
        // of RMS.
        OnePoleLowPass lp(300.0f, kRate);
        Samples out(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) out[i] = lp.process(s[i]);
        return rms(out) / rms(s);
    };
    EXPECT_LT(lowShare(w), 0.2f);
    EXPECT_GT(lowShare(p), 0.5f);
}

TEST(Noise, DustClicksAtItsRate) {
    for (float rate : {0.0f, 20.0f, 400.0f}) {
        SCOPED_TRACE(rate);
        Dust dust(3, rate, kRate);
        int clicks = 0;
        for (int i = 0; i < 10 * kRate; ++i) {
            const float x = dust.next();
            // Between clicks the output is exactly zero, so any other value is a click, and its
            // size must lie between 0.2 and 1.
            if (x != 0.0f) {
                ++clicks;
                EXPECT_GE(std::fabs(x), 0.2f);
                EXPECT_LE(std::fabs(x), 1.0f);
            }
        }
        // Ten seconds: a Poisson count within about four standard deviations.
        EXPECT_NEAR(clicks, 10.0f * rate, 4.0f * std::sqrt(10.0f * rate) + 0.5f);
    }
}

// --- Filters ---

TEST(OnePole, LowPassAndHighPassSplitAtTheCutoff) {
    OnePoleLowPass lp(1000.0f, kRate);
    EXPECT_NEAR(gainAt(50.0f, [&](float x) { return lp.process(x); }), 1.0f, 0.01f);
    // At the cutoff a first-order filter is 3 dB down, a gain of 0.707.
    EXPECT_NEAR(gainAt(1000.0f, [&](float x) { return lp.process(x); }), 0.707f, 0.05f);
    // Ten times the cutoff gives a gain of about 0.1 from a first-order filter; the limit leaves
    // room for the digital version's deviation.
    EXPECT_LT(gainAt(10000.0f, [&](float x) { return lp.process(x); }), 0.15f);
    OnePoleHighPass hp(1000.0f, kRate);
    EXPECT_LT(gainAt(50.0f, [&](float x) { return hp.process(x); }), 0.1f);
    EXPECT_NEAR(gainAt(12000.0f, [&](float x) { return hp.process(x); }), 1.0f, 0.1f);
}

// One tone through one filter setting; the measured gain must lie within minGain and maxGain, ends
// included.
struct FilterCase {
    const char* label;
    FilterMode mode;
    float q;
    float hz;  // the test tone; the cutoff is 1 kHz
    float minGain, maxGain;
};

TEST(ResonantFilter, ModesPassAndStopTheRightBands) {
    // A Q of 0.707 gives no resonant peak, so the gain at the cutoff is 0.707 itself; with a Q of
    // 8 it is about 8. At 8 kHz, three octaves up, the low-pass should be 36 dB down, a gain of
    // about 0.016.
    const FilterCase cases[] = {
        {"low-pass passes lows", FilterMode::LowPass, 0.707f, 100.0f, 0.97f, 1.03f},
        {"low-pass is -3 dB at the cutoff", FilterMode::LowPass, 0.707f, 1000.0f, 0.66f, 0.75f},
        {"low-pass falls 12 dB per octave", FilterMode::LowPass, 0.707f, 8000.0f, 0.0f, 0.03f},
        {"resonance peaks at the cutoff", FilterMode::LowPass, 8.0f, 1000.0f, 7.0f, 9.0f},
        {"high-pass stops lows", FilterMode::HighPass, 0.707f, 100.0f, 0.0f, 0.02f},
        {"high-pass passes highs", FilterMode::HighPass, 0.707f, 10000.0f, 0.95f, 1.05f},
        {"band-pass is 1 at the cutoff", FilterMode::BandPass, 5.0f, 1000.0f, 0.95f, 1.05f},
        {"band-pass stops an octave below", FilterMode::BandPass, 5.0f, 250.0f, 0.0f, 0.1f},
        {"band-pass stops an octave above", FilterMode::BandPass, 5.0f, 4000.0f, 0.0f, 0.1f},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new filter for each case, so no ringing from the last one reaches the measurement.
        ResonantFilter f(c.mode, kRate, 1000.0f, c.q);
        const float g = gainAt(c.hz, [&](float x) { return f.process(x); });
        EXPECT_GE(g, c.minGain);
        EXPECT_LE(g, c.maxGain);
    }
}

TEST(ResonantFilter, StaysStableWhileTheCutoffSweepsAndIgnoresNaN) {
    ResonantFilter f(FilterMode::LowPass, kRate, 1000.0f, 20.0f);
    WhiteNoise noise(2);
    float biggest = 0.0f;
    for (int i = 0; i < kRate; ++i) {
        // The cutoff moves every 16 samples, 3000 times over the second, while the filter keeps
        // its state. The high Q makes it ring strongly, which is when sudden changes are most
        // likely to upset it.
        if (i % 16 == 0) f.set(sweepExp(20000.0f, 30.0f, static_cast<float>(i) / kRate), 20.0f);
        biggest = std::max(biggest, std::fabs(f.process(noise.next())));
    }
    EXPECT_TRUE(std::isfinite(biggest));
    EXPECT_LT(biggest, 50.0f);
    // A NaN cutoff must not get into the coefficients or the state, or the next output would be
    // NaN as well.
    f.set(std::nanf(""), 1.0f);
    EXPECT_TRUE(std::isfinite(f.process(1.0f)));
}

// --- Effects ---

TEST(Distortion, CurvesAreOddBoundedAndKeepFullScale) {
    for (float drive : {0.5f, 1.0f, 3.0f, 8.0f}) {
        SCOPED_TRACE(drive);
        // The curve is scaled for each drive so that full scale stays at full scale; more drive
        // changes the shape, not the peak.
        EXPECT_NEAR(softClip(1.0f, drive), 1.0f, 1e-6f);
        EXPECT_NEAR(softClip(-1.0f, drive), -1.0f, 1e-6f);
        // Below anything the curve can return, so the first comparison passes.
        float previous = -2.0f;
        for (float x = -1.0f; x <= 1.0f; x += 0.01f) {
            const float y = softClip(x, drive);
            // An odd curve treats both halves of a wave alike and so adds no constant offset to a
            // symmetric one.
            EXPECT_NEAR(y, -softClip(-x, drive), 1e-6f);
            EXPECT_GE(y, previous);
            EXPECT_LE(std::fabs(y), 1.0f + 1e-6f);
            previous = y;
        }
    }
    // A drive of zero hands the input back unchanged.
    EXPECT_FLOAT_EQ(softClip(0.3f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ(hardClip(2.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(hardClip(-2.0f, 0.5f), -0.5f);
    // Two bits give steps of 0.5: 0.3 is 0.6 of a step and rounds up to 0.5, while 0.2 is 0.4 of a
    // step and rounds down to 0.
    EXPECT_FLOAT_EQ(bitCrush(0.3f, 2), 0.5f);  // levels -1, -0.5, 0, 0.5, 1
    EXPECT_FLOAT_EQ(bitCrush(0.2f, 2), 0.0f);
    // Input beyond full scale is limited to 1.
    EXPECT_FLOAT_EQ(bitCrush(5.0f, 4), 1.0f);
}

TEST(Echo, RepeatsAfterTheDelayFadingByTheFeedback) {
    const float delay = 0.01f;  // 480 samples
    Echo echo(delay, 0.5f, 20000.0f, kRate);
    std::vector<float> out(2000);
    // A single 1 followed by zeros shows each repeat on its own, at multiples of 480 samples.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = echo.process(i == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(out[0], 0.0f);  // no dry signal
    // The first repeat comes back at full level; feedback and damping act only from the second one
    // on.
    EXPECT_FLOAT_EQ(out[480], 1.0f);
    EXPECT_NEAR(out[960], 0.5f, 0.15f);  // the damping low-pass smears it a little
    EXPECT_LT(out[1440], out[960]);
    for (std::size_t i = 1; i < 480; ++i) ASSERT_FLOAT_EQ(out[i], 0.0f) << i;
}

TEST(Reverb, TailDecaysAndGrowsWithTheSize) {
    auto tailEnergy = [](float size) {
        Reverb r(size, 0.5f, kRate);
        Samples left(2 * kRate), right(2 * kRate);
        // Two seconds of the response to a single click, kept for each side.
        for (std::size_t i = 0; i < left.size(); ++i) {
            const StereoSample s = r.process(i == 0 ? 1.0f : 0.0f);
            left[i] = s.left;
            right[i] = s.right;
        }
        EXPECT_NE(left, right);  // decorrelated sides
        const std::span<const float> all(left);
        // The last half second must be quieter than the first, so the tail dies away and does not
        // feed itself.
        EXPECT_LT(rms(all.subspan(kRate + kRate / 2)), rms(all.subspan(0, kRate / 2)));
        return rms(all.subspan(kRate));
    };
    // Each call also runs the checks inside the lambda, so both sizes are tested for decay and for
    // differing sides.
    EXPECT_GT(tailEnergy(1.0f), 3.0f * tailEnergy(0.0f));
}

// --- Buffers and loops ---

TEST(Signal, MixIntoClipsAndMixCircularWraps) {
    Samples dst(5, 0.0f);
    const Samples src = {1, 2, 3};
    // A gain of 2 from frame 3 puts 2 and 4 in the last two frames; the third source sample falls
    // past the end and is dropped, as the buffer does not grow.
    mixInto(dst, src, 2.0f, 3);
    EXPECT_EQ(dst, (Samples{0, 0, 0, 2, 4}));
    mixInto(dst, src, 1.0f, 9);  // wholly past the end: nothing
    EXPECT_EQ(dst, (Samples{0, 0, 0, 2, 4}));

    Samples loop(4, 0.0f);
    // The same source at frame 3 of a loop of 4: the 1 lands on frame 3, then 2 and 3 carry on at
    // frames 0 and 1.
    mixCircular(loop, src, 1.0f, 3);
    EXPECT_EQ(loop, (Samples{2, 3, 0, 1}));
    Samples small(2, 0.0f);
    // Longer than the loop, from frame 5 = frame 1: 1, 0, 1, 0, 1.
    mixCircular(small, Samples{1, 1, 1, 1, 1}, 1.0f, 5);
    // Three of the five ones land on frame 1 and two on frame 0, each added to what is already
    // there.
    EXPECT_EQ(small, (Samples{2, 3}));
}

TEST(Signal, MeasuresNormalisesAndFades) {
    Samples s = {0.1f, -0.4f, 0.2f, 0.0f};
    EXPECT_FLOAT_EQ(peak(s), 0.4f);
    EXPECT_NEAR(rms(s), std::sqrt((0.01f + 0.16f + 0.04f) / 4.0f), 1e-6f);
    // normalise returns the gain it applied: 0.8 / 0.4 = 2. The peak comes from the negative
    // sample, so size counts and not sign.
    EXPECT_FLOAT_EQ(normalise(s, 0.8f), 2.0f);
    EXPECT_FLOAT_EQ(s[1], -0.8f);
    Samples silent(4, 0.0f);
    // Silence has no peak to divide by; it is left as it is and the gain reported is 1.
    EXPECT_FLOAT_EQ(normalise(silent, 0.8f), 1.0f);
    EXPECT_EQ(silent, Samples(4, 0.0f));
    // Empty buffers measure as 0; the RMS must not divide by their size.
    EXPECT_FLOAT_EQ(peak(Samples{}), 0.0f);
    EXPECT_FLOAT_EQ(rms(Samples{}), 0.0f);

    Samples ones(100, 1.0f);
    fadeIn(ones, 10);
    fadeOut(ones, 10);
    EXPECT_LT(ones.front(), 0.05f);
    EXPECT_LT(ones.back(), 0.05f);
    EXPECT_FLOAT_EQ(ones[50], 1.0f);
    EXPECT_TRUE(std::is_sorted(ones.begin(), ones.begin() + 10));
    EXPECT_EQ(frameCount(0.5, 48000), 24000u);
    // A negative length gives no frames. Converted straight to an unsigned count it could come out
    // as a huge one.
    EXPECT_EQ(frameCount(-1.0, 48000), 0u);
    EXPECT_EQ(interleave(Samples{1, 2}, Samples{3, 4}), (Samples{1, 3, 2, 4}));
}

TEST(Signal, ProcessLoopGivesTheLoopAsItSoundsTheSecondTimeRound) {
    // A loop of 4.5 cycles of a square-ish wave through a slow low-pass. Filtering the loop
    // repeated many times settles into one periodic shape; processLoop must give that shape.
    const std::size_t n = 1000;
    Samples loop(n);
    for (std::size_t i = 0; i < n; ++i)
        loop[i] = std::sin(2 * kPi * 4.5f * i / n) > 0 ? 1.0f : -0.5f;
    Samples expected(n);
    {
        OnePoleLowPass lp(200.0f, kRate);
        // The filter's time constant is about 48000 / (2 pi * 200) = 38 samples, so 20 rounds of
        // 1000 are ample to settle. Each round overwrites the last, leaving only the final,
        // periodic one.
        for (int round = 0; round < 20; ++round)
            for (std::size_t i = 0; i < n; ++i) expected[i] = lp.process(loop[i]);
    }
    OnePoleLowPass lp(200.0f, kRate);
    // Works in place, with a fresh filter whose state lives outside the callback. One plain pass
    // would begin from the filter's empty state and leave the wrong shape at the start of the
    // loop. The callback's second argument is not needed here.
    processLoop(loop, n, [&](float x, std::size_t) { return lp.process(x); });
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(loop[i], expected[i], 1e-4f) << i;
}

TEST(Signal, LoopSeamFindsAJumpAtTheJoin) {
    // Whole cycles of a sine join smoothly; a cycle and a half does not.
    auto sine = [](float cycles) {
        Samples s(4800);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::sin(2 * kPi * cycles * i / s.size());
        return s;
    };
    const LoopSeam smooth = loopSeam(sine(10.0f), 1);
    // A sine joins at its zero crossing, where it is steepest, so the step over the join is as
    // large as the largest inside; the 1 % is for rounding.
    EXPECT_LE(smooth.wrapStep, smooth.maxStep * 1.01f);
    EXPECT_LE(smooth.wrapCurve, smooth.maxCurve * 1.01f);
    const Samples broken = [] {
        Samples s(4800);
        // One and a half cycles of a cosine run from 1 to about -1, so the join jumps by 2. The
        // largest inner step is about 2 pi * 1.5 / 4800 = 0.002, a thousand times smaller.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::cos(2 * kPi * 1.5f * i / s.size());
        return s;
    }();
    const LoopSeam jump = loopSeam(broken, 1);
    EXPECT_GT(jump.wrapStep, 100.0f * jump.maxStep);
    // Stereo: the worst channel counts.
    const LoopSeam stereo = loopSeam(interleave(sine(10.0f), broken), 2);
    EXPECT_FLOAT_EQ(stereo.wrapStep, jump.wrapStep);
}

}  // namespace
}  // namespace vl::synth
