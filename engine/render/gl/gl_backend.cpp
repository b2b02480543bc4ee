// The OpenGL 3.3 core backend: draws a RenderFrame in these passes.
//   shadow map   depth of the shadow casters seen from the sun (instanced, one pass)
//   scene        opaque batches (instanced), the sky where nothing was drawn, blended
//                objects far to near, particles and ribbons, into an HDR target
//   effects      each image effect reads the picture and depth and writes the other target
//   outline      a mask of the outlined objects, then their palette colour around it
//   overlays     lens flares (hidden when their source is behind geometry), speed lines
//   output       bloom and tone mapping into an 8-bit sRGB picture (what readPixels
//                returns), then copied (scaled) to the window
// With post-processing off and no image effects the scene is drawn straight into the 8-bit
// sRGB picture (the GPU encodes and blends in linear light): on a CPU rasteriser every
// full-screen pass costs milliseconds, so the plain path has none. When, besides, the render
// size is the window's (and no outline or flare needs the render-size depth), the scene goes
// straight into the output and there is no copy at the end: with the shaders encoding sRGB
// when nothing is blended, else (blended objects, particles, ribbons, speed lines) with the
// GPU encoding and blending as for the picture, which needs an sRGB output (the offscreen
// one is; a window's is when its framebuffer is sRGB-capable).
#include "engine/render/gl/gl_backend.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/render/gl/gl_shaders.h"
#include "engine/render/gl/gl_util.h"
#include "engine/render/image_effect.h"

namespace vl {

namespace {

using gl::Framebuffer;
using gl::Program;
using gl::Texture;

constexpr int kBloomLevels = 4;
constexpr int kLitGrid = 1, kLitUnlit = 2, kLitShadows = 4, kLitFog = 8, kLitFlat = 16,
              kLitTwoSided = 32, kLitEncode = 64;
constexpr int kLitVariants = 128;

struct GpuMesh {
    std::weak_ptr<const Mesh> mesh;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    std::uint64_t lastUsed = 0;
};

struct EffectProgram {
    EffectShaderHandle shader;  // keeps the key alive
    std::unique_ptr<Program> program;
    bool failed = false;
};

// A streaming vertex buffer that grows as needed and is refilled each frame.
struct StreamBuffer {
    GLuint id = 0;
    std::size_t capacity = 0;
    void upload(const void* data, std::size_t bytes) {
        if (!id) glGenBuffers(1, &id);
        glBindBuffer(GL_ARRAY_BUFFER, id);
        if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
        // Fresh storage each time, so the driver need not wait for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
    void destroy() {
        if (id) glDeleteBuffers(1, &id);
        id = 0;
        capacity = 0;
    }
};

// A rectangle of window pixels, x1 and y1 past its last column and row.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Replaces rectangles that overlap or touch by their common bounds until none do.
void mergeOverlapping(std::vector<PixelRect>& rects) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = rects.size(); j-- > i + 1;) {
                PixelRect& a = rects[i];
                const PixelRect& b = rects[j];
                if (b.x0 > a.x1 || a.x0 > b.x1 || b.y0 > a.y1 || a.y0 > b.y1) continue;
                a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                     std::max(a.y1, b.y1)};
                rects[j] = rects.back();
                rects.pop_back();
                merged = true;
            }
    }
}

