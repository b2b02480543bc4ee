// The mixer: loudness through groups, pitch and resampling, voice lifetimes, limits, and the
// promises made to the output device's thread (no allocation, safe concurrent use).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/audio/mixer.h"
#include "engine/base/log.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/alloc_counter.h"

namespace vl {
namespace {

using audio_test::constantClip;
using audio_test::kRate;
using audio_test::mixFrames;

// --- Loudness ---

struct GainCase {
    const char* label;
    // These four gains multiply: the "everything" row is 0.8 × 0.5 × 0.5 × 0.5 × 0.5 = 0.05.
    float master, music, channel, scale;
    // Muting is separate from volume, so the muted rows keep every gain at 1 and still expect
    // silence.
    bool muteMaster, muteMusic;
    float expected;  // for a clip of constant 0.8
};

TEST(Mixer, GroupsChannelAndOneShotScaleMultiply) {
    const GainCase cases[] = {
        {"all full", 1, 1, 1, 1, false, false, 0.8f},
        {"music group halves", 1, 0.5f, 1, 1, false, false, 0.4f},
        {"parent of the group halves too", 0.5f, 0.5f, 1, 1, false, false, 0.2f},
        {"channel volume", 1, 1, 0.25f, 1, false, false, 0.2f},
        {"one-shot scale", 1, 1, 1, 0.5f, false, false, 0.4f},
        {"everything", 0.5f, 0.5f, 0.5f, 0.5f, false, false, 0.05f},
        {"muted group", 1, 1, 1, 1, false, true, 0.0f},
        {"muted parent", 1, 1, 1, 1, true, false, 0.0f},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.label);
        Mixer mixer;
        AudioGroup* music = mixer.addGroup("Music");
        ASSERT_TRUE(music);
        mixer.master().setVolume(c.master);
        mixer.master().setMute(c.muteMaster);
        music->setVolume(c.music);
        music->setMute(c.muteMusic);
        ChannelId ch = mixer.openChannel();
        mixer.setChannelGroup(ch, music);
        mixer.setChannelVolume(ch, c.channel);
        ASSERT_TRUE(mixer.play(ch, constantClip(0.8f, 0.1), c.scale, false));
        // The clip holds 4800 frames, so 256 cannot run past its end. Checking from the first
        // sample also shows that a voice starts at its final gain, with no fade in from gains set
        // before it played.
        const auto out = mixFrames(mixer, 256);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], c.expected) << i;
    }
}

TEST(Mixer, GroupChangesRampInsteadOfJumping) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    mixer.play(ch, constantClip(0.5f, 0.1), 1.0f, false);
    // Gets the voice sounding at full gain first, so that the volume change below has an old level
    // to ramp from.
    mixFrames(mixer, 64);
    mixer.master().setVolume(0.5f);
    // Two ramp lengths show the ramp and then the settled level. Together with the 64 frames above
    // they must fit in the clip's 4800, so a ramp longer than 2368 frames would need a longer
    // clip.
    const auto out = mixFrames(mixer, 2 * Mixer::kGainRampFrames);
    EXPECT_LT(out[0], 0.5f);
    EXPECT_GT(out[0], 0.45f);  // the first frame has barely moved
    for (int i = 1; i < Mixer::kGainRampFrames; ++i) ASSERT_LE(out[2 * i], out[2 * i - 2]) << i;
    // The ramp's last frame already has the target gain, 0.5 × 0.5 = 0.25, so the steady part
    // starts one frame before the ramp length.
    for (int i = Mixer::kGainRampFrames - 1; i < 2 * Mixer::kGainRampFrames; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], 0.25f) << i;
}

TEST(Mixer, UnmutingRestoresTheVolume) {
    Mixer mixer;
    AudioGroup* fx = mixer.addGroup("Effects");
    fx->setVolume(0.5f);
    fx->setMute(true);
    EXPECT_EQ(fx->effectiveVolume(), 0.0f);
    fx->setMute(false);
    EXPECT_FLOAT_EQ(fx->effectiveVolume(), 0.5f);
}

