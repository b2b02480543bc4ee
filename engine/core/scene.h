// The scene: the tree of scene objects, and the per-frame passes over their components.
//
// One Scene lives as long as the engine. Loading a scene (by build index or name) destroys
// every object not marked to survive loads and runs that scene's builder, so "the current
// scene" is whatever the last builder made. Destroying is deferred to the end of the frame.
//
// While a creation batch is open (scene building, template copies) the creation and enable
// callbacks wait, so that a builder can wire references between objects first; when the
// batch closes they run in creation order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/component.h"
#include "engine/core/name_table.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"

namespace vl {

class Engine;

class Scene {
public:
    explicit Scene(Engine& engine);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return *engine_; }

    // Build index and name of the scene the last load built (-1 and "" before any load).
    int buildIndex() const { return buildIndex_; }
    const std::string& name() const { return name_; }

    // --- Objects ---
    // A new active object at the origin, at the top level or under parent.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    // Destroys the object and everything below it at the end of this frame, or after delay
    // seconds of scaled time.
    void destroy(SceneObject& object, float delay = 0.0f);
    void destroy(Component& component, float delay = 0.0f);
    // Destroys at once, callbacks included. For scene unloading and tests; gameplay uses destroy().
    void destroyImmediate(SceneObject& object);
    // The object (a top-level object) survives scene loads.
    void keepAcrossLoads(SceneObject& object);

    // Copies a named template (Engine::templates()). Returns null and logs when unknown.
    SceneObject* instantiate(std::string_view templateName, SceneObject* parent = nullptr);
    SceneObject* instantiate(std::string_view templateName, const Vec3& position,
                             const Quat& rotation, SceneObject* parent = nullptr);

