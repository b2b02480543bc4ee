#include "engine/audio/synth/sound_bank_loader.h"

#include <system_error>

#include "engine/audio/synth/sound_bank_cache.h"
#include "engine/base/log.h"
#include "engine/storage/files.h"

namespace vl {

SoundBankLoader::SoundBankLoader(SoundBankSettings settings, std::filesystem::path cacheFile)
    : settings_(SoundBank::checked(settings)), cacheFile_(std::move(cacheFile)) {
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        // At the process's thread limit the start waits for the sounds instead.
        log::warning("sound bank: could not start the loader thread (" + std::string(e.what()) +
                     "); loading the sounds now");
        run();
    }
}

SoundBankLoader::~SoundBankLoader() {
    if (worker_.joinable()) worker_.join();
}

void SoundBankLoader::run() {
    if (!cacheFile_.empty()) {
        SoundCacheRead read = readSoundBankCache(cacheFile_, settings_);
        if (read.bank) {
            publish(std::move(read.bank), Source::Cache);
            return;
        }
        // After an update the old cache is simply out of date; anything else is damage.
        if (read.stale)
            log::info(read.problem + "; making the sounds again");
        else if (!read.missing)
            log::warning(read.problem + "; making the sounds again");
    }
    auto bank = std::make_unique<SoundBank>(settings_);
    const SoundBank& built = *bank;
    publish(std::move(bank), Source::Built);
    // The game has its sounds already; the cache is for the next start.
    if (!cacheFile_.empty())
        if (storage::WriteResult written = writeSoundBankCache(cacheFile_, built); !written)
            log::warning(written.error + "; the sounds are made again at the next start");
}

void SoundBankLoader::publish(std::unique_ptr<SoundBank> bank, Source source) {
    {
        std::lock_guard lock(mutex_);
        bank_ = std::move(bank);
        source_ = source;
    }
    ready_.notify_all();
}

const SoundBank& SoundBankLoader::get() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return bank_ != nullptr; });
    return *bank_;
}

SoundBankLoader::Source SoundBankLoader::source() {
    get();
    std::lock_guard lock(mutex_);
    return source_;
}

}  // namespace vl
