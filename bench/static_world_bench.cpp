// What static level blocks cost per frame: the Tutorial played headless with the player
// standing, and a level of N extra static blocks (box colliders with mesh renderers, as the
// level builder makes them) set down away from the course. A block that never moves should
// cost nothing per frame; the table shows the frame time for each N and what each thousand
// blocks add, and the same for the renderer's preparation of a frame (culling and batching,
// what a window does before it draws).
//
//   static_world_bench [N ...]      (default 0 1000 10000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/level_run.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/runtime/headless_session.h"
#include "level/level_builder.h"
#include "level/level_data.h"

namespace {

constexpr int kWarmFrames = 300;  // past the 4 s intro
constexpr int kMeasureFrames = 600;
constexpr int kRounds = 3;  // the best of these is printed

// N blocks of 2 m on a grid 3 m apart, far to the side of the course.
vl::game::LevelData blocks(int n) {
    vl::game::LevelData d;
    d.name = "StaticBlocks";
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        vl::game::LevelBlock b;
        b.name = "Block" + std::to_string(i);
        b.shape = vl::game::BlockShape::Box;
        b.position = {400.0f + 3.0f * (i % side), 1.0f, 3.0f * (i / side)};
        b.scale = {2, 2, 2};
        b.color = {0.5f, 0.5f, 0.55f};
        d.blocks.push_back(b);
    }
    return d;
}

struct FrameCost {
    double frame;    // ms of a headless frame
    double prepare;  // ms of the renderer's preparation of one frame
};

FrameCost msPerFrame(int n) {
    const vl::bench::ScratchFolder folder("static-bench");
    double best = 1e30, bestPrepare = 1e30;
    {
        vl::HeadlessSession session(vl::bench::officialLevelRun(0, folder.path()),
                                    vl::bench::gameHooks());
        if (!session.ok()) {
            std::fprintf(stderr, "static_world_bench: %s\n", session.error().c_str());
            std::exit(1);
        }
        session.runFrames(1);
        {
            vl::Scene::Batch batch(session.engine().scene());
            vl::game::buildLevel(session.engine().scene(), blocks(n));
        }
        session.runFrames(kWarmFrames);
        for (int r = 0; r < kRounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            session.runFrames(kMeasureFrames);
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(
                best, std::chrono::duration<double, std::milli>(t1 - t0).count() / kMeasureFrames);
        }
        vl::RenderSystem& render = *session.engine().system<vl::RenderSystem>();
        for (int r = 0; r < kRounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int f = 0; f < kMeasureFrames / 10; ++f) render.prepareFrame();
            const auto t1 = std::chrono::steady_clock::now();
            bestPrepare =
                std::min(bestPrepare, std::chrono::duration<double, std::milli>(t1 - t0).count() /
                                          (kMeasureFrames / 10));
        }
    }
    return {best, bestPrepare};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::max(0, std::atoi(argv[i])));
    if (counts.empty()) counts = {0, 1000, 10000};
    vl::log::setMinimumLevel(vl::log::Level::Error);
    std::printf(
        "headless frame of the Tutorial (player standing) with N extra static blocks, "
        "best of %d x %d frames\n",
        kRounds, kMeasureFrames);
    std::printf("%8s %10s %12s %12s %12s\n", "blocks", "ms/frame", "per 1000", "render prep",
                "per 1000");
    FrameCost base{-1.0, -1.0};
    for (int n : counts) {
        const FrameCost c = msPerFrame(n);
        if (n == 0) base = c;
        if (base.frame >= 0.0 && n > 0)
            std::printf("%8d %10.3f %12.4f %12.3f %12.4f\n", n, c.frame,
                        (c.frame - base.frame) * 1000.0 / n, c.prepare,
                        (c.prepare - base.prepare) * 1000.0 / n);
        else
            std::printf("%8d %10.3f %12s %12.3f %12s\n", n, c.frame, "-", c.prepare, "-");
    }
    return 0;
}
