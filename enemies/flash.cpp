/*
 * Arms the shut-off whenever the object is enabled, so each reuse flashes anew.
 */
#include "enemies/flash.h"

#include "engine/core/scene_object.h"

namespace vl::game {

Flash::Flash() {
    bindOperation("Off", [this] { Off(); });
}

void Flash::onEnable() {
    invoke("Off", kFlashSeconds);
}

void Flash::Off() {
    object().setActive(false);
}

}  // namespace vl::game
