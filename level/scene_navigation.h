// Menu-side scene navigation: GotoLevel loads a fixed scene at once, and Fader plays the
// black fade between menu pages.
#pragma once

#include "engine/animation/animation_controller.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl::game {

class GotoLevel : public Component {
    VL_COMPONENT(GotoLevel)
  public:
    int Buildindex = 0;  // scene-set

    GotoLevel();
    // Loads scene Buildindex at once; the argument is not used.
    void LoadScene(int startgame);
};

class Fader : public Component {
    VL_COMPONENT(Fader)
  public:
    static constexpr float kFadeSeconds = 1.0f;

    Ref<AnimationController> anim;  // its own controller, state "FadeBlack"
    bool IsFading = false;

    Fader();
    // Plays "FadeBlack"; IsFading stays set for a second (delayed call "StopFade").
    void Fade();
    void StopFade();

    void onStart() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