const void* offsetPtr(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

class GlBackend final : public RenderBackend {
  public:
    explicit GlBackend(GlLoaderInfo info) : info_(std::move(info)) {}
    ~GlBackend() override;

    bool init(std::string* error);
    std::string_view name() const override { return "OpenGL 3.3"; }
    void drawFrame(const RenderFrame& frame, FrameStats& stats) override;
    bool readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) override;
    void present() override {
        if (info_.swapBuffers) info_.swapBuffers();
    }

  private:
    bool ensureTargets(int rw, int rh, int ww, int wh);
    bool ensureShadowMaps(int size, bool soft);
    GLuint outputFramebuffer() const {
        return info_.offscreen ? outputFbo_.id : info_.outputFramebuffer;
    }
    GpuMesh* gpuMesh(const MeshHandle& mesh);
    void bindInstances(GLuint buffer, std::uint32_t firstInstance);
    // Instances come from this frame's buffer, or from another one (the shadow snapshot).
    void drawBatch(const DrawBatch& b, FrameStats& stats, GLuint instances = 0);
    void fullscreen(FrameStats& stats);

    void shadowPass(const RenderFrame& f, FrameStats& stats);
    void scenePass(const RenderFrame& f, FrameStats& stats);
    // Lit shader variants: bits of kLitGrid, kLitUnlit, kLitShadows, kLitFog, kLitFlat,
    // kLitTwoSided, kLitEncode; each is compiled on first use.
    Program* litProgram(int variant, std::string* error);
    int litVariant(const RenderFrame& f, const DrawBatch& b) const;
    // Makes the variant current with this frame's uniforms; null when it cannot be built.
    Program* useLit(int variant, const RenderFrame& f);
    void setLitFrameUniforms(Program& p, const RenderFrame& f);
    void setMaterialUniforms(Program& p, const Material& m);
    // Draws batches with the lit variants, switching program and material as needed.
    void drawLit(const RenderFrame& f, const std::vector<DrawBatch>& batches, bool blended,
                 FrameStats& stats);
    void particlePass(const RenderFrame& f, FrameStats& stats);
    void ribbonPass(const RenderFrame& f, FrameStats& stats);
    void effectsPass(const RenderFrame& f, FrameStats& stats);
    void outlinePass(const RenderFrame& f, FrameStats& stats);
    void overlayPass(const RenderFrame& f, FrameStats& stats);
    void outputPass(const RenderFrame& f, FrameStats& stats);
    EffectProgram* effectProgram(const EffectShaderHandle& shader);
    void purgeMeshes();
    void checkErrors(const char* where);

    GlLoaderInfo info_;
    std::uint64_t frameNumber_ = 0;
    bool hasFrame_ = false;
    int errorReports_ = 0;

    Program depth_, mask_, sky_, sun_, particle_, ribbon_, screen_, flare_, outline_;
    Program bloomPrefilter_, bloomDown_, bloomUp_, composite_;

    GLuint emptyVao_ = 0;  // fullscreen triangles take their corners from gl_VertexID
    GLuint particleVao_ = 0, quadVbo_ = 0;
    GLuint ribbonVao_ = 0, screenVao_ = 0, flareVao_ = 0;
    GLuint skyVao_ = 0, skyVbo_ = 0, skyIbo_ = 0, sunVao_ = 0;
    GLsizei skyIndexCount_ = 0;
    StreamBuffer instanceBuffer_, particleBuffer_, ribbonBuffer_, screenBuffer_, flareBuffer_;
    std::vector<float> screenScratch_, flareScratch_;

    std::array<std::unique_ptr<Program>, kLitVariants> lit_;
    std::array<std::uint64_t, kLitVariants> litFrame_{};  // frame whose uniforms it holds
    std::array<bool, kLitVariants> litFailed_{};

    std::unordered_map<std::uint64_t, GpuMesh> meshes_;
    std::unordered_map<const EffectShader*, EffectProgram> effects_;

    // Render-size targets: two HDR pictures (for effects that read one and write the other),
    // depth, the outline mask and the 8-bit sRGB picture, each with or without depth.
    int rw_ = 0, rh_ = 0;
    Texture color_[2], depthTex_, maskTex_, finalTex_;
    Framebuffer sceneFbo_, colorFbo_[2], maskFbo_, finalSceneFbo_, finalFbo_;
    Texture bloomTex_[kBloomLevels];
    Framebuffer bloomFbo_[kBloomLevels];
    // Window-size offscreen output.
    int ww_ = 0, wh_ = 0;
    Texture outputTex_, outputDepth_;
    Framebuffer outputFbo_, outputSceneFbo_;
    bool windowHasDepth_ = false;  // the window's framebuffer can take the scene itself
    bool windowEncodes_ = false;   // and encodes sRGB (so blended frames can go there too)
    // Shadow maps. Two of the still casters: the one in use, kept while staticShadowKey
    // stays the same, and the next one, drawn over a few frames when the key changes (so
    // a redraw does not stall one frame); and, when moving casters are near, a copy of the
    // one in use with those drawn in as well.
    struct StaticShadow {
        Texture tex;
        Framebuffer fbo;
        std::uint64_t key = 0;
        Mat4 viewProjection;
        bool valid = false;
    };
    int shadowSize_ = 0;
    bool softShadows_ = false;
    StaticShadow static_[2];
    int staticInUse_ = 0;
    // The next map's drawing: a copy of the casters taken when it started (batches and
    // their instances), and how far through them it got.
    bool building_ = false;
    std::vector<DrawBatch> buildBatches_;
    std::vector<PixelRect> outlineRects_;  // scratch of the outline pass
    GLuint buildInstances_ = 0;
    std::size_t buildInstancesCapacity_ = 0;
    std::size_t buildBatch_ = 0;
    std::uint32_t buildInstance_ = 0;
    Texture shadowTex_;
    Framebuffer shadowFbo_;
    // The still casters' map is copied into shadowTex_ before the moving ones are drawn over
    // it; only where they are now or were last frame (in texels) once it holds that map.
    std::uint64_t staticVersion_ = 1;  // counts the still maps put in use
    std::uint64_t copiedVersion_ = 0;  // the one shadowTex_ was copied from
    PixelRect movingRect_;             // where last frame's moving casters were drawn
    GLuint shadowSampled_ = 0;  // the map the lit pass reads this frame
    Mat4 shadowMatrix_;         // and the light view it was drawn with

    int current_ = 0;      // which HDR target holds the picture
    bool direct_ = false;  // this frame draws straight into the sRGB picture
    // This frame draws straight into the output, so there is no copy at the end; and
    // whether the last frame did (readPixels reads there).
    bool toOutput_ = false, lastToOutput_ = false;
    // Into the output with the GPU encoding sRGB (a blended frame), not the shaders.
    bool outputByGpu_ = false;
    // The framebuffer that holds the picture so far (in the output: the one the scene was
    // drawn with, as a change of framebuffer makes llvmpipe wait for the queued drawing).
    GLuint pictureFbo() const {
        if (toOutput_) return info_.offscreen ? outputSceneFbo_.id : 0;
        return direct_ ? finalFbo_.id : colorFbo_[current_].id;
    }
    int encodeFlag() const { return toOutput_ && !outputByGpu_ ? 1 : 0; }
};

// --- Set-up ---

bool GlBackend::init(std::string* error) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        *error = "no current GL context (make the window's GL 3.3 context current first)";
        return false;
    }
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        *error = std::string("OpenGL 3.3 core is needed, the context is ") + version;
        return false;
    }
    struct Build {
        Program* p;
        const char* name;
        const char* vs;
        const char* fs;
    };
    using namespace gl::shaders;
    const Build builds[] = {
        {&depth_, "depth", kDepthVs, kDepthFs},
        {&mask_, "mask", kDepthVs, kMaskFs},
        {&sky_, "sky", kSkyVs, kSkyFs},
        {&sun_, "sun", kSunVs, kSunFs},
        {&particle_, "particle", kParticleVs, kParticleFs},
        {&ribbon_, "ribbon", kRibbonVs, kRibbonFs},
        {&screen_, "screen", kScreenVs, kScreenFs},
        {&flare_, "flare", kFlareVs, kFlareFs},
        {&outline_, "outline", kFullscreenVs, kOutlineFs},
        {&bloomPrefilter_, "bloom prefilter", kFullscreenVs, kBloomPrefilterFs},
        {&bloomDown_, "bloom down", kFullscreenVs, kBloomDownFs},
        {&bloomUp_, "bloom up", kFullscreenVs, kBloomUpFs},
        {&composite_, "composite", kFullscreenVs, kCompositeFs},
    };
    for (const Build& b : builds)
        if (!b.p->build(b.name, b.vs, b.fs, error)) return false;
    // The plainest and the fullest lit variant now, so a broken shader shows at once.
    for (int v : {0, kLitVariants - 1})
        if (!litProgram(v, error)) return false;

    glGenVertexArrays(1, &emptyVao_);

    if (!info_.offscreen && info_.outputFramebuffer == 0) {
        GLint depthBits = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
        windowHasDepth_ = glGetError() == GL_NO_ERROR && depthBits >= 16;
        GLint encoding = GL_LINEAR;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT,
                                              GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
        windowEncodes_ = glGetError() == GL_NO_ERROR && encoding == GL_SRGB;
    }

    // Particles: a quad of corners per vertex, the particle per instance.
    const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &particleVao_);
    glBindVertexArray(particleVao_);
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, offsetPtr(0));
    particleBuffer_.upload(nullptr, 0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribDivisor(1, 1);
    glVertexAttribDivisor(2, 1);

    auto makeVao = [](GLuint& vao, StreamBuffer& buffer,
                      std::initializer_list<std::pair<int, int>> attribs) {
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        buffer.upload(nullptr, 0);
        int stride = 0;
        for (const auto& a : attribs) stride += a.second;
        int offset = 0;
        for (const auto& a : attribs) {
            glEnableVertexAttribArray(static_cast<GLuint>(a.first));
            glVertexAttribPointer(static_cast<GLuint>(a.first), a.second, GL_FLOAT, GL_FALSE,
                                  stride * 4, offsetPtr(static_cast<std::size_t>(offset) * 4));
            offset += a.second;
        }
    };
    static_assert(sizeof(RibbonVertex) == 9 * sizeof(float), "RibbonVertex layout");
    makeVao(ribbonVao_, ribbonBuffer_, {{0, 3}, {1, 4}, {2, 2}});
    makeVao(screenVao_, screenBuffer_, {{0, 2}, {1, 4}});
    makeVao(flareVao_, flareBuffer_, {{0, 2}, {1, 2}, {2, 4}, {3, 3}});
    // The sky grid over the screen (NDC) and the sun's quad.
    {
        constexpr int kCols = 16, kRows = 12;
        std::vector<float> grid;
        std::vector<std::uint16_t> idx;
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kCols; ++c)
                grid.insert(grid.end(), {-1.0f + 2.0f * c / kCols, -1.0f + 2.0f * r / kRows});
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                std::uint16_t a = static_cast<std::uint16_t>(r * (kCols + 1) + c);
                std::uint16_t b = static_cast<std::uint16_t>(a + kCols + 1);
                idx.insert(idx.end(), {a, static_cast<std::uint16_t>(a + 1), b,
                                       static_cast<std::uint16_t>(a + 1),
                                       static_cast<std::uint16_t>(b + 1), b});
            }
        glGenVertexArrays(1, &skyVao_);
        glBindVertexArray(skyVao_);
        glGenBuffers(1, &skyVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * 4), grid.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, offsetPtr(0));
        glGenBuffers(1, &skyIbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                     GL_STATIC_DRAW);
        skyIndexCount_ = static_cast<GLsizei>(idx.size());
        // The sun is a quad of the same corners as a particle.
        glGenVertexArrays(1, &sunVao_);
        glBindVertexArray(sunVao_);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, offsetPtr(0));
    }
    glBindVertexArray(0);
    glGenBuffers(1, &instanceBuffer_.id);

    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "GL error 0x%04X while setting up", e);
        *error = text;
        return false;
    }
    return true;
}

