// How long the game's start-up spends synthesising its sounds: the whole bank, and the parts
// that cost the most (one song, the one-shot effects, the loops).
#include <benchmark/benchmark.h>

#include "engine/audio/synth/recipes.h"
#include "engine/audio/synth/sound_bank.h"

namespace {

void BM_SoundBankBuild(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        vl::SoundBank bank;
        bytes = bank.sampleBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["clips"] = static_cast<double>(vl::SoundBank::catalogue().size());
}
BENCHMARK(BM_SoundBankBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OneSong(benchmark::State& state) {
    vl::synth::recipes::Context c;
    c.rate = 32000;
    c.seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(vl::synth::recipes::song(c, state.range(0)));
}
BENCHMARK(BM_OneSong)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Loops(benchmark::State& state) {
    vl::synth::recipes::Context c;
    c.seed = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl::synth::recipes::slideLoop(c));
        benchmark::DoNotOptimize(vl::synth::recipes::wallrunLoop(c));
        benchmark::DoNotOptimize(vl::synth::recipes::ziplineLoop(c));
        benchmark::DoNotOptimize(vl::synth::recipes::windLoop(c));
    }
}
BENCHMARK(BM_Loops)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
