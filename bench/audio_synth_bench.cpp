// How long the game's start-up spends on its sounds: the whole bank built on one thread and on
// every processor, read back from its cache file, and the parts that cost the most to build
// (one song, the loops).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "engine/audio/synth/recipes.h"
#include "engine/audio/synth/sound_bank.h"
#include "engine/audio/synth/sound_bank_cache.h"

namespace {

// Argument: threads (0: one per processor).
void BM_SoundBankBuild(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        vl::SoundBank bank({}, static_cast<unsigned>(state.range(0)));
        bytes = bank.sampleBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["clips"] = static_cast<double>(vl::SoundBank::catalogue().size());
    state.counters["threads"] =
        static_cast<double>(state.range(0) ? state.range(0) : std::thread::hardware_concurrency());
}
BENCHMARK(BM_SoundBankBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The cache file of a start after the first (in the page cache, as it is then).
void BM_SoundBankFromCache(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "vl_audio_synth_bench.bank";
    {
        const vl::SoundBank bank;
        if (!vl::writeSoundBankCache(file, bank)) {
            state.SkipWithError("the cache file could not be written");
            return;
        }
    }
    for (auto _ : state) {
        vl::SoundCacheRead read = vl::readSoundBankCache(file, {});
        if (!read.bank) {
            state.SkipWithError(read.problem.c_str());
            break;
        }
        benchmark::DoNotOptimize(read.bank->sampleBytes());
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
}
BENCHMARK(BM_SoundBankFromCache)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
