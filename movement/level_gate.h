// The level's start gate as the player sees it: the level manager's `LevelStart` (the intro is
// over and the level runs) and `LevelStartOnce` (true in the one frame the level starts).
//
// The gate finds the scene's level manager (by type) once, before the first frame. A scene
// without one (a test ground, a sandbox) counts as a level that is already running, so the
// player is released in its first frame.
#pragma once

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl {
class Scene;
}

namespace vl::game {

struct LevelStartFlags {
    bool LevelStart = true;
    bool LevelStartOnce = false;
};

class LevelGate {
  public:
    // Looks for the level manager in the scene.
    void find(Scene& scene);
    bool found() const { return static_cast<bool>(manager_); }
    // This frame's flags; those of a running level when there is no manager (or it is gone).
    LevelStartFlags read() const;

  private:
    // The manager's object; the manager is looked up on it each frame, so that a destroyed
    // manager reads as a running level rather than a dangling reference.
    Ref<SceneObject> manager_;
};

}  // namespace vl::game
