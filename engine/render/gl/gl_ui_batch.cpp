/*
 * Packs the interface's lists of vertices and indices into one shared pair of buffers and draws
 * them command by command with two shader programs, one for atlas runs and one for solid runs.
 * create runs init, which makes the programs, the vertex layout and a starter atlas, so draw can
 * rely on all of them. draw walks the lists three times, to size the buffers, to upload and to
 * draw, and each walk must skip the same lists or the offsets stop matching. Scissor and program
 * changes are tracked in local variables, so GL is called only when they differ.
 */
#include "engine/render/gl/gl_ui_batch.h"

#include <algorithm>
#include <cstddef>

#include "engine/render/gl/gl_shaders.h"
#include "engine/render/gl/gl_util.h"

namespace vl {
namespace {

// A buffer kept from frame to frame and grown (never shrunk) when a frame needs more.
struct GrowingBuffer {
    GLuint id = 0;
    std::size_t capacity = 0;
    // The buffer must already be bound to target. Growing at least doubles the capacity, so
    // reallocations stay rare: with 1000 bytes held, a request for 1100 allocates 2000 and one for
    // 5000 allocates 5000. The new storage does not keep the old contents, so reserve has to come
    // before the uploads.
    void reserve(GLenum target, std::size_t bytes) {
        if (bytes <= capacity) return;
        capacity = std::max(bytes, capacity * 2);
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
};

class GlUiBatchImpl final : public GlUiBatch {
  public:
    // Needs the GL context current. glDeleteBuffers ignores zero names, so this also works after
    // an init that stopped early; the programs and the atlas delete themselves as members.
    ~GlUiBatchImpl() override {
        if (vao_) glDeleteVertexArrays(1, &vao_);
        GLuint buffers[] = {vertices_.id, indices_.id};
        glDeleteBuffers(2, buffers);
    }

    bool init(std::string* error) {
        // Errors that earlier calls left are not this batch's.
        while (glGetError() != GL_NO_ERROR) {
        }
        if (!textured_.build("interface text", gl::shaders::kUiVs, gl::shaders::kUiFs, error) ||
            !solid_.build("interface fill", gl::shaders::kUiVs, gl::shaders::kUiSolidFs, error))
            return false;
        // Uniforms go to the program in use, so use comes before set. Unit 0 is the one draw binds
        // the atlas to.
        textured_.use();
        textured_.set("uAtlas", 0);
        glUseProgram(0);

        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vertices_.id);
        glGenBuffers(1, &indices_.id);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_.id);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.id);  // kept by the vertex array
        constexpr GLsizei stride = sizeof(UiBatchVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(UiBatchVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(UiBatchVertex, u)));
        glEnableVertexAttribArray(2);
        // Normalised: a colour byte of 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(UiBatchVertex, rgba)));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        // Until the fonts are baked: one fully covered texel, so solid shapes still show.
        const std::uint8_t full = 255;
        setAtlas(&full, 1, 1);
        // The queue was emptied at the start, so this one check covers the GL calls made since
        // then.
        if (GLenum e = glGetError(); e != GL_NO_ERROR) {
            if (error) *error = "the interface's GL objects could not be made";
            return false;
        }
        return true;
    }

    void setAtlas(const std::uint8_t* coverage, int width, int height) override {
        if (!coverage || width <= 0 || height <= 0) return;
        // Storage is remade only when the size changes; a rebake of the same size overwrites the
        // texels in place.
        const bool resized = width != atlas_.width || height != atlas_.height;
        if (resized) atlas_.create(GL_R8, width, height, GL_RED, GL_UNSIGNED_BYTE, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, atlas_.id);
        // Rows are packed without padding. With the default alignment of 4, an atlas 5 texels wide
        // would be read in steps of 8 bytes and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, coverage);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void draw(int drawableWidth, int drawableHeight, std::span<const UiBatchList> lists) override {
        std::size_t vertexCount = 0, indexCount = 0;
        for (const UiBatchList& l : lists) {
            if (l.commands.empty()) continue;
            vertexCount += l.vertices.size();
            indexCount += l.indices.size();
        }
        // Returns before any GL call, so an empty interface leaves the GL state as it was.
        if (indexCount == 0 || drawableWidth <= 0 || drawableHeight <= 0) return;

        // All lists go up first, each after the one before, into buffers that only grow.
        glBindVertexArray(vao_);
        // The vertex array does not hold the GL_ARRAY_BUFFER binding, so it is bound here; the
        // index buffer came with vao_.
        glBindBuffer(GL_ARRAY_BUFFER, vertices_.id);
        vertices_.reserve(GL_ARRAY_BUFFER, vertexCount * sizeof(UiBatchVertex));
        indices_.reserve(GL_ELEMENT_ARRAY_BUFFER, indexCount * sizeof(std::uint16_t));
        std::size_t vertexBase = 0, indexBase = 0;
        for (const UiBatchList& l : lists) {
            if (l.commands.empty()) continue;
            glBufferSubData(GL_ARRAY_BUFFER,
                            static_cast<GLintptr>(vertexBase * sizeof(UiBatchVertex)),
                            static_cast<GLsizeiptr>(l.vertices.size_bytes()), l.vertices.data());
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER,
                            static_cast<GLintptr>(indexBase * sizeof(std::uint16_t)),
                            static_cast<GLsizeiptr>(l.indices.size_bytes()), l.indices.data());
            vertexBase += l.vertices.size();
            indexBase += l.indices.size();
        }

