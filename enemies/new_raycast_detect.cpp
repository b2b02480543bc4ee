/*
 * Casts lines from the robot's eye to the player and keeps the answers as two flags for the
 * robot's other code. Every frame onUpdate stores a bearing and a height difference. The slower
 * SeePlayer reads those stored values before its second cast, so the two share state only through
 * the fields. FirstFrameSeePlayer runs the same look ahead of the schedule.
 */
#include "enemies/new_raycast_detect.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "movement/player_body.h"

namespace vl::game {
namespace {

constexpr float kFirstLook = 0.2f;
constexpr float kLookEvery = 0.5f;
// The view bounds are stored this far above the bearing they allow.
constexpr float kViewBoundOffset = 90.0f;

bool hitsPlayer(const std::optional<RaycastHit>& h) {
    return h && h->object && h->object->compareTag("Player");
}

}  // namespace

// Expects 0..360: 350 becomes -10, and exactly 180 becomes -180.
float signedYaw(float yaw) {
    return yaw < 180.0f ? yaw : yaw - 360.0f;
}

NewRaycastDetect::NewRaycastDetect() {
    bindOperation("SeePlayer", [this] { SeePlayer(); });
}

void NewRaycastDetect::onStart() {
    invokeRepeating("SeePlayer", kFirstLook, kLookEvery, [this] { SeePlayer(); });
}

void NewRaycastDetect::FirstFrameSeePlayer() {
    findPlayer();
    if (player) SeePlayer();
}

void NewRaycastDetect::findPlayer() {
    if (!scene().findComponent<Player>()) return;
    player = scene().findWithTag("Player");
}

// All four bounds are exclusive. With MinY 30 and MaxY 150, a bearing of 59 is inside and 60 is
// not.
bool NewRaycastDetect::insideView(float bearing, float height) const {
    return MinHeight < height && height < MaxHeight && MinY - kViewBoundOffset < bearing &&
           bearing < MaxY - kViewBoundOffset;
}

void NewRaycastDetect::SeePlayer() {
    // Both flags are cleared first, so a missing player or physics world reads as not seen.
    seeplayer_excludebot = false;
    seeplayer_stealth = false;
    // A robot made before the player (a level built ahead of the player's spawn) looks again.
    if (!player) findPlayer();
    const SceneObject* p = player.get();
    PhysicsWorld* world = engine().system<PhysicsWorld>();
    if (!p || !world) return;
    const Vec3 from = object().position();
    const Vec3 to = p->position();
    if (auto h = world->linecast(from, to, layer_mask_nobot); hitsPlayer(h)) {
        hit = *h;
        seeplayer_excludebot = true;
    }
    // Before the first onUpdate the bearing and height are still 0, which the default bounds count
    // as inside the view.
    if (!NeedstealthDetect || !insideView(rotationAngleY, HeightDifference)) return;
    if (auto h = world->linecast(from, to, layer_mask); hitsPlayer(h)) {
        hit = *h;
        seeplayer_stealth = true;
    }
}

void NewRaycastDetect::onUpdate() {
    const SceneObject* p = player.get();
    if (!p) return;
    rotationAngleY = signedYaw(object().localEuler().y);
    const Vec3 to = p->position() - object().position();
    if (to.lengthSquared() > 1e-8f) object().setRotation(Quat::lookRotation(to.normalized()));
    HeightDifference = p->position().y - object().position().y;
}

void NewRaycastDetect::reportFields(FieldWriter& out) const {
    out.field("seeplayer_excludebot", seeplayer_excludebot);
    out.field("seeplayer_stealth", seeplayer_stealth);
    out.field("rotationAngleY", rotationAngleY);
    out.field("HeightDifference", HeightDifference);
}

}  // namespace vl::game
