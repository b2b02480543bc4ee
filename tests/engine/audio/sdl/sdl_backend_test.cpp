// The SDL sound device, run on SDL's dummy driver (no sound card needed: it pulls buffers at
// real-time pace and throws them away): the device thread really mixes, the mixer follows the
// device's rate, closing stops the mixing, and a driver that cannot start leaves the audio
// system silent but working.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/mixer.h"
#include "engine/audio/sdl/sdl_audio_backend.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/storage/files.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

using audio_test::constantClip;

SdlAudioSettings dummy(int rate = 48000) {
    SdlAudioSettings s;
    s.driver = "dummy";
    s.sampleRate = rate;
    s.bufferFrames = 512;
    return s;
}

// Waits (up to a generous limit, for slow machines) until `done` holds.
bool waitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SdlAudioBackend, TheDeviceThreadMixesAndVoicesAdvance) {
    Mixer mixer;
    SdlAudioBackend backend(dummy());
    ASSERT_TRUE(backend.open(mixer));
    EXPECT_TRUE(backend.isOpen());
    EXPECT_EQ(backend.driver(), "dummy");
    const ChannelId channel = mixer.openChannel();
    const VoiceId voice = mixer.play(channel, constantClip(0.5f, 10.0), 1.0f, false);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(waitFor([&] { return mixer.voiceTime(voice) > 0.02; }));
    EXPECT_GT(backend.framesMixed(), 0u);
    backend.close();
    EXPECT_FALSE(backend.isOpen());
    // Closed: nothing calls the mixer any more.
    const double stoppedAt = mixer.voiceTime(voice);
    const auto mixed = backend.framesMixed();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(mixer.voiceTime(voice), stoppedAt);
    EXPECT_EQ(backend.framesMixed(), mixed);
}

TEST(SdlAudioBackend, AShortClipFinishesOnTheDevice) {
    Mixer mixer;
    SdlAudioBackend backend(dummy());
    ASSERT_TRUE(backend.open(mixer));
    const VoiceId voice = mixer.play(mixer.openChannel(), constantClip(0.5f, 0.1), 1.0f, false);
    EXPECT_TRUE(waitFor([&] { return !mixer.active(voice); }));
    EXPECT_GE(backend.framesMixed(), 4800u);
}

TEST(SdlAudioBackend, TheMixerRunsAtTheDevicesRate) {
    for (int rate : {22050, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        Mixer mixer;
        SdlAudioBackend backend(dummy(rate));
        ASSERT_TRUE(backend.open(mixer));
        EXPECT_EQ(backend.sampleRate(), rate);
        EXPECT_EQ(mixer.sampleRate(), backend.sampleRate());
        EXPECT_GT(backend.bufferFrames(), 0);
    }
}

TEST(SdlAudioBackend, OddSettingsAreCorrectedWithAWarning) {
    log::Capture capture;
    SdlAudioSettings s = dummy(1000);
    s.bufferFrames = 700;
    Mixer mixer;
    SdlAudioBackend backend(s);
    EXPECT_TRUE(capture.contains("1000 Hz"));
    EXPECT_TRUE(capture.contains("700 frames"));
    ASSERT_TRUE(backend.open(mixer));
    EXPECT_EQ(mixer.sampleRate(), 48000);
    EXPECT_EQ(backend.bufferFrames(), 1024);
}

TEST(SdlAudioBackend, OpensAgainAfterClosingAndOnReopen) {
    Mixer mixer;
    SdlAudioBackend backend(dummy());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(backend.open(mixer));
        const auto before = backend.framesMixed();
        EXPECT_TRUE(waitFor([&] { return backend.framesMixed() > before; }));
        if (round == 1) continue;  // opening an open backend closes it first
        backend.close();
    }
}

// Sets an environment variable for one test.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

TEST(SdlAudioBackend, HonoursTheDriverFromTheEnvironment) {
    const ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    Mixer mixer;
    SdlAudioBackend backend;  // no driver named: SDL reads the variable
    EXPECT_TRUE(backend.open(mixer));
    EXPECT_EQ(backend.driver(), "dummy");
}

