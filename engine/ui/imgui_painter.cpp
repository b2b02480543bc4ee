// The window's interface painter: UiPainter calls become Dear ImGui draw-list commands in
// the drawable's pixels (origin top-left), and ImGui's OpenGL 3 backend draws them.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <vector>

#include "backends/imgui_impl_opengl3.h"
#include "engine/base/log.h"
#include "engine/ui/ui_renderer.h"

namespace vl {
namespace {

// Font sizes that can be baked into the atlas; text is drawn from the nearest one at or
// above the size asked for, scaled down, so small and large text both stay crisp. Sizes
// above 80 px are baked only on tall drawables (a 4K screen), and with ASCII only.
constexpr float kBakedSizes[] = {14.0f, 20.0f, 28.0f, 40.0f, 56.0f, 80.0f, 113.0f, 160.0f};
constexpr float kAsciiOnlyAbove = 80.0f;

// The largest size worth baking for a drawable this tall: 80 px at 720 and below, growing
// with the height up to 160 px.
float largestBakedSize(int drawableHeight) {
    float need = 80.0f * static_cast<float>(drawableHeight) / 720.0f;
    for (float s : kBakedSizes)
        if (s >= need) return s;
    return kBakedSizes[std::size(kBakedSizes) - 1];
}

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

ImU32 toU32(Color c) {
    auto ch = [](float v) {
        v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        return static_cast<ImU32>(std::lround(v * 255.0f));
    };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

class ImGuiPainter final : public UiPainter {
  public:
    ImDrawList* list = nullptr;
    std::vector<ImFont*> fonts;  // one per baked size
    float sx = 1, sy = 1, drawableH = 0;

    ImVec2 map(Vec2 p) const { return {p.x * sx, drawableH - p.y * sy}; }
    // Screen box to drawable corners (top-left, bottom-right).
    void mapBox(const Box2& b, ImVec2& tl, ImVec2& br) const {
        tl = {b.min.x * sx, drawableH - b.max.y * sy};
        br = {b.max.x * sx, drawableH - b.min.y * sy};
    }
    float scaleLen() const { return 0.5f * (sx + sy); }

    // The baked font for text of px pixels; the large ASCII-only ones serve only text
    // that is all ASCII.
    ImFont* fontFor(float px, std::string_view text) const {
        bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        ImFont* best = fonts.front();
        for (ImFont* f : fonts) {
            if (!ascii && f->FontSize > kAsciiOnlyAbove) break;
            best = f;
            if (f->FontSize >= px) break;
        }
        return best;
    }

    void setClip(const Box2* clip) override {
        if (clipped_) list->PopClipRect();
        clipped_ = clip != nullptr;
        if (clip) {
            ImVec2 tl, br;
            mapBox(*clip, tl, br);
            list->PushClipRect(tl, br, false);
        }
    }
    void fillRect(const Box2& box, Color color, float rounding) override {
        ImVec2 tl, br;
        mapBox(box, tl, br);
        list->AddRectFilled(tl, br, toU32(color), rounding * scaleLen());
    }
    void strokeRect(const Box2& box, Color color, float thickness, float rounding) override {
        ImVec2 tl, br;
        mapBox(box, tl, br);
        list->AddRect(tl, br, toU32(color), rounding * scaleLen(), 0, thickness * scaleLen());
    }
    void fillCircle(Vec2 center, float radius, Color color) override {
        list->AddCircleFilled(map(center), radius * scaleLen(), toU32(color), 0);
    }
    void strokeCircle(Vec2 center, float radius, Color color, float thickness) override {
        list->AddCircle(map(center), radius * scaleLen(), toU32(color), 0, thickness * scaleLen());
    }
    void fillConvex(const Vec2* points, int count, Color color) override {
        if (count < 3) return;
        points_.resize(0);
        for (int i = 0; i < count; ++i) points_.push_back(map(points[i]));
        // ImGui's anti-aliased fringe faces outwards for clockwise polygons (y down).
        float area = 0;
        for (int i = 0; i < count; ++i) {
            const ImVec2& a = points_[static_cast<std::size_t>(i)];
            const ImVec2& b = points_[static_cast<std::size_t>((i + 1) % count)];
            area += a.x * b.y - b.x * a.y;
        }
        if (area < 0) std::reverse(points_.begin(), points_.end());
        list->AddConvexPolyFilled(points_.data(), count, toU32(color));
    }
    void line(Vec2 a, Vec2 b, Color color, float thickness) override {
        list->AddLine(map(a), map(b), toU32(color), thickness * scaleLen());
    }

    float textWidth(std::string_view text, float sizePx) override {
        if (text.empty() || fonts.empty()) return 0.0f;
        float px = sizePx * sy;
        ImFont* f = fontFor(px, text);
        ImVec2 s = f->CalcTextSizeA(px, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
        return sx > 0 ? s.x / sx : 0.0f;
    }

    void text(const Box2& box, std::string_view text, float sizePx, Color color, TextAlign align,
              bool wrap) override {
        if (text.empty() || fonts.empty() || !(sizePx > 0)) return;
        float px = sizePx * sy;
        ImFont* f = fontFor(px, text);
        ImVec2 tl, br;
        mapBox(box, tl, br);
        float width = br.x - tl.x;
        float scale = px / f->FontSize;

        // Break into lines: at '\n', and with wrap also at spaces to fit the width.
        lines_.resize(0);
        const char* s = text.data();
        const char* end = s + text.size();
        while (s <= end) {
            const char* nl = std::find(s, end, '\n');
            const char* p = s;
            if (wrap && width > 0) {
                while (p < nl) {
                    const char* cut = f->CalcWordWrapPositionA(scale, p, nl, width);
                    if (cut <= p) cut = p + 1;  // a single glyph wider than the box
                    const char* e = cut;
                    while (e > p && (e[-1] == ' ')) --e;
                    lines_.push_back({p, e});
                    p = cut;
                    while (p < nl && *p == ' ') ++p;
                }
                if (s == nl) lines_.push_back({s, s});
            } else {
                lines_.push_back({s, nl});
            }
            if (nl == end) break;
            s = nl + 1;
        }

        float total = px * static_cast<float>(lines_.size());
        float y = tl.y;
        int v = verticalOf(align);
        if (v == 0) y = 0.5f * (tl.y + br.y) - 0.5f * total;
        if (v < 0) y = br.y - total;
        int h = horizontalOf(align);
        ImU32 col = toU32(color);
        for (const auto& [b, e] : lines_) {
            if (b != e) {
                float w = f->CalcTextSizeA(px, FLT_MAX, 0.0f, b, e).x;
                float x = h < 0 ? tl.x : (h == 0 ? 0.5f * (tl.x + br.x) - 0.5f * w : br.x - w);
                list->AddText(f, px, {std::floor(x), std::floor(y)}, col, b, e);
            }
            y += px;
        }
    }

    void reset() { clipped_ = false; }

  private:
    bool clipped_ = false;
    std::vector<ImVec2> points_;
    std::vector<std::pair<const char*, const char*>> lines_;
};

class ImGuiUiRenderer final : public UiRenderer {
  public:
    ~ImGuiUiRenderer() override {
        if (!context_) return;
        ImGui::SetCurrentContext(context_);
        if (glReady_) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(context_);
    }

    bool init(std::string* error) {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;

        for (const char* file : kFontFiles) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) {
                fontFile_ = file;
                break;
            }
        }
        loadFonts(largestBakedSize(720));
        if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
            if (error) *error = "the interface could not set up its OpenGL objects";
            return false;
        }
        glReady_ = true;
        return true;
    }

