/*
 * Reads the player's health each frame, detects a hit by comparing it with the fraction shown
 * last, and colours the slider and icon by what is left of the flash.
 */
#include "combat/player_health_bar.h"

#include <algorithm>

#include "combat/player_health.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"

namespace vl::game {
namespace {

const Color kFlashColor{1.0f, 1.0f, 1.0f, 1.0f};
const Color kIconColor{1.0f, 1.0f, 1.0f, 0.85f};

Color mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace

Color PlayerHealthBar::colorAt(float fraction) const {
    return mix(lowColor, fullColor, std::clamp(fraction, 0.0f, 1.0f));
}

void PlayerHealthBar::onStart() {
    if (!health) health = scene().findComponent<player_health>();
}

void PlayerHealthBar::onUpdate() {
    const player_health* h = health.get();
    UiSlider* slider = bar.get();
    if (!h || !slider) return;
    const float fraction = std::clamp(h->health / kFullHealth, 0.0f, 1.0f);
    // A drop of more than a point is a hit; regeneration only ever raises it.
    if (shown_ >= 0.0f && fraction < shown_ - 1.0f / kFullHealth) flash_ = kHealthBarFlashSeconds;
    // Stored only after the comparison, which needs the old value. The initial -1 keeps the first
    // reading from counting as a drop.
    shown_ = fraction;
    slider->setValueWithoutNotify(fraction);
    // Unscaled time keeps the flash equally long in slow motion.
    flash_ = std::max(0.0f, flash_ - engine().time().unscaledDeltaTime());
    // Falls towards 0 as the flash runs out: with 0.125 s left f is 0.5, halfway between white and
    // the health colour.
    const float f = flash_ / kHealthBarFlashSeconds;
    slider->fillColor = mix(colorAt(fraction), kFlashColor, f);
    if (UiImage* i = icon.get()) i->color = mix(kIconColor, lowColor, f);
}

void PlayerHealthBar::reportFields(FieldWriter& out) const {
    out.field("shown", shown_);
    out.field("flashing", flashing());
}

}  // namespace vl::game
