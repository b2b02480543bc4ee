// The layers the bank's recipes are made of (internal): a pitched tone with a glide, a noise
// burst through a moving filter, a struck metal bar, and the finishing steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/audio/synth/filter.h"
#include "engine/audio/synth/oscillator.h"
#include "engine/audio/synth/recipes.h"
#include "engine/audio/synth/signal.h"

namespace vl::synth::recipes {

// Modulations (glides, vibrato, moving cutoffs) are recomputed once every this many frames,
// a third of a millisecond at 48 kHz: far too quick to hear as steps, and it spares a power
// or a tangent per sample.
constexpr std::size_t kControlFrames = 16;

// Pink noise times this has the weight the recipes were voiced with (about white noise's
// loudness in the low bands).
constexpr float kPinkGain = 2.27f;

Samples silence(const Context& c, double seconds);

// A waveform gliding from `from` to `to` Hz over `glide` seconds (exponentially) under an
// attack and an exponential decay; rendering stops once it is inaudible.
struct Tone {
    Waveform wave = Waveform::Sine;
    float start = 0.0f;  // seconds into the buffer
    float from = 100.0f;
    float to = 100.0f;
    float glide = 0.0f;
    float attack = 0.002f;
    float decay = 0.1f;  // seconds to -60 dB
    float gain = 1.0f;
    float lowPass = 0.0f;  // Hz; 0 for none
};
void addTone(Samples& out, const Context& c, const Tone& t);

// Noise through a resonant filter whose cutoff may glide from `cutoff` to `cutoffEnd` over
// `sweep` seconds, under an attack and an exponential decay.
struct Burst {
    float start = 0.0f;
    float attack = 0.001f;
    float decay = 0.1f;
    float gain = 1.0f;
    FilterMode mode = FilterMode::BandPass;
    float cutoff = 1000.0f;
    float cutoffEnd = 0.0f;  // 0: no sweep
    float sweep = 0.0f;
    float q = 0.707f;
    bool pink = false;
    std::uint64_t seedKey = 0;  // which of the recipe's noise streams
};
void addBurst(Samples& out, const Context& c, const Burst& b);

// A struck metal bar at fundamental f0: inharmonic partials in pairs that beat, each dying at
// its own pace (ring scales the decays), plus the strike's noise.
void addClank(Samples& out, const Context& c, float start, float f0, float ring, float gain,
              std::uint64_t seedKey);

// Adds the wet reverb / echo of the buffer to it (leave room at the end for the tail).
void addReverb(Samples& s, const Context& c, float size, float damping, float mix);
void addEcho(Samples& s, const Context& c, float delay, float feedback, float mix);
void saturate(Samples& s, float drive);

// Removes any offset, ends on silence and scales to the clip's peak level.
Samples finish(Samples s, const Context& c, float level);

}  // namespace vl::synth::recipes