GlBackend::~GlBackend() {
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    GLuint vaos[] = {emptyVao_, particleVao_, ribbonVao_, screenVao_, flareVao_, skyVao_, sunVao_};
    glDeleteVertexArrays(7, vaos);
    GLuint buffers[] = {quadVbo_, skyVbo_, skyIbo_};
    glDeleteBuffers(3, buffers);
    instanceBuffer_.destroy();
    if (buildInstances_) glDeleteBuffers(1, &buildInstances_);
    particleBuffer_.destroy();
    ribbonBuffer_.destroy();
    screenBuffer_.destroy();
    flareBuffer_.destroy();
}

bool GlBackend::ensureTargets(int rw, int rh, int ww, int wh) {
    std::string error;
    if (rw != rw_ || rh != rh_) {
        rw_ = rw;
        rh_ = rh;
        for (Texture& t : color_) t.create(GL_RGBA16F, rw, rh, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
        depthTex_.create(GL_DEPTH_COMPONENT24, rw, rh, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                         GL_NEAREST);
        maskTex_.create(GL_R8, rw, rh, GL_RED, GL_UNSIGNED_BYTE, GL_NEAREST);
        finalTex_.create(GL_SRGB8_ALPHA8, rw, rh, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
        bool ok = sceneFbo_.create(color_[0].id, depthTex_.id, &error) &&
                  colorFbo_[0].create(color_[0].id, 0, &error) &&
                  colorFbo_[1].create(color_[1].id, 0, &error) &&
                  maskFbo_.create(maskTex_.id, depthTex_.id, &error) &&
                  finalSceneFbo_.create(finalTex_.id, depthTex_.id, &error) &&
                  finalFbo_.create(finalTex_.id, 0, &error);
        int bw = rw, bh = rh;
        for (int i = 0; ok && i < kBloomLevels; ++i) {
            bw = std::max(1, bw / 2);
            bh = std::max(1, bh / 2);
            bloomTex_[i].create(GL_RGBA16F, bw, bh, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
            ok = bloomFbo_[i].create(bloomTex_[i].id, 0, &error);
        }
        if (!ok) {
            log::error("GL backend: render targets of " + std::to_string(rw) + " x " +
                       std::to_string(rh) + ": " + error);
            rw_ = rh_ = 0;
            return false;
        }
    }
    if (info_.offscreen && (ww != ww_ || wh != wh_)) {
        ww_ = ww;
        wh_ = wh;
        // sRGB, so that blended frames can be drawn into it as into the picture; frames the
        // shaders encode (and the interface) write their bytes as they are.
        outputTex_.create(GL_SRGB8_ALPHA8, ww, wh, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
        outputDepth_.create(GL_DEPTH_COMPONENT24, ww, wh, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                            GL_NEAREST);
        if (!outputFbo_.create(outputTex_.id, 0, &error) ||
            !outputSceneFbo_.create(outputTex_.id, outputDepth_.id, &error)) {
            log::error("GL backend: offscreen output: " + error);
            ww_ = wh_ = 0;
            return false;
        }
    }
    return true;
}

bool GlBackend::ensureShadowMaps(int size, bool soft) {
    if (size == shadowSize_ && soft == softShadows_) return shadowFbo_.id != 0;
    shadowSize_ = size;
    softShadows_ = soft;
    static_[0].valid = static_[1].valid = false;
    ++staticVersion_;
    building_ = false;
    buildBatches_.resize(0);
    std::string error;
    for (auto [tex, fbo] :
         {std::pair{&static_[0].tex, &static_[0].fbo}, std::pair{&static_[1].tex, &static_[1].fbo},
          std::pair{&shadowTex_, &shadowFbo_}}) {
        tex->create(GL_DEPTH_COMPONENT16, size, size, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                    soft ? GL_LINEAR : GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, tex->id);
        // Outside the map everything is lit: the border compares as the far plane.
        const float border[4] = {1, 1, 1, 1};
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        if (!fbo->create(0, tex->id, &error)) {
            log::error("GL backend: shadow map of " + std::to_string(size) + ": " + error);
            shadowFbo_.destroy();
            return false;
        }
    }
    return true;
}

// --- Meshes and instances ---

GpuMesh* GlBackend::gpuMesh(const MeshHandle& mesh) {
    auto it = meshes_.find(mesh->id());
    if (it != meshes_.end()) {
        it->second.lastUsed = frameNumber_;
        return &it->second;
    }
    if (std::string why = mesh->validate(); !why.empty()) {
        // Remembered as an empty entry so the message is written once.
        log::error("GL backend: not drawing " + why);
        GpuMesh& bad = meshes_[mesh->id()];
        bad.mesh = mesh;
        bad.lastUsed = frameNumber_;
        return &bad;
    }
    GpuMesh m;
    m.mesh = mesh;
    m.lastUsed = frameNumber_;
    std::vector<float> interleaved;
    interleaved.reserve(mesh->vertexCount() * 8);
    for (std::size_t i = 0; i < mesh->vertexCount(); ++i) {
        const Vec3& p = mesh->positions[i];
        const Vec3& n = mesh->normals[i];
        const Vec2& uv = mesh->uvs[i];
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * 4),
                 interleaved.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, offsetPtr(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, offsetPtr(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, offsetPtr(24));
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * 4),
                 mesh->indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<GLsizei>(mesh->indices.size());
    for (GLuint a = 3; a < 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    return &(meshes_[mesh->id()] = m);
}

void GlBackend::bindInstances(GLuint buffer, std::uint32_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const std::size_t base = static_cast<std::size_t>(firstInstance) * sizeof(InstanceData);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              offsetPtr(base + c * 16));
}

void GlBackend::drawBatch(const DrawBatch& b, FrameStats& stats, GLuint instances) {
    GpuMesh* m = gpuMesh(b.mesh);
    if (!m->vao || b.instanceCount == 0) return;
    glBindVertexArray(m->vao);
    bindInstances(instances ? instances : instanceBuffer_.id, b.firstInstance);
    glDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(b.instanceCount));
    ++stats.drawCalls;
    stats.triangles += static_cast<std::int64_t>(m->indexCount / 3) * b.instanceCount;
}

void GlBackend::fullscreen(FrameStats& stats) {
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    stats.triangles += 1;
}

void GlBackend::purgeMeshes() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        GpuMesh& m = it->second;
        if (m.mesh.expired() || frameNumber_ - m.lastUsed > 600) {
            if (m.vao) glDeleteVertexArrays(1, &m.vao);
            if (m.vbo) glDeleteBuffers(1, &m.vbo);
            if (m.ibo) glDeleteBuffers(1, &m.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = effects_.begin(); it != effects_.end();)
        it = it->second.shader.use_count() == 1 ? effects_.erase(it) : std::next(it);
}

void GlBackend::checkErrors(const char* where) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR || errorReports_ >= 10) return;
    ++errorReports_;
    char text[96];
    std::snprintf(text, sizeof text, "GL backend: error 0x%04X after %s", e, where);
    log::error(text);
    while (glGetError() != GL_NO_ERROR) {
    }
}

// --- The frame ---

void GlBackend::drawFrame(const RenderFrame& f, FrameStats& stats) {
    ++frameNumber_;
    const int rw = std::max(1, f.renderWidth), rh = std::max(1, f.renderHeight);
    const int ww = std::max(1, f.windowWidth), wh = std::max(1, f.windowHeight);
    if (!ensureTargets(rw, rh, ww, wh)) return;

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    toOutput_ = false;
    if (!f.camera.valid) {
        // No camera: a black picture.
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_FRAMEBUFFER, finalFbo_.id);
        glViewport(0, 0, rw, rh);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        direct_ = !f.post.enabled && f.imageEffects.empty();
        // The outline mask and the flares read the depth of the render-size target, and
        // blending into a plain target would mix encoded colours (not linear light).
        const bool blended = !f.transparent.empty() || !f.particles.empty() ||
                             !f.ribbonVertices.empty() || !f.streaks.empty();
        toOutput_ = direct_ && rw == ww && rh == wh && f.outlines.empty() && f.flares.empty() &&
                    (info_.offscreen || windowHasDepth_) &&
                    (!blended || info_.offscreen || windowEncodes_);
        outputByGpu_ = toOutput_ && blended;
        current_ = 0;
        if (!f.instances.empty())
            instanceBuffer_.upload(f.instances.data(), f.instances.size() * sizeof(InstanceData));
        // Each pass, timed when asked (waiting for the GPU before and after).
        auto pass = [&](int index, void (GlBackend::*fn)(const RenderFrame&, FrameStats&)) {
            if (!info_.timePasses) return (this->*fn)(f, stats);
            glFinish();
            const auto t0 = std::chrono::steady_clock::now();
            (this->*fn)(f, stats);
            glFinish();
            stats.passMs[static_cast<std::size_t>(index)] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
        };
        glDisable(GL_FRAMEBUFFER_SRGB);
        pass(0, &GlBackend::shadowPass);
        // Linear colours are encoded (and blended) by the GPU when drawing to the picture.
        if (direct_ && !encodeFlag()) glEnable(GL_FRAMEBUFFER_SRGB);
        pass(1, &GlBackend::scenePass);
        pass(2, &GlBackend::effectsPass);
        pass(3, &GlBackend::outlinePass);
        pass(4, &GlBackend::overlayPass);
        pass(5, &GlBackend::outputPass);
    }

    // Copy the picture to the output, scaled when the render size is smaller. No sRGB
    // conversion on the way: the bytes are already what the screen should show.
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (!toOutput_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, finalFbo_.id);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFramebuffer());
        const bool same = rw == ww && rh == wh;
        glBlitFramebuffer(0, 0, rw, rh, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT,
                          same ? GL_NEAREST : GL_LINEAR);
        ++stats.drawCalls;
    }
    lastToOutput_ = toOutput_;
    toOutput_ = outputByGpu_ = false;

    // Leave a plain state for the interface drawn next, on the framebuffer the picture is
    // in. After a frame drawn straight into the offscreen output that is the output with
    // its depth (the same picture): llvmpipe waits for all queued drawing whenever the
    // framebuffer object changes, so a switch here would stall every frame mid-way.
    glBindFramebuffer(GL_FRAMEBUFFER,
                      lastToOutput_ && info_.offscreen ? outputSceneFbo_.id : outputFramebuffer());
    glViewport(0, 0, ww, wh);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    hasFrame_ = true;
    checkErrors("the frame");
    if (frameNumber_ % 300 == 0) purgeMeshes();
}

