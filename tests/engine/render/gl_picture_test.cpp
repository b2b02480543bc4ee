// The GL backend drawing known scenes into an offscreen target, checked by reading the
// picture back: a lit box on a grid ground under a sky (sky colour at the top, the box's
// colour where it stands, a darker shadow beside it), what outline, edge-contour,
// post-processing and render scale change, and the interface drawn over the picture.
// Needs a display (run under xvfb-run); skips when none can be opened. Set
// VL_RENDER_TEST_PNG_DIR to keep the pictures as PNG files.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/gl/gl_backend.h"
#include "engine/render/image_effect.h"
#include "engine/render/lens_flare.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/png_writer.h"
#include "engine/render/post_process.h"
#include "engine/ui/ui_renderer.h"
#include "render_test_util.h"

namespace vl {
namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    // Mean colour (0..1) of the 3 x 3 pixels around (x, y), y from the top.
    Color at(int x, int y) const {
        float r = 0, g = 0, b = 0;
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int px = std::clamp(x + dx, 0, w - 1), py = std::clamp(y + dy, 0, h - 1);
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * w + px) * 4];
                r += p[0];
                g += p[1];
                b += p[2];
                ++n;
            }
        return {r / (255.0f * n), g / (255.0f * n), b / (255.0f * n), 1};
    }
};

float luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

class GlPictureTest : public test::RenderFixture {
  protected:
    static void SetUpTestSuite() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            skipReason_ = std::string("no display: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ =
            SDL_CreateWindow("render test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) skipReason_ = std::string("no GL 3.3 core context: ") + SDL_GetError();
    }
    static void TearDownTestSuite() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        context_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
    }

    void SetUp() override {
        if (!context_) GTEST_SKIP() << skipReason_;
        RenderFixture::SetUp();
        GlLoaderInfo info;
        info.offscreen = true;
        auto backend = createGlBackend(info);
        ASSERT_TRUE(backend) << "the GL backend could not be created";
        renderSystem().setBackend(std::move(backend));
        renderSystem().setViewport(kW, kH);
        buildScene();
    }
    void TearDown() override {
        if (!context_) return;
        // The backend's GL objects go while the context is still current.
        ui_.reset();
        renderSystem().setBackend(nullptr);
        RenderFixture::TearDown();
    }

    // A red box on a grey grid ground, the sun from the upper left so the shadow falls to
    // the right (+X) of the box.
    void buildScene() {
        SceneObject& cam = scene().createObject("Camera");
        cam.setTag("MainCamera");
        cam.setPosition({0, 3, -7});
        cam.setRotation(Quat::lookRotation(Vec3{0, 0.5f, 0} - Vec3{0, 3, -7}));
        camera_ = &cam.addComponent<Camera>();

        SceneObject& sun = scene().createObject("Sun");
        sun.setRotation(Quat::lookRotation(Vec3{1, -1, 0.3f}));
        sun.addComponent<DirectionalLight>().intensity = 1.2f;

        auto groundMat = makeMaterial({0.6f, 0.6f, 0.6f, 1}, "ground");
        groundMat->worldGrid = true;
        SceneObject& ground = scene().createObject("Ground");
        ground.setLocalScale({4, 1, 4});
        ground.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Plane), groundMat);

        SceneObject& box = scene().createObject("Box");
        box.setPosition({0, 0.5f, 0});
        box_ = &box.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box),
                                               makeMaterial({0.85f, 0.15f, 0.1f, 1}, "red"));
        renderSystem().settings().fog = false;
    }

    // One frame; paint (when given) draws the interface over it, as the window does.
    Picture draw(const char* name, const std::function<void(UiPainter&)>& paint = {}) {
        frames(1);
        if (paint) {
            if (!ui_) ui_ = UiRenderer::create();
            EXPECT_TRUE(ui_) << "the interface renderer could not be created";
            if (!ui_) return {};
            const int w = renderSystem().viewportWidth(), h = renderSystem().viewportHeight();
            ui_->beginFrame(w, h, w, h, 0.02f);
            paint(ui_->painter());
            ui_->endFrame();
        }
        Picture p;
        EXPECT_TRUE(renderSystem().readPixels(p.rgba, p.w, p.h));
        if (const char* dir = std::getenv("VL_RENDER_TEST_PNG_DIR"))
            writePng(std::filesystem::path(dir) / (std::string(name) + ".png"), p.rgba, p.w, p.h);
        return p;
    }

    // Picture pixel (x, y from the top) of a world point.
    std::pair<int, int> pixelOf(const Vec3& world, const Picture& p) const {
        Vec3 v = camera_->worldToViewportPoint(world);
        return {static_cast<int>(v.x * p.w), static_cast<int>((1.0f - v.y) * p.h)};
    }
    Color colorAt(const Picture& p, const Vec3& world) const {
        auto [x, y] = pixelOf(world, p);
        return p.at(x, y);
    }

    static constexpr int kW = 480, kH = 270;
    static inline SDL_Window* window_ = nullptr;
    static inline SDL_GLContext context_ = nullptr;
    static inline std::string skipReason_;
    Camera* camera_ = nullptr;
    MeshRenderer* box_ = nullptr;
    std::unique_ptr<UiRenderer> ui_;
};

