// The window's interface painter: UiPainter calls become Dear ImGui draw-list commands in
// the drawable's pixels (origin top-left), and the GL interface batch (one program, buffers
// kept between frames, the font atlas uploaded when it is baked) draws them.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/base/log.h"
#include "engine/render/gl/gl_ui_batch.h"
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

// ImGui's vertices and indices go to the GL batch as they are.
static_assert(sizeof(ImDrawVert) == sizeof(UiBatchVertex) &&
                  offsetof(ImDrawVert, pos) == offsetof(UiBatchVertex, x) &&
                  offsetof(ImDrawVert, uv) == offsetof(UiBatchVertex, u) &&
                  offsetof(ImDrawVert, col) == offsetof(UiBatchVertex, rgba),
              "ImDrawVert layout differs from UiBatchVertex");
static_assert(sizeof(ImDrawIdx) == sizeof(std::uint16_t), "16-bit ImGui indices expected");

// Draw commands of filled shapes carry this texture id and are drawn without the atlas;
// text and strokes (whose edges come from the atlas) carry the atlas's.
const ImTextureID kSolidFill = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1));
const ImTextureID kAtlas = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(2));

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
        useAtlas(false);
        const int firstIndex = list->IdxBuffer.Size, firstVertex = list->VtxBuffer.Size;
        list->AddRectFilled(tl, br, toU32(color), rounding * scaleLen());
        retriangulate(firstIndex, firstVertex);
    }
    void strokeRect(const Box2& box, Color color, float thickness, float rounding) override {
        ImVec2 tl, br;
        mapBox(box, tl, br);
        useAtlas(true);
        list->AddRect(tl, br, toU32(color), rounding * scaleLen(), 0, thickness * scaleLen());
    }
    void fillCircle(Vec2 center, float radius, Color color) override {
        useAtlas(false);
        const int firstIndex = list->IdxBuffer.Size, firstVertex = list->VtxBuffer.Size;
        list->AddCircleFilled(map(center), radius * scaleLen(), toU32(color), 0);
        retriangulate(firstIndex, firstVertex);
    }
    void strokeCircle(Vec2 center, float radius, Color color, float thickness) override {
        useAtlas(true);
        list->AddCircle(map(center), radius * scaleLen(), toU32(color), 0, thickness * scaleLen());
    }
    void fillConvex(const Vec2* points, int count, Color color) override {
        if (count < 3) return;
        useAtlas(false);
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
        const int firstIndex = list->IdxBuffer.Size, firstVertex = list->VtxBuffer.Size;
        list->AddConvexPolyFilled(points_.data(), count, toU32(color));
        retriangulate(firstIndex, firstVertex);
    }
    void line(Vec2 a, Vec2 b, Color color, float thickness) override {
        useAtlas(true);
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
        useAtlas(true);
        for (const auto& [b, e] : lines_) {
            if (b != e) {
                float w = f->CalcTextSizeA(px, FLT_MAX, 0.0f, b, e).x;
                float x = h < 0 ? tl.x : (h == 0 ? 0.5f * (tl.x + br.x) - 0.5f * w : br.x - w);
                list->AddText(f, px, {std::floor(x), std::floor(y)}, col, b, e);
            }
            y += px;
        }
    }

    void reset() {
        clipped_ = false;
        solid_ = false;
    }
    // Ends the frame's drawing on the atlas texture, as it began.
    void finish() {
        setClip(nullptr);
        useAtlas(true);
    }

  private:
    // ImGui fills a convex polygon of n corners as a fan from its first corner (then, when
    // anti-aliased, a fringe of two triangles per edge). On a CPU rasteriser a fan of long
    // slivers (a disc) costs far more than the pixels it covers: every 4 x 4 block an inner
    // edge crosses is shaded once per triangle. This cuts the same polygon into ears instead
    // (every second corner, round after round), so the middle is covered by a few large
    // triangles: same corners, same number of triangles, the same pixels.
    void retriangulate(int firstIndex, int firstVertex) {
        const int indices = list->IdxBuffer.Size - firstIndex;
        const int vertices = list->VtxBuffer.Size - firstVertex;
        // n - 2 fan triangles, plus 2 n fringe triangles when anti-aliased (2 n vertices).
        const bool fringe = (indices + 6) % 9 == 0 && vertices == 2 * ((indices + 6) / 9);
        const int n = fringe ? (indices + 6) / 9 : indices / 3 + 2;
        if (n <= 4 || (!fringe && (indices % 3 != 0 || vertices != n))) return;
        ImDrawIdx* fan = list->IdxBuffer.Data + firstIndex;
        const ImDrawIdx base = fan[0];
        const int stride = fringe ? 2 : 1;
        if (fan[1] != base + stride || fan[2] != base + 2 * stride) return;
        corners_.resize(0);
        for (int i = 0; i < n; ++i) corners_.push_back(i);
        ImDrawIdx* out = fan;
        auto emit = [&](int a, int b, int c) {
            *out++ = static_cast<ImDrawIdx>(base + a * stride);
            *out++ = static_cast<ImDrawIdx>(base + b * stride);
            *out++ = static_cast<ImDrawIdx>(base + c * stride);
        };
        while (corners_.size() > 3) {
            // One round: each ear drops its middle corner; kept corners stay in order.
            std::size_t kept = 0, m = corners_.size(), left = m;
            for (std::size_t j = 0; j < m; ++kept) {
                const bool ear = j + 1 < m && left > 3;
                if (ear) {
                    emit(corners_[j], corners_[j + 1], corners_[(j + 2) % m]);
                    --left;
                }
                corners_[kept] = corners_[j];
                j += ear ? 2 : 1;
            }
            corners_.resize(kept);
        }
        emit(corners_[0], corners_[1], corners_[2]);
    }

    // Solid fills and atlas drawing go in separate draw commands; consecutive shapes of the
    // same kind share one.
    void useAtlas(bool atlas) {
        if (atlas == !solid_) return;
        if (atlas)
            list->PopTextureID();
        else
            list->PushTextureID(kSolidFill);
        solid_ = !atlas;
    }

    bool clipped_ = false;
    bool solid_ = false;
    std::vector<ImVec2> points_;
    std::vector<int> corners_;
    std::vector<std::pair<const char*, const char*>> lines_;
};

