// Oscillators for the game's synthesised sounds. The phase runs 0..1 once per cycle and every
// waveform starts its cycle at 0 and rising (sine-like), so a tone started at phase 0 begins
// without a jump (except the saw and square, which jump by nature; give them an attack).
// Saw and square get a PolyBLEP correction at their jumps, which keeps sweeps up to a few kHz
// at 48 kHz free of audible aliasing; the triangle is left plain (its harmonics fall as 1/n²).
#pragma once

#include <cstdint>

namespace vl::synth {

enum class Waveform : std::uint8_t { Sine, Square, Saw, Triangle };

class Oscillator {
  public:
    // sampleRate in Hz (8000..192000, typically 48000); phase 0..1 is where the cycle starts.
    Oscillator(Waveform waveform, float sampleRate, double phase = 0.0);

    // The next sample, -1..1, at `hz` (may change every sample, for sweeps and vibrato).
    // Negative or NaN frequencies hold the phase; frequencies above half the sample rate
    // are treated as just below it.
    float next(float hz);
    // Square only: the fraction of the cycle spent high, clamped to 0.05..0.95 (default 0.5).
    void setPulseWidth(float width);
    double phase() const { return phase_; }
    Waveform waveform() const { return waveform_; }

  private:
    Waveform waveform_;
    double invRate_;
    double maxStep_;
    double phase_;
    double pulseWidth_ = 0.5;
};

}  // namespace vl::synth
