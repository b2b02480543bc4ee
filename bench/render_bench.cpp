// Renderer benchmark: a reference level of 2,000 blocks (boxes, ramps and pillars in a few
// materials, on a grid ground, under a sun with shadows) with a HUD of interface widgets,
// drawn offscreen at 1280 x 720 while the camera flies through it. Prints frames per second and milliseconds per frame,
// with the CPU time of building the frame and the draw calls and triangles.
//
//   xvfb-run -a -s "-screen 0 1280x720x24" render_bench [--frames N] [--blocks N]
//       [--scale S] [--post] [--no-shadows] [--shadow-map N] [--width W --height H]
//       [--time-passes]   (waits for each pass: slower, but shows where the time goes)
//       [--png FILE]      (the last frame as a picture)
//       [--speed S]       (camera speed factor; 1 is 36 m/s turning 34 degrees a second)
//       [--no-ui]         (the 3D scene alone)
//
// llvmpipe (no GPU): LP_NUM_THREADS=2 taskset -c 0,1 render_bench
#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/gl/gl_backend.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/png_writer.h"
#include "engine/render/post_process.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_renderer.h"
#include "engine/ui/ui_system.h"

// Every allocation of the process is counted, to show what a steady frame allocates.
static std::atomic<std::uint64_t> gAllocations{0};

// Replaces the global allocator for the whole program, so allocations made inside linked C++ code
// that uses plain new are counted too. The counter is atomic because threads may allocate at the
// same moment. Direct calls to malloc pass by uncounted.
void* operator new(std::size_t size) {
    ++gAllocations;
    // malloc(0) may return null, which would look like running out of memory, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The memory came from malloc above, so it must go back through free. Frees are not counted: the
// figure is allocations made, not memory held.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Settings of one run, with the defaults used when no option is given. Only parse fills it; main
// keeps it const from then on.
struct Options {
    int frames = 300;
    int blocks = 2000;
    int width = 1280, height = 720;
    // Handed to setRenderScale, apart from the viewport size, so the 3D image can differ in size
    // from width x height; the report prints both.
    float scale = 1.0f;
    bool post = false;
    bool shadows = true;
    int shadowMap = 2048;
    bool timePasses = false;
    std::string png;     // writes the last frame there
    float speed = 1.0f;  // camera flight speed factor (0: a still camera)
    bool ui = true;      // a HUD of interface widgets drawn over the scene
};

// Reads the options from left to right, so a repeated option keeps its last value. An unknown
// option or a missing value ends the process with status 2 before SDL is started.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        // Returns the word after the option and moves i onto it, so the loop's own increment then
        // steps past it. With "--frames 50" at i = 1 it returns argv[2] and leaves i at 2; the
        // next option is read at 3.
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (!std::strcmp(argv[i], "--no-ui")) {
            o.ui = false;
            continue;
        }
        if (!std::strcmp(argv[i], "--frames"))
            o.frames = std::atoi(next("--frames"));
        else if (!std::strcmp(argv[i], "--blocks"))
            o.blocks = std::atoi(next("--blocks"));
        else if (!std::strcmp(argv[i], "--width"))
            o.width = std::atoi(next("--width"));
        else if (!std::strcmp(argv[i], "--height"))
            o.height = std::atoi(next("--height"));
        else if (!std::strcmp(argv[i], "--scale"))
            o.scale = std::strtof(next("--scale"), nullptr);
        else if (!std::strcmp(argv[i], "--shadow-map"))
            o.shadowMap = std::atoi(next("--shadow-map"));
        else if (!std::strcmp(argv[i], "--post"))
            o.post = true;
        else if (!std::strcmp(argv[i], "--no-shadows"))
            o.shadows = false;
        else if (!std::strcmp(argv[i], "--time-passes"))
            o.timePasses = true;
        else if (!std::strcmp(argv[i], "--png"))
            o.png = next("--png");
        else if (!std::strcmp(argv[i], "--speed"))
            o.speed = std::strtof(next("--speed"), nullptr);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    // atoi gives 0 for text that is not a number, so "--frames abc" runs 10 frames. The lower
    // bound also keeps the per-frame averages in main from dividing by zero.
    o.frames = std::max(o.frames, 10);
    o.blocks = std::max(o.blocks, 1);
    return o;
}

