#include "combat/raycast_target.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "combat/hit_volumes.h"
#include "combat/melee_target.h"
#include "combat/outline_effect.h"
#include "combat/player_attack.h"
#include "engine/animation/animation_controller.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/mathf.h"
#include "engine/math/quat.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/post_process.h"
#include "movement/rigidbody_first_person_controller.h"
#include "settings/save_game.h"

namespace vl::game {
namespace {

constexpr const char* kEnemy = "enemy";
constexpr const char* kRobotLimb = "RagdollColliders";
constexpr const char* kPlayer = "Player";
constexpr const char* kAirAttack = "AirAttack";
// Field-of-view rates: up in 1/30 s, back down in 0.2 s.
constexpr float kFovUpRate = 30.0f;
constexpr float kFovDownRate = 5.0f;
// The end of a glide lifts the body off at this speed (m/s).
constexpr float kReleaseSpeed = 1.0f;
// Camera levelling speed towards a target the player does not pitch at.
constexpr float kCamGoBackSpeed = 3.0f;
// The body is swept as three spheres up its 2 m capsule: knees, waist and chest.
constexpr float kSweepRadius = 0.38f;
constexpr float kSweepHeights[] = {-0.5f, 0.0f, 0.5f};
constexpr float kSweepSkin = 0.02f;

struct GlideRow {
    std::string_view states[3];
    float RaycastTarget::*travel;
    float RaycastTarget::*back;
    float RaycastTarget::*up;
};

// The attack states that glide, in the order they are tested.
constexpr GlideRow kGlideRows[] = {
    {{"Punch1", "Punch2", "Punch3"},
     &RaycastTarget::traveltimepunch,
     &RaycastTarget::backoffsetpunch,
     &RaycastTarget::upoffsetpunch},
    {{"Punch4", "Punch5", {}},
     &RaycastTarget::traveltimepunch,
     &RaycastTarget::backoffsetpunch,
     &RaycastTarget::upoffsetpunch},
    {{"KickCam", {}, {}},
     &RaycastTarget::traveltimekick,
     &RaycastTarget::backoffsetkick,
     &RaycastTarget::upoffsetkick},
    {{"SlideKick", {}, {}},
     &RaycastTarget::traveltimeslide,
     &RaycastTarget::backoffsetslide,
     &RaycastTarget::upoffsetslide},
    {{"TraversalKickLCam", {}, {}},
     &RaycastTarget::traveltimekickL,
     &RaycastTarget::backoffsetkickL,
     &RaycastTarget::upoffsetkickL},
    {{"TraversalKickRCam", {}, {}},
     &RaycastTarget::traveltimekickR,
     &RaycastTarget::backoffsetkickR,
     &RaycastTarget::upoffsetkickR},
    {{"BashLeft", {}, {}},
     &RaycastTarget::traveltimebashL,
     &RaycastTarget::backoffsetbashL,
     &RaycastTarget::upoffsetbashL},
    {{"BashRight", {}, {}},
     &RaycastTarget::traveltimebashR,
     &RaycastTarget::backoffsetbashR,
     &RaycastTarget::upoffsetbashR},
    {{kAirAttack, {}, {}},
     &RaycastTarget::traveltimeAirAttack,
     &RaycastTarget::backoffsetAirAttack,
     &RaycastTarget::upoffsetAirAttack},
    {{"GroundKick", "SpinKick", "HeavyPunch"},
     &RaycastTarget::traveltimeGroundKick,
     &RaycastTarget::backoffsetGroundKick,
     &RaycastTarget::upoffsetGroundKick},
};

// Robots, their limbs and the player's own colliders never block the sight or the glide.
bool passable(const SceneObject* o) {
    return !o || o->compareTag(kEnemy) || o->compareTag(kRobotLimb) || o->compareTag(kPlayer);
}

Quat yawRotation(const Vec3& direction) {
    return Quat::fromEuler(0.0f, Quat::lookRotation(direction).euler().y, 0.0f);
}

bool hasHorizontalLength(const Vec3& d) {
    return d.x * d.x + d.z * d.z > 1e-8f;
}

}  // namespace

std::optional<GlideParameters> RaycastTarget::glideFor(std::string_view state) const {
    for (const GlideRow& row : kGlideRows)
        for (std::string_view s : row.states)
            if (!s.empty() && s == state)
                return GlideParameters{this->*row.travel, this->*row.back, this->*row.up};
    return std::nullopt;
}

// --- Before the first frame ---

void RaycastTarget::onStart() {
    SceneObject& self = object();
    if (!playerattack) playerattack = self.getComponentInParent<PlayerAttack>();
    if (!PostProcess) PostProcess = self.getComponent<PostProcessStack>();
    if (!cam) cam = self.getComponent<Camera>();
    if (!anim) {
        if (const SceneObject* model = scene().findWithTag(kPlayerAnimTag))
            anim = model->getComponentInParent<AnimationController>();
    }
    if (!rb) rb = self.getComponentInParent<PhysicsBody>();
    if (!rbfps) rbfps = self.getComponentInParent<RigidbodyFirstPersonController>();

    applyGraphicsSettings();

    auto find = [](const Ref<SceneObject>& volume, Ref<PunchCollider>& component, float& damage) {
        if (const SceneObject* v = volume.get()) component = v->getComponent<PunchCollider>();
        if (const PunchCollider* c = component.get()) damage = c->damage;
    };
    find(PunchCol, meleepunch, normalpunch);
    find(KickCol, meleekick, normalkick);
    find(KickLTCol, meleekickLT, normalkickLT);
    find(KickRTCol, meleekickRT, normalkickRT);
    if (const RigidbodyFirstPersonController* c = rbfps.get()) {
        defaultXsens = c->mouseLook.XSensitivity;
        defaultYsens = c->mouseLook.YSensitivity;
    }
}

void RaycastTarget::applyGraphicsSettings() {
    const SaveGame& settings = SaveGame::Instance();
    if (PostProcessStack* p = PostProcess.get()) {
        if (settings.ImageEffects == "Yes") p->setEnabled(true);
        if (settings.ImageEffects == "No") p->setEnabled(false);
    }
    const int w = settings.NativeWidth;
    const int h = settings.NativeHeight;
    // A record without a native size (never measured) leaves the camera and screen alone.
    if (w <= 0 || h <= 0) return;
    if (Camera* c = cam.get()) c->aspect = static_cast<float>(w) / static_cast<float>(h);
    int divisor = 0;
    if (settings.ResolutionSetting == "Low") divisor = 3;
    if (settings.ResolutionSetting == "Med") divisor = 2;
    if (settings.ResolutionSetting == "High") divisor = 1;
    if (divisor == 0) return;
    if (Platform* platform = Platform::of(engine()))
        platform->setRenderResolution(std::max(1, w / divisor), std::max(1, h / divisor));
}

// --- Interface ---

void RaycastTarget::LookAtEnemy() {
    ++lookRequests_;
    SceneObject* target = enemy.get();
    if (!target || targetGone()) return;
    if (outOfSight(object().position(), *target)) return;
    PhysicsBody* body = rb.get();
    SceneObject& player = body ? body->object() : object();
    if (body) body->isKinematic = true;
    lookat = target->position() - player.position();
    enemyPos = target->position();
    Islookat = true;
    callonce = false;
    blocked_ = false;
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->canrotate = false;
    t = 0.0f;
}

void RaycastTarget::Lookat() {
    Islookat = true;
    callonce = false;
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->canrotate = false;
}

void RaycastTarget::ResetDamage() {
    if (PunchCollider* c = meleekick.get()) c->damage = normalkick;
    if (PunchCollider* c = meleepunch.get()) c->damage = normalpunch;
    if (PunchCollider* c = meleekickLT.get()) c->damage = normalkickLT;
    if (PunchCollider* c = meleekickRT.get()) c->damage = normalkickRT;
}

void RaycastTarget::InvokeNextFrame(Function callback, std::string_view text) {
    callNextFrame(std::move(callback), text);
}

// --- Each frame ---

void RaycastTarget::onUpdate() {
    const float dt = engine().time().deltaTime();
    RigidbodyFirstPersonController* c = rbfps.get();

    // The view holds still while the ability wheel is open; closing it brings back the
    // sensitivities of the level's start. At other times the sensitivities are left to
    // whoever sets them.
    if (c) {
        const PlayerAttack* a = playerattack.get();
        const bool choosing = a && a->isChoosingAbility;
        if (choosing) {
            c->mouseLook.XSensitivity = 0.0f;
            c->mouseLook.YSensitivity = 0.0f;
        } else if (wheelHeldLook_) {
            c->mouseLook.XSensitivity = defaultXsens;
            c->mouseLook.YSensitivity = defaultYsens;
        }
        wheelHeldLook_ = choosing;
    }

    // A dead robot loses its outline at once. A glide already on its way to it goes on to
    // where the robot stood, the camera levelling (faceTarget); otherwise, and as soon as the
    // robot is removed, it is no target and a glide to it ends now.
    if (enemy && targetGone()) {
        dropOutline();
        if (!Islookat || targetRemoved()) enemy.reset();
    }

    if (t >= 1.0f || (Islookat && !enemy) || LookCancel) {
        LookCancel = false;
        if (!callonce) endOfGlide();
    }

    if (!c || !c->IsAttack) chooseTarget();

    Camera* camera = cam.get();
    if (camera) camera->fieldOfView = mathf::lerp(DefaultFOV, AttackFOV, FOV_t);
    if (!Islookat) {
        FOV_t = mathf::clamp(FOV_t - kFovDownRate * dt, 0.0f, 1.0f);
        return;
    }
    FOV_t = mathf::clamp(FOV_t + kFovUpRate * dt, 0.0f, 1.0f);
    SceneObject* target = enemy.get();
    if (!target) {
        LookCancel = true;
        return;
    }
    faceTarget(*target, dt);
    glide(dt);
}

void RaycastTarget::endOfGlide() {
    Islookat = false;
    callonce = true;
    RigidbodyFirstPersonController* c = rbfps.get();
    if (c && c->GrabbedByEnemy) return;
    // The look targets followed every turn of the glide (the controller resyncs them while
    // canrotate is clear), so handing the look back keeps the view where it is.
    if (c) c->canrotate = true;
    if (PhysicsBody* body = rb.get()) {
        body->isKinematic = false;
        body->setVelocity(body->object().up() * kReleaseSpeed);
    }
}

void RaycastTarget::onDisable() {
    // Never leave the player kinematic and without a look.
    if (Islookat) endOfGlide();
}

// --- Target choice and outline ---

void RaycastTarget::chooseTarget() {
    const AttackColliderPriority* forward = DetectEnemyForward.get();
    const AttackColliderDetect* below = AirAttackDetect.get();
    SceneObject* ahead = forward && forward->Obstruction ? forward->enemy.get() : nullptr;
    SceneObject* under = below && below->Obstruction && !below->Object.empty()
                             ? below->Object.front().get()
                             : nullptr;
    if (ahead) {
        if (ahead != enemy.get()) setTarget(ahead);
    } else if (under) {
        if (under != enemy.get()) setTarget(under);
    } else if (enemy || outlineenemy) {
        dropOutline();
        enemy.reset();
    }
}

void RaycastTarget::setTarget(SceneObject* robot) {
    enemy = robot;
    OutlineEffect* outline = robot->getComponentInChildren<OutlineEffect>(true);
    if (outline == outlineenemy.get()) return;
    // Only the current target is outlined, also when the new one has no outline.
    dropOutline();
    if (!outline) return;
    outline->setColor(kOutlineTargetColor);
    outline->setEnabled(true);
    outlineenemy = outline;
}

void RaycastTarget::dropOutline() {
    if (OutlineEffect* o = outlineenemy.get()) {
        o->setColor(kOutlineOtherColor);
        o->setEnabled(false);
    }
    outlineenemy.reset();
}

MeleeTarget* RaycastTarget::targetHealth() const {
    const SceneObject* e = enemy.get();
    return e ? meleeTargetOn(*e) : nullptr;
}

bool RaycastTarget::attackRequestedOrRunning() const {
    // The attack controller's own flags: a request made this frame, after the controller's
    // IsAttack was set for the frame, already counts.
    if (const PlayerAttack* a = playerattack.get()) return a->AttackInput || a->isatk;
    const RigidbodyFirstPersonController* c = rbfps.get();
    return c && c->IsAttack;
}

bool RaycastTarget::targetRemoved() const {
    const SceneObject* e = enemy.get();
    return !e || e->destroyed() || !e->activeInHierarchy();
}

bool RaycastTarget::targetGone() const {
    if (targetRemoved()) return true;
    const MeleeTarget* h = targetHealth();
    return h && !h->fighting();
}

bool RaycastTarget::outOfSight(const Vec3& from, const SceneObject& target) {
    PhysicsWorld* physics = engine().system<PhysicsWorld>();
    if (!physics) return false;
    const Vec3 d = target.position() - from;
    const float distance = d.length();
    if (distance < 1e-4f) return false;
    physics->raycastAll(from, d, distance, hitBuffer_, layer_mask, QueryTriggers::Ignore);
    for (const RaycastHit& h : hitBuffer_)
        if (!passable(h.object)) return true;
    return false;
}

// --- The glide ---

void RaycastTarget::faceTarget(SceneObject& target, float dt) {
    PhysicsBody* body = rb.get();
    SceneObject& player = body ? body->object() : object();
    const float k = mathf::clamp(lookatenemyspeed * dt, 0.0f, 1.0f);
    const MeleeTarget* health = targetHealth();
    const bool plunging = anim && anim->currentState(0).name() == kAirAttack;
    if (!plunging && health && health->fighting()) {
        const Vec3 d = target.position() - player.position();
        if (hasHorizontalLength(d))
            player.setRotation(Quat::lerp(player.rotation(), yawRotation(d), k));
        SceneObject& camera = object();
        const Vec3 e = target.position() - camera.position();
        if (e.length() > 1e-4f) {
            const float pitch = (Quat::lookRotation(e) * Quat::fromEuler(lookatoffset)).euler().x;
            camera.setLocalRotation(
                Quat::lerp(camera.localRotation(), Quat::fromEuler(pitch, 0.0f, 0.0f), k));
        }
        return;
    }
    if (RigidbodyFirstPersonController* c = rbfps.get()) c->CamGoBack(kCamGoBackSpeed);
    if (hasHorizontalLength(lookat))
        player.setRotation(Quat::lerp(player.rotation(), yawRotation(lookat), k));
}

void RaycastTarget::glide(float dt) {
    if (!anim) return;
    const std::optional<GlideParameters> row = glideFor(anim->currentState(0).name());
    if (!row) {
        // The attack state has not begun yet (a cross-fade takes a few frames after the
        // request): the player waits where it is, kinematic, still turning. Once no attack
        // is requested or running (the attack ended before a long glide) the glide ends
        // where it is instead of holding the player.
        if (!attackRequestedOrRunning()) LookCancel = true;
        return;
    }
    // A travel time that is not positive reaches the goal at once.
    t = row->travelTime > 0.0f ? t + dt / row->travelTime : 1.0f;
    PhysicsBody* body = rb.get();
    SceneObject& player = body ? body->object() : object();
    const Vec3 from = player.position();
    const Vec3 goal = enemyPos - player.forward() * row->backOffset + player.up() * row->upOffset;
    const Vec3 to = Vec3::lerp(from, goal, mathf::clamp(t, 0.0f, 1.0f));
    player.setPosition(sweep(from, to));
    // Stopped by a wall: the player stays in front of it and gets its physics back.
    if (blocked_) {
        t = 1.0f;
        endOfGlide();
    }
}

Vec3 RaycastTarget::sweep(const Vec3& from, const Vec3& to) {
    PhysicsWorld* physics = engine().system<PhysicsWorld>();
    const Vec3 d = to - from;
    const float distance = d.length();
    if (!physics || distance < 1e-5f) return to;
    const Vec3 direction = d / distance;
    float allowed = distance;
    for (float height : kSweepHeights) {
        const Vec3 origin = from + Vec3::up() * height;
        const std::optional<RaycastHit> hit = physics->sphereCast(
            origin, kSweepRadius, direction, distance, layer_mask, QueryTriggers::Ignore);
        if (!hit || passable(hit->object)) continue;
        allowed = std::min(allowed, std::max(0.0f, hit->distance - kSweepSkin));
    }
    if (allowed >= distance) return to;
    blocked_ = true;
    return from + direction * allowed;
}

void RaycastTarget::reportFields(FieldWriter& out) const {
    out.field("enemy", enemy ? enemy->path() : std::string());
    out.field("Islookat", Islookat);
    out.field("callonce", callonce);
    out.field("LookCancel", LookCancel);
    out.field("t", t);
    out.field("FOV_t", FOV_t);
    out.field("fieldOfView", cam ? cam->fieldOfView : DefaultFOV);
    out.field("enemyPos", enemyPos);
    out.field("outlined", outlineenemy ? outlineenemy->object().path() : std::string());
    out.field("blocked", blocked_);
    out.field("lookRequests", lookRequests_);
}

}  // namespace vl::game