// Whether a pixel's colour is within tolerance of bytes (r, g, b).
bool near(const std::uint8_t* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

TEST_F(GlPictureTest, LitBoxOnGridGroundUnderSky) {
    Picture p = draw("scene");
    ASSERT_EQ(p.w, kW);
    ASSERT_EQ(p.h, kH);

    // Not blank: the picture holds clearly different colours.
    float lo = 1, hi = 0;
    for (int y = 0; y < p.h; y += 9)
        for (int x = 0; x < p.w; x += 9) {
            float l = luminance(p.at(x, y));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    EXPECT_GT(hi - lo, 0.3f);

    // Sky at the top: blue over red and green, close to the gradient's colours.
    Color sky = p.at(p.w / 2, 2);
    EXPECT_GT(sky.b, sky.r + 0.15f);
    EXPECT_GT(sky.b, sky.g);
    const RenderSettings& s = renderSystem().settings();
    EXPECT_GE(sky.b, std::min(s.skyHorizonColor.b, s.skyTopColor.b) - 0.05f);
    EXPECT_LE(sky.b, std::max(s.skyHorizonColor.b, s.skyTopColor.b) + 0.05f);

    // The box where it stands: its red.
    Color front = colorAt(p, {0, 0.5f, -0.5f});
    EXPECT_GT(front.r, 2.0f * front.g) << front.r << " " << front.g << " " << front.b;
    EXPECT_GT(front.r, 2.0f * front.b);
    Color top = colorAt(p, {0, 1.0f, 0.0f});
    EXPECT_GT(top.r, front.r);  // the top faces the sun, the front does not

    // The ground in the box's shadow is darker than the ground beside it.
    Color shadowed = colorAt(p, {1.25f, 0, 0.2f});
    Color lit = colorAt(p, {-1.25f, 0, 0.2f});
    EXPECT_LT(luminance(shadowed), 0.7f * luminance(lit))
        << "shadow " << luminance(shadowed) << " lit " << luminance(lit);

    const FrameStats& st = renderSystem().frameStats();
    EXPECT_GT(st.drawCalls, 3);
    EXPECT_GE(st.triangles, 12 + 2);
    EXPECT_EQ(st.visibleObjects, 2);
}

TEST_F(GlPictureTest, RenderScaleSetsThePictureSize) {
    renderSystem().setRenderScale(0.5f);
    Picture half = draw("half");
    EXPECT_EQ(half.w, kW / 2);
    EXPECT_EQ(half.h, kH / 2);
    renderSystem().setRenderResolution(160, 90);
    Picture third = draw("third");
    EXPECT_EQ(third.w, 160);
    EXPECT_EQ(third.h, 90);
    // Same scene at a lower size: the box is still red in the middle.
    Color c = colorAt(third, {0, 0.5f, -0.5f});
    EXPECT_GT(c.r, 2.0f * c.g);
}

TEST_F(GlPictureTest, OutlineDrawsThePaletteColourAroundTheObject) {
    Picture plain = draw("no_outline");
    box_->outlineEnabled = true;
    box_->outlineColorIndex = 1;  // blue
    Picture outlined = draw("outline");
    const Color want = renderSystem().settings().outlinePalette[1];
    int changed = 0, matching = 0;
    auto [bx, by] = pixelOf({0, 0.5f, 0}, plain);
    for (int y = 0; y < plain.h; ++y)
        for (int x = 0; x < plain.w; ++x) {
            const std::uint8_t* a = &plain.rgba[(static_cast<std::size_t>(y) * plain.w + x) * 4];
            const std::uint8_t* b = &outlined.rgba[(static_cast<std::size_t>(y) * plain.w + x) * 4];
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 12)
                continue;
            ++changed;
            // Only near the box.
            EXPECT_LT(std::abs(x - bx), plain.w / 4);
            EXPECT_LT(std::abs(y - by), plain.h / 3);
            if (std::abs(b[0] / 255.0f - want.r) < 0.1f && std::abs(b[2] / 255.0f - want.b) < 0.1f)
                ++matching;
        }
    EXPECT_GT(changed, 40);
    EXPECT_GT(matching, changed * 8 / 10);
    box_->outlineEnabled = false;
    Picture off = draw("outline_off");
    EXPECT_EQ(off.rgba, plain.rgba);
}

// A moving object's shadow is drawn over a copy of the still objects' map each frame: where
// it was a frame ago the ground is lit again, and the shadow is where it is now.
TEST_F(GlPictureTest, AMovingCastersShadowFollowsItAndLeavesNoTrace) {
    const Vec3 first{0, 0.5f, 0}, second{-2.0f, 0.5f, 0.3f};
    const Vec3 firstShadow{1.25f, 0, 0.2f}, secondShadow{-0.85f, 0, 0.55f};
    const Vec3 litGround{1.25f, 0, -1.3f};
    Picture before;
    // It keeps moving, never a still caster, while the ground settles into the still map.
    for (int i = 0; i < 45; ++i) {
        box_->object().setPosition(first + Vec3{0.002f * static_cast<float>(i % 2), 0, 0});
        before = draw("moving_first");
    }
    const float lit = luminance(colorAt(before, litGround));
    EXPECT_LT(luminance(colorAt(before, firstShadow)), 0.7f * lit);
    EXPECT_GT(luminance(colorAt(before, secondShadow)), 0.9f * lit);
    box_->object().setPosition(second);
    Picture after = draw("moving_second");
    EXPECT_GT(luminance(colorAt(after, firstShadow)), 0.9f * lit) << "no shadow left behind";
    EXPECT_LT(luminance(colorAt(after, secondShadow)), 0.7f * lit);
}

// Outlined objects far apart each get their outline (the edge pass shades one rectangle per
// group of overlapping objects).
TEST_F(GlPictureTest, OutlinesOfObjectsFarApartAreAllDrawn) {
    SceneObject& other = scene().createObject("Other");
    other.setPosition({-2.2f, 0.5f, 0.5f});
    MeshRenderer& second = other.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere),
                                                            makeMaterial({0.1f, 0.7f, 0.2f, 1}));
    for (MeshRenderer* mr : {box_, &second}) {
        mr->outlineEnabled = true;
        mr->outlineColorIndex = 1;
    }
    Picture p = draw("two_outlines");
    const Color want = renderSystem().settings().outlinePalette[1];
    // Count outline-coloured pixels on each side of the middle between the two objects.
    auto [bx, by] = pixelOf({0, 0.5f, 0}, p);
    auto [sx, sy] = pixelOf({-2.2f, 0.5f, 0.5f}, p);
    const int middle = (bx + sx) / 2;
    int nearBox = 0, nearSphere = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const std::uint8_t* c = &p.rgba[(static_cast<std::size_t>(y) * p.w + x) * 4];
            if (std::abs(c[0] / 255.0f - want.r) < 0.1f &&
                std::abs(c[1] / 255.0f - want.g) < 0.1f && std::abs(c[2] / 255.0f - want.b) < 0.1f)
                ++((x < middle) == (sx < middle) ? nearSphere : nearBox);
        }
    EXPECT_GT(nearBox, 40);
    EXPECT_GT(nearSphere, 40);
}

