// Game frames at a fixed 60 a second under drawn frames of any length: the stepper fed frame
// times as a window would see them, and the engine driven through runDrawnFrame, whose game
// code must see 1/60 s frames (times the time scale) at any drawn rate. A slow machine slows
// down instead of spiralling: the game frames of one drawn frame and the physics steps of
// one game frame are capped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace vl {
namespace {

// Drawn frame times in seconds, repeated in turn.
struct DrawnRate {
    const char* name;
    std::vector<double> frameTimes;
};

const DrawnRate kRates[] = {
    {"30 fps", {1.0 / 30.0}},
    {"50 fps", {1.0 / 50.0}},
    {"60 fps", {1.0 / 60.0}},
    {"120 fps", {1.0 / 120.0}},
    {"144 fps", {1.0 / 144.0}},
    {"alternating 1/37 and 1/90 s", {1.0 / 37.0, 1.0 / 90.0}},
    {"jittery about 60 fps", {0.0161, 0.0173, 0.0158, 0.0175}},
};

// Drawn frames covering at least `seconds` of real time at this rate, and the game frames
// due in them: every whole 1/60 s of their sum.
struct Span {
    int drawn = 0;
    std::int64_t gameFrames = 0;
};
Span spanOf(const DrawnRate& rate, double seconds) {
    double t = 0.0;
    int n = 0;
    while (t + 1e-9 < seconds)
        t += rate.frameTimes[static_cast<std::size_t>(n++) % rate.frameTimes.size()];
    return {n, static_cast<std::int64_t>(std::floor(t * 60.0 + 1e-6))};
}

double frameTime(const DrawnRate& rate, int i) {
    return rate.frameTimes[static_cast<std::size_t>(i) % rate.frameTimes.size()];
}

TEST(FrameStepper, AnyDrawnRateMakesSixtyGameFramesASecond) {
    for (const DrawnRate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        FrameStepper stepper;
        const Span span = spanOf(rate, 10.0);
        int most = 0;
        for (int i = 0; i < span.drawn; ++i) {
            const int due = stepper.advance(frameTime(rate, i));
            most = std::max(most, due);
            EXPECT_GE(stepper.alpha(), 0.0f);
            EXPECT_LT(stepper.alpha(), 1.0f);
        }
        EXPECT_GE(span.gameFrames, 600);
        EXPECT_LE(span.gameFrames, 601);
        EXPECT_EQ(stepper.gameFrames(), span.gameFrames) << "every whole 1/60 s, no more";
        EXPECT_EQ(stepper.droppedSeconds(), 0.0);
        // A drawn frame of 1/30 s runs two game frames; none runs more than it covers.
        EXPECT_LE(most, 3);
    }
}

TEST(FrameStepper, FastDrawingBlendsBetweenGameFrames) {
    FrameStepper stepper;
    // Four drawn frames per game frame: 0, 1/4, 2/4, 3/4 of the way, then the next frame.
    std::vector<int> due;
    std::vector<float> alpha;
    for (int i = 0; i < 8; ++i) {
        due.push_back(stepper.advance(1.0 / 240.0));
        alpha.push_back(stepper.alpha());
    }
    EXPECT_EQ(due, (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1}));
    const float expected[] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(alpha[i], expected[i], 1e-4f) << "frame " << i;
}

TEST(FrameStepper, ASlowFrameRunsAtMostTheCapAndTheRestIsDropped) {
    FrameStepper stepper;
    ASSERT_EQ(stepper.maxGameFrames(), kDefaultMaxGameFramesPerDrawnFrame);
    // 122 ms: seven game frames are due, five run, two are let go.
    EXPECT_EQ(stepper.advance(0.122), 5);
    EXPECT_NEAR(stepper.lastDroppedSeconds(), 2.0 / 60.0, 1e-9);
    EXPECT_LT(stepper.alpha(), 1.0f);
    // The next ordinary frame is not made longer by the slow one.
    EXPECT_EQ(stepper.advance(1.0 / 60.0), 1);
    EXPECT_EQ(stepper.lastDroppedSeconds(), 0.0);

    // A stall of a whole second (a dragged window) also runs five, not sixty.
    EXPECT_EQ(stepper.advance(1.0), 5);
    EXPECT_GT(stepper.lastDroppedSeconds(), 0.9);
    // Nonsense frame times run nothing.
    EXPECT_EQ(stepper.advance(-1.0), 0);
    EXPECT_EQ(stepper.advance(std::nan("")), 0);
    EXPECT_EQ(stepper.advance(INFINITY), 0);
}

