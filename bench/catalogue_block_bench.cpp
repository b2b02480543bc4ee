// What a resizable block costs: N blocks of the catalogue copied into a scene on a grid (as a
// level file's rebuild does), then the first frame, in which every block makes root and body
// consistent and casts its six neighbour rays. Prints milliseconds for the copies and for
// the first frame, for every block's faces recomputed once more after it (the editor's
// refresh of all blocks), scene objects per block, and heap bytes asked for per block (an
// upper bound on what a block keeps: freed scratch counts too).
//
//   catalogue_block_bench [N ...]      (default 1000 10000)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "editor/easy_cube.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/runtime/runner.h"
#include "scenes/level_catalogue.h"
#include "tests/support/alloc_counter.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void run(int n) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / "vaultline-catalogue-bench";
    vl::Engine engine{vl::EngineOptions{data, true}};
    vl::installEngineSystems(engine);
    vl::game::registerCatalogueTemplates(engine);
    vl::Scene& scene = engine.scene();
    engine.runFrame(1.0f / 60.0f);
    const std::size_t objectsBefore = scene.objects().size();

    const std::uint64_t bytesBefore = vl::test::allocationBytes();
    const auto start = Clock::now();
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        // Touching neighbours in rows, every other row of another look, some stacked.
        const char* look = (i / side) % 2 ? "Block Orange" : "Block Slate";
        vl::SceneObject* b = scene.instantiate(look);
        b->setPosition({static_cast<float>(i % side) * 2.0f, static_cast<float>(i % 3),
                        static_cast<float>(i / side) * 2.0f});
        b->setLocalScale({2.0f, 1.0f + static_cast<float>(i % 4), 2.0f});
    }
    const double copyMs = msSince(start);
    const std::uint64_t bytes = vl::test::allocationBytes() - bytesBefore;
    const auto frameStart = Clock::now();
    engine.runFrame(1.0f / 60.0f);
    const double frameMs = msSince(frameStart);
    // Every block again once the physics world has stepped: the editor's refresh of all
    // blocks (UpdateAutoCube) does this.
    const auto againStart = Clock::now();
    for (vl::game::EasyCubePrefab* faces : scene.findComponents<vl::game::EasyCubePrefab>())
        faces->RemoveBlueDecoration();
    const double againMs = msSince(againStart);
    const double objects =
        static_cast<double>(scene.objects().size() - objectsBefore) / static_cast<double>(n);
    std::printf("%7d blocks  copies %7.1f ms  first frame %7.1f ms  faces again %7.1f ms  "
                "%4.1f objects/block  %6.0f bytes asked/block\n",
                n, copyMs, frameMs, againMs, objects, static_cast<double>(bytes) / n);
}

}  // namespace

int main(int argc, char** argv) {
    vl::log::setMinimumLevel(vl::log::Level::Error);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000};
    for (int n : counts)
        if (n > 0) run(n);
    return 0;
}