    void beginFrame(int drawableWidth, int drawableHeight, int screenWidth, int screenHeight,
                    float dt) override {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        int dw = std::max(1, drawableWidth), dh = std::max(1, drawableHeight);
        // A much taller or shorter drawable (fullscreen on a 4K screen) rebakes the fonts.
        if (float largest = largestBakedSize(dh); largest != largest_) {
            loadFonts(largest);
            // Before the first frame the backend makes the texture itself.
            if (framesBegun_) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            }
        }
        framesBegun_ = true;
        io.DisplaySize = ImVec2(static_cast<float>(dw), static_cast<float>(dh));
        io.DeltaTime = dt > 0.0f && std::isfinite(dt) ? dt : 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        painter_.list = ImGui::GetBackgroundDrawList();
        painter_.sx = static_cast<float>(dw) / static_cast<float>(std::max(1, screenWidth));
        painter_.sy = static_cast<float>(dh) / static_cast<float>(std::max(1, screenHeight));
        painter_.drawableH = static_cast<float>(dh);
        painter_.reset();
    }

    UiPainter& painter() override { return painter_; }

    void endFrame() override {
        painter_.setClip(nullptr);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        painter_.list = nullptr;
    }

    const std::string& fontFile() const override { return fontFile_; }

  private:
    void loadFonts(float largest) {
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        painter_.fonts.clear();
        largest_ = largest;
        if (!fontFile_.empty()) {
            for (float size : kBakedSizes) {
                if (size > largest) break;
                ImFontConfig cfg;
                // Large glyphs need no sub-pixel oversampling.
                cfg.OversampleH = size < 40.0f ? 2 : 1;
                cfg.OversampleV = 1;
                const ImWchar* ranges = size > kAsciiOnlyAbove ? kAscii : nullptr;
                ImFont* f = io.Fonts->AddFontFromFileTTF(fontFile_.c_str(), size, &cfg, ranges);
                if (!f) {
                    painter_.fonts.clear();
                    break;
                }
                painter_.fonts.push_back(f);
            }
        }
        if (painter_.fonts.empty()) {
            if (!fontFile_.empty())
                log::warning("interface: could not read " + fontFile_ +
                             "; using ImGui's built-in font");
            fontFile_.clear();
            io.Fonts->Clear();
            painter_.fonts.push_back(io.Fonts->AddFontDefault());
        }
    }

    static constexpr ImWchar kAscii[] = {0x0020, 0x007E, 0};
    ImGuiContext* context_ = nullptr;
    float largest_ = 0.0f;
    bool framesBegun_ = false;
    bool glReady_ = false;
    std::string fontFile_;
    ImGuiPainter painter_;
};

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::create(std::string* error) {
    auto r = std::make_unique<ImGuiUiRenderer>();
    if (!r->init(error)) return nullptr;
    return r;
}

}  // namespace vl
