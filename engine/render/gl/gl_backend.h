// The OpenGL 3.3 core backend. This header includes no GL: the platform layer creates the
// window and a GL 3.3 core context (SDL), makes it current, then calls createGlBackend.
// Every GL call of the backend happens on that thread with that context current.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/render/render_backend.h"

namespace vl {

struct GlLoaderInfo {
    // Shows the window's picture: the platform's SDL_GL_SwapWindow. Called by present().
    std::function<void()> swapBuffers;
    // Draw into an offscreen target of the window size instead of the default framebuffer
    // (tests, benchmarks, hidden windows). The picture is still readable by readPixels.
    bool offscreen = false;
    // Default framebuffer object the output goes to (0: the window's).
    unsigned int outputFramebuffer = 0;
    // Waits for each pass and reports its time in FrameStats::passMs (profiling only).
    bool timePasses = false;
};

// Null (with log lines saying why) when no usable GL 3.3 context is current or a built-in
// shader fails to compile.
std::unique_ptr<RenderBackend> createGlBackend(const GlLoaderInfo& info);

// "OpenGL 4.5 (Core Profile) Mesa 22.3.6 / llvmpipe" of the current context, for logs.
std::string glContextDescription();

}  // namespace vl