TEST_F(GlPictureTest, EdgeContourDrawsEdgesInTwoColours) {
    auto& contour = camera_->object().addComponent<EdgeContourEffect>();
    contour.background = {0, 0, 0, 1};
    contour.foreground = {1, 1, 1, 1};
    Picture p = draw("contour");
    int white = 0, other = 0;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        int r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
        if (r > 200 && g > 200 && b > 200)
            ++white;
        else if (r > 12 || g > 12 || b > 12)
            ++other;
    }
    // Mostly background, some edge pixels (the box's outline), little in between.
    EXPECT_GT(white, 50);
    EXPECT_LT(white, p.w * p.h / 10);
    EXPECT_LT(other, p.w * p.h / 20);
    // Flat ground and open sky are background.
    EXPECT_LT(luminance(colorAt(p, {-1.25f, 0, 0.2f})), 0.05f);
    EXPECT_LT(luminance(p.at(p.w / 2, 2)), 0.05f);
    contour.setEnabled(false);
    Picture back = draw("contour_off");
    EXPECT_GT(back.at(back.w / 2, 2).b, 0.3f);
}

TEST_F(GlPictureTest, PostProcessingBloomsBrightLightsAndSwitchesOff) {
    SceneObject& lamp = scene().createObject("Lamp");
    lamp.setPosition({-2, 1.5f, 0});
    lamp.setLocalScale({0.4f, 0.4f, 0.4f});
    lamp.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Sphere),
                                    makeEmissiveMaterial({1, 0.9f, 0.6f, 1}, 8, "lamp"));
    auto& post = camera_->object().addComponent<PostProcessStack>();
    post.setEnabled(false);
    Picture plain = draw("post_off");
    post.setEnabled(true);
    Picture bloom = draw("post_on");
    // Beside the lamp (out of its own pixels) the glow brightens the picture.
    const Color nearOff = colorAt(plain, {-2, 1.5f + 0.45f, 0});
    const Color nearOn = colorAt(bloom, {-2, 1.5f + 0.45f, 0});
    EXPECT_GT(luminance(nearOn), luminance(nearOff) + 0.03f);
    // The lamp itself stays bright either way.
    EXPECT_GT(luminance(colorAt(bloom, {-2, 1.5f, -0.2f})), 0.8f);
    EXPECT_GT(luminance(colorAt(plain, {-2, 1.5f, -0.2f})), 0.8f);
}

