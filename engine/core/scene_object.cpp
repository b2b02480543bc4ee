/*
 * Implements the nodes of the scene tree: links, active state, pose, and the list of components
 * each object owns. Pose setters change only local values, then mark the object and its whole
 * subtree stale; world values are worked out when next read, pulling stale parents up to date
 * first. Changes of active state are decided here, but the walk over the subtree is left to the
 * scene. Children are held as plain pointers, so parent_ and children_ must be changed together.
 */
#include "engine/core/scene_object.h"

#include <algorithm>
#include <cassert>

#include "engine/base/log.h"
#include "engine/core/scene.h"

namespace vl {

SceneObject::SceneObject(Scene& scene, std::uint64_t id, std::string name)
    : scene_(&scene), id_(id), name_(std::move(name)), life_(std::make_shared<LifeRecord>()) {
    life_->target = this;
}

// The life record is shared and can outlive the object; clearing the target lets its holders see
// null instead of a dangling pointer.
SceneObject::~SceneObject() { life_->target = nullptr; }

void SceneObject::setLayer(int layer) {
    if (layer < 0 || layer > 31) {
        log::warning("layer " + std::to_string(layer) + " for '" + name_ +
                     "' is out of range 0..31; kept " + std::to_string(layer_));
        return;
    }
    // Returning early avoids marking the whole subtree as moved when nothing changed.
    if (layer_ == layer) return;
    layer_ = layer;
    invalidatePose();  // physics re-reads the object, filters included
}

// The flag covers a subtree: one set on any ancestor is enough for this object too.
bool SceneObject::runsWhilePaused() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o->runsWhilePaused_) return true;
    return false;
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active || destroyQueued_) return;
    activeSelf_ = active;
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    bool shouldBe = active && parentActive;
    // Under an inactive parent only activeSelf_ changes here, and no tree walk runs.
    if (shouldBe == activeInHierarchy_) return;
    if (shouldBe)
        scene_->activateTree(*this);
    else
        scene_->deactivateTree(*this);
}

// Walks down one name per path part, taking the first match in child order, inactive children
// included. "A/B" finds B under A, "A/" gives A, and an empty path gives null.
SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (SceneObject* c : cur->children_)
            if (!c->destroyQueued_ && c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<SceneObject*>(cur);
}

bool SceneObject::isChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* p = parent_; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

SceneObject& SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

std::string SceneObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    // A cycle would make each walk up parent_, such as root() or isChildOf(), run forever.
    if (newParent == this || (newParent && newParent->isChildOf(this))) {
        log::error("cannot parent '" + name_ + "' under itself or one of its children");
        return;
    }
    if (newParent && &newParent->scene() != scene_) {
        log::error("cannot parent '" + name_ + "' under an object of another scene");
        return;
    }
    Vec3 wp;
    Quat wr;
    Vec3 ws;
    // The world pose has to be read before parent_ changes, because stale values are rebuilt
    // through the current parent.
    if (keepWorldPose) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
    parent_ = newParent;
    // The object goes last among its new siblings, which matters to findChild() when names repeat.
    if (parent_) parent_->children_.push_back(this);
    if (keepWorldPose) {
        if (parent_) {
            localRotation_ = (parent_->rotation().inverse() * wr).normalized();
            localPosition_ = parent_->inverseTransformPoint(wp);
            // Scale is divided out per axis: world scale 6 under a parent of scale 2 becomes local
            // 3. Where the parent's scale is 0, the world value is kept as the local one.
            Vec3 ps = parent_->lossyScale();
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    // The pose is marked stale before the active state is refreshed, so code run by activation
    // reads the pose under the new parent.
    invalidatePose();
    refreshActiveInHierarchy();
}

void SceneObject::refreshActiveInHierarchy() {
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    // An object queued for destruction counts as inactive, so moving it under an active parent
    // cannot wake it.
    bool shouldBe = activeSelf_ && parentActive && !destroyQueued_;
    if (shouldBe == activeInHierarchy_) return;
    if (shouldBe)
        scene_->activateTree(*this);
    else
        scene_->deactivateTree(*this);
}

// --- Transform ---

void SceneObject::invalidatePose() {
    // Every descendant's world pose depends on this one, so all of them change version.
    worldDirty_ = true;
    // The version rises even if the object was already stale, so two changes without a read
    // between them still count as two.
    ++poseVersion_;
    // Picks the watchers that want this object but do not have it listed yet. With watchers 0 and
    // 2 marked (binary 101) and 0 already queued (001), fresh is 100 and only watcher 2 gets an
    // entry. Scene::takeMovedObjects clears the queued bit.
    if (const std::uint8_t fresh = poseWatchers_ & ~poseQueued_) {
        poseQueued_ |= fresh;
        for (int w = 0; w < Scene::kMoveWatchers; ++w)
            if (fresh & (1u << w)) scene_->movedObjects_[w].push_back(this);
    }
    for (SceneObject* c : children_) c->invalidatePose();
}

void SceneObject::updateWorldCache() const {
    // A clean object always has clean ancestors, since invalidation reaches all descendants, so
    // this one flag is enough.
    if (!worldDirty_) return;
    Mat4 local = Mat4::trs(localPosition_, localRotation_, localScale_);
    if (parent_) {
        // localToWorld() refreshes the parent's cache, so it must come before the direct read of
        // the parent's worldRotation_ below.
        worldMatrix_ = parent_->localToWorld() * local;
        worldRotation_ = (parent_->worldRotation_ * localRotation_).normalized();
    } else {
        worldMatrix_ = local;
        worldRotation_ = localRotation_;
    }
    worldPosition_ = worldMatrix_.translationPart();
    worldDirty_ = false;
}

void SceneObject::setLocalPosition(const Vec3& p) {
    // A NaN or infinity here would spread to the world pose of the whole subtree, so the old value
    // stays.
    if (!p.isFinite()) {
        log::warning("non-finite position for '" + name_ + "' ignored");
        return;
    }
    localPosition_ = p;
    invalidatePose();
}

void SceneObject::setLocalRotation(const Quat& q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
        !std::isfinite(q.w)) {
        log::warning("non-finite rotation for '" + name_ + "' ignored");
        return;
    }
    localRotation_ = q.normalized();
    invalidatePose();
}

