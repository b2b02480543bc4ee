/*
 * Builds materials held by shared handle and converts colours between sRGB and linear light
 * channel by channel, passing alpha through unchanged.
 */
#include "engine/render/material.h"

#include <cmath>

namespace vl {

MaterialHandle makeMaterial(const Color& baseColor, std::string name) {
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    m->baseColor = baseColor;
    return m;
}

MaterialHandle makeEmissiveMaterial(const Color& color, float strength, std::string name) {
    auto m = makeMaterial(color, std::move(name));
    m->emissiveColor = color;
    m->emissiveStrength = strength;
    return m;
}

const MaterialHandle& defaultMaterial() {
    // Made on the first call; every caller gets this same object, so editing it affects all who
    // use it.
    static const MaterialHandle material = makeMaterial({0.8f, 0.8f, 0.8f, 1.0f}, "Default");
    return material;
}

float srgbToLinear(float c) {
    // Written negated so that NaN, which fails every comparison, becomes 0 along with negatives.
    if (!(c > 0.0f)) return 0.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float c) {
    if (!(c > 0.0f)) return 0.0f;
    // No upper clamp: inputs above 1 give results above 1.
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Color srgbToLinear(const Color& c) {
    return {srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b), c.a};
}

Color linearToSrgb(const Color& c) {
    return {linearToSrgb(c.r), linearToSrgb(c.g), linearToSrgb(c.b), c.a};
}

}  // namespace vl