TEST(Mixer, GroupTreeRefusesBadGroups) {
    Mixer mixer;
    Mixer other;
    AudioGroup* music = mixer.addGroup("Music");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->parent(), &mixer.master());
    AudioGroup* songs = mixer.addGroup("Songs", music);
    ASSERT_TRUE(songs);
    EXPECT_TRUE(songs->isWithin(mixer.master()));
    EXPECT_EQ(mixer.findGroup("Songs"), songs);

    log::Capture capture;
    EXPECT_FALSE(mixer.addGroup("Music"));
    EXPECT_TRUE(capture.contains("a group of that name exists")) << capture.text();
    EXPECT_FALSE(mixer.addGroup(""));
    EXPECT_FALSE(mixer.addGroup("Stray", &other.master()));
    EXPECT_TRUE(capture.contains("another mixer")) << capture.text();
    // Counting starts at 3 because master, Music and Songs already take places, while the refused
    // groups above take none. The loop fills the rest, so the next group fails on the count alone.
    for (int i = 3; i < Mixer::kMaxGroups; ++i) ASSERT_TRUE(mixer.addGroup(std::to_string(i)));
    EXPECT_FALSE(mixer.addGroup("one too many"));

    const float before = music->volume();
    // NaN is ignored and leaves the old volume, whereas a number above the range is clamped to 1.
    music->setVolume(std::nanf(""));
    EXPECT_EQ(music->volume(), before);
    music->setVolume(3.0f);
    EXPECT_EQ(music->volume(), 1.0f);
}

TEST(Mixer, AChannelOfAnotherMixersGroupPlaysThroughMaster) {
    Mixer mixer;
    Mixer other;
    AudioGroup* foreign = other.addGroup("Foreign");
    // At volume zero the foreign group would silence the voice if it were used. Hearing 0.8 × 0.5
    // = 0.4 shows that only this mixer's master applies.
    foreign->setVolume(0.0f);
    mixer.master().setVolume(0.5f);
    ChannelId ch = mixer.openChannel();
    mixer.setChannelGroup(ch, foreign);
    mixer.play(ch, constantClip(0.8f, 0.1), 1.0f, false);
    EXPECT_FLOAT_EQ(mixFrames(mixer, 4)[0], 0.4f);
}

TEST(Mixer, StereoClipsKeepTheirSidesAndPanScalesEach) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    std::vector<float> lr;
    for (int i = 0; i < 100; ++i) lr.insert(lr.end(), {0.4f, -0.2f});
    // The left side is halved, 0.4 to 0.2, and the right stays at -0.2. Different values per side
    // would expose swapped or blended channels.
    mixer.setChannelPan(ch, 0.5f, 1.0f);
    mixer.play(ch, AudioClip::stereo("lr", kRate, lr), 1.0f, false);
    const auto out = mixFrames(mixer, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], 0.2f);
        EXPECT_FLOAT_EQ(out[2 * i + 1], -0.2f);
    }
}

TEST(Mixer, OneShotsOnOneChannelOverlap) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    auto clip = constantClip(0.25f, 0.01);  // 480 frames
    VoiceId first = mixer.play(ch, clip, 1.0f, false);
    mixFrames(mixer, 240);
    VoiceId second = mixer.play(ch, clip, 1.0f, false);
    EXPECT_EQ(mixer.activeVoices(), 2);
    // The first voice has 240 frames left and the second all 480. Their sum, 0.5, therefore lasts
    // through output frame 239, and the second ends exactly with this buffer, leaving the channel
    // idle.
    const auto out = mixFrames(mixer, 480);
    EXPECT_FLOAT_EQ(out[0], 0.5f);         // both sound
    EXPECT_FLOAT_EQ(out[2 * 239], 0.5f);   // the first's last frame
    EXPECT_FLOAT_EQ(out[2 * 240], 0.25f);  // only the second
    EXPECT_FALSE(mixer.active(first));
    EXPECT_FALSE(mixer.active(second));
    EXPECT_FALSE(mixer.channelActive(ch));
}

// --- Time, pitch and resampling ---

struct DurationCase {
    const char* label;
    float pitch;
    bool loop;
    int clipRate;
    int expectedChunks;  // chunks of 480 output frames with the voice active; -1: never ends
};

