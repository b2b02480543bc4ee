#include "level/level_timer_text.h"

#include "engine/core/scene.h"
#include "level/levelmanager.h"
#include "level/time_format.h"

namespace vl::game {

void LevelTimerText::onStart() {
    if (!manager) manager = scene().findComponent<Levelmanager>();
    if (!text) text = object().getComponent<UiText>();
}

void LevelTimerText::onLateUpdate() {
    const Levelmanager* m = manager.get();
    UiText* t = text.get();
    // The formatted time fits the string's own buffer, so this allocates nothing.
    if (m && t) t->text = FormatTime(m->TimeTaken);
}

}  // namespace vl::game
