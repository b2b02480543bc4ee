#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/base/log.h"

namespace vl {

AudioClipPtr AudioClip::create(std::string name, int sampleRate, int channels,
                               std::vector<float> samples) {
    const std::string what = "audio clip '" + name + "': ";
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) {
        log::error(what + "sample rate " + std::to_string(sampleRate) + " Hz is outside " +
                   std::to_string(kMinSampleRate) + ".." + std::to_string(kMaxSampleRate));
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        log::error(what + std::to_string(channels) + " channels; clips are mono (1) or stereo (2)");
        return nullptr;
    }
    if (samples.empty()) {
        log::error(what + "no samples");
        return nullptr;
    }
    if (samples.size() % channels != 0) {
        log::error(what + std::to_string(samples.size()) +
                   " samples do not make whole stereo frames");
        return nullptr;
    }
    if (samples.size() / channels > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        log::error(what + "too many samples");
        return nullptr;
    }
    std::size_t bad = 0;
    for (float& s : samples)
        if (!std::isfinite(s)) {
            s = 0.0f;
            ++bad;
        }
    if (bad > 0)
        log::warning(what + std::to_string(bad) + " non-finite samples replaced by silence");
    return std::make_shared<const AudioClip>(Private{}, std::move(name), sampleRate, channels,
                                             std::move(samples));
}

AudioClip::AudioClip(Private, std::string name, int sampleRate, int channels,
                     std::vector<float> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      frameCount_(static_cast<int>(samples.size() / channels)),
      samples_(std::move(samples)) {}

namespace {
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
    putU32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    putU32(bytes, 16);
    putU16(bytes, 1);  // PCM
    putU16(bytes, static_cast<std::uint16_t>(channels));
    putU32(bytes, static_cast<std::uint32_t>(sampleRate));
    putU32(bytes, static_cast<std::uint32_t>(sampleRate * channels * 2));
    putU16(bytes, static_cast<std::uint16_t>(channels * 2));
    putU16(bytes, 16);
    bytes += "data";
    putU32(bytes, dataBytes);
    for (float s : interleaved) {
        const float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        putU16(bytes,
               static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
    return storage::writeFileAtomic(path, bytes);
}

storage::WriteResult writeWav(const std::filesystem::path& path, const AudioClip& clip) {
    return writeWav(path, clip.sampleRate(), clip.channels(), clip.samples());
}

}  // namespace vl
