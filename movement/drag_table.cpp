/*
 * Maps the controller's state flags to one drag value and writes it over whatever the body had.
 */
#include "movement/drag_table.h"

#include "engine/physics/physics_body.h"
#include "movement/rigidbody_first_person_controller.h"

namespace vl::game {

// For example, blinking in the air passes through 0.5 and ends at 5; wall-running as well ends at
// 3.
float dragFor(const RigidbodyFirstPersonController& c) {
    const bool grounded = c.Grounded();
    float drag = grounded ? 5.0f : 0.5f;
    if (c.IsWallrunning) drag = 0.3f;
    if (c.IsGrapple && !grounded) drag = 0.0f;
    if (c.IsBlink) drag = 5.0f;
    if (c.IsBlink && c.IsWallrunning) drag = 3.0f;
    if (c.IsCrouch && !grounded && !c.AfterJump) drag = 0.3f;
    if (c.IsSliding) drag = 0.7f;
    return drag;
}

void applyDragTable(const RigidbodyFirstPersonController& controller, PhysicsBody& body) {
    body.drag = dragFor(controller);
}

}  // namespace vl::game
