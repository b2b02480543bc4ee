// Crouching and the power slide.
//
// Sliding sits on the player's lower-body model (a node under the player root whose legs
// animation controller is among its children). It owns the crouch and the capsule height:
// holding C crouches (the walking speeds are halved once, and restored when the crouch
// ends), holding C while running forward faster than 8 m/s on the ground starts a slide. A
// slide ends below 4 m/s (unless the legs play "SlideKick"), on the jump key, when the
// ground is lost, when something is ahead (`stopslide`) or on an attack. Ending it with the
// jump key throws the player forward and up, unless the head is covered: then the player
// stays crouched. A crouched player with something overhead (`TopDetect`) cannot stand up.
//
// The capsule is shortened from its foot end (its centre moves down with it), so the feet
// and the ground sensors stay where they are. The model sinks back into the slide pose and
// turns to lie along the slide, or to face the walking direction.
//
// Sets the controller's `IsSliding` and `IsCrouch`; a slide end opens the 0.2 s
// after-wall-run window, during which neither a new slide nor a wall-run can start.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"
#include "engine/services/camera_shaker.h"

namespace vl {
class AnimationController;
class CapsuleCollider;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class DetectObstruction;
class RigidbodyFirstPersonController;
class TopRotate;
class Wallrun;

// The crouch key, as the touch-input layer delivers it too.
inline constexpr int kCrouchKeyCode = 99;
// The standing capsule height, m.
inline constexpr float kStandingHeight = 2.0f;
// A slide starts above this forward speed and ends below the other, m/s.
inline constexpr float kSlideStartSpeed = 8.0f;
inline constexpr float kSlideEndSpeed = 4.0f;

class Sliding : public Component {
    VL_COMPONENT(Sliding)
  public:
    Sliding();

    // Something ahead that ends a slide.
    Ref<DetectObstruction> stopslide;
    // While it senses something (a slope ahead) the slide pose is released.
    Ref<DetectObstruction> slopedetect;
    // Head room above the crouched player.
    Ref<DetectObstruction> TopDetect;
    // Camera rig (bool "IsCrouch") and full body (bool "Slide"); both optional.
    Ref<AnimationController> camAnims;
    Ref<AnimationController> anim;
    // Capsule height while crouched, sliding, rolling or in a parkour move (1 to 2).
    float crouchHeight = 1.2f;
    // Upward force while crouched in the air, N.
    float AirCrouchUpForce = 0.0f;
    bool isslide = false;
    bool isCrouch = false;
    // Crouched with something over the head: the player cannot stand up.
    bool covered = false;
    // A rig node that rises while crouched on the ground (optional).
    Ref<SceneObject> parentOBJ;
    // No slide is active; a slide can only end while this is false.
    bool once = true;
    // The crouch speed reduction is in force.
    bool once_crouch = false;
    // The controller's speeds saved when the reduction began.
    float currentfwdspeed = 0.0f;
    float currentstrafespeed = 0.0f;
    float currentbckspeed = 0.0f;
    // Stand-up progress of the capsule, crouch progress of parentOBJ, slide-pose progress.
    float t = 1.0f;
    float t2 = 0.0f;
    bool CrouchInput = false;
    float tpos = 0.0f;
    // This object's local position before the first frame, and in the slide pose.
    Vec3 defaultpos;
    Vec3 newpos{0.0f, -1.4f, -0.9f};

    // covered := head room sensed while crouched.
    void DetectTop();
    // Target of the delayed call "NotSlideCancel" (0.1 s after an attack during a slide).
    void NotSlideCancel();
    // Limits the rotation about the vertical axis to +-80 degrees.
    static Quat ClampRotationAroundXAxis(Quat q);

    // The attack during the slide has handed the controller back its ground (until the
    // delayed call "NotSlideCancel").
    bool slideCancelled() const { return slideCancel_; }

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void setCapsuleHeight(float height);
    void setCrouch(bool value);
    void endSlide();
    void orientModel(float dt, const Vec3& l, bool grounded, bool slideGround);

    Ref<RigidbodyFirstPersonController> controller_;
    Ref<CapsuleCollider> capsule_;
    Ref<PhysicsBody> body_;
    Ref<AnimationController> legs_;
    Ref<Wallrun> wallrun_;
    // The arms' top rotation (the object tagged "Toprotate"): a slide end drops its target.
    Ref<TopRotate> top_;
    bool slideCancel_ = false;
    // The rumble held for the length of a slide.
    ShakeHandle slideShake_;
};

}  // namespace vl::game
