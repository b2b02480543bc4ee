// Fuzzes the reader of animation controller files and then plays what it accepts. The
// first 8 bytes steer the playing (how many steps, their length, a value for every float
// parameter, play or cross-fade); the rest is the controller's JSON. Any input: no crash and
// no hang, and a step fires a bounded number of events however fast a state loops.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/animation/controller_loader.h"
#include "engine/animation/state_machine.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kTarget = "animation_controller_fuzz";
constexpr std::size_t kControlBytes = 8;
// Steps a layer may take per frame at most: the current state and a cross-fade target, each
// over at most the state machine's bound of loops (plus the one it is in) of all its events.
std::size_t eventBound(const vl::ControllerDefinition& def) {
    std::size_t bound = 0;
    for (const vl::LayerDef& layer : def.layers) {
        std::size_t most = 0;
        for (const vl::StateDef& s : layer.states) most = std::max(most, s.events.size());
        bound += 2 * (static_cast<std::size_t>(vl::kMaxLoopsPerStep) + 1) * most;
    }
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    if (size < kControlBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + kControlBytes,
                                size - kControlBytes);
    vl::ControllerLoadResult loaded = vl::parseControllerDefinition(text, "fuzz", "fuzz.json");
    require(loaded.definition != nullptr, kTarget, "no definition", text);
    if (!loaded.ok()) {
        require(loaded.definition->layers.empty(), kTarget, "a refused file kept its layers", text);
        return 0;
    }
    const vl::ControllerDefinition& def = *loaded.definition;
    for (const vl::LayerDef& layer : def.layers)
        for (const vl::StateDef& s : layer.states)
            require(s.length >= vl::kMinStateLength && std::fabs(s.speed) <= vl::kMaxStateSpeed,
                    kTarget, "a state outside the bounds was accepted", text);

    const int steps = data[0] % 16;
    const float dts[] = {1.0f / 60.0f, 1.0f / 3.0f, 0.0f, -0.1f, 10.0f, 1e-7f, 1000.0f, 0.5f};
    float parameterValue = 0.0f;
    std::memcpy(&parameterValue, data + 3, sizeof parameterValue);
    const bool fade = (data[7] & 1) != 0;

    vl::AnimationStateMachine machine(loaded.definition);
    for (const vl::ParameterDef& p : def.parameters) {
        if (p.type == vl::ParameterType::Float) machine.setFloat(p.name, parameterValue);
        if (p.type == vl::ParameterType::Trigger) machine.setTrigger(p.name);
        if (p.type == vl::ParameterType::Int) machine.setInteger(p.name, data[2]);
        if (p.type == vl::ParameterType::Bool) machine.setBool(p.name, (data[2] & 1) != 0);
    }
    std::vector<const vl::AnimationEventDef*> fired;
    const std::size_t bound = eventBound(def);
    for (int i = 0; i < steps; ++i) {
        const vl::LayerDef& layer = def.layers[static_cast<std::size_t>(i) % def.layers.size()];
        if (!layer.states.empty()) {
            const std::string& state =
                layer.states[static_cast<std::size_t>(data[1] + i) % layer.states.size()].name;
            if (fade)
                machine.crossFade(state, 0.25f, -1, 0.0f);
            else
                machine.play(state, -1, 0.0f);
        }
        fired.clear();
        machine.step(dts[(data[1] >> (i % 3)) % 8], fired);
        require(fired.size() <= bound, kTarget, "a step fired more events than it can cross", text);
        for (int l = 0; l < machine.layerCount(); ++l) {
            const vl::StateInfo info = machine.currentState(l);
            require(!info.valid() || !std::isnan(info.normalizedTime), kTarget,
                    "a normalised time is NaN", text);
        }
    }
    return 0;
}
