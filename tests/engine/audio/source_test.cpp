// Audio sources in a running engine with the silent output: how long they report playing,
// one-shots, pause and stop, what disabling and destroying do, groups, 3D placement, reports.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

using audio_test::constantClip;
using audio_test::mixFrames;

// folder_ is declared before engine_ because the engine is built from its path. Members are
// destroyed in reverse order, so the engine is gone before its folder. audio_ is a plain pointer
// into the engine and must not be used after it.
class AudioSourceTest : public ::testing::Test {
  protected:
    AudioSourceTest() : engine_(EngineOptions{folder_.path(), true}) {
        audio_ = &engine_.addSystem<AudioSystem>(engine_);
    }

    Scene& scene() { return engine_.scene(); }
    AudioSource& makeSource(const AudioClipPtr& clip, const char* name = "Speaker") {
        auto& s = scene().createObject(name).addComponent<AudioSource>();
        s.setClip(clip);
        return s;
    }
    // Runs frames until the source stops (at most `limit`); returns how many frames it was
    // playing in, counted by what game code reads during each frame.
    int framesPlaying(AudioSource& s, float frameTime, int limit = 1000) {
        // The frame that finds the source stopped is counted too, since it used up the last of the
        // sound: a 1 s clip at 0.02 s reads as playing after 49 frames, stops in the 50th, and
        // gives 50. A source that never stops gives limit + 1, which matches none of the expected
        // counts.
        int n = 0;
        while (n < limit) {
            engine_.runFrame(frameTime);
            if (!s.isPlaying()) break;
            ++n;
        }
        return n + 1;
    }

    test::TempFolder folder_;
    Engine engine_;
    AudioSystem* audio_;
};

// Expected frames are the clip length divided by pitch times frame time, for example 1 / (2 *
// 0.02) = 25. The time scale is left out of that sum on purpose: sound runs on real time.
struct LengthCase {
    const char* label;
    float pitch;
    float frameTime;
    float timeScale;
    int expectedFrames;
};

TEST_F(AudioSourceTest, PlaysForTheClipLengthOverPitch) {
    const LengthCase cases[] = {
        {"1 s at pitch 1, 50 fps", 1.0f, 0.02f, 1.0f, 50},
        {"pitch 2 halves it", 2.0f, 0.02f, 1.0f, 25},
        {"pitch 0.5 doubles it", 0.5f, 0.02f, 1.0f, 100},
        {"60 fps", 1.0f, 1.0f / 60.0f, 1.0f, 60},
        {"real time, not game time", 1.0f, 0.02f, 0.25f, 50},
    };
    auto clip = constantClip(0.1f, 1.0);
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row sets its own scale, so nothing carries over from the row before. At 0.25 a
        // sound tied to game time would need 200 frames instead of 50.
        engine_.time().setTimeScale(c.timeScale);
        AudioSource& s = makeSource(clip);
        s.setPitch(c.pitch);
        s.play();
        EXPECT_TRUE(s.isPlaying());
        EXPECT_EQ(framesPlaying(s, c.frameTime), c.expectedFrames);
        // Once the main sound has ended, time() goes back to 0 rather than staying at the clip
        // length.
        EXPECT_EQ(s.time(), 0.0f);
    }
}

TEST_F(AudioSourceTest, LoopKeepsPlayingAndTimeWraps) {
    AudioSource& s = makeSource(constantClip(0.1f, 1.0));
    s.setLoop(true);
    s.play();
    // 130 frames of 0.02 s make 2.6 s: two whole passes of the 1 s clip and 0.6 s of the third.
    // That leaves 0.4 s, or 20 frames, once looping is turned off.
    for (int i = 0; i < 130; ++i) engine_.runFrame(0.02f);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.6f, 1e-4f);
    // Turning the loop off lets the current pass finish.
    s.setLoop(false);
    EXPECT_EQ(framesPlaying(s, 0.02f), 20);
}

