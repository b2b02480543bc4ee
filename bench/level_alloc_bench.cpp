// Heap allocations of steady frames in the shipped levels: each example run of assets/scripts
// (and an Arena fight, bench/scripts/arena_fight.txt) is played headless, and the allocations
// of frames 301 to 900 are counted: calls to operator new on the game's thread with their
// bytes, and the blocks Bullet takes from its own allocator. A steady frame should allocate nothing; the table shows
// where that is not so yet.
//
//   level_alloc_bench [--first N] [--last N] [--trace] [SCRIPT ...]
//
// --trace writes the call stack of every allocation in the counted frames to standard error.
//
// Without scripts it plays every "<level file>_run.txt" of assets/scripts on the official
// level of that file, then the Arena fight. A script given by path plays the level its name
// names the same way ("arena_fight.txt" plays combat_arena.json).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bullet_allocations.h"
#include "bench/level_run.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_data.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace fs = std::filesystem;

struct Counts {
    long news = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bulletBlocks = 0;
    std::uint64_t bulletBytes = 0;
};

Counts now() {
    // The game thread's own: the sound bank's loader may be writing its cache meanwhile.
    const vl::bench::BulletAllocations bullet = vl::bench::bulletAllocations();
    return {vl::test::threadAllocationCount(), vl::test::threadAllocationBytes(), bullet.blocks,
            bullet.bytes};
}

struct Run {
    fs::path script;
    std::string levelFile;  // "tutorial.json"
};

// "tutorial_run.txt" plays tutorial.json; the Arena fight plays combat_arena.json.
std::string levelFileOf(const fs::path& script) {
    std::string stem = script.stem().string();
    if (stem == "arena_fight") return "combat_arena.json";
    if (stem.ends_with("_run")) stem.resize(stem.size() - 4);
    return stem + ".json";
}

std::vector<Run> shippedRuns() {
    std::vector<Run> runs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(vl::assetFolder() / "scripts", ec))
        if (entry.path().extension() == ".txt" && entry.path().stem().string().ends_with("_run"))
            runs.push_back({entry.path(), levelFileOf(entry.path())});
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.script < b.script; });
    runs.push_back({fs::path(VL_BENCH_DIR) / "scripts" / "arena_fight.txt", "combat_arena.json"});
    return runs;
}

bool play(const Run& run, int first, int last, bool trace) {
    const int index = vl::bench::officialLevelIndex(run.levelFile);
    if (index < 0) {
        std::fprintf(stderr, "level_alloc_bench: official.json does not list %s (for %s)\n",
                     run.levelFile.c_str(), run.script.string().c_str());
        return false;
    }
    vl::ScriptParseResult parsed = vl::ScriptedInput::parseFile(run.script.string());
    if (!parsed.ok) {
        std::fprintf(
            stderr, "level_alloc_bench: %s: %s\n", run.script.string().c_str(),
            parsed.errors.empty() ? "unreadable" : parsed.errors.front().describe().c_str());
        return false;
    }
    const vl::bench::ScratchFolder folder("alloc-bench");
    bool ok = true;
    {
        vl::HeadlessSession session(vl::bench::officialLevelRun(index, folder.path()),
                                    vl::bench::gameHooks());
        if (!session.ok()) {
            std::fprintf(stderr, "level_alloc_bench: %s\n", session.error().c_str());
            ok = false;
        } else {
            session.setScript(vl::ScriptedInput(std::move(parsed.events)));
            session.runFrames(first - 1);
            long worst = 0;
            int worstFrame = 0;
            int allocatingFrames = 0;
            const Counts before = now();
            const auto t0 = std::chrono::steady_clock::now();
            vl::test::traceAllocations(trace);
            for (int f = first; f <= last; ++f) {
                const long n0 = vl::test::threadAllocationCount();
                session.runFrames(1);
                const long n = vl::test::threadAllocationCount() - n0;
                if (n > 0) ++allocatingFrames;
                if (n > worst) {
                    worst = n;
                    worstFrame = f;
                }
            }
            vl::test::traceAllocations(false);
            const auto t1 = std::chrono::steady_clock::now();
            const Counts after = now();
            const int frames = last - first + 1;
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            std::printf("%-22s %-20s %7ld %8.3f %10llu %7d %6ld@%-4d %7llu %10llu %8.3f\n",
                        run.script.filename().string().c_str(), run.levelFile.c_str(),
                        after.news - before.news,
                        static_cast<double>(after.news - before.news) / frames,
                        static_cast<unsigned long long>(after.bytes - before.bytes),
                        allocatingFrames, worst, worstFrame,
                        static_cast<unsigned long long>(after.bulletBlocks - before.bulletBlocks),
                        static_cast<unsigned long long>(after.bulletBytes - before.bulletBytes),
                        ms / frames);
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    vl::bench::countBulletAllocations(vl::test::traceForeignAllocation);
    int first = 301, last = 900;
    bool trace = false;
    std::vector<Run> runs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--first" || arg == "--last") && i + 1 < argc) {
            (arg == "--first" ? first : last) = std::atoi(argv[++i]);
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: level_alloc_bench [--first N] [--last N] [--trace] [SCRIPT ...]\n");
            return 0;
        } else {
            runs.push_back({arg, levelFileOf(arg)});
        }
    }
    if (first < 1 || last < first) {
        std::fprintf(stderr, "level_alloc_bench: need 1 <= --first <= --last\n");
        return 2;
    }
    if (runs.empty()) runs = shippedRuns();
    // The game's log lines would drown the table.
    vl::log::setMinimumLevel(vl::log::Level::Error);
    std::printf("heap allocations in frames %d to %d of each run (%d frames at 60 Hz)\n", first,
                last, last - first + 1);
    std::printf("%-22s %-20s %7s %8s %10s %7s %11s %7s %10s %8s\n", "script", "level", "new",
                "new/frm", "bytes", "frames", "worst@frm", "bullet", "bullet B", "ms/frm");
    int failures = 0;
    for (const Run& run : runs)
        if (!play(run, first, last, trace)) ++failures;
    return failures == 0 ? 0 : 1;
}
