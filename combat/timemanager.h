// The time manager: one per level scene. It holds the flag that says whether time is stopped
// for the robots (the world keeps running; each time-aware object freezes itself) and the
// damage multiplier that every player attack applies:
//
//   Damage_Multiplier = 1 + one for each of the airborne, speed, parkour and wall-run bonuses
//                         + 2 while time is stopped            (so always 1..7)
//
// Each bonus flag and its share of the multiplier change together, so the sum holds at the
// end of every step. The developer keys T (slow motion, 0.1) and Y (normal speed) change the
// global time scale together with the physics step.
//
// StopTime and ContinueTime tell every active melee robot through its named operations
// "TimeStop" and "AfterTimeStop" (kMeleeRobotTypeName below), so that this folder does not
// depend on the enemies folder.
#pragma once

#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace vl {
class Scene;
}

namespace vl::game {

class RigidbodyFirstPersonController;

// The melee robot's type name and the operations the time manager calls on it.
inline constexpr std::string_view kMeleeRobotTypeName = "MeleeBot";
inline constexpr std::string_view kMeleeTimeStopOperation = "TimeStop";
inline constexpr std::string_view kMeleeAfterTimeStopOperation = "AfterTimeStop";

// Developer keys (key codes of 't' and 'y').
inline constexpr int kSlowMotionKey = 116;
inline constexpr int kNormalSpeedKey = 121;
inline constexpr float kSlowMotionScale = 0.1f;
inline constexpr float kPhysicsStepAtScale1 = 0.02f;
// Forward speed (m/s) above which the speed bonus counts.
inline constexpr float kFastSpeed = 5.0f;

class Timemanager : public Component {
    VL_COMPONENT(Timemanager)
  public:
    // The cached manager (empty until first asked for, or when its object is gone).
    static Ref<Timemanager> _instance;
    // The manager of this scene: the cached one, else the first one found in the scene (then
    // cached); null when the scene has none.
    static Timemanager* instance(Scene& scene);

    float Damage_Multiplier = 1.0f;
    bool TimeIsStopped = false;
    Ref<RigidbodyFirstPersonController> fpscontroller;
    bool Jumpingmultiply = false;
    bool Parkourmultiply = false;
    bool Fastspeedmultiply = false;
    bool Wallrunmultiply = false;
    bool Timestopmultiply = false;

    void StopTime();
    void ContinueTime();

    void onCreate() override;
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void findController();
    void updateBonuses(const RigidbodyFirstPersonController& c);
    void updateTimeStopBonus();
    void readDeveloperKeys();
    void notifyMeleeRobots(std::string_view operation);
};

}  // namespace vl::game
