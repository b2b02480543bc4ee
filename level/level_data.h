// Official levels as data: one JSON file per level in assets/levels, and official.json there
// listing the files in the order of "ChosenLevel" (entry 0 is level 0).
//
//   official.json:  {"levels": ["tutorial.json", "momentum.json"]}
//
// A level file:
//
//   {
//     "name": "Tutorial",               // root object name: best-time key "BestTime" + name,
//                                       // and the title on the end panel
//     "rules": {"RunLevel": true, "CombatLevel": false, "CanDash": false, "CanStim": false,
//               "CanGrapple": false, "CanShield": false, "CanCrash": false},
//     "start": {"position": [0, 0, 0], "yaw": 0},
//     "blocks": [
//       {"name": "Floor", "shape": "box", "position": [0, -0.5, 20], "rotation": [0, 0, 0],
//        "scale": [6, 1, 44], "color": [0.75, 0.78, 0.82]},
//       {"name": "Pad", "shape": "box", "position": [0, 0.05, 30], "scale": [3, 0.1, 3],
//        "tags": ["JumpPad"]}
//     ],
//     "volumes": [
//       {"kind": "finish", "position": [0, 1.5, 40], "scale": [6, 3, 1]},
//       {"kind": "hint", "position": [0, 1.5, 4], "scale": [6, 3, 6],
//        "fields": {"text": "Jump with Space"}},
//       {"kind": "Jumpboost", "position": [0, 1, 30], "scale": [3, 2, 3],
//        "fields": {"JumpBoost": 20, "FrontBoost": 8}}
//     ]
//   }
//
// Units are metres and degrees; the world is left-handed with Y up and rotations are Euler
// angles applied Z, then X, then Y. Shapes are the unit primitives scaled by "scale": "box"
// (1 m cube), "ramp" (a wedge in the unit box rising towards +Z) and "cylinder" (diameter 1,
// height 2, upright). "rotation", "color" ([r, g, b] or [r, g, b, a], 0..1, as a colour picker
// shows them), "name" and "tags" are optional; "rules" members left out are false. "tags"
// lists the tag the block's object bears, by which the player's sensors know it: only the
// names in kLevelBlockTags, at most one (an object bears one tag), so that a misspelt tag is an
// error rather than a block that silently does nothing. Volumes are trigger
// boxes of the unit cube scaled; their kind is "finish" (the player entering wins a run level),
// "lose" (the player falling into it loses the level), "hint" (shows fields.text on the HUD
// while the player is inside) or the name of a level component registered by the game
// ("Jumpboost", with its fields).
//
// The player start is where the player's feet stand. Every official level starts at the
// origin facing +Z, because the scene places the player there and the level manager does not
// move the player for official levels; the reader refuses any other start.
//
// The reader is strict: a misspelt or unknown member, a wrong type, a non-finite number, a
// scale that is not positive or a start elsewhere is an error that names the file and the
// member, so that a broken file is noticed instead of half-loaded.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/vec.h"

namespace vl::game {

enum class BlockShape { Box, Ramp, Cylinder };

struct LevelRules {
    bool RunLevel = false;
    bool CombatLevel = false;
    bool CanDash = false;
    bool CanStim = false;
    bool CanGrapple = false;
    bool CanShield = false;
    bool CanCrash = false;
};

struct LevelBlock {
    std::string name;
    BlockShape shape = BlockShape::Box;
    Vec3 position;
    Vec3 rotation;  // Euler degrees
    Vec3 scale{1, 1, 1};
    Color color{0.8f, 0.8f, 0.8f, 1.0f};
    std::vector<std::string> tags;  // at most kMaxLevelBlockTags, each from kLevelBlockTags
};

// The tags a level block may bear, each with what reads it:
//   "JumpPad"  the traversal component's jump pad sensor: jump while standing on the block
//              and it launches the player up and forward.
// Ladders and bars are volume kinds (scenes/bar_fixtures.cpp), which tag their own objects.
inline constexpr std::string_view kLevelBlockTags[] = {"JumpPad"};
inline constexpr std::size_t kMaxLevelBlockTags = 1;
inline constexpr std::size_t kMaxLevelTagBytes = 32;

struct LevelVolume {
    std::string kind;  // "finish", "hint" or a registered component name
    std::string name;
    Vec3 position;
    Vec3 rotation;
    Vec3 scale{1, 1, 1};
    nlohmann::json fields = nlohmann::json::object();
};

struct LevelData {
    std::string name;
    // The file it was read from, as the reader named it ("tutorial.json"); empty when built
    // in code.
    std::string source;
    LevelRules rules;
    Vec3 startPosition;
    float startYaw = 0.0f;
    std::vector<LevelBlock> blocks;
    std::vector<LevelVolume> volumes;
};

struct LevelDataResult {
    LevelData level;
    // Each message starts with the source and the member: "tutorial.json: blocks[2].scale: ...".
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// Limits that keep a damaged or hostile file from building something absurd.
inline constexpr std::size_t kMaxLevelBlocks = 5000;
inline constexpr std::size_t kMaxLevelVolumes = 500;
inline constexpr float kMaxLevelCoordinate = 100000.0f;
inline constexpr std::size_t kMaxLevelNameBytes = 64;
// Files above these sizes are refused unread (a level at its block limit is about 1 MB).
inline constexpr std::size_t kMaxLevelFileBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxLevelListFileBytes = std::size_t{64} << 10;

LevelDataResult parseLevelData(const nlohmann::json& value, std::string_view source);
LevelDataResult loadLevelFile(const std::filesystem::path& path);

struct OfficialLevelList {
    std::vector<std::filesystem::path> files;  // full paths, in level order
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// Reads folder/official.json.
OfficialLevelList loadOfficialLevelList(const std::filesystem::path& folder);

}  // namespace vl::game
