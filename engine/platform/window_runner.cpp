#include "engine/platform/window_runner.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/frame_time_log.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/platform.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl_keys.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_backend.h"
#include "engine/render/png_writer.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_renderer.h"
#include "engine/ui/ui_system.h"

namespace vl {
namespace {

// Touches are pointer 1 and up; the mouse is pointer 0.
constexpr int kMousePointer = 0;
constexpr int kMaxFingers = Input::kMaxPointers;
const Color kClearColor{0.08f, 0.09f, 0.11f, 1.0f};

// The display the environment names: DISPLAY and WAYLAND_DISPLAY ("" when unset).
struct NamedDisplay {
    const char* x11;
    const char* wayland;
    bool any() const { return *x11 || *wayland; }
};

NamedDisplay displayNamed() {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    return {x11 ? x11 : "", wayland ? wayland : ""};
}

// Without a display SDL falls back to drivers that draw into memory: a game window there
// would run unseen, at full speed, until killed. True (and why) when the driver SDL picked
// is one of them and nobody asked for it by name (SDL_VIDEODRIVER, as tools that want an
// invisible window do).
bool drawsNowhere(std::string* why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const std::string_view d = driver;
    if (d != "offscreen" && d != "dummy") return false;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && std::string_view(asked).find(d) != std::string_view::npos) return false;
    if (why) {
        const NamedDisplay named = displayNamed();
        if (!named.any())
            *why = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        else
            *why = std::string("the display could not be opened (DISPLAY=") + named.x11 +
                   ", WAYLAND_DISPLAY=" + named.wayland + ")";
    }
    return true;
}

// Starts SDL's video (with the other subsystems in `flags`) on a display that shows it. A
// display server may turn away a connection opened just after another one closed (Xvfb
// does now and then, and the probe of windowSystemAvailable closes one right before the
// window opens): SDL then falls back to drawing nowhere, so that case is tried again a few
// times before it counts. False, with why, when no such display is there; every subsystem
// started here is then released again.
bool startVideoOnADisplay(Uint32 flags, std::string* why) {
    for (int attempt = 0;; ++attempt) {
        if (SDL_InitSubSystem(flags) != 0) {
            if (why) *why = std::string("no window can be opened (") + SDL_GetError() + ")";
            return false;
        }
        if (!drawsNowhere(why)) return true;
        SDL_QuitSubSystem(flags);
        if (!displayNamed().any() || attempt == 4) return false;
        SDL_Delay(20 * (attempt + 1));
    }
}

struct Gamepad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::uint32_t held = 0;  // bit per GamepadButton
};

class WindowRunner final : public PlatformBackend {
  public:
    WindowRunner(Engine& engine, const RunOptions& options, const std::function<void()>& opened)
        : engine_(engine), options_(options), input_(engine.input()), opened_(opened) {}
    ~WindowRunner() override { close(); }

    int run();

    void applyCursorLock(bool locked) override;
    void applyFullscreen(bool fullscreen) override;

  private:
    bool open();
    void close();
    void measure();
    void pumpEvents();
    void handle(const SDL_Event& e);
    void handleKey(const SDL_KeyboardEvent& k, bool down);
    void handleFinger(const SDL_TouchFingerEvent& f, PointerPhase phase);
    // A pad button or stick while the cursor is free: moves or clicks the interface's
    // highlight. Returns whether the interface took it (the game then does not see it).
    bool navigateWithPad(GamepadButton button, bool down);
    void navigateWithStick(GamepadAxis axis, float value);
    void addGamepad(int deviceIndex);
    void removeGamepad(SDL_JoystickID id);
    void readGamepadState();
    void applyCursorState();
    void drawFrame(float dt);
    void drawOverlay(UiPainter& painter, float dt);
    bool writeScreenshot(const std::filesystem::path& file);
    Vec2 toScreen(float windowX, float windowY) const;
    int fingerSlot(SDL_FingerID finger, bool create);

