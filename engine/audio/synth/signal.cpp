/*
 * Does the buffer arithmetic for synthesised sounds: placing them in a mix, setting their level,
 * fading their ends and measuring how well a loop closes. The functions share no state and work in
 * the caller's memory, except interleave, which allocates its result. Circular mixing is a series
 * of plain mixes, and normalising is a peak scan followed by a scale. The seam measurement only
 * reads: it returns the jumps across the join beside those inside the clip, and leaves the verdict
 * to the caller.
 */
#include "engine/audio/synth/signal.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace vl::synth {

std::size_t frameCount(double seconds, int sampleRate) {
    // The negated test also catches NaN, which must not reach llround.
    if (!(seconds > 0.0) || sampleRate <= 0) return 0;
    return static_cast<std::size_t>(std::llround(seconds * sampleRate));
}

void mixInto(std::span<float> dst, std::span<const float> src, float gain, std::size_t offset) {
    if (offset >= dst.size()) return;
    const std::size_t n = std::min(src.size(), dst.size() - offset);
    float* d = dst.data() + offset;
    for (std::size_t i = 0; i < n; ++i) d[i] += gain * src[i];
}

void mixCircular(std::span<float> dst, std::span<const float> src, float gain, std::size_t offset) {
    const std::size_t n = dst.size();
    if (n == 0) return;
    // Each pass mixes one run up to the end of dst, then restarts at 0. With 4 samples in dst, 10
    // in src and offset 6, the runs are 2 samples at index 2, then 4 and 4 at index 0, so a long
    // source overlaps itself.
    std::size_t at = offset % n;
    std::size_t done = 0;
    while (done < src.size()) {
        const std::size_t run = std::min(src.size() - done, n - at);
        mixInto(dst, src.subspan(done, run), gain, at);
        done += run;
        at = 0;
    }
}

void scale(std::span<float> samples, float gain) {
    for (float& s : samples) s *= gain;
}

float peak(std::span<const float> samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

float rms(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    // Summed in double so that small squares are not lost against a large running total in long
    // clips.
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / samples.size()));
}

float normalise(std::span<float> samples, float targetPeak) {
    const float p = peak(samples);
    // Silence has no gain that would reach the target, and dividing by its peak would give
    // infinity, so it reports a gain of 1.
    if (p <= 0.0f) return 1.0f;
    const float gain = std::clamp(targetPeak, 0.0f, 1.0f) / p;
    scale(samples, gain);
    return gain;
}

namespace {
float rampUp(std::size_t i, std::size_t frames) {
    // The half-sample offset keeps the ramp symmetric and off both 0 and 1: with 4 frames x runs
    // 0.125, 0.375, 0.625, 0.875, and the gain goes from about 0.04 to 0.96.
    const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(frames);
    return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * x);
}
}  // namespace

void fadeIn(std::span<float> samples, std::size_t frames) {
    frames = std::min(frames, samples.size());
    for (std::size_t i = 0; i < frames; ++i) samples[i] *= rampUp(i, frames);
}

void fadeOut(std::span<float> samples, std::size_t frames) {
    frames = std::min(frames, samples.size());
    const std::size_t n = samples.size();
    // Walks back from the end, so the last sample gets the smallest gain, mirroring fadeIn.
    for (std::size_t i = 0; i < frames; ++i) samples[n - 1 - i] *= rampUp(i, frames);
}

Samples interleave(std::span<const float> left, std::span<const float> right) {
    assert(left.size() == right.size() && "interleave needs two buffers of the same length");
    const std::size_t n = std::min(left.size(), right.size());
    Samples out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

LoopSeam loopSeam(std::span<const float> interleaved, int channels) {
    LoopSeam seam;
    if (channels < 1) return seam;
    const std::size_t c = static_cast<std::size_t>(channels);
    const std::size_t n = interleaved.size() / c;
    // A second difference needs three frames; shorter clips return all zeros.
    if (n < 3) return seam;
    for (std::size_t ch = 0; ch < c; ++ch) {
        auto at = [&](std::size_t i) { return interleaved[i * c + ch]; };
        double sumSq = 0.0;
        float maxStep = 0.0f, maxCurve = 0.0f;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const float step = at(i + 1) - at(i);
            sumSq += static_cast<double>(step) * step;
            maxStep = std::max(maxStep, std::fabs(step));
            if (i + 2 < n)
                maxCurve = std::max(maxCurve, std::fabs(at(i + 2) - 2 * at(i + 1) + at(i)));
        }
        const float wrapStep = std::fabs(at(0) - at(n - 1));
        // Two triples of neighbouring frames straddle the join: last, 0, 1 and last but one, last,
        // 0. The worse one counts.
        const float wrapCurve = std::max(std::fabs(at(1) - 2 * at(0) + at(n - 1)),
                                         std::fabs(at(0) - 2 * at(n - 1) + at(n - 2)));
        // Each figure takes its own maximum over the channels, so in stereo wrapStep and maxStep
        // may come from different sides.
        seam.wrapStep = std::max(seam.wrapStep, wrapStep);
        seam.maxStep = std::max(seam.maxStep, maxStep);
        seam.stepRms = std::max(seam.stepRms, static_cast<float>(std::sqrt(sumSq / (n - 1))));
        seam.wrapCurve = std::max(seam.wrapCurve, wrapCurve);
        seam.maxCurve = std::max(seam.maxCurve, maxCurve);
    }
    return seam;
}

}  // namespace vl::synth
