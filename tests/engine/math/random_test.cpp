// The shared generator: same seed, same draws on every machine; bounds; even spread.
#include "engine/math/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "tests/engine/math/math_test_util.h"

namespace vl {
namespace {

// Checks the seeded random generator in two ways: by exact comparison of sequences, where one
// extra or missing draw shows, and by statistics over many draws, where ranges, averages and
// spread are tested. Each test seeds its own generator, so even the statistical checks repeat
// exactly and do not fail by chance from run to run. Only one test touches the shared instance,
// and it reseeds that instance before use.
TEST(Random, MatchesTheReferenceSequence) {
    // First outputs of the reference PCG32 for seed 42 on stream 54. Any machine or
    // compiler that draws differently breaks seeded replays.
    Random r(42);
    const uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u,
                                 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    for (uint32_t e : expected) EXPECT_EQ(r.nextUint(), e);
}

TEST(Random, SameSeedGivesSameDraws) {
    // Mixes integer, float, vector and rotation draws on one stream. If a method used up a
    // different number of raw values on a repeat, all later entries would shift, and the exact
    // float comparison would show it.
    auto draw = [](Random& r) {
        std::vector<float> out;
        for (int i = 0; i < 50; ++i) {
            out.push_back(static_cast<float>(r.rangeInt(-100, 100)));
            out.push_back(r.rangeFloat(-5.0f, 5.0f));
            Vec3 p = r.insideUnitSphere();
            Quat q = r.rotationUniform();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    Random a(1234), b(1234), c(1235);
    std::vector<float> first = draw(a);
    EXPECT_EQ(first, draw(b));
    EXPECT_NE(first, draw(c));
    // By now a has advanced through a full round of draws, so equality proves that seeding resets
    // the whole state.
    a.seed(1234);
    EXPECT_EQ(first, draw(a)) << "reseeding must restart the sequence";
}

TEST(Random, SharedInstanceIsOneGenerator) {
    EXPECT_EQ(&sharedRandom(), &sharedRandom());
    sharedRandom().seed(7);
    // A separate generator with the same seed shows that seed() and the constructor start the
    // sequence at the same place.
    Random local(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sharedRandom().nextUint(), local.nextUint());
}

TEST(Random, IntRangeExcludesUpperBound) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {{0, 1}, {-3, 4}, {0, 10}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MIN + 3}};
    Random r(99);
    for (const Case& c : cases) {
        // The subtraction is widened so that a wide case cannot overflow in it; the span itself
        // must still fit an int, as it sizes the hit table.
        int span = static_cast<int>(static_cast<long long>(c.max) - c.min);
        std::vector<int> hits(span, 0);
        // With 200 draws per possible value, missing one is practically impossible: for a span of
        // 10 the chance is 0.9^2000.
        for (int i = 0; i < 200 * span; ++i) {
            int v = r.rangeInt(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            ++hits[v - c.min];
        }
        for (int k = 0; k < span; ++k)
            EXPECT_GT(hits[k], 0) << c.min << ".." << c.max << " missed " << k;
    }
}

TEST(Random, IntRangeWithEmptyRangeReturnsMin) {
    Random r(5);
    EXPECT_EQ(r.rangeInt(5, 5), 5);
    EXPECT_EQ(r.rangeInt(5, 3), 5);
    // Here max - min does not fit an int, so the empty range has to be recognised without relying
    // on that difference.
    EXPECT_EQ(r.rangeInt(INT_MAX, INT_MIN), INT_MAX);
}

TEST(Random, IntRangeCoversTheFullIntRange) {
    Random r(11);
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The span is 2^32 - 1, which fits an unsigned 32-bit value but not an int. INT_MAX stays
        // excluded as the upper bound.
        int v = r.rangeInt(INT_MIN, INT_MAX);
        EXPECT_NE(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, IntRangeIsEven) {
    // A range of 3 does not divide 2^32: a plain modulo would favour the low values.
    Random r(3);
    int hits[3] = {};
    const int draws = 300000;
    for (int i = 0; i < draws; ++i) ++hits[r.rangeInt(0, 3)];
    // Each value is expected 100000 times, give or take 3000. The standard deviation is about 258,
    // so an even generator stays far inside the margin.
    for (int h : hits) EXPECT_NEAR(h, draws / 3, draws / 100);
}

TEST(Random, FloatRangeReachesBothBounds) {
    Random r(21);
    // The bounds are neighbouring floats with nothing between them, so each draw must be one or
    // the other, and both must turn up because this range includes its upper end.
    const float lo = 1.0f, hi = std::nextafter(1.0f, 2.0f);
    bool sawLo = false, sawHi = false;
    for (int i = 0; i < 1000; ++i) {
        float v = r.rangeFloat(lo, hi);
        ASSERT_TRUE(v == lo || v == hi) << v;
        sawLo |= v == lo;
        sawHi |= v == hi;
    }
    EXPECT_TRUE(sawLo && sawHi);
}

TEST(Random, FloatRangeStaysWithinBounds) {
    struct Case {
        float a, b;
    };
    const float big = std::numeric_limits<float>::max();
    // The table includes bounds given in reverse order and the range from -big to big, whose width
    // overflows a float to infinity.
    const Case cases[] = {{-5.0f, 5.0f}, {0.1f, 0.3f}, {10.0f, -10.0f},
                          {-big, big},   {big, big},   {1e-30f, 2e-30f}};
    Random r(8);
    for (const Case& c : cases) {
        float lo = std::fmin(c.a, c.b), hi = std::fmax(c.a, c.b);
        for (int i = 0; i < 2000; ++i) {
            float v = r.rangeFloat(c.a, c.b);
            ASSERT_TRUE(v >= lo && v <= hi) << v << " outside " << c.a << ", " << c.b;
        }
    }
    EXPECT_EQ(r.rangeFloat(2.5f, 2.5f), 2.5f);
}

TEST(Random, ValueIsUniformInUnitInterval) {
    Random r(13);
    double sum = 0;
    int low = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        float v = r.value();
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
        sum += v;
        // The comparison adds 1 or 0. Counting the lowest quarter catches what the mean misses: a
        // generator stuck at 0.5 would have a perfect mean.
        low += v < 0.25f;
    }
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
    EXPECT_NEAR(static_cast<double>(low) / draws, 0.25, 0.01);
}

TEST(Random, PointsFillTheirShapesEvenly) {
    // Mean distance from the centre is 3/4 for a uniform ball and 2/3 for a uniform disc;
    // the mean position is the centre.
    Random r(17);
    const int draws = 50000;
    double ball = 0, disc = 0;
    Vec3 ballMean, dirMean;
    for (int i = 0; i < draws; ++i) {
        Vec3 p = r.insideUnitSphere();
        ASSERT_LE(p.length(), 1.0f + 1e-6f);
        // Picking the radius evenly would crowd points near the centre and give a mean distance of
        // 1/2, well outside the tolerance for both shapes.
        ball += p.length();
        ballMean += p / draws;
        Vec3 d = r.onUnitSphere();
        ASSERT_NEAR(d.length(), 1.0f, 1e-6f);
        dirMean += d / draws;
        Vec2 c = r.insideUnitCircle();
        ASSERT_LE(c.length(), 1.0f + 1e-6f);
        disc += c.length();
    }
    EXPECT_NEAR(ball / draws, 0.75, 0.01);
    EXPECT_NEAR(disc / draws, 2.0 / 3.0, 0.01);
    EXPECT_LT(ballMean.length(), 0.02f);
    EXPECT_LT(dirMean.length(), 0.02f);
}

TEST(Random, RotationsAreUniform) {
    // For uniform rotations the mean of |w| is 4 / (3 pi) and turned directions spread evenly.
    Random r(19);
    const int draws = 50000;
    double absW = 0;
    Vec3 fwdMean;
    for (int i = 0; i < draws; ++i) {
        Quat q = r.rotationUniform();
        ASSERT_NEAR(quatLength(q), 1.0f, 1e-6f);
        // The absolute value is taken because q and -q are the same rotation, so the sign of w
        // carries no meaning. The expected mean is about 0.424.
        absW += std::fabs(q.w);
        fwdMean += (q * Vec3::forward()) / draws;
    }
    EXPECT_NEAR(absW / draws, 4.0 / (3.0 * kPi), 0.01);
    EXPECT_LT(fwdMean.length(), 0.02f);
}

}  // namespace
}  // namespace vl