// At pitch 1 the clip fills 48000 output frames, or 100 chunks of 480; pitch 2 needs 24000, or 50.
// A clip at half the output rate has half the frames but is read at half the speed, so it still
// takes 100.
TEST(Mixer, OneSecondClipLastsItsLengthOverPitch) {
    const DurationCase cases[] = {
        {"pitch 1", 1.0f, false, kRate, 100},
        {"pitch 2 halves it", 2.0f, false, kRate, 50},
        {"pitch 0.5 doubles it", 0.5f, false, kRate, 200},
        {"clip at half the output rate", 1.0f, false, kRate / 2, 100},
        {"loop keeps playing", 1.0f, true, kRate, -1},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.label);
        Mixer mixer;
        ChannelId ch = mixer.openChannel();
        mixer.setChannelPitch(ch, c.pitch);
        VoiceId v = mixer.play(ch, constantClip(0.1f, 1.0, c.clipRate), 1.0f, c.loop);
        int chunks = 0;
        // The cap of 1000 chunks, ten seconds of output, ends the loop case, which the check below
        // expects to reach exactly that count.
        while (mixer.active(v) && chunks < 1000) {
            mixFrames(mixer, 480);
            ++chunks;
        }
        EXPECT_EQ(c.expectedChunks < 0 ? 1000 : c.expectedChunks, chunks);
    }
}

TEST(Mixer, LastFrameOfAClipEndsIt) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    VoiceId v = mixer.play(ch, constantClip(0.1f, 1.0), 1.0f, false);
    // Stops one frame short of the end. Of the next two frames, the first carries the clip's last
    // sample and the second must be silent.
    mixFrames(mixer, kRate - 1);
    EXPECT_TRUE(mixer.active(v));
    const auto out = mixFrames(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FALSE(mixer.active(v));
}

TEST(Mixer, RampAtHalfPitchIsInterpolated) {
    std::vector<float> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = i / 200.0f;  // stays below the soft clip
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    mixer.setChannelPitch(ch, 0.5f);
    mixer.play(ch, AudioClip::mono("ramp", kRate, ramp), 1.0f, false);
    // Half pitch reads positions 0, 0.5, 1 and so on up to 98.5, which averages samples 98 and 99.
    // Stopping at 198 frames keeps each expected value inside the ramp, away from whatever the end
    // of the clip does.
    const auto out = mixFrames(mixer, 198);
    for (int j = 0; j < 198; ++j) {
        const int k = j / 2;
        const float expected = (j % 2 == 0) ? ramp[k] : 0.5f * (ramp[k] + ramp[k + 1]);
        ASSERT_NEAR(out[2 * j], expected, 1e-6f) << j;
        ASSERT_EQ(out[2 * j], out[2 * j + 1]) << j;
    }
}

TEST(Mixer, LoopWrapsItsInterpolationToTheStart) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    mixer.setChannelPitch(ch, 0.5f);
    mixer.play(ch, AudioClip::mono("two", kRate, {0.2f, 0.6f}), 1.0f, true);
    const auto out = mixFrames(mixer, 6);
    // Output 3 falls at position 1.5, between the last sample and the wrapped first one: (0.6 +
    // 0.2) / 2 = 0.4. Output 4 is back at the start.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.4f, 0.2f, 0.4f};
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(out[2 * j], expected[j], 1e-6f) << j;
}

