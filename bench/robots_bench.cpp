// What robots cost: a generated combat level (a 60 m floor round the player's start and N robots
// standing in rows of ten in front of the player) played headless with the player standing.
// For each N it prints the milliseconds of a game frame, the frames a second and how many
// times faster than real time that is (the game runs 60 frames a second), the share of the
// frame spent in physics, what each robot adds to the frame, and the physics world's pair
// counts: the broad-phase pairs that may cost a narrow-phase test each step and the trigger
// pairs overlapping.
//
// The fight rows play the same with fighting robots: half melee (the three far attacks in
// turn), half ranged (bursts and single shots in turn), on a ring 14 m round the player, all
// facing it. The player cannot die (its health is topped up), so the robots run in, strike
// and fire for the whole measure; the rows add the bullets fired a second and the heap
// allocations of the steady frames (operator new and Bullet's allocator; the goal is none).
//
//   robots_bench [N ...]                    headless, N standing and N fighting robots
//                                           (default 10 50); --fights: only the fighting ones;
//                                           --trace: where the measured frames allocate
//   robots_bench --window [--robots N] [--seconds S] [--size WxH] [--arena] [--passes]
//                                           the same level in the game's window (default
//                                           10 robots, 20 s, 1280x720): drawn frames a second
//                                           (median, mean and the 1% low); --arena: the
//                                           shipped Arena's room with N fighting robots (half
//                                           melee, half ranged) in front of a player who
//                                           cannot die; --passes: the renderer waits for
//                                           each pass and prints their mean times and the
//                                           buffer swap's (slows the frame a little)
//
// The window needs a display; without one, run it under a virtual one:
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24" build/bench/robots_bench --window
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bullet_block_counter.h"
#include "bench/level_run.h"
#include "combat/player_health.h"
#include "enemies/pool_manager.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/window_runner.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "engine/runtime/runner.h"
#include "engine/ui/ui_system.h"
#include "level/levelmanager.h"
#include "scenes/bullet_templates.h"
#include "scenes/game_content.h"
#include "scenes/level_scene.h"
#include "scenes/main_menu_scene.h"
#include "scenes/player_template.h"
#include "scenes/robot_template.h"
#include "settings/sound_library.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/robot_ring_level.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWarmFrames = 300;  // past the 4 s intro
constexpr int kMeasureFrames = 600;
constexpr int kRounds = 3;  // the best of these is printed
constexpr double kGameFrameMs = 1000.0 / 60.0;

constexpr float kRingRadius = 14.0f;
// The floor's centre in front of the start: the rows stand on it; of the ring, the robot behind
// the player stands past its edge.
constexpr float kFloorZ = 20.0f;
constexpr const char* kBulletTemplates[] = {"BulletPistol", "BulletMG"};

// The level file: a 60 m floor and N robots. Standing: 2.5 m apart in rows of ten, the first
// row 8 m in front of the player, all facing the player. Fighting: on the ring.
std::string robotsLevel(int robots, bool fight) {
    if (fight) return vl::test::robotRingLevel(robots, kRingRadius, kFloorZ);
    std::ostringstream out;
    vl::test::openCombatLevelHead(out, kFloorZ);
    for (int i = 0; i < robots; ++i) {
        const float x = -11.25f + 2.5f * static_cast<float>(i % 10);
        const float z = 8.0f + 2.5f * static_cast<float>(i / 10);
        out << (i ? ", " : "") << R"({"kind": "Robot", "name": "Robot)" << i
            << R"(", "position": [)" << x << ", 1, " << z
            << R"(], "rotation": [0, 180, 0], "scale": [1, 2, 1]})";
    }
    out << "]}";
    return out.str();
}

// The shipped Arena's room (its blocks and its other volumes) with its robots replaced by N
// fighting ones, half melee and half ranged, in rows across the room 8..20 m ahead.
std::string arenaLevel(int robots) {
    const fs::path file = vl::assetFolder() / "levels" / "combat_arena.json";
    std::ifstream in(file);
    nlohmann::json level = nlohmann::json::parse(in, nullptr, false);
    if (level.is_discarded() || !level.contains("volumes") || !level["volumes"].is_array()) {
        std::fprintf(stderr, "robots_bench: %s is not a level file\n", file.string().c_str());
        std::exit(1);
    }
    nlohmann::json volumes = nlohmann::json::array();
    for (const auto& v : level["volumes"])
        if (v.value("kind", "").find("Robot") == std::string::npos) volumes.push_back(v);
    for (int i = 0; i < robots; ++i) {
        const int row = i / 5;
        const float x = -8.0f + 4.0f * static_cast<float>(i % 5) + (row % 2 ? 2.0f : 0.0f);
        const float z = 8.0f + 6.0f * static_cast<float>(row % 3);
        nlohmann::json v = {{"name", "Robot" + std::to_string(i)},
                            {"position", {x, 1, z}},
                            {"rotation", {0, 180, 0}},
                            {"scale", {1, 2, 1}}};
        if (i % 2 == 0) {
            v["kind"] = "MeleeRobot";
            v["fields"] = {{"variant", vl::test::kMeleeVariants[(i / 2) % 3]}};
        } else {
            v["kind"] = "RangedRobot";
            v["fields"] = {{"BurstFire", (i / 2) % 2 == 0}};
        }
        volumes.push_back(std::move(v));
    }
    level["volumes"] = std::move(volumes);
    return level.dump();
}

