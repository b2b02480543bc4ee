// Small helpers the scene builders share to lay out interface widgets: anchored rectangles,
// texts, images and buttons in the game's colours. Every button clicks before it acts.
#pragma once

#include <string>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"

namespace vl::game::ui {

inline const Color kWhite{1, 1, 1, 1};
inline const Color kPanel{0.08f, 0.09f, 0.12f, 0.88f};
inline const Color kButton{0.22f, 0.5f, 0.95f, 1.0f};
inline const Color kQuiet{0.25f, 0.27f, 0.33f, 1.0f};
inline const Color kBox{0.08f, 0.09f, 0.12f, 0.97f};
inline const Color kDim{0, 0, 0, 0.55f};

UiRect& rectOn(SceneObject& o, Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = {0.5f, 0.5f});
// A child that fills its parent.
SceneObject& stretched(Scene& scene, const std::string& name, SceneObject* parent);
UiText& textOn(SceneObject& o, const std::string& text, float size,
               TextAlign align = TextAlign::Center);
// A child text in its own rectangle.
UiText& label(Scene& scene, SceneObject& parent, const std::string& name, Vec2 anchor,
              Vec2 position, Vec2 size, float fontSize, const std::string& text = {},
              TextAlign align = TextAlign::Center);
UiImage& imageOn(SceneObject& o, Color color, UiShape shape = UiShape::RoundedRectangle);
// The interface click, through the surviving audio manager.
void playClick();
// A rounded button with a label; it clicks before its own callbacks run.
UiButton& button(Scene& scene, SceneObject& parent, const std::string& name,
                 const std::string& text, Vec2 anchor, Vec2 position, Vec2 size,
                 Color color = kButton);

}  // namespace vl::game::ui
