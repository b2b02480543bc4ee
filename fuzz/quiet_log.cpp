// libFuzzer calls this once before the first input: the readers log every problem they
// meet, which would slow the fuzzer down and bury its own output.
#include <string_view>

#include "engine/base/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl::log::setSink([](vl::log::Level, std::string_view) {});
    return 0;
}
