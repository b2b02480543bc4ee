// The player: the object template "Player" (the first-person controller on a physics body with
// a capsule, the camera rig, the ground sensors, the animated model with the body component,
// the legs with their footsteps, and the speed-lines effect).
#pragma once

#include "engine/math/vec.h"

namespace vl {
class Engine;
}

namespace vl::game {

// The world's gravity the player's figures are tuned for (m/s^2). Making a player sets it.
inline constexpr Vec3 kPlayerGravity{0.0f, -25.0f, 0.0f};

// Registers the template "Player".
void registerPlayerTemplate(Engine& engine);

}  // namespace vl::game
