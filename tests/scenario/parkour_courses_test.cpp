// The three parkour courses and the Tutorial, whose second half teaches the same moves, played
// headless with the example runs shipped in assets/scripts: each run finishes without a loss
// and keeps its time as the best, the moves the course teaches really happen on the way, and a
// run that leaves out one of the course's key moves never reaches the finish. And every move
// the game has is made by the example run of some shipped level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_body.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include <nlohmann/json.hpp>
#include "level/level_trigger_kinds.h"
#include "level/levelmanager.h"
#include "movement/parkour_player.h"
#include "movement/player_body.h"
#include "movement/rigidbody_first_person_controller.h"
#include "movement/sliding.h"
#include "movement/wallrun.h"
#include "scenes/game_content.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::Levelmanager;

// What a course must show a player on the way, watched frame by frame.
struct Seen {
    std::set<std::string> bodyStates;  // full-body animation states
    bool slide = false;
    bool slideUnderCover = false;  // sliding with the head covered
    bool slideJump = false;        // a leap out of a slide, higher than any jump from the ground
    bool wallrunLeft = false;
    bool wallrunRight = false;
    bool wallJump = false;  // off a wall and rising like a jump
    bool launched = false;  // thrown upwards inside a launch pad volume
    bool ziplined = false;  // carried along a zipline
    bool ladder = false;      // on a ladder
    int ladderRungs = 0;      // the most rungs climbed on one ladder
    int monkeyBarGrabs = 0;   // monkey bars taken
    bool sideBar = false;     // swinging round a side bar
    // The player's largest z (every course runs towards +z) with the feet no lower than just
    // under the start floor, so that falling on below the far side of a gap does not count.
    float furthest = -1e9f;
    // The largest x at any height (Bars turns to +x at its end).
    float furthestRight = -1e9f;
};

// Upward speeds, m/s: a jump from the ground gives at most 9.5, a leap out of a slide 15, a
// wall jump 10; a launch pad pushes past 12 while Space is held in it.
constexpr float kSlideJumpRise = 12.0f;
constexpr float kWallJumpRise = 7.0f;
constexpr float kLaunchRise = 12.0f;

// Whether the standing player, body centre at p, is in the axis-aligned box of a level
// volume (its scale is its size).
bool inside(const SceneObject& volume, const Vec3& p) {
    const Vec3 c = volume.position();
    const Vec3 h = volume.localScale() * 0.5f;
    const float reach = game::kRespawnStandHeight;  // half the capsule
    return std::fabs(p.x - c.x) <= h.x && std::fabs(p.y - c.y) <= h.y + reach &&
           std::fabs(p.z - c.z) <= h.z;
}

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
    // Two ziplines over chasms no jump clears, and a gap between them that only the magnet's
    // pull carries the player over.
    {"Ziplines",
     8,
     "zipline_course_run.txt",
     {},
     false,
     0,
     {{"the catch of the first zipline", KeyCode::Space, 5.6f, 5.6f, 56.0f},
      {"the jump at the magnet's gap", KeyCode::Space, 11.7f, 11.7f, 126.0f},
      {"the catch of the second zipline", KeyCode::Space, 15.1f, 15.1f, 200.0f}}},
    // Up the ladder onto the tower, across three monkey bars, the drop that rolls and the side
    // bar round the corner onto the bridge. Without letting go the player hangs on the first
    // bars for good.
    {"Bars",
     9,
     "bars_course_run.txt",
     {"Climb", "Roll", "RightBar"},
     false,
     0,
     {{"the let-go on the monkey bars", KeyCode::Space, 9.7f, 9.7f, 44.0f}}},
    // The gap is too wide to jump: only the grapple gets over it.
    {"Grapples",
     10,
     "grapple_yard_run.txt",
     {},
     false,
     0,
     {{"the grapple", KeyCode::E, 7.7f, 7.75f, 60.0f}}},
};

constexpr int kTailFrames = 10 * 60;
// Feet below this height (the start floors are at 0) have fallen off the course.
constexpr float kLowestFeet = -0.5f;

std::vector<ScriptedEvent> runEvents(const char* script) {
    return vl::test::shippedScript(script);
}

// What the last frame showed, for the moves that start by leaving a slide or a wall.
struct LastFrame {
    bool sliding = false;
    bool onWall = false;
    bool monkeyBars = false;
};