    Engine& engine_;
    const RunOptions& options_;
    Input& input_;
    const std::function<void()>& opened_;
    UiSystem* ui_ = nullptr;
    Platform* platform_ = nullptr;
    RenderSystem* render_ = nullptr;
    std::unique_ptr<UiRenderer> uiRenderer_;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdlStarted_ = false;
    bool quit_ = false;
    int windowW_ = 1, windowH_ = 1;      // window size in points (mouse coordinates)
    int drawableW_ = 1, drawableH_ = 1;  // pixels
    bool textInput_ = false;
    bool mouseDown_ = false;
    Vec2 mousePos_;
    // Pad navigation of the interface while the cursor is free: the left stick's last
    // position (a push past the threshold moves the highlight once) and an A press the
    // interface took, whose release the game must not see either.
    Vec2 navStick_;
    bool padSubmitTaken_ = false;
    bool screenshotRequested_ = false;
    CursorState appliedCursor_;
    double frameMs_ = 0.0;
    std::vector<Gamepad> gamepads_;
    std::array<SDL_FingerID, kMaxFingers> fingers_{};
    std::array<bool, kMaxFingers> fingerActive_{};
    std::vector<std::uint8_t> pixels_;
    char overlayText_[256] = {};
};

// ---------------------------------------------------------------------------------------
// Opening and closing