// Without post-processing the picture is drawn straight into the output by shaders that
// encode sRGB themselves; the HDR path (post on, but bloom, tone mapping and exposure
// neutral) has the GPU encode it. Looking at the sun past a box, both must give the same
// bytes within a count or two: lit surfaces, the sky gradient, the sun and its halo.
TEST_F(GlPictureTest, PlainOutputMatchesTheLinearPathLookingAtTheSun) {
    const Vec3 camPos{0, 3, -7};
    const Vec3 toSun = Vec3{-1, 1, -0.3f}.normalized();
    camera_->object().setRotation(Quat::lookRotation(toSun));
    SceneObject& blocker = scene().createObject("Blocker");
    blocker.setPosition(camPos + toSun * 6.0f + Vec3{0, -1.2f, 0});
    blocker.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box),
                                       makeMaterial({0.2f, 0.5f, 0.8f, 1}, "blue"));
    auto& post = camera_->object().addComponent<PostProcessStack>();
    post.setEnabled(false);
    Picture plain = draw("sun_plain");
    post.setEnabled(true);
    post.bloom = false;
    post.toneMapping = false;
    post.exposure = 1.0f;
    Picture linear = draw("sun_linear");
    ASSERT_EQ(plain.w, linear.w);
    ASSERT_EQ(plain.h, linear.h);

    int worst = 0, brightest = 0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < plain.rgba.size(); i += 4) {
        int d = 0;
        for (std::size_t k = 0; k < 3; ++k)
            d = std::max(d, std::abs(plain.rgba[i + k] - linear.rgba[i + k]));
        worst = std::max(worst, d);
        off += d > 2 ? 1 : 0;
        brightest = std::max<int>(brightest, plain.rgba[i + 1]);
    }
    EXPECT_LE(worst, 2) << off << " pixels differ by more than 2";
    EXPECT_GE(brightest, 250);  // the sun's disc is in view
    const Color box = colorAt(plain, blocker.position());
    EXPECT_GT(box.b, 1.5f * box.r);  // and the box in front of it
}