TEST_F(AudioSourceTest, PlayRestartsTheMainSound) {
    AudioSource& s = makeSource(constantClip(0.1f, 1.0));
    s.play();
    // 0.8 s in, only 10 frames are left. The full 50 counted at the end show that the second play
    // started over, and the single active voice shows that it replaced the first one instead of
    // adding to it.
    for (int i = 0; i < 40; ++i) engine_.runFrame(0.02f);
    s.play();
    EXPECT_EQ(s.time(), 0.0f);
    EXPECT_EQ(audio_->mixer().activeVoices(), 1);
    EXPECT_EQ(framesPlaying(s, 0.02f), 50);
}

TEST_F(AudioSourceTest, OneShotsOverlapTheMainSoundAndEachOther) {
    AudioSource& s = makeSource(constantClip(0.2f, 1.0));
    auto blip = constantClip(0.1f, 0.2);
    s.play();
    s.playOneShot(blip);
    s.playOneShot(blip, 0.5f);
    EXPECT_EQ(audio_->mixer().activeVoices(), 3);
    // Voices add up in the mix, and the one-shot's volume argument scales only that shot: 0.2 for
    // the main sound, 0.1 for the first blip and 0.1 * 0.5 for the second.
    EXPECT_FLOAT_EQ(mixFrames(audio_->mixer(), 8)[0], 0.2f + 0.1f + 0.05f);
    // Ten frames are 0.2 s, exactly the length of a blip, so both one-shots end here and the 1 s
    // main sound is left alone.
    for (int i = 0; i < 10; ++i) engine_.runFrame(0.02f);
    EXPECT_EQ(audio_->mixer().activeVoices(), 1);
    EXPECT_TRUE(s.isPlaying());

    // A source playing only a one-shot reports playing until the one-shot ends.
    s.stop();
    s.playOneShot(blip);
    // time() follows the main sound only, so it stays 0 while a one-shot is what keeps isPlaying()
    // true.
    EXPECT_EQ(s.time(), 0.0f);
    EXPECT_EQ(framesPlaying(s, 0.02f), 10);
}

TEST_F(AudioSourceTest, StopEndsEverySoundAtOnce) {
    AudioSource& s = makeSource(constantClip(0.2f, 1.0));
    s.setLoop(true);
    s.play();
    s.playOneShot(constantClip(0.1f, 1.0));
    engine_.runFrame(0.02f);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(audio_->mixer().activeVoices(), 0);
    // The very first sample after stop() is already zero, so no tail of the old sound is left in
    // the mix.
    EXPECT_EQ(mixFrames(audio_->mixer(), 8)[0], 0.0f);
}

TEST_F(AudioSourceTest, PauseHoldsThePlaceAndUnpauseResumes) {
    AudioSource& s = makeSource(constantClip(0.1f, 1.0));
    s.play();
    for (int i = 0; i < 20; ++i) engine_.runFrame(0.02f);
    s.pause();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    // Two seconds is twice the clip length. If time leaked through the pause, the sound would have
    // ended instead of holding at 0.4 s with 0.6 s, or 30 frames, to go.
    for (int i = 0; i < 100; ++i) engine_.runFrame(0.02f);
    EXPECT_NEAR(s.time(), 0.4f, 1e-5f);
    EXPECT_EQ(mixFrames(audio_->mixer(), 8)[0], 0.0f);
    s.unpause();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(framesPlaying(s, 0.02f), 30);
    // Pausing a source that plays nothing leaves nothing paused.
    s.pause();
    EXPECT_FALSE(s.isPaused());
}

