/*
 * Carries a driver node's pose over to an interface panel in the late update. addTo() finds or
 * makes the parts and records the base position, which onLateUpdate() then offsets. A missing
 * group or rect is skipped on its own.
 */
#include "settings/ui_panel_animator.h"

#include "engine/core/scene.h"

namespace vl::game {

UiPanelAnimator& UiPanelAnimator::addTo(SceneObject& panel) {
    UiGroup* g = panel.getComponent<UiGroup>();
    if (!g) g = &panel.addComponent<UiGroup>();
    SceneObject* drive = panel.findChild("Drive");
    if (!drive) drive = &panel.scene().createObject("Drive", &panel);
    UiPanelAnimator& a = panel.addComponent<UiPanelAnimator>();
    a.group = g;
    a.rect = panel.getComponent<UiRect>();
    a.driver = drive;
    if (a.rect) a.basePosition = a.rect->anchoredPosition;
    return a;
}

void UiPanelAnimator::onLateUpdate() {
    const SceneObject* d = driver.get();
    if (!d) return;
    if (UiGroup* g = group.get()) {
        const float a = d->localScale().x;
        // Holds an overshooting track in range: 1.2 becomes 1, -0.1 becomes 0.
        g->alpha = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
        g->interactable = g->alpha > 0.0f;
        g->blocksInput = g->alpha > 0.0f;
    }
    if (UiRect* r = rect.get()) {
        const Vec3& p = d->localPosition();
        // Computed from the base, not the current position, so offsets don't pile up: base 100 and
        // driver 20 stay at 120.
        r->anchoredPosition = {basePosition.x + p.x, basePosition.y + p.y};
    }
}

void UiPanelAnimator::reportFields(FieldWriter& out) const {
    out.field("alpha", group ? group->alpha : 1.0f);
}

}  // namespace vl::game
