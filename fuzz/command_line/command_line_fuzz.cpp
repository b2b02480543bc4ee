// Fuzzes the command line of the vaultline binary. The input is split at NUL bytes into
// arguments. Any arguments: no crash, and options that parse are within their documented
// ranges, with a frame budget a run can play.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/command_line.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kTarget = "command_line_fuzz";
constexpr std::size_t kMaxArguments = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= kMaxArguments; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const std::string shown(reinterpret_cast<const char*>(data), size);
    vl::ParseResult r = vl::parseCommandLine(args);
    if (!r.ok) {
        require(!r.error.empty(), kTarget, "a refusal without a message", shown);
        return 0;
    }
    const vl::RunOptions& o = r.options;
    require(o.fps >= 1.0f && o.fps <= 1000.0f, kTarget, "fps", shown);
    require(!o.seconds || (*o.seconds >= 0.0f && *o.seconds <= 1.0e6f), kTarget, "seconds", shown);
    require(!o.frames || (*o.frames >= 0 && *o.frames <= 100000000), kTarget, "frames", shown);
    require(o.width >= 64 && o.width <= 16384 && o.height >= 64 && o.height <= 16384, kTarget,
            "size", shown);
    require(o.scene >= 0, kTarget, "scene", shown);
    const std::int64_t budget = o.frameBudget();
    require(budget >= 0 && budget <= 1000000000, kTarget, "frame budget", shown);
    for (const auto& [key, value] : o.prefs) require(!key.empty(), kTarget, "empty --pref key");
    return 0;
}
