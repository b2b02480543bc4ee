// The game's named physics layers, and the pairs that ignore each other.
//
//   "Robot"            living robots' bodies
//   "RobotSensor"      the robots' trigger volumes (sight of the ground, the player, other
//                      robots): they meet solid bodies only, never each other, limbs,
//                      bullets or the player's move sensors, so a crowd of robots does not
//                      cost a pair for every sensor of one against every part of another
//   "RagdollCollider"  dead robots' limbs
//   "Traversal"        the player's vault, climb and wall-run sensors: they see the level's
//                      geometry, never a robot or its limbs, so running at a robot neither
//                      climbs nor vaults it and a robot beside the player is not a wall
//   "Bullet"           robot bullets: they strike the level, robots and the player's hit
//                      colliders, never each other, the move sensors or dead robots' limbs
//   "PlayerHitbox"     the player's bullet-hit collider and shield: only bullets meet them,
//                      so the player's own sensors, attacks and body never see them
//   "Fixture"          the parts of ladders, monkey bars and side bars the hands take: only
//                      the sensors below meet them, the body passes through
//   "FixtureSensor"    the player's ladder, monkey-bar and side-bar sensors: they see the
//                      fixtures and the level's geometry, so the vault and climb sensors never
//                      take a bar overhead for a ledge
#pragma once

#include <string_view>

namespace vl {
class Engine;
}

namespace vl::game {

inline constexpr const char* kRobotLayerName = "Robot";
inline constexpr const char* kRobotSensorLayerName = "RobotSensor";
inline constexpr const char* kTraversalLayerName = "Traversal";
inline constexpr const char* kBulletLayerName = "Bullet";
inline constexpr const char* kPlayerHitboxLayerName = "PlayerHitbox";
inline constexpr const char* kFixtureLayerName = "Fixture";
inline constexpr const char* kFixtureSensorLayerName = "FixtureSensor";

// The layer of that name; the first free user layer is named so on first use. Falls back to
// the default layer (0), with a warning, when all are taken.
int gameLayer(Engine& engine, std::string_view name);

// Names the game's layers and sets which pairs collide. Safe to call more than once.
void setUpGameLayers(Engine& engine);

}  // namespace vl::game