bool WindowRunner::open() {
    // Touches arrive as finger events only; the mouse is the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The game-controller subsystem reads SDL_GAMECONTROLLERCONFIG (and
    // SDL_GAMECONTROLLERCONFIG_FILE) from the environment when it starts.
    std::string why;
    const Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    if (!startVideoOnADisplay(subsystems, &why)) {
        std::fprintf(stderr,
                     "vaultline: %s; run with --headless to play without a window (see --help)\n",
                     why.c_str());
        return false;
    }
    sdlStarted_ = true;
    // The touch controls show on a touch screen, or from the first touch on.
    input_.setOnScreenControlsActive(SDL_GetNumTouchDevices() > 0);

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // A window that encodes sRGB itself lets the renderer draw blended frames straight into
    // it; where the driver has none, the ordinary window does (through a copy).
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
    window_ = SDL_CreateWindow("Vaultline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.width, options_.height, flags);
    if (!window_) {
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
        window_ = SDL_CreateWindow("Vaultline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options_.width, options_.height, flags);
    }
    if (!window_) {
        std::fprintf(stderr, "vaultline: the window could not be created (%s)\n", SDL_GetError());
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::fprintf(stderr,
                     "vaultline: no OpenGL 3.3 core context is available (%s); try --headless\n",
                     SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (epoxy_gl_version() < 33) {
        std::fprintf(stderr, "vaultline: OpenGL %d.%d is too old; 3.3 is needed\n",
                     epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        return false;
    }
    bool vsync = options_.vsync && options_.screenshotFile.empty();
    if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0 && vsync)
        log::info(std::string("platform: the display does not wait for vsync (") + SDL_GetError() +
                  ")");
    SDL_StopTextInput();

    // Systems the window drives; headless runs install them too, but a bare engine may not
    // have them yet, and they must exist before the first scene is built.
    ui_ = &UiSystem::install(engine_);
    platform_ = &Platform::install(engine_);
    render_ = renderSystemOf(engine_);
    if (!render_) render_ = &engine_.addSystem<RenderSystem>(engine_);
    SDL_Window* win = window_;
    GlLoaderInfo gl{[win] { SDL_GL_SwapWindow(win); }};
    gl.timePasses = options_.timePasses;
    render_->setBackend(createGlBackend(gl));
    if (!render_->hasBackend())
        log::error("platform: the 3D renderer could not start on this OpenGL (" +
                   glContextDescription() + "); only the interface is drawn");

    std::string error;
    uiRenderer_ = UiRenderer::create(&error);
    if (!uiRenderer_) log::error("platform: " + error + "; the interface is not drawn");

    // World canvases (health bars over robots) follow the main camera as the 3D view last
    // drew it (between game frames, its blended pose); with no 3D frame, as it is.
    Scene* scene = &engine_.scene();
    RenderSystem* render = render_;
    ui_->setWorldProjection([scene, render](const Vec3& world, Vec2& screen) {
        if (render->lastFrame().camera.valid) return render->drawnWorldToScreen(world, screen);
        const Camera* cam = Camera::main(*scene);
        if (!cam) return false;
        Vec3 p = cam->worldToScreenPoint(world);
        if (!(p.z > 0.0f)) return false;
        screen = {p.x, p.y};
        return true;
    });

    if (options_.fullscreen) platform_->setFullscreen(true);
    platform_->attach(this);
    measure();
    log::info("platform: window " + std::to_string(drawableW_) + "x" + std::to_string(drawableH_) +
              ", " + glContextDescription());
    return true;
}

void WindowRunner::close() {
    if (ui_) ui_->setWorldProjection(nullptr);
    if (platform_) platform_->attach(nullptr);
    platform_ = nullptr;
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        // GL objects go while their context is still current.
        uiRenderer_.reset();
        if (render_) render_->setBackend(nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    for (Gamepad& g : gamepads_)
        if (g.controller) SDL_GameControllerClose(g.controller);
    gamepads_.clear();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    sdlStarted_ = false;
}

// The input layer, the interface and the 3D view all measure the screen in drawable pixels.
void WindowRunner::measure() {
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    windowW_ = std::max(1, windowW_);
    windowH_ = std::max(1, windowH_);
    drawableW_ = std::max(1, drawableW_);
    drawableH_ = std::max(1, drawableH_);
    if (input_.screenWidth() != drawableW_ || input_.screenHeight() != drawableH_)
        input_.setScreenSize(drawableW_, drawableH_);
    if (render_->viewportWidth() != drawableW_ || render_->viewportHeight() != drawableH_)
        render_->setViewport(drawableW_, drawableH_);
}

// ---------------------------------------------------------------------------------------
// Platform requests

void WindowRunner::applyCursorLock(bool locked) {
    if (locked) {
        // A press in progress ends without a click: the cursor is no longer pointing.
        if (mouseDown_) {
            input_.onPointer(kMousePointer, mousePos_, PointerPhase::Up);
            mouseDown_ = false;
        }
        ui_->cancelPointers();
        ui_->onMouseLeft();
        ui_->clearNavigation();
        navStick_ = {};
    }
    // Relative mode hides the cursor, keeps it in the window and reports only motion.
    if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) != 0 && locked)
        log::warning(std::string("platform: the cursor cannot be locked (") + SDL_GetError() + ")");
    SDL_ShowCursor(locked ? SDL_DISABLE : SDL_ENABLE);
}

// The game asks for the cursor through the engine's cursor state (the look locks it while
// playing, the panels free it); a change is carried out once, so that the platform service's
// own requests stand until the game changes its mind.
void WindowRunner::applyCursorState() {
    const CursorState& wanted = engine_.cursor();
    if (wanted.locked != appliedCursor_.locked) platform_->setCursorLocked(wanted.locked);
    if (wanted.visible != appliedCursor_.visible && !platform_->cursorLocked())
        SDL_ShowCursor(wanted.visible ? SDL_ENABLE : SDL_DISABLE);
    if (!wanted.menu && appliedCursor_.menu) {
        // Back to play: the pad is the player's again.
        ui_->clearNavigation();
        navStick_ = {};
    }
    appliedCursor_ = wanted;
}

void WindowRunner::applyFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        log::warning(std::string("platform: fullscreen could not be changed (") + SDL_GetError() +
                     ")");
}

// ---------------------------------------------------------------------------------------
// Events

Vec2 WindowRunner::toScreen(float x, float y) const {
    float sx = static_cast<float>(drawableW_) / static_cast<float>(windowW_);
    float sy = static_cast<float>(drawableH_) / static_cast<float>(windowH_);
    return {x * sx, static_cast<float>(drawableH_) - y * sy};
}

int WindowRunner::fingerSlot(SDL_FingerID finger, bool create) {
    for (int i = 0; i < kMaxFingers; ++i)
        if (fingerActive_[i] && fingers_[i] == finger) return i;
    if (!create) return -1;
    for (int i = 0; i < kMaxFingers; ++i)
        if (!fingerActive_[i]) {
            fingerActive_[i] = true;
            fingers_[i] = finger;
            return i;
        }
    return -1;
}

void WindowRunner::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void WindowRunner::handleKey(const SDL_KeyboardEvent& k, bool down) {
    KeyCode code = keyCodeFromSdl(k.keysym.sym);
    if (!k.repeat && code != KeyCode::None) input_.onKey(static_cast<int>(code), down);
    if (!down) return;
    // Editing keys repeat while held.
    if (ui_->focusedField()) {
        switch (code) {
            case KeyCode::Backspace:
            case KeyCode::Delete:
            case KeyCode::Left:
            case KeyCode::Right:
            case KeyCode::Home:
            case KeyCode::End:
            case KeyCode::Return:
            case KeyCode::KeypadEnter:
            case KeyCode::Escape:
                ui_->onEditKey(code);
                break;
            default:
                break;
        }
    }
    if (k.repeat) return;
    if (code == KeyCode::F11) platform_->toggleFullscreen();
    if (code == KeyCode::F12) screenshotRequested_ = true;
    if (code == KeyCode::F3) platform_->setOverlayVisible(!platform_->overlayVisible());
}

void WindowRunner::handleFinger(const SDL_TouchFingerEvent& f, PointerPhase phase) {
    int slot = fingerSlot(f.fingerId, phase == PointerPhase::Down);
    if (slot < 0) return;
    Vec2 p{f.x * static_cast<float>(drawableW_), (1.0f - f.y) * static_cast<float>(drawableH_)};
    int id = kMousePointer + 1 + slot;
    input_.onPointer(id, p, phase);
    ui_->onPointer(id, p, phase);
    if (phase == PointerPhase::Up) fingerActive_[slot] = false;
}

bool WindowRunner::navigateWithPad(GamepadButton button, bool down) {
    if (button == GamepadButton::A && !down && padSubmitTaken_) {
        padSubmitTaken_ = false;
        return true;
    }
    if (!down || !engine_.cursor().menu) return false;
    switch (button) {
        case GamepadButton::DPadUp:
            ui_->navigate({0, 1});
            return false;
        case GamepadButton::DPadDown:
            ui_->navigate({0, -1});
            return false;
        case GamepadButton::DPadLeft:
            ui_->navigate({-1, 0});
            return false;
        case GamepadButton::DPadRight:
            ui_->navigate({1, 0});
            return false;
        case GamepadButton::A:
            // The first A only shows where the highlight is; the next one clicks.
            if (ui_->submit() || ui_->navigate({0, 0})) {
                padSubmitTaken_ = true;
                return true;
            }
            return false;
        default:
            return false;
    }
}

void WindowRunner::navigateWithStick(GamepadAxis axis, float value) {
    constexpr float kPush = 0.6f;
    float* component = axis == GamepadAxis::LeftX   ? &navStick_.x
                       : axis == GamepadAxis::LeftY ? &navStick_.y
                                                    : nullptr;
    if (!component) return;
    const float before = *component;
    *component = value;
    if (!engine_.cursor().menu || std::fabs(before) >= kPush || std::fabs(value) < kPush) return;
    // SDL's stick y grows downwards; the interface's upwards.
    if (axis == GamepadAxis::LeftX)
        ui_->navigate({value > 0 ? 1.0f : -1.0f, 0});
    else
        ui_->navigate({0, value > 0 ? -1.0f : 1.0f});
}

void WindowRunner::addGamepad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        log::warning(std::string("platform: a gamepad could not be opened (") + SDL_GetError() +
                     ")");
        return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (const Gamepad& g : gamepads_)
        if (g.id == id) {
            SDL_GameControllerClose(c);  // already open; drop the extra reference
            return;
        }
    gamepads_.push_back({c, id, 0});
    readGamepadState();
    const char* name = SDL_GameControllerName(c);
    log::info(std::string("platform: gamepad connected: ") + (name ? name : "unnamed"));
}

// SDL reports changes only: a stick already pushed when a pad is opened, or moved while the
// window had no focus, sends nothing until it moves again. This feeds the pads' present
// state: each stick and trigger as the pad that pushes it furthest has it, and every button
// that is down but not yet held.
void WindowRunner::readGamepadState() {
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        auto axis = gamepadAxisFromSdl(a);
        if (!axis) continue;
        float value = 0.0f;
        for (const Gamepad& g : gamepads_) {
            float v = gamepadAxisValue(
                SDL_GameControllerGetAxis(g.controller, static_cast<SDL_GameControllerAxis>(a)));
            if (std::fabs(v) > std::fabs(value)) value = v;
        }
        input_.onGamepadAxis(*axis, value);
    }
    for (Gamepad& g : gamepads_)
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            auto button = gamepadButtonFromSdl(b);
            if (!button) continue;
            const std::uint32_t bit = 1u << static_cast<int>(*button);
            const bool down = SDL_GameControllerGetButton(
                                  g.controller, static_cast<SDL_GameControllerButton>(b)) != 0;
            if (down == ((g.held & bit) != 0)) continue;
            g.held = down ? (g.held | bit) : (g.held & ~bit);
            input_.onGamepadButton(*button, down);
        }
}

