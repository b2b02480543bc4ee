// The keys that pause a level: Escape, or Start on a gamepad, press the level manager's pause
// button while the level has not ended. The level manager's own object stands still with the
// world while it is paused (its timer and its start sequence wait), so the keys are read here,
// on an object that runs through the pause, and the same keys end it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl::game {

class Levelmanager;

class LevelPauseControl : public Component {
    VL_COMPONENT(LevelPauseControl)
  public:
    Ref<Levelmanager> manager;  // scene-set

    // Makes its object run while the world is paused.
    void onCreate() override;
    void onUpdate() override;
};

}  // namespace vl::game
