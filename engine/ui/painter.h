// What the interface draws with: a few filled and stroked shapes and text, in screen pixels
// with the origin at the bottom left. The window's draw backend (engine/ui/imgui_painter)
// turns these into Dear ImGui draw lists; tests record them.
#pragma once

#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/ui/ui_types.h"

namespace vl {

class UiPainter {
  public:
    virtual ~UiPainter() = default;

    // Later shapes are cut to clip (null: the whole screen).
    virtual void setClip(const Box2* clip) = 0;
    // rounding: corner radius in pixels (0 square corners).
    virtual void fillRect(const Box2& box, Color color, float rounding = 0.0f) = 0;
    virtual void strokeRect(const Box2& box, Color color, float thickness,
                            float rounding = 0.0f) = 0;
    virtual void fillCircle(Vec2 center, float radius, Color color) = 0;
    virtual void strokeCircle(Vec2 center, float radius, Color color, float thickness) = 0;
    // A convex polygon, corners in either winding order.
    virtual void fillConvex(const Vec2* points, int count, Color color) = 0;
    virtual void line(Vec2 a, Vec2 b, Color color, float thickness) = 0;
    // Text in box: sizePx is the line height in pixels; wrap breaks lines at spaces to fit
    // the box width. Text that does not fit is not cut (callers clip when they must).
    virtual void text(const Box2& box, std::string_view text, float sizePx, Color color,
                      TextAlign align, bool wrap) = 0;
    // Width in pixels of one line of text.
    virtual float textWidth(std::string_view text, float sizePx) = 0;

    void fillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) {
        const Vec2 p[3] = {a, b, c};
        fillConvex(p, 3, color);
    }
};

// Draws a named procedural sprite into the centred square of box. Returns false (and draws
// nothing) for a name it does not know.
bool drawSprite(UiPainter& painter, std::string_view name, const Box2& box, Color color);
// Every name drawSprite() knows, for editors and tests.
const std::vector<std::string_view>& spriteNames();

}  // namespace vl
