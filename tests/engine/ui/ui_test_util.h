// Shared pieces of the interface tests: an engine with a UiSystem, a canvas builder and a
// painter that records what is drawn.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/painter.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "tests/support/engine_fixture.h"

namespace vl::test {

// Installs a UiSystem on the engine of EngineFixture and gives tests short ways to build a canvas
// tree and to press on it. A derived fixture that overrides SetUp calls this one first, because
// ui_ is null until then. The screen starts at 1280 by 720, and the pixel positions written in the
// tests count on that size.
class UiFixture : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ui_ = &UiSystem::install(*engine_);
        engine_->input().setScreenSize(1280, 720);
    }

    UiSystem& ui() { return *ui_; }
    // Lays out at once, so boxes and placements can be read at the new size without running a
    // frame.
    void screen(int w, int h) {
        engine_->input().setScreenSize(w, h);
        ui_->layout();
    }

    SceneObject& canvas(const std::string& name = "Canvas", int sortOrder = 0) {
        SceneObject& o = scene().createObject(name);
        o.addComponent<Canvas>().sortOrder = sortOrder;
        return o;
    }
    // An object with a fixed-size UiRect: anchor and pivot at `anchor`, offset and size in
    // canvas units.
    SceneObject& element(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 pos,
                         Vec2 size) {
        SceneObject& o = scene().createObject(name, &parent);
        UiRect& r = o.addComponent<UiRect>();
        r.setAnchors(anchor);
        // With pivot and anchor equal, the offset runs from a point of the parent to the same
        // point of the element. Anchor {1, 0}, offset {-100, 100} and size {80, 80} on a 1280 wide
        // canvas cover x 1100 to 1180 and y 100 to 180.
        r.pivot = anchor;
        r.anchoredPosition = pos;
        r.sizeDelta = size;
        return o;
    }
    // A full-screen stretched child.
    SceneObject& panel(SceneObject& parent, const std::string& name) {
        SceneObject& o = scene().createObject(name, &parent);
        o.addComponent<UiRect>().stretch();
        return o;
    }
    // Goes straight to the UiSystem and bypasses Input, so a test of touches that pass through the
    // input layer calls Input::onPointer instead.
    void press(Vec2 p, int id = 0) { ui_->onPointer(id, p, PointerPhase::Down); }
    void release(Vec2 p, int id = 0) { ui_->onPointer(id, p, PointerPhase::Up); }
    void tap(Vec2 p, int id = 0) {
        press(p, id);
        release(p, id);
    }

    UiSystem* ui_ = nullptr;
};

inline void expectBox(const Box2& b, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(b.min.x, x0, 1e-3f);
    EXPECT_NEAR(b.min.y, y0, 1e-3f);
    EXPECT_NEAR(b.max.x, x1, 1e-3f);
    EXPECT_NEAR(b.max.y, y1, 1e-3f);
}

// Records every call; textWidth counts half the size per byte.
class RecordingPainter : public UiPainter {
  public:
    struct Call {
        std::string kind;  // "rect", "strokeRect", "circle", "ring", "convex", "line", "text"
        Box2 box;          // rect, text; circles: the circle's bounding box
        Color color;
        std::string text;
        float size = 0;  // text size, rounding, thickness
        bool clipped = false;
    };
    std::vector<Call> calls;
    bool clipOn = false;
    Box2 clip;

    void setClip(const Box2* c) override {
        // Null switches clipping off, but clip keeps the last rectangle, so read it together with
        // clipOn.
        clipOn = c != nullptr;
        if (c) clip = *c;
    }
    void fillRect(const Box2& box, Color color, float rounding) override {
        calls.push_back({"rect", box, color, {}, rounding, clipOn});
    }
    void strokeRect(const Box2& box, Color color, float thickness, float) override {
        calls.push_back({"strokeRect", box, color, {}, thickness, clipOn});
    }
    void fillCircle(Vec2 c, float r, Color color) override {
        // The centre and radius can be read back from the box: centre (300, 300) with radius 100
        // is stored as (200, 200) to (400, 400), and box.center() gives the centre again.
        calls.push_back({"circle", {{c.x - r, c.y - r}, {c.x + r, c.y + r}}, color, {}, 0, clipOn});
    }
    void strokeCircle(Vec2 c, float r, Color color, float t) override {
        calls.push_back({"ring", {{c.x - r, c.y - r}, {c.x + r, c.y + r}}, color, {}, t, clipOn});
    }
    void fillConvex(const Vec2* p, int n, Color color) override {
        // Starts from the first point, so n must be at least 1. The points (0, 0), (4, 0), (2, 3)
        // are recorded as the box (0, 0) to (4, 3).
        Box2 b{p[0], p[0]};
        for (int i = 1; i < n; ++i)
            b = Box2::fromCorners(Vec2{std::min(b.min.x, p[i].x), std::min(b.min.y, p[i].y)},
                                  Vec2{std::max(b.max.x, p[i].x), std::max(b.max.y, p[i].y)});
        calls.push_back({"convex", b, color, {}, 0, clipOn});
    }
    void line(Vec2 a, Vec2 b, Color color, float t) override {
        calls.push_back({"line", Box2::fromCorners(a, b), color, {}, t, clipOn});
    }
    void text(const Box2& box, std::string_view t, float size, Color color, TextAlign,
              bool) override {
        // The view is copied into a string, so the record stays valid after the caller's buffer
        // changes.
        calls.push_back({"text", box, color, std::string(t), size, clipOn});
    }
    float textWidth(std::string_view t, float size) override {
        return static_cast<float>(t.size()) * size * 0.5f;
    }

    // Returns the first match in drawing order, or null; an empty text matches whatever the call's
    // text is. The pointer leads into calls, so drawing again or clearing the list invalidates it.
    const Call* find(const std::string& kind, const std::string& text = {}) const {
        for (const Call& c : calls)
            if (c.kind == kind && (text.empty() || c.text == text)) return &c;
        return nullptr;
    }
};

}  // namespace vl::test
