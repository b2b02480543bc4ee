// The engine context: the clock, input, preference store, layers, templates, the scene and
// the subsystems (physics, animation, audio, rendering), and the frame loop that runs them.
//
// Game frames and drawn frames. The game always runs 60 frames a second of unscaled time
// (kGameFrameSeconds, times the time scale for the scaled clock); the display draws as often
// as it can. runDrawnFrame(realSeconds) runs the game frames that fall due in a drawn frame
// (see FrameStepper: none, one or several, at most a cap) and then draws once, with the poses
// of cameras and meshes blended between the last two game frames. runFrame(dt) is one game
// frame of dt followed by drawing, for tests and tools that step the engine themselves.
//
// One game frame, in order:
//   a requested pause or resume of the world takes effect
//   input and clock advance
//   onStart of components that have not started
//   each fixed step that is due (at most maximumFixedSteps): onFixedStep, the physics step,
//     then the contact and trigger callbacks, then routines waiting for a fixed step
//   onStart of components created meanwhile; onUpdate
//   delayed calls that are due; timed routines that are due
//   subsystems' after-update work (animation controllers and their events)
//   onLateUpdate
//   subsystems' late work (audio, camera effects)
//   end of frame: deferred destroys, a requested scene load, preference save
//   subsystems note the frame's final poses (for the blend of drawn frames)
// Then, once per drawn frame: rendering.
//
// The world pause (setWorldPaused) stops the game without stopping the program: while it
// holds, game frames still come, but the scaled clock stands still (no fixed steps, no
// physics, no delayed call or routine that waits for game time), and only components on
// objects that run while paused (SceneObject::setRunsWhilePaused: the pause panel, the
// control that ends the pause, the music) get onStart, onUpdate, onLateUpdate and their
// routines; their animation controllers play on unscaled time. Everything else keeps the
// state it had. On resume, keys, buttons and sticks held through the pause read as released
// until they are let go and pressed again, so that nothing held moves the player or makes a
// press out of the pause.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/frame_stepper.h"
#include "engine/core/layers.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/storage/preference_store.h"

namespace vl {

// A subsystem the frame loop drives. Each hook runs at its place in the frame order above.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // One fixed physics step of dt seconds, after the components' onFixedStep.
    virtual void fixedStep(float dt) {}
    virtual void afterUpdate(float dt) {}
    virtual void afterLateUpdate(float dt) {}
    // The end of a game frame, after destroys and a scene load: the poses are final.
    virtual void gameFrameEnded() {}
    // Once per drawn frame; Engine::drawBlend() says where between the last two game frames.
    virtual void render() {}
    // After a scene load destroyed the old objects and before the builder runs.
    virtual void onSceneUnloaded() {}
    // The world pause took effect (true) or ended (false), at the start of a game frame.
    virtual void onWorldPauseChanged(bool paused) {}
};

// Named factories of object trees ("Robot", "Bullet", "Player").
class TemplateRegistry {
public:
    using Factory = std::function<SceneObject&(Scene&)>;
    void add(std::string name, Factory factory);
    bool has(std::string_view name) const;
    const Factory* find(std::string_view name) const;
    // A template's identifier: its place in the registry (stable for the engine's life, since
    // templates are only added or replaced); -1 when unknown.
    int indexOf(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::vector<std::pair<std::string, Factory>> entries_;
};

struct SceneEntry {
    std::string name;
    std::function<void(Scene&)> build;
};

// What the game asks of the mouse cursor; a window backend applies it every frame
// (a locked cursor is hidden and confined, and the mouse reports relative motion).
struct CursorState {
    bool locked = false;
    bool visible = true;
    // The game shows a menu or a panel (not play): a pad's D-pad, left stick and A button
    // then work the interface. A level turns it off while it is being played.
    bool menu = true;
};

struct EngineOptions {
    // Folder of the preference store and every file the game writes.
    std::filesystem::path dataFolder;
    bool headless = true;
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Time& time() { return time_; }
    Input& input() { return input_; }
    storage::PreferenceStore& prefs() { return prefs_; }
    LayerTable& layers() { return layers_; }
    TemplateRegistry& templates() { return templates_; }
    CursorState& cursor() { return cursor_; }
    Scene& scene() { return *scene_; }
    const EngineOptions& options() const { return options_; }
    bool headless() const { return options_.headless; }