// Notes what the player shows in this frame.
void watch(Scene& scene, Seen& seen, LastFrame& was) {
    const SceneObject* player = scene.findWithTag("Player");
    if (!player) return;
    const Vec3 p = player->position();
    const auto* body = player->getComponent<PhysicsBody>();
    const float rise = body ? body->velocity().y : 0.0f;
    if (const auto* pp = scene.findComponent<game::ParkourPlayer>()) {
        if (const AnimationController* a = pp->anim.get())
            seen.bodyStates.insert(std::string(a->currentState(0).name()));
        seen.ladder |= pp->Laddering;
        if (pp->Laddering)
            seen.ladderRungs = std::max(seen.ladderRungs, static_cast<int>(pp->Ypositionadd));
        seen.monkeyBarGrabs += pp->MonkeyBarring && !was.monkeyBars;
        seen.sideBar |= pp->isleftbar || pp->isrightbar;
        was.monkeyBars = pp->MonkeyBarring;
    }
    bool sliding = false, onWall = false;
    if (const auto* s = scene.findComponent<game::Sliding>()) {
        sliding = s->isslide;
        seen.slide |= sliding;
        seen.slideUnderCover |= s->isslide && s->covered;
    }
    if (const auto* w = scene.findComponent<game::Wallrun>()) {
        onWall = w->isWallL || w->isWallR;
        seen.wallrunLeft |= w->isWallL;
        seen.wallrunRight |= w->isWallR;
    }
    if (const auto* c = player->getComponent<game::RigidbodyFirstPersonController>())
        seen.ziplined |= c->IsZiplining;
    seen.slideJump |= was.sliding && !sliding && rise > kSlideJumpRise;
    seen.wallJump |= was.onWall && !onWall && rise > kWallJumpRise;
    for (const auto* pad : scene.findComponents<game::Jumpboost>())
        seen.launched |= inside(pad->object(), p) && rise > kLaunchRise;
    if (p.y - game::kRespawnStandHeight > kLowestFeet) seen.furthest = std::max(seen.furthest, p.z);
    seen.furthestRight = std::max(seen.furthestRight, p.x);
    was.sliding = sliding;
    was.onWall = onWall;
}

// Plays the events to the end and a little longer, one frame at a time, noting the moves.
Levelmanager* play(HeadlessSession& session, std::vector<ScriptedEvent> events, Seen& seen) {
    float end = 0;
    for (const ScriptedEvent& e : events) end = std::max(end, e.time);
    session.setScript(ScriptedInput(std::move(events)));
    const int frames = static_cast<int>(end * 60.0f) + kTailFrames;
    Scene& scene = session.engine().scene();
    LastFrame was;
    for (int i = 0; i < frames; ++i) {
        session.runFrames(1);
        watch(scene, seen, was);
    }
    Levelmanager* manager = scene.findComponent<Levelmanager>();
    EXPECT_NE(manager, nullptr) << "the level scene has a level manager";
    return manager;
}

class ParkourCourses : public ::testing::TestWithParam<Course> {
  protected:
    std::unique_ptr<HeadlessSession> open() {
        return vl::test::openOfficialLevel(folder_.path(), GetParam().index);
    }

    std::string bestTimeKey() const { return std::string("BestTime") + GetParam().name; }

    vl::test::TempFolder folder_{"courses"};
};

