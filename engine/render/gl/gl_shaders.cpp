#include "engine/render/gl/gl_shaders.h"

namespace vl::gl::shaders {

// Lit surfaces: sun with a shadow lookup, hemisphere ambient, world grid, fog. Compiled in
// variants (the backend puts "#define GRID", "UNLIT", "SHADOWS", "FOG", "FLAT", "TWO_SIDED"
// after the version line) so that no pixel pays for what its material does not use. On a
// CPU rasteriser every interpolated value costs time per pixel, so each variant passes only
// what it needs: a flat mesh's normal comes from one vertex, its grid coordinates are
// worked out per vertex, and so is the fog's (unclamped) amount.
const char* const kLitVs = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
// The depth and mask passes compute the same position: all must give the very same depth.
invariant gl_Position;
#if defined(FLAT) && !defined(TWO_SIDED)
// A flat face is lit the same all over: ambient and sunlight come from one vertex.
uniform vec3 uLightColor;
uniform vec3 uAmbient;
#ifndef SHADOWS
uniform vec3 uLightDir;
#endif
flat out vec3 vAmbient;
flat out vec3 vSun;
#define PER_FACE 1
#elif defined(FLAT)
flat out vec3 vNormal;
#else
out vec3 vNormal;
#endif
#ifdef GRID
uniform float uGridSpacing;
#ifdef FLAT
out vec2 vGrid;  // grid coordinates in the face's plane
#else
out vec3 vGrid;  // world position over the spacing; the plane is chosen per pixel
#endif
#endif
#ifdef SHADOWS
uniform mat4 uShadowViewProj;
uniform float uShadowNormalOffset;
uniform vec3 uLightDir;
out vec3 vShadow;
#endif
#ifdef FOG
uniform float uFogScale;  // fog = view depth x scale + bias, clamped per pixel
uniform float uFogBias;
out float vFog;
#endif
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    mat3 m = mat3(aModel);
    // Inverse-transpose of a scaled rotation: divide by the squared axis scales.
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vec3 n = normalize(m * (aNormal / max(s2, vec3(1e-12))));
#ifdef PER_FACE
    vAmbient = uAmbient * (0.75 + 0.25 * n.y);
    vSun = uLightColor * max(dot(n, -uLightDir), 0.0);
#else
    vNormal = n;
#endif
#ifdef GRID
    vec3 g = world.xyz / uGridSpacing;
#ifdef FLAT
    vec3 an = abs(n);
    vGrid = (an.y >= an.x && an.y >= an.z) ? g.xz : (an.x >= an.z ? g.zy : g.xy);
#else
    vGrid = g;
#endif
#endif
#ifdef SHADOWS
    // Normal offset: the shadow lookup moves off the surface, more where the light grazes.
    float grazing = 1.0 - abs(dot(n, uLightDir));
    vec4 s = uShadowViewProj * vec4(world.xyz + n * uShadowNormalOffset * (0.5 + grazing), 1.0);
    vShadow = s.xyz * 0.5 + 0.5;  // orthographic: w is 1
#endif
    gl_Position = uViewProj * world;
#ifdef FOG
    // w is the distance along the view axis, which is linear over a triangle in space: the
    // perspective-correct interpolation gives each pixel its exact value, no division there.
    vFog = uFogScale * gl_Position.w + uFogBias;
#endif
}
)";

// Colour written to a plain 8-bit target: the sRGB encode the GPU applies when drawing into
// an sRGB picture, done by the shader. The curve's power part is a polynomial in the fourth
// root (two square roots): within 0.00004 of the exact curve, a hundredth of a byte, where
// pow (a logarithm and an exponential per channel) costs a CPU rasteriser far more per pixel.
#define VL_GLSL_ENCODE_SRGB                                                                  \
    "vec3 encodeSrgb(vec3 c) {\n"                                                            \
    "    c = clamp(c, 0.0, 1.0);\n"                                                          \
    "    vec3 q = sqrt(sqrt(c));\n"                                                          \
    "    vec3 p = (((0.07961751 * q - 0.33120020) * q + 1.11889976) * q + 0.19749395) * q\n" \
    "             - 0.06477743;\n"                                                           \
    "    return mix(c * 12.92, p, step(vec3(0.0031308), c));\n"                              \
    "}\n"

