// Smooth pseudo-random noise for procedural motion: the camera shake, the grapple rope's
// wobble. Gradient ("Perlin") noise on an integer lattice: each lattice point gets a
// gradient picked by an integer hash of its coordinates and a seed, and values between
// lattice points blend the gradients with a quintic ease, so the result and its slope are
// continuous.
//
// Only integer hashing and float add, multiply and floor are used (no table, no library
// random, no trigonometry), so the same input gives the same output on every machine.
#pragma once

#include <cstdint>

namespace vl::noise {

// Noise along a line, in [-1, 1]. Zero at every integer x; it changes sign about once per
// unit, so x = seconds * frequency gives a wobble of roughly that many hertz. Different
// seeds give unrelated curves. Non-finite x gives 0.
float perlin1(float x, std::uint32_t seed = 0);

// Noise over the plane, in [-1, 1]. Zero at integer lattice points; sampling along a line
// y = c with a non-integer c gives a 1D curve without forced zeros. Non-finite input gives 0.
float perlin2(float x, float y, std::uint32_t seed = 0);

// A well-mixed 32-bit hash of a value and a seed; the lattice hash, exposed so that callers
// can derive per-instance offsets from a counter.
std::uint32_t hash(std::uint32_t value, std::uint32_t seed = 0);

}  // namespace vl::noise
