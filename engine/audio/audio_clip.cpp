/*
 * Builds immutable clips from sample arrays and writes samples out as WAV. Both factories run the
 * same shape checks before constructing, so the constructors divide by the channel count without
 * testing it again. They differ on infinities and NaNs: owned samples are repaired, borrowed ones
 * refuse the clip. The WAV writer has its own, looser format check, since it also takes raw mixes
 * that never were clips.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/base/log.h"

namespace vl {

namespace {

// The shape checks every clip passes; the problem (with `what` before it), or empty.
std::string shapeProblem(const std::string& what, int sampleRate, int channels, std::size_t count) {
    if (sampleRate < AudioClip::kMinSampleRate || sampleRate > AudioClip::kMaxSampleRate)
        return what + "sample rate " + std::to_string(sampleRate) + " Hz is outside " +
               std::to_string(AudioClip::kMinSampleRate) + ".." +
               std::to_string(AudioClip::kMaxSampleRate);
    // Must come before the modulo and division below, which would divide by zero for 0 channels.
    if (channels != 1 && channels != 2)
        return what + std::to_string(channels) + " channels; clips are mono (1) or stereo (2)";
    // Zero samples would pass the whole-frame test below, since 0 % channels is 0.
    if (count == 0) return what + "no samples";
    if (count % channels != 0)
        return what + std::to_string(count) + " samples do not make whole stereo frames";
    // The constructors store the frame count as an int, so a larger count would not survive the
    // cast.
    if (count / channels > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return what + "too many samples";
    return {};
}

// Counted without a branch, so that a bank's 8 million samples take a few milliseconds.
std::size_t nonFinite(std::span<const float> samples) {
    std::size_t bad = 0;
    for (const float s : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &s, sizeof bits);
        // An exponent of all ones marks infinity or NaN. 1.0f is 0x3F800000 and adds 0; infinity
        // is 0x7F800000 and adds 1.
        bad += (bits & 0x7F800000u) == 0x7F800000u;
    }
    return bad;
}

}  // namespace

AudioClipPtr AudioClip::create(std::string name, int sampleRate, int channels,
                               std::vector<float> samples) {
    // Built first because name is moved into the clip at the end, while the warning still needs
    // it.
    const std::string what = "audio clip '" + name + "': ";
    if (std::string problem = shapeProblem(what, sampleRate, channels, samples.size());
        !problem.empty()) {
        log::error(problem);
        return nullptr;
    }
    // The counting pass only reads, so the slower rewriting loop runs just for clips that need it.
    if (const std::size_t bad = nonFinite(samples); bad > 0) {
        for (float& s : samples)
            if (!std::isfinite(s)) s = 0.0f;
        log::warning(what + std::to_string(bad) + " non-finite samples replaced by silence");
    }
    return std::make_shared<const AudioClip>(Private{}, std::move(name), sampleRate, channels,
                                             std::move(samples));
}

AudioClipPtr AudioClip::viewOf(std::string name, int sampleRate, int channels,
                               std::span<const float> samples, std::shared_ptr<const void> keeper) {
    const std::string what = "audio clip '" + name + "': ";
    std::string problem = shapeProblem(what, sampleRate, channels, samples.size());
    // The shape is tested first, so its message wins and a misshapen block is not scanned.
    if (problem.empty() && nonFinite(samples) > 0) problem = what + "non-finite samples";
    if (!problem.empty()) {
        log::error(problem);
        return nullptr;
    }
    return std::make_shared<const AudioClip>(Private{}, std::move(name), sampleRate, channels,
                                             samples, std::move(keeper));
}

// Members initialise in declaration order: the frame count is read before samples is moved from,
// and view_ is set after samples_ holds the data it points into.
AudioClip::AudioClip(Private, std::string name, int sampleRate, int channels,
                     std::vector<float> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      frameCount_(static_cast<int>(samples.size() / channels)),
      samples_(std::move(samples)),
      view_(samples_) {}

AudioClip::AudioClip(Private, std::string name, int sampleRate, int channels,
                     std::span<const float> samples, std::shared_ptr<const void> keeper)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      frameCount_(static_cast<int>(samples.size() / channels)),
      keeper_(std::move(keeper)),
      view_(samples) {}

namespace {
// Low byte first, as WAV requires, whatever the host's byte order: 0x1234 is written as 0x34,
// 0x12.
void putU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

storage::WriteResult writeWav(const std::filesystem::path& path, int sampleRate, int channels,
                              std::span<const float> interleaved) {
    // The channel range is tested first, which keeps the modulo from dividing by zero. Empty input
    // passes and gives a file with only the 44-byte header.
    if (channels < 1 || channels > 2 || sampleRate <= 0 || interleaved.size() % channels != 0) {
        storage::WriteResult r;
        r.ok = false;
        r.error = "writeWav '" + path.string() + "': bad format (" + std::to_string(channels) +
                  " channels, " + std::to_string(sampleRate) + " Hz, " +
                  std::to_string(interleaved.size()) + " samples)";
        log::error(r.error);
        return r;
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
    putU32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    putU32(bytes, 16);
    putU16(bytes, 1);  // PCM
    putU16(bytes, static_cast<std::uint16_t>(channels));
    putU32(bytes, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
    putU32(bytes, static_cast<std::uint32_t>(sampleRate * channels * 2));
    putU16(bytes, static_cast<std::uint16_t>(channels * 2));
    putU16(bytes, 16);
    bytes += "data";
    putU32(bytes, dataBytes);
    for (float s : interleaved) {
        // NaN would pass through clamp unchanged, so non-finite values are turned into silence
        // first.
        const float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 keeps both ends within 16 bits: 1.0 gives 32767, -1.0 gives -32767,
        // stored as 0x8001.
        putU16(bytes,
               static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
    return storage::writeFileAtomic(path, bytes);
}

storage::WriteResult writeWav(const std::filesystem::path& path, const AudioClip& clip) {
    return writeWav(path, clip.sampleRate(), clip.channels(), clip.samples());
}

}  // namespace vl
