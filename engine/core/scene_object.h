// Scene objects: named nodes of the scene tree with a transform, a tag, a layer, an active
// flag and components. The scene owns every object; an object owns its components.
//
// The transform is stored locally (position, rotation, scale relative to the parent) and the
// world pose is derived and cached. poseVersion() changes whenever the world pose may have
// changed, which lets physics notice objects moved by game code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/mat4.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

class Scene;

class SceneObject {
public:
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Scene& scene() const { return *scene_; }
    std::uint64_t id() const { return id_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    // Physics layer, 0..31.
    int layer() const { return layer_; }
    void setLayer(int layer);

    // --- Activation ---
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    bool destroyed() const { return destroyQueued_; }

    // --- World pause ---
    // This object and everything below it keep running while the engine's world is paused
    // (Engine::setWorldPaused): the pause panel and the control that ends the pause.
    void setRunsWhilePaused(bool runs) { runsWhilePaused_ = runs; }
    // Set on this object or on one above it.
    bool runsWhilePaused() const;

    // --- Hierarchy ---
    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    SceneObject* child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // Direct child by name, or a path of names "a/b/c" below this object.
    SceneObject* findChild(std::string_view path) const;
    // Moves this object under newParent (null: top level). keepWorldPose keeps where it is in
    // the world; otherwise its local values stay and the world pose follows the new parent.
    void setParent(SceneObject* newParent, bool keepWorldPose = true);
    bool isChildOf(const SceneObject* ancestor) const;
    SceneObject& root();
    // "Root/Child/Grandchild".
    std::string path() const;

    // --- Transform ---
    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    Vec3 localEuler() const { return localRotation_.euler(); }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& q);
    void setLocalEuler(const Vec3& deg) { setLocalRotation(Quat::fromEuler(deg)); }
    void setLocalScale(const Vec3& s);

    Vec3 position() const;
    Quat rotation() const;
    Vec3 euler() const { return rotation().euler(); }
    // Scale in world axes, ignoring any shear from rotated parents.
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    void setEuler(const Vec3& deg) { setRotation(Quat::fromEuler(deg)); }
    void setPositionAndRotation(const Vec3& p, const Quat& q);

    const Mat4& localToWorld() const;
    Vec3 transformPoint(const Vec3& local) const { return localToWorld().transformPoint(local); }
    Vec3 inverseTransformPoint(const Vec3& world) const;
    // Direction from local to world axes (rotation only, no scale).
    Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(const Vec3& world) const {
        return rotation().inverse() * world;
    }
    // Vector from local to world (rotation and scale).
    Vec3 transformVector(const Vec3& local) const {
        return localToWorld().transformVector(local);
    }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    Vec3 right() const { return rotation() * Vec3::right(); }

    void rotate(const Vec3& eulerDeg, bool worldSpace = false);
    void lookAt(const Vec3& target, const Vec3& up = Vec3::up());

    std::uint64_t poseVersion() const { return poseVersion_; }
    // From now on a change of this object's world pose (its own or a parent's) lists it for
    // Scene::takeMovedObjects(watcher), so that a subsystem can leave still objects alone.
    // watcher comes from Scene::addMoveWatcher.
    void watchPose(int watcher) { poseWatchers_ |= static_cast<std::uint8_t>(1u << watcher); }

    // --- Components ---
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "T must derive from vl::Component");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    // First component of type T (or derived) on this object.
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_)
            if (!c->destroyQueued_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyQueued_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object, then its children depth first.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (SceneObject* c : children_)
            if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        forEachComponentInChildren<T>([&out](T& t) { out.push_back(&t); }, includeInactive);
        return out;
    }
    // Calls fn(T&) for each component of type T here and below, in the order of
    // getComponentsInChildren, without making a list.
    template <class T, class Fn>
    void forEachComponentInChildren(Fn&& fn, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (const auto& c : components_)
            if (!c->destroyQueued_)
                if (auto* t = dynamic_cast<T*>(c.get())) fn(*t);
        for (SceneObject* ch : children_) ch->forEachComponentInChildren<T>(fn, includeInactive);
    }
    // This object, then each parent up to the root.
    // The first component (not queued for destruction) with any of these kind bits
    // (Component::kindBits), on this object or, for the second, on the nearest object above.
    Component* componentOfKind(std::uint16_t bits) const {
        for (const auto& c : components_)
            if ((c->kindBits_ & bits) && !c->destroyQueued_) return c.get();
        return nullptr;
    }
    Component* componentOfKindInParent(std::uint16_t bits) const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (Component* c = o->componentOfKind(bits)) return c;
        return nullptr;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Sends a named operation to every component of this object that has it.
    // Returns how many components received it.
    int sendOperation(std::string_view name, const OperationArg& arg = {});

    const std::shared_ptr<LifeRecord>& lifeRecord() const { return life_; }

private:
    friend class Scene;
    friend class Component;
    SceneObject(Scene& scene, std::uint64_t id, std::string name);

    void attach(std::unique_ptr<Component> c);
    void invalidatePose();
    void updateWorldCache() const;
    void refreshActiveInHierarchy();

    Scene* scene_;
    std::uint64_t id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when the scene activates the object
    bool destroyQueued_ = false;
    bool keepAcrossLoads_ = false;
    bool runsWhilePaused_ = false;
    bool awakeQueued_ = false;
    bool dead_ = false;  // destroyed; memory freed at the next compaction
    std::uint8_t poseWatchers_ = 0;  // a bit per watcher (Scene::addMoveWatcher)
    std::uint8_t poseQueued_ = 0;    // in that watcher's list of moved objects
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<LifeRecord> life_;

    Vec3 localPosition_;
    Quat localRotation_;
    Vec3 localScale_ = Vec3::one();
    mutable bool worldDirty_ = true;
    mutable Vec3 worldPosition_;
    mutable Quat worldRotation_;
    mutable Mat4 worldMatrix_;
    std::uint64_t poseVersion_ = 1;
};

}  // namespace vl
