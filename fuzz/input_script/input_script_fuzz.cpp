// Fuzzes the reader of scripted input files (--input). Any bytes: no crash; every event it
// accepts is usable (a time of 0 or more, an axis value within the axis's range, a known
// axis, key or button); messages are printable ASCII of bounded length and bounded number;
// and the events play into the input layer.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kTarget = "input_script_fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vl::ScriptParseResult parsed = vl::ScriptedInput::parse(text);
    require(parsed.ok == parsed.errors.empty(), kTarget, "ok and the errors disagree", text);
    require(parsed.errors.size() <= vl::kMaxScriptErrors, kTarget, "too many errors kept", text);
    for (const vl::ScriptError& e : parsed.errors) {
        const std::string shown = e.describe();
        require(vl::fuzz::printableAscii(shown), kTarget, "a message is not printable", shown);
        // Each byte shown is at most four characters (\xHH), and "..." marks a cut.
        require(e.text.size() <= 4 * vl::kMaxQuotedLineBytes + 3, kTarget,
                "a quoted line is too long", shown);
    }
    for (const vl::ScriptedEvent& e : parsed.events) {
        require(std::isfinite(e.time) && e.time >= 0.0f, kTarget, "an event time", text);
        if (e.kind == vl::ScriptedEvent::Kind::Axis) {
            require(e.axis >= 0 && e.axis < static_cast<int>(vl::kAxisDefinitions.size()), kTarget,
                    "an axis index", text);
            require(std::fabs(e.value) <= vl::axisValueLimit(vl::kAxisDefinitions[e.axis]), kTarget,
                    "an axis value outside its range", text);
        } else if (e.kind == vl::ScriptedEvent::Kind::Button) {
            require(e.button >= 0 && e.button < static_cast<int>(vl::kButtonDefinitions.size()),
                    kTarget, "a button index", text);
        }
    }

    vl::ScriptedInput script(std::move(parsed.events));
    vl::Input input;
    float now = 0.0f;
    for (int frame = 0; frame < 4 && !script.finished(); ++frame) {
        now += 1.0f;
        script.apply(input, now);
        input.beginFrame(1.0f / 60.0f);
    }
    script.apply(input, INFINITY);
    input.beginFrame(1.0f / 60.0f);
    require(script.finished(), kTarget, "events left after the end of time", text);
    return 0;
}
