// Gradient noise: range, lattice zeros, smoothness, seeds and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/services/noise.h"

namespace vl {
namespace {

// Samples on an irregular grid that also crosses zero and negative coordinates.
template <class F>
void forSamples(F&& f) {
    for (int i = -400; i <= 400; ++i) {
        const float x = static_cast<float>(i) * 0.0731f;
        for (int j = -40; j <= 40; ++j) f(x, static_cast<float>(j) * 0.377f + 0.01f);
    }
}

TEST(Noise, StaysWithinUnitRangeAndUsesMostOfIt) {
    float lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
    forSamples([&](float x, float y) {
        const float a = noise::perlin1(x + y * 37.0f, 3);
        const float b = noise::perlin2(x, y, 3);
        ASSERT_LE(std::fabs(a), 1.0f);
        ASSERT_LE(std::fabs(b), 1.0f);
        lo1 = std::min(lo1, a), hi1 = std::max(hi1, a);
        lo2 = std::min(lo2, b), hi2 = std::max(hi2, b);
    });
    // A shake's amplitude is its magnitude: the noise must actually swing both ways.
    EXPECT_LT(lo1, -0.6f);
    EXPECT_GT(hi1, 0.6f);
    EXPECT_LT(lo2, -0.6f);
    EXPECT_GT(hi2, 0.6f);
}

TEST(Noise, ZeroOnTheLattice) {
    for (int i = -5; i <= 5; ++i) {
        EXPECT_EQ(noise::perlin1(static_cast<float>(i), 7), 0.0f) << i;
        for (int j = -5; j <= 5; ++j)
            EXPECT_EQ(noise::perlin2(static_cast<float>(i), static_cast<float>(j), 7), 0.0f);
    }
}

TEST(Noise, IsSmooth) {
    // Slopes of the blended gradients are bounded, so a small step moves the value a little,
    // including across lattice lines and across zero.
    const float h = 1e-3f;
    forSamples([&](float x, float y) {
        ASSERT_LT(std::fabs(noise::perlin1(x + h) - noise::perlin1(x)), 8.0f * h) << x;
        ASSERT_LT(std::fabs(noise::perlin2(x + h, y) - noise::perlin2(x, y)), 8.0f * h) << x;
        ASSERT_LT(std::fabs(noise::perlin2(x, y + h) - noise::perlin2(x, y)), 8.0f * h) << y;
    });
}

TEST(Noise, SameInputSameOutputAndSeedsDiffer) {
    int differing = 0, samples = 0;
    forSamples([&](float x, float y) {
        ASSERT_EQ(noise::perlin2(x, y, 11), noise::perlin2(x, y, 11));
        ASSERT_EQ(noise::perlin1(x, 11), noise::perlin1(x, 11));
        ++samples;
        if (noise::perlin2(x, y, 11) != noise::perlin2(x, y, 12)) ++differing;
    });
    EXPECT_GT(differing, samples * 9 / 10);
    EXPECT_NE(noise::hash(1, 0), noise::hash(2, 0));
    EXPECT_NE(noise::hash(1, 0), noise::hash(1, 1));
}

TEST(Noise, NonFiniteAndHugeInputGiveZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {nan, inf, -inf, 1e30f, -1e30f}) {
        EXPECT_EQ(noise::perlin1(v), 0.0f) << v;
        EXPECT_EQ(noise::perlin2(v, 0.5f), 0.0f) << v;
        EXPECT_EQ(noise::perlin2(0.5f, v), 0.0f) << v;
    }
}

}  // namespace
}  // namespace vl
