// The game's clips, taken from the synthesised sound bank. The bank is got once per process
// (from the cache folder's copy, else built and the copy written; see SoundBankLoader) in the
// background from prepareGameSounds() on, or at the first clip asked for, and shared by every
// scene and session after that (clips are immutable).
#pragma once

#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/synth/sound_bank.h"

namespace vl {
class Engine;
class AudioGroup;
}  // namespace vl

namespace vl::game {

// Starts getting the bank in the background; the first clip asked for waits for it.
void prepareGameSounds();
const SoundBank& gameSoundBank();
// The clip of that name, or null (the bank warns once per name).
AudioClipPtr gameClip(std::string_view name);
// Every song of the bank, in catalogue order.
std::vector<AudioClipPtr> gameSongs();

// The engine's output group of that name below Master ("Music", "Effects"), made when missing;
// null when the engine has no audio system.
AudioGroup* gameAudioGroup(Engine& engine, std::string_view name);

}  // namespace vl::game
