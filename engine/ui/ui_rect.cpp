/*
 * Turns anchors, pivots and sizes into rectangles in the parent's units, and screen sizes into a
 * canvas scale. The rectangle functions only compute from their arguments and fields, without
 * localScale. Canvases join the UiSystem when enabled and leave it when disabled.
 */
#include "engine/ui/ui_rect.h"

#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_system.h"

namespace vl {

// --- Canvas ---

float Canvas::scaleFactorFor(int width, int height) const {
    // The negated tests also catch NaN, and the logarithms below get positive ratios.
    if (width <= 0 || height <= 0 || !(referenceResolution.x > 0) || !(referenceResolution.y > 0))
        return 1.0f;
    // With a 1280 x 720 reference, a 2560 x 720 screen gives 2 and 1; a match of 0.5 blends them
    // to about 1.41.
    float byWidth = static_cast<float>(width) / referenceResolution.x;
    float byHeight = static_cast<float>(height) / referenceResolution.y;
    float m = std::isfinite(matchWidthOrHeight)
                  ? (matchWidthOrHeight < 0 ? 0 : (matchWidthOrHeight > 1 ? 1 : matchWidthOrHeight))
                  : 1.0f;
    // Blend in log space, so that halfway between x2 and x0.5 is x1.
    return std::exp2(std::log2(byWidth) * (1.0f - m) + std::log2(byHeight) * m);
}

void Canvas::onEnable() {
    if (UiSystem* ui = UiSystem::of(engine())) {
        ui->addCanvas(*this);
    } else {
        log::warning("canvas '" + object().name() +
                     "' is not drawn: the engine has no UiSystem (UiSystem::install)");
    }
}

void Canvas::onDisable() {
    if (UiSystem* ui = UiSystem::of(engine())) ui->removeCanvas(*this);
}

void Canvas::reportFields(FieldWriter& out) const {
    out.field("mode", mode == CanvasMode::Screen ? "screen" : "world");
    out.field("sortOrder", sortOrder);
}

// --- UiRect ---

Vec2 UiRect::pivotPointIn(const Box2& parent) const {
    Vec2 ps = parent.size();
    Vec2 a0{parent.min.x + ps.x * anchorMin.x, parent.min.y + ps.y * anchorMin.y};
    Vec2 a1{parent.min.x + ps.x * anchorMax.x, parent.min.y + ps.y * anchorMax.y};
    // The pivot also picks the point between the anchors: anchors 0 and 1 across 1280 units with
    // pivot 0.5 give 640, plus anchoredPosition.
    return {a0.x + (a1.x - a0.x) * pivot.x + anchoredPosition.x,
            a0.y + (a1.y - a0.y) * pivot.y + anchoredPosition.y};
}

Box2 UiRect::localBoxIn(const Box2& parent) const {
    Vec2 ps = parent.size();
    // Continuing that case, a sizeDelta of -40 gives a span of 1240, from 20 to 1260.
    Vec2 span{ps.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
              ps.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
    Vec2 p = pivotPointIn(parent);
    Vec2 min{p.x - span.x * pivot.x, p.y - span.y * pivot.y};
    return Box2::fromCorners(min, min + span);
}

void UiRect::reportFields(FieldWriter& out) const {
    out.field("anchoredPosition", Vec3(anchoredPosition.x, anchoredPosition.y, 0.0f));
    out.field("sizeDelta", Vec3(sizeDelta.x, sizeDelta.y, 0.0f));
    out.field("localScale", localScale);
}

// --- UiGroup ---

void UiGroup::reportFields(FieldWriter& out) const {
    out.field("alpha", alpha);
    out.field("interactable", interactable);
    out.field("blocksInput", blocksInput);
}

}  // namespace vl
