// The outline drawn round a robot: one switch and one colour index for all the robot's
// meshes. Colour index 0 is the lock-on target's colour, 1 the colour of the other robots
// (the palette of the render settings). The switch is the component's enabled state.
//
// The component pushes its state to every mesh renderer among its object's children when
// the state changes (and once before the first frame), so steady frames cost nothing.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl {
class MeshRenderer;
}

namespace vl::game {

inline constexpr int kOutlineTargetColor = 0;
inline constexpr int kOutlineOtherColor = 1;

class OutlineEffect : public Component {
    VL_COMPONENT(OutlineEffect)
  public:
    OutlineEffect();

    // Palette index of the outline.
    int OutlineColor = kOutlineOtherColor;

    void setColor(int index);
    // The outline is drawn (the component is enabled).
    bool shown() const { return enabled(); }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void apply();
    void gather();

    std::vector<Ref<MeshRenderer>> renderers_;
    int appliedColor_ = -1;
    int appliedShown_ = -1;
    bool gathered_ = false;
};

}  // namespace vl::game
