// The robots: the training dummy "Robot" (the shared robot body of scenes/robot_body.h with no
// AI), the melee robots, the layer "RagdollCollider", and the level-file kinds that place them.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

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
// "Robot" and the level-file volume kind "Robot", and the melee and ranged robots (below).
void registerRobotTemplates(Engine& engine);

// The melee robots: templates "MeleeRobotLunge", "MeleeRobotCharge", "MeleeRobotBlast" and the
// level-file kind "MeleeRobot" (scenes/melee_robot_template.cpp).
void registerMeleeRobotTemplates(Engine& engine);

// The ranged robots: templates "RangedRobot" (bursts) and "RangedRobotSingle" (single shots)
// and the level-file kind "RangedRobot" (scenes/ranged_robot_template.cpp).
void registerRangedRobotTemplates(Engine& engine);

// Reads a level entry's optional "Robot_health" (a positive number up to kMaxRobotHealth)
// into health; false with `error` naming the field otherwise.
bool readRobotHealth(const nlohmann::json& fields, float& health, std::string& error);

}  // namespace vl::game
