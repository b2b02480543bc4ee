#include "scenes/game_content.h"

#include "engine/core/engine.h"
#include "scenes/demo_scene.h"

namespace vl::game {

void registerContent(Engine& engine) {
    engine.addScene("Demo", buildDemoScene);
}

}  // namespace vl::game
