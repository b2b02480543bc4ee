// Full-screen image effects: a pass that reads the camera's picture (and its depth) and
// writes a new picture, through an effect material (a shader plus named parameters).
//
// Effects are components on the camera's object and run in component order after the scene
// is drawn and before the post-processing stack. Each frame the renderer calls
// updateMaterial() of every enabled effect, then draws its material's shader.
//
// Shaders are GLSL 330 fragment shaders. A built-in shader is named by its name alone
// ("edge_contour"); a custom one gives its fragment source, which sees:
//   in vec2 vUv;                 // 0..1 across the picture
//   out vec4 fragColor;
//   uniform sampler2D uSource;   // the picture so far (linear HDR colour)
//   uniform sampler2D uDepth;    // depth buffer, 0..1
//   uniform vec2 uTexelSize;     // 1 / picture size
//   uniform float uNear, uFar;   // camera clip planes
//   uniform float uTime;         // scaled seconds
// plus one uniform per material parameter: `uniform vec4 <name>;` for colours and vectors,
// `uniform float <name>;` for floats.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace vl {

struct EffectShader {
    std::string name;
    // Empty: the built-in shader of that name.
    std::string fragmentSource;
};
using EffectShaderHandle = std::shared_ptr<const EffectShader>;

// The built-in shader of that name (shared); the backend reports unknown names once.
EffectShaderHandle builtinEffectShader(std::string_view name);

struct EffectParameter {
    std::string name;
    bool isFloat = false;
    Vec4 value;
};

class EffectMaterial {
  public:
    EffectMaterial() = default;
    explicit EffectMaterial(EffectShaderHandle shader) : shader_(std::move(shader)) {}

    const EffectShaderHandle& shader() const { return shader_; }
    void setShader(EffectShaderHandle shader) { shader_ = std::move(shader); }
    // Colours are passed linear (converted from the eye's sRGB values).
    void setColor(std::string_view name, const Color& c);
    void setFloat(std::string_view name, float v);
    float getFloat(std::string_view name, float fallback = 0.0f) const;
    Vec4 getVector(std::string_view name, const Vec4& fallback = {}) const;
    bool has(std::string_view name) const;
    const std::vector<EffectParameter>& parameters() const { return params_; }

  private:
    EffectParameter& slot(std::string_view name, bool isFloat);

    EffectShaderHandle shader_;
    std::vector<EffectParameter> params_;
};

class ImageEffect : public Component {
  public:
    // The material the effect draws with; created on first use by createMaterial().
    EffectMaterial& material();
    // Copies the component's values into its material; called each rendered frame.
    virtual void updateMaterial(EffectMaterial& material) {}

  protected:
    // The shader of a new material (the effect's built-in one).
    virtual EffectShaderHandle createShader() const = 0;

  private:
    std::unique_ptr<EffectMaterial> material_;
};

// Edges where depth or surface direction jump, drawn in the foreground colour over the
// background colour: edge strength below lowerThreshold is background, above upperThreshold
// foreground, blended between. The whole picture is replaced by the two colours.
class EdgeContourEffect : public ImageEffect {
    VL_COMPONENT(EdgeContourEffect)
  public:
    // An alpha below 1 lets the picture show through the background (or the edges).
    Color background{0, 0, 0, 1};
    Color foreground{1, 1, 1, 1};
    float lowerThreshold = 0.1f;
    float upperThreshold = 0.2f;
    // How much depth jumps count (relative to distance) against surface direction changes.
    float depthSensitivity = 1.0f;
    float normalSensitivity = 1.0f;

    // Keeps upperThreshold >= lowerThreshold (as the editing tools do).
    void validate();
    void updateMaterial(EffectMaterial& material) override;
    void reportFields(FieldWriter& out) const override;

  protected:
    EffectShaderHandle createShader() const override;
};

}  // namespace vl
