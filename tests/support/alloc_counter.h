// Counts every heap allocation of the program, so a test or a benchmark can show that a code
// path allocates nothing. Only executables that link vl_test_alloc_counter (or list
// alloc_counter.cpp) get the counting operator new; it lives in alloc_counter.cpp.
#pragma once

#include <cstdint>

namespace vl::test {

// Number of calls to the global operator new (all forms) since the program started.
long allocationCount();
// Bytes asked for by those calls.
std::uint64_t allocationBytes();

}  // namespace vl::test
