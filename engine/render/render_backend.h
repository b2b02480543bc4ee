// The interface between the RenderSystem (which decides what to draw) and a GPU backend
// (which draws it). The OpenGL 3.3 backend lives in engine/render/gl; a frame drawn with no
// backend draws nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/render/render_frame.h"

namespace vl {

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    virtual std::string_view name() const = 0;

    // Draws the frame: the scene at frame.renderWidth x renderHeight, post-processing, then
    // the picture scaled up into the output (the window's default framebuffer, or the
    // backend's own offscreen target) at frame.windowWidth x windowHeight. Adds its draw
    // calls and triangles to stats. Leaves the output framebuffer bound so that an
    // interface can be drawn over it before present().
    virtual void drawFrame(const RenderFrame& frame, FrameStats& stats) = 0;

    // The last drawn picture, at render resolution, top row first, 4 bytes per pixel
    // (sRGB, alpha 255). False when no frame was drawn yet.
    virtual bool readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) = 0;

    // Shows the output (the window's buffer swap). The RenderSystem never calls this: the
    // platform draws its interface after the frame and then presents.
    virtual void present() {}
};

}  // namespace vl
