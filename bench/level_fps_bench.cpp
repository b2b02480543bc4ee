// The frame rate of real play: a shipped level played in the game's window along its example
// run from assets/scripts (Momentum by default), with each drawn frame's times logged as the
// binary's --frame-times does. Prints the drawn frames a second (median, mean, and the 1% low:
// the mean rate of the slowest hundredth of the frames), where the time of a frame went
// (game frames, physics, drawing), how much the game fell behind real time, and the level's
// time on the timer beside the same run played headless: with the game's fixed 60 frames a
// second the two agree.
//
//   level_fps_bench [--level N] [--script FILE] [--seconds S] [--size WxH] [--vsync on|off]
//                   [--keep FILE]
//
// It needs a display; without one, run it under a virtual one:
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24" build/bench/level_fps_bench
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "bench/level_run.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/window_runner.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "engine/runtime/runner.h"
#include "level/levelmanager.h"

namespace {

struct Options {
    int level = 1;
    std::string script = "momentum_run.txt";
    float seconds = 30.0f;
    int width = 1280, height = 720;
    bool vsync = false;
    std::string keep;  // where to leave the frame-time log ("": a temporary file)
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--level" && v) {
            o.level = std::atoi(v);
        } else if (a == "--script" && v) {
            o.script = v;
        } else if (a == "--seconds" && v) {
            o.seconds = static_cast<float>(std::atof(v));
        } else if (a == "--size" && v && std::sscanf(v, "%dx%d", &o.width, &o.height) == 2) {
        } else if (a == "--vsync" && v) {
            o.vsync = std::string(v) == "on";
        } else if (a == "--keep" && v) {
            o.keep = v;
        } else {
            std::fprintf(stderr,
                         "usage: level_fps_bench [--level N] [--script FILE] [--seconds S] "
                         "[--size WxH] [--vsync on|off] [--keep FILE]\n");
            return false;
        }
        ++i;
    }
    return o.seconds > 0 && o.width >= 64 && o.height >= 64;
}

struct Frame {
    double wallSeconds, frameMs, physicsMs, gameMs, renderMs, uiMs, droppedMs;
    int gameFrames;
};

// The first drawn frames build the scene and compile shaders; they are left out of the rates.
constexpr double kWarmUpSeconds = 1.0;

// The rows of a frame-time log (see engine/core/frame_time_log.h).
std::vector<Frame> readLog(const std::filesystem::path& file) {
    std::vector<Frame> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        long long frame;
        double game;
        Frame r{};
        f >> frame >> r.wallSeconds >> game >> r.frameMs >> r.gameFrames >> r.physicsMs >> r.gameMs >>
            r.renderMs >> r.uiMs >> r.droppedMs;
        if (f) out.push_back(r);
    }
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Field>
double medianOf(const std::vector<Frame>& frames, Field field) {
    std::vector<double> v;
    for (const Frame& f : frames) v.push_back(field(f));
    return median(v);
}

vl::RunOptions runOptions(const Options& o, const std::filesystem::path& data, bool headless) {
    vl::RunOptions r = vl::bench::officialLevelRun(o.level, data);
    r.headless = headless;
    r.inputFile = (vl::assetFolder() / "scripts" / o.script).string();
    r.seconds = o.seconds;
    r.width = o.width;
    r.height = o.height;
    r.vsync = o.vsync;
    return r;
}

float levelTime(vl::Engine& engine, bool* finished) {
    auto* m = engine.scene().findComponent<vl::game::Levelmanager>();
    *finished = m && m->LevelFinished && !m->LevelLost;
    return m ? m->TimeTaken : 0.0f;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    std::string why;
    if (!vl::windowSystemAvailable(&why)) {
        std::printf("level_fps_bench: skipped, %s; run it under xvfb-run -a -s \"-screen 0 "
                    "1280x720x24\"\n",
                    why.c_str());
        return 0;
    }
    const vl::bench::ScratchFolder folder("level-fps");
    const std::filesystem::path log =
        opt.keep.empty() ? folder / "frame-times.tsv" : std::filesystem::path(opt.keep);
    const vl::GameHooks hooks = vl::bench::gameHooks();

    // In the window, as the player sees it.
    bool windowFinished = false;
    float windowTime = 0.0f;
    {
        vl::RunOptions o = runOptions(opt, folder / "window", false);
        o.frameTimesFile = log.string();
        std::string error;
        auto engine = vl::buildEngine(o, hooks, false, error);
        if (!engine) {
            std::fprintf(stderr, "level_fps_bench: %s\n", error.c_str());
            return 1;
        }
        if (vl::runWindowed(*engine, o) != 0) {
            std::fprintf(stderr, "level_fps_bench: the windowed run failed\n");
            return 1;
        }
        windowTime = levelTime(*engine, &windowFinished);
    }
    // Headless, for the level time.
    bool headlessFinished = false;
    float headlessTime = 0.0f;
    {
        const vl::RunOptions o = runOptions(opt, folder / "headless", true);
        vl::HeadlessSession session(o, hooks);
        vl::ScriptParseResult script = vl::ScriptedInput::parseFile(o.inputFile);
        session.setScript(vl::ScriptedInput(std::move(script.events)));
        session.runSeconds(opt.seconds);
        headlessTime = levelTime(session.engine(), &headlessFinished);
    }

    const std::vector<Frame> all = readLog(log);
    std::vector<Frame> frames;
    for (const Frame& f : all)
        if (f.wallSeconds >= kWarmUpSeconds) frames.push_back(f);
    if (frames.empty()) {
        std::fprintf(stderr, "level_fps_bench: no frames after the first second in %s\n",
                     log.string().c_str());
        return 1;
    }
    std::vector<double> ms;
    double wall = 0.0, dropped = 0.0;
    long long gameFrames = 0;
    for (const Frame& f : frames) {
        ms.push_back(f.frameMs);
        wall += f.frameMs / 1000.0;
        dropped += f.droppedMs / 1000.0;
        gameFrames += f.gameFrames;
    }
    const double slowMs = vl::bench::slowestHundredthMs(ms);
    const double medianMs = median(ms);

    std::printf("level %d along %s, %dx%d, vsync %s, %.0f s of game time\n", opt.level,
                opt.script.c_str(), opt.width, opt.height, opt.vsync ? "on" : "off", opt.seconds);
    std::printf("drawn frames  %zu in %.2f s of real time (the first %.0f s, start-up, left out)\n",
                frames.size(), wall, kWarmUpSeconds);
    std::printf("fps           median %.1f, mean %.1f, 1%% low %.1f (slowest 1%%: %.1f ms)\n",
                1000.0 / medianMs, frames.size() / wall, 1000.0 / slowMs, slowMs);
    std::printf("frame ms      median %.2f: game %.2f (physics %.2f), 3D %.2f, interface %.2f\n",
                medianMs, medianOf(frames, [](const Frame& f) { return f.gameMs; }),
                medianOf(frames, [](const Frame& f) { return f.physicsMs; }),
                medianOf(frames, [](const Frame& f) { return f.renderMs; }),
                medianOf(frames, [](const Frame& f) { return f.uiMs; }));
    std::printf("game frames   %lld (%.1f a second of real time), %.2f s dropped behind\n",
                gameFrames, gameFrames / wall, dropped);
    std::printf("level time    window %.3f s%s, headless %.3f s%s\n", windowTime,
                windowFinished ? "" : " (not finished)", headlessTime,
                headlessFinished ? "" : " (not finished)");
    if (!opt.keep.empty()) std::printf("frame times   %s\n", opt.keep.c_str());
    return 0;
}
