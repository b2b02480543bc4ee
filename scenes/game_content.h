// Registers the game's scenes (the build list) and object templates with the engine.
#pragma once

namespace vl {
class Engine;
}

namespace vl::game {

// The scene a plain start opens: the main menu.
constexpr int kStartScene = 0;

void registerContent(Engine& engine);
// The level volume kinds of the game folders ("Jumpboost"), for level files.
void registerLevelComponents();

}  // namespace vl::game