// Rounding must not cost an extra frame. As a float, 0.02 is slightly too small, so fifty steps
// sum to about 0.99999998 seconds, yet the one-second voice has to end on the fiftieth. Pitch
// divides the count: at 2, each step covers 0.04 seconds of the clip and 25 suffice.
TEST(Mixer, AdvanceWithoutMixingFollowsFrameTimes) {
    struct Case {
        const char* label;
        float frameTime, pitch;
        int expectedFrames;
    };
    const Case cases[] = {
        {"50 frames of 0.02", 0.02f, 1.0f, 50},
        {"60 frames of 1/60", 1.0f / 60.0f, 1.0f, 60},
        {"144 frames of 1/144", 1.0f / 144.0f, 1.0f, 144},
        {"pitch 2 at 0.02", 0.02f, 2.0f, 25},
        {"pitch 0.5 at 1/60", 1.0f / 60.0f, 0.5f, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Mixer mixer;
        ChannelId ch = mixer.openChannel();
        mixer.setChannelPitch(ch, c.pitch);
        VoiceId v = mixer.play(ch, constantClip(0.1f, 1.0), 1.0f, false);
        int frames = 0;
        while (mixer.active(v) && frames < 1000) {
            mixer.advance(c.frameTime);
            ++frames;
        }
        EXPECT_EQ(frames, c.expectedFrames);
    }
}

TEST(Mixer, PausedAndZeroPitchVoicesHoldStill) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    VoiceId v = mixer.play(ch, constantClip(0.3f, 1.0), 1.0f, false);
    mixer.advance(0.25);
    mixer.setChannelPaused(ch, true);
    // Ten seconds would finish this one-second clip many times over if a paused voice still moved.
    mixer.advance(10.0);
    EXPECT_EQ(mixFrames(mixer, 16)[0], 0.0f);
    EXPECT_DOUBLE_EQ(mixer.voiceTime(v), 0.25);
    EXPECT_TRUE(mixer.active(v));

    mixer.setChannelPaused(ch, false);
    mixer.setChannelPitch(ch, 0.0f);
    mixer.advance(10.0);
    // A voice at pitch zero is silent; it does not hold its current sample, 0.3, as a constant
    // level.
    EXPECT_EQ(mixFrames(mixer, 16)[0], 0.0f);
    EXPECT_DOUBLE_EQ(mixer.voiceTime(v), 0.25);

    mixer.setChannelPitch(ch, 1.0f);
    EXPECT_FLOAT_EQ(mixFrames(mixer, 16)[0], 0.3f);
}

TEST(Mixer, PitchIsClampedAndNanIgnored) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    // Voice time counts seconds of the clip, so one second at the highest pitch adds kMaxPitch.
    // The clip must outlast twice that, which ten seconds allows only while kMaxPitch stays below
    // 5.
    VoiceId v = mixer.play(ch, constantClip(0.1f, 10.0), 1.0f, false);
    mixer.setChannelPitch(ch, 100.0f);
    mixer.advance(1.0);
    EXPECT_DOUBLE_EQ(mixer.voiceTime(v), Mixer::kMaxPitch);
    // An ignored NaN leaves the pitch at the maximum, so the next second adds the same amount
    // again.
    mixer.setChannelPitch(ch, std::nanf(""));
    mixer.advance(1.0);
    EXPECT_DOUBLE_EQ(mixer.voiceTime(v), 2 * Mixer::kMaxPitch);
    // A negative pitch does not play backwards: the voice holds its place, as at pitch zero.
    mixer.setChannelPitch(ch, -1.0f);
    mixer.advance(1.0);
    EXPECT_DOUBLE_EQ(mixer.voiceTime(v), 2 * Mixer::kMaxPitch);
    mixer.advance(std::nan(""));
    EXPECT_TRUE(mixer.active(v));
}

// --- Stopping, handles and the voice pool ---

TEST(Mixer, StopAndCloseEndVoices) {
    Mixer mixer;
    ChannelId a = mixer.openChannel();
    ChannelId b = mixer.openChannel();
    auto clip = constantClip(0.2f, 1.0);
    VoiceId a1 = mixer.play(a, clip, 1.0f, true);
    VoiceId a2 = mixer.play(a, clip, 1.0f, false);
    VoiceId b1 = mixer.play(b, clip, 1.0f, false);

    mixer.stop(a2);
    EXPECT_TRUE(mixer.active(a1));
    EXPECT_FALSE(mixer.active(a2));
    mixer.closeChannel(a);
    EXPECT_FALSE(mixer.active(a1));
    EXPECT_TRUE(mixer.active(b1));
    EXPECT_FLOAT_EQ(mixFrames(mixer, 4)[0], 0.2f);
    // A closed channel takes no more voices, and its handle stays dead after reuse.
    EXPECT_FALSE(mixer.play(a, clip, 1.0f, false));
    ChannelId again = mixer.openChannel();
    // The slot is reused, yet the handles must differ, or the old handle would control the new
    // channel.
    EXPECT_EQ(again.index, a.index);
    EXPECT_NE(again, a);
    mixer.setChannelVolume(a, 0.0f);  // ignored: stale handle
    mixer.play(again, constantClip(0.5f, 1.0), 1.0f, false);
    // The open channel's 0.2 plus the new 0.5. Had the stale handle reached the reused slot, its
    // zero volume would have left only 0.2.
    EXPECT_FLOAT_EQ(mixFrames(mixer, 4)[0], 0.7f);
}

