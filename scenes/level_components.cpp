// Level volume kinds that come from the movement and combat folders, so that level files can
// place them by name.
#include "scenes/game_content.h"

#include <cmath>

#include "level/level_builder.h"
#include "movement/player_body.h"

namespace vl::game {
namespace {

bool readNumber(const nlohmann::json& fields, const char* name, float& out, std::string& error) {
    if (!fields.contains(name)) return true;
    const auto& v = fields[name];
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
        error = std::string("field '") + name + "' must be a number";
        return false;
    }
    out = v.get<float>();
    return true;
}

}  // namespace

void registerLevelComponents() {
    registerLevelComponent("Jumpboost", [](SceneObject& volume, const nlohmann::json& fields,
                                           std::string& error) {
        auto& boost = volume.addComponent<Jumpboost>();
        return readNumber(fields, "JumpBoost", boost.JumpBoost, error) &&
               readNumber(fields, "FrontBoost", boost.FrontBoost, error);
    }, VolumeLook::Glow);
}

}  // namespace vl::game
