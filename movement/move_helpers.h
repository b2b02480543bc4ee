// Small helpers the moves share: animation calls on a controller that may be missing, and the
// heading of a direction.
#pragma once

#include <cmath>
#include <string_view>

#include "engine/animation/animation_controller.h"
#include "engine/core/ref.h"
#include "engine/math/vec.h"

namespace vl::game {

inline void crossFade(const Ref<AnimationController>& controller, std::string_view state,
                      float t) {
    if (AnimationController* a = controller.get()) a->crossFade(state, t);
}

inline void setBool(const Ref<AnimationController>& controller, std::string_view name,
                    bool value) {
    if (AnimationController* a = controller.get()) a->setBool(name, value);
}

// Degrees about the vertical axis, 0 along +z, 90 along +x.
inline float yawOf(const Vec3& d) {
    return std::atan2(d.x, d.z) * kRad2Deg;
}

}  // namespace vl::game
