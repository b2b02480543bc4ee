/*
 * Loads a scene set in advance, or plays a black fade and holds a flag for its length. The two
 * components do not call each other, so a fade does not delay a scene load.
 */
#include "level/scene_navigation.h"

#include <string>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace vl::game {

GotoLevel::GotoLevel() {
    bindOperation("LoadScene", [this](const OperationArg&) { LoadScene(0); });
}

void GotoLevel::LoadScene(int) {
    // With 5 scenes the valid indices are 0 to 4.
    if (Buildindex < 0 || Buildindex >= engine().sceneCount()) {
        log::error("scene button: scene " + std::to_string(Buildindex) +
                   " is not in this build; staying here");
        return;
    }
    engine().loadScene(Buildindex);
}

Fader::Fader() {
    bindOperation("Fade", [this] { Fade(); });
    bindOperation("StopFade", [this] { StopFade(); });
}

void Fader::onStart() {
    if (!anim)
        if (auto* a = object().getComponent<AnimationController>()) anim = *a;
}

void Fader::Fade() {
    IsFading = true;
    // Covers a Fade called before onStart has found the controller.
    if (!anim) onStart();
    if (AnimationController* a = anim.get()) a->play("FadeBlack", 0, 0.01f);
    // The flag clears by this timer, even without a controller.
    invoke("StopFade", kFadeSeconds, [this] { StopFade(); });
}

void Fader::StopFade() {
    IsFading = false;
}

void Fader::reportFields(FieldWriter& out) const {
    out.field("IsFading", IsFading);
}

}  // namespace vl::game