// A machine whose game frames cost more than they cover: each drawn frame takes as long as
// the game frames it ran. Without a cap every drawn frame would need more game frames than
// the last; with it the drawn frames settle and the game runs slower than real time.
TEST(FrameStepper, AMachineTooSlowForTheGameSlowsDownInsteadOfSpiralling) {
    constexpr double kCostPerGameFrame = 0.030;  // 30 ms for a 16.7 ms frame
    FrameStepper stepper;
    double frame = 1.0 / 60.0;
    double real = 0.0;
    double longest = 0.0;
    for (int i = 0; i < 600; ++i) {
        const int due = stepper.advance(frame);
        real += frame;
        frame = std::max(1.0 / 60.0, due * kCostPerGameFrame);
        longest = std::max(longest, frame);
    }
    EXPECT_LE(longest, kDefaultMaxGameFramesPerDrawnFrame * kCostPerGameFrame + 1e-9)
        << "no drawn frame grows past the cap's worth of game frames";
    const double gameSeconds = stepper.gameFrames() * kGameFrameSeconds;
    EXPECT_LT(gameSeconds, 0.6 * real) << "the game runs slower than real time";
    EXPECT_GT(gameSeconds, 0.5 * real) << "at the pace the machine can keep: 16.7 of 30 ms";
    EXPECT_NEAR(stepper.droppedSeconds(), real - gameSeconds, 1.0 / 60.0);
}

TEST(FrameStepper, TheCapCanBeRaisedForRunsThatAreNotRealTime) {
    FrameStepper stepper;
    stepper.setMaxGameFrames(61);
    EXPECT_EQ(stepper.advance(1.0), 60) << "a headless second is a second of game";
    EXPECT_EQ(stepper.droppedSeconds(), 0.0);
    stepper.setMaxGameFrames(0);
    EXPECT_EQ(stepper.maxGameFrames(), 1);
}

// Headless runs and captures are not real time: under gameFramesToPlayAll's cap drawn frames
// of any length up to the one it was given drop nothing, whatever fraction they carry over.
TEST(FrameStepper, TheCapForRunsThatAreNotRealTimeDropsNothing) {
    for (const DrawnRate& rate :
         {DrawnRate{"10 fps", {0.1}}, DrawnRate{"7 fps", {1.0 / 7.0}},
          DrawnRate{"24 fps", {1.0 / 24.0}}, DrawnRate{"2 fps", {0.5}},
          DrawnRate{"1/7 s and 1/90 s in turn", {1.0 / 7.0, 1.0 / 90.0}}}) {
        SCOPED_TRACE(rate.name);
        double longest = 0.0;
        for (double t : rate.frameTimes) longest = std::max(longest, t);
        FrameStepper stepper(gameFramesToPlayAll(longest));
        double real = 0.0;
        for (int i = 0; i < 2000; ++i) {
            const double t = rate.frameTimes[static_cast<std::size_t>(i) % rate.frameTimes.size()];
            stepper.advance(t);
            real += t;
        }
        EXPECT_EQ(stepper.droppedSeconds(), 0.0);
        EXPECT_NEAR(static_cast<double>(stepper.gameFrames()), real / kGameFrameSeconds, 1.0);
    }
}

// Records what the game code sees.
class FrameProbe : public Component {
    VL_COMPONENT(FrameProbe)
  public:
    std::vector<float> updateDeltas;
    int fixedSteps = 0;
    void onUpdate() override { updateDeltas.push_back(engine().time().deltaTime()); }
    void onFixedStep() override { ++fixedSteps; }
};

