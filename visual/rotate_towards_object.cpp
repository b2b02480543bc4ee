/*
 * Copies a MeleeBot's last known location in the late update and turns its own object to face it;
 * without a bot the rotation stays as it is.
 */
#include "visual/rotate_towards_object.h"

#include "enemies/melee_bot.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"

namespace vl::game {

void RotateTowardsObject::onStart() {
    // A reference that is already set wins over the parent search.
    if (!melee_bot) melee_bot = object().getComponentInParent<MeleeBot>();
}

void RotateTowardsObject::onLateUpdate() {
    const MeleeBot* bot = melee_bot.get();
    if (!bot) return;
    LookAtTarget = bot->LastKnownLocation;
    const Vec3 along = LookAtTarget - object().position();
    // Standing on the point itself there is no direction to look along.
    if (along.lengthSquared() < 1e-8f) return;
    object().setRotation(Quat::lookRotation(along.normalized()));
}

void RotateTowardsObject::reportFields(FieldWriter& out) const {
    out.field("LookAtTarget", LookAtTarget);
}

}  // namespace vl::game
