// The HUD's health bar: a small bar low in a corner that shows the player's health, turns from
// teal to red as it falls, and flashes white for a moment on every hit so that a hit is seen
// even at full health (the red overlay only shows below 909 points).
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/vec.h"

namespace vl {
class UiImage;
class UiSlider;
}  // namespace vl

namespace vl::game {

class player_health;

// Seconds the bar flashes after a hit.
inline constexpr float kHealthBarFlashSeconds = 0.25f;

class PlayerHealthBar : public Component {
    VL_COMPONENT(PlayerHealthBar)
  public:
    Ref<player_health> health;
    Ref<UiSlider> bar;
    // The heart beside the bar; it flashes with it.
    Ref<UiImage> icon;
    Color fullColor{0.2f, 0.85f, 0.75f, 1.0f};
    Color lowColor{0.95f, 0.15f, 0.1f, 1.0f};

    // The bar's fill colour at that health (0..1 of full).
    Color colorAt(float fraction) const;
    // The bar is flashing from a hit.
    bool flashing() const { return flash_ > 0.0f; }

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    float shown_ = -1.0f;
    float flash_ = 0.0f;
};

}  // namespace vl::game
