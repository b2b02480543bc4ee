// The robot: the object template "Robot" (the robot's health and body on a physics body with
// its main capsule, a ragdoll of jointed primitive limbs, the health bar and a stub gun),
// the layer "RagdollCollider", and the level-file kind "Robot" that places one.
#pragma once

namespace vl {
class Engine;
}

namespace vl::game {

// Names the layer "RagdollCollider" (when no layer has that name yet), registers the template
// "Robot" and the level-file volume kind "Robot".
void registerRobotTemplates(Engine& engine);

}  // namespace vl::game
