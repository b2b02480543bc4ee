// Level volume kinds that come from the movement and combat folders, so that level files can
// place them by name.
#include "scenes/game_content.h"

#include "level/level_builder.h"
#include "movement/player_body.h"

namespace vl::game {

void registerLevelComponents() {
    registerLevelComponent("Jumpboost", [](SceneObject& volume, const nlohmann::json& fields,
                                           std::string& error) {
        auto& boost = volume.addComponent<Jumpboost>();
        return readFieldNumber(fields, "JumpBoost", boost.JumpBoost, error) &&
               readFieldNumber(fields, "FrontBoost", boost.FrontBoost, error);
    }, VolumeLook::Glow);
    registerBarFixtures();
}

}  // namespace vl::game