TEST_F(GlPictureTest, ParticlesLinesAndFlaresShowWhereTheyAre) {
    Picture plain = draw("no_extras");
    // A burst of bright additive particles left of the box, a green line right of it.
    SceneObject& sparks = scene().createObject("Sparks");
    sparks.setPosition({-1.5f, 1.0f, 0});
    auto& ps = sparks.addComponent<ParticleSystem>();
    ps.playOnStart = false;
    ps.shape = EmitterShape::Point;
    ps.startSpeed = 0;
    ps.startSize = 0.6f;
    ps.startLifetime = 10;
    ps.startColor = {1, 0.8f, 0.3f, 1};
    ps.endColor = ps.startColor;
    ps.emit(20);
    SceneObject& rope = scene().createObject("Rope");
    auto& line = rope.addComponent<LineRenderer>();
    line.points = {{1.5f, 0.2f, -0.5f}, {1.5f, 1.8f, -0.5f}};
    line.startWidth = line.endWidth = 0.15f;
    line.startColor = line.endColor = {0.1f, 1.0f, 0.1f, 1};
    Picture extras = draw("extras");
    const Color spark = colorAt(extras, {-1.5f, 1.0f, 0});
    EXPECT_GT(luminance(spark), luminance(colorAt(plain, {-1.5f, 1.0f, 0})) + 0.2f);
    const Color green = colorAt(extras, {1.5f, 1.0f, -0.5f});
    EXPECT_GT(green.g, green.r + 0.3f);
    EXPECT_GT(green.g, green.b + 0.3f);

    // A flare in the open shines; the same flare behind the box is hidden.
    ps.clear();
    line.points.clear();
    SceneObject& scope = scene().createObject("Scope");
    auto& flare = scope.addComponent<LensFlare>();
    flare.ghosts = false;
    flare.color = {1, 1, 1, 1};
    scope.setPosition({-1.0f, 1.6f, 0.0f});  // above the ground, in front of the sky
    Picture open = draw("flare_open");
    const Vec3 hiddenSpot{0, 0.5f, 1.5f};  // behind the box as the camera sees it
    scope.setPosition(hiddenSpot);
    Picture hidden = draw("flare_hidden");
    scope.setActive(false);
    Picture none = draw("flare_none");
    EXPECT_GT(luminance(colorAt(open, {-1.0f, 1.6f, 0.0f})),
              luminance(colorAt(none, {-1.0f, 1.6f, 0.0f})) + 0.1f);
    EXPECT_NEAR(luminance(colorAt(hidden, hiddenSpot)), luminance(colorAt(none, hiddenSpot)),
                0.02f);
}

