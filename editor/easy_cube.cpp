#include "editor/easy_cube.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "visual/blue_decoration.h"

namespace vl::game {

namespace {

void showAll(const std::vector<Ref<SceneObject>>& list, bool shown) {
    for (const Ref<SceneObject>& r : list)
        if (SceneObject* o = r.get()) o->setActive(shown);
}

void stretch(const std::vector<Ref<SceneObject>>& trims, float length) {
    for (const Ref<SceneObject>& r : trims)
        if (SceneObject* o = r.get()) o->setLocalScale({1.0f, 1.0f, length});
}

// Squared distance under which a position counts as the world origin.
constexpr float kAtOrigin = 1e-10f;

}  // namespace

void EasyCubeNew::UpdateScale() {
    SceneObject& body = object();
    root = body.parent();
    SceneObject* r = root.get();
    if (!r) return;

    // A size on the root (a block rebuilt from a file) moves into the body. Any size but unit
    // scale moves: one whose parts merely add up to 3, such as (2, 0.5, 0.5), left on the
    // root would draw right but be saved as the body's unit size next time.
    const Vec3 R = r->localScale();
    if (R.x != 1.0f || R.y != 1.0f || R.z != 1.0f) {
        const Vec3 B = body.localScale();
        body.setLocalScale({R.x * B.x, R.y * B.y, R.z * B.z});
        r->setLocalScale({1.0f, 1.0f, 1.0f});
    }

    // The editor moves the body; the root follows it. A body already at its root's origin
    // would move the root onto itself: that is left out, so that a level's worth of blocks
    // starting at once do not all mark their colliders moved.
    const Vec3 at = body.position();
    if (at.lengthSquared() >= kAtOrigin && body.localPosition() != Vec3{0.0f, 0.0f, 0.0f}) {
        r->setPosition(at);
        body.setLocalPosition({0.0f, 0.0f, 0.0f});
    }

    if (!NoDecoration && bd.size() > 1)
        if (BlueDecoration* second = bd[1].get())
            if (SceneObject* group = second->object().parent()) group->setRotation(body.rotation());

    const Vec3 size = body.localScale();
    stretch(x, size.x);
    stretch(y, size.y);
    stretch(z, size.z);
    for (const Ref<BlueDecoration>& d : bd)
        if (BlueDecoration* c = d.get()) c->UpdatePos();

    if (auto* faces = body.getComponent<EasyCubePrefab>()) {
        if (NoAutoRemove)
            faces->AddDecoration();
        else
            faces->RemoveBlueDecoration();
    }
}

void EasyCubeNew::reportFields(FieldWriter& out) const {
    out.field("NoAutoRemove", NoAutoRemove);
    out.field("NoDecoration", NoDecoration);
}

void EasyCubePrefab::onStart() {
    if (SceneObject* d = BlueDecoration.get()) d->setActive(true);
}

void EasyCubePrefab::AddDecoration() {
    for (const auto* list : {&Top, &Left, &Right, &Front, &Back, &Bottom}) showAll(*list, true);
}

void EasyCubePrefab::RemoveBlueDecoration() {
    SceneObject& body = object();
    const Vec3 s = body.localScale();
    AddDecoration();
    auto* world = body.scene().engine().system<PhysicsWorld>();
    if (!world) return;
    const Vec3 from = body.position();
    const Vec3 up = body.up(), right = body.right(), forward = body.forward();
    const struct {
        Vec3 direction;
        float reach;
        const std::vector<Ref<SceneObject>>* face;
    } rays[] = {
        {up, s.y, &Top},       {up * -1.0f, s.y, &Bottom},
        {right, s.x, &Right},  {right * -1.0f, s.x, &Left},
        {forward, s.z, &Front}, {forward * -1.0f, s.z, &Back},
    };
    for (const auto& ray : rays) {
        const auto hit = world->raycast(from, ray.direction, ray.reach + kFaceReachBeyond, layer);
        if (!hit || !hit->object) continue;
        // The hit must be the "EasyBlock" collider of another block of this kind. Blocks
        // touch the ray only from outside, but a collider of this block's own tree (a trim
        // with a collider, say) is never a neighbour.
        const SceneObject* neighbour = hit->object->parent();
        if (!neighbour || neighbour == &body || !neighbour->compareTag(body.tag())) continue;
        if (!neighbour->getComponent<EasyCubePrefab>()) continue;
        showAll(*ray.face, false);
    }
}

void EasyCubePrefab::reportFields(FieldWriter& out) const {
    out.field("layer", static_cast<std::int64_t>(layer));
}

}  // namespace vl::game
