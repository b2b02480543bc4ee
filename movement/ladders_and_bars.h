// The fixtures of the ladders, monkey bars and side bars, whose moves the traversal component
// (parkour_player.h) makes in ladders_and_bars.cpp.
//
// Ladders are climbed rung by rung: a rung (1 m) is taken only while the arms rest in a left
// or right hold ("LadderLeft", "LadderRight") and forward or back is held, so the climb keeps
// step with the arms. At the top a ledge climb follows when the climb sensors allow it; a
// jump, losing the ladder or stepping down onto ground leaves it, and it cannot be taken
// again for 1 s.
//
// Monkey bars are taken on the frame the player, airborne, first meets them. The player hangs
// from an anchor that swings under the bar (its controller's state "StartMonkeyBarAnim") and
// may let go only in a rhythm: from 0.7 s to 1.3 s after the grab, and in the same window of
// every 2 s cycle after it. Letting go throws the player up and forward.
//
// Side bars are upright poles with a path round them among their children; running past one at
// 2 m/s or more swings the player along that path at the height it was met, in the path's
// direction or against it (whichever end is nearer), and leaves at 5 to 10 m/s.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace vl {
class PhysicsBody;
}

namespace vl::game {

class RigidbodyFirstPersonController;

// A ladder's or the monkey bars' anchor points.
class ClimbObject : public Component {
    VL_COMPONENT(ClimbObject)
  public:
    // Ladder: the anchor whose x and z the player takes and whose heading the player faces.
    // Monkey bars: the anchor used when the player comes from the ObjPosReference end.
    Ref<SceneObject> StartObject;
    // Monkey bars: the anchor used when the player comes from the ObjPosReference2 end.
    Ref<SceneObject> StartObject2;
    // The two ends of the monkey bars.
    Ref<SceneObject> ObjPosReference;
    Ref<SceneObject> ObjPosReference2;

    void reportFields(FieldWriter& out) const override;
};

// A bar the level hangs things from: it only locates the player.
class HangBar : public Component {
    VL_COMPONENT(HangBar)
  public:
    Ref<PhysicsBody> body;
    Ref<RigidbodyFirstPersonController> controller;

    void onCreate() override;
    void onStart() override;
    void reportFields(FieldWriter& out) const override;

  private:
    void findPlayer();
};

}  // namespace vl::game
