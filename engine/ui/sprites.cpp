// The procedural sprites: simple icons built from the painter's shapes, so the interface
// needs no image files. Each is drawn in a unit square (0, 0 bottom-left) mapped onto the
// centred square of the target box.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/ui/painter.h"

namespace vl {
namespace {

// Maps unit coordinates to pixels. With origin (50, 0) and side 100, at(0.5, 0.9) is (100, 90) and
// len(0.14) is 14 pixels, so positions and line widths scale together.
struct Square {
    Vec2 origin;
    float side;
    Vec2 at(float u, float v) const { return {origin.x + u * side, origin.y + v * side}; }
    float len(float u) const { return u * side; }
};

void tri(UiPainter& p, const Square& s, Vec2 a, Vec2 b, Vec2 c, Color col) {
    p.fillTriangle(s.at(a.x, a.y), s.at(b.x, b.y), s.at(c.x, c.y), col);
}

// The corners must go round the outline in order and form a convex shape, because they are passed
// to fillConvex() as they are.
void quad(UiPainter& p, const Square& s, Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col) {
    const Vec2 pts[4] = {s.at(a.x, a.y), s.at(b.x, b.y), s.at(c.x, c.y), s.at(d.x, d.y)};
    p.fillConvex(pts, 4, col);
}

void bar(UiPainter& p, const Square& s, float u0, float v0, float u1, float v1, Color col) {
    p.fillRect(Box2::fromCorners(s.at(u0, v0), s.at(u1, v1)), col);
}

void stroke(UiPainter& p, const Square& s, Vec2 a, Vec2 b, float width, Color col) {
    p.line(s.at(a.x, a.y), s.at(b.x, b.y), col, s.len(width));
}

// A star of n points around (0.5, 0.5): outer radius ro, inner radius ri.
void star(UiPainter& p, const Square& s, int n, float ro, float ri, Color col) {
    // Half the angle between two tips. For n = 5 it is 36 degrees: i takes 0, 2, 4, 6, 8, which
    // puts the tips at 90, 162, 234, 306 and 378 degrees, with an inner corner 36 degrees to
    // either side of each.
    const float step = kPi / static_cast<float>(n);
    for (int i = 0; i < 2 * n; i += 2) {
        float a0 = kPi * 0.5f + step * static_cast<float>(i);
        Vec2 tip{0.5f + ro * std::cos(a0), 0.5f + ro * std::sin(a0)};
        Vec2 l{0.5f + ri * std::cos(a0 - step), 0.5f + ri * std::sin(a0 - step)};
        Vec2 r{0.5f + ri * std::cos(a0 + step), 0.5f + ri * std::sin(a0 + step)};
        // A star is concave, so it can't go to fillConvex() whole. Each point is split into an
        // outer triangle up to the tip and an inner one back to the centre; the inner ones
        // together fill the middle.
        tri(p, s, l, tip, r, col);
        tri(p, s, {0.5f, 0.5f}, l, r, col);
    }
}

using Painter = void (*)(UiPainter&, const Square&, Color);

struct SpriteDef {
    // One table row. The painters are lambdas without captures, which is what lets them convert to
    // the plain function pointer; one that captured something would not compile here.
    std::string_view name;
    Painter paint;
};

// drawSprite() takes the first row whose name matches, so a repeated name would hide the later
// row. A new row is reported by spriteNames() without further work.
const SpriteDef kSprites[] = {
    {"arrow_up",
     [](UiPainter& p, const Square& s, Color c) {
         tri(p, s, {0.1f, 0.35f}, {0.5f, 0.9f}, {0.9f, 0.35f}, c);
         // The shaft ends at 0.36, just inside the head, whose base lies at 0.35, so no gap shows
         // between the two. The other arrows overlap by the same 0.01.
         bar(p, s, 0.38f, 0.1f, 0.62f, 0.36f, c);
     }},
    {"arrow_down",
     [](UiPainter& p, const Square& s, Color c) {
         tri(p, s, {0.1f, 0.65f}, {0.5f, 0.1f}, {0.9f, 0.65f}, c);
         bar(p, s, 0.38f, 0.64f, 0.62f, 0.9f, c);
     }},
    {"arrow_left",
     [](UiPainter& p, const Square& s, Color c) {
         tri(p, s, {0.65f, 0.1f}, {0.1f, 0.5f}, {0.65f, 0.9f}, c);
         bar(p, s, 0.64f, 0.38f, 0.9f, 0.62f, c);
     }},
    {"arrow_right",
     [](UiPainter& p, const Square& s, Color c) {
         tri(p, s, {0.35f, 0.1f}, {0.9f, 0.5f}, {0.35f, 0.9f}, c);
         bar(p, s, 0.1f, 0.38f, 0.36f, 0.62f, c);
     }},
    {"check",
     [](UiPainter& p, const Square& s, Color c) {
         // The short stroke ends at (0.4, 0.2) and the long one starts a little to the left of
         // that, at 0.36, so the thick lines overlap at the corner of the tick.
         stroke(p, s, {0.12f, 0.5f}, {0.4f, 0.2f}, 0.14f, c);
         stroke(p, s, {0.36f, 0.2f}, {0.88f, 0.82f}, 0.14f, c);
     }},
    {"cross",
     [](UiPainter& p, const Square& s, Color c) {
         stroke(p, s, {0.18f, 0.18f}, {0.82f, 0.82f}, 0.14f, c);
         stroke(p, s, {0.18f, 0.82f}, {0.82f, 0.18f}, 0.14f, c);
     }},
    {"plus",
     [](UiPainter& p, const Square& s, Color c) {
         bar(p, s, 0.42f, 0.15f, 0.58f, 0.85f, c);
         bar(p, s, 0.15f, 0.42f, 0.85f, 0.58f, c);
     }},
    {"minus",
     [](UiPainter& p, const Square& s, Color c) { bar(p, s, 0.15f, 0.42f, 0.85f, 0.58f, c); }},
    {"pause",
     [](UiPainter& p, const Square& s, Color c) {
         bar(p, s, 0.25f, 0.15f, 0.42f, 0.85f, c);
         bar(p, s, 0.58f, 0.15f, 0.75f, 0.85f, c);
     }},
    {"play",
     [](UiPainter& p, const Square& s, Color c) {
         tri(p, s, {0.25f, 0.12f}, {0.85f, 0.5f}, {0.25f, 0.88f}, c);
     }},
    {"menu",
     [](UiPainter& p, const Square& s, Color c) {
         bar(p, s, 0.15f, 0.2f, 0.85f, 0.3f, c);
         bar(p, s, 0.15f, 0.45f, 0.85f, 0.55f, c);
         bar(p, s, 0.15f, 0.7f, 0.85f, 0.8f, c);
     }},
    {"circle", [](UiPainter& p, const Square& s,
                  Color c) { p.fillCircle(s.at(0.5f, 0.5f), s.len(0.5f), c); }},
    {"ring", [](UiPainter& p, const Square& s,
                Color c) { p.strokeCircle(s.at(0.5f, 0.5f), s.len(0.44f), c, s.len(0.12f)); }},
    {"joystick",
     [](UiPainter& p, const Square& s, Color c) {
         p.strokeCircle(s.at(0.5f, 0.5f), s.len(0.45f), c, s.len(0.08f));
         p.fillCircle(s.at(0.5f, 0.5f), s.len(0.2f), c);
     }},
    {"jump",
     [](UiPainter& p, const Square& s, Color c) {
         // A chevron is concave, so each arm is its own convex quad; the two share the edge from
         // (0.5, 0.62) to (0.5, 0.8).
         quad(p, s, {0.15f, 0.45f}, {0.5f, 0.8f}, {0.5f, 0.62f}, {0.15f, 0.27f}, c);
         quad(p, s, {0.5f, 0.8f}, {0.85f, 0.45f}, {0.85f, 0.27f}, {0.5f, 0.62f}, c);
         bar(p, s, 0.2f, 0.1f, 0.8f, 0.2f, c);
     }},
    {"crouch",
     [](UiPainter& p, const Square& s, Color c) {
         quad(p, s, {0.15f, 0.73f}, {0.5f, 0.38f}, {0.5f, 0.2f}, {0.15f, 0.55f}, c);
         quad(p, s, {0.5f, 0.38f}, {0.85f, 0.73f}, {0.85f, 0.55f}, {0.5f, 0.2f}, c);
         bar(p, s, 0.2f, 0.05f, 0.8f, 0.14f, c);
     }},
    {"attack", [](UiPainter& p, const Square& s, Color c) { star(p, s, 8, 0.48f, 0.22f, c); }},
    {"star", [](UiPainter& p, const Square& s, Color c) { star(p, s, 5, 0.48f, 0.2f, c); }},
    {"dash",
     [](UiPainter& p, const Square& s, Color c) {
         tri(p, s, {0.1f, 0.15f}, {0.5f, 0.5f}, {0.1f, 0.85f}, c);
         tri(p, s, {0.5f, 0.15f}, {0.9f, 0.5f}, {0.5f, 0.85f}, c);
     }},
    {"stim",
     [](UiPainter& p, const Square& s, Color c) {
         // A lightning bolt in two convex halves.
         quad(p, s, {0.55f, 0.95f}, {0.25f, 0.45f}, {0.5f, 0.45f}, {0.72f, 0.95f}, c);
         quad(p, s, {0.5f, 0.55f}, {0.75f, 0.55f}, {0.45f, 0.05f}, {0.28f, 0.05f}, c);
         // Joins the halves: its lower edge is the bottom of the upper half at 0.45, and its upper
         // edge is the top of the lower half at 0.55.
         quad(p, s, {0.25f, 0.45f}, {0.5f, 0.55f}, {0.75f, 0.55f}, {0.5f, 0.45f}, c);
     }},
    {"shield",
     [](UiPainter& p, const Square& s, Color c) {
         // The outline is convex, so a single polygon is enough. The corners run clockwise from
         // the top left, with the point at the bottom.
         const Vec2 pts[5] = {s.at(0.15f, 0.85f), s.at(0.85f, 0.85f), s.at(0.85f, 0.45f),
                              s.at(0.5f, 0.05f), s.at(0.15f, 0.45f)};
         p.fillConvex(pts, 5, c);
     }},
    {"grapple",
     [](UiPainter& p, const Square& s, Color c) {
         stroke(p, s, {0.5f, 0.95f}, {0.5f, 0.3f}, 0.1f, c);
         p.strokeCircle(s.at(0.5f, 0.3f), s.len(0.22f), c, s.len(0.1f));
         tri(p, s, {0.72f, 0.55f}, {0.62f, 0.3f}, {0.82f, 0.3f}, c);
     }},
    {"crash",
     [](UiPainter& p, const Square& s, Color c) {
         // An hourglass: time stops.
         tri(p, s, {0.2f, 0.9f}, {0.8f, 0.9f}, {0.5f, 0.5f}, c);
         tri(p, s, {0.5f, 0.5f}, {0.8f, 0.1f}, {0.2f, 0.1f}, c);
     }},
    {"clock",
     [](UiPainter& p, const Square& s, Color c) {
         // A clock face with its hands at ten to two.
         p.strokeCircle(s.at(0.5f, 0.5f), s.len(0.38f), c, s.len(0.09f));
         stroke(p, s, {0.5f, 0.5f}, {0.5f, 0.78f}, 0.08f, c);
         stroke(p, s, {0.5f, 0.5f}, {0.7f, 0.62f}, 0.08f, c);
         p.fillCircle(s.at(0.5f, 0.5f), s.len(0.07f), c);
     }},
    {"restart",
     [](UiPainter& p, const Square& s, Color c) {
         p.strokeCircle(s.at(0.5f, 0.5f), s.len(0.32f), c, s.len(0.1f));
         tri(p, s, {0.65f, 0.95f}, {0.95f, 0.78f}, {0.65f, 0.62f}, c);
     }},
    {"heart",
     [](UiPainter& p, const Square& s, Color c) {
         // Two circles make the lobes, and the triangle starts at 0.55, below their centres at
         // 0.62, so that it overlaps them and closes the shape downwards.
         p.fillCircle(s.at(0.3f, 0.62f), s.len(0.22f), c);
         p.fillCircle(s.at(0.7f, 0.62f), s.len(0.22f), c);
         tri(p, s, {0.1f, 0.55f}, {0.9f, 0.55f}, {0.5f, 0.08f}, c);
     }},
    {"lock",
     [](UiPainter& p, const Square& s, Color c) {
         p.strokeCircle(s.at(0.5f, 0.62f), s.len(0.2f), c, s.len(0.08f));
         // The body reaches up to 0.58 and covers the lower part of the ring, which is centred at
         // 0.62; what stays visible above it reads as the shackle.
         bar(p, s, 0.2f, 0.1f, 0.8f, 0.58f, c);
     }},
};

// The whole box, not its centred square: `color` at the edges fading to nothing a little
// over a third of the way in, as bands of stroked frames (a vignette needs no texture).
void vignette(UiPainter& p, const Box2& box, Color color) {
    constexpr int kBands = 40;
    // Less than half the shorter side, so opposite edges of a frame never cross. A 1920 x 1080 box
    // gives a reach of 410.4 pixels and bands of 10.26.
    const float reach = 0.38f * std::min(box.width(), box.height());
    const float band = reach / static_cast<float>(kBands);
    for (int i = 0; i < kBands; ++i) {
        const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(kBands);
        // The middle of band i, since the stroke is as wide as the band: frame 0 covers 0 to 1
        // band from the edge, frame 1 covers 1 to 2, and so on without gaps or overlap.
        const float inset = (static_cast<float>(i) + 0.5f) * band;
        Box2 frame = box;
        frame.min = frame.min + Vec2{inset, inset};
        frame.max = frame.max - Vec2{inset, inset};
        // Squaring the fade makes it fall quickly near the edge and softly further in: halfway, at
        // i = 20, fade is 0.5 and the alpha is a quarter of the full one.
        p.strokeRect(frame, color.withAlpha(color.a * fade * fade), band);
    }
}

}  // namespace

bool drawSprite(UiPainter& painter, std::string_view name, const Box2& box, Color color) {
    // Handled before the table because it needs the full box, while the table's painters get only
    // a square.
    if (name == "vignette") {
        if (box.width() > 0.0f && box.height() > 0.0f && color.a > 0.0f)
            vignette(painter, box, color);
        // The result tells whether the name is known, not whether something was drawn, so an empty
        // box or a clear colour still gives true.
        return true;
    }
    // "arrow" is the upward arrow.
    if (name == "arrow") name = "arrow_up";
    for (const SpriteDef& d : kSprites) {
        if (d.name != name) continue;
        float side = std::min(box.width(), box.height());
        if (side <= 0.0f) return true;
        Vec2 c = box.center();
        // The square is centred in the box: a box from (0, 0) to (200, 100) gives side 100 and
        // origin (50, 0).
        d.paint(painter, Square{{c.x - side * 0.5f, c.y - side * 0.5f}, side}, color);
        return true;
    }
    return false;
}

const std::vector<std::string_view>& spriteNames() {
    // Built once, on the first call. The views point at string literals, so they stay valid for
    // the whole run.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        // These two are handled by name in drawSprite() and have no row in the table, so they are
        // added by hand; another such special name must be added here too.
        v.push_back("arrow");
        v.push_back("vignette");
        for (const SpriteDef& d : kSprites) v.push_back(d.name);
        return v;
    }();
    return names;
}

}  // namespace vl