// A level-like field: platforms, walls, ramps and pillars spread over a 200 m square.
void buildLevel(vl::Scene& scene, int blocks) {
    using namespace vl;
    // The fixed seed gives the same level on each run, which makes results comparable. The numbers
    // are drawn in sequence, so adding, removing or moving a draw in the loop changes the blocks
    // that follow.
    Random rng(1234);
    MaterialHandle mats[4] = {makeMaterial({0.75f, 0.75f, 0.78f, 1}, "concrete"),
                              makeMaterial({0.35f, 0.4f, 0.48f, 1}, "steel"),
                              makeMaterial({0.9f, 0.55f, 0.2f, 1}, "orange"),
                              makeEmissiveMaterial({0.2f, 0.7f, 1.0f, 1}, 2.0f, "glow")};
    // Set on the shared material, so it applies to each concrete block and to the ground, which
    // uses mats[0] too.
    mats[0]->worldGrid = true;
    const MeshHandle shapes[3] = {MeshCache::get(PrimitiveShape::Box),
                                  MeshCache::get(PrimitiveShape::Ramp),
                                  MeshCache::get(PrimitiveShape::Cylinder)};
    Scene::Batch batch(scene);
    for (int i = 0; i < blocks; ++i) {
        SceneObject& o = scene.createObject("Block");
        // One draw picks the shape by weight: 0 to 6 is a box, 7 and 8 a ramp, 9 a pillar, so
        // about 70, 20 and 10 percent. The upper bound has to be exclusive, as rangeInt(1, 4)
        // below indexes an array of four.
        const int kind = rng.rangeInt(0, 10);
        const int shape = kind < 7 ? 0 : (kind < 9 ? 1 : 2);
        const float x = rng.rangeFloat(-100, 100), z = rng.rangeFloat(-100, 100);
        Vec3 size{rng.rangeFloat(1, 6), rng.rangeFloat(0.5f, 5), rng.rangeFloat(1, 6)};
        // A pillar replaces the size drawn above with a slim one and takes a further number for
        // its height, so it uses up one more draw than the other shapes.
        if (shape == 2) size = {1, rng.rangeFloat(1, 4), 1};
        // Rests the block on y = 0. A box 3 high gets its centre at 1.5; a pillar with a y scale
        // of 3 gets 3, because the factor of 2 treats the cylinder mesh as two units tall.
        o.setPosition({x, size.y * 0.5f * (shape == 2 ? 2.0f : 1.0f), z});
        // Quarter turns only (0, 90, 180 or 270 degrees), so the walls stay parallel to the axes.
        o.setEuler({0, static_cast<float>(rng.rangeInt(0, 4) * 90), 0});
        o.setLocalScale(size);
        // Seven draws in ten give concrete; the rest are shared among steel, orange and glow. All
        // blocks share these four materials and three meshes.
        o.addComponent<MeshRenderer>(shapes[shape],
                                     mats[rng.rangeInt(0, 10) < 7 ? 0 : rng.rangeInt(1, 4)]);
    }
    SceneObject& ground = scene.createObject("Ground");
    ground.setLocalScale({24, 1, 24});
    ground.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Plane), mats[0]).castsShadows =
        false;
}

// A HUD like the level's (drawn with the interface renderer after each 3D frame, as the
// window does): the timer, a hint panel, the touch controls and a pause icon.
void buildHud(vl::Scene& scene) {
    using namespace vl;
    SceneObject& canvas = scene.createObject("HUD");
    canvas.addComponent<Canvas>();
    // Makes a child of the canvas pinned to one anchor point, with pos as the offset from it.
    // Anchor (0.5, 1) with (0, -40) is 40 units below the middle of the top edge; the buttons at
    // (1, 0) use negative x and positive y to move inwards from the bottom right corner.
    auto place = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size) -> SceneObject& {
        SceneObject& o = scene.createObject(name, &canvas);
        UiRect& r = o.addComponent<UiRect>();
        r.setAnchors(anchor);
        r.anchoredPosition = pos;
        r.sizeDelta = size;
        return o;
    };
    SceneObject& timer = place("Timer", {0.5f, 1}, {0, -40}, {260, 48});
    timer.addComponent<UiImage>().color = {0.08f, 0.09f, 0.12f, 0.88f};
    SceneObject& timerText = place("TimerText", {0.5f, 1}, {0, -40}, {260, 48});
    UiText& t = timerText.addComponent<UiText>();
    t.text = "00:12:667";
    t.fontSize = 30;
    t.color = {1, 1, 1, 1};
    SceneObject& hint = place("Hint", {0.5f, 0.5f}, {0, 0}, {760, 64});
    hint.addComponent<UiImage>().color = {0.08f, 0.09f, 0.12f, 0.88f};
    UiText& ht = place("HintText", {0.5f, 0.5f}, {0, 0}, {760, 64}).addComponent<UiText>();
    ht.text = "Build up speed on the runway: the gaps ahead need it.";
    ht.fontSize = 22;
    ht.color = {1, 1, 1, 1};
    const Vec2 buttons[] = {{-130, 170}, {-310, 290}, {-150, 330}, {-350, 110}, {-60, 660}};
    for (const Vec2& b : buttons) {
        UiImage& disc = place("Button", {1, 0}, b, {110, 110}).addComponent<UiImage>();
        disc.shape = UiShape::Circle;
        disc.color = {0.1f, 0.12f, 0.16f, 0.6f};
    }
    UiImage& stick = place("Stick", {0, 0}, {190, 190}, {240, 240}).addComponent<UiImage>();
    stick.shape = UiShape::Circle;
    stick.color = {0.1f, 0.12f, 0.16f, 0.5f};
}

}  // namespace

