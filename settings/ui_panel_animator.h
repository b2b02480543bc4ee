// Lets an animation controller fade and slide an interface panel.
//
// Controller tracks pose scene objects, while the interface is placed by UiRect and faded by
// UiGroup. The panel therefore gets a child node "Drive" that its controller's tracks move,
// and this component copies the node onto the panel after every animation step:
//   Drive's local scale x     -> the panel's UiGroup alpha (0 hidden .. 1 shown)
//   Drive's local position xy -> the panel's offset from where the scene placed it, canvas units
// Untouched, the node rests at position 0 and scale 1: the panel in place and fully shown.
// A panel at alpha 0 neither reacts nor catches clicks, so an invisible panel never takes a
// press meant for what lies below it.
//
//   {"name": "Shown", "length": 0.3, "tracks": [
//     {"node": "Drive", "property": "scale", "keys": [{"time": 0, "value": [0, 1, 1]},
//                                                     {"time": 0.3, "value": [1, 1, 1]}]}]}
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vec.h"
#include "engine/ui/ui_rect.h"

namespace vl::game {

class UiPanelAnimator : public Component {
    VL_COMPONENT(UiPanelAnimator)
  public:
    Ref<UiGroup> group;
    Ref<UiRect> rect;
    Ref<SceneObject> driver;
    // Where the scene placed the panel; the driver's offset is added to it.
    Vec2 basePosition;

    // Adds the "Drive" child and the animator to a panel that has a UiRect (a UiGroup is
    // added when missing), and takes the panel's current position as its base.
    static UiPanelAnimator& addTo(SceneObject& panel);

    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
