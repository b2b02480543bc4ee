// Sample buffers of synthesised sounds: mixing, measuring, normalising, fades, and the two
// helpers that make loops seamless.
//
// A loop is seamless when its last sample leads into its first as any sample leads into the
// next. The bank gets there by building loops as if they were circular: sounds that run past
// the end are mixed back in at the start (mixCircular), and filters and effects run over the
// loop's end once before they process it from the start (processLoop), so the start hears
// the end's echoes and tails exactly as a second time round would.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vl::synth {

using Samples = std::vector<float>;

// Whole frames in `seconds` at `sampleRate` (rounded, never negative).
std::size_t frameCount(double seconds, int sampleRate);

// dst[offset + i] += gain × src[i] for the part that fits inside dst.
void mixInto(std::span<float> dst, std::span<const float> src, float gain = 1.0f,
             std::size_t offset = 0);
// The same, but what runs past the end of dst wraps round to its start (for loops).
void mixCircular(std::span<float> dst, std::span<const float> src, float gain = 1.0f,
                 std::size_t offset = 0);

void scale(std::span<float> samples, float gain);
// Largest absolute value; 0 for an empty buffer.
float peak(std::span<const float> samples);
// Root mean square; 0 for an empty buffer.
float rms(std::span<const float> samples);
// Scales the samples so that their peak is targetPeak (0..1); silence stays silence.
// Returns the gain applied.
float normalise(std::span<float> samples, float targetPeak);
// Raised-cosine fades over the first / last `frames` samples (mono buffers).
void fadeIn(std::span<float> samples, std::size_t frames);
void fadeOut(std::span<float> samples, std::size_t frames);
// Interleaves two equally long mono buffers into a stereo one.
Samples interleave(std::span<const float> left, std::span<const float> right);

// Runs a stateful processor, float(float sample, size_t index), over the last `warmup`
// samples of the loop without keeping the output, then over the whole loop in place. With a
// warm-up longer than the processor's memory (an echo's or reverb's tail), the result is the
// loop as it sounds the second time round, so it joins its own start without a seam. The
// index lets a processor that changes over time (a moving cutoff) follow the loop's clock.
template <class Processor>
void processLoop(std::span<float> loop, std::size_t warmup, Processor&& process) {
    const std::size_t n = loop.size();
    if (warmup > n) warmup = n;
    for (std::size_t i = n - warmup; i < n; ++i) process(loop[i], i);
    for (std::size_t i = 0; i < n; ++i) loop[i] = process(loop[i], i);
}

// How well a clip's end joins its start, per channel and taking the worst channel:
// the step from the last frame to the first against the steps between neighbours inside the
// clip, and the same for the change of slope (the second difference).
struct LoopSeam {
    float wrapStep = 0.0f;   // |first - last|
    float maxStep = 0.0f;    // largest |s[i+1] - s[i]| inside the clip
    float stepRms = 0.0f;    // RMS of the steps inside the clip
    float wrapCurve = 0.0f;  // largest |second difference| of the three frames across the join
    float maxCurve = 0.0f;   // largest |s[i+2] - 2 s[i+1] + s[i]| inside the clip
};
LoopSeam loopSeam(std::span<const float> interleaved, int channels);

}  // namespace vl::synth
