/*
 * Runs the life of scene objects and components: creation, activation, frame callbacks, timed
 * calls, coroutines and destruction. Components join the callback lists when registered, but a
 * pass reaches them only after onCreate, onEnable and, through the start queue, onStart.
 * Destruction has two stages: destroyNow runs the callbacks and marks its targets dead, and
 * compact later drops the entries and frees the memory. Callbacks may re-enter this code, so
 * created_ and enabledCalled_ change before their callbacks run, and the running flags and
 * passDepth_ hold compaction back during a pass.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>

#include "engine/base/log.h"
#include "engine/core/engine.h"

namespace vl {

Scene::Scene(Engine& engine) : engine_(&engine) {
    // Room for a level's timers and walks, so that the first busy frames do not grow them.
    constexpr std::size_t kRoom = 64;
    delayedCalls_.reserve(kRoom);
    routines_.reserve(kRoom);
    dueScratch_.reserve(kRoom);
    walkStack_.reserve(kRoom);
    walkChanged_.reserve(kRoom);
    // A robot's death removes its whole body: the queues take a few of them at once.
    destroyQueue_.reserve(kRoom);
    componentDestroyQueue_.reserve(kRoom);
    delayedDestroys_.reserve(kRoom);
    routine_detail::reserveFrames();
}

// Calls no onDisable or onDestroy. Coroutine frames go first: destroying a frame runs the
// destructors of its locals, which may refer to components that must still exist then.
Scene::~Scene() {
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    delayedCalls_.clear();
    // Components first: their destructors may still look at their objects.
    for (auto& o : objects_) o->components_.clear();
    objects_.clear();
}

double Scene::now() const { return engine_->time().frameTime(); }
double Scene::nowUnscaled() const { return engine_->time().unscaledTime(); }

// --- Objects ---

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
    // A bad parent costs the link, not the object: the caller still gets a reference, to a
    // top-level object.
    if (parent && (&parent->scene() != this || parent->dead_)) {
        log::error("createObject('" + name + "'): the parent is destroyed or of another scene");
        parent = nullptr;
    }
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this, nextObjectId_++, std::move(name)));
    SceneObject* o = owned.get();
    objects_.push_back(std::move(owned));
    objectList_.push_back(o);
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    }
    // Activity is inherited at birth. Under an inactive parent, components added to the object get
    // no callbacks until activateTree reaches it.
    o->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    if (batchDepth_ > 0 && !o->awakeQueued_) {
        o->awakeQueued_ = true;
        batchQueue_.push_back(o);
    }
    return *o;
}

// Enters the component in the three pass lists at once, even when its object is inactive, since
// runPass skips whatever has not started. Within a batch only the object is queued, once, and
// awaken later handles its components together; otherwise onCreate and onEnable run before this
// returns, and onStart waits for runStarts.
void Scene::registerComponent(Component& c) {
    ++componentsAdded_;
    fixedStepList_.push_back(&c);
    updateList_.push_back(&c);
    lateUpdateList_.push_back(&c);
    SceneObject& o = c.object();
    if (!o.activeInHierarchy_) return;
    if (batchDepth_ > 0) {
        if (!o.awakeQueued_) {
            o.awakeQueued_ = true;
            batchQueue_.push_back(&o);
        }
        return;
    }
    if (!c.created_) {
        c.created_ = true;
        c.onCreate();
    }
    // onCreate may have disabled or destroyed the component or deactivated its object, so
    // everything is checked again.
    if (c.enabled_ && !c.destroyed_ && o.activeInHierarchy_ && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        c.onEnable();
        queueStart(c);
    }
}

void Scene::awaken(SceneObject& o) {
    // Index loop: a callback may add components to this object.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        // The reference outlives growth of the vector, because each component sits behind its own
        // unique_ptr. A component added by a callback may already have been awakened by
        // registerComponent; its flags then make this loop pass over it.
        Component& c = *o.components_[i];
        if (c.destroyed_ || !o.activeInHierarchy_) continue;
        if (!c.created_) {
            c.created_ = true;
            c.onCreate();
        }
        if (c.enabled_ && !c.destroyed_ && o.activeInHierarchy_ && !c.enabledCalled_) {
            c.enabledCalled_ = true;
            c.onEnable();
            queueStart(c);
        }
    }
}

void Scene::enableComponent(Component& c) {
    if (!c.created_) {
        c.created_ = true;
        c.onCreate();
    }
    if (!c.enabledCalled_ && c.enabled_ && c.object().activeInHierarchy_) {
        c.enabledCalled_ = true;
        c.onEnable();
        queueStart(c);
    }
}

// enabledCalled_ pairs the callbacks: onDisable runs only after an onEnable, and a second call
// does nothing. A start still queued is dropped by runStarts, and the next enabling queues it
// again.
void Scene::disableComponent(Component& c) {
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.onDisable();
    }
}

void Scene::queueStart(Component& c) {
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    startQueue_.push_back(&c);
}

namespace {
void collectSubtree(SceneObject& root, std::vector<SceneObject*>& out) {
    out.push_back(&root);
    for (std::size_t i = 0; i < root.children().size(); ++i) collectSubtree(*root.children()[i], out);
}
}  // namespace

// Changes activeInHierarchy_ over the subtree without calling anything, and returns the index in
// walkChanged_ where this walk's entries begin. Because no callback runs in here, all walks can
// share the one walkStack_.
std::size_t Scene::flipSubtree(SceneObject& root, bool active) {
    // Set the flags of the whole subtree first so that callbacks see a consistent tree.
    // Callbacks may flip other trees: they append to walkChanged_ after this walk's part and
    // take their part off again, so each walk reads its own entries by index.
    const std::size_t first = walkChanged_.size();
    walkStack_.clear();
    walkStack_.push_back(&root);
    while (!walkStack_.empty()) {
        SceneObject* o = walkStack_.back();
        walkStack_.pop_back();
        if (active) {
            const bool parentActive = o->parent_ ? o->parent_->activeInHierarchy_ : true;
            // Parents are popped before their children, so the parent's flag read here is already
            // the new one. An object switched off by itself ends the walk on its branch, and its
            // descendants stay inactive.
            if (!(o->activeSelf_ && parentActive && !o->dead_) || o->activeInHierarchy_) continue;
        } else if (!o->activeInHierarchy_) {
            continue;
        }
        o->activeInHierarchy_ = active;
        walkChanged_.push_back(o);
        // Pushed in reverse so that they pop in order: children A, B go on as B, A, and A is
        // visited first.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            walkStack_.push_back(*it);
    }
    return first;
}

// Awakens what the flip turned on, parents before children. Say this walk owns entries 0 to 4: an
// activation inside a callback appends from 5 and resizes back to 5, so end is fixed before the
// first callback and the entries are read by index.
void Scene::activateTree(SceneObject& root) {
    const std::size_t first = flipSubtree(root, true);
    const std::size_t end = walkChanged_.size();
    for (std::size_t i = first; i < end; ++i) {
        SceneObject* o = walkChanged_[i];
        if (batchDepth_ > 0) {
            if (!o->awakeQueued_) {
                o->awakeQueued_ = true;
                batchQueue_.push_back(o);
            }
        } else if (o->activeInHierarchy_ && !o->dead_) {
            awaken(*o);
        }
    }
    walkChanged_.resize(first);
}

// Stops the routines of each component in the part that was active, but leaves its delayed calls:
// they still run while the object is inactive, and only cancelling or destruction ends them.
void Scene::deactivateTree(SceneObject& root) {
    const std::size_t first = flipSubtree(root, false);
    const std::size_t end = walkChanged_.size();
    for (std::size_t i = first; i < end; ++i) {
        SceneObject* o = walkChanged_[i];
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component& c = *o->components_[k];
            if (c.destroyed_) continue;
            disableComponent(c);
            stopRoutinesOf(c);
        }
    }
    walkChanged_.resize(first);
}

void Scene::closeBatch() {
    assert(batchDepth_ > 0 && "closeBatch without an open batch");
    // Only the outermost batch awakens anything. The depth is 0 by the time the loop runs, which
    // lets objects made by callbacks awaken directly.
    if (--batchDepth_ > 0) return;
    // Index loop: awakening may create further objects, which awaken on their own.
    for (std::size_t i = 0; i < batchQueue_.size(); ++i) {
        SceneObject* o = batchQueue_[i];
        o->awakeQueued_ = false;
        if (!o->dead_ && o->activeInHierarchy_) awaken(*o);
    }
    batchQueue_.clear();
}

// With a delay of zero or less the object lives on until endOfFrame. A delayed request holds a
// Ref, so if the object goes by other means first, the entry reads as empty and is dropped.
void Scene::destroy(SceneObject& object, float delay) {
    if (object.dead_) return;
    if (delay > 0.0f) {
        delayedDestroys_.push_back({Ref<SceneObject>(object), {}, now() + delay});
        return;
    }
    queueDestroy(object);
}

void Scene::destroy(Component& component, float delay) {
    if (component.destroyed_) return;
    if (delay > 0.0f) {
        delayedDestroys_.push_back({{}, Ref<Component>(component), now() + delay});
        return;
    }
    queueDestroy(component);
}

void Scene::queueDestroy(SceneObject& o) {
    if (o.destroyQueued_) return;
    o.destroyQueued_ = true;
    destroyQueue_.push_back(&o);
}

void Scene::queueDestroy(Component& c) {
    if (c.destroyQueued_) return;
    c.destroyQueued_ = true;
    componentDestroyQueue_.push_back(&c);
}

// Runs the callbacks before returning, but compact may still put off freeing the memory when a
// pass is in progress.
void Scene::destroyImmediate(SceneObject& object) {
    if (object.dead_) return;
    destroyNow(object);
    compact();
}

// Ends a whole subtree in two rounds: each component gets its onDisable before the first onDestroy
// runs. Nothing is freed here, so raw pointers held by lists and queues last until compact.
void Scene::destroyNow(SceneObject& root) {
    if (root.dead_) return;
    // onDisable and onDestroy may destroy further objects: this walk keeps to its own part.
    const std::size_t first = walkChanged_.size();
    collectSubtree(root, walkChanged_);
    const std::size_t end = walkChanged_.size();
    for (std::size_t i = first; i < end; ++i) {
        SceneObject* o = walkChanged_[i];
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component& c = *o->components_[k];
            if (!c.destroyed_) disableComponent(c);
        }
    }
    for (std::size_t i = first; i < end; ++i) {
        SceneObject* o = walkChanged_[i];
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component& c = *o->components_[k];
            if (c.destroyed_) continue;
            // onDestroy goes only to components that had onCreate. It runs before the life record
            // is cleared, so a Ref to this component still works inside it, while components
            // handled earlier in the walk already read as gone.
            if (c.created_) c.onDestroy();
            c.destroyed_ = true;
            c.life_->target = nullptr;
            cancelCallsOf(c);
            stopRoutinesOf(c);
        }
        o->activeInHierarchy_ = false;
        o->destroyQueued_ = true;
        o->dead_ = true;
        o->life_->target = nullptr;
    }
    walkChanged_.resize(first);
    // Only the root is unlinked, from a parent that lives on; the links inside the dead subtree
    // stay as they are.
    if (root.parent_) {
        auto& siblings = root.parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), &root));
        root.parent_ = nullptr;
    }
    compactObjects_ = true;
}

// Follows the same order as destroyNow for a single component. Its object stays alive, and compact
// takes the component out of it.
void Scene::destroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    disableComponent(c);
    if (c.created_) c.onDestroy();
    c.destroyed_ = true;
    c.life_->target = nullptr;
    cancelCallsOf(c);
    stopRoutinesOf(c);
    compactObjects_ = true;
}

void Scene::keepAcrossLoads(SceneObject& object) {
    SceneObject& r = object.root();
    if (&r != &object)
        log::warning("'" + object.name() + "' is not a top-level object; keeping its root '" +
                     r.name() + "' across scene loads instead");
    // unloadAll looks at the mark on top-level objects only, so a mark on a child would have no
    // effect.
    r.keepAcrossLoads_ = true;
}

SceneObject* Scene::instantiate(std::string_view templateName, SceneObject* parent) {
    const TemplateRegistry::Factory* factory = engine_->templates().find(templateName);
    if (!factory) {
        log::error("no template named '" + std::string(templateName) + "'");
        return nullptr;
    }
    // While the batch is open, new objects are queued instead of awakened, so their onCreate and
    // onEnable come after the factory has finished and the parent is set.
    Batch batch(*this);
    SceneObject& o = (*factory)(*this);
    if (parent) o.setParent(parent, false);
    return &o;
}

SceneObject* Scene::instantiate(std::string_view templateName, const Vec3& position,
                                const Quat& rotation, SceneObject* parent) {
    const TemplateRegistry::Factory* factory = engine_->templates().find(templateName);
    if (!factory) {
        log::error("no template named '" + std::string(templateName) + "'");
        return nullptr;
    }
    Batch batch(*this);
    SceneObject& o = (*factory)(*this);
    if (parent) o.setParent(parent, false);
    // The pose is applied after the parent and still inside the batch, so the first callbacks
    // already find the object in place.
    o.setPositionAndRotation(position, rotation);
    return &o;
}

// --- Finding ---

SceneObject* Scene::find(std::string_view nameOrPath) const {
    // A plain name takes the first match among all active objects. For "Level/Door" the part
    // before the slash must name an active top-level object and the rest goes to findChild; if
    // that fails, the search goes on to the next root called "Level".
    std::size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (SceneObject* o : objectList_)
            if (o->activeInHierarchy_ && o->name_ == nameOrPath) return o;
        return nullptr;
    }
    std::string_view first = nameOrPath.substr(0, slash);
    for (SceneObject* o : objectList_)
        if (!o->parent_ && o->activeInHierarchy_ && o->name_ == first) {
            SceneObject* c = o->findChild(nameOrPath.substr(slash + 1));
            if (c && c->activeInHierarchy_) return c;
        }
    return nullptr;
}

SceneObject* Scene::findWithTag(std::string_view tag) const {
    for (SceneObject* o : objectList_)
        if (o->activeInHierarchy_ && o->tag_ == tag) return o;
    return nullptr;
}

std::vector<SceneObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (SceneObject* o : objectList_)
        if (o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o);
    return out;
}

// Includes inactive objects, and also destroyed ones until compaction, because destroyNow clears
// the parent of the root it ends.
std::vector<SceneObject*> Scene::rootObjects() const {
    std::vector<SceneObject*> out;
    for (SceneObject* o : objectList_)
        if (!o->parent_) out.push_back(o);
    return out;
}

// --- Frame passes ---

bool Scene::runsThisFrame(const Component& c) const {
    return !engine_->time().worldPaused() || c.object().runsWhilePaused();
}

void Scene::runStarts() {
    // Components the world pause holds back stay queued, in order, for the frame it ends.
    std::size_t kept = 0;
    // The size is read anew each round, so a component queued by an onStart starts in this same
    // pass. Held components move down to the front, and since kept never exceeds i, no unread
    // entry is overwritten.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        if (!c->destroyed_ && !runsThisFrame(*c)) {
            startQueue_[kept++] = c;
            continue;
        }
        // Cleared before the checks, so that a component dropped here for being disabled can be
        // queued again by its next onEnable.
        c->startQueued_ = false;
        if (c->destroyed_ || c->started_ || !c->enabledCalled_) continue;
        c->started_ = true;
        c->onStart();
    }
    startQueue_.resize(kept);
}

void Scene::runPass(std::vector<Component*>& list, void (Component::*callback)(),
                    std::uint8_t idleBit, bool heldByPause) {
    // A component whose class leaves the callback out says so the first time it is called
    // (Component's own version marks it idle) and leaves the list.
    const std::size_t n = list.size();
    bool idle = false;
    ++passDepth_;
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c->started_ || !c->enabledCalled_ || c->destroyed_) continue;
        if (heldByPause && !runsThisFrame(*c)) continue;
        (c->*callback)();
        idle |= (c->idleCallbacks_ & idleBit) != 0;
    }
    --passDepth_;
    // Erasing waits until the loop is over, because removing entries earlier would shift the
    // indices it uses.
    if (idle)
        std::erase_if(list, [idleBit](Component* c) { return (c->idleCallbacks_ & idleBit) != 0; });
}

void Scene::runFixedStep() {
    // The false means that this pass does not ask runsThisFrame, unlike the update and late update
    // passes.
    runPass(fixedStepList_, &Component::onFixedStep, Component::kIdleFixedStep, false);
}

void Scene::runUpdate() {
    runPass(updateList_, &Component::onUpdate, Component::kIdleUpdate, true);
}

void Scene::runLateUpdate() {
    runPass(lateUpdateList_, &Component::onLateUpdate, Component::kIdleLateUpdate, true);
}

// An operation carries no callback: its name is looked up on the owner when it falls due. A rate
// of zero or below makes the call run once, and a negative delay counts as zero.
void Scene::scheduleCall(Component& owner, std::string_view name, float delay, float rate,
                         Callback fn, bool operation) {
    if (!operation && !fn) {
        log::warning("delayed call '" + std::string(name) + "' on " +
                     std::string(owner.typeName()) + " has no callback; nothing scheduled");
        return;
    }
    DelayedCall& c = delayedCalls_.emplace_back();
    c.owner = &owner;
    c.name = names_.intern(name);
    c.operation = operation;
    c.cancelled = false;
    c.rate = std::max(0.0f, rate);
    c.due = now() + std::max(0.0f, delay);
    c.fn = std::move(fn);
}

void Scene::cancelCall(DelayedCall& call) {
    call.cancelled = true;
    // Releases what the callback captured at once. A call that cancels itself while running is
    // unaffected, since runDelayedCalls has moved its callback out of the entry.
    call.fn.reset();
    compactCalls_ = true;
}

// Runs each due call at most once per pass, picked before the first one runs, so a call scheduled
// meanwhile waits for the next pass even with no delay. The entries are named by index, which
// stays right because compact leaves them alone while runningCalls_ is set.
void Scene::runDelayedCalls() {
    const double t = now();
    dueScratch_.clear();
    for (std::size_t i = 0; i < delayedCalls_.size(); ++i)
        if (!delayedCalls_[i].cancelled && delayedCalls_[i].due <= t) dueScratch_.push_back(i);
    if (dueScratch_.empty()) return;
    // Earliest first, then in order of scheduling (std::sort: stable_sort would allocate).
    std::sort(dueScratch_.begin(), dueScratch_.end(), [this](std::size_t a, std::size_t b) {
        const double da = delayedCalls_[a].due, db = delayedCalls_[b].due;
        return da < db || (da == db && a < b);
    });
    runningCalls_ = true;
    for (std::size_t idx : dueScratch_) {
        DelayedCall& call = delayedCalls_[idx];
        // An earlier call in this pass may have cancelled this one or destroyed its owner. A call
        // held by the pause keeps its due time and so is picked again later.
        if (call.cancelled || call.owner->destroyed_ || !runsThisFrame(*call.owner)) continue;
        Component* owner = call.owner;
        const NameTable::Id name = call.name;
        const bool repeating = call.rate > 0.0f;
        // The next time counts from the due time, not from now, so lateness does not add up: due
        // at 1.0 with rate 0.5 and run at 1.02, it is next due at 1.5.
        if (repeating)
            call.due += call.rate;
        else
            call.cancelled = true;  // so that the call may schedule itself again by name
        if (call.operation) {
            if (!owner->callOperation(names_.text(name)))
                log::warning(std::string(repeating ? "repeating call '" : "delayed call '") +
                             std::string(names_.text(name)) + "' has no operation on " +
                             std::string(owner->typeName()));
            continue;
        }
        // The call may schedule more and so move the entries: it runs from here.
        Callback fn = std::move(call.fn);
        fn();
        // Looked up again because the vector may have grown. The callback goes back only if the
        // call did not cancel itself.
        DelayedCall& after = delayedCalls_[idx];
        if (repeating && !after.cancelled) after.fn = std::move(fn);
    }
    runningCalls_ = false;
    compactCalls_ = true;
}

// The entry owns h from here on. The routine runs up to its first wait before this returns, and a
// frame that is already finished or stopped is destroyed at once, since nothing is executing in it
// any more.
bool Scene::scheduleRoutine(Component& owner, Routine::Handle h, RoutineId id, NameTable::Id name) {
    RoutineEntry& e = routines_.emplace_back();
    e.handle = h;
    e.owner = &owner;
    e.id = id;
    e.name = name;
    e.wait = WaitKind::None;
    e.cancelled = false;
    e.resumeAt = 0.0;
    e.resumeFrame = 0;
    const std::size_t i = routines_.size() - 1;
    if (!resume(i)) {
        // Finished (or stopped) before its first wait.
        RoutineEntry& done = routines_[i];
        if (done.handle) {
            done.handle.destroy();
            done.handle = {};
        }
        done.cancelled = true;
        compactRoutines_ = true;
    }
    return true;
}

// Continues routine i to its next wait and turns the wait it left in its promise into a due time
// or frame. False means it finished or was stopped while running, and the caller must retire the
// entry.
bool Scene::resume(std::size_t i) {
    Routine::Handle h = routines_[i].handle;
    h.promise().wait = WaitKind::None;
    // Routines can start one another, so only the outermost run clears the flag; otherwise compact
    // could free a frame that is still executing.
    const bool outer = !runningRoutines_;
    runningRoutines_ = true;
    h.resume();
    if (outer) runningRoutines_ = false;
    // The routine may have started others: look the entry up again.
    RoutineEntry& e = routines_[i];
    if (h.done() || e.cancelled) return false;
    const auto& p = h.promise();
    e.wait = p.wait;
    switch (p.wait) {
        case WaitKind::Frame:
        case WaitKind::None:
            e.wait = WaitKind::Frame;
            // A routine that waits for the next frame during frame 10 becomes due at frame 11, so
            // it cannot resume twice in one frame.
            e.resumeFrame = engine_->time().frameCount() + 1;
            break;
        case WaitKind::Seconds: e.resumeAt = now() + p.seconds; break;
        case WaitKind::RealSeconds: e.resumeAt = nowUnscaled() + p.seconds; break;
        case WaitKind::FixedStep: break;
    }
    return true;
}

void Scene::runRoutines(bool fixedStepPass) {
    // Routines started during this pass have already run to their first wait and lie beyond n, so
    // they are first considered in a later pass.
    const std::size_t n = routines_.size();
    const std::uint64_t frame = engine_->time().frameCount();
    const bool outer = !runningRoutines_;
    runningRoutines_ = true;
    for (std::size_t i = 0; i < n; ++i) {
        const RoutineEntry& e = routines_[i];
        if (e.cancelled || !e.handle || !runsThisFrame(*e.owner)) continue;
        bool due = false;
        if (fixedStepPass) {
            // Fixed-step waits carry no time: the next fixed-step pass resumes them, and the
            // ordinary pass never does.
            due = e.wait == WaitKind::FixedStep;
        } else {
            switch (e.wait) {
                case WaitKind::Frame:
                case WaitKind::None: due = frame >= e.resumeFrame; break;
                case WaitKind::Seconds: due = now() >= e.resumeAt; break;
                case WaitKind::RealSeconds: due = nowUnscaled() >= e.resumeAt; break;
                case WaitKind::FixedStep: due = false; break;
            }
        }
        if (!due) continue;
        if (!resume(i)) {
            routines_[i].cancelled = true;
            compactRoutines_ = true;
        }
    }
    if (outer) runningRoutines_ = false;
}

void Scene::cancelCallsOf(const Component& c) {
    for (auto& call : delayedCalls_)
        if (call.owner == &c && !call.cancelled) cancelCall(call);
}

// Only marks the entry, since the routine may be stopping itself; compact destroys the frame once
// no routine is running.
void Scene::cancelRoutine(RoutineEntry& r) {
    r.cancelled = true;
    compactRoutines_ = true;
}

void Scene::stopRoutinesOf(const Component& c) {
    for (auto& r : routines_)
        if (r.owner == &c && !r.cancelled) cancelRoutine(r);
}

std::size_t Scene::runningRoutines() const {
    std::size_t n = 0;
    for (const auto& r : routines_)
        if (!r.cancelled && r.handle) ++n;
    return n;
}

// Moves delayed destroys that are due into the queues, then empties the object queue before the
// component queue. A component that went with its object is still in memory at that point and is
// skipped by its destroyed_ flag, which is why compact comes last.
void Scene::endOfFrame() {
    if (!delayedDestroys_.empty()) {
        const double t = now();
        for (auto& d : delayedDestroys_) {
            if (d.due > t) continue;
            if (SceneObject* o = d.object.get()) queueDestroy(*o);
            if (Component* c = d.component.get()) queueDestroy(*c);
            // Marks the entry as served for the sweep below, which also drops entries whose target
            // has gone early.
            d.due = -1.0;
        }
        std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) {
            return d.due < 0.0 || (!d.object && !d.component);
        });
    }
    // Index loops: onDestroy may destroy further objects.
    for (std::size_t i = 0; i < destroyQueue_.size(); ++i) destroyNow(*destroyQueue_[i]);
    destroyQueue_.clear();
    for (std::size_t i = 0; i < componentDestroyQueue_.size(); ++i)
        destroyComponentNow(*componentDestroyQueue_[i]);
    componentDestroyQueue_.clear();
    compact();
}

void Scene::compact() {
    // A pass in progress reaches its entries by index: they are dropped at the next compaction.
    if (compactCalls_ && !runningCalls_) {
        compactCalls_ = false;
        std::erase_if(delayedCalls_, [](const DelayedCall& c) { return c.cancelled; });
    }
    if (compactRoutines_ && !runningRoutines_) {
        compactRoutines_ = false;
        for (auto& r : routines_)
            if (r.cancelled && r.handle) {
                r.handle.destroy();
                r.handle = {};
            }
        // Also removes entries whose handle scheduleRoutine already destroyed.
        std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
    }
    // Only after something was destroyed: this walks every object. Not while a pass holds
    // pointers to components.
    if (!compactObjects_ || passDepth_ > 0 || runningCalls_ || runningRoutines_) return;
    compactObjects_ = false;
    auto gone = [](Component* c) { return c->destroyed_; };
    // The raw pointer lists are swept first, because the test reads destroyed_ from the components
    // that the steps below free.
    std::erase_if(startQueue_, gone);
    for (auto* list : {&fixedStepList_, &updateList_, &lateUpdateList_}) std::erase_if(*list, gone);
    std::erase_if(objectList_, [](SceneObject* o) { return o->dead_; });
    for (auto& moved : movedObjects_)
        std::erase_if(moved, [](SceneObject* o) { return o->dead_; });
    for (auto& o : objects_) {
        if (o->dead_) continue;
        std::erase_if(o->components_,
                      [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
    }
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) {
        if (!o->dead_) return false;
        o->components_.clear();
        return true;
    });
}

void Scene::unloadAll() {
    // The list is a copy, so callbacks that create or destroy objects do not disturb the loop. It
    // can hold dead objects, hence the check.
    for (SceneObject* o : rootObjects())
        if (!o->keepAcrossLoads_ && !o->dead_) destroyNow(*o);
    destroyQueue_.clear();
    componentDestroyQueue_.clear();
    compactCalls_ = compactRoutines_ = compactObjects_ = true;
    compact();
}

void Scene::build(int buildIndex, std::string name, const std::function<void(Scene&)>& builder) {
    buildIndex_ = buildIndex;
    name_ = std::move(name);
    // Objects the builder makes awaken only when the outermost batch closes, so their first
    // callbacks can find the whole level in place.
    Batch batch(*this);
    if (builder) builder(*this);
}

}  // namespace vl
