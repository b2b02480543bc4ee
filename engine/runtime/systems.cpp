/*
 * Puts the engine's subsystems into a new engine in one fixed sequence.
 */
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/platform.h"
#include "engine/render/render_system.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/runner.h"
#include "engine/ui/ui_system.h"

namespace vl {

// buildEngine calls this before the game registers its content, so registration code can already
// rely on the subsystems being there.
void installEngineSystems(Engine& engine) {
    // Frame order among subsystems follows the order of adding.
    engine.addSystem<PhysicsWorld>(engine);
    engine.addSystem<AnimationSystem>(assetFolder() / "animation");
    engine.addSystem<AudioSystem>(engine);
    engine.addSystem<RenderSystem>(engine);
    UiSystem::install(engine);
    Platform::install(engine);
}

}  // namespace vl