TEST_P(ParkourCourses, TheExampleRunFinishesThroughTheTaughtMovesAndKeepsItsTime) {
    const Course& course = GetParam();
    std::vector<ScriptedEvent> events = runEvents(course.script);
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
    const std::vector<ScriptedEvent> run = runEvents(course.script);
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
        std::filesystem::remove_all(folder_.path());
        std::filesystem::create_directories(folder_.path());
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

// Every move the game has is made by the example run of a shipped level: no move is left
// that only a test scene can reach. Each run is played once and shows all of its moves.
struct ShippedMove {
    const char* name;
    bool (*made)(const Seen&);
};

struct ShippedRun {
    const char* script;
    int level;  // "ChosenLevel"
    std::vector<ShippedMove> moves;
    friend void PrintTo(const ShippedRun& r, std::ostream* os) { *os << r.script; }
};

template <const char* State>
bool bodyState(const Seen& s) {
    return s.bodyStates.count(State) > 0;
}
constexpr char kHandsjump[] = "Handsjump";
constexpr char kDashRight[] = "DashRight";
constexpr char kDashLeft[] = "DashLeft";
constexpr char kShortVault[] = "ShortVault";
constexpr char kVault[] = "Vault";
constexpr char kJumpVault[] = "JumpVault";
constexpr char kClimb[] = "Climb";
constexpr char kClimbFromJump[] = "ClimbFromJump";
constexpr char kJumpBoost[] = "JumpBoost";
constexpr char kAirAttack[] = "AirAttack";
constexpr char kRoll[] = "Roll";

const ShippedRun kShippedRuns[] = {
    {"tutorial_run.txt",
     0,
     {{"Jump", bodyState<kHandsjump>},
      {"DodgeRight", bodyState<kDashRight>},
      {"DodgeLeft", bodyState<kDashLeft>}}},
    {"vault_climb_run.txt",
     2,
     {{"ShortVault", bodyState<kShortVault>},
      {"PlainVault", bodyState<kVault>},
      {"JumpVault", bodyState<kJumpVault>},
      {"ClimbFromJump", bodyState<kClimbFromJump>}}},
    {"slide_course_run.txt",
     3,
     {{"Climb", bodyState<kClimb>},
      {"Slide", [](const Seen& s) { return s.slide; }},
      {"SlideUnderCover", [](const Seen& s) { return s.slideUnderCover; }},
      {"SlideJump", [](const Seen& s) { return s.slideJump; }}}},
    // The traversal component's jump pad, on the block tagged "JumpPad".
    {"momentum_run.txt",
     1,
     {{"JumpPad", bodyState<kJumpBoost>}, {"LaunchPad", [](const Seen& s) { return s.launched; }}}},
    {"wallrun_course_run.txt",
     4,
     {{"WallrunLeft", [](const Seen& s) { return s.wallrunLeft; }},
      {"WallrunRight", [](const Seen& s) { return s.wallrunRight; }},
      {"WallJump", [](const Seen& s) { return s.wallJump; }}}},
    // The plunging air attack off Heights' overlook.
    {"combat_heights_run.txt", 6, {{"PlungingAirAttack", bodyState<kAirAttack>}}},
    {"zipline_course_run.txt", 8, {{"Zipline", [](const Seen& s) { return s.ziplined; }}}},
    {"bars_course_run.txt",
     9,
     {{"Ladder", [](const Seen& s) { return s.ladder && s.ladderRungs >= 3; }},
      {"MonkeyBars", [](const Seen& s) { return s.monkeyBarGrabs >= 3; }},
      {"Roll", bodyState<kRoll>},
      {"SideBar", [](const Seen& s) { return s.sideBar; }}}},
};

class ShippedMoves : public ::testing::TestWithParam<ShippedRun> {
  protected:
    vl::test::TempFolder folder_{"moves"};
};

TEST_P(ShippedMoves, TheExampleRunMakesEachOfItsMoves) {
    const ShippedRun& run = GetParam();
    std::vector<ScriptedEvent> events = runEvents(run.script);
    ASSERT_FALSE(events.empty());
    auto session = vl::test::openOfficialLevel(folder_.path(), run.level);
    ASSERT_TRUE(session->ok());
    Seen seen;
    Levelmanager* manager = play(*session, std::move(events), seen);
    ASSERT_NE(manager, nullptr);
    for (const ShippedMove& move : run.moves)
        EXPECT_TRUE(move.made(seen)) << run.script << " never makes the move " << move.name;
    EXPECT_TRUE(manager->LevelFinished && !manager->LevelLost) << "the run finishes";
}

INSTANTIATE_TEST_SUITE_P(All, ShippedMoves, ::testing::ValuesIn(kShippedRuns),
                         [](const auto& info) {
                             const std::string script = info.param.script;
                             return script.substr(0, script.find('.'));
                         });

// The moves of Bars that need no key of their own are made necessary by the course: with one
// of its fixtures taken out of the level file, the same run never finishes.
struct MissingFixture {
    const char* volume;  // the fixture's volume in bars_course.json
    float neverPast;     // the player's z (feet on the course's first level) stays below this
    float neverRight;    // and its x below this
    friend void PrintTo(const MissingFixture& m, std::ostream* os) { *os << m.volume; }
};

class BarsWithout : public ::testing::TestWithParam<MissingFixture> {
  protected:
    vl::test::TempFolder folder_{"bars_without"};
};

TEST_P(BarsWithout, TheRunNeverFinishes) {
    const MissingFixture& m = GetParam();
    std::ifstream in(assetFolder() / "levels" / "bars_course.json");
    nlohmann::json level = nlohmann::json::parse(in);
    auto& volumes = level["volumes"];
    const auto before = volumes.size();
    volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                                 [&](const nlohmann::json& v) { return v.value("name", "") == m.volume; }),
                  volumes.end());
    ASSERT_EQ(volumes.size() + 1, before) << "the course has the fixture " << m.volume;
    const std::filesystem::path levels = folder_.path() / "levels";
    std::filesystem::create_directories(levels);
    std::ofstream(levels / "bars_course.json") << level.dump();
    std::ofstream(levels / "official.json") << R"({"levels": ["bars_course.json"]})";
    auto session = vl::test::openOfficialLevel(folder_.path(), 0, {},
                                               [levels](Engine& e) { game::registerContentFrom(e, levels); });
    ASSERT_TRUE(session->ok());
    Seen seen;
    Levelmanager* manager = play(*session, runEvents("bars_course_run.txt"), seen);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(!manager->LevelFinished || manager->LevelLost) << "the run finished without it";
    EXPECT_LT(seen.furthest, m.neverPast);
    EXPECT_LT(seen.furthestRight, m.neverRight);
}

INSTANTIATE_TEST_SUITE_P(Bars, BarsWithout,
                         ::testing::Values(MissingFixture{"TowerLadder", 20.0f, 1.0f},
                                           // The bridge starts at x 4.
                                           MissingFixture{"CornerBar", 1e9f, 3.5f}),
                         [](const auto& info) { return std::string(info.param.volume); });

}  // namespace
}  // namespace vl
