// The three parkour courses and the Tutorial, whose second half teaches the same moves, played
// headless with the example runs shipped in assets/scripts: each run finishes without a loss
// and keeps its time as the best, the moves the course teaches really happen on the way, and a
// run that leaves out one of the course's key moves never reaches the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_trigger_kinds.h"
#include "level/levelmanager.h"
#include "movement/parkour_player.h"
#include "movement/sliding.h"
#include "movement/wallrun.h"
#include "scenes/game_content.h"

namespace vl {
namespace {

using game::Levelmanager;

// What a course must show a player on the way, watched frame by frame.
struct Seen {
    std::set<std::string> bodyStates;  // full-body animation states
    bool slideUnderCover = false;      // sliding with the head covered
    bool wallrunLeft = false;
    bool wallrunRight = false;
    // The player's largest z (every course runs towards +z) with the feet no lower than just
    // under the start floor, so that falling on below the far side of a gap does not count.
    float furthest = -1e9f;
};

// A move the course cannot be finished without: the script's events of `key` between `from`
// and `to` (seconds, inclusive) are left out, and at least one key press must be among them.
// Without it the player never gets past z = `neverPast`, the obstacle the move overcomes.
struct KeyMove {
    const char* what;
    KeyCode key;
    float from;
    float to;
    float neverPast;
};

constexpr float kWholeRun = 1e6f;

struct Course {
    const char* name;  // the level's root object name
    int index;         // "ChosenLevel"
    const char* script;
    std::vector<std::string> states;  // body states the run must pass through
    bool slideUnderCover;
    int wallrunSides;  // how many sides (left, right) the run must wall-run on
    std::vector<KeyMove> keyMoves;
    friend void PrintTo(const Course& c, std::ostream* os) { *os << c.name; }
};

const Course kCourses[] = {
    {"Vaults",
     2,
     "vault_climb_run.txt",
     {"ShortVault", "Vault", "JumpVault", "ClimbFromJump"},
     false,
     0,
     {{"the jump vault", KeyCode::Space, 8.91f, 8.91f, 49.3f}}},
    {"Slides",
     3,
     "slide_course_run.txt",
     {"Climb"},
     true,
     0,
     {{"the slide jump", KeyCode::Space, 12.7f, 12.7f, 74.0f}}},
    {"Wallruns",
     4,
     "wallrun_course_run.txt",
     {},
     false,
     2,
     {{"the wall jump", KeyCode::Space, 16.3f, 16.3f, 145.0f}}},
    // After the jumps, dodges and the gap: a vault on the run, a slide, a wall-run over the
    // second gap and a climb from the run.
    {"Tutorial",
     0,
     "tutorial_run.txt",
     {"ShortVault", "Climb"},
     true,
     1,
     {{"every crouch key event (no slide)", KeyCode::C, 0.0f, kWholeRun, 100.7f},
      {"the jump at the wall-run gap", KeyCode::Space, 18.82f, 18.87f, 133.0f}}},
};

constexpr int kTailFrames = 10 * 60;
// Feet below this height (the start floors are at 0) have fallen off the course.
constexpr float kLowestFeet = -0.5f;

std::filesystem::path tempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() / ("vl-courses-" + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

std::vector<ScriptedEvent> runEvents(const Course& course) {
    const auto path = assetFolder() / "scripts" / course.script;
    ScriptParseResult parsed = ScriptedInput::parseFile(path.string());
    EXPECT_TRUE(parsed.ok) << path << ": "
                           << (parsed.errors.empty() ? "" : parsed.errors.front().describe());
    return parsed.events;
}

class ParkourCourses : public ::testing::TestWithParam<Course> {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::unique_ptr<HeadlessSession> open() {
        RunOptions o;
        o.headless = true;
        o.scene = 1;
        o.sceneGiven = true;
        o.dataDir = folder_.string();
        o.prefs.emplace_back("ChosenLevel", std::to_string(GetParam().index));
        GameHooks h;
        h.registerContent = game::registerContent;
        auto session = std::make_unique<HeadlessSession>(o, h);
        EXPECT_TRUE(session->ok()) << session->error();
        return session;
    }

    // Plays the events to the end and a little longer, one frame at a time, noting the moves.
    Levelmanager* play(HeadlessSession& session, std::vector<ScriptedEvent> events, Seen& seen) {
        float end = 0;
        for (const ScriptedEvent& e : events) end = std::max(end, e.time);
        session.setScript(ScriptedInput(std::move(events)));
        const int frames = static_cast<int>(end * 60.0f) + kTailFrames;
        Scene& scene = session.engine().scene();
        for (int i = 0; i < frames; ++i) {
            session.runFrames(1);
            if (const auto* p = scene.findComponent<game::ParkourPlayer>())
                if (const AnimationController* a = p->anim.get())
                    seen.bodyStates.insert(std::string(a->currentState(0).name()));
            if (const auto* s = scene.findComponent<game::Sliding>())
                seen.slideUnderCover |= s->isslide && s->covered;
            if (const SceneObject* player = scene.findWithTag("Player"))
                if (player->position().y - game::kRespawnStandHeight > kLowestFeet)
                    seen.furthest = std::max(seen.furthest, player->position().z);
            if (const auto* w = scene.findComponent<game::Wallrun>()) {
                seen.wallrunLeft |= w->isWallL;
                seen.wallrunRight |= w->isWallR;
            }
        }
        Levelmanager* manager = scene.findComponent<Levelmanager>();
        EXPECT_NE(manager, nullptr) << "the level scene has a level manager";
        return manager;
    }

    std::string bestTimeKey() const { return std::string("BestTime") + GetParam().name; }

    std::filesystem::path folder_ = tempFolder();
};

TEST_P(ParkourCourses, TheExampleRunFinishesThroughTheTaughtMovesAndKeepsItsTime) {
    const Course& course = GetParam();
    std::vector<ScriptedEvent> events = runEvents(course);
    ASSERT_FALSE(events.empty());
    auto session = open();
    ASSERT_TRUE(session->ok());
    Seen seen;
    Levelmanager* manager = play(*session, events, seen);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->LevelFinished) << "the run reaches the finish line";
    EXPECT_FALSE(manager->LevelLost);
    EXPECT_GT(manager->TimeTaken, 0.0f);
    EXPECT_FLOAT_EQ(session->engine().prefs().getFloat(bestTimeKey(), 0.0f), manager->TimeTaken)
        << "the finished run's time is the best time under " << bestTimeKey();
    for (const std::string& state : course.states)
        EXPECT_TRUE(seen.bodyStates.count(state)) << "the run passes through " << state;
    if (course.slideUnderCover) {
        EXPECT_TRUE(seen.slideUnderCover) << "the run slides under a low ceiling";
    }
    EXPECT_GE(int(seen.wallrunLeft) + int(seen.wallrunRight), course.wallrunSides)
        << "the run wall-runs on " << course.wallrunSides << " side(s); seen left "
        << seen.wallrunLeft << ", right " << seen.wallrunRight;
}

TEST_P(ParkourCourses, LeavingOutAKeyMoveNeverFinishes) {
    const Course& course = GetParam();
    const std::vector<ScriptedEvent> run = runEvents(course);
    ASSERT_FALSE(run.empty());
    ASSERT_FALSE(course.keyMoves.empty());
    for (const KeyMove& move : course.keyMoves) {
        SCOPED_TRACE(std::string("without ") + move.what);
        const auto left = [&](const ScriptedEvent& e) {
            return e.kind == ScriptedEvent::Kind::Key && e.key == move.key &&
                   e.time >= move.from - 0.001f && e.time <= move.to + 0.001f;
        };
        std::vector<ScriptedEvent> events;
        int pressesLeftOut = 0;
        for (const ScriptedEvent& e : run) {
            if (!left(e))
                events.push_back(e);
            else if (e.down)
                ++pressesLeftOut;
        }
        ASSERT_GT(pressesLeftOut, 0)
            << "the script presses the key between " << move.from << " and " << move.to << " s";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        auto session = open();
        ASSERT_TRUE(session->ok());
        Seen seen;
        Levelmanager* manager = play(*session, events, seen);
        ASSERT_NE(manager, nullptr);
        // A fall into a "lose" volume ends the level as well, but as a loss.
        EXPECT_TRUE(!manager->LevelFinished || manager->LevelLost)
            << "without the move the player never reaches the finish line";
        EXPECT_FALSE(session->engine().prefs().hasKey(bestTimeKey()));
        EXPECT_LT(seen.furthest, move.neverPast) << "the player gets past the obstacle";
    }
}

INSTANTIATE_TEST_SUITE_P(All, ParkourCourses, ::testing::ValuesIn(kCourses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
