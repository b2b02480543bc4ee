// The HUD's level timer: shows the level manager's TimeTaken in the time format each frame.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/ui_graphics.h"

namespace vl::game {

class Levelmanager;

class LevelTimerText : public Component {
    VL_COMPONENT(LevelTimerText)
  public:
    Ref<Levelmanager> manager;  // found in the scene when unset
    Ref<UiText> text;           // taken from this object when unset

    void onStart() override;
    void onLateUpdate() override;
};

}  // namespace vl::game
