/*
 * Moves a content rectangle inside the viewport by changing its anchoredPosition, and keeps it in
 * range. contentRange works out how far the content may still shift from where it stands;
 * clamping, reading and setting the position build on that. The viewport box comes from the last
 * layout, so a scroll made before the first one is clamped only when layout runs.
 */
#include "engine/ui/ui_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"

namespace vl {

bool UiScrollView::contentRange(Vec2& lowest, Vec2& highest) const {
    UiRect* c = content.get();
    if (!c || viewLocal_.empty()) return false;
    if (c->object().parent() != &object()) {
        if (!warned_) {
            warned_ = true;
            log::warning("scroll view '" + object().name() +
                         "': its content must be a direct child; it is not kept in range");
        }
        return false;
    }
    Box2 b = c->localBoxIn(viewLocal_);
    Vec2 pp = c->pivotPointIn(viewLocal_);
    Vec2 s{c->localScale.x, c->localScale.y};
    b = Box2::fromCorners({pp.x + (b.min.x - pp.x) * s.x, pp.y + (b.min.y - pp.y) * s.y},
                          {pp.x + (b.max.x - pp.x) * s.x, pp.y + (b.max.y - pp.y) * s.y});
    // Both results are shifts from the present place, not absolute positions. A viewport from 0 to
    // 100 with content from -200 to 100 gives y from 0 (top at top) to 200 (bottom at bottom).
    const Box2& v = viewLocal_;
    // Taller content may move between "top at the top" and "bottom at the bottom"; shorter
    // content stays at the top. Likewise across, with the left edge.
    if (b.height() >= v.height()) {
        lowest.y = v.max.y - b.max.y;
        highest.y = v.min.y - b.min.y;
    } else {
        lowest.y = highest.y = v.max.y - b.max.y;
    }
    if (b.width() >= v.width()) {
        lowest.x = v.max.x - b.max.x;
        highest.x = v.min.x - b.min.x;
    } else {
        lowest.x = highest.x = v.min.x - b.min.x;
    }
    return true;
}

void UiScrollView::clampContent() {
    Vec2 lo, hi;
    if (!contentRange(lo, hi)) return;
    UiRect* c = content.get();
    // A range that includes 0 leaves the content alone; a range of 50 to 250 pushes it by 50.
    if (horizontal) c->anchoredPosition.x += std::clamp(0.0f, lo.x, hi.x);
    if (vertical) c->anchoredPosition.y += std::clamp(0.0f, lo.y, hi.y);
}

void UiScrollView::scrollBy(Vec2 delta) {
    UiRect* c = content.get();
    if (!c || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    if (horizontal) c->anchoredPosition.x += delta.x;
    if (vertical) c->anchoredPosition.y += delta.y;
    clampContent();
}

float UiScrollView::verticalNormalizedPosition() const {
    Vec2 lo, hi;
    if (!contentRange(lo, hi) || hi.y - lo.y <= 1e-4f) return 1.0f;
    // With the range 0 to 200 this is 200 / 200 = 1; after moving up 50 it is 150 / 200 = 0.75.
    return std::clamp(hi.y / (hi.y - lo.y), 0.0f, 1.0f);
}

void UiScrollView::setVerticalNormalizedPosition(float t) {
    Vec2 lo, hi;
    if (std::isnan(t) || !contentRange(lo, hi)) return;
    t = std::clamp(t, 0.0f, 1.0f);
    content->anchoredPosition.y += hi.y - t * (hi.y - lo.y);
}

void UiScrollView::onLayout() {
    clampContent();
}

void UiScrollView::reportFields(FieldWriter& out) const {
    out.field("verticalNormalizedPosition", verticalNormalizedPosition());
}

}  // namespace vl