void GlBackend::shadowPass(const RenderFrame& f, FrameStats& stats) {
    shadowSampled_ = 0;
    if (!f.light.valid || !f.light.shadows ||
        !ensureShadowMaps(f.shadowMapSize, f.light.softShadows))
        return;
    // Faces towards the light only (half the work), pushed back by an offset (and looked up
    // with a normal offset) so that lit surfaces do not shadow themselves. Drawing the back
    // faces instead would leak light along the foot of every block.
    auto begin = [&](const Mat4& viewProjection) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        depth_.use();
        depth_.setMat4("uViewProj", viewProjection.m);
    };
    auto end = [] { glDisable(GL_POLYGON_OFFSET_FILL); };
    glViewport(0, 0, shadowSize_, shadowSize_);

    StaticShadow& inUse = static_[staticInUse_];
    StaticShadow& next = static_[1 - staticInUse_];
    if (!building_ && (!inUse.valid || inUse.key != f.light.staticShadowKey)) {
        // Start the next map from a copy of this frame's still casters, so that it can be
        // drawn over the next frames whatever they bring.
        building_ = true;
        buildBatch_ = 0;
        buildInstance_ = 0;
        next.valid = false;
        next.key = f.light.staticShadowKey;
        next.viewProjection = f.light.shadowViewProjection;
        buildBatches_.assign(f.shadowCasters.begin(), f.shadowCasters.end());
        if (!buildBatches_.empty()) {
            const std::uint32_t first = buildBatches_.front().firstInstance;
            const std::uint32_t last =
                buildBatches_.back().firstInstance + buildBatches_.back().instanceCount;
            const std::size_t bytes = static_cast<std::size_t>(last - first) * sizeof(InstanceData);
            if (!buildInstances_) glGenBuffers(1, &buildInstances_);
            glBindBuffer(GL_COPY_WRITE_BUFFER, buildInstances_);
            if (bytes > buildInstancesCapacity_) {
                buildInstancesCapacity_ = std::max(bytes, buildInstancesCapacity_ * 2);
                glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(buildInstancesCapacity_),
                             nullptr, GL_DYNAMIC_COPY);
            }
            glBindBuffer(GL_COPY_READ_BUFFER, instanceBuffer_.id);
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER,
                                static_cast<GLintptr>(first) * sizeof(InstanceData), 0,
                                static_cast<GLsizeiptr>(bytes));
            for (DrawBatch& b : buildBatches_) b.firstInstance -= first;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, next.fbo.id);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    if (building_) {
        // A quarter of the casters per frame while a usable map is still in use (the ones
        // that just came to rest are drawn with the moving ones meanwhile); all at once
        // when there is none.
        std::uint32_t total = 0;
        for (const DrawBatch& b : buildBatches_) total += b.instanceCount;
        std::uint32_t budget = inUse.valid ? std::max<std::uint32_t>(total / 4 + 1, 64) : total;
        glBindFramebuffer(GL_FRAMEBUFFER, next.fbo.id);
        begin(next.viewProjection);
        while (buildBatch_ < buildBatches_.size() && budget > 0) {
            DrawBatch part = buildBatches_[buildBatch_];
            const std::uint32_t take = std::min(part.instanceCount - buildInstance_, budget);
            part.firstInstance += buildInstance_;
            part.instanceCount = take;
            drawBatch(part, stats, buildInstances_);
            budget -= take;
            buildInstance_ += take;
            if (buildInstance_ == buildBatches_[buildBatch_].instanceCount) {
                ++buildBatch_;
                buildInstance_ = 0;
            }
        }
        end();
        if (buildBatch_ >= buildBatches_.size()) {
            next.valid = true;
            building_ = false;
            buildBatches_.resize(0);  // drops the mesh handles, keeps the capacity
            staticInUse_ = 1 - staticInUse_;
            ++staticVersion_;
        }
    }

    // The map in use this frame (maybe the previous one while the next is being drawn).
    const StaticShadow& current = static_[staticInUse_];
    if (!current.valid) return;
    shadowSampled_ = current.tex.id;
    shadowMatrix_ = current.viewProjection;
    if (f.dynamicShadowCasters.empty()) return;
    // The texels the moving casters cover now (their bounds seen from the light, a little
    // larger), and the part of the still map to copy: all of it when shadowTex_ holds another
    // one, else where the moving casters are now or were last frame.
    PixelRect now{shadowSize_, shadowSize_, 0, 0};
    for (const DrawBatch& b : f.dynamicShadowCasters)
        for (std::uint32_t n = 0; n < b.instanceCount; ++n) {
            const Bounds wb = b.mesh->bounds().transformed(f.instances[b.firstInstance + n].model);
            for (int k = 0; k < 8; ++k) {
                const Vec3 corner{k & 1 ? wb.max.x : wb.min.x, k & 2 ? wb.max.y : wb.min.y,
                                  k & 4 ? wb.max.z : wb.min.z};
                const Vec4 clip = shadowMatrix_ * Vec4(corner, 1.0f);
                const float x = (std::clamp(clip.x, -1.0f, 1.0f) * 0.5f + 0.5f) * shadowSize_;
                const float y = (std::clamp(clip.y, -1.0f, 1.0f) * 0.5f + 0.5f) * shadowSize_;
                now.x0 = std::min(now.x0, static_cast<int>(std::floor(x)) - 2);
                now.y0 = std::min(now.y0, static_cast<int>(std::floor(y)) - 2);
                now.x1 = std::max(now.x1, static_cast<int>(std::ceil(x)) + 2);
                now.y1 = std::max(now.y1, static_cast<int>(std::ceil(y)) + 2);
            }
        }
    PixelRect copy = now;
    if (copiedVersion_ != staticVersion_) {
        copy = {0, 0, shadowSize_, shadowSize_};
        copiedVersion_ = staticVersion_;
    } else if (movingRect_.x1 > movingRect_.x0) {
        copy = {std::min(now.x0, movingRect_.x0), std::min(now.y0, movingRect_.y0),
                std::max(now.x1, movingRect_.x1), std::max(now.y1, movingRect_.y1)};
    }
    copy = {std::max(copy.x0, 0), std::max(copy.y0, 0), std::min(copy.x1, shadowSize_),
            std::min(copy.y1, shadowSize_)};
    movingRect_ = now;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, current.fbo.id);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo_.id);
    if (copy.x1 > copy.x0 && copy.y1 > copy.y0)
        glBlitFramebuffer(copy.x0, copy.y0, copy.x1, copy.y1, copy.x0, copy.y0, copy.x1, copy.y1,
                          GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_.id);
    begin(shadowMatrix_);
    for (const DrawBatch& b : f.dynamicShadowCasters) drawBatch(b, stats);
    end();
    shadowSampled_ = shadowTex_.id;
}

