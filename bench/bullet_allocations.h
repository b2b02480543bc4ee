// Bullet's own allocations, counted by the physics world's block pool: the blocks it takes
// from the heap and their bytes. operator new is counted apart, by
// tests/support/alloc_counter.cpp where a benchmark links it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/physics/physics_world.h"

namespace vl::bench {

struct BulletAllocations {
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
};

// From now on every block Bullet takes from the heap is handed to `onBlock` when given, to
// trace where it came from. The physics world's pool counts the blocks from the start.
inline void countBulletAllocations(void (*onBlock)(std::size_t) = nullptr) {
    PhysicsWorld::setBlockHook(onBlock);
}

// What Bullet has taken from the heap so far (blocks it freed are reused, not counted again).
inline BulletAllocations bulletAllocations() {
    const PhysicsWorld::BlockStats s = PhysicsWorld::blockStats();
    return {s.taken, s.bytes};
}

}  // namespace vl::bench
