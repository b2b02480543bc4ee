// Loading a custom level from its ".vr" file: a level of N resizable blocks (each a box
// collider, a mesh and a body object below its root, from the tests' small catalogue) with a
// spawn and a finish line is written, then read, unscrambled, parsed, built under the custom
// level holder and played for its first frame, in an engine with the game's subsystems.
// Prints the milliseconds of each step (the best of a few rounds) and the heap the level
// holds once built, per block. Goals: 10,000 objects in 100 ms, 100,000 in 1 s, at 2 KB or
// less a block.
//
//   level_file_bench [N ...]      (default 10000 100000)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/runner.h"
#include "level/encryptor_decryptor.h"
#include "level/level.h"
#include "level/level_recorder.h"
#include "level/level_text.h"
#include "scenes/game_content.h"
#include "tests/level/small_catalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// Spawn, finish, then n blocks of 2 m on a grid 3 m apart, turned and sized a little each.
std::string levelText(int n) {
    std::string text;
    vl::game::appendLevelObjectRecord(text, {1, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}});
    vl::game::appendLevelObjectRecord(text, {13, {0, 1.5f, 20}, {0, 0, 0}, {10, 3, 1}});
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        const float x = 3.0f * static_cast<float>(i % side), z = 3.0f * static_cast<float>(i / side);
        vl::game::appendLevelObjectRecord(
            text, {2, {x + 0.125f, 0.5f, z - 0.375f}, {0, static_cast<float>(i % 360), 0},
                   {2, 1.0f + 0.001f * static_cast<float>(i % 100), 2}});
    }
    text += "=1.0.0.0.0.0.#Bench#!Bot!??";
    return text;
}

struct Figures {
    double read = 0, unscramble = 0, parse = 0, rebuild = 0, firstFrame = 0;
    double total() const { return read + rebuild + firstFrame; }
    std::size_t heap = 0;
    std::size_t fileBytes = 0;
};

Figures loadOnce(const std::filesystem::path& file, const std::filesystem::path& data) {
    vl::RunOptions o;
    o.headless = true;
    o.dataDir = data.string();
    vl::GameHooks hooks;
    hooks.registerContent = [](vl::Engine& e) {
        vl::game::registerContent(e);
        vl::test::registerSmallCatalogue(e);
    };
    std::string error;
    auto engine = vl::buildEngine(o, hooks, true, error);
    if (!engine) {
        std::fprintf(stderr, "level_file_bench: %s\n", error.c_str());
        std::exit(1);
    }
    vl::Scene& scene = engine->scene();
    vl::SceneObject& holder = scene.createObject("CustomLevel");
    holder.addComponent<vl::game::Level>();
    auto* recorder =
        scene.instantiate(vl::game::kLevelRecorderTemplate)->getComponent<vl::game::LevelRecorder>();
    recorder->setLevelholder(holder);
    // One frame of the empty scene first, so that the frame measured is the level's. (The
    // catalogue is looked at during the rebuild, once per scene: part of the load.)
    engine->runFrame(1.0f / 60.0f);

    Figures f;
    const std::size_t heapBefore = heapInUse();
    auto t = Clock::now();
    if (!recorder->readTextFile(file.string())) {
        std::fprintf(stderr, "level_file_bench: %s\n", recorder->lastProblem.c_str());
        std::exit(1);
    }
    f.read = msSince(t);
    f.fileBytes = recorder->EncryptedLevelString.size() + 1;

    // The two first steps of the rebuild on their own (the rebuild does them again).
    t = Clock::now();
    const std::string plain = vl::game::EncryptorDecryptor::EncryptDecrypt(recorder->EncryptedLevelString);
    f.unscramble = msSince(t);
    t = Clock::now();
    const vl::game::ParsedLevelText parsed = vl::game::parseLevelText(plain);
    f.parse = msSince(t);

    t = Clock::now();
    const bool built = recorder->LoadSavedLevel();
    f.rebuild = msSince(t);
    if (!built) {
        std::fprintf(stderr, "level_file_bench: %s\n", recorder->lastProblem.c_str());
        std::exit(1);
    }
    t = Clock::now();
    engine->runFrame(1.0f / 60.0f);
    f.firstFrame = msSince(t);
    // What the level holds: the heap after the first frame, less the texts the recorder keeps
    // and this benchmark's own copies.
    const std::size_t kept = recorder->levelstring.capacity() + recorder->EncryptedLevelString.capacity() +
                             plain.capacity() + parsed.records.capacity() * sizeof(parsed.records[0]);
    const std::size_t after = heapInUse();
    f.heap = after > heapBefore + kept ? after - heapBefore - kept : 0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    vl::log::setMinimumLevel(vl::log::Level::Error);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    const auto folder = std::filesystem::temp_directory_path() / "vl_level_file_bench";
    std::filesystem::create_directories(folder);

    std::printf("%9s %9s %7s %9s %7s %8s %8s %8s %9s %10s\n", "objects", "file MB", "read",
                "unscram.", "parse", "rebuild", "frame1", "total", "goal ms", "B/block");
    for (int n : counts) {
        const auto file = folder / ("Bench-" + std::to_string(n) + ".vr");
        {
            std::ofstream out(file, std::ios::binary);
            out << vl::game::EncryptorDecryptor::EncryptDecrypt(levelText(n)) << "\n";
        }
        const int rounds = n >= 100000 ? 2 : 4;
        Figures best;
        for (int r = 0; r < rounds; ++r) {
            Figures f = loadOnce(file, folder / "data");
            if (r == 0 || f.total() < best.total()) best = f;
        }
        const double goal = n <= 10000 ? 100.0 : 1000.0 * n / 100000.0;
        std::printf("%9d %9.2f %7.1f %9.1f %7.1f %8.1f %8.1f %8.1f %9.0f %10.0f\n", n,
                    best.fileBytes / 1048576.0, best.read, best.unscramble, best.parse,
                    best.rebuild, best.firstFrame, best.total(), goal,
                    static_cast<double>(best.heap) / n);
        std::filesystem::remove(file);
    }
    std::printf("(ms; rebuild includes unscramble and parse; total = read + rebuild + first frame;"
                " B/block: heap held by the built level after its first frame; goal 2048)\n");
    std::filesystem::remove_all(folder);
    return 0;
}
