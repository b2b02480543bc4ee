#include "engine/core/routine.h"

#include <new>

namespace vl::routine_detail {
namespace {

constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KB are pooled

struct FreeFrame {
    FreeFrame* next;
};

// Per thread: a routine is started and destroyed on the thread of its scene.
thread_local FreeFrame* tFree[kClasses] = {};
thread_local std::size_t tFreeCount[kClasses] = {};

// Free frames kept ready per size: more of the small sizes, which most routines have.
constexpr std::size_t kSmallClasses = 16;  // up to 1 KB
constexpr std::size_t kReadySmall = 8;
constexpr std::size_t kReadyLarge = 2;

std::size_t classOf(std::size_t bytes) {
    return (bytes + kGrain - 1) / kGrain;
}

}  // namespace

void* allocateFrame(std::size_t bytes) {
    const std::size_t c = classOf(bytes);
    if (c == 0 || c > kClasses) return ::operator new(bytes);
    if (FreeFrame* f = tFree[c - 1]) {
        tFree[c - 1] = f->next;
        --tFreeCount[c - 1];
        return f;
    }
    return ::operator new(c* kGrain);
}

void freeFrame(void* frame, std::size_t bytes) noexcept {
    if (!frame) return;
    const std::size_t c = classOf(bytes);
    if (c == 0 || c > kClasses) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = tFree[c - 1];
    tFree[c - 1] = f;
    ++tFreeCount[c - 1];
}

void reserveFrames() {
    for (std::size_t c = 1; c <= kClasses; ++c) {
        const std::size_t ready = c <= kSmallClasses ? kReadySmall : kReadyLarge;
        while (tFreeCount[c - 1] < ready) freeFrame(::operator new(c * kGrain), c * kGrain);
    }
}

}  // namespace vl::routine_detail
