// A short-lived flash (a robot's muzzle flash): once enabled it switches its object off after
// a few hundredths of a second (delayed call "Off"), back to its pool.
#pragma once

#include "engine/core/component.h"

namespace vl::game {

// Seconds a flash stays on.
inline constexpr float kFlashSeconds = 0.03f;

class Flash : public Component {
    VL_COMPONENT(Flash)
  public:
    Flash();
    // Deactivates the flash's object; the target of the delayed call "Off".
    void Off();

    void onEnable() override;
};

}  // namespace vl::game
