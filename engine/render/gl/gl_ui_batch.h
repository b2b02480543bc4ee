// Draws the interface's 2D triangles over the picture with OpenGL 3.3: indexed triangles of
// (position, texture coordinate, colour) vertices in drawable pixels from the top left, each
// run of indices cut to its clip rectangle and either textured with one coverage atlas (the
// baked fonts and line edges) or solid (the colour alone, a cheaper pixel). Colours are the
// bytes the screen shows and are blended as they are, over the already encoded picture.
// One program per kind, buffers kept between frames, no GL state read back.
// This header includes no GL; create and draw with the window's GL context current.
//
//   auto batch = GlUiBatch::create(&error);
//   batch->setAtlas(coverage, width, height);   // once, and whenever the fonts are rebaked
//   each frame, into the bound framebuffer:
//     batch->draw(drawableW, drawableH, lists);
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vl {

// 20 bytes, laid out like Dear ImGui's draw vertex so its buffers go up as they are.
struct UiBatchVertex {
    float x = 0, y = 0;      // drawable pixels, y down
    float u = 0, v = 0;      // atlas coordinates (0..1)
    std::uint32_t rgba = 0;  // bytes r, g, b, a in memory order
};
static_assert(sizeof(UiBatchVertex) == 20, "UiBatchVertex is uploaded as it is");

// A run of indices drawn with one clip rectangle (drawable pixels, y down; an empty one
// draws nothing). vertexOffset is added to each index, for lists of more than 65,536 vertices.
// Solid runs ignore the texture coordinates.
struct UiBatchCommand {
    float clipMinX = 0, clipMinY = 0, clipMaxX = 0, clipMaxY = 0;
    std::uint32_t firstIndex = 0, indexCount = 0;
    std::uint32_t vertexOffset = 0;
    bool textured = true;
};

struct UiBatchList {
    std::span<const UiBatchVertex> vertices;
    std::span<const std::uint16_t> indices;
    std::span<const UiBatchCommand> commands;
};

class GlUiBatch {
  public:
    // Null (and the reason in error) when the shader or the GL objects cannot be made.
    static std::unique_ptr<GlUiBatch> create(std::string* error = nullptr);
    virtual ~GlUiBatch() = default;

    // Replaces the atlas: one coverage byte per texel, width x height, rows top first.
    virtual void setAtlas(const std::uint8_t* coverage, int width, int height) = 0;
    // Draws the lists in order into the bound framebuffer of drawableWidth x drawableHeight
    // pixels, blended over what is there. Leaves blending, the scissor test, the program
    // and the vertex arrays off; never reads GL state back.
    virtual void draw(int drawableWidth, int drawableHeight,
                      std::span<const UiBatchList> lists) = 0;
};

}  // namespace vl