TEST_F(GlPictureTest, InterfaceLandsWherePaintedInItsOwnColours) {
    // Painter boxes are in pixels from the bottom left; the picture's rows run top down.
    const Box2 red{{20, 200}, {100, 250}}, panel{{140, 160}, {460, 250}},
        veil{{300, 20}, {380, 100}}, clip{{20, 20}, {60, 60}}, title{{150, 170}, {450, 240}};
    const Vec2 disc{220, 70};
    const Color orange{1.0f, 0.5f, 0.0f, 1.0f};
    auto paint = [&](UiPainter& p) {
        p.fillRect(red, {1, 0, 0, 1});
        p.fillRect(panel, {0, 0, 0, 1});
        p.text(title, "VAULTLINE", 40, orange, TextAlign::Center, false);
        p.fillRect(veil, {0, 0, 0, 1});
        p.fillRect(veil, {1, 1, 1, 0.5f});  // half over black
        p.setClip(&clip);
        p.fillRect({{0, 0}, {120, 120}}, {0, 1, 0, 1});  // only the clip shows it
        p.setClip(nullptr);
        p.fillCircle(disc, 30, {0, 0, 1, 1});
    };
    Picture scene = draw("ui_none");
    Picture pic = draw("ui", paint);
    ASSERT_EQ(pic.w, kW);
    ASSERT_EQ(pic.h, kH);
    auto px = [&](const Picture& q, float x, float y) {  // painter coordinates
        const int ix = std::clamp(static_cast<int>(x), 0, q.w - 1);
        const int iy = std::clamp(q.h - 1 - static_cast<int>(y), 0, q.h - 1);
        return &q.rgba[(static_cast<std::size_t>(iy) * q.w + ix) * 4];
    };

    struct Spot {
        const char* what;
        Vec2 at;
        int r, g, b;
        bool expected;  // the colour is there (or, false, it is not)
    };
    const Spot spots[] = {
        {"inside the red box", {60, 225}, 255, 0, 0, true},
        {"at the red box's inner corner", {21, 249}, 255, 0, 0, true},
        {"just left of the red box", {17, 225}, 255, 0, 0, false},
        {"just above the red box", {60, 253}, 255, 0, 0, false},
        // Blended as the bytes are, over the encoded picture: half of white on black.
        {"under the half-white veil", {340, 60}, 128, 128, 128, true},
        {"inside the clip", {40, 40}, 0, 255, 0, true},
        {"outside the clip, under the clipped box", {80, 80}, 0, 255, 0, false},
        {"at the disc's centre", {220, 70}, 0, 0, 255, true},
        {"inside the disc's rim", {220 + 26, 70}, 0, 0, 255, true},
        {"outside the disc", {220 + 34, 70}, 0, 0, 255, false},
        {"on the panel beside the title", {145, 205}, 0, 0, 0, true},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(near(px(pic, s.at.x, s.at.y), s.r, s.g, s.b, 2), s.expected) << s.what;
    // Where nothing was painted the scene shows as it was.
    EXPECT_TRUE(near(px(pic, 420, 60), px(scene, 420, 60)[0], px(scene, 420, 60)[1],
                     px(scene, 420, 60)[2], 0));

    // The title: crisp orange glyphs inside its box and nothing orange on the panel around.
    int inside = 0, outside = 0;
    for (int y = 160; y < 250; ++y)
        for (int x = 140; x < 460; ++x) {
            if (!near(px(pic, static_cast<float>(x), static_cast<float>(y)), 255, 128, 0, 3))
                continue;
            const bool in =
                x >= title.min.x && x < title.max.x && y >= title.min.y && y < title.max.y;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 150) << "fully covered glyph pixels show the text colour exactly";
    EXPECT_EQ(outside, 0);

    // A taller drawable rebakes the fonts larger and uploads them again: the text still
    // shows, and covers about as much of its box.
    renderSystem().setViewport(kW, kH * 3);
    Picture tall = draw("ui_tall", [&](UiPainter& p) {
        p.fillRect({{0, 0}, {kW, kH * 3}}, {0, 0, 0, 1});
        p.text({{0, 0}, {kW, kH * 3}}, "VAULTLINE", 90, {1, 1, 1, 1}, TextAlign::Center, false);
    });
    int white = 0;
    for (std::size_t i = 0; i < tall.rgba.size(); i += 4)
        white += near(&tall.rgba[i], 255, 255, 255, 3) ? 1 : 0;
    EXPECT_GT(white, 5 * inside) << "the larger text is drawn from the rebaked atlas";
}

TEST_F(GlPictureTest, NoCameraGivesABlackPicture) {
    camera_->setEnabled(false);
    Picture p = draw("no_camera");
    EXPECT_LT(luminance(p.at(p.w / 2, p.h / 2)), 0.01f);
}

}  // namespace
}  // namespace vl
