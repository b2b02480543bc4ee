// The three parkour courses played headless with the example runs shipped in assets/scripts:
// each run finishes without a loss and keeps its time as the best, the moves the course
// teaches really happen on the way, and a run that leaves out the course's key move never
// reaches the finish.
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
};

struct Course {
    const char* name;  // the level's root object name
    int index;         // "ChosenLevel"
    const char* script;
    std::vector<std::string> states;  // body states the run must pass through
    bool slideUnderCover;
    bool wallrunBothSides;
    float keyMoveTime;  // the jump key press the course cannot be finished without
    friend void PrintTo(const Course& c, std::ostream* os) { *os << c.name; }
};

const Course kCourses[] = {
    {"Vaults",
     2,
     "vault_climb_run.txt",
     {"ShortVault", "JumpVault", "ClimbFromJump"},
     false,
     false,
     7.5f},
    {"Slides", 3, "slide_course_run.txt", {"Climb"}, true, false, 12.7f},
    {"Wallruns", 4, "wallrun_course_run.txt", {}, false, true, 16.3f},
};

constexpr int kTailFrames = 10 * 60;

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
    if (course.slideUnderCover)
        EXPECT_TRUE(seen.slideUnderCover) << "the run slides under a low ceiling";
    if (course.wallrunBothSides) {
        EXPECT_TRUE(seen.wallrunLeft) << "the run wall-runs on a left wall";
        EXPECT_TRUE(seen.wallrunRight) << "the run wall-runs on a right wall";
    }
}

TEST_P(ParkourCourses, LeavingOutTheKeyMoveNeverFinishes) {
    const Course& course = GetParam();
    std::vector<ScriptedEvent> events = runEvents(course);
    ASSERT_FALSE(events.empty());
    const auto before = events.size();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const ScriptedEvent& e) {
                                    return e.kind == ScriptedEvent::Kind::Key &&
                                           e.key == KeyCode::Space && e.down &&
                                           std::abs(e.time - course.keyMoveTime) < 0.01f;
                                }),
                 events.end());
    ASSERT_EQ(events.size() + 1, before) << "the script presses Space at " << course.keyMoveTime;
    auto session = open();
    ASSERT_TRUE(session->ok());
    Seen seen;
    Levelmanager* manager = play(*session, events, seen);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->LevelFinished) << "without the move the player falls and respawns";
    EXPECT_FALSE(session->engine().prefs().hasKey(bestTimeKey()));
}

INSTANTIATE_TEST_SUITE_P(All, ParkourCourses, ::testing::ValuesIn(kCourses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