const char* const kLitFs = R"(
#if defined(FLAT) && !defined(TWO_SIDED)
flat in vec3 vAmbient;
flat in vec3 vSun;
#define PER_FACE 1
#elif defined(FLAT)
flat in vec3 vNormal;
#else
in vec3 vNormal;
#endif
out vec4 fragColor;
uniform vec4 uBaseColor;
uniform vec3 uEmissive;
#ifdef ENCODE_SRGB
)" VL_GLSL_ENCODE_SRGB R"(
#endif
#ifndef PER_FACE
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
#endif

#ifdef GRID
#ifdef FLAT
in vec2 vGrid;
#else
in vec3 vGrid;
#endif
uniform vec3 uGridColor;
uniform float uGridMajor;
// Anti-aliased grid lines of unit spacing in coord, invW being 1 / fwidth(coord) and wMax
// its larger component; lines closer than a few pixels apart fade out instead of turning to
// noise. The caller shares the reciprocal between the minor and the major lines (a division
// per pixel is slow on a CPU rasteriser).
float gridLine(vec2 coord, vec2 invW, float wMax) {
    vec2 g = abs(fract(coord - 0.5) - 0.5) * invW;
    float line = 1.0 - min(min(g.x, g.y), 1.0);
    return line * clamp(1.5 - 4.0 * wMax, 0.0, 1.0);
}
#endif

#ifdef SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
float shadowFactor() {
    // One lookup (with soft shadows the sampler's filter compares four texels: 2 x 2 PCF);
    // outside the map the border reads as lit.
    float s = texture(uShadowMap, vShadow);
    // Fades out before the edge of the map (which is centred near the camera).
    vec2 e = abs(vShadow.xy * 2.0 - 1.0);
    float fade = clamp(max(e.x, e.y) * 5.0 - 3.75, 0.0, 1.0);
    return mix(mix(1.0, s, uShadowStrength), 1.0, fade);
}
#endif

#ifdef FOG
uniform vec3 uFogColor;
in float vFog;
#endif

void main() {
#ifdef TWO_SIDED
    vec3 n = gl_FrontFacing ? vNormal : -vNormal;
#elif !defined(PER_FACE)
    // Unit length at the vertices; between them a little short on round shapes, which a
    // per-pixel normalize (slow on CPU GL) would fix for a barely visible difference.
    vec3 n = vNormal;
#endif
    vec3 base = uBaseColor.rgb;
#ifdef GRID
#ifdef FLAT
    vec2 c = vGrid;
#else
    vec3 an = abs(n);
    vec2 c = (an.y >= an.x && an.y >= an.z) ? vGrid.xz : (an.x >= an.z ? vGrid.zy : vGrid.xy);
#endif
    vec2 w = max(fwidth(c), vec2(1e-5));
    vec2 invW = 1.0 / w;
    float wMax = max(w.x, w.y);
    float invMajor = 1.0 / uGridMajor;
    float minor = gridLine(c, invW, wMax);
    float major = gridLine(c * invMajor, invW * uGridMajor, wMax * invMajor);
    base = mix(base, uGridColor, max(minor * 0.5, major * 0.9));
#endif
#ifdef UNLIT
    vec3 color = base + uEmissive;
#else
#ifdef PER_FACE
    vec3 ambient = vAmbient;
    vec3 sun = vSun;
#else
    vec3 ambient = uAmbient * (0.75 + 0.25 * n.y);
    vec3 sun = uLightColor * max(dot(n, -uLightDir), 0.0);
#endif
#ifdef SHADOWS
    float shadow = shadowFactor();
#else
    float shadow = 1.0;
#endif
    vec3 color = base * (ambient + sun * shadow) + uEmissive;
#ifdef FOG
    float f = clamp(vFog, 0.0, 1.0);
    color = mix(color, uFogColor, f);
#endif
#endif
#ifdef ENCODE_SRGB
    color = encodeSrgb(color);
#endif
    fragColor = vec4(color, uBaseColor.a);
}
)";

// Depth only (shadow map) and flat value (outline mask), instanced like the lit pass.
const char* const kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
invariant gl_Position;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    gl_Position = uViewProj * world;
}
)";