using GameFrames = test::EngineFixture;

TEST_F(GameFrames, TheGameCodeSeesASixtiethOfASecondTimesTheScaleAtAnyDrawnRate) {
    for (float scale : {1.0f, 0.3f}) {
        for (const DrawnRate& rate : kRates) {
            SCOPED_TRACE(std::string(rate.name) + ", time scale " + std::to_string(scale));
            Engine e(EngineOptions{folder_ / "rates", true});
            e.time().setTimeScale(scale);
            e.time().setFixedDeltaTime(0.02f * scale);
            auto& probe = e.scene().createObject("P").addComponent<FrameProbe>();
            std::vector<double> clocks;
            const Span span = spanOf(rate, 5.0);
            std::int64_t ran = 0;
            for (int i = 0; i < span.drawn; ++i)
                ran += e.runDrawnFrame(frameTime(rate, i),
                                       [&](double clock) { clocks.push_back(clock); });
            const auto frames = static_cast<std::size_t>(span.gameFrames);
            EXPECT_EQ(ran, span.gameFrames);
            ASSERT_EQ(probe.updateDeltas.size(), frames);
            for (float dt : probe.updateDeltas) ASSERT_FLOAT_EQ(dt, kGameFrameSecondsF * scale);
            EXPECT_EQ(probe.fixedSteps, static_cast<int>(frames * 5 / 6))
                << "0.02 s scaled steps under 1/60 s scaled frames";
            // The hook before each game frame gets the unscaled clock that frame reaches.
            ASSERT_EQ(clocks.size(), frames);
            for (std::size_t k = 0; k < clocks.size(); ++k)
                ASSERT_NEAR(clocks[k], static_cast<double>(k + 1) / 60.0, 1e-9);
            EXPECT_EQ(e.time().frameCount(), frames);
        }
    }
}

TEST_F(GameFrames, ADrawnFrameReportsItsGameFramesAndDrawsOnce) {
    struct DrawCounter : EngineSystem {
        int draws = 0;
        float blend = -1.0f;
        Engine* engine = nullptr;
        void render() override {
            ++draws;
            blend = engine->drawBlend();
        }
    };
    auto& counter = engine().addSystem<DrawCounter>();
    counter.engine = &engine();
    EXPECT_EQ(engine().runDrawnFrame(1.0 / 30.0), 2);
    EXPECT_EQ(counter.draws, 1);
    EXPECT_EQ(engine().lastDrawnFrame().gameFrames, 2);
    EXPECT_EQ(engine().runDrawnFrame(1.0 / 120.0), 0);
    EXPECT_EQ(counter.draws, 2) << "a drawn frame draws also when no game frame was due";
    EXPECT_NEAR(counter.blend, 0.5f, 1e-4f);
    engine().runFrame(1.0f / 60.0f);
    EXPECT_EQ(counter.blend, 1.0f) << "a stepped frame draws the last game frame as it is";
}

TEST_F(GameFrames, AGameFrameRunsAtMostTheCappedPhysicsStepsAndFallsBehind) {
    // A tenth of a millisecond per step at full speed: 167 steps would be due every frame.
    engine().time().setFixedDeltaTime(0.0001f);
    auto& probe = scene().createObject("P").addComponent<FrameProbe>();
    const int cap = engine().time().maximumFixedSteps();
    ASSERT_EQ(cap, 8);
    for (int i = 0; i < 10; ++i) {
        const int before = probe.fixedSteps;
        frames(1);
        EXPECT_EQ(probe.fixedSteps - before, cap) << "frame " << i;
        EXPECT_FALSE(engine().time().fixedStepDue()) << "the rest is given up, not carried";
    }
    EXPECT_GT(engine().time().skippedFixedSteps(), 1500u);
    // What is due within the cap is all stepped, as before.
    engine().time().setFixedDeltaTime(0.02f);
    const int before = probe.fixedSteps;
    frames(60);
    EXPECT_EQ(probe.fixedSteps - before, 50);
}

}  // namespace
}  // namespace vl