    // --- Finding ---
    // Active object by name, or by a path "Root/Child" from a top-level object.
    SceneObject* find(std::string_view nameOrPath) const;
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    // Every live object (including inactive ones) in creation order.
    const std::vector<SceneObject*>& objects() const { return objectList_; }
    std::vector<SceneObject*> rootObjects() const;
    template <class T>
    T* findComponent(bool includeInactive = false) const {
        for (SceneObject* o : objectList_)
            if (includeInactive || o->activeInHierarchy())
                if (T* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (SceneObject* o : objectList_)
            if (includeInactive || o->activeInHierarchy())
                for (T* t : o->getComponents<T>()) out.push_back(t);
        return out;
    }

    // Components added to the scene's objects so far. A component's idle callbacks (see
    // Component::idleEvent) only ever grow, so an answer worked out from the idle bits of an
    // object's components holds until this count changes.
    std::uint64_t componentsAdded() const { return componentsAdded_; }

    // Subsystems that leave still objects alone (physics, the renderer) each get a watcher:
    // objects they mark with SceneObject::watchPose are listed for them when they move.
    static constexpr int kMoveWatchers = 8;
    // A new watcher; -1 when all are taken.
    int addMoveWatcher() { return moveWatchers_ < kMoveWatchers ? moveWatchers_++ : -1; }
    // Calls fn(SceneObject&) for each object the watcher marked whose world pose changed since
    // its last call, once each, and forgets them.
    template <class Fn>
    void takeMovedObjects(int watcher, Fn&& fn) {
        if (watcher < 0 || watcher >= kMoveWatchers) return;
        std::vector<SceneObject*>& moved = movedObjects_[watcher];
        const auto bit = static_cast<std::uint8_t>(1u << watcher);
        // fn may move more objects: those are listed for the next call.
        const std::size_t n = moved.size();
        for (std::size_t i = 0; i < n; ++i) {
            SceneObject* o = moved[i];
            o->poseQueued_ &= static_cast<std::uint8_t>(~bit);
            if (!o->dead_) fn(*o);
        }
        moved.erase(moved.begin(), moved.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // --- Creation batches ---
    class Batch {
    public:
        explicit Batch(Scene& scene) : scene_(scene) { ++scene_.batchDepth_; }
        ~Batch() { scene_.closeBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Scene& scene_;
    };

    // --- Frame passes, driven by Engine ---
    // False while the world pause holds c back: the world is paused and c's object does not
    // run while paused (see Engine::setWorldPaused). Subsystems that advance components
    // (animation, audio) ask the same.
    bool runsThisFrame(const Component& c) const;
    void runStarts();
    void runFixedStep();
    void runUpdate();
    void runLateUpdate();
    void runDelayedCalls();
    void runRoutines(bool fixedStepPass);
    void endOfFrame();
    // A scene load: destroys everything not kept across loads, then runs the new builder
    // inside a creation batch.
    void unloadAll();
    void build(int buildIndex, std::string name, const std::function<void(Scene&)>& builder);

    // Routines started and not yet ended (diagnostics and tests).
    std::size_t runningRoutines() const;

private:
    friend class SceneObject;
    friend class Component;

    struct DelayedCall {
        Component* owner;
        NameTable::Id name;
        bool operation;  // calls the owner's bound operation of that name, not fn
        bool cancelled;
        float rate;
        double due;
        Callback fn;
    };
    struct RoutineEntry {
        Routine::Handle handle;
        Component* owner;
        RoutineId id;
        NameTable::Id name;
        WaitKind wait;
        bool cancelled;
        double resumeAt;  // scaled or unscaled seconds, by wait kind
        std::uint64_t resumeFrame;
    };
    struct DelayedDestroy {
        Ref<SceneObject> object;
        Ref<Component> component;
        double due;
    };

    // Scaled time of this frame; what delayed calls and routine waits count against.
    double now() const;
    double nowUnscaled() const;
    void registerComponent(Component& c);
    // Sets activeInHierarchy over the subtree where it changes, listing those objects at the
    // end of walkChanged_; returns where the list starts.
    std::size_t flipSubtree(SceneObject& root, bool active);
    void activateTree(SceneObject& root);
    void deactivateTree(SceneObject& root);
    void awaken(SceneObject& o);
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void queueStart(Component& c);
    void closeBatch();
    void queueDestroy(SceneObject& o);
    void queueDestroy(Component& c);
    void destroyNow(SceneObject& o);
    void destroyComponentNow(Component& c);
    void scheduleCall(Component& owner, std::string_view name, float delay, float rate, Callback fn,
                      bool operation);
    void cancelCall(DelayedCall& call);
    void cancelCallsOf(const Component& c);
    void cancelRoutine(RoutineEntry& r);
    void stopRoutinesOf(const Component& c);
    bool scheduleRoutine(Component& owner, Routine::Handle h, RoutineId id, NameTable::Id name);
    // Resumes routine i and files it under its next wait; returns false when it finished.
    bool resume(std::size_t i);
    void compact();
    // heldByPause: the world pause holds back the components it does not let run.
    void runPass(std::vector<Component*>& list, void (Component::*callback)(), std::uint8_t idleBit,
                 bool heldByPause);

    Engine* engine_;
    int buildIndex_ = -1;
    std::string name_;
    std::uint64_t componentsAdded_ = 0;
    std::uint64_t nextObjectId_ = 1;
    std::uint64_t nextRoutineId_ = 1;
    int batchDepth_ = 0;

    std::vector<std::unique_ptr<SceneObject>> objects_;  // ownership
    std::vector<SceneObject*> objectList_;                // live objects, creation order
    // The components of each pass, creation order; one whose class has no such callback
    // leaves after its first call.
    std::vector<Component*> fixedStepList_;
    std::vector<Component*> updateList_;
    std::vector<Component*> lateUpdateList_;
    // Per watcher, the objects it marked whose world pose changed, for takeMovedObjects().
    std::vector<SceneObject*> movedObjects_[kMoveWatchers];
    int moveWatchers_ = 0;
    std::vector<SceneObject*> batchQueue_;
    std::vector<Component*> startQueue_;
    // Names of delayed calls and routines.
    NameTable names_;
    // In order of scheduling; spent entries are dropped at the end of the frame and the
    // capacity kept, so steady frames allocate nothing. A call or routine may schedule more
    // while it runs: entries are reached by index, never by a reference held across a call.
    std::vector<DelayedCall> delayedCalls_;
    std::vector<RoutineEntry> routines_;
    std::vector<std::size_t> dueScratch_;
    bool runningCalls_ = false;     // a delayed-call pass is under way: no compaction
    bool runningRoutines_ = false;  // the same for routines
    // Scratch of activation, deactivation and destruction walks (nested walks append after
    // the outer walk's entries and take them off again).
    std::vector<SceneObject*> walkStack_;
    std::vector<SceneObject*> walkChanged_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    std::vector<DelayedDestroy> delayedDestroys_;
    // What the end of the frame must tidy: spent calls, finished routines, destroyed objects.
    bool compactCalls_ = false;
    bool compactRoutines_ = false;
    bool compactObjects_ = false;
    int passDepth_ = 0;  // a per-component pass is running
};

}  // namespace vl
