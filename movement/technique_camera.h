// The technique camera: how the view behaves while a technique has it.
//
// While wall-running and sliding the view turns with the motion and the player keeps a
// limited free look through the secondary look rotator, a rig node between the player root
// and the camera whose rotation adds to the view. When the technique ends the traversal
// component folds whatever the free look added back into the body yaw and the camera pitch,
// and gives the look back to the controller one frame later, so that the look continues from
// the new heading without a jump. On a ladder, on a zipline and through a landing roll the
// view is held. The steering steps themselves run inside ParkourPlayer's frame
// (technique_camera.cpp).
//
// TopRotate turns the head-and-arms node towards a ladder or a grapple point and takes a tenth
// of the camera shake back off the hands.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl::game {

class RigidbodyFirstPersonController;

class SimpleMouseRotator : public Component {
    VL_COMPONENT(SimpleMouseRotator)
  public:
    // Limits of the free look in degrees (yaw: Y, pitch: X); set by the steering steps.
    float maxY = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float minX = 0.0f;
    // Degrees per unit of look input; set before the first frame to the look sensitivity.
    float rotationSpeed = 10.0f;
    // Seconds the follow angles take to reach the target.
    float dampingTime = 0.2f;
    // Map the input straight onto the limit range instead of accumulating it.
    bool autoZeroVerticalOnMobile = true;
    bool autoZeroHorizontalOnMobile = false;
    // Relative (input-delta) mode; otherwise the pointer's place on the screen.
    bool relative = true;
    // Apply the rotation to the node.
    bool isrotate = false;

    // The node's local rotation := identity; target and follow angles stay.
    void ResetRotation();

    // Degrees: x pitch, y yaw.
    const Vec3& targetAngles() const { return targetAngles_; }
    const Vec3& followAngles() const { return followAngles_; }

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    Ref<RigidbodyFirstPersonController> controller_;
    Quat restRotation_;
    Vec3 targetAngles_;
    Vec3 followAngles_;
    Vec3 followVelocity_;
};

class TopRotate : public Component {
    VL_COMPONENT(TopRotate)
  public:
    // Turn towards targetrotation; turn to look at targetlookat.
    bool isrotate = false;
    bool isrotatetowardspoint = false;
    // Place the node at targetmove (local).
    bool ismovetowardsposition = false;
    Vec3 targetmove;
    // Child node that takes the counter-shake.
    Ref<SceneObject> TopShake;
    // Turn rate and return rate, per second.
    float RotationSpeed = 2.0f;
    float ReturnSpeed = 5.0f;
    Quat targetrotation;
    Vec3 targetlookat;
    // Turn progress; grows only while a target is set.
    float t = 0.0f;

    void onStart() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    Ref<SceneObject> shake_;
};

}  // namespace vl::game
