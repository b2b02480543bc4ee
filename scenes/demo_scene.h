// A small scene that shows the engine at work before the game's own scenes exist: a ground, a
// crate dropped into a trigger volume and a delayed call. Its probes record when each callback
// first fired, so a headless report shows the frame order.
#pragma once

namespace vl {
class Scene;
}

namespace vl::game {

void buildDemoScene(Scene& scene);

}  // namespace vl::game