// Two kinds of pause are kept apart. pause() on a source makes isPlaying() false and lasts until
// unpause(), while the world pause freezes the sound's position but leaves isPlaying() true.
// Ending the world pause must not wake a source the game paused itself.
TEST_F(AudioSourceTest, TheWorldPauseHoldsTheWorldsSoundsAndNotTheMusic) {
    AudioSource& robot = makeSource(constantClip(0.1f, 1.0), "Robot");
    AudioSource& pausedByGame = makeSource(constantClip(0.1f, 1.0), "Door");
    AudioSource& music = makeSource(constantClip(0.1f, 10.0), "Music");
    // The exemption is set on the object, not on the source. Without it the music would stop at
    // 0.4 s like the robot instead of reaching 0.4 + 2.0 = 2.4 s.
    music.object().setRunsWhilePaused(true);
    for (AudioSource* s : {&robot, &pausedByGame, &music}) s->play();
    for (int i = 0; i < 20; ++i) engine_.runFrame(0.02f);  // 0.4 s
    pausedByGame.pause();

    engine_.setWorldPaused(true);
    for (int i = 0; i < 100; ++i) engine_.runFrame(0.02f);  // 2 s
    EXPECT_NEAR(robot.time(), 0.4f, 1e-5f) << "held where it was";
    EXPECT_TRUE(robot.isPlaying()) << "to the game it still plays";
    EXPECT_NEAR(music.time(), 2.4f, 1e-4f) << "the music goes on";

    engine_.setWorldPaused(false);
    for (int i = 0; i < 10; ++i) engine_.runFrame(0.02f);
    EXPECT_NEAR(robot.time(), 0.6f, 1e-5f) << "and goes on after it";
    EXPECT_TRUE(pausedByGame.isPaused()) << "what the game paused stays paused";
    EXPECT_NEAR(pausedByGame.time(), 0.4f, 1e-5f);
    EXPECT_EQ(framesPlaying(robot, 0.02f), 20);
}

