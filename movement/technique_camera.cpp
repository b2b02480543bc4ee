/*
 * Spreads the view over four nodes: the player root takes yaw, the camera takes pitch, a secondary
 * node between them takes the limited free look, and a separate node carries head and arms. The
 * ParkourPlayer steps set limits and flags on SimpleMouseRotator and TopRotate, and those
 * components turn them into rotations in their own updates. A technique that takes the view sets
 * once and clears the controller's canrotate; foldIn clears once and moves the free look onto root
 * and camera. steerView has to test for the fold before the technique steps run, because they set
 * once again.
 */
#include "movement/technique_camera.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics_body.h"
#include "engine/services/bezier_spline.h"
#include "engine/services/camera_shaker.h"
#include "movement/detect_obstruction.h"
#include "movement/move_helpers.h"
#include "movement/parkour_player.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {
namespace {

// An angle in [0, 360) as a signed value in (-180, 180].
float signedAngle(float a) {
    // 350 becomes -10 while 180 stays 180, so small tilts on either side of zero can be added or
    // scaled.
    return a > 180.0f ? a - 360.0f : a;
}

void setLimits(SimpleMouseRotator& s, float minX, float maxX, float minY, float maxY) {
    s.minX = minX;
    s.maxX = maxX;
    s.minY = minY;
    s.maxY = maxY;
}

}  // namespace

// --- SimpleMouseRotator ---

void SimpleMouseRotator::ResetRotation() {
    object().setLocalRotation(Quat::identity());
}

void SimpleMouseRotator::onStart() {
    // Captured once, because each later frame composes the free look onto this pose and not onto
    // its own previous result.
    restRotation_ = object().localRotation();
    controller_ = object().getComponentInParent<RigidbodyFirstPersonController>();
    // The horizontal sensitivity serves both axes; with no controller above the node,
    // rotationSpeed keeps its preset value.
    if (const RigidbodyFirstPersonController* c = controller_.get())
        rotationSpeed = c->mouseLook.XSensitivity;
}

void SimpleMouseRotator::onUpdate() {
    const Input& input = engine().input();
    if (relative) {
        const float h = input.getAxis("Mouse X");
        const float v = input.getAxis("Mouse Y");
        // Keep the targets within a turn either way, carrying the follow angles along.
        if (targetAngles_.y > 180.0f) {
            // Both angles shift by the same turn, so the gap the damping still has to close is
            // unchanged: target 190 and follow 185 become -170 and -175. Shifting the target alone
            // would send the view the long way round.
            targetAngles_.y -= 360.0f;
            followAngles_.y -= 360.0f;
        }
        if (targetAngles_.x > 180.0f) {
            targetAngles_.x -= 360.0f;
            followAngles_.x -= 360.0f;
        }
        if (targetAngles_.y < -180.0f) {
            targetAngles_.y += 360.0f;
            followAngles_.y += 360.0f;
        }
        if (targetAngles_.x < -180.0f) {
            targetAngles_.x += 360.0f;
            followAngles_.x += 360.0f;
        }
        targetAngles_.y = autoZeroHorizontalOnMobile ? mathf::lerp(minY, maxY, h * 0.5f + 0.5f)
                                                     : targetAngles_.y + h * rotationSpeed;
        // With auto-zero the input picks a place in the range instead of adding up, and no input
        // gives the middle: limits -20 and 30 with v = 0 yield 5. Without it the target keeps its
        // value when the mouse rests.
        targetAngles_.x = autoZeroVerticalOnMobile ? mathf::lerp(minX, maxX, v * 0.5f + 0.5f)
                                                   : targetAngles_.x + v * rotationSpeed;
        // Runs after the input is added, so limits narrowed by a steering step pull an older
        // target inside them at once. Equal limits pin the angle.
        targetAngles_.y = mathf::clamp(targetAngles_.y, minY, maxY);
        targetAngles_.x = mathf::clamp(targetAngles_.x, minX, maxX);
    } else {
        const Vec2 p = input.mousePosition();
        // A screen size of zero counts as one pixel, which keeps the divisions below defined.
        const float w = static_cast<float>(std::max(1, input.screenWidth()));
        const float hgt = static_cast<float>(std::max(1, input.screenHeight()));
        targetAngles_.y = mathf::lerp(minY * 0.5f, maxY, p.x / w);
        targetAngles_.x = mathf::lerp(minX * 0.5f, maxX, p.y / hgt);
    }

    // Damping goes on while isrotate is false. After a fold-in has zeroed the limits, the angles
    // can therefore settle to the centre without moving the node.
    followAngles_ = mathf::smoothDamp(followAngles_, targetAngles_, followVelocity_, dampingTime,
                                      engine().time().deltaTime());
    if (isrotate)
        object().setLocalRotation(restRotation_ *
                                  Quat::fromEuler(-followAngles_.x, followAngles_.y, 0.0f));
}

