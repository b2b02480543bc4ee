#include "level/level_volumes.h"

#include "engine/core/scene.h"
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

void LevelHint::Show(const std::string& hint) {
    if (UiText* t = text.get()) t->text = hint;
    if (UiGroup* g = group.get()) g->alpha = 1.0f;
    showing_ = true;
}

void LevelHint::Hide(const std::string& hint) {
    UiText* t = text.get();
    if (t && t->text != hint) return;
    if (UiGroup* g = group.get()) g->alpha = 0.0f;
    showing_ = false;
}

void LevelHint::reportFields(FieldWriter& out) const {
    out.field("showing", showing_);
    out.field("text", text ? text->text : std::string());
}

void HintVolume::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    if (inside_++ == 0)
        if (LevelHint* hint = scene().findComponent<LevelHint>()) hint->Show(Text);
}

void HintVolume::onTriggerExit(Collider& other) {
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
