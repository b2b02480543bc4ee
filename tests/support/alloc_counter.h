// Counts every heap allocation of the test program, so a test can show that a code path
// allocates nothing. Only executables that link vl_test_alloc_counter get the counting
// operator new; it lives in alloc_counter.cpp.
#pragma once

namespace vl::test {

// Number of calls to the global operator new (all forms) since the program started.
long allocationCount();

}  // namespace vl::test
