// The template "LevelRecorder": the level file reader and writer with the catalogue of the
// template "LevelCatalogue" (level/level_prefab.h) below it, when that template exists.
#pragma once

namespace vl {
class Engine;
}

namespace vl::game {

void registerLevelRecorderTemplate(Engine& engine);

}  // namespace vl::game