const char* const kDepthFs = R"(#version 330 core
void main() {}
)";

const char* const kMaskFs = R"(#version 330 core
out vec4 fragColor;
uniform float uValue;
void main() { fragColor = vec4(uValue); }
)";

// One triangle over the whole target.
const char* const kFullscreenVs = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The sky: a grid over the screen at the far plane whose vertices take the gradient's
// colour for their view direction; the pixels only interpolate (cheap on CPU GL). The sun
// is a separate small quad around its direction with a disc and a halo.
// The sky's colour for a view direction (top, horizon and below-horizon gradient).
#define VL_GLSL_SKY_GRADIENT                                                                      \
    "uniform vec3 uSkyTop;\n"                                                                     \
    "uniform vec3 uSkyHorizon;\n"                                                                 \
    "uniform vec3 uSkyBottom;\n"                                                                  \
    "vec3 skyGradient(vec3 dir) {\n"                                                              \
    "    float y = dir.y;\n"                                                                      \
    "    float up = 1.0 - (1.0 - max(y, 0.0)) * (1.0 - max(y, 0.0));\n"                           \
    "    float down = clamp(-y * 3.0, 0.0, 1.0);\n"                                               \
    "    return y >= 0.0 ? mix(uSkyHorizon, uSkyTop, up) : mix(uSkyHorizon, uSkyBottom, down);\n" \
    "}\n"

const char* const kSkyVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;  // NDC
out vec3 vColor;
uniform vec3 uForward;
uniform vec3 uRight;  // camera right x tan(half horizontal field of view)
uniform vec3 uUp;     // camera up x tan(half vertical field of view)
uniform int uEncodeSrgb;  // writing to a plain target: encode here, once per vertex
)" VL_GLSL_ENCODE_SRGB VL_GLSL_SKY_GRADIENT R"(
void main() {
    vColor = skyGradient(normalize(uForward + uRight * aPos.x + uUp * aPos.y));
    if (uEncodeSrgb != 0) vColor = encodeSrgb(vColor);
    gl_Position = vec4(aPos, 1.0, 1.0);
}
)";

const char* const kSkyFs = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

const char* const kSunVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;  // -1..1 over the sun's quad
out vec2 vPos;
out vec3 vDir;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform vec3 uSunDir;
uniform vec3 uSunRight;
uniform vec3 uSunUp;
uniform float uExtent;  // tangent of the quad's half angle
void main() {
    vPos = aPos * uExtent;
    vec3 dir = uSunDir + (uSunRight * aPos.x + uSunUp * aPos.y) * uExtent;
    vDir = dir;
    vec4 p = uViewProj * vec4(uCameraPos + dir, 1.0);
    gl_Position = p.xyww;  // on the far plane
}
)";

// Added onto the sky; or, writing to a plain target (no blending in linear light), the sky
// under it and the sun together, encoded.
const char* const kSunFs = R"(#version 330 core
in vec2 vPos;
in vec3 vDir;
out vec4 fragColor;
uniform vec3 uSunColor;
uniform float uDiscTan2;  // squared tangent of the disc's radius
uniform int uEncodeSrgb;
)" VL_GLSL_ENCODE_SRGB VL_GLSL_SKY_GRADIENT R"(
void main() {
    float r2 = dot(vPos, vPos);
    // cos^256 of the angle off the sun, from its tangent: (1 + t^2)^-128.
    float h = 1.0 / (1.0 + r2);
    h *= h;
    h *= h;
    h *= h;
    h *= h;
    h *= h;
    h *= h;
    h *= h;
    vec3 c = uSunColor * ((r2 < uDiscTan2 ? 6.0 : 0.0) + h * 0.6);
    fragColor = vec4(uEncodeSrgb != 0 ? encodeSrgb(skyGradient(normalize(vDir)) + c) : c, 1.0);
}
)";

// Camera-facing particle quads, instanced: corner per vertex, particle per instance.
const char* const kParticleVs = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPosSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 p = aPosSize.xyz + (uCamRight * aCorner.x + uCamUp * aCorner.y) * (aPosSize.w * 0.5);
    vCorner = aCorner;
    vColor = aColor;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* const kParticleFs = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