TEST(Mixer, FinishedVoicesLetGoOfTheirClips) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    auto clip = constantClip(0.2f, 0.01);
    std::weak_ptr<const AudioClip> watch = clip;
    VoiceId v = mixer.play(ch, clip, 1.0f, false);
    // From here the mixer alone keeps the clip alive.
    clip.reset();
    // More than the clip's 480 frames, so the voice ends inside this mix.
    mixFrames(mixer, 1000);
    EXPECT_FALSE(mixer.active(v));
    EXPECT_FALSE(watch.expired());  // the device thread never frees a clip
    // Clips of finished voices are freed here, on the calling thread, so the game has to keep
    // calling this or their samples stay in memory.
    mixer.releaseFinished();
    EXPECT_TRUE(watch.expired());
}

TEST(Mixer, FullPoolCutsTheOldestOneShotButNeverALoop) {
    MixerSettings settings;
    settings.voiceCount = 2;
    Mixer mixer(settings);
    ChannelId ch = mixer.openChannel();
    auto clip = constantClip(0.1f, 1.0);
    VoiceId first = mixer.play(ch, clip, 1.0f, false);
    VoiceId second = mixer.play(ch, clip, 1.0f, false);
    VoiceId third = mixer.play(ch, clip, 1.0f, false);
    EXPECT_FALSE(mixer.active(first));
    EXPECT_TRUE(mixer.active(second));
    EXPECT_TRUE(mixer.active(third));

    // Empties the pool so that two loops can fill it. With no one-shot left to cut, the next sound
    // is refused and the loops play on.
    mixer.stopChannel(ch);
    mixer.play(ch, clip, 1.0f, true);
    mixer.play(ch, clip, 1.0f, true);
    log::Capture capture;
    EXPECT_FALSE(mixer.play(ch, clip, 1.0f, false));
    EXPECT_TRUE(capture.contains("looped sounds")) << capture.text();
}

TEST(Mixer, ChannelsRunOutWithAMessage) {
    MixerSettings settings;
    settings.channelCount = 1;
    Mixer mixer(settings);
    EXPECT_TRUE(mixer.openChannel());
    log::Capture capture;
    EXPECT_FALSE(mixer.openChannel());
    EXPECT_TRUE(capture.contains("channelCount")) << capture.text();
}

// --- Output limits ---

TEST(Mixer, OutputNeverLeavesUnitRange) {
    for (bool soft : {true, false}) {
        SCOPED_TRACE(soft ? "soft clip" : "hard clamp");
        Mixer mixer;
        mixer.setSoftClip(soft);
        ChannelId ch = mixer.openChannel();
        std::vector<float> square(4800);
        // The wave flips sign every 24 frames and all voices start together, so their peaks add up
        // instead of cancelling.
        for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 ? 1.0f : -1.0f;
        auto clip = AudioClip::mono("square", kRate, square);
        for (int i = 0; i < mixer.voiceCapacity(); ++i) mixer.play(ch, clip, 4.0f, true);
        const auto out = mixFrames(mixer, 4800);
        float peak = 0.0f;
        for (float s : out) {
            ASSERT_LE(s, 1.0f);
            ASSERT_GE(s, -1.0f);
            peak = std::max(peak, std::fabs(s));
        }
        // Guards against an empty pass: silence would also satisfy the range checks above.
        EXPECT_GT(peak, Mixer::kSoftClipKnee);
    }
}

