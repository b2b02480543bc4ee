/*
 * Passes a press of either pause key on to the level manager.
 */
#include "level/level_pause_control.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/input/input_map.h"
#include "level/levelmanager.h"

namespace vl::game {

void LevelPauseControl::onCreate() {
    object().setRunsWhilePaused(true);
}

void LevelPauseControl::onUpdate() {
    Levelmanager* m = manager.get();
    // Without a manager, or once the level has finished, the keys do nothing.
    if (!m || m->LevelFinished) return;
    const Input& in = engine().input();
    if (in.getKeyDown(KeyCode::Escape) || in.getKeyDown(joystickButtonKey(GamepadButton::Start)))
        m->PauseButton();
}

}  // namespace vl::game