uniform int uAdditive;
uniform int uEncodeSrgb;
)" VL_GLSL_ENCODE_SRGB R"(
void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    float a = vColor.a * (1.0 - r2) * (1.0 - r2);
    vec4 c = uAdditive != 0 ? vec4(vColor.rgb * a, 1.0) : vec4(vColor.rgb, a);
    fragColor = uEncodeSrgb != 0 ? vec4(encodeSrgb(c.rgb), c.a) : c;
}
)";

const char* const kRibbonVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vUv;
void main() {
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kRibbonFs = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
out vec4 fragColor;
uniform int uAdditive;
uniform int uEncodeSrgb;
)" VL_GLSL_ENCODE_SRGB R"(
void main() {
    float across = abs(vUv.y * 2.0 - 1.0);
    float a = vColor.a * (1.0 - across * across * across * across);
    vec4 c = uAdditive != 0 ? vec4(vColor.rgb * a, 1.0) : vec4(vColor.rgb, a);
    fragColor = uEncodeSrgb != 0 ? vec4(encodeSrgb(c.rgb), c.a) : c;
}
)";

// Speed-line streaks: plain coloured triangles in NDC.
const char* const kScreenVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

const char* const kScreenFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
uniform int uEncodeSrgb;
)" VL_GLSL_ENCODE_SRGB R"(
void main() {
    vec3 c = vColor.rgb * vColor.a;
    fragColor = vec4(uEncodeSrgb != 0 ? encodeSrgb(c) : c, 1.0);
}
)";

// Flare sprites: hidden when the depth buffer at the source is nearer than the source.
const char* const kFlareVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aSource;
uniform sampler2D uDepth;
uniform vec2 uTexel;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec2 uv = aSource.xy * 0.5 + 0.5;
    float src = aSource.z * 0.5 + 0.5;
    float seen = 0.0;
    for (int i = 0; i < 5; ++i) {
        vec2 o = vec2(i == 1 ? 2.0 : (i == 2 ? -2.0 : 0.0), i == 3 ? 2.0 : (i == 4 ? -2.0 : 0.0));
        seen += src <= textureLod(uDepth, uv + o * uTexel, 0.0).r + 1e-5 ? 0.2 : 0.0;
    }
    vCorner = aCorner;
    vColor = aColor * seen;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

const char* const kFlareFs = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r2 = dot(vCorner, vCorner);
    float glow = exp(-r2 * 5.0) * (1.0 - smoothstep(0.8, 1.0, r2));
    fragColor = vec4(vColor.rgb * glow, 1.0);
}
)";

// Outline: pixels outside the mask next to a masked pixel take its palette colour.
const char* const kOutlineFs = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uMask;
uniform vec2 uTexel;
uniform float uWidth;
uniform vec4 uPalette[8];
void main() {
    if (texture(uMask, vUv).r > 0.0) discard;
    float found = 0.0;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 0.7853982;
        vec2 d = vec2(cos(a), sin(a)) * uTexel;
        found = max(found, texture(uMask, vUv + d * uWidth).r);
        found = max(found, texture(uMask, vUv + d * (uWidth * 0.5)).r);
    }
    if (found <= 0.0) discard;
    int index = clamp(int(found * 255.0 + 0.5) - 1, 0, 7);
    fragColor = uPalette[index];
}
)";

// Bloom: a thresholded half-size copy, a chain of smaller copies, then back up adding.
const char* const kBloomPrefilterFs = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uSource;
uniform float uThreshold;
void main() {
    // At the corner shared by four source pixels one filtered read averages them.
    vec3 c = min(texture(uSource, vUv).rgb, vec3(64.0));
    float bright = max(c.r, max(c.g, c.b));
    float knee = 0.5 * uThreshold;
    float soft = clamp(bright - uThreshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 1e-4);
    float contribution = max(soft, bright - uThreshold) / max(bright, 1e-4);
    fragColor = vec4(c * contribution, 1.0);
}
)";

const char* const kBloomDownFs = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uSource;
uniform vec2 uTexel;
void main() {
    vec3 c = texture(uSource, vUv).rgb * 4.0;
    c += texture(uSource, vUv + vec2(-1.0, -1.0) * uTexel).rgb;
    c += texture(uSource, vUv + vec2(1.0, -1.0) * uTexel).rgb;
    c += texture(uSource, vUv + vec2(-1.0, 1.0) * uTexel).rgb;
    c += texture(uSource, vUv + vec2(1.0, 1.0) * uTexel).rgb;
    fragColor = vec4(c * 0.125, 1.0);
}
)";

