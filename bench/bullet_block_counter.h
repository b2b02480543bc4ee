// Counts the blocks Bullet takes from the heap, beside the counted operator new of
// tests/support/alloc_counter.cpp: together they show whether a frame allocates. Bullet's
// blocks go through the physics world's recycling pool, which counts them.
#pragma once

#include <cstdint>

#include "engine/physics/physics_world.h"

namespace vl::bench {

// Blocks taken from the heap so far.
inline std::uint64_t bulletBlocks() {
    return PhysicsWorld::blockStats().taken;
}

// Blocks Bullet asked for so far, handed out again from the pool or new.
inline std::uint64_t bulletBlockRequests() {
    return PhysicsWorld::blockStats().requests;
}

// Nothing to install: the pool counts from the start. Kept so that each bench says where it
// starts counting.
inline void countBulletBlocks() {}

}  // namespace vl::bench
