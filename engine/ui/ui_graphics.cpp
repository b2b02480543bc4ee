/*
 * Paints texts and images into the boxes left by the last layout. Colours take the group opacity
 * first, and a result with no alpha reaches no painter call. An image also multiplies in the tint
 * of a selectable on its object, then passes its shape and pixel sizes to drawShape(). Hit testing
 * uses the same box and shape but ignores colour.
 */
#include "engine/ui/ui_graphics.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"

namespace vl {

const char* shapeName(UiShape shape) {
    switch (shape) {
        case UiShape::Rectangle:
            return "rectangle";
        case UiShape::RoundedRectangle:
            return "rounded rectangle";
        case UiShape::Circle:
            return "circle";
        case UiShape::Ring:
            return "ring";
        case UiShape::Sprite:
            return "sprite";
    }
    return "rectangle";
}

bool drawShape(UiPainter& painter, UiShape shape, std::string_view sprite, const Box2& box,
               Color color, float roundingPx, float ringPx) {
    // The shorter side bounds everything round: in a 100 x 60 box the circle gets radius 30.
    const float side = std::min(box.width(), box.height());
    switch (shape) {
        case UiShape::Rectangle:
            painter.fillRect(box, color);
            return true;
        case UiShape::RoundedRectangle:
            painter.fillRect(box, color, std::clamp(roundingPx, 0.0f, side * 0.5f));
            return true;
        case UiShape::Circle:
            painter.fillCircle(box.center(), side * 0.5f, color);
            return true;
        case UiShape::Ring: {
            float t = std::clamp(ringPx, 0.5f, side * 0.5f);
            // This is the radius of the line's middle, which keeps the ring inside the box: side
            // 100 and t 4 give 48, with edges at 46 and 50.
            painter.strokeCircle(box.center(), side * 0.5f - t * 0.5f, color, t);
            return true;
        }
        case UiShape::Sprite:
            if (drawSprite(painter, sprite, box, color)) return true;
            painter.fillRect(box, color);
            return false;
    }
    return true;
}

// --- UiText ---

void UiText::draw(UiDrawContext& ctx) const {
    Color c = faded(color);
    if (text.empty() || c.a <= 0.0f) return;
    ctx.painter.text(screenBox(), text, pixels(fontSize), c, alignment, wrap);
}

void UiText::reportFields(FieldWriter& out) const {
    out.field("text", text);
    out.field("fontSize", fontSize);
    out.field("color", color);
}

// --- UiImage ---

Color UiImage::drawnColor() const {
    Color c = color;
    if (auto* s = object().getComponent<UiSelectable>(); s && s->enabled())
        c = multiply(c, s->tint());
    return faded(c);
}

bool UiImage::coversPoint(Vec2 p) const {
    const Box2& b = screenBox();
    if (shape != UiShape::Circle && shape != UiShape::Ring) return b.contains(p);
    float r = std::min(b.width(), b.height()) * 0.5f;
    // Compares squares, which saves a root. A ring counts as a full disc, hole included; in a 100
    // x 60 box a point 40 from the centre misses, as 1600 > 900.
    return (p - b.center()).lengthSquared() <= r * r;
}

void UiImage::draw(UiDrawContext& ctx) const {
    Color c = drawnColor();
    if (c.a <= 0.0f) return;
    if (!drawShape(ctx.painter, shape, sprite, screenBox(), c, pixels(cornerRadius),
                   pixels(ringThickness)) &&
        !warned_) {
        warned_ = true;
        log::warning("image '" + object().name() + "': no sprite named '" + sprite +
                     "'; drawn as a rectangle");
    }
}

void UiImage::reportFields(FieldWriter& out) const {
    out.field("color", color);
    out.field("shape", shapeName(shape));
    if (shape == UiShape::Sprite) out.field("sprite", sprite);
}

}  // namespace vl
