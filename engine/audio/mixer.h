// The game's software mixer: output groups, channels and voices, summed into interleaved
// stereo floats.
//
// A channel carries one audio source's settings (volume, pitch, stereo gains from the 3D pan,
// output group, pause); a voice is one clip playing on a channel. A source's main sound and its
// overlapping one-shots are voices of the same channel, so changing the source's pitch or
// volume changes all of them. Groups form a tree under "Master"; a voice's loudness is
//   one-shot scale × channel volume × its group's volume × each parent group's volume,
// and any muted group on the way silences it.
//
// Threads: the game thread opens channels, starts and stops voices and changes settings; the
// output device's thread calls mix(). Both sides take one short mutex: game calls hold it for a
// few field writes, mix() for one buffer (about 0.15 ms for 64 voices and 1024 frames).
// Group volumes and mutes are atomics and take no lock. Nothing is allocated while mixing, and
// the device thread never frees a clip: finished voices keep their clip until the game thread
// reuses the voice or calls releaseFinished().
//
// Without a device, advance() moves the voices along by game-frame time instead of mixing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace vl {

class Mixer;

// An output group of the mixer ("Master", "Music", "Effects"). Groups live as long as their
// mixer; the parent is fixed when the group is made, so the tree has no cycles.
class AudioGroup {
  public:
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    const std::string& name() const { return name_; }
    // Null for the master group only.
    AudioGroup* parent() const { return parent_; }

    float volume() const { return volume_.load(std::memory_order_relaxed); }
    // 0..1; values outside are clamped, NaN is refused with a warning (the volume stays).
    void setVolume(float volume);
    bool mute() const { return mute_.load(std::memory_order_relaxed); }
    void setMute(bool mute) { mute_.store(mute, std::memory_order_relaxed); }
    // This group's volume times its parents'; 0 when this group or a parent is muted.
    float effectiveVolume() const;
    // True when this group is `other` or lies below it.
    bool isWithin(const AudioGroup& other) const;

  private:
    friend class Mixer;
    AudioGroup(std::string name, AudioGroup* parent) : name_(std::move(name)), parent_(parent) {}

    std::string name_;
    AudioGroup* parent_;
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> mute_{false};
};

// Handles with a generation count: a handle to a channel or voice that has since been closed
// or reused reads as gone.
struct ChannelId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0: no channel
    explicit operator bool() const { return generation != 0; }
    bool operator==(const ChannelId&) const = default;
};
struct VoiceId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0: no voice
    explicit operator bool() const { return generation != 0; }
    bool operator==(const VoiceId&) const = default;
};

struct MixerSettings {
    // Output rate in Hz; a device backend replaces it with the device's own.
    int sampleRate = 48000;
    // Voices that can sound at once; when all are busy the oldest one-shot is cut.
    int voiceCount = 64;
    // Channels that can be open at once (about one per audio source that has played).
    int channelCount = 512;
};

class Mixer {
  public:
    static constexpr int kMaxGroups = 32;
    // Playback rates are clamped to 0..kMaxPitch; 0 holds a voice where it is.
    static constexpr float kMaxPitch = 4.0f;
    // One-shot volume scales are clamped to 0..kMaxVolumeScale.
    static constexpr float kMaxVolumeScale = 4.0f;
    // A change of volume, pan or group volume is spread over this many output frames.
    static constexpr int kGainRampFrames = 128;
    // Above this level the soft clipper bends the output smoothly towards ±1.
    static constexpr float kSoftClipKnee = 0.9f;

    explicit Mixer(MixerSettings settings = {});
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const;
    // For device backends: the rate the device runs at (8000..192000 Hz; others are refused).
    bool setSampleRate(int sampleRate);
    int voiceCapacity() const { return static_cast<int>(voices_.size()); }
    // Soft clipping above kSoftClipKnee (on by default); off leaves a hard clamp at ±1.
    void setSoftClip(bool on);

    // --- Groups ---
    AudioGroup& master() { return *groups_.front(); }
    // A new group below parent (null: below Master). Returns null and logs when the name is
    // empty or taken, the parent belongs to another mixer, or kMaxGroups groups exist.
    AudioGroup* addGroup(std::string name, AudioGroup* parent = nullptr);
    AudioGroup* findGroup(std::string_view name) const;

