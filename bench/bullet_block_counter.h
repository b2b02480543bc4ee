// Counts the blocks Bullet's own allocator hands out, beside the counted operator new of
// tests/support/alloc_counter.cpp: together they show whether a frame allocates.
#pragma once

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace vl::bench {

inline std::atomic<std::uint64_t>& bulletBlockCounter() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

// Blocks handed out since countBulletBlocks().
inline std::uint64_t bulletBlocks() {
    return bulletBlockCounter().load(std::memory_order_relaxed);
}

// Routes Bullet's allocations through the counter; call before the physics world is made.
inline void countBulletBlocks() {
    btAlignedAllocSetCustom(
        [](std::size_t n) {
            bulletBlockCounter().fetch_add(1, std::memory_order_relaxed);
            return std::malloc(n);
        },
        [](void* p) { std::free(p); });
}

}  // namespace vl::bench