void SimpleMouseRotator::reportFields(FieldWriter& out) const {
    out.field("isrotate", isrotate);
    out.field("dampingTime", dampingTime);
    out.field("minX", minX);
    out.field("maxX", maxX);
    out.field("minY", minY);
    out.field("maxY", maxY);
    out.field("targetAngles", targetAngles_);
    out.field("followAngles", followAngles_);
}

// --- TopRotate ---

void TopRotate::onStart() {
    // If the scene has no shaker, shake_ stays empty and onUpdate skips the counter-shake.
    if (CameraShaker* s = CameraShaker::instance(scene())) shake_ = &s->object();
}

void TopRotate::onUpdate() {
    SceneObject* counter = TopShake.get();
    const SceneObject* shake = shake_.get();
    if (counter && shake) {
        const Vec3 p = shake->localPosition();
        if (p != Vec3{}) {
            // Euler angles near zero can read as almost a full turn, so they are made signed
            // before the division: 350 gives a counter-turn of 1 degree, where the raw value would
            // give -35.
            const Vec3 e = shake->localEuler();
            counter->setLocalPosition(p * -0.1f);
            counter->setLocalRotation(Quat::fromEuler(
                -signedAngle(e.x) / 10.0f, -signedAngle(e.y) / 10.0f, -signedAngle(e.z) / 10.0f));
        } else {
            counter->setLocalPosition({});
        }
    }
    if (ismovetowardsposition) object().setLocalPosition(targetmove);
    // With no target set, the node closes a fraction of the remaining angle each frame, 0.1 of it
    // at ReturnSpeed 5 and a 0.02 s frame. Clearing t makes the next turn start gently again.
    if (!isrotate && !isrotatetowardspoint) {
        object().setLocalRotation(Quat::lerp(object().localRotation(), Quat::identity(),
                                             ReturnSpeed * engine().time().deltaTime()));
        t = 0.0f;
    }
}

void TopRotate::onLateUpdate() {
    const float dt = engine().time().deltaTime();
    // t is the blend weight itself and grows from 0, so the turn starts softly and gets firmer: at
    // RotationSpeed 2 the weight reaches 1 after half a second.
    if (isrotate) {
        t += dt * RotationSpeed;
        object().setRotation(Quat::lerp(object().rotation(), targetrotation, t));
    }
    if (isrotatetowardspoint) {
        t += dt * RotationSpeed;
        const Quat look = Quat::lookRotation(targetlookat - object().position());
        object().setRotation(Quat::lerp(object().rotation(), look, t));
    }
}

void TopRotate::reportFields(FieldWriter& out) const {
    out.field("isrotate", isrotate);
    out.field("isrotatetowardspoint", isrotatetowardspoint);
    out.field("t", t);
}

// --- The traversal component's steering steps ---

void ParkourPlayer::topRotationTargets() {
    TopRotate* top = toprotate.get();
    if (!top) return;
    // Both flags are rebuilt on every call, so when the ladder or grapple ends TopRotate sees no
    // target and eases back by itself. A ladder without an anchor sets no target either.
    top->isrotate = false;
    top->isrotatetowardspoint = false;
    if (Laddering) {
        if (const SceneObject* anchor = LadderLocRot.get()) {
            top->isrotate = true;
            top->targetrotation = anchor->rotation();
        }
    }
    if (rbfps->IsGrappleRotate) {
        top->isrotatetowardspoint = true;
        top->targetlookat = rbfps->GrapplePoint;
    }
}

