#include "scenes/game_content.h"

#include "engine/core/engine.h"
#include "level/gotolvl_load.h"
#include "scenes/bullet_templates.h"
#include "scenes/level_catalogue.h"
#include "scenes/level_recorder_template.h"
#include "scenes/level_scene.h"
#include "scenes/main_menu_scene.h"
#include "scenes/player_template.h"
#include "scenes/robot_template.h"
#include "settings/sound_library.h"

namespace vl::game {

namespace {

void registerTemplates(Engine& engine) {
    // The sounds come in the background while the engine and the first scene are set up;
    // a run that stops before (--help, --version, a bad flag) never makes them.
    prepareGameSounds();
    registerLevelComponents();
    registerLevelFlow();
    registerPlayerTemplate(engine);
    registerRobotTemplates(engine);
    registerBulletTemplates(engine);
    registerCatalogueTemplates(engine);
    registerLevelRecorderTemplate(engine);
}

}  // namespace

void registerContent(Engine& engine) {
    registerTemplates(engine);
    // Build list: 0 the main menu, 1 the level scene in which every level is played.
    engine.addScene(kMainMenuSceneName, buildMainMenuScene);
    engine.addScene(kLevelSceneName, buildLevelScene);
}

void registerContentFrom(Engine& engine, const std::filesystem::path& levelFolder) {
    registerTemplates(engine);
    engine.addScene(kMainMenuSceneName,
                    [levelFolder](Scene& s) { buildMainMenuSceneFrom(s, levelFolder); });
    engine.addScene(kLevelSceneName,
                    [levelFolder](Scene& s) { buildLevelSceneFrom(s, levelFolder); });
}

}  // namespace vl::game
