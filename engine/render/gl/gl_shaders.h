// GLSL 330 core sources of the backend's built-in passes and image effects.
#pragma once

#include <string_view>

namespace vl::gl::shaders {

extern const char* const kLitVs;
extern const char* const kLitFs;
extern const char* const kDepthVs;
extern const char* const kDepthFs;
extern const char* const kMaskFs;
extern const char* const kFullscreenVs;
extern const char* const kSkyVs;
extern const char* const kSkyFs;
extern const char* const kSunVs;
extern const char* const kSunFs;
extern const char* const kParticleVs;
extern const char* const kParticleFs;
extern const char* const kRibbonVs;
extern const char* const kRibbonFs;
extern const char* const kScreenVs;
extern const char* const kScreenFs;
extern const char* const kFlareVs;
extern const char* const kFlareFs;
extern const char* const kOutlineFs;
extern const char* const kBloomPrefilterFs;
extern const char* const kBloomDownFs;
extern const char* const kBloomUpFs;
extern const char* const kCompositeFs;
extern const char* const kUiVs;
extern const char* const kUiFs;
extern const char* const kUiSolidFs;
// Prepended to every image-effect fragment shader (version, inputs, the common uniforms).
extern const char* const kEffectPrelude;

// Body of a built-in image effect (after the prelude), or empty when unknown.
std::string_view builtinEffectSource(std::string_view name);

}  // namespace vl::gl::shaders