TEST(Mixer, SoftClipLeavesQuietSoundAloneAndKeepsOrder) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    std::vector<float> rising(400);
    // The clip climbs far past full scale, so the test covers the untouched part up to the knee
    // and the compressed part above it.
    for (int i = 0; i < 400; ++i) rising[i] = i / 100.0f;  // 0 .. 3.99
    mixer.play(ch, AudioClip::mono("rising", kRate, rising), 1.0f, false);
    const auto out = mixFrames(mixer, 400);
    for (int i = 0; i < 400; ++i) {
        if (rising[i] <= Mixer::kSoftClipKnee) {
            ASSERT_FLOAT_EQ(out[2 * i], rising[i]) << i;
        }
        if (i > 0) {
            // Equal neighbours are allowed because loud input may flatten out at the limit, but a
            // louder input must never come out quieter.
            ASSERT_GE(out[2 * i], out[2 * i - 2]) << i;
        }
        ASSERT_LE(out[2 * i], 1.0f);
    }
}

// --- The device thread ---

TEST(Mixer, MixingAndAdvancingAllocateNothing) {
    Mixer mixer;
    ChannelId ch = mixer.openChannel();
    AudioGroup* music = mixer.addGroup("Music");
    mixer.setChannelGroup(ch, music);
    auto mono = constantClip(0.1f, 0.05);
    // These 441 frames last 10 ms, or 480 output frames, so this voice is resampled and also ends
    // inside the first 512-frame buffer. That puts the end of a voice under the allocation check
    // too.
    auto stereo = AudioClip::stereo("s", 44100, std::vector<float>(882, 0.1f));
    std::vector<float> buffer(2 * 512);
    mixer.play(ch, mono, 1.0f, true);
    mixer.play(ch, stereo, 0.5f, false);

    // Clips, group, voices and buffer are all set up before this count, since their allocations
    // are permitted.
    const long before = test::allocationCount();
    for (int i = 0; i < 50; ++i) {
        // Alternating the volume gives nearly every buffer a gain change to ramp through.
        music->setVolume(i % 2 ? 0.5f : 1.0f);
        mixer.mix(buffer.data(), 512);
        mixer.advance(0.02);
    }
    EXPECT_EQ(test::allocationCount() - before, 0);
}

TEST(Mixer, DeviceThreadMixesWhileTheGamePlaysAndStops) {
    Mixer mixer;
    std::atomic<bool> done{false};
    std::atomic<bool> outOfRange{false};
    std::atomic<long> buffers{0};
    // The thread uses locals by reference, so it must be joined before they go. Avoid ASSERT
    // macros until the join: they return early, and destroying a joinable std::thread terminates
    // the program.
    std::thread device([&] {
        std::vector<float> buffer(2 * 256);
        while (!done.load()) {
            mixer.mix(buffer.data(), 256);
            // The negated form also catches NaN, for which both comparisons are false.
            for (float s : buffer)
                if (!(s >= -1.0f && s <= 1.0f)) outOfRange = true;
            buffers.fetch_add(1);
        }
    });

    // At pitch 1 this is 240 frames, less than one device buffer, so voices keep ending while the
    // game thread starts others.
    auto clip = constantClip(0.9f, 0.005);
    std::vector<ChannelId> channels;
    for (int round = 0; round < 2000; ++round) {
        // Runs before the modulo below, so the list is never empty there even after a close.
        if (channels.size() < 8) channels.push_back(mixer.openChannel());
        ChannelId ch = channels[round % channels.size()];
        // Every seventh round starts a loop. The result is ignored because a pool full of loops
        // may refuse the sound.
        mixer.play(ch, clip, 1.0f, round % 7 == 0);
        mixer.setChannelPitch(ch, 0.5f + (round % 5) * 0.25f);
        if (round % 11 == 0) mixer.stopChannel(ch);
        if (round % 13 == 0) {
            mixer.closeChannel(ch);
            // The list has not changed size since the channel was picked, so this index still
            // names the one just closed.
            channels.erase(channels.begin() + (round % channels.size()));
        }
        mixer.releaseFinished();
        if (round % 100 == 0) std::this_thread::yield();
    }
    // Loops do not end by themselves, so closing the remaining channels is what brings the active
    // voice count to zero.
    for (ChannelId ch : channels) mixer.closeChannel(ch);
    while (buffers.load() < 10) std::this_thread::yield();
    // Set only after at least ten buffers were mixed, so the range check has seen real work even
    // if the device thread started late.
    done = true;
    device.join();

    EXPECT_FALSE(outOfRange.load());
    EXPECT_EQ(mixer.activeVoices(), 0);
}

}  // namespace
}  // namespace vl
