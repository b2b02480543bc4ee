#include "engine/services/noise.h"

#include <cmath>
#include <cstdint>

namespace vl::noise {
namespace {

// Integer finaliser with good avalanche (every input bit flips about half the output bits).
std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Beyond 2^62 a float has no fraction left: every such coordinate is a lattice point.
constexpr float kLatticeLimit = 4.6116860e18f;

// Quintic ease 6u^5 - 15u^4 + 10u^3: zero slope and curvature at both ends.
float ease(float u) {
    return u * u * u * (u * (u * 6.0f - 15.0f) + 10.0f);
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Eight unit gradients, 45 degrees apart.
constexpr float kDiag = 0.70710678f;
constexpr float kGradX[8] = {1.0f, -1.0f, 0.0f, 0.0f, kDiag, -kDiag, kDiag, -kDiag};
constexpr float kGradY[8] = {0.0f, 0.0f, 1.0f, -1.0f, kDiag, kDiag, -kDiag, -kDiag};

std::uint32_t corner(std::uint32_t ix, std::uint32_t iy, std::uint32_t seedMix) {
    return mix(ix ^ mix(iy ^ seedMix));
}

float clampUnit(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

std::uint32_t hash(std::uint32_t value, std::uint32_t seed) {
    return mix(value ^ mix(seed + 0x9e3779b9U));
}

float perlin1(float x, std::uint32_t seed) {
    if (!std::isfinite(x) || std::fabs(x) >= kLatticeLimit) return 0.0f;
    const float fx = std::floor(x);
    const float u = x - fx;
    // Lattice coordinates wrap at 2^32: the pattern repeats far beyond any game use.
    const auto ix = static_cast<std::uint32_t>(static_cast<std::int64_t>(fx));
    const std::uint32_t seedMix = mix(seed + 0x9e3779b9U);
    // Slopes in [-1, 1) from the top 24 bits of each lattice hash.
    const float g0 = static_cast<float>(mix(ix ^ seedMix) >> 8) * (2.0f / 16777216.0f) - 1.0f;
    const float g1 =
        static_cast<float>(mix((ix + 1U) ^ seedMix) >> 8) * (2.0f / 16777216.0f) - 1.0f;
    // With slopes of at most 1 the blend stays within [-0.5, 0.5].
    return clampUnit(2.0f * lerp(g0 * u, g1 * (u - 1.0f), ease(u)));
}

float perlin2(float x, float y, std::uint32_t seed) {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.0f;
    if (std::fabs(x) >= kLatticeLimit || std::fabs(y) >= kLatticeLimit) return 0.0f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float u = x - fx;
    const float v = y - fy;
    const auto ix = static_cast<std::uint32_t>(static_cast<std::int64_t>(fx));
    const auto iy = static_cast<std::uint32_t>(static_cast<std::int64_t>(fy));
    const std::uint32_t seedMix = mix(seed + 0x9e3779b9U);

    // Each corner's gradient dotted with the offset from that corner.
    auto dotCorner = [&](std::uint32_t cx, std::uint32_t cy, float dx, float dy) {
        const std::uint32_t g = corner(cx, cy, seedMix) & 7U;
        return kGradX[g] * dx + kGradY[g] * dy;
    };
    const float n00 = dotCorner(ix, iy, u, v);
    const float n10 = dotCorner(ix + 1U, iy, u - 1.0f, v);
    const float n01 = dotCorner(ix, iy + 1U, u, v - 1.0f);
    const float n11 = dotCorner(ix + 1U, iy + 1U, u - 1.0f, v - 1.0f);

    const float su = ease(u);
    const float n = lerp(lerp(n00, n10, su), lerp(n01, n11, su), ease(v));
    // Unit gradients keep 2D gradient noise within +-sqrt(1/2); scale that to +-1.
    return clampUnit(n * 1.41421356f);
}

}  // namespace vl::noise
