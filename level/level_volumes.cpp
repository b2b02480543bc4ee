/*
 * Turns the player's trigger contacts into calls on the level manager or the hint line. The target
 * is looked up in the scene at each contact, so a volume needs no wiring and does nothing where
 * the target is absent. Hint volumes only flip the line's flag through Show and Hide; its onUpdate
 * turns that flag into a gradual change of alpha.
 */
#include "level/level_volumes.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "level/levelmanager.h"

namespace vl::game {

namespace {

bool isPlayer(const Collider& c) {
    return c.object().compareTag("Player");
}

}  // namespace

void FinishVolume::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    if (Levelmanager* manager = scene().findComponent<Levelmanager>()) manager->LevelFinish();
}

void LoseVolume::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    if (Levelmanager* manager = scene().findComponent<Levelmanager>()) manager->LoseLevel();
}

void LevelHint::onStart() {
    UiText* t = text.get();
    if (!t) return;
    std::size_t longest = 0;
    for (const HintVolume* v : scene().findComponents<HintVolume>(true))
        longest = std::max(longest, v->Text.size());
    t->text.reserve(longest);
}

void LevelHint::Show(const std::string& hint) {
    if (UiText* t = text.get()) t->text = hint;
    showing_ = true;
}

void LevelHint::Hide(const std::string& hint) {
    UiText* t = text.get();
    // Walking from one volume into an overlapping one runs Show("B") before Hide("A"); the texts
    // differ, so B stays up.
    if (t && t->text != hint) return;
    // The text stays while the line fades out.
    showing_ = false;
}

void LevelHint::onUpdate() {
    UiGroup* g = group.get();
    if (!g) return;
    const float seconds = showing_ ? fadeInSeconds : fadeOutSeconds;
    const float target = showing_ ? 1.0f : 0.0f;
    // The share of the full 0 to 1 range covered this frame: 0.02 s of a 0.5 s fade gives 0.04,
    // thus 25 frames. A duration of zero jumps at once.
    const float step = seconds > 0.0f ? engine().time().unscaledDeltaTime() / seconds : 1.0f;
    g->alpha = mathf::moveTowards(g->alpha, target, step);
}

void LevelHint::reportFields(FieldWriter& out) const {
    out.field("showing", showing_);
    out.field("text", text ? text->text : std::string());
    out.field("alpha", group ? group->alpha : 0.0f);
}

void HintVolume::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    if (inside_++ == 0)
        if (LevelHint* hint = scene().findComponent<LevelHint>()) hint->Show(Text);
}

void HintVolume::onTriggerExit(Collider& other) {
    // An exit arriving after onDisable has reset the count is ignored, so the count cannot go
    // negative.
    if (!isPlayer(other) || inside_ == 0) return;
    if (--inside_ == 0)
        if (LevelHint* hint = scene().findComponent<LevelHint>()) hint->Hide(Text);
}

void HintVolume::onDisable() {
    // A volume switched off with the player inside gets no exit event.
    if (inside_ > 0)
        if (LevelHint* hint = scene().findComponent<LevelHint>()) hint->Hide(Text);
    inside_ = 0;
}

}  // namespace vl::game