// Sets up a hidden window for its GL context, builds the engine and the level, warms up, times the
// flight and prints the averages. Set-up failures return 1, and so does a picture that cannot be
// written; a missing interface renderer only turns the HUD off.
int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "render_bench: no display (%s); run it under xvfb-run\n",
                     SDL_GetError());
        return 1;
    }
    // The context attributes have to be set before the window is created, because SDL uses them
    // when it makes the window and its context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window exists only to own a context. The picture's size comes from setViewport further
    // down, so 64 x 64 does not limit it.
    SDL_Window* window =
        SDL_CreateWindow("render_bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // A failed window leaves the context null as well, so the single check below reports either
    // failure.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "render_bench: no GL 3.3 core context (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    const auto folder = std::filesystem::temp_directory_path() / "vl-render-bench";
    std::filesystem::create_directories(folder);
    int status = 0;
    {
        // The engine lives in an inner block so that it is destroyed while the GL context still
        // exists; its folder is removed after that.
        vl::Engine engine(vl::EngineOptions{folder, false});
        auto& rs = engine.addSystem<vl::RenderSystem>(engine);
        vl::GlLoaderInfo info;
        info.offscreen = true;
        info.timePasses = opt.timePasses;
        auto backend = vl::createGlBackend(info);
        if (!backend) {
            std::fprintf(stderr, "render_bench: GL backend not created\n");
            return 1;
        }
        rs.setBackend(std::move(backend));
        engine.input().setScreenSize(opt.width, opt.height);
        vl::UiSystem& ui = vl::UiSystem::install(engine);
        std::string uiError;
        std::unique_ptr<vl::UiRenderer> uiRenderer;
        if (opt.ui) {
            // On failure the pointer stays null and the run goes on without the HUD. The report
            // looks at this pointer, not at the option, so it then says "interface off".
            uiRenderer = vl::UiRenderer::create(&uiError);
            if (!uiRenderer) std::fprintf(stderr, "render_bench: no interface (%s)\n", uiError.c_str());
        }
        rs.setViewport(opt.width, opt.height);
        rs.setRenderScale(opt.scale);
        rs.settings().shadowMapSize = opt.shadowMap;

        vl::Scene& scene = engine.scene();
        buildLevel(scene, opt.blocks);
        if (opt.ui) buildHud(scene);
        vl::SceneObject& sun = scene.createObject("Sun");
        sun.setEuler({50, -30, 0});
        auto& light = sun.addComponent<vl::DirectionalLight>();
        light.shadows = opt.shadows;
        vl::SceneObject& camObj = scene.createObject("Camera");
        camObj.setTag("MainCamera");
        auto& cam = camObj.addComponent<vl::Camera>();
        cam.fieldOfView = 75;
        // Blocks are centred at most about 141 m from the middle and the camera circles at 60 m,
        // so none is much more than 201 m away and the far plane cuts none off.
        cam.farClip = 400;
        if (opt.post) camObj.addComponent<vl::PostProcessStack>();

        // Warm-up frames (shader and buffer set-up), then the timed flight.
        auto place = [&](int i) {
            // The angle in radians on a circle of radius 60. At speed 1 a frame adds 0.01, which
            // is 0.6 m of path; 60 such frames make 36 m and 0.6 radians, or about 34 degrees.
            const float t = static_cast<float>(i) * 0.01f * opt.speed;
            camObj.setPosition({std::sin(t) * 60.0f, 4.0f, std::cos(t) * 60.0f});
            // The extra 90 degrees turn the view from the radius to the tangent, so the camera
            // looks where it flies. At t = 0 it stands at z = 60 and moves towards +x.
            camObj.setEuler({8, t * vl::kRad2Deg + 90.0f, 0});
        };
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        // One complete frame, used for both warm-up and measurement. The step is a fixed 1/60 s
        // however long the frame really took, so a slow machine simulates and draws the same
        // flight as a fast one.
        auto frame = [&](int i) {
            place(i);
            engine.runFrame(1.0f / 60.0f);
            if (uiRenderer) {
                // Layout has to come before the drawing, which needs the placed rectangles, and
                // the drawing has to fall between beginFrame and endFrame.
                ui.layout();
                uiRenderer->beginFrame(opt.width, opt.height, opt.width, opt.height, 1.0f / 60.0f);
                ui.draw(uiRenderer->painter(), engine.time().unscaledTime());
                uiRenderer->endFrame();
            }
        };
        for (int i = 0; i < 10; ++i) frame(i);
        // Without this wait, warm-up work still queued on the GPU would be charged to the timed
        // frames.
        rs.readPixels(pixels, w, h);  // waits for the GPU

        // Sums over the timed frames; they become averages only when divided by n in the report.
        double prepare = 0, submit = 0, drawCalls = 0, triangles = 0, visible = 0;
        std::array<double, 6> passes{};
        double worstShadow = 0;
        const std::uint64_t allocationsBefore = gAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < opt.frames; ++i) {
            // Carries on at index 10, where the warm-up stopped, so the camera does not jump at
            // the start of the measurement.
            frame(10 + i);
            const vl::FrameStats& st = rs.frameStats();
            prepare += st.prepareMs;
            submit += st.submitMs;
            drawCalls += st.drawCalls;
            triangles += static_cast<double>(st.triangles);
            visible += st.visibleObjects;
            for (std::size_t k = 0; k < passes.size(); ++k) passes[k] += st.passMs[k];
            // Slot 0 is the shadow pass. Its maximum is kept because an average hides a rare
            // redraw: one of 10 ms in 100 otherwise free frames would show as 0.10 ms.
            worstShadow = std::max(worstShadow, st.passMs[0]);
        }
        // Read before the pixels are fetched, so that a buffer grown for the picture does not
        // count as a frame's allocation.
        const std::uint64_t allocations = gAllocations.load() - allocationsBefore;
        rs.readPixels(pixels, w, h);  // the last frame is finished too
        // The clock stops after the read above, so the time includes GPU work that was still
        // pending, and also the cost of that one read, spread over all frames.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double n = opt.frames;
        std::printf(
            "render_bench: %d blocks, %dx%d (scene %dx%d), shadows %s (map %d), post %s, "
            "interface %s\n",
            opt.blocks, opt.width, opt.height, w, h, opt.shadows ? "on" : "off", opt.shadowMap,
            opt.post ? "on" : "off", uiRenderer ? "on" : "off");
        std::printf("render_bench: %s\n", vl::glContextDescription().c_str());
        // For example, 300 frames in 2.5 s print as 120.0 frames per second and 8.33 ms per frame.
        std::printf("render_bench: %.1f frames per second, %.2f ms per frame over %d frames\n",
                    n / seconds, seconds * 1000.0 / n, opt.frames);
        std::printf(
            "render_bench: per frame: build %.2f ms CPU, submit %.2f ms CPU, %.0f draw "
            "calls, %.0f triangles, %.0f objects visible\n",
            prepare / n, submit / n, drawCalls / n, triangles / n, visible / n);
        std::printf("render_bench: %.2f heap allocations per frame (the whole engine frame)\n",
                    static_cast<double>(allocations) / n);
        if (opt.timePasses)
            std::printf(
                "render_bench: passes (ms): shadow %.2f, scene %.2f, effects %.2f, "
                "outline %.2f, overlays %.2f, output %.2f\n",
                passes[0] / n, passes[1] / n, passes[2] / n, passes[3] / n, passes[4] / n,
                passes[5] / n);
        if (opt.timePasses)
            std::printf("render_bench: slowest shadow pass %.2f ms (a redraw of the cached map)\n",
                        worstShadow);
        // Uses the pixels already read after the last frame. A failure only sets the status, so
        // the clean-up below still runs.
        if (!opt.png.empty() && !vl::writePng(opt.png, pixels, w, h)) status = 1;
        // Drops the backend while the engine and the GL context are both still alive.
        rs.setBackend(nullptr);
    }
    // Taken down in the reverse order of creation: the context, its window, then SDL itself.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::filesystem::remove_all(folder);
    return status;
}
