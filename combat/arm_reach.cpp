#include "combat/arm_reach.h"

#include <algorithm>
#include <optional>

#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics_world.h"

namespace vl::game {
namespace {

// A hand seen edge-on moves little along its sweep when the rig draws back; the pull needed
// is capped rather than grown without bound.
constexpr float kSmallestAlong = 0.25f;

}  // namespace

void ArmReach::onLateUpdate() {
    SceneObject& rig = object();
    if (!restKnown_) {
        rest_ = rig.localPosition();
        restKnown_ = true;
    }
    const SceneObject* from = eye.get();
    const SceneObject* parent = rig.parent();
    PhysicsWorld* physics = engine().system<PhysicsWorld>();
    float need = 0.0f;
    if (from && parent && physics && layer_mask != 0) {
        // The rig draws back along its parent's -z.
        const Vec3 back = parent->transformDirection({0.0f, 0.0f, -1.0f}).normalized();
        const Vec3 origin = from->position();
        for (const Ref<SceneObject>& h : hands) {
            const SceneObject* hand = h.get();
            if (!hand || !hand->activeInHierarchy()) continue;
            // Where the animation put the hand, with the rig at rest.
            const Vec3 d = hand->position() - back * pull_ - origin;
            const float reach = d.length();
            if (reach < 1e-4f) continue;
            const Vec3 dir = d / reach;
            const std::optional<RaycastHit> hit = physics->sphereCast(
                origin, handRadius, dir, reach, layer_mask, QueryTriggers::Collide);
            if (!hit) continue;
            const float over = reach - std::max(0.0f, hit->distance - skin);
            const float along = std::max(kSmallestAlong, Vec3::dot(dir, -back));
            need = std::max(need, over / along);
        }
    }
    need = std::min(need, maxPull);
    if (need >= pull_) {
        pull_ = need;
    } else {
        pull_ = mathf::moveTowards(pull_, need, returnSpeed * engine().time().deltaTime());
    }
    rig.setLocalPosition(rest_ + Vec3{0.0f, 0.0f, -pull_});
}

void ArmReach::reportFields(FieldWriter& out) const {
    out.field("pulledBack", pull_);
}

}  // namespace vl::game
