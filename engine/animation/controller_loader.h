// Reading animation controller definitions from JSON.
//
// One file holds one controller:
//
//   {
//     "parameters": [ {"name": "Run", "type": "float", "default": 0},
//                     {"name": "Hit", "type": "trigger"} ],
//     "layers": [ {
//       "name": "Base", "weight": 1, "defaultState": "Idle",
//       "states": [
//         {"name": "Idle", "length": 1.5, "loop": true, "speed": 1, "speedParameter": "Run",
//          "events": [ {"time": 0.5, "operation": "FootStep", "float": 0.2} ],
//          "tracks": [ {"node": "Arm/Hand", "property": "rotation",
//                       "keys": [ {"time": 0, "value": [0, 0, 0]},
//                                 {"time": 0.75, "value": [0, 90, 0]} ]} ]}
//       ],
//       "transitions": [
//         {"from": "any", "to": "Hurt", "conditions": [ {"parameter": "Hit", "mode": "if"} ],
//          "duration": 0.1},
//         {"from": "Hurt", "to": "Idle", "hasExitTime": true, "exitTime": 0.9,
//          "duration": 0.25, "fixedDuration": true, "offset": 0}
//       ]
//     } ]
//   }
//
// Parameter types: bool, float, int, trigger. Condition modes: if, ifNot (bool, trigger),
// greater, less (float, int; with "threshold"), equals, notEqual (int; with "threshold").
// An event carries at most one argument: "float", "int" or "string". Track properties:
// position (metres), rotation (Euler degrees), scale. Unknown keys are errors, so that a
// misspelt key does not silently fall back to a default.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation/controller_definition.h"

namespace vl {

struct ControllerLoadResult {
    // Always set. When errors is not empty it is an empty controller (no parameters, no
    // layers) with only the name filled in.
    std::shared_ptr<ControllerDefinition> definition;
    // Each message starts with the source and the place in the file:
    // "assets/animation/robot.json: layers[0].states[2].length: must be ...".
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// A controller file above this is refused unread (the biggest the game ships is about 25 KB).
inline constexpr std::size_t kMaxControllerFileBytes = std::size_t{4} << 20;

// `source` names the data in messages (a file path); `name` becomes the definition's name.
ControllerLoadResult parseControllerDefinition(const nlohmann::json& value, std::string_view name,
                                               std::string_view source);
ControllerLoadResult parseControllerDefinition(std::string_view text, std::string_view name,
                                               std::string_view source);
// The definition's name is the file name without its extension.
ControllerLoadResult loadControllerFile(const std::filesystem::path& path);

}  // namespace vl
