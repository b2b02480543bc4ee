// The game's sounds and music, synthesised once at start-up: nothing is loaded from disk.
//
// Effects and loops are mono at 48 kHz (3D sources pan them), about 6 MB in all; the three
// songs are stereo at 32 kHz, 34 to 39 s each, about 27 MB between them (musicRate 24000
// would save a quarter of that). Every clip is built from the bank's seed, each from its own
// stream, so the same seed gives the same samples whatever else changes in the bank. Loops
// (and the songs) are built as circles and join end to start without a click; the game plays
// them with loop set.
//
// Building everything takes about a third of a second on one core, most of it the songs
// (audio_synth_bench measures it); the bank builds its clips on several threads at once, and
// SoundBankLoader (sound_bank_loader.h) takes it from a cache file or builds it in the
// background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/math/random.h"

namespace vl {

enum class SoundKind : std::uint8_t {
    Effect,  // a one-shot, under 3 s
    Loop,    // a seamless loop of a few seconds (slide, wall run, zip line, wind)
    Music,   // a song, 30 to 60 s, that also loops seamlessly
};

struct SoundInfo {
    std::string_view name;  // what AudioClip::name() returns, e.g. "Footstep1"
    SoundKind kind;
};

struct SoundBankSettings {
    std::uint64_t seed = Random::kDefaultSeed;
    int effectRate = 48000;  // Hz, effects and loops
    int musicRate = 32000;   // Hz, songs
};

class SoundBank {
  public:
    // Every sound the bank makes, in the order clips() lists them.
    static std::span<const SoundInfo> catalogue();

    // The settings with rates outside 8000..192000 Hz replaced by the defaults (with a
    // warning): what a bank built from them uses.
    static SoundBankSettings checked(SoundBankSettings settings);

    // Builds every clip, on up to `threads` threads at once (0: one per processor). Each clip
    // comes from its own stream of the seed, so the clips are the same whatever the count.
    explicit SoundBank(SoundBankSettings settings = {}, unsigned threads = 0);
    // A bank of clips made before (read back from a cache), in catalogue order; settings as
    // checked() gives them.
    SoundBank(SoundBankSettings settings, std::vector<AudioClipPtr> clips, double seconds);
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // The clip of that name (case-sensitive), or null with a warning (once per name).
    AudioClipPtr clip(std::string_view name) const;
    // Every clip, in catalogue order (a recipe that failed, which logs an error, leaves a gap).
    const std::vector<AudioClipPtr>& clips() const { return clips_; }
    const SoundBankSettings& settings() const { return settings_; }
    // Seconds the build (or the reading) took, wall clock.
    double buildSeconds() const { return buildSeconds_; }
    // Bytes of samples held by all clips.
    std::size_t sampleBytes() const;

  private:
    SoundBankSettings settings_;
    std::vector<AudioClipPtr> clips_;
    std::map<std::string, AudioClipPtr, std::less<>> byName_;
    double buildSeconds_ = 0.0;
    mutable std::mutex warnedMutex_;
    mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace vl
