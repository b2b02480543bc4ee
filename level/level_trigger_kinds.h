// The level-file volume kinds of the level triggers (see level_data.h for the file):
//
//   {"kind": "checkpoint", "position": [0, 1.5, 60], "scale": [8, 3, 1],
//    "fields": {"CheckPointNumber": 1, "respawn": [0, 0, 61], "yaw": 0}}
//   {"kind": "outofbounds", "position": [0, -20, 50], "scale": [200, 2, 300],
//    "fields": {"NoRespawn": false}}
//   {"kind": "restart", "position": [0, -0.4, 30], "scale": [10, 1, 6]}
//
// The first checkpoint or out-of-bounds volume of a level gives the level root a
// CheckPointManager and a holder "CheckPoints" whose child 0 ("Start") is the level start.
// A checkpoint adds the respawn point of its number: "respawn" is where the player's feet
// land (default: the bottom centre of the volume) and "yaw" the direction faced in degrees
// (default: the volume's own yaw). Checkpoints are numbered 1, 2, 3 ... and listed in that
// order; volumes that share a number share its respawn point (a second "respawn" is an error).
// "restart" loses the level when the player touches it (a floor that must not be touched).
#pragma once

namespace vl {
class SceneObject;
}

namespace vl::game {

// The player root stands this far above the point its feet touch.
inline constexpr float kRespawnStandHeight = 1.0f;
inline constexpr int kMaxCheckPointNumber = 200;

// Registers "checkpoint", "outofbounds" and "restart" with the level builder.
void registerLevelTriggerKinds();

// A custom level's checkpoints: its file keeps no checkpoint numbers, so the placed
// checkpoints count 1, 2, 3 ... in the order they were placed (the file's order), each
// respawning at its child "Respawn", and a fall before any of them respawns at the spawn
// point. Gives the holder its CheckPointManager when it has checkpoint or out-of-bounds
// volumes; returns the number of checkpoints.
int wireCustomCheckpoints(SceneObject& holder, const SceneObject* spawn);

}  // namespace vl::game
