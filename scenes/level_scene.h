// The level scene (build index 1), in which every official and custom level is played: the
// level manager with its HUD and panels, the official levels read from assets/levels, the
// custom level holder, the player, the touch controls, and the sound and music managers.
#pragma once

#include <filesystem>

namespace vl {
class Scene;
}

namespace vl::game {

// The name the level scene is registered under.
inline constexpr const char* kLevelSceneName = "Level";

void buildLevelScene(Scene& scene);
// The same scene with the official levels read from another folder (tests).
void buildLevelSceneFrom(Scene& scene, const std::filesystem::path& levelFolder);

}  // namespace vl::game
