// Collision groups: membership changes reach the physics world, which settles them at its
// next flush.
#include "engine/physics/collision_group.h"

#include <atomic>

#include "engine/core/scene_object.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/collider.h"

namespace vl {

namespace {
std::atomic<std::uint64_t> gNextGroupId{1};
}  // namespace

CollisionGroup::CollisionGroup() : id_(gNextGroupId.fetch_add(1, std::memory_order_relaxed)) {
    addKindBits(kPhysicsKindGroup);
}

void CollisionGroup::onEnable() {
    live_ = true;
    regroup();
}

void CollisionGroup::onDisable() {
    live_ = false;
    regroup();
}

void CollisionGroup::regroup() {
    object().forEachComponentInChildren<Collider>(
        [](Collider& c) { physics_detail::WorldImpl::regroup(c); }, true);
}

}  // namespace vl