    // --- Channels (game thread) ---
    // Returns an empty id and logs when every channel is open.
    ChannelId openChannel();
    // Stops the channel's voices and frees it.
    void closeChannel(ChannelId channel);
    // 0..1, clamped; NaN is ignored.
    void setChannelVolume(ChannelId channel, float volume);
    // Playback rate, 0..kMaxPitch, clamped; NaN is ignored.
    void setChannelPitch(ChannelId channel, float pitch);
    // Null or a group of another mixer: Master.
    void setChannelGroup(ChannelId channel, AudioGroup* group);
    // Gains of the left and right output (1, 1 for a sound that is not placed in space).
    void setChannelPan(ChannelId channel, float left, float right);
    void setChannelPaused(ChannelId channel, bool paused);
    // True while a voice of the channel has not finished (paused voices count).
    bool channelActive(ChannelId channel) const;
    void stopChannel(ChannelId channel);

    // --- Voices (game thread) ---
    // Starts clip on the channel from its beginning, at volumeScale (0..kMaxVolumeScale).
    // Returns an empty id when the channel is closed, the clip is null, or every voice is
    // busy with a looping sound.
    VoiceId play(ChannelId channel, const AudioClipPtr& clip, float volumeScale, bool loop);
    void stop(VoiceId voice);
    void setLoop(VoiceId voice, bool loop);
    // True until the voice finishes or is stopped (also while its channel is paused).
    bool active(VoiceId voice) const;
    // Seconds into the voice's clip; 0 for a finished voice.
    double voiceTime(VoiceId voice) const;
    // Voices that have not finished.
    int activeVoices() const;
    // Lets go of the clips of finished voices (game thread; the audio system calls it each
    // frame so that clips no source uses any more are freed).
    void releaseFinished();

    // --- Output ---
    // Mixes `frames` frames of interleaved stereo into out (2 × frames floats, overwritten),
    // advancing every playing voice. Output stays within [-1, 1]. Allocates nothing; safe to
    // call from the device thread.
    void mix(float* interleavedStereo, int frames);
    // Moves every playing voice on by `seconds` × its pitch without producing sound, for runs
    // with no output device. Seconds arrive as float frame times, so a voice within a
    // millionth of its length of the end counts as finished: 50 frames of 0.02 s end a 1 s clip.
    void advance(double seconds);

  private:
    enum class VoiceState : std::uint8_t { Free, Playing, Finished };

    struct Channel {
        std::uint32_t generation = 0;
        bool open = false;
        bool paused = false;
        float volume = 1.0f;
        float pitch = 1.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
        AudioGroup* group = nullptr;
    };
    struct Voice {
        AudioClipPtr clip;  // kept until the game thread reuses or releases the voice
        const float* samples = nullptr;
        int frames = 0;
        int clipChannels = 1;
        double clipRate = 0.0;
        double position = 0.0;  // in clip frames
        std::uint64_t startOrder = 0;
        std::uint32_t channel = 0;
        std::uint32_t generation = 0;
        VoiceState state = VoiceState::Free;
        bool loop = false;
        bool gainsSet = false;  // the first buffer starts at the target gains, later ones ramp
        float scale = 1.0f;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
    };

    Channel* channelLocked(ChannelId id);
    const Channel* channelLocked(ChannelId id) const;
    Voice* voiceLocked(VoiceId id);
    const Voice* voiceLocked(VoiceId id) const;
    int pickVoiceLocked();
    void mixVoice(Voice& v, const Channel& c, float* out, int frames);

    mutable std::mutex mutex_;
    int sampleRate_;
    bool softClip_ = true;
    std::uint64_t nextStartOrder_ = 1;
    std::vector<std::unique_ptr<AudioGroup>> groups_;  // [0] is Master; fixed capacity
    std::vector<Channel> channels_;
    std::vector<Voice> voices_;
    std::vector<AudioClipPtr> releaseScratch_;  // game thread only
};

}  // namespace vl
