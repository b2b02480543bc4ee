// Registers the game's scenes (the build list) and object templates with the engine.
#pragma once

namespace vl {
class Engine;
}

namespace vl::game {

void registerContent(Engine& engine);

}  // namespace vl::game
