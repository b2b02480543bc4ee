// The player's look: yaw on the body, pitch on the camera, from the "Mouse X" and "Mouse Y"
// axes, with a pitch limit, the camera's return to level, and the desktop cursor lock.
//
// The look keeps two targets, the body's and the camera's local rotations, and writes them
// to the transforms without smoothing. Components that turn the player themselves make the
// controller resynchronise the targets (LookRotationOverride) so that the view does not jump
// back when the look takes over again.
#pragma once

#include "engine/math/quat.h"

namespace vl {
class Engine;
class SceneObject;
}  // namespace vl

namespace vl::game {

struct MouseLook {
    // Degrees per unit of look axis. Replaced on creation by the preferences "SensX"/"SensY".
    float XSensitivity = 2.0f;
    float YSensitivity = 2.0f;
    bool clampVerticalRotation = true;
    // Pitch limits in degrees.
    float MinimumX = -90.0f;
    float MaximumX = 90.0f;
    bool lockCursor = true;
    // This frame's look deltas in degrees.
    float yRot = 0.0f;
    float xRot = 0.0f;
    // The look targets: local rotations of the body and of the camera.
    Quat m_CharTargetRot;
    Quat m_CameraTargetRot;

    // The targets become the current local rotations. Also tells the look which engine's
    // cursor it locks.
    void Init(SceneObject& character, SceneObject& camera);
    // One frame of free look: yaw the body and pitch the camera by the look axes.
    void LookRotation(SceneObject& character, SceneObject& camera);
    // Resync: the targets follow the current orientation (body yaw only, camera pitch only).
    void LookRotationOverride(SceneObject& character, SceneObject& camera);
    // Pitch-only look: the camera follows the look axes, the body does not turn. The clamp of
    // the stored target takes effect from the next frame.
    void LookRotationOverideCam(SceneObject& character, SceneObject& camera);
    // One step of levelling the camera pitch: over 1 / speed seconds the camera returns to
    // level. The next LookRotation starts a new return.
    void CamGoBack(SceneObject& character, SceneObject& camera, float speed);
    // Limits the pitch of q to [MinimumX, MaximumX]; returns a unit quaternion.
    Quat ClampRotationAroundXAxis(Quat q) const;

    // Desktop cursor: false frees and shows it.
    void SetCursorLock(bool value);
    void UpdateCursorLock();
    // Escape released unlocks, the primary pointer button released locks; a locked cursor is
    // hidden and confined. The engine's cursor is written the first time and on each of these
    // releases only, so that other code (a pause panel) may free it meanwhile.
    void InternalLockUpdate();

    bool cursorIsLocked() const { return m_cursorIsLocked; }

  private:
    Engine* engine_ = nullptr;
    bool m_cursorIsLocked = true;
    bool cursorApplied_ = false;
    // Camera return: the captured target and the progress.
    float tempx = 0.0f;
    float tempy = 0.0f;
    float tempz = 0.0f;
    float t = 0.0f;
};

}  // namespace vl::game
