// Bullet's own heap blocks (shapes, broadphase proxies and tree nodes, collision algorithms and
// contact manifolds past its pools, array storage) come from here. A block Bullet frees is kept
// on a list of its size and handed out again for the next request of that size, so a body that
// leaves the world and comes back (a pooled bullet, a robot's limb switched to a ragdoll) or a
// pair that forms and breaks takes nothing new from the heap once the level has been played a
// while. Blocks above kLargest bytes go to and from malloc directly.
//
// The hook is installed while the program starts, before Bullet makes anything, and never
// changed: a block must go back to the allocator that made it.
#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "engine/physics/physics_world.h"

namespace vl {
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 2048;
constexpr std::size_t kClasses = kLargest / kGrain + 1;  // class 0: a large block

// Sits before every block; 16 bytes keep the block as aligned as malloc's.
struct alignas(16) Header {
    std::uint32_t sizeClass;
};

struct Pool {
    std::mutex lock;
    void* free[kClasses] = {};
    PhysicsWorld::BlockStats stats;
    void (*hook)(std::size_t) = nullptr;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: Bullet may free blocks during exit
    return *p;
}

void* takeBlock(std::size_t n) {
    Pool& p = pool();
    const std::size_t cls = n <= kLargest ? (n + kGrain - 1) / kGrain + (n == 0) : 0;
    void (*hook)(std::size_t) = nullptr;
    {
        const std::lock_guard guard(p.lock);
        ++p.stats.requests;
        if (cls != 0 && p.free[cls]) {
            void* block = p.free[cls];
            p.free[cls] = *static_cast<void**>(block);
            return block;
        }
        ++p.stats.taken;
        p.stats.bytes += cls != 0 ? cls * kGrain : n;
        hook = p.hook;
    }
    if (hook) hook(n);
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + (cls != 0 ? cls * kGrain : n)));
    if (!h) return nullptr;
    h->sizeClass = static_cast<std::uint32_t>(cls);
    return h + 1;
}

void giveBack(void* block) {
    if (!block) return;
    Header* h = static_cast<Header*>(block) - 1;
    if (h->sizeClass == 0) {
        std::free(h);
        return;
    }
    Pool& p = pool();
    const std::lock_guard guard(p.lock);
    *static_cast<void**>(block) = p.free[h->sizeClass];
    p.free[h->sizeClass] = block;
}

// Before main, so before any Bullet object exists.
const bool installed = [] {
    pool();
    btAlignedAllocSetCustom(takeBlock, giveBack);
    return true;
}();

}  // namespace

namespace physics_detail {
bool blockPoolInstalled() {
    return installed;
}
}  // namespace physics_detail

PhysicsWorld::BlockStats PhysicsWorld::blockStats() {
    Pool& p = pool();
    const std::lock_guard guard(p.lock);
    return p.stats;
}

void PhysicsWorld::setBlockHook(void (*hook)(std::size_t bytes)) {
    Pool& p = pool();
    const std::lock_guard guard(p.lock);
    p.hook = hook;
}

}  // namespace vl
