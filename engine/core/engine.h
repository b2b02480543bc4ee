// The engine context: the clock, input, preference store, layers, templates, the scene and
// the subsystems (physics, animation, audio, rendering), and the frame loop that runs them.
//
// One frame, in order:
//   input and clock advance
//   onStart of components that have not started
//   each fixed step that is due: onFixedStep, the physics step, then the contact and trigger
//     callbacks, then routines waiting for a fixed step
//   onStart of components created meanwhile; onUpdate
//   delayed calls that are due; timed routines that are due
//   subsystems' after-update work (animation controllers and their events)
//   onLateUpdate
//   subsystems' late work (audio, camera effects), then rendering
//   end of frame: deferred destroys, a requested scene load, preference save
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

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
    virtual void render() {}
    // After a scene load destroyed the old objects and before the builder runs.
    virtual void onSceneUnloaded() {}
};

// Named factories of object trees ("Robot", "Bullet", "Player").
class TemplateRegistry {
public:
    using Factory = std::function<SceneObject&(Scene&)>;
    void add(std::string name, Factory factory);
    bool has(std::string_view name) const;
    const Factory* find(std::string_view name) const;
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
    void runFrame(float unscaledDeltaTime);
    // Called when the run ends: saves what is unsaved.
    void shutdown();
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // Milliseconds of the last frame spent in the physics steps, for the developer overlay.
    double lastPhysicsMilliseconds() const { return lastPhysicsMs_; }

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
    double lastPhysicsMs_ = 0.0;
};

}  // namespace vl