Program* GlBackend::litProgram(int variant, std::string* error) {
    if (lit_[variant]) return lit_[variant].get();
    if (litFailed_[variant]) return nullptr;
    std::string defines = "#version 330 core\n";
    if (variant & kLitGrid) defines += "#define GRID 1\n";
    if (variant & kLitUnlit) defines += "#define UNLIT 1\n";
    if (variant & kLitShadows) defines += "#define SHADOWS 1\n";
    if (variant & kLitFog) defines += "#define FOG 1\n";
    if (variant & kLitFlat) defines += "#define FLAT 1\n";
    if (variant & kLitTwoSided) defines += "#define TWO_SIDED 1\n";
    if (variant & kLitEncode) defines += "#define ENCODE_SRGB 1\n";
    auto p = std::make_unique<Program>();
    std::string why;
    if (!p->build("lit variant " + std::to_string(variant), defines + gl::shaders::kLitVs,
                  defines + gl::shaders::kLitFs, &why)) {
        litFailed_[variant] = true;
        log::error("GL backend: " + why);
        if (error) *error = why;
        return nullptr;
    }
    lit_[variant] = std::move(p);
    return lit_[variant].get();
}

int GlBackend::litVariant(const RenderFrame& f, const DrawBatch& b) const {
    const Material& m = *b.material;
    int v = m.worldGrid ? kLitGrid : 0;
    if (encodeFlag()) v |= kLitEncode;
    if (b.mesh->flatShaded) v |= kLitFlat;
    if (m.doubleSided) v |= kLitTwoSided;
    if (m.unlit) return v | kLitUnlit;
    const bool receivesShadows = b.receivesShadows;
    if (shadowSampled_ && receivesShadows) v |= kLitShadows;
    if (f.fog) v |= kLitFog;
    return v;
}

