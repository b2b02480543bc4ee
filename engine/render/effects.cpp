// Report fields of the small effect components (lens flare, speed lines, post-processing).
#include "engine/render/lens_flare.h"
#include "engine/render/post_process.h"
#include "engine/render/speed_lines.h"

namespace vl {

void LensFlare::reportFields(FieldWriter& out) const {
    out.field("brightness", brightness);
    out.field("color", color);
}

void SpeedLines::reportFields(FieldWriter& out) const {
    out.field("enabled", enabled());
    out.field("speedRatio", speedRatio);
}

void PostProcessStack::reportFields(FieldWriter& out) const {
    out.field("enabled", enabled());
    out.field("bloom", bloom);
    out.field("bloomIntensity", bloomIntensity);
    out.field("toneMapping", toneMapping);
}

}  // namespace vl
