/*
 * Hands out clips and output groups to the game's code. One loader, constructed on the first call
 * to loader(), backs every clip lookup: gameSongs() goes through gameClip(), which goes through
 * gameSoundBank(). prepareGameSounds() merely touches that loader early.
 */
#include "settings/sound_library.h"

#include <string>

#include "engine/audio/audio_system.h"
#include "engine/audio/synth/sound_bank_cache.h"
#include "engine/audio/synth/sound_bank_loader.h"
#include "engine/storage/files.h"

namespace vl::game {
namespace {

SoundBankLoader& loader() {
    // A local static is constructed once even when threads race here. An empty cache folder is
    // passed on as an empty path.
    static SoundBankLoader l(SoundBankSettings{}, [] {
        const std::filesystem::path folder = storage::cacheFolder();
        return folder.empty() ? folder : soundBankCacheFile(folder);
    }());
    return l;
}

}  // namespace

void prepareGameSounds() {
    loader();
}

const SoundBank& gameSoundBank() {
    return loader().get();
}

AudioClipPtr gameClip(std::string_view name) {
    return gameSoundBank().clip(name);
}

std::vector<AudioClipPtr> gameSongs() {
    std::vector<AudioClipPtr> songs;
    // Music without a clip is left out, so the result holds no null entries.
    for (const SoundInfo& info : SoundBank::catalogue())
        if (info.kind == SoundKind::Music)
            if (AudioClipPtr clip = gameClip(info.name)) songs.push_back(std::move(clip));
    return songs;
}

AudioGroup* gameAudioGroup(Engine& engine, std::string_view name) {
    AudioSystem* audio = engine.system<AudioSystem>();
    if (!audio) return nullptr;
    if (AudioGroup* g = audio->group(name)) return g;
    return audio->createGroup(std::string(name));
}

}  // namespace vl::game
