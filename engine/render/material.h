// Surface materials of the lit renderer. A material is shared by handle between renderers;
// the renderer batches objects by (mesh, material) pair, so a level whose blocks share a
// few materials draws in a few instanced calls. Values may change at any time (they are read
// each frame); make a separate material for objects that should look different.
//
// Colours are given as the eye sees them (sRGB, like a colour picker) and converted to linear
// light by the renderer, which lights in linear space and converts back on output.
#pragma once

#include <memory>
#include <string>

#include "engine/math/vec.h"

namespace vl {

struct Material {
    std::string name;
    // Base colour; alpha is the opacity of transparent materials.
    Color baseColor{0.8f, 0.8f, 0.8f, 1.0f};
    // Light the surface gives off by itself: emissiveColor x emissiveStrength (an HDR value;
    // above about 1 it blooms when the post-processing stack is on).
    Color emissiveColor{0, 0, 0, 1};
    float emissiveStrength = 0.0f;
    // World-space grid drawn on the surface so that distances read: thin lines every
    // gridSpacing metres and stronger lines every gridMajorEvery lines (5 m by default).
    bool worldGrid = false;
    Color gridColor{0.15f, 0.15f, 0.15f, 1.0f};
    float gridSpacing = 1.0f;
    int gridMajorEvery = 5;
    // Ignores lights, shadows and fog shading: the base colour (plus emission) as is.
    bool unlit = false;
    // Alpha blended, drawn after the opaque objects back to front, casts no shadow.
    bool transparent = false;
    // Additive blending (glows, beams); implies transparent drawing.
    bool additive = false;
    // Draws both faces (planes seen from below, thin decorations).
    bool doubleSided = false;
};

using MaterialHandle = std::shared_ptr<Material>;

// A new material of that colour.
MaterialHandle makeMaterial(const Color& baseColor, std::string name = {});
// A new emissive material: glows in color with the given strength.
MaterialHandle makeEmissiveMaterial(const Color& color, float strength, std::string name = {});
// The material renderers fall back to when none is set (light grey, lit).
const MaterialHandle& defaultMaterial();

// Converts a colour channel between the eye's (sRGB) and linear light.
float srgbToLinear(float c);
float linearToSrgb(float c);
Color srgbToLinear(const Color& c);
Color linearToSrgb(const Color& c);

}  // namespace vl