Program* GlBackend::useLit(int variant, const RenderFrame& f) {
    Program* p = litProgram(variant, nullptr);
    if (!p) return nullptr;
    p->use();
    if (litFrame_[variant] != frameNumber_) {
        setLitFrameUniforms(*p, f);
        litFrame_[variant] = frameNumber_;
    }
    return p;
}

void GlBackend::setLitFrameUniforms(Program& p, const RenderFrame& f) {
    const FrameCamera& c = f.camera;
    const FrameLight& l = f.light;
    p.setMat4("uViewProj", c.viewProjection.m);
    p.setMat4("uShadowViewProj", shadowMatrix_.m);
    p.set("uShadowNormalOffset", l.shadowTexelWorld * 1.5f);
    const Vec3 dir = l.valid ? l.direction : Vec3{0, -1, 0};
    p.set("uLightDir", dir.x, dir.y, dir.z);
    const Color lc = l.valid ? l.color : Color{0, 0, 0, 1};
    p.set("uLightColor", lc.r, lc.g, lc.b);
    p.set("uAmbient", f.ambient.r, f.ambient.g, f.ambient.b);
    p.set("uFogColor", f.fogColor.r, f.fogColor.g, f.fogColor.b);
    const float fogRange = std::max(f.fogEnd - f.fogStart, 1e-3f);
    p.set("uFogScale", 1.0f / fogRange);
    p.set("uFogBias", -f.fogStart / fogRange);
    p.set("uShadowStrength", l.shadowStrength);
    p.set("uShadowMap", 0);
}

void GlBackend::setMaterialUniforms(Program& p, const Material& m) {
    const Color base = srgbToLinear(m.baseColor);
    p.set("uBaseColor", base.r, base.g, base.b, base.a);
    const Color e = srgbToLinear(m.emissiveColor);
    const float s = std::max(0.0f, m.emissiveStrength);
    p.set("uEmissive", e.r * s, e.g * s, e.b * s);
    if (m.worldGrid) {
        const Color g = srgbToLinear(m.gridColor);
        p.set("uGridColor", g.r, g.g, g.b);
        p.set("uGridSpacing", m.gridSpacing > 1e-3f ? m.gridSpacing : 1.0f);
        p.set("uGridMajor", static_cast<float>(std::max(1, m.gridMajorEvery)));
    }
}

void GlBackend::drawLit(const RenderFrame& f, const std::vector<DrawBatch>& batches, bool blended,
                        FrameStats& stats) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowSampled_);
    int current = -1;
    Program* p = nullptr;
    const Material* lastMaterial = nullptr;
    for (const DrawBatch& b : batches) {
        const Material& m = *b.material;
        const int v = litVariant(f, b);
        if (v != current) {
            p = useLit(v, f);
            current = v;
            lastMaterial = nullptr;
        }
        if (!p) continue;
        if (&m != lastMaterial) {
            setMaterialUniforms(*p, m);
            lastMaterial = &m;
        }
        if (blended) {
            if (m.additive)
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            else
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (m.doubleSided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        drawBatch(b, stats);
    }
}

void GlBackend::scenePass(const RenderFrame& f, FrameStats& stats) {
    const FrameCamera& c = f.camera;
    const GLuint target = toOutput_ ? (info_.offscreen ? outputSceneFbo_.id : 0)
                          : direct_ ? finalSceneFbo_.id
                                    : sceneFbo_.id;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, rw_, rh_);
    // With a sky every pixel is drawn anyway: only depth needs clearing.
    glClearColor(c.clearColor.r, c.clearColor.g, c.clearColor.b, 1.0f);
    glClearDepth(1.0);
    glClear(c.clearToSky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Opaque batches. Triangles wind clockwise seen from the front (left-handed world).
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    drawLit(f, f.opaque, false, stats);

    // The sky where nothing was drawn, then the sun in it.
    if (c.clearToSky) {
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        sky_.use();
        const float tanY = std::tan(c.fieldOfView * kDeg2Rad * 0.5f);
        const Vec3 right = c.right * (tanY * c.aspect), up = c.up * tanY;
        sky_.set("uForward", c.forward.x, c.forward.y, c.forward.z);
        sky_.set("uRight", right.x, right.y, right.z);
        sky_.set("uUp", up.x, up.y, up.z);
        sky_.set("uSkyTop", f.skyTop.r, f.skyTop.g, f.skyTop.b);
        sky_.set("uSkyHorizon", f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b);
        sky_.set("uSkyBottom", f.skyBottom.r, f.skyBottom.g, f.skyBottom.b);
        sky_.set("uEncodeSrgb", encodeFlag());
        glBindVertexArray(skyVao_);
        glDrawElements(GL_TRIANGLES, skyIndexCount_, GL_UNSIGNED_SHORT, nullptr);
        ++stats.drawCalls;
        stats.triangles += skyIndexCount_ / 3;

        const Vec3 toSun = f.light.valid ? -f.light.direction : Vec3{0, 1, 0};
        if (f.light.valid && f.sunDiscSize > 0 && f.sunDiscSize < 1 &&
            Vec3::dot(toSun, c.forward) > -0.2f) {
            // The halo fades out by about 11 degrees off the sun.
            const float extent = 0.2f;
            const float discCos = std::min(f.sunDiscSize, 0.999999f);
            const float discTan2 = 1.0f / (discCos * discCos) - 1.0f;
            const Vec3 sunRight =
                Vec3::cross(std::fabs(toSun.y) > 0.99f ? Vec3::forward() : Vec3::up(), toSun)
                    .normalized();
            const Vec3 sunUp = Vec3::cross(toSun, sunRight);
            if (!encodeFlag()) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
            }
            sun_.use();
            sun_.setMat4("uViewProj", c.viewProjection.m);
            sun_.set("uCameraPos", c.position.x, c.position.y, c.position.z);
            sun_.set("uSunDir", toSun.x, toSun.y, toSun.z);
            sun_.set("uSunRight", sunRight.x, sunRight.y, sunRight.z);
            sun_.set("uSunUp", sunUp.x, sunUp.y, sunUp.z);
            sun_.set("uExtent", extent);
            sun_.set("uDiscTan2", discTan2);
            sun_.set("uSunColor", f.light.color.r, f.light.color.g, f.light.color.b);
            sun_.set("uEncodeSrgb", encodeFlag());
            sun_.set("uSkyTop", f.skyTop.r, f.skyTop.g, f.skyTop.b);
            sun_.set("uSkyHorizon", f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b);
            sun_.set("uSkyBottom", f.skyBottom.r, f.skyBottom.g, f.skyBottom.b);
            glBindVertexArray(sunVao_);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            ++stats.drawCalls;
            stats.triangles += 2;
            glDisable(GL_BLEND);
        }
        glDepthFunc(GL_LESS);
    }

    // Blended objects, far to near, reading but not writing depth.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    drawLit(f, f.transparent, true, stats);
    glDisable(GL_CULL_FACE);
    ribbonPass(f, stats);
    particlePass(f, stats);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void GlBackend::particlePass(const RenderFrame& f, FrameStats& stats) {
    if (f.particles.empty()) return;
    static_assert(sizeof(ParticleInstance) == 8 * sizeof(float), "ParticleInstance layout");
    particleBuffer_.upload(f.particles.data(), f.particles.size() * sizeof(ParticleInstance));
    particle_.use();
    particle_.setMat4("uViewProj", f.camera.viewProjection.m);
    particle_.set("uCamRight", f.camera.right.x, f.camera.right.y, f.camera.right.z);
    particle_.set("uCamUp", f.camera.up.x, f.camera.up.y, f.camera.up.z);
    particle_.set("uEncodeSrgb", encodeFlag());
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_.id);
    for (const ParticleBatch& b : f.particleBatches) {
        if (b.count == 0) continue;
        const std::size_t base = static_cast<std::size_t>(b.first) * sizeof(ParticleInstance);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), offsetPtr(base));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                              offsetPtr(base + 16));
        if (b.additive)
            glBlendFunc(GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        particle_.set("uAdditive", b.additive ? 1 : 0);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(b.count));
        ++stats.drawCalls;
        stats.triangles += 2 * static_cast<std::int64_t>(b.count);
    }
}

