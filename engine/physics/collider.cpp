// Collider components: registration with the physics world and the geometric questions.
#include "engine/physics/collider.h"

#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"

namespace vl {

using namespace physics_detail;

// Links a collider component to the record the physics world keeps for it, and answers geometric
// questions from that record. Enabling hands the collider to the world; disabling takes it out but
// asks for its record to be kept, and the destructor gives up either kind. The two spatial queries
// flush the world first, then read the record, and fall back to a plain answer while the collider
// is not attached. Replacing a mesh touches only the component's own data and its version.
Collider::Collider(Shape shape) : shape_(shape) { addKindBits(kPhysicsKindCollider); }

Collider::~Collider() {
    if (world_) world_->removeCollider(*this);
    // A collider destroyed while switched off still has a record waiting for it, which has to be
    // given up with it.
    if (parkedIn_) parkedIn_->dropParked(*this);
}

void Collider::onEnable() {
    if (auto* w = engine().system<PhysicsWorld>())
        w->impl().addCollider(*this);
    else
        log::warning("physics: " + std::string(typeName()) + " on '" + object().name() +
                     "' has no physics world (add one with engine.addSystem<PhysicsWorld>())");
}

void Collider::onDisable() {
    // Its record waits for it to come back: a pooled bullet or a hit volume switched on again
    // costs no new record.
    if (world_) world_->removeCollider(*this, true);
}

PhysicsBody* Collider::attachedBody() const {
    // An attached record already holds the answer, null meaning static geometry. Before that, the
    // walk goes up from the collider's own object and skips bodies that are not active and
    // enabled.
    if (rec_ && rec_->attached) return rec_->owner ? rec_->owner->body : nullptr;
    for (const SceneObject* o = &object(); o; o = o->parent())
        for (const auto& c : o->components())
            if (auto* b = dynamic_cast<PhysicsBody*>(c.get()))
                if (b->isActiveAndEnabled()) return b;
    return nullptr;
}

Bounds Collider::bounds() const {
    if (world_) world_->flush();
    if (rec_ && rec_->attached) return world_->bounds(*rec_);
    const Vec3 p = object().position();
    return {p, p};
}

Vec3 Collider::closestPoint(const Vec3& point) const {
    if (world_) world_->flush();
    // A point with a NaN or infinite coordinate comes back unchanged.
    if (!rec_ || !rec_->attached || !rec_->shape || !point.isFinite()) return point;
    return toVl(closestPointOnShape(*rec_, world_->worldTransform(*rec_), toBt(point)));
}

bool MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices) {
    const std::string who = "MeshCollider";
    if (indices.size() % 3 != 0) {
        log::error(who + ": " + std::to_string(indices.size()) +
                   " indices is not a whole number of triangles; mesh unchanged");
        return false;
    }
    for (std::uint32_t i : indices)
        if (i >= vertices.size()) {
            log::error(who + ": index " + std::to_string(i) + " is past the " +
                       std::to_string(vertices.size()) + " vertices; mesh unchanged");
            return false;
        }
    for (const Vec3& v : vertices)
        if (!v.isFinite()) {
            log::error(who + ": a vertex is not finite; mesh unchanged");
            return false;
        }
    // Nothing is assigned until all checks have passed, so a refused mesh leaves vertices, indices
    // and version matching each other.
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    // ShapeKey carries this version, so a new mesh differs from the built one without comparing
    // vertices.
    ++meshVersion_;
    return true;
}

}  // namespace vl