    // --- Subsystems ---
    template <class T, class... Args>
    T& addSystem(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        systems_.push_back({std::type_index(typeid(T)), std::move(s)});
        return ref;
    }
    template <class T>
    T* system() const {
        for (const auto& s : systems_)
            if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.system.get());
        for (const auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.system.get())) return t;
        return nullptr;
    }

    // --- Scenes ---
    // The build list: index 0, 1, 2 ... in order of adding.
    void addScene(std::string name, std::function<void(Scene&)> build);
    int sceneCount() const { return static_cast<int>(sceneList_.size()); }
    int sceneIndexOf(std::string_view name) const;
    // Requests a load at the end of this frame. Unknown indices or names are logged and ignored.
    bool loadScene(int buildIndex);
    bool loadScene(std::string_view name);
    // Loads at once (start-up and tests).
    bool loadSceneNow(int buildIndex);

    // --- Frames ---
    // One drawn frame that took realSeconds: the game frames due (each kGameFrameSeconds,
    // preceded by beforeGameFrame(clock) with the unscaled seconds the frame's clock reaches,
    // which is where scripted input is fed), then drawing. Stops running game frames when
    // the game asks to quit. Returns the game frames run.
    template <class BeforeGameFrame>
    int runDrawnFrame(double realSeconds, BeforeGameFrame&& beforeGameFrame);
    int runDrawnFrame(double realSeconds) {
        return runDrawnFrame(realSeconds, [](double) {});
    }
    // One game frame of unscaledDeltaTime seconds, without drawing.
    void runGameFrame(float unscaledDeltaTime);
    // Draws once (the subsystems' render hooks) with the poses blended by blend (0..1, see
    // FrameStepper::alpha; 1 draws the last game frame as it is).
    void render(float blend = 1.0f);
    // One game frame of unscaledDeltaTime and its drawing, unblended.
    void runFrame(float unscaledDeltaTime);
    // Paces the game frames of runDrawnFrame (its cap, the time it dropped).
    FrameStepper& frameStepper() { return stepper_; }
    // The blend of the drawing in progress or last done.
    float drawBlend() const { return drawBlend_; }
    // Unscaled seconds the clock reaches at the end of the next game frame of runDrawnFrame.
    double nextGameFrameClock() const {
        return static_cast<double>(time_.frameCount() + 1) * kGameFrameSeconds;
    }

    // Called when the run ends: saves what is unsaved.
    void shutdown();
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // --- World pause ---
    // Requests the world pause or its end; it takes effect at the start of the next game
    // frame, so that a frame always runs whole. A scene load ends it.
    void setWorldPaused(bool paused) { pauseRequested_ = paused; }
    // What was last requested (the clock says what holds this frame: time().worldPaused()).
    bool worldPauseRequested() const { return pauseRequested_; }

    // --- Figures for the developer overlay and the frame-time log ---
    // Of the last drawn frame: game frames run, and milliseconds in their physics steps, in
    // the game frames as a whole (physics included) and in drawing.
    struct DrawnFrameFigures {
        int gameFrames = 0;
        double physicsMs = 0.0;
        double gameMs = 0.0;
        double renderMs = 0.0;
    };
    const DrawnFrameFigures& lastDrawnFrame() const { return lastDrawn_; }

private:
    struct SystemEntry {
        std::type_index type;
        std::unique_ptr<EngineSystem> system;
    };

    EngineOptions options_;
    Time time_;
    Input input_;
    storage::PreferenceStore prefs_;
    LayerTable layers_;
    TemplateRegistry templates_;
    CursorState cursor_;
    std::unique_ptr<Scene> scene_;
    std::vector<SystemEntry> systems_;
    std::vector<SceneEntry> sceneList_;
    int pendingLoad_ = -1;
    bool quitRequested_ = false;
    bool pauseRequested_ = false;
    FrameStepper stepper_;
    float drawBlend_ = 1.0f;
    DrawnFrameFigures drawing_;  // the drawn frame in progress
    DrawnFrameFigures lastDrawn_;
};

template <class BeforeGameFrame>
int Engine::runDrawnFrame(double realSeconds, BeforeGameFrame&& beforeGameFrame) {
    const int due = stepper_.advance(realSeconds);
    int ran = 0;
    for (; ran < due && !quitRequested_; ++ran) {
        beforeGameFrame(nextGameFrameClock());
        runGameFrame(kGameFrameSecondsF);
    }
    render(stepper_.alpha());
    return ran;
}

}  // namespace vl
