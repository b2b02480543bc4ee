// The sound bank's cache file: every clip's samples as the bank made them, so that a start
// need not synthesise them again (a third of a second on one core).
//
// The file names what made it: the recipes' version (a hash of the synthesis sources and the
// compiler, made by the build), the seed, both sample rates, and each clip's name, rate,
// channel count and length; it ends with a checksum of everything before it. A file that
// differs in any of that, is cut short or too long, fails the checksum, or is not a plain
// file is not used: the bank is built again and the file replaced (atomically). Nothing in it
// is trusted before it has been checked.
//
// Layout, in this machine's byte order (marked): "VLSOUNDS", u32 0x01020304, u32 format,
// u64 recipes version, u64 seed, u32 effect rate, u32 music rate, u32 clip count; per clip:
// u32 name length, the name, u32 sample rate, u32 channels, u64 sample count; then the
// float samples of each clip in catalogue order; then the u64 checksum.
//
// The reader makes the same checks as storage::readFile (no blocking open, a plain file, a
// size limit) but reads the samples straight into one block that the clips then share,
// instead of through a copy of the whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/synth/sound_bank.h"
#include "engine/storage/files.h"

namespace vl {

// A larger file is not read at all.
inline constexpr std::uint64_t kMaxSoundCacheBytes = 256ull << 20;
// No clip of the bank is longer than this.
inline constexpr int kMaxCachedClipSeconds = 120;

// The version of the recipes this build synthesises with.
std::uint64_t soundRecipesVersion();

// The cache file in `folder`.
std::filesystem::path soundBankCacheFile(const std::filesystem::path& folder);

struct SoundCacheRead {
    std::unique_ptr<SoundBank> bank;  // null when the file was not used
    bool missing = false;             // there is no file (not a problem)
    bool stale = false;               // a sound cache of other recipes or settings (an update)
    std::string problem;              // why the file there was not used, naming it
};

// Reads the bank for `settings` (as SoundBank::checked gives them) from `file`.
SoundCacheRead readSoundBankCache(const std::filesystem::path& file,
                                  const SoundBankSettings& settings);

// Replaces `file` with the bank's clips; creates its folder when missing and clears stale
// temporary files of interrupted writes from it. Logs nothing: the result says what failed.
storage::WriteResult writeSoundBankCache(const std::filesystem::path& file, const SoundBank& bank);

}  // namespace vl
