// Bullet's own allocations, counted through its allocator hook: the blocks it takes and their
// bytes. operator new is counted apart, by tests/support/alloc_counter.cpp where a benchmark
// links it.
#pragma once

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace vl::bench {

struct BulletAllocations {
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
};

namespace detail {
inline std::atomic<std::uint64_t> bulletBlocks{0};
inline std::atomic<std::uint64_t> bulletBytes{0};
inline void (*onBulletBlock)(std::size_t) = nullptr;

inline void* countedBulletAlloc(std::size_t n) {
    bulletBlocks.fetch_add(1, std::memory_order_relaxed);
    bulletBytes.fetch_add(n, std::memory_order_relaxed);
    if (onBulletBlock) onBulletBlock(n);
    return std::malloc(n);
}
inline void countedBulletFree(void* p) {
    std::free(p);
}
}  // namespace detail

// From now on every block Bullet takes is counted (and handed to `onBlock` when given, to
// trace where it came from); call it before Bullet makes anything.
inline void countBulletAllocations(void (*onBlock)(std::size_t) = nullptr) {
    detail::onBulletBlock = onBlock;
    btAlignedAllocSetCustom(detail::countedBulletAlloc, detail::countedBulletFree);
}

// What Bullet has taken since countBulletAllocations().
inline BulletAllocations bulletAllocations() {
    return {detail::bulletBlocks.load(), detail::bulletBytes.load()};
}

}  // namespace vl::bench
