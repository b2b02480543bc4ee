// The companions on a robot's parts: the ragdoll limbs, the animated model's event receiver
// and the proximity marker.
#include "combat/timemanager.h"
#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

namespace vl::game {

// --- RagdollCollider ---

void RagdollCollider::onCreate() {
    layermask = engine().layers().mask({kRagdollLayerName});
    newbotdie = object().getComponentInParent<NewBotDie>();
}

void RagdollCollider::onContactEnter(const Contact& contact) {
    touched(contact.otherObject);
}

void RagdollCollider::onTriggerEnter(Collider& other) {
    touched(&other.object());
}

void RagdollCollider::touched(const SceneObject* other) {
    if (!other || other->layer() < 0 || !(layermask & (1u << other->layer()))) return;
    const NewBotDie* otherRobot = other->getComponentInParent<NewBotDie>();
    if (!otherRobot || !otherRobot->botisdead || !other->getComponent<RagdollCollider>()) return;
    if (NewBotDie* mine = newbotdie.get(); mine && mine != otherRobot) mine->Die();
}

// --- AnimationReference ---

AnimationReference::AnimationReference() {
    bindOperation("Dead", [this] { Dead(); });
    bindOperation("FootStep", [this] { FootStep(); });
    bindOperation("MeleeAtk", [this] { MeleeAtk(); });
}

void AnimationReference::onCreate() {
    newbotdie = object().getComponentInParent<NewBotDie>();
    for (const SceneObject* o = &object(); o && !meleebot; o = o->parent())
        for (const auto& c : o->components())
            if (c->typeName() == kMeleeRobotTypeName) {
                meleebot = c.get();
                break;
            }
}

void AnimationReference::Dead() {
    if (NewBotDie* robot = newbotdie.get()) robot->Die();
}

void AnimationReference::FootStep() {
    // The melee robot plays its own footstep sound.
    if (Component* melee = meleebot.get()) melee->callOperation("PLayFootStep");
}

// --- HealthBarFacing ---

void HealthBarFacing::onLateUpdate() {
    if (!viewer) viewer = scene().findWithTag("MainCamera");
    const SceneObject* camera = viewer.get();
    if (!camera) return;
    // Local +z away from the camera: the bar's x then runs left to right on screen.
    const Vec3 away = object().position() - camera->position();
    if (away.lengthSquared() < 1e-8f) return;
    object().setRotation(Quat::lookRotation(away.normalized()));
}

// --- ObjectTurnRed ---

namespace {
constexpr float kTurnRedDistance = 10.0f;
}

void ObjectTurnRed::onStart() {
    color = Color{1, 1, 1, 1};
    player = scene().findWithTag("Player");
}

void ObjectTurnRed::onUpdate() {
    const SceneObject* p = player.get();
    if (!p) return;
    if ((p->position() - object().position()).length() > kTurnRedDistance) return;
    const Color red{1, 0, 0, 1};
    if (color.r == red.r && color.g == red.g && color.b == red.b) return;
    color = red;
    // A material of its own, so that other objects that shared the old one keep their colour.
    if (MeshRenderer* r = object().getComponent<MeshRenderer>())
        r->material = makeMaterial(red, "Turned red");
}

void ObjectTurnRed::reportFields(FieldWriter& out) const {
    out.field("color", color);
}

}  // namespace vl::game
