// Counts every allocation of the test program (operator new is replaced in
// alloc_counter.cpp), so a test can show that a code path allocates nothing.
#pragma once

namespace vl::audio_test {

long allocationCount();

}  // namespace vl::audio_test
