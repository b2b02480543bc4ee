// A robot's sight: whether the robot can see the player, and whether the player stands inside
// its field of view. Melee and ranged robots share it; it sits on a child of the robot at eye
// height.
//
// Each frame the sight reads the player's bearing (its own local yaw, which it turned toward
// the player the frame before, so the bearing is one frame old and relative to the robot's
// body), turns to face the player, and notes the player's height above it. Every 0.5 s (the
// repeating call "SeePlayer", from 0.2 s) it casts two lines to the player:
//   seeplayer_excludebot  nothing but robots lies between (layer_mask_nobot leaves robots out)
//   seeplayer_stealth     the player is inside the field of view and nothing at all lies
//                         between (layer_mask), tested only with NeedstealthDetect
// The field of view is MinY - 90 < bearing < MaxY - 90 degrees and MinHeight < height
// difference < MaxHeight metres.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_types.h"

namespace vl::game {

class NewRaycastDetect : public Component {
    VL_COMPONENT(NewRaycastDetect)
  public:
    NewRaycastDetect();

    Ref<SceneObject> player;  // the player's root (tag "Player")
    RaycastHit hit;           // the last line cast's hit
    bool NeedstealthDetect = true;  // scene-set
    bool seeplayer_excludebot = false;
    bool seeplayer_stealth = false;
    std::uint32_t layer_mask = 0;        // scene-set: what blocks the field-of-view line
    std::uint32_t layer_mask_nobot = 0;  // scene-set: what blocks the line of sight
    // Scene-set, degrees, 90 above the bearing they allow (150 and 30: 60 degrees either side).
    float MaxY = 150.0f;
    float MinY = 30.0f;
    // Scene-set, metres: the player's height above the sight.
    float MaxHeight = 6.0f;
    float MinHeight = -6.0f;
    float rotationAngleY = 0.0f;    // degrees, -180..180
    float HeightDifference = 0.0f;  // metres

    // Finds the player when the scene has one and looks at once; the robot AIs call it on
    // creation, so that a robot knows what it sees before its first repeating call.
    void FirstFrameSeePlayer();
    void SeePlayer();

    // Whether a bearing and height difference lie inside the field of view.
    bool insideView(float bearing, float height) const;

    void onStart() override;
  private:
    void findPlayer();

  public:
    void onUpdate() override;
    void reportFields(FieldWriter& out) const override;
};

// A local yaw in degrees (0..360) read as a signed angle, -180..180.
float signedYaw(float yaw);

}  // namespace vl::game
