// Everything game code needs from physics: the world, bodies, colliders and joints.
#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/collision_group.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_world.h"
