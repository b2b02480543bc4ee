/*
 * Builds interface widgets by adding components to scene objects. rectOn and stretched give an
 * object its rectangle, textOn and imageOn add what is drawn on it, and label and button chain
 * these helpers on a new child of the given parent. The builders return a reference to the object
 * or component they made, so the caller can go on adjusting it.
 */
#include "scenes/ui_building.h"

#include "settings/sound_manager.h"

namespace vl::game::ui {

UiRect& rectOn(SceneObject& o, Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot) {
    UiRect& r = o.addComponent<UiRect>();
    r.setAnchors(anchor);
    r.pivot = pivot;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return r;
}

SceneObject& stretched(Scene& scene, const std::string& name, SceneObject* parent) {
    SceneObject& o = scene.createObject(name, parent);
    o.addComponent<UiRect>().stretch();
    return o;
}

UiText& textOn(SceneObject& o, const std::string& text, float size, TextAlign align) {
    UiText& t = o.addComponent<UiText>();
    t.text = text;
    t.fontSize = size;
    t.color = kWhite;
    t.alignment = align;
    // Text takes no pointer hits, so a label that covers a button leaves the click to the button.
    t.raycastTarget = false;
    return t;
}

UiText& label(Scene& scene, SceneObject& parent, const std::string& name, Vec2 anchor,
              Vec2 position, Vec2 size, float fontSize, const std::string& text,
              TextAlign align) {
    SceneObject& o = scene.createObject(name, &parent);
    rectOn(o, anchor, position, size);
    return textOn(o, text, fontSize, align);
}

UiImage& imageOn(SceneObject& o, Color color, UiShape shape) {
    UiImage& i = o.addComponent<UiImage>();
    i.color = color;
    i.shape = shape;
    i.cornerRadius = 12.0f;
    return i;
}

void playClick() {
    // With no audio manager the click is skipped silently.
    if (AudioManager* audio = AudioManager::instance()) audio->Play("UiClick");
}

UiButton& button(Scene& scene, SceneObject& parent, const std::string& name,
                 const std::string& text, Vec2 anchor, Vec2 position, Vec2 size, Color color) {
    SceneObject& o = scene.createObject(name, &parent);
    rectOn(o, anchor, position, size);
    imageOn(o, color);
    UiButton& b = o.addComponent<UiButton>();
    // Added before the button is returned, so it stands ahead of callbacks the caller adds.
    b.onClick.add(playClick);
    SceneObject& l = stretched(scene, "Label", &o);
    textOn(l, text, 24.0f);
    return b;
}

}  // namespace vl::game::ui