void ParkourPlayer::steerView() {
    const RigidbodyFirstPersonController& c = *rbfps;
    const bool jump = jumpPressed();
    // The first case catches a technique that ended by itself, and once limits it to a single
    // fold. The other two catch a jump in the frame when the technique's flag is still set.
    const bool fold = (!c.IsWallrunning && !Laddering && !c.IsSliding && once) ||
                      (c.IsWallrunning && jump) || (Laddering && jump);
    if (fold) foldIn();
    ziplineView();
    // A fold-in has handed the view back. In the frame of a jump off a wall or a ladder the
    // technique's flag still shows: taking the view again now would apply the free look a
    // second time on top of the body it was just folded into.
    if (fold) return;
    wallrunView();
    slideView();
    ladderView();
}

// Moves the free look into root and camera, then parks the secondary rotator. The sums must be
// read before the secondary is reset, or the view would lose what the player had looked aside.
void ParkourPlayer::foldIn() {
    once = false;
    SimpleMouseRotator* secondary = SecondaryCam.get();
    SceneObject* camera = cam.get();
    SceneObject& root = *parenttransform;
    if (secondary && camera) {
        // With the root at 90 and the free look at 30 the body ends up facing 120. Building the
        // rotation from yaw alone also levels the root.
        const float yaw = secondary->object().localEuler().y + root.localEuler().y;
        root.setLocalRotation(Quat::fromEuler(0.0f, yaw, 0.0f));
        // The secondary's world pitch, measured in the frame of the (level) root.
        const Quat secondaryInRoot = root.rotation().inverse() * secondary->object().rotation();
        // Both parts are signed before adding: a secondary pitch of 350 and a camera pitch of 20
        // give 10.
        const float pitch =
            signedAngle(secondaryInRoot.euler().x) + signedAngle(camera->localEuler().x);
        camera->setLocalRotation(Quat::fromEuler(pitch, 0.0f, 0.0f));
        secondary->ResetRotation();
    }
    // Queued outside the checks on secondary and camera, so the look is handed back even if either
    // is absent.
    InvokeNextFrame([this] { canrotate(); }, "canrotate");
    if (secondary) {
        secondary->isrotate = false;
        secondary->dampingTime = 0.3f;
        // Zero limits draw the rotator's stored angles back to the centre, so the next technique
        // does not begin with the old offset.
        setLimits(*secondary, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void ParkourPlayer::ziplineView() {
    if (!Zipline) return;
    const BezierSpline* path = currentspline.get();
    SceneObject* camera = cam.get();
    if (!path || !camera) return;
    const float k = 10.0f * engine().time().deltaTime();
    // The heading is a fixed chord of the curve, from 0.1 to 0.5, so it does not depend on how far
    // the player has travelled. Yaw goes to the root and pitch to the camera, which keeps the body
    // upright.
    const Vec3 d = path->point(0.5f) - path->point(0.1f);
    SceneObject& root = *parenttransform;
    root.setRotation(Quat::lerp(root.rotation(), Quat::fromEuler(0.0f, yawOf(d), 0.0f), k));
    const float pitch = Quat::lookRotation(d).euler().x;
    camera->setLocalRotation(
        Quat::lerp(camera->localRotation(), Quat::fromEuler(pitch, 0.0f, 0.0f), k));
}

void ParkourPlayer::wallrunView() {
    RigidbodyFirstPersonController& c = *rbfps;
    if (!c.IsWallrunning) return;
    const float dt = engine().time().deltaTime();
    SceneObject& root = *parenttransform;
    if (!c.Grounded() && !jumpPressed()) {
        // Face the direction of travel and level the view.
        const Vec3& d = c.relativeTransform;
        // A purely vertical or zero displacement has no heading, so the root keeps its rotation
        // for that frame.
        if (d.x != 0.0f || d.z != 0.0f)
            root.setRotation(
                Quat::lerp(root.rotation(), Quat::fromEuler(0.0f, yawOf(d), 0.0f), 10.0f * dt));
        if (SceneObject* camera = cam.get())
            camera->setLocalRotation(
                Quat::lerp(camera->localRotation(), Quat::identity(), 5.0f * dt));
    }
    // Marks that a fold is owed; steerView pays it when the run ends.
    once = true;
    c.canrotate = false;
    if (SimpleMouseRotator* s = SecondaryCam.get()) {
        s->isrotate = true;
        s->dampingTime = 0.0f;
        // Up to 80 degrees away from the wall, never into it, not up or down. The wall-run
        // component lets go of the wall one frame before IsWallrunning clears; in that frame
        // (no side) the limits stay those of the wall just left. The other side's limits
        // would clamp the free look to 0 before the fold-in reads it, and the view would snap
        // back.
        const int side = wallSide();
        // Yaw is open on one side only: with limits 0 and 80 a target of 95 stops at 80 and one of
        // -10 stops at 0.
        if (side < 0)
            setLimits(*s, 0.0f, 0.0f, 0.0f, 80.0f);
        else if (side > 0)
            setLimits(*s, 0.0f, 0.0f, -80.0f, 0.0f);
    }
}

void ParkourPlayer::slideView() {
    RigidbodyFirstPersonController& c = *rbfps;
    const DetectObstruction* ground = c.DetectGround.get();
    if (!c.IsSliding || !ground || !ground->Obstruction || c.IsAttack) return;
    const float k = 10.0f * engine().time().deltaTime();
    SceneObject& root = *parenttransform;
    const Vec3 v = rb->velocity();
    // Below about 0.001 m/s the velocity gives no usable direction, so root and camera stay as
    // they are while the free look below is still set up.
    if (v.lengthSquared() > 1e-6f) {
        const Vec3 look = Quat::lookRotation(v, Vec3::up()).euler();
        root.setRotation(Quat::lerp(root.rotation(), Quat::fromEuler(0.0f, look.y, 0.0f), k));
        // The view follows the slope.
        if (!c.Grounded())
            if (SceneObject* camera = cam.get())
                camera->setLocalRotation(
                    Quat::lerp(camera->localRotation(), Quat::fromEuler(look.x, 0.0f, 0.0f), k));
    }
    once = true;
    c.canrotate = false;
    if (SimpleMouseRotator* s = SecondaryCam.get()) {
        s->isrotate = true;
        s->dampingTime = 0.0f;
        // Pitch may move from -20 to 30 and yaw 30 degrees either way, relative to a root that
        // keeps turning with the slide.
        setLimits(*s, -20.0f, 30.0f, -30.0f, 30.0f);
    }
}

void ParkourPlayer::ladderView() {
    if (!Laddering) return;
    showLegs(false);
    once = true;
    rbfps->canrotate = false;
    SimpleMouseRotator* s = SecondaryCam.get();
    if (!s) return;
    s->dampingTime = 0.0f;
    s->minX = s->maxX = 0.0f;
    // While climbing up or down, equal limits bring the yaw back to the centre within about 0.1 s.
    // At rest on the ladder the player may look half a turn either way.
    if (std::fabs(engine().input().getAxis("Vertical")) > 0.5f) {
        s->dampingTime = 0.1f;
        s->minY = s->maxY = 0.0f;
    } else {
        s->dampingTime = 0.01f;
        s->minY = -180.0f;
        s->maxY = 180.0f;
    }
}

void ParkourPlayer::rollHold() {
    RigidbodyFirstPersonController& c = *rbfps;
    if (c.IsRolling) {
        c.CamGoBack(2.0f);
        c.canrotate = false;
        rollhold = true;
        SceneObject& root = *parenttransform;
        // Keeps the heading and drops any pitch or roll of the root.
        root.setRotation(Quat::fromEuler(0.0f, root.euler().y, 0.0f));
    } else if (rollhold) {
        // rollhold makes this happen once, in the first frame after the roll. Setting canrotate in
        // every frame without a roll would undo the lock that the wall-run, slide and ladder steps
        // put on it.
        c.canrotate = true;
        rollhold = false;
    }
}

}  // namespace vl::game
