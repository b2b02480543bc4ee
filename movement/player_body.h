// The player's body: the jump and the sideways dodge, the three animation controllers (full
// body, first-person arms, legs) driven from the player's speed and state, sound pitch that
// follows the game speed, and the speed-lines effect.
//
// Player sits on the player's model, a child of the root. Legs sits on the legs model and
// receives the legs' animation events: the footstep and the kick timings, which it hands on
// to the attack controller. Jumpboost is a level volume that pushes the player up and
// forward while the jump key is held inside it.
#pragma once

#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "movement/attack_state.h"

namespace vl {
class AnimationController;
class AudioSource;
class PhysicsBody;
class SpeedLines;
class Collider;
}  // namespace vl

namespace vl::game {

class RigidbodyFirstPersonController;
class Sliding;

// The jump key, as the touch-input layer delivers it too.
inline constexpr int kJumpKeyCode = 32;

class Player : public Component {
    VL_COMPONENT(Player)
  public:
    Player();

    // Sources whose pitch follows the time scale.
    std::vector<Ref<AudioSource>> _AudioSource;
    // Body speed / ForwardSpeed: 1 is running at full speed.
    float speedpercent = 0.0f;
    // Divisors turning the local speed into the legs' walk parameter.
    float SpeedDivide = 1.0f;
    float SpeedDivideSideways = 1.0f;
    Ref<AnimationController> arms;
    Ref<AnimationController> PlayerAnim;
    Ref<AnimationController> legs;
    // Sideways dodge speed, m/s.
    float DodgeSpeed = 30.0f;
    bool CanDodge = false;
    // Seconds until the next dodge.
    float DodgeTimer = 0.0f;

    // Clears the controller's IsDodge; the target of the delayed call "StopDodge".
    void StopDodge();

    RigidbodyFirstPersonController* controller() const { return controller_.get(); }

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    // The jump key this frame; false when the rest of the frame's update is skipped.
    bool jumpOrDodge(RigidbodyFirstPersonController& c, PhysicsBody& body);
    void animate(RigidbodyFirstPersonController& c, float dt);
    // The slide component's isslide and isCrouch (false without one), and the attack
    // controller's isChoosingAbility (false without one).
    bool slideIsSliding() const;
    bool slideIsCrouching() const;
    bool choosingAbility() const { return attack_.choosingAbility(); }

    Ref<RigidbodyFirstPersonController> controller_;
    Ref<PhysicsBody> body_;
    // The slide component among its children.
    Ref<Sliding> slide_;
    Ref<SpeedLines> speedLines_;
    AttackStateRef attack_;
    // ForwardSpeed copied before the first frame.
    float fullSpeed_ = 1.0f;
    float walk_ = 0.0f;
};

class Legs : public Component {
    VL_COMPONENT(Legs)
  public:
    Legs();

    Ref<AudioSource> _AudioSourceFootstep;
    std::vector<AudioClipPtr> footstep;
    // Spread of the footstep pitch around the source's own pitch.
    float pitchvariance = 0.0f;

    // Footstep event: a random clip once, then a new random pitch for the next step.
    void Step1();

    float basePitch() const { return basePitch_; }

    void onStart() override;
    void reportFields(FieldWriter& out) const override;

  private:
    // Hands a kick event on to the attack controller's operation of that name.
    void forward(const char* operation);

    Ref<RigidbodyFirstPersonController> controller_;
    Ref<Component> attack_;
    float basePitch_ = 1.0f;
    int steps_ = 0;
};

class Jumpboost : public Component {
    VL_COMPONENT(Jumpboost)
  public:
    // Upward and forward force in newtons, in the player's own axes.
    float JumpBoost = 0.0f;
    float FrontBoost = 0.0f;

    void onTriggerStay(Collider& other) override;
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
