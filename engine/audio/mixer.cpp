/*
 * Mixes playing voices into a stereo buffer, or moves them on in time without output. Voices and
 * channels sit in arrays sized once at construction, and an id pairs a slot with a generation so
 * that old ids stop matching when the slot is reused. A voice goes from Free to Playing to
 * Finished; releaseFinished() later drops its clip and frees it, unless play() reuses it first.
 * One mutex guards this state, and the functions ending in Locked, like mixVoice(), expect the
 * caller to hold it. Both mix() and advance() move positions, so time given to both counts twice.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"

namespace vl {

namespace {
// Frame times arrive as floats; a voice this close to its end (relative to its length) has
// finished. A millionth of a second per second of clip is far below one frame of any game.
constexpr double kEndTolerance = 1e-6;

// Skips 0 when the counter wraps: 0xFFFFFFFF is followed by 1, so no id handed out has generation
// 0.
std::uint32_t nextGeneration(std::uint32_t g) {
    return g + 1 == 0 ? 1 : g + 1;
}

// std::clamp would return NaN unchanged, so it is replaced first. Channel setters pass the current
// value as fallback, which makes NaN a no-op there.
float clampOr(float v, float lo, float hi, float fallback) {
    if (std::isnan(v)) return fallback;
    return std::clamp(v, lo, hi);
}

// Leaves samples up to the knee k untouched and bends the rest towards 1. The curve has slope 1 at
// the knee, so it joins without a corner. An input of 1 becomes k + (1 - k) * tanh(1), about 76%
// of the way from the knee to 1.
float softClip(float x) {
    constexpr float k = Mixer::kSoftClipKnee;
    const float a = std::fabs(x);
    if (a <= k) return x;
    const float bent = k + (1.0f - k) * std::tanh((a - k) / (1.0f - k));
    // The min guards against rounding just above 1, and copysign restores the sign that fabs
    // removed.
    return std::copysign(std::min(bent, 1.0f), x);
}
}  // namespace

// --- Groups ---

void AudioGroup::setVolume(float volume) {
    if (std::isnan(volume)) {
        log::warning("audio group '" + name_ + "': volume NaN ignored");
        return;
    }
    // Relaxed order is enough because no other data is published along with this value.
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

// Multiplies the volumes from this group up to the root: 0.5 below a parent at 0.5 gives 0.25. A
// mute anywhere on the way silences the group.
float AudioGroup::effectiveVolume() const {
    float v = 1.0f;
    for (const AudioGroup* g = this; g; g = g->parent_) {
        if (g->mute()) return 0.0f;
        v *= g->volume();
    }
    return v;
}

// A group counts as being within itself.
bool AudioGroup::isWithin(const AudioGroup& other) const {
    for (const AudioGroup* g = this; g; g = g->parent_)
        if (g == &other) return true;
    return false;
}

// --- Mixer ---

Mixer::Mixer(MixerSettings settings) : sampleRate_(48000) {
    // sampleRate_ already holds 48000 here, and a refused rate leaves it as it was.
    if (!setSampleRate(settings.sampleRate)) log::warning("mixer: using 48000 Hz instead");
    const int voices = std::clamp(settings.voiceCount, 1, 4096);
    const int channels = std::clamp(settings.channelCount, 1, 65536);
    if (voices != settings.voiceCount || channels != settings.channelCount)
        log::warning("mixer: voice count " + std::to_string(settings.voiceCount) +
                     " and channel count " + std::to_string(settings.channelCount) +
                     " clamped to " + std::to_string(voices) + " and " + std::to_string(channels));
    voices_.resize(voices);
    channels_.resize(channels);
    // One slot per voice, so releaseFinished() has room even if all of them end together.
    releaseScratch_.resize(voices);
    groups_.reserve(kMaxGroups);
    // Master has to stay first: groups_.front() is used as the default group throughout.
    groups_.push_back(std::unique_ptr<AudioGroup>(new AudioGroup("Master", nullptr)));
}

Mixer::~Mixer() = default;

int Mixer::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

bool Mixer::setSampleRate(int sampleRate) {
    if (sampleRate < AudioClip::kMinSampleRate || sampleRate > AudioClip::kMaxSampleRate) {
        log::error("mixer: output rate " + std::to_string(sampleRate) + " Hz is outside " +
                   std::to_string(AudioClip::kMinSampleRate) + ".." +
                   std::to_string(AudioClip::kMaxSampleRate));
        return false;
    }
    std::lock_guard lock(mutex_);
    // Takes effect at the next buffer, as mixVoice() works out its step from this rate each time.
    sampleRate_ = sampleRate;
    return true;
}

void Mixer::setSoftClip(bool on) {
    std::lock_guard lock(mutex_);
    softClip_ = on;
}

AudioGroup* Mixer::addGroup(std::string name, AudioGroup* parent) {
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        if (!parent) parent = groups_.front().get();
        bool parentOurs = false;
        for (const auto& g : groups_) {
            if (g->name() == name) problem = "a group of that name exists";
            // Compares addresses only, so a parent from another mixer is not dereferenced.
            if (g.get() == parent) parentOurs = true;
        }
        if (name.empty()) problem = "the name is empty";
        if (!parentOurs) problem = "the parent group belongs to another mixer";
        if (static_cast<int>(groups_.size()) >= kMaxGroups)
            problem = "the mixer already has " + std::to_string(kMaxGroups) + " groups";
        // When several checks fail, the last one is reported. The name is moved only on success,
        // so the message below can still use it.
        if (problem.empty()) {
            groups_.push_back(std::unique_ptr<AudioGroup>(new AudioGroup(std::move(name), parent)));
            return groups_.back().get();
        }
    }
    // Logged after unlocking, so that writing the message does not hold up mixing.
    log::error("mixer: cannot add group '" + name + "': " + problem);
    return nullptr;
}

AudioGroup* Mixer::findGroup(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& g : groups_)
        if (g->name() == name) return g.get();
    return nullptr;
}

// --- Channels ---

Mixer::Channel* Mixer::channelLocked(ChannelId id) {
    if (!id || id.index >= channels_.size()) return nullptr;
    Channel& c = channels_[id.index];
    // Suppose slot 3 was opened with generation 1, closed, then opened again with generation 2:
    // the old id (3, 1) now finds nothing, so its holder cannot touch the new owner's channel.
    return c.open && c.generation == id.generation ? &c : nullptr;
}

const Mixer::Channel* Mixer::channelLocked(ChannelId id) const {
    return const_cast<Mixer*>(this)->channelLocked(id);
}

ChannelId Mixer::openChannel() {
    {
        std::lock_guard lock(mutex_);
        for (std::uint32_t i = 0; i < channels_.size(); ++i) {
            Channel& c = channels_[i];
            if (c.open) continue;
            // Read before the reset below, which would otherwise wipe the count and let old ids
            // match again.
            const std::uint32_t generation = nextGeneration(c.generation);
            c = Channel{};
            c.generation = generation;
            c.open = true;
            // The group must not be null, as mixVoice() uses it unchecked.
            c.group = groups_.front().get();
            return {i, generation};
        }
    }
    log::error("mixer: all " + std::to_string(channels_.size()) +
               " channels are open; raise MixerSettings::channelCount");
    return {};
}

void Mixer::closeChannel(ChannelId channel) {
    std::lock_guard lock(mutex_);
    Channel* c = channelLocked(channel);
    if (!c) return;
    // A voice stores only its channel's slot, not the generation. Left playing, it would sound
    // through whichever channel opens in this slot next.
    for (Voice& v : voices_)
        if (v.state == VoiceState::Playing && v.channel == channel.index)
            v.state = VoiceState::Finished;
    c->open = false;
}

void Mixer::setChannelVolume(ChannelId channel, float volume) {
    std::lock_guard lock(mutex_);
    if (Channel* c = channelLocked(channel)) c->volume = clampOr(volume, 0.0f, 1.0f, c->volume);
}

void Mixer::setChannelPitch(ChannelId channel, float pitch) {
    std::lock_guard lock(mutex_);
    if (Channel* c = channelLocked(channel)) c->pitch = clampOr(pitch, 0.0f, kMaxPitch, c->pitch);
}

void Mixer::setChannelGroup(ChannelId channel, AudioGroup* group) {
    std::lock_guard lock(mutex_);
    Channel* c = channelLocked(channel);
    if (!c) return;
    bool ours = false;
    for (const auto& g : groups_)
        if (g.get() == group) ours = true;
    // Null and groups of another mixer both end up at Master, which keeps the pointer valid for
    // mixVoice().
    c->group = ours ? group : groups_.front().get();
}

void Mixer::setChannelPan(ChannelId channel, float left, float right) {
    std::lock_guard lock(mutex_);
    if (Channel* c = channelLocked(channel)) {
        // Each side is checked alone: a NaN on the left keeps the old left gain while the right
        // still changes.
        c->panLeft = clampOr(left, 0.0f, 1.0f, c->panLeft);
        c->panRight = clampOr(right, 0.0f, 1.0f, c->panRight);
    }
}

void Mixer::setChannelPaused(ChannelId channel, bool paused) {
    std::lock_guard lock(mutex_);
    // Voices stay in the Playing state; mix() and advance() skip them, so their positions hold.
    if (Channel* c = channelLocked(channel)) c->paused = paused;
}

bool Mixer::channelActive(ChannelId channel) const {
    std::lock_guard lock(mutex_);
    if (!channelLocked(channel)) return false;
    for (const Voice& v : voices_)
        if (v.state == VoiceState::Playing && v.channel == channel.index) return true;
    return false;
}

void Mixer::stopChannel(ChannelId channel) {
    std::lock_guard lock(mutex_);
    if (!channelLocked(channel)) return;
    for (Voice& v : voices_)
        if (v.state == VoiceState::Playing && v.channel == channel.index)
            v.state = VoiceState::Finished;
}

// --- Voices ---

Mixer::Voice* Mixer::voiceLocked(VoiceId id) {
    if (!id || id.index >= voices_.size()) return nullptr;
    Voice& v = voices_[id.index];
    // Finished voices are not found either, so stopping or changing one through its id does
    // nothing.
    return v.generation == id.generation && v.state == VoiceState::Playing ? &v : nullptr;
}

const Mixer::Voice* Mixer::voiceLocked(VoiceId id) const {
    return const_cast<Mixer*>(this)->voiceLocked(id);
}

// Picks a free voice first, then a finished one still holding its clip, then cuts off the
// non-looping voice that started first. Looping voices are not taken, so -1 means that all voices
// are playing loops. With a loop started 7th and one-offs started 9th and 12th, the 9th is taken.
int Mixer::pickVoiceLocked() {
    int finished = -1;
    int oldest = -1;
    for (int i = 0; i < static_cast<int>(voices_.size()); ++i) {
        const Voice& v = voices_[i];
        if (v.state == VoiceState::Free) return i;
        if (v.state == VoiceState::Finished) {
            if (finished < 0) finished = i;
        } else if (!v.loop && (oldest < 0 || v.startOrder < voices_[oldest].startOrder)) {
            oldest = i;
        }
    }
    return finished >= 0 ? finished : oldest;
}

VoiceId Mixer::play(ChannelId channel, const AudioClipPtr& clip, float volumeScale, bool loop) {
    AudioClipPtr previous;  // the reused voice's old clip, let go of after unlocking
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        if (!clip || !channelLocked(channel)) return {};
        const int index = pickVoiceLocked();
        if (index >= 0) {
            Voice& v = voices_[index];
            previous = std::move(v.clip);
            v.clip = clip;
            // Points into the clip's own data, so it must not outlive the reference in v.clip.
            v.samples = clip->samples().data();
            v.frames = clip->frameCount();
            v.clipChannels = clip->channels();
            v.clipRate = clip->sampleRate();
            v.position = 0.0;
            v.startOrder = nextStartOrder_++;
            v.channel = channel.index;
            // Ids of the sound that used this voice before stop matching here, even if it was cut
            // off.
            v.generation = nextGeneration(v.generation);
            v.state = VoiceState::Playing;
            v.loop = loop;
            // Makes the first buffer start at its target gains instead of ramping from the
            // previous sound's.
            v.gainsSet = false;
            // A NaN scale becomes 0, which plays the voice silently.
            v.scale = clampOr(volumeScale, 0.0f, kMaxVolumeScale, 0.0f);
            // The lock's scope is left before previous is destroyed, so the old clip is let go of
            // unlocked on this path too.
            return {static_cast<std::uint32_t>(index), v.generation};
        }
        full = true;
    }
    if (full)
        log::warning("mixer: all " + std::to_string(voices_.size()) +
                     " voices are playing looped sounds; '" + clip->name() + "' not played");
    return {};
}

void Mixer::stop(VoiceId voice) {
    std::lock_guard lock(mutex_);
    // Only marks the voice; its clip is held until releaseFinished() or reuse.
    if (Voice* v = voiceLocked(voice)) v->state = VoiceState::Finished;
}

void Mixer::setLoop(VoiceId voice, bool loop) {
    std::lock_guard lock(mutex_);
    if (Voice* v = voiceLocked(voice)) v->loop = loop;
}

bool Mixer::active(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    return voiceLocked(voice) != nullptr;
}

double Mixer::voiceTime(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = voiceLocked(voice);
    // The position counts clip frames, so pitch plays no part: frame 24000 of a 48000 Hz clip is
    // 0.5 s.
    return v ? v->position / v->clipRate : 0.0;
}

int Mixer::activeVoices() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Voice& v : voices_)
        if (v.state == VoiceState::Playing) ++n;
    return n;
}

void Mixer::releaseFinished() {
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        for (Voice& v : voices_)
            if (v.state == VoiceState::Finished) {
                // Clips are moved out under the lock and dropped after it, so freeing sample
                // memory does not block mixing. The scratch array is used outside the lock, so
                // calls to this function must not overlap.
                releaseScratch_[n++] = std::move(v.clip);
                v.samples = nullptr;
                v.state = VoiceState::Free;
            }
    }
    for (std::size_t i = 0; i < n; ++i) releaseScratch_[i].reset();
}

// --- Output ---

void Mixer::mixVoice(Voice& v, const Channel& c, float* out, int frames) {
    // Target gains of this buffer: scale × channel volume × groups, then the stereo pan.
    const float gain = v.scale * c.volume * c.group->effectiveVolume();
    const float targetLeft = gain * c.panLeft;
    const float targetRight = gain * c.panRight;
    if (!v.gainsSet) {
        v.gainLeft = targetLeft;
        v.gainRight = targetRight;
        v.gainsSet = true;
    }
    // The old gains are kept for the ramp before the targets overwrite them.
    const float startLeft = v.gainLeft;
    const float startRight = v.gainRight;
    // A gain change is spread over several frames to avoid a click. A buffer shorter than the ramp
    // completes it within its own length.
    const int ramp = (startLeft != targetLeft || startRight != targetRight)
                         ? std::min(frames, kGainRampFrames)
                         : 0;
    v.gainLeft = targetLeft;
    v.gainRight = targetRight;

    // Clip frames per output frame: a 44100 Hz clip at pitch 1 into 48000 Hz output moves 0.91875
    // a frame.
    const double step = c.pitch * v.clipRate / sampleRate_;
    if (step <= 0.0) return;  // pitch 0: the voice holds still and is silent

    const float* s = v.samples;
    const int n = v.frames;
    const bool stereo = v.clipChannels == 2;
    double pos = v.position;
    for (int i = 0; i < frames; ++i) {
        if (pos >= n) {
            if (!v.loop) {
                v.state = VoiceState::Finished;
                break;
            }
            // fmod keeps the overshoot, so the loop stays in time, and copes with steps longer
            // than the clip: position 250 in 100 frames becomes 50.
            pos = std::fmod(pos, static_cast<double>(n));
        }
        // Linear interpolation between this frame and the next; past the end of a one-off
        // clip the next frame is silence, a looping clip wraps to its start.
        const int i0 = static_cast<int>(pos);
        const float frac = static_cast<float>(pos - i0);
        int i1 = i0 + 1;
        const bool hasNext = i1 < n || v.loop;
        // For a one-off clip this index is not read, because hasNext is false.
        if (i1 >= n) i1 = 0;
        float left, right;
        if (stereo) {
            const float a0 = s[2 * i0], a1 = s[2 * i0 + 1];
            const float b0 = hasNext ? s[2 * i1] : 0.0f, b1 = hasNext ? s[2 * i1 + 1] : 0.0f;
            left = a0 + (b0 - a0) * frac;
            right = a1 + (b1 - a1) * frac;
        } else {
            const float a = s[i0];
            const float b = hasNext ? s[i1] : 0.0f;
            left = right = a + (b - a) * frac;
        }
        float gl = targetLeft, gr = targetRight;
        if (i < ramp) {
            // Reaches 1 on the ramp's last frame. Over 4 frames, a change from 1 to 0.5 gives
            // 0.875, 0.75, 0.625 and 0.5.
            const float t = static_cast<float>(i + 1) / ramp;
            gl = startLeft + (targetLeft - startLeft) * t;
            gr = startRight + (targetRight - startRight) * t;
        }
        // Adds to what earlier voices wrote, which relies on mix() clearing the buffer first.
        out[2 * i] += left * gl;
        out[2 * i + 1] += right * gr;
        pos += step;
    }
    // Catches a clip that ends exactly with the buffer: 480 frames at step 1 into 480 finish now,
    // not one buffer later. A looping voice may be stored past its end and wraps at the next frame
    // mixed.
    if (v.state == VoiceState::Playing && !v.loop && pos >= n) v.state = VoiceState::Finished;
    v.position = pos;
}

void Mixer::mix(float* interleavedStereo, int frames) {
    if (!interleavedStereo || frames <= 0) return;
    float* out = interleavedStereo;
    // Clearing comes before anything else, so the buffer holds silence when no voice sounds.
    // Widening before doubling keeps a large frame count from overflowing int.
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    bool soft;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock so that the clipping pass can run after unlocking.
        soft = softClip_;
        for (Voice& v : voices_) {
            if (v.state != VoiceState::Playing) continue;
            const Channel& c = channels_[v.channel];
            if (c.paused) continue;
            mixVoice(v, c, out, frames);
        }
    }
    // Keep the sum inside [-1, 1].
    const std::size_t count = 2 * static_cast<std::size_t>(frames);
    if (soft) {
        for (std::size_t i = 0; i < count; ++i) out[i] = softClip(out[i]);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void Mixer::advance(double seconds) {
    // Turns away NaN along with zero, negative and infinite times, any of which could spoil the
    // positions.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.state != VoiceState::Playing) continue;
        const Channel& c = channels_[v.channel];
        if (c.paused || c.pitch <= 0.0f) continue;
        const double n = v.frames;
        // For a clip of 48000 frames this is 0.048 of a frame.
        const double tolerance = n * kEndTolerance;
        // Half a second at pitch 1 moves a 48000 Hz clip by 24000 frames.
        double pos = v.position + seconds * c.pitch * v.clipRate;
        if (pos >= n - tolerance) {
            if (!v.loop) {
                v.state = VoiceState::Finished;
            } else {
                // In a loop of 48000 frames, 47000 plus 2000 wraps to 1000.
                pos = std::fmod(pos, n);
                // Position 47999.99 is within the tolerance but fmod leaves it as it is; it counts
                // as a full round and restarts at 0.
                if (n - pos <= tolerance) pos = 0.0;
            }
        }
        v.position = pos;
    }
}

}  // namespace vl