void SceneObject::setLocalScale(const Vec3& s) {
    if (!s.isFinite()) {
        log::warning("non-finite scale for '" + name_ + "' ignored");
        return;
    }
    localScale_ = s;
    invalidatePose();
}

const Mat4& SceneObject::localToWorld() const {
    updateWorldCache();
    return worldMatrix_;
}

Vec3 SceneObject::position() const {
    updateWorldCache();
    return worldPosition_;
}

Quat SceneObject::rotation() const {
    updateWorldCache();
    return worldRotation_;
}

// Multiplies scales axis by axis up the tree, so 2 under a parent of 3 gives 6. Rotations between
// levels are ignored, so with uneven scales it can differ from what the world matrix does. Not
// cached: each call walks the ancestors.
Vec3 SceneObject::lossyScale() const {
    Vec3 s = localScale_;
    for (const SceneObject* p = parent_; p; p = p->parent_) s = Vec3::scale(s, p->localScale_);
    return s;
}

void SceneObject::setPosition(const Vec3& p) {
    if (parent_)
        setLocalPosition(parent_->inverseTransformPoint(p));
    else
        setLocalPosition(p);
}

void SceneObject::setRotation(const Quat& q) {
    if (parent_)
        setLocalRotation(parent_->rotation().inverse() * q);
    else
        setLocalRotation(q);
}

void SceneObject::setPositionAndRotation(const Vec3& p, const Quat& q) {
    // The fields are written directly below, bypassing the setters and their checks. One bad value
    // rejects both position and rotation.
    if (!p.isFinite() || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
        !std::isfinite(q.w)) {
        log::warning("non-finite pose for '" + name_ + "' ignored");
        return;
    }
    // One invalidation of the subtree for both changes.
    if (parent_) {
        localPosition_ = parent_->inverseTransformPoint(p);
        localRotation_ = (parent_->rotation().inverse() * q).normalized();
    } else {
        localPosition_ = p;
        localRotation_ = q.normalized();
    }
    invalidatePose();
}

Vec3 SceneObject::inverseTransformPoint(const Vec3& world) const {
    // Undo translation, rotation and scale without a general matrix inverse.
    Vec3 local = rotation().inverse() * (world - position());
    Vec3 s = lossyScale();
    // With an unrotated object at x = 10 and scale 2, world x = 16 gives (16 - 10) / 2 = 3. A
    // flattened axis has no inverse, so it yields 0 rather than infinity or NaN.
    return {s.x != 0 ? local.x / s.x : 0.0f, s.y != 0 ? local.y / s.y : 0.0f,
            s.z != 0 ? local.z / s.z : 0.0f};
}

void SceneObject::rotate(const Vec3& eulerDeg, bool worldSpace) {
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    Quat r = Quat::fromEuler(eulerDeg);
    if (worldSpace)
        setRotation(r * rotation());
    else
        setLocalRotation(localRotation_ * r);
}

void SceneObject::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 d = target - position();
    // A target within about 1e-6 units gives no usable direction, so the rotation is kept.
    if (d.lengthSquared() < 1e-12f) return;
    setRotation(Quat::lookRotation(d, up));
}

// --- Components ---

void SceneObject::attach(std::unique_ptr<Component> c) {
    // The owner and the list entry are set before the scene is told of the component. Moving the
    // unique_ptr does not move the component, so ref stays valid.
    c->object_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    scene_->registerComponent(ref);
}

int SceneObject::sendOperation(std::string_view name, const OperationArg& arg) {
    int n = 0;
    // Index loop: an operation may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // Fetched by index each time, because an added component may reallocate the vector.
        // Components added during the loop are reached too, as the size is read again.
        Component* c = components_[i].get();
        if (!c->destroyed_ && c->callOperation(name, arg)) ++n;
    }
    return n;
}

}  // namespace vl
