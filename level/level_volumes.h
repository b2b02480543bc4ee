// Trigger volumes of the official levels: the finish line, the fall catcher and the hint signs.
// Each reacts only to colliders whose scene object bears the tag "Player".
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"

namespace vl::game {

// The finish line: the player entering calls LevelFinish() on the scene's level manager,
// whatever the kind of level. The manager's guards make repeated entries harmless.
class FinishVolume : public Component {
    VL_COMPONENT(FinishVolume)
  public:
    void onTriggerEnter(Collider& other) override;
};

// A volume that loses the level when the player falls into it (under gaps, beside the course).
class LoseVolume : public Component {
    VL_COMPONENT(LoseVolume)
  public:
    void onTriggerEnter(Collider& other) override;
};

// The HUD line that hint volumes write to: shown while the player stands in a hint volume.
// It fades in and out on unscaled time, so a slowed game does not slow the fade; while the
// world is paused the HUD waits with it and the fade holds where it is. A hint that replaces
// another takes over the line at once.
class LevelHint : public Component {
    VL_COMPONENT(LevelHint)
  public:
    Ref<UiText> text;
    Ref<UiGroup> group;  // alpha 1 while a hint is up, fading to 0 when it goes
    // Seconds of the fade in and of the fade out.
    float fadeInSeconds = 0.25f;
    float fadeOutSeconds = 0.5f;

    void Show(const std::string& hint);
    // Hides the hint if it still shows this text (a later volume may have replaced it).
    void Hide(const std::string& hint);
    bool showing() const { return showing_; }

    // The line gets room for the longest hint of the level, so that showing one mid-run
    // copies it without a heap allocation.
    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    bool showing_ = false;
};

// Shows `Text` on the scene's LevelHint while the player is inside.
class HintVolume : public Component {
    VL_COMPONENT(HintVolume)
  public:
    std::string Text;

    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void onDisable() override;

  private:
    int inside_ = 0;  // player colliders inside
};

}  // namespace vl::game