void WindowRunner::removeGamepad(SDL_JoystickID id) {
    for (auto it = gamepads_.begin(); it != gamepads_.end(); ++it) {
        if (it->id != id) continue;
        // What it held is let go, and its sticks centre.
        for (int b = 0; b < kGamepadButtonCount; ++b)
            if (it->held & (1u << b)) input_.onGamepadButton(static_cast<GamepadButton>(b), false);
        for (int a = 0; a < kGamepadAxisCount; ++a)
            input_.onGamepadAxis(static_cast<GamepadAxis>(a), 0.0f);
        SDL_GameControllerClose(it->controller);
        gamepads_.erase(it);
        // Another pad may hold what this one let go of.
        for (Gamepad& g : gamepads_) g.held = 0;
        readGamepadState();
        log::info("platform: gamepad disconnected");
        return;
    }
}

void WindowRunner::handle(const SDL_Event& e) {
    const bool locked = platform_->cursorLocked();
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    measure();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    input_.onFocusLost();
                    ui_->cancelPointers();
                    mouseDown_ = false;
                    fingerActive_.fill(false);
                    for (Gamepad& g : gamepads_) g.held = 0;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // What the pads hold now: their moves were not reported while away.
                    readGamepadState();
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    ui_->onMouseLeft();
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(e.key, e.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            ui_->onTextInput(e.text.text);
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            Vec2 p = toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            float sx = static_cast<float>(drawableW_) / static_cast<float>(windowW_);
            float sy = static_cast<float>(drawableH_) / static_cast<float>(windowH_);
            Vec2 delta{static_cast<float>(e.motion.xrel) * sx,
                       -static_cast<float>(e.motion.yrel) * sy};
            if (!locked) mousePos_ = p;
            input_.onMouseMotion(delta, mousePos_);
            if (locked) break;
            if (mouseDown_) {
                input_.onPointer(kMousePointer, p, PointerPhase::Move);
                ui_->onPointer(kMousePointer, p, PointerPhase::Move);
            } else {
                ui_->onHover(p);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            int b = mouseButtonFromSdl(e.button.button);
            if (b >= 0) input_.onMouseButton(b, down);
            if (b != 0 || locked) break;
            Vec2 p = toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            mousePos_ = p;
            if (down == mouseDown_) break;
            mouseDown_ = down;
            if (down) ui_->clearNavigation();  // the mouse takes over from the pad
            PointerPhase phase = down ? PointerPhase::Down : PointerPhase::Up;
            input_.onPointer(kMousePointer, p, phase);
            ui_->onPointer(kMousePointer, p, phase);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            float n = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) n = -n;
            input_.onMouseWheel(n);
            if (!locked) ui_->onScroll(mousePos_, n);
            break;
        }
        case SDL_FINGERDOWN:
            input_.setOnScreenControlsActive(true);
            handleFinger(e.tfinger, PointerPhase::Down);
            break;
        case SDL_FINGERMOTION:
            handleFinger(e.tfinger, PointerPhase::Move);
            break;
        case SDL_FINGERUP:
            handleFinger(e.tfinger, PointerPhase::Up);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            addGamepad(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            removeGamepad(e.cdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (auto a = gamepadAxisFromSdl(e.caxis.axis)) {
                input_.onGamepadAxis(*a, gamepadAxisValue(e.caxis.value));
                navigateWithStick(*a, gamepadAxisValue(e.caxis.value));
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto b = gamepadButtonFromSdl(e.cbutton.button)) {
                bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
                for (Gamepad& g : gamepads_)
                    if (g.id == e.cbutton.which) {
                        std::uint32_t bit = 1u << static_cast<int>(*b);
                        g.held = down ? (g.held | bit) : (g.held & ~bit);
                    }
                if (!navigateWithPad(*b, down)) input_.onGamepadButton(*b, down);
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Frames

void WindowRunner::drawOverlay(UiPainter& painter, float dt) {
    const FrameStats& st = render_->frameStats();
    const Engine::DrawnFrameFigures& f = engine_.lastDrawnFrame();
    std::snprintf(overlayText_, sizeof overlayText_,
                  "frame %.2f ms (%.0f fps)\ngame frames %d, physics %.2f ms\ndraw calls %d\n"
                  "triangles %lld",
                  frameMs_, frameMs_ > 0 ? 1000.0 / frameMs_ : 0.0, f.gameFrames, f.physicsMs,
                  static_cast<int>(st.drawCalls), static_cast<long long>(st.triangles));
    float k = static_cast<float>(drawableH_) / 720.0f;
    float size = 16.0f * k;
    Box2 box{{8.0f * k, static_cast<float>(drawableH_) - 8.0f * k - size * 4.6f},
             {8.0f * k + size * 17.0f, static_cast<float>(drawableH_) - 8.0f * k}};
    painter.fillRect(box, {0.0f, 0.0f, 0.0f, 0.6f}, 4.0f * k);
    Box2 inner{{box.min.x + 6 * k, box.min.y + 4 * k}, {box.max.x - 6 * k, box.max.y - 4 * k}};
    painter.text(inner, overlayText_, size, {1.0f, 1.0f, 1.0f, 1.0f}, TextAlign::TopLeft, false);
}

void WindowRunner::drawFrame(float dt) {
    if (!render_->hasBackend()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, drawableW_, drawableH_);
        glClearColor(kClearColor.r, kClearColor.g, kClearColor.b, kClearColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (uiRenderer_) {
        uiRenderer_->beginFrame(drawableW_, drawableH_, drawableW_, drawableH_, dt);
        ui_->draw(uiRenderer_->painter(), engine_.time().unscaledTime());
        if (platform_->overlayVisible()) drawOverlay(uiRenderer_->painter(), dt);
        uiRenderer_->endFrame();
    }
}

bool WindowRunner::writeScreenshot(const std::filesystem::path& file) {
    // What the player sees: the 3D view and the interface, from the back buffer.
    pixels_.resize(static_cast<std::size_t>(drawableW_) * static_cast<std::size_t>(drawableH_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, drawableW_, drawableH_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    flipRowsOpaque(pixels_.data(), drawableW_, drawableH_);
    std::string error;
    if (!writePng(file, pixels_, drawableW_, drawableH_, &error)) {
        std::fprintf(stderr, "vaultline: the screenshot %s could not be written: %s\n",
                     file.string().c_str(), error.c_str());
        return false;
    }
    log::info("platform: screenshot " + file.string());
    return true;
}

int WindowRunner::run() {
    // A script plays in the window as it does headless (demos, screenshots along a run).
    ScriptedInput script;
    if (!options_.inputFile.empty()) {
        ScriptParseResult parsed = ScriptedInput::parseFile(options_.inputFile);
        if (!parsed.ok) {
            for (const auto& e : parsed.errors)
                log::error(options_.inputFile + ": " + e.describe());
            return 2;
        }
        script = ScriptedInput(std::move(parsed.events));
    }
    if (!open()) return 1;
    if (opened_) opened_();
    engine_.loadSceneNow(options_.scene);

    // A capture draws frames of a fixed time (1 / fps) and stops after --frames of them
    // (--seconds × fps, 10 s by default, as headless); otherwise --frames ends the run after
    // that many drawn frames and --seconds after that much game time, and without either the
    // window plays until it is closed.
    const bool capture = !options_.screenshotFile.empty();
    std::int64_t drawnLimit = -1, gameLimit = -1;
    if (capture) {
        const double seconds = options_.seconds ? *options_.seconds : 10.0;
        drawnLimit = options_.frames ? *options_.frames : std::llround(seconds * options_.fps);
        drawnLimit = std::max<std::int64_t>(drawnLimit, 1);
    } else if (options_.frames) {
        drawnLimit = std::max<std::int64_t>(*options_.frames, 1);
    } else if (options_.seconds) {
        gameLimit = std::llround(static_cast<double>(*options_.seconds) * kGameFramesPerSecond);
    }
    const double captureSeconds = 1.0 / options_.fps;
    if (capture)  // not real time: every game frame of a long drawn frame is played
        engine_.frameStepper().setMaxGameFrames(gameFramesToPlayAll(captureSeconds));

    const bool logging = !options_.frameTimesFile.empty();
    FrameTimeLog frameTimes;
    // With timePasses: the passes' times and the swap's, summed over the drawn frames after
    // the first second.
    std::array<double, 6> passMs{};
    double swapMs = 0.0;
    int timedFrames = 0;
    FrameTimeRecord pending;  // the frame before this one, waiting for its length
    int exitCode = 0;
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 last = start;
    const double ticks = static_cast<double>(SDL_GetPerformanceFrequency());

    for (std::int64_t frame = 0; !quit_; ++frame) {
        const Uint64 now = SDL_GetPerformanceCounter();
        const double real = static_cast<double>(now - last) / ticks;
        last = now;
        frameMs_ = frame == 0 ? real * 1000.0 : frameMs_ * 0.9 + real * 100.0;
        if (logging && frame > 0) {
            pending.frameMs = real * 1000.0;
            frameTimes.add(pending);
        }

        measure();
        ui_->layout();  // presses must hit what is on screen now
        pumpEvents();
        if (quit_) break;
        if (ui_->wantsTextInput() != textInput_) {
            textInput_ = ui_->wantsTextInput();
            if (textInput_)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }

        engine_.runDrawnFrame(capture ? captureSeconds : real,
                              [&](double clock) { script.applyForFrame(engine_.input(), clock); });
        applyCursorState();
        if (engine_.quitRequested()) quit_ = true;
        const Uint64 uiStart = SDL_GetPerformanceCounter();
        drawFrame(static_cast<float>(capture ? captureSeconds : real));
        const double uiMs =
            static_cast<double>(SDL_GetPerformanceCounter() - uiStart) / ticks * 1e3;

        if (screenshotRequested_) {
            screenshotRequested_ = false;
            writeScreenshot(
                screenshotPath(screenshotFolder(engine_.options().dataFolder), std::time(nullptr)));
        }
        if (drawnLimit > 0 && frame + 1 >= drawnLimit) {
            if (capture) exitCode = writeScreenshot(options_.screenshotFile) ? 0 : 1;
            quit_ = true;
        }
        if (gameLimit >= 0 && static_cast<std::int64_t>(engine_.time().frameCount()) >= gameLimit)
            quit_ = true;
        const Uint64 swapStart = SDL_GetPerformanceCounter();
        if (render_->hasBackend())
            render_->backend()->present();
        else
            SDL_GL_SwapWindow(window_);
        if (options_.timePasses && static_cast<double>(now - start) / ticks >= 1.0) {
            const FrameStats& st = render_->frameStats();
            for (std::size_t k = 0; k < passMs.size(); ++k) passMs[k] += st.passMs[k];
            swapMs += static_cast<double>(SDL_GetPerformanceCounter() - swapStart) / ticks * 1e3;
            ++timedFrames;
        }

        if (logging) {
            pending =
                drawnFrameRecord(engine_, frame + 1, static_cast<double>(now - start) / ticks);
            pending.uiMs = uiMs;
            if (quit_) {
                pending.frameMs =
                    static_cast<double>(SDL_GetPerformanceCounter() - now) / ticks * 1e3;
                frameTimes.add(pending);
            }
        }
    }
    if (options_.timePasses && timedFrames > 0) {
        const double n = timedFrames;
        std::printf(
            "render passes (ms, mean of %d drawn frames): shadow %.2f, scene %.2f, effects %.2f, "
            "outline %.2f, overlays %.2f, output %.2f; swap %.2f\n",
            timedFrames, passMs[0] / n, passMs[1] / n, passMs[2] / n, passMs[3] / n, passMs[4] / n,
            passMs[5] / n, swapMs / n);
    }
    if (logging) {
        std::string error;
        if (!frameTimes.write(options_.frameTimesFile, &error)) {
            std::fprintf(stderr, "vaultline: %s\n", error.c_str());
            if (exitCode == 0) exitCode = 1;
        }
    }
    engine_.shutdown();
    close();
    return exitCode;
}

}  // namespace

int runWindowed(Engine& engine, const RunOptions& options, const std::function<void()>& opened) {
    WindowRunner runner(engine, options, opened);
    return runner.run();
}

bool windowSystemAvailable(std::string* reason) {
    // A hidden window with the context the game needs: a display alone is not enough.
    bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (started && drawsNowhere(reason)) return false;
    if (!started && !startVideoOnADisplay(SDL_INIT_VIDEO, reason)) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    bool ok = c != nullptr;
    if (!ok && reason) *reason = SDL_GetError();
    if (ok && epoxy_gl_version() < 33) {
        ok = false;
        if (reason) *reason = "OpenGL 3.3 is not available";
    }
    if (c) SDL_GL_DeleteContext(c);
    if (w) SDL_DestroyWindow(w);
    if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

}  // namespace vl
