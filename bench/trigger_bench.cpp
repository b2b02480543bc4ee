// Trigger volumes that overlap each other: a physics step with 500 static trigger volumes
// stacked in one place (checkpoints, hint and out-of-bounds sheets of a big level) beside
// the same 500 spread apart, with a body that runs past or through them with 8 trigger
// sensors on it. Static volumes never meet each other, so stacking them costs nothing; a body
// inside them meets each (9 x 500 pairs). Last, the same volumes carried by kinematic bodies
// that do not move: those do meet (124,750 pairs), but their tests are not repeated while
// nothing moves.
//
//   trigger_bench [volumes]      (default 500)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/physics_scene.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace {

constexpr float kStep = 0.02f;
constexpr int kSensors = 8;

class Crossings : public vl::Component {
    VL_COMPONENT(Crossings)
  public:
    long enters = 0;
    void onTriggerEnter(vl::Collider&) override { ++enters; }
};

// Runs to and fro along x, through the volumes or past them.
class Shuttle : public vl::Component {
    VL_COMPONENT(Shuttle)
  public:
    float t = 0.0f;
    float z = 0.0f;
    void onFixedStep() override {
        t += kStep;
        object().setPosition({12.0f * std::sin(t), 1.0f, z});
    }
};

struct TriggerScene {
    std::unique_ptr<vl::Engine> engine;
    Crossings* crossings = nullptr;

    // through: the runner crosses the volumes (else it runs 20 m beside them).
    // carried: each volume on a kinematic body of its own.
    TriggerScene(int volumes, bool stacked, bool through, const std::filesystem::path& folder,
                 bool carried = false) {
        engine = vl::bench::physicsEngine(folder, kStep);
        vl::Scene& s = engine->scene();
        vl::Scene::Batch batch(s);
        vl::bench::floor(s);
        for (int i = 0; i < volumes; ++i) {
            auto& o = s.createObject("Volume");
            // Stacked: all within a metre of each other; spread: 10 m apart in a far row.
            o.setPosition(stacked ? vl::Vec3{0.001f * (i % 10), 1.5f, 0.001f * (i / 10)}
                                  : vl::Vec3{-5000.0f + 10.0f * i, 1.5f, 100.0f});
            auto& box = o.addComponent<vl::BoxCollider>();
            box.size = {3, 3, 3};
            box.isTrigger = true;
            if (carried) o.addComponent<vl::PhysicsBody>().isKinematic = true;
        }
        auto& runner = s.createObject("Runner");
        runner.setPosition({0, 1.0f, 0});
        runner.addComponent<vl::CapsuleCollider>();
        runner.addComponent<vl::PhysicsBody>().isKinematic = true;
        runner.addComponent<Shuttle>().z = through ? 0.0f : 20.0f;
        crossings = &runner.addComponent<Crossings>();
        for (int i = 0; i < kSensors; ++i) {
            auto& sensor = s.createObject("Sensor", &runner);
            sensor.setLocalPosition({0, -0.8f + 0.25f * i, 0.5f});
            auto& box = sensor.addComponent<vl::BoxCollider>();
            box.size = {0.4f, 0.2f, 0.4f};
            box.isTrigger = true;
        }
    }
    void step() { engine->runFrame(kStep); }
};

double microsPerStep(TriggerScene& s, int kWarm = 200, int kMeasure = 1000) {
    constexpr int kRounds = 3;
    for (int i = 0; i < kWarm; ++i) s.step();
    double best = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kMeasure; ++i) s.step();
        const auto t1 = std::chrono::steady_clock::now();
        best =
            std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / kMeasure);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int volumes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const auto folder = std::filesystem::temp_directory_path() / "vl_trigger_bench";
    std::filesystem::create_directories(folder);
    TriggerScene spread(volumes, false, false, folder);
    TriggerScene stacked(volumes, true, false, folder);
    TriggerScene crossed(volumes, true, true, folder);
    const double a = microsPerStep(spread);
    const double b = microsPerStep(stacked);
    const double c = microsPerStep(crossed);
    TriggerScene carried(volumes, true, false, folder, true);
    const double d = microsPerStep(carried, 5, 20);
    std::printf(
        "physics step with %d static trigger volumes and a kinematic body with %d trigger "
        "sensors running to and fro\n",
        volumes, kSensors);
    std::printf("  volumes spread apart, body beside them: %9.1f us per step\n", a);
    std::printf("  volumes overlapping, body beside them:  %9.1f us per step (%.2f times)\n", b,
                b / a);
    std::printf(
        "  volumes overlapping, body through them: %9.1f us per step (it enters each "
        "volume with 9 colliders: %ld enter events)\n",
        c, crossed.crossings->enters);
    std::printf(
        "  volumes on resting kinematic bodies, overlapping: %9.1f us per step (%d pairs)\n", d,
        carried.engine->system<vl::PhysicsWorld>()->stats().triggerPairs);
    return 0;
}