class ImGuiUiRenderer final : public UiRenderer {
  public:
    ~ImGuiUiRenderer() override {
        if (context_) ImGui::DestroyContext(context_);
    }

    bool init(std::string* error) {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        // Lists past 65,536 vertices keep 16-bit indices with a vertex offset per command.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        batch_ = GlUiBatch::create(error);
        if (!batch_) return false;

        for (const char* file : kFontFiles) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) {
                fontFile_ = file;
                break;
            }
        }
        loadFonts(largestBakedSize(720));
        return true;
    }

    void beginFrame(int drawableWidth, int drawableHeight, int screenWidth, int screenHeight,
                    float dt) override {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        int dw = std::max(1, drawableWidth), dh = std::max(1, drawableHeight);
        // A much taller or shorter drawable (fullscreen on a 4K screen) rebakes the fonts.
        if (float largest = largestBakedSize(dh); largest != largest_) loadFonts(largest);
        drawableW_ = dw;
        drawableH_ = dh;
        io.DisplaySize = ImVec2(static_cast<float>(dw), static_cast<float>(dh));
        io.DeltaTime = dt > 0.0f && std::isfinite(dt) ? dt : 1.0f / 60.0f;
        ImGui::NewFrame();
        painter_.list = ImGui::GetBackgroundDrawList();
        painter_.sx = static_cast<float>(dw) / static_cast<float>(std::max(1, screenWidth));
        painter_.sy = static_cast<float>(dh) / static_cast<float>(std::max(1, screenHeight));
        painter_.drawableH = static_cast<float>(dh);
        painter_.reset();
    }

    UiPainter& painter() override { return painter_; }

    void endFrame() override {
        painter_.finish();
        ImGui::Render();
        const ImDrawData* data = ImGui::GetDrawData();
        // Commands of every list first (their vector may grow), then the lists over them.
        commands_.resize(0);
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawCmd& c : data->CmdLists[i]->CmdBuffer) {
                if (c.UserCallback) continue;  // the painter adds none
                commands_.push_back({c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w,
                                     c.IdxOffset, c.ElemCount, c.VtxOffset,
                                     c.GetTexID() != kSolidFill});
            }
        lists_.resize(0);
        std::size_t first = 0;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList& l = *data->CmdLists[i];
            std::size_t count = 0;
            for (const ImDrawCmd& c : l.CmdBuffer) count += c.UserCallback ? 0 : 1;
            lists_.push_back({{reinterpret_cast<const UiBatchVertex*>(l.VtxBuffer.Data),
                               static_cast<std::size_t>(l.VtxBuffer.Size)},
                              {reinterpret_cast<const std::uint16_t*>(l.IdxBuffer.Data),
                               static_cast<std::size_t>(l.IdxBuffer.Size)},
                              std::span<const UiBatchCommand>(commands_).subspan(first, count)});
            first += count;
        }
        batch_->draw(drawableW_, drawableH_, lists_);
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
        // Bake now and upload the coverage once; the CPU copy is not needed after that.
        unsigned char* coverage = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&coverage, &w, &h);
        io.Fonts->SetTexID(kAtlas);
        batch_->setAtlas(coverage, w, h);
        io.Fonts->ClearTexData();
    }

    static constexpr ImWchar kAscii[] = {0x0020, 0x007E, 0};
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<GlUiBatch> batch_;
    float largest_ = 0.0f;
    int drawableW_ = 1, drawableH_ = 1;
    std::string fontFile_;
    ImGuiPainter painter_;
    std::vector<UiBatchCommand> commands_;  // kept between frames, like the lists
    std::vector<UiBatchList> lists_;
};

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::create(std::string* error) {
    auto r = std::make_unique<ImGuiUiRenderer>();
    if (!r->init(error)) return nullptr;
    return r;
}

}  // namespace vl