// Keeps the player's health topped up: the robots fight on for the whole measure.
class Unkillable : public vl::Component {
    VL_COMPONENT(Unkillable)
  public:
    void onUpdate() override {
        if (!health_) health_ = object().scene().findComponent<vl::game::player_health>();
        if (health_) health_->health = vl::game::kFullHealth;
    }

  private:
    vl::game::player_health* health_ = nullptr;
};

// A throw-away folder with the level as the only official level, and a data folder.
struct Fixture {
    fs::path folder;
    bool unkillable = false;  // the player's health is topped up every frame
    Fixture(int robots, bool fight) : Fixture(robotsLevel(robots, fight), false) {}
    Fixture(const std::string& level, bool unkillablePlayer) : unkillable(unkillablePlayer) {
        std::random_device rd;
        folder = fs::temp_directory_path() / ("vl-robots-bench-" + std::to_string(rd()));
        fs::create_directories(folder / "levels");
        std::ofstream(folder / "levels" / "robots.json") << level;
        std::ofstream(folder / "levels" / "official.json") << R"({"levels": ["robots.json"]})";
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    vl::RunOptions options() const {
        vl::RunOptions o;
        o.scene = 1;
        o.sceneGiven = true;
        o.dataDir = (folder / "data").string();
        o.prefs = {{"ChosenLevel", "0"}, {"CustomLevel", "0"}};
        return o;
    }
    // The game's content with the level scene reading this folder's levels.
    vl::GameHooks hooks() const {
        vl::GameHooks h;
        const fs::path levels = folder / "levels";
        h.registerContent = [levels, unkillable = unkillable](vl::Engine& e) {
            vl::game::prepareGameSounds();
            vl::game::registerLevelComponents();
            vl::game::registerLevelFlow();
            vl::game::registerPlayerTemplate(e);
            vl::game::registerRobotTemplates(e);
            vl::game::registerBulletTemplates(e);
            e.addScene(vl::game::kMainMenuSceneName, vl::game::buildMainMenuScene);
            e.addScene(vl::game::kLevelSceneName, [levels, unkillable](vl::Scene& s) {
                vl::game::buildLevelSceneFrom(s, levels);
                if (unkillable) s.createObject("Unkillable").addComponent<Unkillable>();
            });
        };
        return h;
    }
};

int robotsLeft(vl::Engine& engine) {
    auto* m = engine.scene().findComponent<vl::game::Levelmanager>();
    return m ? static_cast<int>(m->enemiesleft) : -1;
}

struct Headless {
    double frameMs = 0.0;
    double physicsMs = 0.0;
    int robots = 0;
    vl::PhysicsWorld::Stats stats;
    double shotsPerSecond = 0.0;
    double allocationsPerFrame = 0.0;
    int allocatingFrames = 0;
    double bulletBlocksPerFrame = 0.0;
};

// Bullets handed out by the pools since the last call (each ring counts round once a frame
// at most).
struct ShotCounter {
    std::vector<std::size_t> last;
    long count(vl::Engine& engine) {
        auto* pools = vl::game::PoolManager::instance(engine.scene());
        long shots = 0;
        last.resize(std::size(kBulletTemplates), 0);
        for (std::size_t i = 0; pools && i < std::size(kBulletTemplates); ++i) {
            const auto* pool = pools->pool(kBulletTemplates[i]);
            if (!pool || pool->queue.empty()) continue;
            shots += static_cast<long>((pool->next + pool->queue.size() - last[i]) %
                                       pool->queue.size());
            last[i] = pool->next;
        }
        return shots;
    }
};

// --trace: the call stack of every allocation in the measured frames goes to standard error.
bool g_trace = false;

Headless headless(int robots, bool fight) {
    const Fixture fixture(robots, fight);
    vl::RunOptions o = fixture.options();
    o.headless = true;
    vl::HeadlessSession session(o, fixture.hooks());
    if (!session.ok()) {
        std::fprintf(stderr, "robots_bench: %s\n", session.error().c_str());
        std::exit(1);
    }
    vl::Engine& engine = session.engine();
    // A player that never falls: the fight goes on for the whole measure.
    if (auto* health = engine.scene().findComponent<vl::game::player_health>())
        health->health = 1e12f;
    session.runFrames(kWarmFrames);
    ShotCounter shots;
    shots.count(engine);
    long fired = 0;
    session.recordFrameTimes(kRounds * kMeasureFrames);
    Headless best;
    best.frameMs = 1e30;
    std::size_t first = 0;
    if (g_trace) vl::test::traceAllocations(true);
    for (int r = 0; r < kRounds; ++r) {
        double ms = 0.0;
        long news = 0;
        int allocating = 0;
        const std::uint64_t blocks0 = vl::bench::bulletBlocks();
        long firedThisRound = 0;
        for (int f = 0; f < kMeasureFrames; ++f) {
            const long n0 = vl::test::allocationCount();
            const auto t0 = std::chrono::steady_clock::now();
            session.runFrames(1);
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
            const long n = vl::test::allocationCount() - n0;
            news += n;
            allocating += n > 0 ? 1 : 0;
            firedThisRound += shots.count(engine);
        }
        fired += firedThisRound;
        const auto& records = session.frameTimes().records();
        double physics = 0.0;
        int gameFrames = 0;
        for (std::size_t i = first; i < records.size(); ++i) {
            physics += records[i].physicsMs;
            gameFrames += records[i].gameFrames;
        }
        first = records.size();
        if (gameFrames > 0 && ms / gameFrames < best.frameMs) {
            best.frameMs = ms / gameFrames;
            best.physicsMs = physics / gameFrames;
            best.allocationsPerFrame = static_cast<double>(news) / kMeasureFrames;
            best.allocatingFrames = allocating;
            best.bulletBlocksPerFrame =
                static_cast<double>(vl::bench::bulletBlocks() - blocks0) / kMeasureFrames;
        }
    }
    if (g_trace) vl::test::traceAllocations(false);
    best.shotsPerSecond = static_cast<double>(fired) * 60.0 / (kRounds * kMeasureFrames);
    best.robots = robotsLeft(session.engine());
    if (auto* physics = engine.system<vl::PhysicsWorld>()) best.stats = physics->stats();
    return best;
}

int runFights(const std::vector<int>& counts);

int runHeadless(std::vector<int> counts, bool fightsOnly) {
    if (counts.empty()) counts = {10, 50};
    if (fightsOnly) return runFights(counts);
    std::printf(
        "headless frame of a combat level with the player standing and N robots, best of %d x "
        "%d frames\n",
        kRounds, kMeasureFrames);
    std::printf("%7s %10s %9s %10s %9s %11s %10s %9s\n", "robots", "ms/frame", "frames/s",
                "real time", "physics", "per robot", "bp pairs", "triggers");
    const Headless base = headless(0, false);
    std::printf("%7d %10.4f %9.0f %9.1fx %8.0f%% %11s %10d %9d\n", 0, base.frameMs,
                1000.0 / base.frameMs, kGameFrameMs / base.frameMs,
                100.0 * base.physicsMs / base.frameMs, "-", base.stats.broadphasePairs,
                base.stats.triggerPairs);
    for (int n : counts) {
        const Headless h = headless(n, false);
        if (h.robots != n)
            std::fprintf(stderr, "robots_bench: %d robots counted in, %d placed\n", h.robots, n);
        const double perRobotUs = n > 0 ? (h.frameMs - base.frameMs) * 1000.0 / n : 0.0;
        std::printf("%7d %10.4f %9.0f %9.1fx %8.0f%% %9.1f us %10d %9d\n", n, h.frameMs,
                    1000.0 / h.frameMs, kGameFrameMs / h.frameMs, 100.0 * h.physicsMs / h.frameMs,
                    perRobotUs, h.stats.broadphasePairs, h.stats.triggerPairs);
    }
    std::printf("\n");
    return runFights(counts);
}

int runFights(const std::vector<int>& counts) {
    std::printf("fighting: half melee, half ranged robots round the player (goals: 100x real "
                "time with 10, 20x with 50, no allocation)\n");
    std::printf("%7s %10s %10s %9s %10s %11s %11s %10s\n", "robots", "ms/frame", "real time",
                "physics", "shots/s", "allocs/frm", "alloc frms", "bt blocks");
    for (int n : counts) {
        const Headless h = headless(n, true);
        std::printf("%7d %10.4f %9.1fx %8.0f%% %10.1f %11.2f %11d %10.2f\n", n, h.frameMs,
                    kGameFrameMs / h.frameMs, 100.0 * h.physicsMs / h.frameMs, h.shotsPerSecond,
                    h.allocationsPerFrame, h.allocatingFrames, h.bulletBlocksPerFrame);
    }
    return 0;
}

// Drawn frames of the window, the first second (start-up) left out.
int runWindow(int robots, float seconds, int width, int height, bool arena, bool passes) {
    std::string why;
    if (!vl::windowSystemAvailable(&why)) {
        std::printf("robots_bench: window skipped, %s; run it under xvfb-run -a -s \"-screen 0 "
                    "1280x720x24\"\n",
                    why.c_str());
        return 0;
    }
    const Fixture fixture = arena ? Fixture(arenaLevel(robots), true) : Fixture(robots, false);
    vl::RunOptions o = fixture.options();
    o.seconds = seconds;
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.frameTimesFile = (fixture.folder / "frame-times.tsv").string();
    o.timePasses = passes;
    std::string error;
    auto engine = vl::buildEngine(o, fixture.hooks(), false, error);
    if (!engine) {
        std::fprintf(stderr, "robots_bench: %s\n", error.c_str());
        return 1;
    }
    if (vl::runWindowed(*engine, o) != 0) {
        std::fprintf(stderr, "robots_bench: the windowed run failed\n");
        return 1;
    }
    const int counted = robotsLeft(*engine);
    engine.reset();
    std::vector<double> frameMs, gameMs, renderMs, uiMs;
    std::ifstream in(o.frameTimesFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        vl::FrameTimeRecord r;
        f >> r.frame >> r.wallSeconds >> r.gameSeconds >> r.frameMs >> r.gameFrames >>
            r.physicsMs >> r.gameMs >> r.renderMs >> r.uiMs;
        if (f && r.wallSeconds >= 1.0) {
            frameMs.push_back(r.frameMs);
            gameMs.push_back(r.gameMs);
            renderMs.push_back(r.renderMs);
            uiMs.push_back(r.uiMs);
        }
    }
    if (frameMs.empty()) {
        std::fprintf(stderr, "robots_bench: no frames after the first second\n");
        return 1;
    }
    double wall = 0.0;
    for (double ms : frameMs) wall += ms / 1000.0;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double medianMs = median(frameMs);
    const double slowMs = vl::bench::slowestHundredthMs(frameMs);
    std::printf("window %dx%d, %s, %d robots (%d counted in), %.0f s of game time\n", width, height,
                arena ? "the Arena, fighting" : "standing in rows", robots, counted, seconds);
    std::printf("fps         median %.1f, mean %.1f, 1%% low %.1f over %zu drawn frames\n",
                1000.0 / medianMs, frameMs.size() / wall, 1000.0 / slowMs, frameMs.size());
    std::printf("frame ms    median %.2f: game %.2f, 3D %.2f, interface %.2f\n", medianMs,
                median(gameMs), median(renderMs), median(uiMs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vl::bench::countBulletBlocks();
    vl::log::setMinimumLevel(vl::log::Level::Error);
    bool window = false;
    bool fightsOnly = false;
    bool arena = false;
    bool passes = false;
    int robots = 10;
    float seconds = 20.0f;
    int width = 1280, height = 720;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--window") {
            window = true;
        } else if (a == "--arena") {
            arena = true;
        } else if (a == "--passes") {
            passes = true;
        } else if (a == "--fights") {
            fightsOnly = true;
        } else if (a == "--trace") {
            g_trace = true;
        } else if (a == "--robots" && v) {
            robots = std::max(0, std::atoi(v));
            ++i;
        } else if (a == "--seconds" && v) {
            seconds = static_cast<float>(std::atof(v));
            ++i;
        } else if (a == "--size" && v && std::sscanf(v, "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (!a.empty() && a[0] != '-') {
            counts.push_back(std::max(0, std::atoi(a.c_str())));
        } else {
            std::fprintf(stderr,
                         "usage: robots_bench [--fights] [--trace] [N ...] | robots_bench --window "
                         "[--robots N] [--seconds S] [--size WxH] [--arena] [--passes]\n");
            return 2;
        }
    }
    if (window)
        return seconds > 0 && width >= 64 && height >= 64
                   ? runWindow(robots, seconds, width, height, arena, passes)
                   : 2;
    return runHeadless(counts, fightsOnly);
}
