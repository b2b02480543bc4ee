// The main menu (build index 0, scene "MainMenu"): the title, the official levels with their
// best times, the chosen level's panel with its start button, Options, Level editor, Quit,
// the message dialog, the page fader and the scene loader.
#pragma once

#include <filesystem>

namespace vl {
class Scene;
}

namespace vl::game {

void buildMainMenuScene(Scene& scene);
// The same menu with the official levels read from another folder (tests).
void buildMainMenuSceneFrom(Scene& scene, const std::filesystem::path& levelFolder);

// The level-flow pieces the game's content must install once: the level-file volume kinds
// "checkpoint", "outofbounds" and "restart", and the player hooks the respawn uses.
void registerLevelFlow();

}  // namespace vl::game
