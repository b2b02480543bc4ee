// Landings: the roll, the impact and the hard-landing freeze.
//
// Rolling sits on the player root beside the first-person controller. It looks at the
// vertical speed in the frame the deep ground sensor (the controller's DetectGroundSlide)
// first touches the ground:
//   - falling faster than 15 m/s rolls, forwards when moving forwards and backwards when
//     moving backwards; the roll states carry the player on at a fixed speed (4 m/s forwards,
//     2 m/s backwards) and the momentum is kept;
//   - 10 to 15 m/s, landing in the jump pose of the arms, is an impact: half of the momentum
//     (50 points of the speed multiplier) is lost and the view shakes; the impact ends in the
//     brief hard-landing freeze ("HardLand"), during which the player can neither move nor
//     look;
//   - anything slower only shakes the view a little (from 5 m/s in the jump pose).
// No roll or impact starts within 0.7 s of the previous one (`RollReal`, cleared by the
// delayed call "StopRoll"), nor while attacking, dodging, in a parkour move or locked on to a
// robot. While any of "Roll", "RollBackWards" or "HardLand" plays, the controller's
// `IsRolling` is set: the traversal component holds the view and the capsule stays crouched.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "movement/attack_state.h"

namespace vl {
class AnimationController;
class PhysicsBody;
}  // namespace vl

namespace vl::game {

class RigidbodyFirstPersonController;

// Landing speeds, m/s downwards.
inline constexpr float kRollFallSpeed = 15.0f;
inline constexpr float kImpactFallSpeed = 10.0f;
inline constexpr float kLandingShakeFallSpeed = 5.0f;
// Speeds the roll states carry the player at, m/s.
inline constexpr float kRollForwardSpeed = 4.0f;
inline constexpr float kRollBackwardSpeed = 2.0f;
inline constexpr float kRollDownSpeed = 3.0f;
// Speed-multiplier points an impact costs.
inline constexpr float kImpactMomentumLoss = 50.0f;
// No new roll or impact for this long after one, seconds.
inline constexpr float kRollCooldown = 0.7f;

class Rolling : public Component {
    VL_COMPONENT(Rolling)
  public:
    Rolling();

    // Full body, first-person arms and legs (set by the player template).
    Ref<AnimationController> anim;
    Ref<AnimationController> arms;
    Ref<AnimationController> legs;
    // The hard-landing freeze is in force.
    bool hardLanding = false;
    // A roll or impact started less than 0.7 s ago.
    bool RollReal = false;

    // RollReal := true until the delayed call "StopRoll" in `time` seconds.
    void RollForSeconds(float time);
    void StopRoll();

    void onStart() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void holdRollStates();
    void startLanding();
    bool inState(const Ref<AnimationController>& controller, std::string_view state) const;

    Ref<RigidbodyFirstPersonController> controller_;
    Ref<PhysicsBody> body_;
    AttackStateRef attack_;
    LockOnStateRef lockOn_;
};

}  // namespace vl::game
