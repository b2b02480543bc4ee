/*
 * Turns the object's z rotation into an arrow on the edge of the view. The angle from straight
 * ahead feeds both the direction, which places and orients the arrow, and the strength, which sets
 * its opacity. Nothing is stored between frames; each value is worked out when asked for.
 */
#include "combat/enemy_pointer.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/math/mathf.h"

namespace vl::game {

float EnemyPointer::relativeAngle() const {
    // Takes the short way round: a rotation of 350 with aheadRotation 0 gives -10, slightly to the
    // right.
    return std::remainder(object().euler().z - aheadRotation, 360.0f);
}

Vec2 EnemyPointer::screenDirection() const {
    // Up (0, 1) turned anticlockwise by the angle.
    const float a = relativeAngle() * kDeg2Rad;
    return {-std::sin(a), std::cos(a)};
}

Vec2 EnemyPointer::screenPosition() const {
    const Box2& box = screenBox();
    const Vec2 d = screenDirection();
    const Vec2 c = box.center();
    return {c.x + d.x * box.width() * 0.5f, c.y + d.y * box.height() * 0.5f};
}

float EnemyPointer::strength() const {
    const float off = std::fabs(relativeAngle());
    // Without a fade band the opacity switches in one step, and the division below is never by
    // zero.
    if (fadeDegrees <= 0.0f) return off < inViewDegrees ? inViewAlpha : 1.0f;
    // With the defaults, 50 degrees off gives (50 - 40) / 20 = 0.5, so half opacity.
    const float k = mathf::clamp01((off - inViewDegrees) / fadeDegrees);
    return mathf::lerp(inViewAlpha, 1.0f, k);
}

void EnemyPointer::draw(UiDrawContext& ctx) const {
    const float alpha = strength() * groupAlpha();
    if (alpha <= 0.0f) return;
    const Vec2 d = screenDirection();
    const Vec2 n{-d.y, d.x};
    const Vec2 p = screenPosition();
    const float half = pixels(length) * 0.5f;
    const float side = pixels(width) * 0.5f;
    // A head with a notched back, as two convex halves, over a slightly larger dark edge.
    auto arrow = [&](float grow, Color c) {
        const Vec2 tip = p + d * (half + grow);
        const Vec2 notch = p - d * (half * 0.35f - grow * 0.5f);
        const Vec2 left = p - d * (half + grow) + n * (side + grow);
        const Vec2 right = p - d * (half + grow) - n * (side + grow);
        const Vec2 a[3] = {tip, left, notch};
        const Vec2 b[3] = {tip, notch, right};
        ctx.painter.fillConvex(a, 3, c);
        ctx.painter.fillConvex(b, 3, c);
    };
    // The edge goes first so that the coloured head is painted over it.
    arrow(pixels(2.5f), outline.withAlpha(outline.a * alpha));
    arrow(0.0f, color.withAlpha(color.a * alpha));
}

void EnemyPointer::reportFields(FieldWriter& out) const {
    out.field("relativeAngle", relativeAngle());
    out.field("strength", strength());
}

}  // namespace vl::game
