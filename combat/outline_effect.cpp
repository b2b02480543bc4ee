#include "combat/outline_effect.h"

#include "engine/core/scene_object.h"
#include "engine/render/mesh_renderer.h"

namespace vl::game {

OutlineEffect::OutlineEffect() {
    // Off until something switches it on.
    setEnabled(false);
}

void OutlineEffect::onCreate() {
    gather();
    apply();
}

void OutlineEffect::gather() {
    renderers_.clear();
    for (MeshRenderer* r : object().getComponentsInChildren<MeshRenderer>(true))
        renderers_.emplace_back(r);
    gathered_ = !renderers_.empty();
}

void OutlineEffect::setColor(int index) {
    OutlineColor = index;
    apply();
}

void OutlineEffect::onEnable() {
    apply();
}

void OutlineEffect::onDisable() {
    apply();
}

void OutlineEffect::onLateUpdate() {
    // Catches a colour written straight into the field.
    if (OutlineColor != appliedColor_) apply();
}

void OutlineEffect::apply() {
    const int shownNow = enabled() ? 1 : 0;
    if (shownNow == appliedShown_ && OutlineColor == appliedColor_) return;
    // Meshes added after creation (a template still being built) are found on first use.
    if (!gathered_) gather();
    appliedShown_ = shownNow;
    appliedColor_ = OutlineColor;
    for (const Ref<MeshRenderer>& ref : renderers_) {
        MeshRenderer* r = ref.get();
        if (!r) continue;
        r->outlineEnabled = shownNow == 1;
        r->outlineColorIndex = OutlineColor;
    }
}

void OutlineEffect::reportFields(FieldWriter& out) const {
    out.field("OutlineColor", OutlineColor);
    out.field("shown", shown());
}

}  // namespace vl::game