        glViewport(0, 0, drawableWidth, drawableHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        // The colours are already encoded, so GL must not encode them a second time on writing.
        glDisable(GL_FRAMEBUFFER_SRGB);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Alpha uses GL_ONE for its source so that coverage adds up properly: 0.5 over an empty
        // pixel gives 0.5, where GL_SRC_ALPHA would give 0.25.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Clip space is 2 units wide and high, so at a width of 800 each pixel is 0.0025. The y
        // scale is negative because vertices count downwards and clip space upwards.
        const float scaleX = 2.0f / static_cast<float>(drawableWidth);
        const float scaleY = -2.0f / static_cast<float>(drawableHeight);
        // The textured program comes last and so stays in use, which is what the starting value of
        // textured below relies on.
        for (gl::Program* p : {&solid_, &textured_}) {
            p->use();
            p->set("uScale", scaleX, scaleY);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas_.id);

        vertexBase = indexBase = 0;
        bool textured = true;  // which program is in use
        bool scissor = false;
        // Starts as the whole drawable, a rectangle that never counts as cut, so the first cut
        // command is sure to call glScissor.
        int sx = 0, sy = 0, sw = drawableWidth, sh = drawableHeight;
        for (const UiBatchList& l : lists) {
            if (l.commands.empty()) continue;
            for (const UiBatchCommand& c : l.commands) {
                // Written as negated comparisons so that a NaN edge is skipped too.
                if (c.indexCount == 0 || !(c.clipMaxX > c.clipMinX) || !(c.clipMaxY > c.clipMinY))
                    continue;
                // Whole pixels as ImGui's own backends cut them (bottom-up for GL).
                const int x = static_cast<int>(c.clipMinX);
                // GL counts scissor rows from the bottom: in a drawable 600 high, a clip from 100
                // to 150 gets y = 450 and h = 50.
                const int y = static_cast<int>(static_cast<float>(drawableHeight) - c.clipMaxY);
                const int w = static_cast<int>(c.clipMaxX - c.clipMinX);
                const int h = static_cast<int>(c.clipMaxY - c.clipMinY);
                // Truncation can leave nothing of a thin clip: 10.2 to 10.9 has a width of 0.
                if (w <= 0 || h <= 0) continue;
                // A clip over the whole drawable needs no scissor test (the usual case).
                const bool cut = x > 0 || y > 0 || x + w < drawableWidth || y + h < drawableHeight;
                if (cut != scissor) {
                    if (cut)
                        glEnable(GL_SCISSOR_TEST);
                    else
                        glDisable(GL_SCISSOR_TEST);
                    scissor = cut;
                }
                if (cut && (x != sx || y != sy || w != sw || h != sh)) {
                    glScissor(x, y, w, h);
                    sx = x, sy = y, sw = w, sh = h;
                }
                if (c.textured != textured) {
                    (c.textured ? textured_ : solid_).use();
                    textured = c.textured;
                }
                // Indices stay relative to their own list and the base vertex shifts them. If the
                // list before had 100 vertices and 300 indices, a command with firstIndex 30 and
                // vertexOffset 0 starts at index 330, byte 660, with base vertex 100.
                const std::size_t first = indexBase + c.firstIndex;
                glDrawElementsBaseVertex(
                    GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_SHORT,
                    reinterpret_cast<const void*>(first * sizeof(std::uint16_t)),
                    static_cast<GLint>(vertexBase + c.vertexOffset));
            }
            // Advances by the whole list, even if some of its commands were skipped, to match the
            // upload.
            vertexBase += l.vertices.size();
            indexBase += l.indices.size();
        }

        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

  private:
    gl::Program textured_, solid_;
    GLuint vao_ = 0;
    GrowingBuffer vertices_, indices_;
    gl::Texture atlas_;
};

}  // namespace

// When init fails, the half-made batch is destroyed on return and frees what it had created.
std::unique_ptr<GlUiBatch> GlUiBatch::create(std::string* error) {
    auto batch = std::make_unique<GlUiBatchImpl>();
    if (!batch->init(error)) return nullptr;
    return batch;
}

}  // namespace vl
