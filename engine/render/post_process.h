// The post-processing stack of a camera: bloom (bright parts glow) and ACES-like tone
// mapping of the HDR picture. It is on while the component is enabled on the main camera's
// object; with it off (or absent) the picture goes out plain (clamped, gamma corrected),
// which is the cheaper path the game's "image effects: no" option picks.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace vl {

class PostProcessStack : public Component {
    VL_COMPONENT(PostProcessStack)
  public:
    bool bloom = true;
    // Linear brightness above which pixels bloom.
    float bloomThreshold = 1.0f;
    float bloomIntensity = 0.6f;
    bool toneMapping = true;
    // Exposure multiplier before tone mapping.
    float exposure = 1.0f;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl
