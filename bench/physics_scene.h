// The start of the physics benchmarks' scenes: a headless engine with a physics world stepped
// at `step` seconds, and a 200 m floor.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace vl::bench {

inline std::unique_ptr<Engine> physicsEngine(const std::filesystem::path& folder, float step) {
    auto engine = std::make_unique<Engine>(EngineOptions{folder, true});
    engine->addSystem<PhysicsWorld>();
    engine->time().setFixedDeltaTime(step);
    return engine;
}

inline SceneObject& floor(Scene& s) {
    auto& floor = s.createObject("Floor");
    floor.setPosition({0, -0.5f, 0});
    floor.addComponent<BoxCollider>().size = {200, 1, 200};
    return floor;
}

}  // namespace vl::bench