const char* const kBloomUpFs = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uSource;
uniform vec2 uTexel;
void main() {
    vec3 c = texture(uSource, vUv + vec2(-1.0, -1.0) * uTexel).rgb;
    c += texture(uSource, vUv + vec2(1.0, -1.0) * uTexel).rgb;
    c += texture(uSource, vUv + vec2(-1.0, 1.0) * uTexel).rgb;
    c += texture(uSource, vUv + vec2(1.0, 1.0) * uTexel).rgb;
    fragColor = vec4(c * 0.25, 1.0);
}
)";

// The output: bloom and ACES-like tone mapping when post-processing is on, else clamped.
// The 8-bit sRGB target encodes the linear result.
// The interface's 2D triangles: drawable pixels to clip space; text and strokes take the
// colour's alpha times the atlas coverage, solid fills the colour alone (on a CPU rasteriser
// a texture lookup costs about as much as the rest of such a pixel).
const char* const kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScale;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos * uScale + vec2(-1.0, 1.0), 0.0, 1.0);
}
)";

const char* const kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
}
)";

const char* const kUiSolidFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

const char* const kCompositeFs = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uSource;
uniform sampler2D uBloom;
uniform int uPost;
uniform int uBloomOn;
uniform int uToneMap;
uniform float uExposure;
uniform float uBloomIntensity;
vec3 aces(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
void main() {
    vec3 c = texture(uSource, vUv).rgb;
    if (uPost != 0) {
        if (uBloomOn != 0) c += texture(uBloom, vUv).rgb * uBloomIntensity;
        c *= uExposure;
        if (uToneMap != 0) c = aces(c);
    }
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

const char* const kEffectPrelude = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uSource;
uniform sampler2D uDepth;
uniform vec2 uTexelSize;
uniform float uNear;
uniform float uFar;
uniform float uTime;
// Distance along the view axis in metres of the depth buffer value at uv.
float linearDepth(vec2 uv) {
    float d = texture(uDepth, uv).r * 2.0 - 1.0;
    return 2.0 * uNear * uFar / (uFar + uNear - d * (uFar - uNear));
}
)";

namespace {

// Edges by depth discontinuity (silhouettes: depth jumps relative to distance) and by
// surface direction (creases: the second difference of 1/depth, which is zero across any
// flat surface because 1/depth is linear over the screen on a plane).
const char* const kEdgeContour = R"(
uniform vec4 backgroundColor;
uniform vec4 foregroundColor;
uniform float lowerThreshold;
uniform float upperThreshold;
uniform float depthSensitivity;
uniform float normalSensitivity;
void main() {
    vec2 t = uTexelSize;
    float d0 = linearDepth(vUv);
    float d1 = linearDepth(vUv + vec2(t.x, t.y));
    float d2 = linearDepth(vUv - vec2(t.x, t.y));
    float d3 = linearDepth(vUv + vec2(t.x, -t.y));
    float d4 = linearDepth(vUv - vec2(t.x, -t.y));
    float silhouette = (abs(d1 - d2) + abs(d3 - d4)) / d0;
    float w0 = 1.0 / d0;
    float crease = (abs(1.0 / d1 + 1.0 / d2 - 2.0 * w0) + abs(1.0 / d3 + 1.0 / d4 - 2.0 * w0)) / w0;
    float edge = max(silhouette * depthSensitivity, crease * normalSensitivity * 20.0);
    float e = smoothstep(lowerThreshold, max(upperThreshold, lowerThreshold + 1e-4), edge);
    vec3 src = texture(uSource, vUv).rgb;
    vec3 bg = mix(src, backgroundColor.rgb, backgroundColor.a);
    fragColor = vec4(mix(bg, foregroundColor.rgb, e * foregroundColor.a), 1.0);
}
)";

}  // namespace

std::string_view builtinEffectSource(std::string_view name) {
    if (name == "edge_contour") return kEdgeContour;
    return {};
}

}  // namespace vl::gl::shaders
