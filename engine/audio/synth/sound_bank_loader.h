// Takes the sound bank off the critical path of a start: a worker thread reads the bank from
// its cache file, or, when the cache is missing, damaged or made by other recipes, builds it
// on every processor and then writes the cache, while the game goes on with its start-up.
// get() waits for the bank. The clips are the same whichever way they came (the cache holds
// the samples the recipes made), so a headless run gives the same state hash either way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/synth/sound_bank.h"

namespace vl {

class SoundBankLoader {
  public:
    enum class Source : std::uint8_t { Cache, Built };

    // Starts at once. An empty cacheFile builds the bank without a cache.
    SoundBankLoader(SoundBankSettings settings, std::filesystem::path cacheFile);
    // Waits for the worker, so that a cache being written is finished.
    ~SoundBankLoader();
    SoundBankLoader(const SoundBankLoader&) = delete;
    SoundBankLoader& operator=(const SoundBankLoader&) = delete;

    // The bank; the first call waits until it is there.
    const SoundBank& get();
    // Where the bank came from (waits like get()).
    Source source();

  private:
    void run();
    void publish(std::unique_ptr<SoundBank> bank, Source source);

    const SoundBankSettings settings_;
    const std::filesystem::path cacheFile_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::unique_ptr<SoundBank> bank_;  // set once, under mutex_
    Source source_ = Source::Built;
    std::thread worker_;
};

}  // namespace vl
