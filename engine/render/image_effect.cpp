/*
 * Keeps the named parameters of image effects and hands out one shared shader handle per built-in
 * name. An effect makes its material on first use from its own createShader, and updateMaterial
 * then copies the effect's fields into it by name. Parameters sit in a list searched in order,
 * each holding four numbers whether it is a float or a colour.
 */
#include "engine/render/image_effect.h"

#include <algorithm>
#include <mutex>

#include "engine/render/material.h"

namespace vl {

// The lock covers both search and insertion, so two threads asking for a new name get the same
// entry. The name is not checked here: an unknown one gets an entry too.
EffectShaderHandle builtinEffectShader(std::string_view name) {
    static std::mutex mutex;
    static std::vector<EffectShaderHandle> shaders;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& s : shaders)
        if (s->name == name) return s;
    auto s = std::make_shared<EffectShader>();
    s->name = std::string(name);
    shaders.push_back(s);
    return s;
}

// --- EffectMaterial ---

EffectParameter& EffectMaterial::slot(std::string_view name, bool isFloat) {
    for (EffectParameter& p : params_)
        if (p.name == name) {
            p.isFloat = isFloat;
            return p;
        }
    params_.push_back({std::string(name), isFloat, {}});
    return params_.back();
}

void EffectMaterial::setColor(std::string_view name, const Color& c) {
    // Stored converted, so getVector returns the linear colour and not the one passed in.
    Color l = srgbToLinear(c);
    slot(name, false).value = {l.r, l.g, l.b, l.a};
}

void EffectMaterial::setFloat(std::string_view name, float v) {
    slot(name, true).value = {v, 0, 0, 0};
}

// Reads the first component whatever the kind, so for a colour it gives the linear red.
float EffectMaterial::getFloat(std::string_view name, float fallback) const {
    for (const EffectParameter& p : params_)
        if (p.name == name) return p.value.x;
    return fallback;
}

Vec4 EffectMaterial::getVector(std::string_view name, const Vec4& fallback) const {
    for (const EffectParameter& p : params_)
        if (p.name == name) return p.value;
    return fallback;
}

bool EffectMaterial::has(std::string_view name) const {
    return std::any_of(params_.begin(), params_.end(),
                       [&](const EffectParameter& p) { return p.name == name; });
}

// --- ImageEffect ---

EffectMaterial& ImageEffect::material() {
    // createShader runs only on the first call; later calls return the same material with its
    // parameters kept.
    if (!material_) material_ = std::make_unique<EffectMaterial>(createShader());
    return *material_;
}

// --- EdgeContourEffect ---

EffectShaderHandle EdgeContourEffect::createShader() const {
    return builtinEffectShader("edge_contour");
}

void EdgeContourEffect::validate() {
    // Raises the upper threshold and leaves the lower alone: 0.4 and 0.1 become 0.4 and 0.4.
    upperThreshold = std::max(upperThreshold, lowerThreshold);
}

void EdgeContourEffect::updateMaterial(EffectMaterial& m) {
    // These strings are the keys that getters must repeat exactly; a different spelling would
    // return the fallback.
    m.setColor("backgroundColor", background);
    m.setColor("foregroundColor", foreground);
    m.setFloat("lowerThreshold", lowerThreshold);
    m.setFloat("upperThreshold", upperThreshold);
    m.setFloat("depthSensitivity", depthSensitivity);
    m.setFloat("normalSensitivity", normalSensitivity);
}

void EdgeContourEffect::reportFields(FieldWriter& out) const {
    out.field("background", background);
    out.field("foreground", foreground);
    out.field("lowerThreshold", lowerThreshold);
    out.field("upperThreshold", upperThreshold);
}

}  // namespace vl
