// The robot: the object template "Robot" (the robot's health and body on a physics body with
// its main capsule, a ragdoll of jointed primitive limbs, the health bar and a stub gun),
// the layer "RagdollCollider", and the level-file kind "Robot" that places one.
#pragma once

namespace vl {
class Engine;
}

namespace vl::game {

// A robot's health when its level gives none. Six or seven punches (35 each at the base
// multiplier) bring it under the 200 at which a finishing move takes it; a faster, airborne
// fight needs fewer.
inline constexpr float kRobotHealth = 400.0f;
// The most a level file may give one robot.
inline constexpr float kMaxRobotHealth = 1000000.0f;

// Names the layer "RagdollCollider" (when no layer has that name yet), registers the template
// "Robot" and the level-file volume kind "Robot".
void registerRobotTemplates(Engine& engine);

}  // namespace vl::game
