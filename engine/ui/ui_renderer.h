// The interface's draw backend for a window: a UiPainter on Dear ImGui draw lists and fonts,
// drawn by the GL backend's interface batch (engine/render/gl/gl_ui_batch.h). Only the shapes,
// text layout and font baking of ImGui are used; none of its windows or widgets. ImGui stays
// private to this library.
//
//   auto ui = UiRenderer::create(&error);       // with a GL 3.3 core context current
//   each frame, after the 3D frame:
//     ui->beginFrame(drawableW, drawableH, screenW, screenH, dt);
//     uiSystem.draw(ui->painter(), time);     // and any overlay
//     ui->endFrame();                         // into the bound framebuffer
#pragma once

#include <memory>
#include <string>

#include "engine/ui/painter.h"

namespace vl {

class UiRenderer {
  public:
    // Null (and the reason in error) when the GL objects cannot be made. Text uses DejaVu
    // Sans from the fonts-dejavu-core package when it is installed, else ImGui's own font.
    static std::unique_ptr<UiRenderer> create(std::string* error = nullptr);
    virtual ~UiRenderer() = default;

    // Starts a frame on a drawable of drawableWidth x drawableHeight pixels. The painter
    // takes interface coordinates of a screen of screenWidth x screenHeight (the input
    // layer's size, which a lower render resolution makes smaller than the drawable) and
    // scales them up, so text stays sharp.
    virtual void beginFrame(int drawableWidth, int drawableHeight, int screenWidth,
                            int screenHeight, float dt) = 0;
    virtual UiPainter& painter() = 0;
    // Draws what was painted since beginFrame into the bound framebuffer.
    virtual void endFrame() = 0;
    // The font file in use ("" for ImGui's built-in font).
    virtual const std::string& fontFile() const = 0;
};

}  // namespace vl
