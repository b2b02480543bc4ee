/*
 * Turns the look axes into two stored rotations, one for the body and one for the camera, and
 * writes them to the transforms. Init has to come first, because it takes the starting rotations
 * and the engine whose cursor is locked. LookRotation is the ordinary frame step; the override
 * methods either copy the transforms back into the targets or pitch the camera alone, and
 * CamGoBack shrinks the stored camera target over repeated calls.
 */
#include "movement/mouse_look.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/math/mathf.h"

namespace vl::game {
namespace {

// A quaternion whose components were zeroed can lose its length (or all of it); the
// transforms want unit rotations.
Quat unitOrIdentity(const Quat& q) {
    const float n = std::sqrt(Quat::dot(q, q));
    // Written as a negated comparison so that a NaN length also ends in identity.
    if (!(n > 1e-6f) || !std::isfinite(n)) return Quat::identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Input& inputOf(const SceneObject& o) {
    return o.scene().engine().input();
}

}  // namespace

void MouseLook::Init(SceneObject& character, SceneObject& camera) {
    engine_ = &character.scene().engine();
    m_CharTargetRot = character.localRotation();
    m_CameraTargetRot = camera.localRotation();
}

void MouseLook::LookRotation(SceneObject& character, SceneObject& camera) {
    // With x and z zeroed and the rest normalised, the body target is a pure turn about the
    // vertical axis, so no tilt can build up over the frames.
    m_CharTargetRot.x = 0.0f;
    m_CharTargetRot.z = 0.0f;
    m_CharTargetRot = unitOrIdentity(m_CharTargetRot);
    m_CameraTargetRot.y = 0.0f;
    m_CameraTargetRot.z = 0.0f;
    m_CameraTargetRot = unitOrIdentity(m_CameraTargetRot);
    t = 0.0f;
    tempx = 0.0f;

    const Input& input = inputOf(character);
    yRot = input.getAxis("Mouse X") * XSensitivity;
    xRot = input.getAxis("Mouse Y") * YSensitivity;

    m_CharTargetRot = m_CharTargetRot * Quat::fromEuler(0.0f, yRot, 0.0f);
    m_CameraTargetRot = m_CameraTargetRot * Quat::fromEuler(-xRot, 0.0f, 0.0f);
    if (clampVerticalRotation) m_CameraTargetRot = ClampRotationAroundXAxis(m_CameraTargetRot);

    character.setLocalRotation(m_CharTargetRot);
    camera.setLocalRotation(m_CameraTargetRot);
    if (lockCursor) InternalLockUpdate();
}

void MouseLook::LookRotationOverride(SceneObject& character, SceneObject& camera) {
    Quat body = character.localRotation();
    body.x = 0.0f;
    body.z = 0.0f;
    m_CharTargetRot = unitOrIdentity(body);
    const Quat cam = camera.localRotation();
    m_CameraTargetRot = unitOrIdentity({cam.x, 0.0f, 0.0f, cam.w});
}

void MouseLook::LookRotationOverideCam(SceneObject& character, SceneObject& camera) {
    const Input& input = inputOf(character);
    yRot = input.getAxis("Mouse X") * XSensitivity;
    xRot = input.getAxis("Mouse Y") * YSensitivity;
    m_CameraTargetRot = m_CameraTargetRot * Quat::fromEuler(-xRot, yRot, 0.0f);
    m_CameraTargetRot.y = 0.0f;
    m_CameraTargetRot.z = 0.0f;
    m_CameraTargetRot = unitOrIdentity(m_CameraTargetRot);
    camera.setLocalRotation(m_CameraTargetRot);
    if (clampVerticalRotation) m_CameraTargetRot = ClampRotationAroundXAxis(m_CameraTargetRot);
    UpdateCursorLock();
}

void MouseLook::CamGoBack(SceneObject& character, SceneObject& camera, float speed) {
    t += character.scene().engine().time().deltaTime() * speed;
    // A tempx of 0 means that no start has been captured yet, which is why LookRotation resets it
    // together with t.
    if (tempx == 0.0f) {
        tempx = m_CameraTargetRot.x;
        tempy = m_CameraTargetRot.y;
        tempz = m_CameraTargetRot.z;
    }
    // The w part is left alone, so the stored target loses its unit length on the way; only the
    // value written to the camera is normalised.
    m_CameraTargetRot.x = mathf::lerp(tempx, 0.0f, t);
    m_CameraTargetRot.y = mathf::lerp(tempy, 0.0f, t);
    m_CameraTargetRot.z = mathf::lerp(tempz, 0.0f, t);
    camera.setLocalRotation(unitOrIdentity(m_CameraTargetRot));
}

Quat MouseLook::ClampRotationAroundXAxis(Quat q) const {
    // A half turn has w = 0; any tiny w of either sign gives the same clamped result.
    if (std::fabs(q.w) < 1e-6f) q.w = 1e-6f;
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.0f;
    // After the division by w, q.x is the tangent of half the pitch. A pitch of 100 degrees gives
    // tan 50 = 1.19, is read back as 100, limited to 90 and stored as tan 45 = 1.
    float angleX = 2.0f * kRad2Deg * std::atan(q.x);
    angleX = mathf::clamp(angleX, MinimumX, MaximumX);
    q.x = std::tan(0.5f * kDeg2Rad * angleX);
    return unitOrIdentity(q);
}

void MouseLook::SetCursorLock(bool value) {
    lockCursor = value;
    // Locking again takes effect at the next look update.
    cursorApplied_ = false;
    if (!lockCursor && engine_) {
        engine_->cursor().locked = false;
        engine_->cursor().visible = true;
    }
}

void MouseLook::UpdateCursorLock() {
    if (lockCursor) InternalLockUpdate();
}

void MouseLook::InternalLockUpdate() {
    if (!engine_) return;
    const Input& input = engine_->input();
    bool apply = !cursorApplied_;
    // Escape is tested first, so it wins when both are released in one frame.
    if (input.getKeyUp(KeyCode::Escape)) {
        m_cursorIsLocked = false;
        apply = true;
    } else if (input.getKeyUp(KeyCode::Mouse0)) {
        m_cursorIsLocked = true;
        apply = true;
    }
    // Written when it changes (and the first time), so that the pause and end panels can
    // free the cursor without the look taking it back every frame; a click takes it back.
    if (!apply) return;
    cursorApplied_ = true;
    engine_->cursor().locked = m_cursorIsLocked;
    engine_->cursor().visible = !m_cursorIsLocked;
}

}  // namespace vl::game
