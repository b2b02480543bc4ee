// Robot bullets fired continuously in the level scene: EMITTERS emitters in a ring round the
// player (15 m out, at gun height) each fire a pistol bullet and a muzzle flash through the
// pool every 0.2 s, at the floor a few metres short of the player, so bullets fly, strike and
// go back to their pools all the time. Prints the heap allocations of the steady frames
// (frames 301 to 900 of the level, the firing included; goal 0), the blocks Bullet took from
// its own allocator, and the headless frame time.
//
//   bullet_pool_bench [--emitters N] [--first N] [--last N] [--level FILE]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/level_run.h"
#include "enemies/pool_manager.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/headless_session.h"
#include "level/level_data.h"
#include "scenes/game_content.h"
#include "bench/bullet_block_counter.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace fs = std::filesystem;

constexpr float kRingRadius = 15.0f;
constexpr float kGunHeight = 1.5f;
constexpr float kBulletSpeed = 40.0f;
constexpr int kFireEveryFrames = 12;  // 0.2 s at 60 frames a second
constexpr float kShortOfPlayer = 3.0f;

fs::path tempFolder() {
    std::random_device rd;
    const fs::path p = fs::temp_directory_path() / ("vl-bullet-bench-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

// Emitter e fires in frames where (frame + its offset) is a multiple of kFireEveryFrames.
void fire(vl::Engine& engine, int emitters, long frame) {
    vl::game::PoolManager* pools = vl::game::PoolManager::instance(engine.scene());
    vl::SceneObject* player = engine.scene().findWithTag("Player");
    if (!pools || !player) return;
    const vl::Vec3 centre = player->position();
    for (int e = 0; e < emitters; ++e) {
        if ((frame + e) % kFireEveryFrames != 0) continue;
        const float a = 6.2831853f * static_cast<float>(e) / static_cast<float>(emitters);
        const vl::Vec3 out{std::cos(a), 0.0f, std::sin(a)};
        const vl::Vec3 muzzle = centre + out * kRingRadius + vl::Vec3{0, kGunHeight, 0};
        vl::Vec3 target = centre + out * kShortOfPlayer;
        target.y = 0.0f;
        const vl::Quat aim = vl::Quat::lookRotation(target - muzzle);
        pools->ReuseObject("BulletPistol", muzzle, aim, kBulletSpeed, 0.0f);
        pools->ReuseObject("Muzzleflash", muzzle, aim, 0.0f, 0.0f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    vl::bench::countBulletBlocks();
    int emitters = 10, first = 301, last = 900;
    std::string levelFile = "combat_arena.json";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--emitters" && i + 1 < argc) {
            emitters = std::atoi(argv[++i]);
        } else if ((arg == "--first" || arg == "--last") && i + 1 < argc) {
            (arg == "--first" ? first : last) = std::atoi(argv[++i]);
        } else if (arg == "--level" && i + 1 < argc) {
            levelFile = argv[++i];
        } else {
            std::printf("usage: bullet_pool_bench [--emitters N] [--first N] [--last N] "
                        "[--level FILE]\n");
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    if (emitters < 1 || first < 1 || last < first) {
        std::fprintf(stderr, "bullet_pool_bench: need --emitters >= 1 and 1 <= --first <= --last\n");
        return 2;
    }
    const int index = vl::bench::officialLevelIndex(levelFile);
    if (index < 0) {
        std::fprintf(stderr, "bullet_pool_bench: official.json does not list %s\n",
                     levelFile.c_str());
        return 1;
    }
    vl::log::setMinimumLevel(vl::log::Level::Error);

    const fs::path folder = tempFolder();
    vl::RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.sceneGiven = true;
    o.dataDir = folder.string();
    o.prefs = {{"ChosenLevel", std::to_string(index)}, {"CustomLevel", "0"}};
    vl::GameHooks hooks;
    hooks.registerContent = vl::game::registerContent;
    int status = 0;
    {
        vl::HeadlessSession session(o, hooks);
        if (!session.ok()) {
            std::fprintf(stderr, "bullet_pool_bench: %s\n", session.error().c_str());
            status = 1;
        } else {
            vl::Engine& engine = session.engine();
            for (long f = 1; f < first; ++f) {
                fire(engine, emitters, f);
                session.runFrames(1);
            }
            long news = 0, worst = 0;
            int allocating = 0;
            const std::uint64_t blocks0 = vl::bench::bulletBlocks();
            double ms = 0.0;
            for (long f = first; f <= last; ++f) {
                const long n0 = vl::test::allocationCount();
                const auto t0 = std::chrono::steady_clock::now();
                fire(engine, emitters, f);
                session.runFrames(1);
                ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                t0)
                          .count();
                const long n = vl::test::allocationCount() - n0;
                news += n;
                if (n > 0) ++allocating;
                if (n > worst) worst = n;
            }
            const int frames = last - first + 1;
            const double shotsPerSecond = emitters * 60.0 / kFireEveryFrames;
            std::printf("%d emitters, %.0f bullets and flashes a second, frames %d to %d of %s\n",
                        emitters, shotsPerSecond, first, last, levelFile.c_str());
            std::printf("heap allocations: %ld (%.2f a frame, %d frames allocating, worst %ld)\n",
                        news, static_cast<double>(news) / frames, allocating, worst);
            std::printf("Bullet allocator blocks: %llu (%.2f a frame)\n",
                        static_cast<unsigned long long>(vl::bench::bulletBlocks() - blocks0),
                        static_cast<double>(vl::bench::bulletBlocks() - blocks0) / frames);
            std::printf("headless frame: %.3f ms\n", ms / frames);
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