void GlBackend::ribbonPass(const RenderFrame& f, FrameStats& stats) {
    if (f.ribbonVertices.empty()) return;
    ribbonBuffer_.upload(f.ribbonVertices.data(), f.ribbonVertices.size() * sizeof(RibbonVertex));
    ribbon_.use();
    ribbon_.setMat4("uViewProj", f.camera.viewProjection.m);
    ribbon_.set("uEncodeSrgb", encodeFlag());
    glBindVertexArray(ribbonVao_);
    for (const RibbonBatch& b : f.ribbonBatches) {
        if (b.additive)
            glBlendFunc(GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ribbon_.set("uAdditive", b.additive ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.firstVertex),
                     static_cast<GLsizei>(b.vertexCount));
        ++stats.drawCalls;
        stats.triangles += b.vertexCount / 3;
    }
}

EffectProgram* GlBackend::effectProgram(const EffectShaderHandle& shader) {
    auto it = effects_.find(shader.get());
    if (it != effects_.end()) return it->second.failed ? nullptr : &it->second;
    EffectProgram& e = effects_[shader.get()];
    e.shader = shader;
    std::string_view body = shader->fragmentSource;
    if (body.empty()) body = gl::shaders::builtinEffectSource(shader->name);
    if (body.empty()) {
        log::error("GL backend: no built-in image effect shader named '" + shader->name +
                   "'; the effect is skipped");
        e.failed = true;
        return nullptr;
    }
    std::string source = std::string(gl::shaders::kEffectPrelude) + "#line 1\n" + std::string(body);
    e.program = std::make_unique<Program>();
    std::string error;
    if (!e.program->build("image effect " + shader->name, gl::shaders::kFullscreenVs, source,
                          &error)) {
        log::error("GL backend: " + error + " (the effect is skipped)");
        e.failed = true;
        return nullptr;
    }
    return &e;
}

void GlBackend::effectsPass(const RenderFrame& f, FrameStats& stats) {
    if (direct_ || f.imageEffects.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glViewport(0, 0, rw_, rh_);
    for (const EffectMaterial* m : f.imageEffects) {
        EffectProgram* e = effectProgram(m->shader());
        if (!e) continue;
        Program& p = *e->program;
        glBindFramebuffer(GL_FRAMEBUFFER, colorFbo_[1 - current_].id);
        p.use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, color_[current_].id);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, depthTex_.id);
        p.set("uSource", 0);
        p.set("uDepth", 1);
        p.set("uTexelSize", 1.0f / static_cast<float>(rw_), 1.0f / static_cast<float>(rh_));
        p.set("uNear", f.camera.nearClip);
        p.set("uFar", f.camera.farClip);
        p.set("uTime", static_cast<float>(f.time));
        for (const EffectParameter& param : m->parameters()) {
            GLint loc = p.location(param.name.c_str());
            if (loc < 0) continue;
            if (param.isFloat)
                glUniform1f(loc, param.value.x);
            else
                glUniform4f(loc, param.value.x, param.value.y, param.value.z, param.value.w);
        }
        fullscreen(stats);
        current_ = 1 - current_;
    }
    glActiveTexture(GL_TEXTURE0);
}

void GlBackend::outlinePass(const RenderFrame& f, FrameStats& stats) {
    if (f.outlines.empty() || f.outlineWidth <= 0) return;
    // The mask: each outlined object's visible pixels hold its palette index + 1.
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_FRAMEBUFFER, maskFbo_.id);
    glViewport(0, 0, rw_, rh_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glEnable(GL_CULL_FACE);
    mask_.use();
    mask_.setMat4("uViewProj", f.camera.viewProjection.m);
    // The screen rectangles the outlines can touch (one per group of overlapping objects, a
    // robot's parts making one), so that the edge pass shades only those.
    const int pad = static_cast<int>(std::ceil(f.outlineWidth)) + 2;
    auto toPixel = [](float ndc, int size) {
        return static_cast<int>(std::floor((std::clamp(ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * size));
    };
    outlineRects_.resize(0);
    for (std::size_t i = 0; i < f.outlines.size(); ++i) {
        const DrawBatch& b = f.outlines[i];
        mask_.set("uValue", static_cast<float>(f.outlineIndex[i] + 1) / 255.0f);
        drawBatch(b, stats);
        for (std::uint32_t n = 0; n < b.instanceCount; ++n) {
            const Bounds wb = b.mesh->bounds().transformed(f.instances[b.firstInstance + n].model);
            float x0 = 1, y0 = 1, x1 = -1, y1 = -1;
            for (int k = 0; k < 8; ++k) {
                Vec3 corner{k & 1 ? wb.max.x : wb.min.x, k & 2 ? wb.max.y : wb.min.y,
                            k & 4 ? wb.max.z : wb.min.z};
                Vec4 clip = f.camera.viewProjection * Vec4(corner, 1.0f);
                if (clip.w <= 1e-4f) {
                    x0 = y0 = -1;
                    x1 = y1 = 1;
                    break;
                }
                x0 = std::min(x0, clip.x / clip.w);
                x1 = std::max(x1, clip.x / clip.w);
                y0 = std::min(y0, clip.y / clip.w);
                y1 = std::max(y1, clip.y / clip.w);
            }
            PixelRect r{std::max(0, toPixel(x0, rw_) - pad), std::max(0, toPixel(y0, rh_) - pad),
                        std::min(rw_, toPixel(x1, rw_) + pad),
                        std::min(rh_, toPixel(y1, rh_) + pad)};
            if (r.x1 > r.x0 && r.y1 > r.y0) outlineRects_.push_back(r);
        }
    }
    mergeOverlapping(outlineRects_);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    if (outlineRects_.empty()) return;

    glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo());
    glEnable(GL_SCISSOR_TEST);
    outline_.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, maskTex_.id);
    outline_.set("uMask", 0);
    outline_.set("uTexel", 1.0f / static_cast<float>(rw_), 1.0f / static_cast<float>(rh_));
    outline_.set("uWidth", f.outlineWidth);
    glUniform4fv(outline_.location("uPalette"), kOutlinePaletteSize,
                 reinterpret_cast<const float*>(f.outlinePalette.data()));
    for (const PixelRect& r : outlineRects_) {
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        fullscreen(stats);
    }
    glDisable(GL_SCISSOR_TEST);
}