TEST(SdlAudioBackend, TheMixedSamplesReachTheDeviceUnchanged) {
    // SDL's disk driver writes what the device would play into a file, as raw float stereo.
    test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "device.raw";
    const ScopedEnv output("SDL_DISKAUDIOFILE", file.string());
    const ScopedEnv pace("SDL_DISKAUDIODELAY", "1");
    Mixer mixer;
    SdlAudioSettings s = dummy();
    s.driver = "disk";
    SdlAudioBackend backend(s);
    ASSERT_TRUE(backend.open(mixer));
    ASSERT_EQ(backend.sampleRate(), 48000);
    const ChannelId channel = mixer.openChannel();
    mixer.setChannelPan(channel, 1.0f, 0.5f);
    const VoiceId voice = mixer.play(channel, constantClip(0.5f, 0.1), 1.0f, false);
    ASSERT_TRUE(waitFor([&] { return !mixer.active(voice); }));
    backend.close();

    const storage::ReadResult raw = storage::readFile(file, 1 << 20);
    ASSERT_TRUE(raw.ok) << raw.error;
    std::vector<float> samples(raw.bytes.size() / sizeof(float));
    std::memcpy(samples.data(), raw.bytes.data(), samples.size() * sizeof(float));
    int clipFrames = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] == 0.5f && samples[i + 1] == 0.25f)
            ++clipFrames;
        else
            ASSERT_EQ(samples[i], 0.0f) << "frame " << i / 2 << " holds something else";
    }
    EXPECT_NEAR(clipFrames, 4800, 1);
}

TEST(SdlAudioBackend, AnUnknownDriverFailsWithAClearLine) {
    log::Capture capture;
    Mixer mixer;
    SdlAudioSettings s;
    s.driver = "no-such-driver";
    SdlAudioBackend backend(s);
    EXPECT_FALSE(backend.open(mixer));
    EXPECT_FALSE(backend.isOpen());
    EXPECT_TRUE(capture.contains("no-such-driver"));
    EXPECT_TRUE(capture.contains("no sound"));
    // The failed start left nothing behind: the next open works.
    SdlAudioBackend working(dummy());
    EXPECT_TRUE(working.open(mixer));
}

class SdlAudioSystemTest : public ::testing::Test {
  protected:
    SdlAudioSystemTest() : engine_(EngineOptions{folder_.path(), true}) {}
    test::TempFolder folder_;
    Engine engine_;
};

TEST_F(SdlAudioSystemTest, ABadDriverLeavesTheSystemSilentButWorking) {
    SdlAudioSettings s;
    s.driver = "no-such-driver";
    log::Capture capture;
    auto& audio = engine_.addSystem<AudioSystem>(engine_, std::make_unique<SdlAudioBackend>(s));
    EXPECT_EQ(audio.backend().name(), "silent");
    EXPECT_TRUE(capture.contains("sound is off"));
    // Silent output still moves sounds on by frame time.
    auto& source = engine_.scene().createObject("Speaker").addComponent<AudioSource>();
    source.setClip(constantClip(0.2f, 0.1));
    source.play();
    for (int i = 0; i < 4; ++i) engine_.runFrame(0.02f);
    EXPECT_TRUE(source.isPlaying());
    for (int i = 0; i < 4; ++i) engine_.runFrame(0.02f);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(SdlAudioSystemTest, SourcesPlayThroughTheDevice) {
    auto& audio =
        engine_.addSystem<AudioSystem>(engine_, std::make_unique<SdlAudioBackend>(dummy()));
    ASSERT_EQ(audio.backend().name(), "sdl");
    auto& source = engine_.scene().createObject("Speaker").addComponent<AudioSource>();
    source.setClip(constantClip(0.2f, 0.15));
    source.play();
    EXPECT_TRUE(source.isPlaying());
    // The device, not the frame time, moves the sound on: frames of zero length still see it
    // finish once the device has played it.
    EXPECT_TRUE(waitFor([&] {
        engine_.runFrame(0.0f);
        return !source.isPlaying();
    }));
}

}  // namespace
}  // namespace vl
