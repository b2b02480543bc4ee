// Envelopes and glides: the shapes that make a tone or a noise into a sound.
//   Adsr:  attack (linear rise to 1), decay (curving down to the sustain level), sustain while
//          the note is held, release (curving down to 0). Evaluated at a time, no state.
//   Decay: a short linear attack and then an exponential fall, the usual shape of a hit;
//          one multiply per sample.
//   Glide: an exponential pitch sweep from one frequency to another over a time, then holding.
#pragma once

namespace vl::synth {

struct Adsr {
    float attack = 0.01f;  // seconds from 0 to 1
    float decay = 0.1f;    // seconds from 1 to sustain
    float sustain = 0.7f;  // level 0..1 while held
    float release = 0.2f;  // seconds from the level at note-off to 0

    // The level 0..1 at t seconds after the note starts, for a note held `hold` seconds; the
    // release starts at `hold` from wherever the envelope is then (also mid-attack).
    float level(float t, float hold) const;
    // Seconds until the envelope is silent for a note held `hold` seconds.
    float length(float hold) const { return hold + release; }
};

class Decay {
  public:
    // attack: seconds of the linear rise (0: starts at 1); decay: seconds to fall from 1 to
    // 1/1000 (-60 dB). sampleRate in Hz.
    Decay(float attack, float decay, float sampleRate);
    float next();
    // The level the next call returns.
    float level() const { return level_; }

  private:
    int attackFrames_;
    int frame_ = 0;
    float factor_;
    float level_;
};

class Glide {
  public:
    // from and to in Hz (> 0; smaller values are raised to 1 Hz); seconds ≥ 0.
    Glide(float from, float to, float seconds, float sampleRate);
    // The current frequency, then one sample on.
    float next();

  private:
    double value_;
    double factor_;
    double to_;
    int framesLeft_;
};

// Exponential and linear interpolation between a and b as x runs 0..1 (x is clamped).
// sweepExp needs a, b > 0 (use it for frequencies).
float sweepExp(float a, float b, float x);
float sweepLin(float a, float b, float x);

}  // namespace vl::synth
