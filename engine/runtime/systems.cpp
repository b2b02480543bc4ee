#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/runner.h"

namespace vl {

void installEngineSystems(Engine& engine) {
    // Frame order among subsystems follows the order of adding.
    engine.addSystem<PhysicsWorld>(engine);
    engine.addSystem<AnimationSystem>(assetFolder() / "animation");
    engine.addSystem<AudioSystem>(engine);
}

}  // namespace vl
