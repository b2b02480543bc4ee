// Counts every heap allocation of the program, so a test or a benchmark can show that a code
// path allocates nothing. Only executables that link vl_test_alloc_counter (or list
// alloc_counter.cpp) get the counting operator new; it lives in alloc_counter.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl::test {

// Number of calls to the global operator new (all forms) since the program started.
long allocationCount();
// Bytes asked for by those calls.
std::uint64_t allocationBytes();
// The calls and bytes of the calling thread alone: the game's frames run on one thread while
// others (the sound bank's loader writing its cache) may allocate at any moment.
long threadAllocationCount();
std::uint64_t threadAllocationBytes();
// While on, every counted allocation writes its call stack (raw addresses with the names the
// dynamic symbol table has; pipe through c++filt, or addr2line for static functions) to
// standard error: for finding where a frame that should allocate nothing still does.
void traceAllocations(bool on);
// Writes the caller's stack as traceAllocations does, while tracing is on: for allocators
// of other libraries (Bullet's) that a benchmark hooks.
void traceForeignAllocation(std::size_t size);

}  // namespace vl::test
