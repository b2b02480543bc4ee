// Registers the game's scenes (the build list) and object templates with the engine.
#pragma once

#include <filesystem>

namespace vl {
class Engine;
}

namespace vl::game {

// The scene a plain start opens: the main menu.
constexpr int kStartScene = 0;

void registerContent(Engine& engine);
// The same with the official levels read from `levelFolder` (its official.json) instead of
// the game's own assets/levels: for test levels.
void registerContentFrom(Engine& engine, const std::filesystem::path& levelFolder);
// The level volume kinds of the game folders ("Jumpboost"), for level files.
void registerLevelComponents();
// The ladders, monkey bars, side bars and hang bars of level files (scenes/bar_fixtures.cpp).
void registerBarFixtures();

}  // namespace vl::game
