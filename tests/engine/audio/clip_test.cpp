// Audio clips made from sample arrays, and the debugging WAV writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/base/log.h"
#include "engine/storage/files.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

// Exercises building clips from sample arrays and writing them as WAV, then reads the results back
// through accessors, captured log text or raw file bytes. A refusal is checked both by its false
// result and by its logged reason, so the log capture has to exist before the refused call. The
// WAV tests write into a temporary folder and decode header fields and samples with two small
// little-endian readers.
TEST(AudioClip, DescribesItsSamples) {
    auto mono = AudioClip::mono("beep", 22050, std::vector<float>(11025, 0.25f));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->name(), "beep");
    EXPECT_EQ(mono->channels(), 1);
    EXPECT_EQ(mono->frameCount(), 11025);
    EXPECT_DOUBLE_EQ(mono->length(), 0.5);

    auto stereo = AudioClip::stereo("wide", 48000, {0.1f, -0.1f, 0.2f, -0.2f});
    ASSERT_TRUE(stereo);
    EXPECT_TRUE(stereo->isStereo());
    EXPECT_EQ(stereo->frameCount(), 2);
    EXPECT_FLOAT_EQ(stereo->sample(1, 0), 0.2f);
    EXPECT_FLOAT_EQ(stereo->sample(1, 1), -0.2f);
}

struct BadClip {
    const char* label;
    int rate;
    int channels;
    std::size_t samples;
    const char* message;
};

TEST(AudioClip, RefusesBadFormatsWithAReason) {
    // Each row breaks one rule only, so the message names the intended fault: nine samples are
    // whole frames for three channels, while five samples in two channels make 2.5 frames.
    const BadClip cases[] = {
        {"rate too low", 7999, 1, 10, "sample rate 7999 Hz"},
        {"rate too high", 192001, 1, 10, "sample rate 192001 Hz"},
        {"no channels", 48000, 0, 10, "0 channels"},
        {"three channels", 48000, 3, 9, "3 channels"},
        {"empty", 48000, 1, 0, "no samples"},
        {"half a stereo frame", 48000, 2, 5, "whole stereo frames"},
    };
    for (const BadClip& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh capture per case keeps an earlier case's message from satisfying this one.
        log::Capture capture;
        EXPECT_FALSE(AudioClip::create("bad", c.rate, c.channels, std::vector<float>(c.samples)));
        EXPECT_TRUE(capture.contains("audio clip 'bad'")) << capture.text();
        EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    }
}

TEST(AudioClip, ReplacesNonFiniteSamplesWithSilence) {
    log::Capture capture;
    const float inf = std::numeric_limits<float>::infinity();
    auto clip = AudioClip::mono("noisy", 48000, {0.5f, std::nanf(""), inf, -inf, -0.5f});
    ASSERT_TRUE(clip);
    EXPECT_TRUE(capture.contains("3 non-finite samples")) << capture.text();
    // Positions are kept: the bad samples become zero in place instead of being dropped. Exact
    // comparison also catches a surviving NaN, which equals nothing.
    const float expected[] = {0.5f, 0.0f, 0.0f, 0.0f, -0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(clip->sample(i, 0), expected[i]) << i;
}

TEST(AudioClip, AViewKeepsItsSamplesAliveAndRefusesWhatCreateRefuses) {
    auto block = std::make_shared<std::vector<float>>(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f});
    std::weak_ptr<std::vector<float>> watch = block;
    // The block goes in twice, as the samples to view and as the owner to hold. After the reset
    // below, the clip's reference is the only one left.
    AudioClipPtr clip = AudioClip::viewOf("view", 48000, 2, *block, block);
    block.reset();
    ASSERT_TRUE(clip);
    EXPECT_FALSE(watch.expired()) << "the clip keeps the block";
    EXPECT_EQ(clip->frameCount(), 2);
    EXPECT_FLOAT_EQ(clip->sample(1, 1), 0.4f);
    clip.reset();
    EXPECT_TRUE(watch.expired());

    const float nan = std::nanf("");
    const std::vector<float> bad{0.1f, nan};
    log::Capture capture;
    EXPECT_FALSE(AudioClip::viewOf("bad", 48000, 1, bad, nullptr));
    EXPECT_TRUE(capture.contains("audio clip 'bad': non-finite samples")) << capture.text();
    // The span stops before the NaN, so the one fault here is a single sample for two channels.
    EXPECT_FALSE(
        AudioClip::viewOf("bad", 48000, 2, std::span<const float>(bad.data(), 1), nullptr));
    EXPECT_TRUE(capture.contains("whole stereo frames")) << capture.text();
}

// Assembles four bytes, lowest first: 44 AC 00 00 (hex) gives 0xAC44, or 44100. Without the
// unsigned char cast, a byte such as AC could sign-extend and set all the higher bits. The caller
// must ensure that at + 4 lies within the string.
std::uint32_t readU32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}
// The final cast restores the sign: bytes 00 C0 give 0xC000, 49152 unsigned, which becomes -16384.
std::int16_t readI16(const std::string& b, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) |
                                     (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST(WavWriter, WritesPcmHeaderAndClampedSamples) {
    test::TempFolder folder;
    auto clip = AudioClip::stereo("wide", 44100, {0.5f, -0.5f, 2.0f, -2.0f});
    const auto path = folder.path() / "wide.wav";
    ASSERT_TRUE(writeWav(path, *clip));

    auto read = storage::readFile(path, 1 << 20);
    ASSERT_TRUE(read) << read.error;
    const std::string& b = read.bytes;
    ASSERT_EQ(b.size(), 44u + 8u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 52 in the file, 44 here.
    EXPECT_EQ(readU32(b, 4), 36u + 8u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(readI16(b, 22), 2);       // channels
    EXPECT_EQ(readU32(b, 24), 44100u);  // rate
    // Bytes per second: two channels of two bytes make 4 bytes a frame.
    EXPECT_EQ(readU32(b, 28), 44100u * 4);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(readU32(b, 40), 8u);
    EXPECT_EQ(readI16(b, 44), 16384);  // 0.5 × 32767 rounded
    EXPECT_EQ(readI16(b, 46), -16384);
    EXPECT_EQ(readI16(b, 48), 32767);  // clamped
    // Clamping to -1 before scaling by 32767 keeps the range symmetric, so -32768 is not produced.
    EXPECT_EQ(readI16(b, 50), -32767);
}

TEST(WavWriter, RefusesAFormatItCannotWriteAndLeavesTheOldFile) {
    test::TempFolder folder;
    const auto path = folder.path() / "out.wav";
    ASSERT_TRUE(storage::writeFileAtomic(path, "old"));
    log::Capture capture;
    const float samples[3] = {0, 0, 0};
    // Three samples make 1.5 stereo frames. The raw-sample overload is needed to get here, since
    // no clip can be created with that shape.
    auto r = writeWav(path, 48000, 2, samples);
    EXPECT_FALSE(r);
    EXPECT_TRUE(capture.contains("bad format")) << capture.text();
    EXPECT_EQ(storage::readFile(path, 1 << 20).bytes, "old");
}

}  // namespace
}  // namespace vl
