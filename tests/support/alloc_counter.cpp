// Replaces the global operator new/delete with malloc/free plus a counter of calls and bytes.
#include "tests/support/alloc_counter.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so allocations made by static constructors before main already count.
// Relaxed order is enough, because these are plain totals and no other data is published through
// them.
std::atomic<long> gAllocations{0};
std::atomic<std::uint64_t> gBytes{0};
std::atomic<bool> gTrace{false};
// Set while a stack is being written, so that nothing the writing allocates is traced too.
thread_local bool tTracing = false;
// Touched by their own thread alone, so they need no atomics.
thread_local long tAllocations = 0;
thread_local std::uint64_t tBytes = 0;

void traceOne(std::size_t size) {
    if (!gTrace.load(std::memory_order_relaxed) || tTracing) return;
    tTracing = true;
    void* frames[32];
    // Deeper stacks are cut at 32 entries. The two innermost are left out of the output: n = 10
    // prints 8, n = 2 prints none.
    const int n = backtrace(frames, 32);
    char line[64];
    // Built in a stack buffer and sent with write(), past the buffers of stdio.
    const int len = std::snprintf(line, sizeof line, "--- allocation of %zu bytes\n", size);
    if (len > 0) (void)!write(STDERR_FILENO, line, static_cast<std::size_t>(len));
    // backtrace_symbols_fd writes straight to the file and takes no heap.
    backtrace_symbols_fd(frames + 2, n > 2 ? n - 2 : 0, STDERR_FILENO);
    tTracing = false;
}

// Runs before the memory is requested, so a request that then fails is counted too.
void count(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(size, std::memory_order_relaxed);
    ++tAllocations;
    tBytes += size;
    traceOne(size);
}

void* counted(std::size_t size) {
    count(size);
    // malloc(0) may return null, which the throwing forms would take for exhaustion. A zero-size
    // request thus gets one byte but adds 0 to the byte totals.
    return std::malloc(size ? size : 1);
}

void* countedAligned(std::size_t size, std::align_val_t align) {
    count(size);
    void* p = nullptr;
    // posix_memalign wants a power of two that is a multiple of the pointer size: with 8-byte
    // pointers, an alignment of 4 becomes 8.
    const std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void*));
    return posix_memalign(&p, a, size ? size : 1) == 0 ? p : nullptr;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = countedAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = countedAligned(size, align)) return p;
    throw std::bad_alloc();
}
// Memory from malloc and from posix_memalign both goes back through free, so the delete forms can
// ignore size and alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Called when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace vl::test {

long allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

std::uint64_t allocationBytes() {
    return gBytes.load(std::memory_order_relaxed);
}

long threadAllocationCount() {
    return tAllocations;
}

std::uint64_t threadAllocationBytes() {
    return tBytes;
}

// Leaves the counters alone.
void traceForeignAllocation(std::size_t size) {
    traceOne(size);
}

void traceAllocations(bool on) {
    if (on) {
        // The first backtrace loads the unwinder, which allocates: do it before tracing.
        void* frames[2];
        // Keeps this warm-up call out of the trace if tracing is already on.
        tTracing = true;
        backtrace(frames, 2);
        tTracing = false;
    }
    // Stored after the warm-up; the switch covers all threads.
    gTrace.store(on, std::memory_order_relaxed);
}

}  // namespace vl::test
