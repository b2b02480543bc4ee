#include "scenes/game_content.h"

#include "engine/core/engine.h"
#include "scenes/demo_scene.h"
#include "scenes/level_scene.h"
#include "scenes/player_template.h"

namespace vl::game {

void registerContent(Engine& engine) {
    registerLevelComponents();
    registerPlayerTemplate(engine);
    // Build list: 0 is the main menu's place (the engine demo until the menu exists),
    // 1 the level scene in which every level is played.
    engine.addScene("Demo", buildDemoScene);
    engine.addScene(kLevelSceneName, buildLevelScene);
}

}  // namespace vl::game