TEST_F(AudioSourceTest, DisablingDestroyingOrDeactivatingStopsTheSound) {
    auto clip = constantClip(0.1f, 1.0);
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*end)(AudioSource&);
    };
    const Case cases[] = {
        {"component disabled", [](AudioSource& s) { s.setEnabled(false); }},
        {"object deactivated", [](AudioSource& s) { s.object().setActive(false); }},
        {"component destroyed", [](AudioSource& s) { s.scene().destroy(s); }},
        {"object destroyed", [](AudioSource& s) { s.scene().destroy(s.object()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AudioSource& s = makeSource(clip);
        // The main sound loops and the one-shot lasts 1 s, so neither can run out in the two
        // frames below. If the voices are gone, the action under test ended them.
        s.setLoop(true);
        s.play();
        s.playOneShot(clip);
        engine_.runFrame(0.02f);
        // After the next frame s may refer to a destroyed component, so from here on the checks go
        // through the audio system only.
        c.end(s);
        engine_.runFrame(0.02f);  // destruction happens at the end of the frame
        EXPECT_EQ(audio_->mixer().activeVoices(), 0);
        EXPECT_EQ(mixFrames(audio_->mixer(), 8)[0], 0.0f);
    }
    EXPECT_EQ(audio_->sourceCount(), 2u);  // the two that were only disabled
}

TEST_F(AudioSourceTest, DisabledSourcesRefuseToPlay) {
    AudioSource& s = makeSource(constantClip(0.1f, 1.0));
    s.setEnabled(false);
    log::Capture capture;
    s.play();
    s.playOneShot(s.clip());
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(capture.contains("cannot play while disabled or inactive")) << capture.text();

    // The source is enabled again so that the missing clip is the one reason left to refuse, and
    // the capture is cleared so the first warning cannot satisfy the second check.
    s.setEnabled(true);
    s.setClip(nullptr);
    capture.clear();
    s.play();
    EXPECT_TRUE(capture.contains("'Speaker': play without a clip")) << capture.text();
}

TEST_F(AudioSourceTest, PlayOnCreatePlaysWheneverEnabled) {
    auto clip = constantClip(0.1f, 1.0);
    AudioSource* s = nullptr;
    {
        // The batch holds back the start until its scope closes, so the clip, loop and
        // play-on-create settings are all in place by then. The pointer is declared outside the
        // scope because the source is checked after it.
        Scene::Batch batch(scene());
        s = &scene().createObject("Ambience").addComponent<AudioSource>();
        s->setClip(clip);
        s->setLoop(true);
        s->setPlayOnCreate(true);
        EXPECT_FALSE(s->isPlaying());
    }
    EXPECT_TRUE(s->isPlaying());
    // Reactivating starts the sound again, so the setting applies each time the source becomes
    // enabled and not just at creation.
    s->object().setActive(false);
    EXPECT_FALSE(s->isPlaying());
    s->object().setActive(true);
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioSourceTest, GroupsScaleTheSourceAndMuteIt) {
    AudioGroup* music = audio_->createGroup("Music");
    ASSERT_TRUE(music);
    EXPECT_EQ(audio_->group("Music"), music);
    audio_->master().setVolume(0.5f);
    music->setVolume(0.5f);
    AudioSource& s = makeSource(constantClip(0.8f, 1.0));
    s.setGroup(music);
    s.setVolume(0.5f);
    s.play();
    // All the volumes multiply: clip 0.8, source 0.5, group 0.5 and master 0.5 give 0.1. The first
    // sample already has this level, so a new voice does not ramp up from silence.
    EXPECT_FLOAT_EQ(mixFrames(audio_->mixer(), 8)[0], 0.1f);
    music->setMute(true);
    // A gain change on a sounding voice is spread over kGainRampFrames frames, so mute is not
    // instant. Samples are interleaved left and right, which makes index 2 * kGainRampFrames the
    // left sample of the first frame after the ramp.
    auto out = mixFrames(audio_->mixer(), 2 * Mixer::kGainRampFrames);
    EXPECT_EQ(out[2 * Mixer::kGainRampFrames], 0.0f);
    EXPECT_TRUE(s.isPlaying());  // muted sounds still play
}

TEST_F(AudioSourceTest, SettingsRefuseNanAndClamp) {
    AudioSource& s = makeSource(constantClip(0.1f, 1.0));
    log::Capture capture;
    // Bad values are handled in two ways: NaN and a minimum distance above the maximum are refused
    // and leave the old setting, while numbers out of range are clamped, volume 2 to 1 and pitch
    // -1 to 0.
    s.setVolume(std::nanf(""));
    s.setPitch(std::nanf(""));
    s.setDistances(5.0f, 2.0f);
    EXPECT_EQ(s.volume(), 1.0f);
    EXPECT_EQ(s.pitch(), 1.0f);
    EXPECT_EQ(s.maxDistance(), 50.0f);
    EXPECT_TRUE(capture.contains("volume NaN ignored")) << capture.text();
    EXPECT_TRUE(capture.contains("need 0 <= min < max")) << capture.text();
    s.setVolume(2.0f);
    s.setPitch(-1.0f);
    EXPECT_EQ(s.volume(), 1.0f);
    EXPECT_EQ(s.pitch(), 0.0f);
}

TEST_F(AudioSourceTest, WithoutAnAudioSystemNothingPlays) {
    test::TempFolder folder;
    // The fixture's engine already has an audio system, so this case needs a second engine without
    // one, in a folder of its own.
    Engine bare(EngineOptions{folder.path(), true});
    auto& s = bare.scene().createObject("Mute").addComponent<AudioSource>();
    s.setClip(constantClip(0.1f, 1.0));
    log::Capture capture;
    s.play();
    s.play();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(capture.contains("no AudioSystem")) << capture.text();
    // The first and last places where the text occurs are the same, so two calls to play() gave
    // one warning, not one per call.
    EXPECT_EQ(capture.text().find("no AudioSystem"), capture.text().rfind("no AudioSystem"));
}

TEST_F(AudioSourceTest, SoundKeptAcrossASceneLoadCarriesOn) {
    engine_.addScene("A", [](Scene&) {});
    engine_.addScene("B", [](Scene&) {});
    ASSERT_TRUE(engine_.loadSceneNow(0));
    auto clip = constantClip(0.1f, 1.0);
    AudioSource& music = makeSource(clip, "Music");
    scene().keepAcrossLoads(music.object());
    AudioSource& local = makeSource(clip, "Local");
    music.play();
    local.play();
    for (int i = 0; i < 10; ++i) engine_.runFrame(0.02f);
    ASSERT_TRUE(engine_.loadSceneNow(1));
    // The local source went away with its scene and took its voice along, so the music is the one
    // voice left. Do not use local after this load.
    EXPECT_EQ(audio_->mixer().activeVoices(), 1);
    EXPECT_TRUE(music.isPlaying());
    // 0.2 s had played before the load, and 40 frames are the remaining 0.8 s, so the load neither
    // restarted the music nor skipped any of it.
    EXPECT_EQ(framesPlaying(music, 0.02f), 40);
}

// --- 3D placement ---

struct SpatialCase {
    const char* label;
    Vec3 source;
    Quat listenerRotation;
    float blend;
    float left, right;
};

// The listener sits at the origin and, unturned, faces +z with +x on its right. Panning lowers the
// far ear and leaves the near one at full gain: at 45 degrees to the right the sideways part is
// sqrt(0.5), so the left ear gets about 0.29 and the right ear 1.
TEST(SpatialGains, FallOffWithDistanceAndPanBySide) {
    const Quat none = Quat::identity();
    const Quat facingRight = Quat::fromEuler(0, 90, 0);  // listener turned to face +x
    const SpatialCase cases[] = {
        {"2D ignores position", {30, 0, 0}, none, 0.0f, 1, 1},
        {"ahead within min distance", {0, 0, 1}, none, 1.0f, 1, 1},
        {"ahead halfway", {0, 0, 6}, none, 1.0f, 0.5f, 0.5f},
        {"beyond max distance", {0, 0, 12}, none, 1.0f, 0, 0},
        {"hard right", {1, 0, 0}, none, 1.0f, 0, 1},
        {"hard left", {-1, 0, 0}, none, 1.0f, 1, 0},
        {"right ahead at 45 degrees", {0.5f, 0, 0.5f}, none, 1.0f, 1 - std::sqrt(0.5f), 1},
        {"straight above is centred", {0, 1, 0}, none, 1.0f, 1, 1},
        {"half blended hard right", {1, 0, 0}, none, 0.5f, 0.5f, 1},
        {"turned listener hears +x ahead", {1, 0, 0}, facingRight, 1.0f, 1, 1},
        {"turned listener hears +z on the left", {0, 0, 1}, facingRight, 1.0f, 1, 0},
    };
    for (const SpatialCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Minimum 1 and maximum 11 give a straight 10 m fall-off, so a source 6 m ahead has gain 1
        // - (6 - 1) / 10 = 0.5. A blend of 0.5 lies midway between the flat and the placed gains.
        StereoGains g =
            spatialGains(c.source, Vec3::zero(), c.listenerRotation, c.blend, 1.0f, 11.0f);
        EXPECT_NEAR(g.left, c.left, 1e-5f);
        EXPECT_NEAR(g.right, c.right, 1e-5f);
    }
}

TEST_F(AudioSourceTest, PlacedSourceFollowsItsObjectAndTheListener) {
    auto& ears = scene().createObject("Camera");
    ears.addComponent<AudioListener>();
    EXPECT_EQ(audio_->listener(), &ears);
    AudioSource& s = makeSource(constantClip(0.5f, 10.0));
    s.setSpatialBlend(1.0f);
    s.setLoop(true);
    s.object().setPosition({-2, 0, 0});
    s.play();
    const float twoMetres = 0.5f * (1.0f - 1.0f / 49.0f);  // 1 m into the 1..50 m fall-off
    // No frame has run since the source was moved, so this also checks that play() places the
    // sound itself and does not start it at a stale position.
    auto out = mixFrames(audio_->mixer(), 4);
    EXPECT_FLOAT_EQ(out[0], twoMetres);
    EXPECT_EQ(out[1], 0.0f);

    // The listener walks past: the sound is now on its right.
    ears.setPosition({-4, 0, 0});
    engine_.runFrame(0.02f);
    out = mixFrames(audio_->mixer(), 2 * Mixer::kGainRampFrames);
    // Index of the left sample in the last mixed frame, well past the gain ramp. The right sample
    // follows it.
    const int settled = 2 * (2 * Mixer::kGainRampFrames - 1);
    EXPECT_NEAR(out[settled], 0.0f, 1e-6f);
    EXPECT_NEAR(out[settled + 1], twoMetres, 1e-6f);

    // Without a listener the origin hears it. The listener goes at the end of this frame, so
    // the next frame places the sound again.
    scene().destroy(ears);
    engine_.runFrame(0.02f);
    EXPECT_EQ(audio_->listener(), nullptr);
    engine_.runFrame(0.02f);
    out = mixFrames(audio_->mixer(), 2 * Mixer::kGainRampFrames);
    EXPECT_NEAR(out[settled], twoMetres, 1e-6f);
    EXPECT_NEAR(out[settled + 1], 0.0f, 1e-6f);
}

// --- Backends and reports ---

class FailingBackend final : public AudioBackend {
  public:
    std::string_view name() const override { return "broken device"; }
    bool open(Mixer&) override { return false; }
    void close() override {}
};

// Stands in for a device that opens but never asks the mixer for samples. The count lives in the
// test because the backend itself is handed over to the audio system.
class CountingBackend final : public AudioBackend {
  public:
    explicit CountingBackend(int* frames) : frames_(frames) {}
    std::string_view name() const override { return "counting"; }
    bool open(Mixer& mixer) override { return mixer.setSampleRate(44100); }
    void close() override {}
    void endFrame(float) override { ++*frames_; }

  private:
    int* frames_;
};

TEST_F(AudioSourceTest, ADeviceBackendDrivesTimeAndAFailingOneFallsBackToSilence) {
    AudioSource& s = makeSource(constantClip(0.1f, 1.0));
    s.play();
    int frames = 0;
    EXPECT_TRUE(audio_->setBackend(std::make_unique<CountingBackend>(&frames)));
    EXPECT_EQ(audio_->mixer().sampleRate(), 44100);
    // Two seconds of frames would finish the 1 s clip under silent output. Here the voice stays at
    // 0, since this backend counts frames but mixes nothing.
    for (int i = 0; i < 100; ++i) engine_.runFrame(0.02f);
    EXPECT_EQ(frames, 100);
    EXPECT_TRUE(s.isPlaying());  // only the device moves a device-driven voice on
    EXPECT_EQ(s.time(), 0.0f);

    log::Capture capture;
    EXPECT_FALSE(audio_->setBackend(std::make_unique<FailingBackend>()));
    EXPECT_TRUE(capture.contains("'broken device' could not be opened")) << capture.text();
    EXPECT_EQ(audio_->backend().name(), "silent");
    // The voice started before both backend changes has survived them and still has its whole 1 s
    // to play, now moved on by frame time again.
    EXPECT_EQ(framesPlaying(s, 0.02f), 50);
}

class MapWriter final : public FieldWriter {
  public:
    void write(std::string_view name, FieldValue value) override {
        // The name arrives as a view, so it is copied into a string the map can keep. A field
        // written twice keeps the later value.
        fields[std::string(name)] = std::move(value);
    }
    std::map<std::string, FieldValue> fields;
};

TEST_F(AudioSourceTest, ReportsClipPlayingVolumeAndPitch) {
    // 480 samples at 48000 Hz last 10 ms, less than one usual frame. The report is read before any
    // frame runs, so the source still counts as playing.
    AudioSource& s = makeSource(AudioClip::mono("Footstep", 48000, std::vector<float>(480)));
    s.setVolume(0.75f);
    s.setPitch(1.25f);
    s.play();
    MapWriter w;
    s.reportFields(w);
    EXPECT_EQ(std::get<std::string>(w.fields.at("clip")), "Footstep");
    EXPECT_EQ(std::get<bool>(w.fields.at("isPlaying")), true);
    // 0.75 and 1.25 are exact in binary, so widening them from float to double loses nothing.
    // std::get throws if a field was reported with another type, and at() throws if it is missing.
    EXPECT_DOUBLE_EQ(std::get<double>(w.fields.at("volume")), 0.75);
    EXPECT_DOUBLE_EQ(std::get<double>(w.fields.at("pitch")), 1.25);
    EXPECT_EQ(std::get<bool>(w.fields.at("loop")), false);
}

}  // namespace
}  // namespace vl