void GlBackend::overlayPass(const RenderFrame& f, FrameStats& stats) {
    if (f.flares.empty() && f.streaks.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo());
    glViewport(0, 0, rw_, rh_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    if (!f.flares.empty()) {
        flareScratch_.resize(0);
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const FlareSprite& s : f.flares)
            for (const auto& c : corners)
                flareScratch_.insert(flareScratch_.end(),
                                     {s.center.x + c[0] * s.size / std::max(s.aspect, 1e-3f),
                                      s.center.y + c[1] * s.size, c[0], c[1], s.color.r, s.color.g,
                                      s.color.b, s.color.a, s.source.x, s.source.y, s.sourceDepth});
        flareBuffer_.upload(flareScratch_.data(), flareScratch_.size() * sizeof(float));
        flare_.use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, depthTex_.id);
        flare_.set("uDepth", 0);
        flare_.set("uTexel", 1.0f / static_cast<float>(rw_), 1.0f / static_cast<float>(rh_));
        glBindVertexArray(flareVao_);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(f.flares.size() * 6));
        ++stats.drawCalls;
        stats.triangles += static_cast<std::int64_t>(f.flares.size()) * 2;
    }

    if (!f.streaks.empty()) {
        screenScratch_.resize(0);
        const float aspect = static_cast<float>(rw_) / static_cast<float>(rh_);
        for (const ScreenStreak& s : f.streaks) {
            // Across the streak, measured in height units so widths look the same both ways.
            Vec2 d{(s.b.x - s.a.x) * aspect, s.b.y - s.a.y};
            Vec2 n = Vec2{-d.y, d.x}.normalized() * (s.width * 0.5f);
            Vec2 side{n.x / aspect, n.y};
            const Color& c = s.color;
            screenScratch_.insert(
                screenScratch_.end(),
                {s.a.x + side.x, s.a.y + side.y, c.r, c.g, c.b, c.a, s.a.x - side.x, s.a.y - side.y,
                 c.r, c.g, c.b, c.a, s.b.x, s.b.y, c.r, c.g, c.b, 0.0f});
        }
        screenBuffer_.upload(screenScratch_.data(), screenScratch_.size() * sizeof(float));
        screen_.use();
        screen_.set("uEncodeSrgb", encodeFlag());
        glBindVertexArray(screenVao_);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(f.streaks.size() * 3));
        ++stats.drawCalls;
        stats.triangles += static_cast<std::int64_t>(f.streaks.size());
    }
    glDisable(GL_BLEND);
}

void GlBackend::outputPass(const RenderFrame& f, FrameStats& stats) {
    if (direct_) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    const bool bloom = f.post.enabled && f.post.bloom;
    if (bloom) {
        // Down: thresholded half size, then smaller and smaller.
        for (int i = 0; i < kBloomLevels; ++i) {
            const Texture& src = i == 0 ? color_[current_] : bloomTex_[i - 1];
            Program& p = i == 0 ? bloomPrefilter_ : bloomDown_;
            glBindFramebuffer(GL_FRAMEBUFFER, bloomFbo_[i].id);
            glViewport(0, 0, bloomTex_[i].width, bloomTex_[i].height);
            p.use();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, src.id);
            p.set("uSource", 0);
            p.set("uTexel", 1.0f / static_cast<float>(src.width),
                  1.0f / static_cast<float>(src.height));
            if (i == 0) p.set("uThreshold", f.post.bloomThreshold);
            fullscreen(stats);
        }
        // Up: each level adds its blurred copy of the one below.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        bloomUp_.use();
        bloomUp_.set("uSource", 0);
        for (int i = kBloomLevels - 1; i > 0; --i) {
            glBindFramebuffer(GL_FRAMEBUFFER, bloomFbo_[i - 1].id);
            glViewport(0, 0, bloomTex_[i - 1].width, bloomTex_[i - 1].height);
            glBindTexture(GL_TEXTURE_2D, bloomTex_[i].id);
            bloomUp_.set("uTexel", 0.5f / static_cast<float>(bloomTex_[i].width),
                         0.5f / static_cast<float>(bloomTex_[i].height));
            fullscreen(stats);
        }
        glDisable(GL_BLEND);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, finalFbo_.id);
    glViewport(0, 0, rw_, rh_);
    glEnable(GL_FRAMEBUFFER_SRGB);
    composite_.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color_[current_].id);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bloom ? bloomTex_[0].id : 0);
    composite_.set("uSource", 0);
    composite_.set("uBloom", 1);
    composite_.set("uPost", f.post.enabled ? 1 : 0);
    composite_.set("uBloomOn", bloom ? 1 : 0);
    composite_.set("uToneMap", f.post.toneMapping ? 1 : 0);
    composite_.set("uExposure", f.post.exposure);
    composite_.set("uBloomIntensity", f.post.bloomIntensity);
    fullscreen(stats);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

bool GlBackend::readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (!hasFrame_ || !finalFbo_.id) return false;
    // The picture is in the output when the last frame was drawn there (same size).
    const GLuint source = lastToOutput_ ? outputFramebuffer() : finalFbo_.id;
    width = rw_;
    height = rh_;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    rgba.resize(row * static_cast<std::size_t>(height));
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    // GL rows run bottom up; callers get the top row first.
    std::vector<std::uint8_t> swap(row);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgba.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return true;
}

}  // namespace

std::unique_ptr<RenderBackend> createGlBackend(const GlLoaderInfo& info) {
    auto backend = std::make_unique<GlBackend>(info);
    std::string error;
    if (!backend->init(&error)) {
        log::error("GL backend not created: " + error);
        return nullptr;
    }
    log::info("GL backend: " + glContextDescription());
    return backend;
}

std::string glContextDescription() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!version) return "no GL context";
    return std::string("OpenGL ") + version + " / " + (renderer ? renderer : "unknown renderer");
}

}  // namespace vl
