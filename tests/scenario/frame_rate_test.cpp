// Every run shipped in assets/scripts plays the same whatever the display draws: headless at
// 30, 60 and 120 drawn frames a second and at an irregular rate (1/37 and 1/90 s in turn),
// each finishes its level with the same time on the timer and ends in the same state. The
// game runs its own 60 frames a second under the drawn ones; before it did, the speed build-up
// and the air cost were counted per drawn frame and the runs fell apart away from 60.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/levelmanager.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

struct ShippedRun {
    const char* script;
    int level;  // "ChosenLevel"
    friend void PrintTo(const ShippedRun& r, std::ostream* os) { *os << r.script; }
};

const ShippedRun kRuns[] = {
    {"tutorial_run.txt", 0},       {"momentum_run.txt", 1},   {"vault_climb_run.txt", 2},
    {"slide_course_run.txt", 3}, {"wallrun_course_run.txt", 4}, {"combat_arena_run.txt", 5},
    {"combat_heights_run.txt", 6}, {"combat_cover_run.txt", 7},   {"zipline_course_run.txt", 8},
    {"bars_course_run.txt", 9},      {"grapple_yard_run.txt", 10},   {"combat_standoff_run.txt", 11},
};

struct DrawnRate {
    const char* name;
    std::vector<double> frameTimes;  // seconds of each drawn frame, in turn
};

const DrawnRate kRates[] = {
    {"60 fps", {1.0 / 60.0}},
    {"30 fps", {1.0 / 30.0}},
    {"120 fps", {1.0 / 120.0}},
    {"1/37 and 1/90 s in turn", {1.0 / 37.0, 1.0 / 90.0}},
};

// Long enough for every run (the longest finishes about 24 s after the scene opens), and a
// whole number of both game frames and 1/37 + 1/90 s cycles: 999 cycles, 2286 game frames.
constexpr double kRunSeconds = 38.1;
constexpr std::int64_t kGameFrames = 2286;

struct Outcome {
    bool finished = false;
    bool lost = false;
    float time = 0.0f;
    std::string hash;
    std::int64_t gameFrames = 0;
};

class FrameRates : public ::testing::TestWithParam<ShippedRun> {
  protected:
    Outcome play(const DrawnRate& rate) {
        const test::TempFolder data("rates");
        auto opened = test::openOfficialLevel(data.path(), GetParam().level);
        HeadlessSession& session = *opened;
        if (!session.ok()) return {};
        const auto script = assetFolder() / "scripts" / GetParam().script;
        ScriptParseResult parsed = ScriptedInput::parseFile(script.string());
        EXPECT_TRUE(parsed.ok) << script;
        session.setScript(ScriptedInput(std::move(parsed.events)));

        double cycle = 0.0;
        for (double t : rate.frameTimes) cycle += t;
        const auto drawn = std::llround(kRunSeconds / cycle) *
                           static_cast<std::int64_t>(rate.frameTimes.size());
        session.runFrames(drawn, rate.frameTimes);
        auto* manager = session.engine().scene().findComponent<game::Levelmanager>();
        EXPECT_NE(manager, nullptr);
        if (!manager) return {};
        Outcome out;
        out.finished = manager->LevelFinished;
        out.lost = manager->LevelLost;
        out.time = manager->TimeTaken;
        out.hash = session.report()["stateHash"];
        out.gameFrames = session.gameFramesRun();
        return out;
    }
};

TEST_P(FrameRates, TheRunFinishesWithTheSameTimeAtEveryDrawnRate) {
    const Outcome reference = play(kRates[0]);
    ASSERT_TRUE(reference.finished) << "the run reaches the finish at 60 fps";
    ASSERT_FALSE(reference.lost);
    ASSERT_EQ(reference.gameFrames, kGameFrames);
    for (const DrawnRate& rate : kRates) {
        if (&rate == &kRates[0]) continue;
        SCOPED_TRACE(rate.name);
        const Outcome o = play(rate);
        EXPECT_TRUE(o.finished);
        EXPECT_FALSE(o.lost);
        EXPECT_EQ(o.time, reference.time) << "the same time on the level timer";
        EXPECT_EQ(o.hash, reference.hash) << "and the same state at the end";
        EXPECT_EQ(o.gameFrames, kGameFrames) << "60 game frames a second of drawn time";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, FrameRates, ::testing::ValuesIn(kRuns),
                         [](const auto& info) {
                             std::string name = info.param.script;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace vl
