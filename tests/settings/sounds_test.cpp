// Named sounds with their random spread, the warning for a missing sound, the surviving audio
// and music managers, and the music picking a new song whenever nothing plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/math/random.h"
#include "engine/runtime/asset_paths.h"
#include "engine/ui/ui_system.h"
#include "settings/song_manager.h"
#include "settings/sound_library.h"
#include "settings/sound_manager.h"
#include "tests/support/engine_fixture.h"

namespace vl::game {
namespace {

// A constant level of 0.1 rather than a tone, since the tests look at names and timing. The frame
// count is the length times 48000: 0.25 s gives 12000 samples.
AudioClipPtr beep(const std::string& name, float seconds) {
    const int frames = static_cast<int>(48000 * seconds);
    return AudioClip::mono(name, 48000, std::vector<float>(frames, 0.1f));
}

// Adds animation, audio and UI to the engine of the base fixture, so that sound and song managers
// can run frame by frame without a real scene file.
class Sounds : public vl::test::EngineFixture {
  protected:
    // The base SetUp must come first because the lines after it use engine_. The random generator
    // is shared, so seeding it here gives each test the same draws whatever ran before.
    void SetUp() override {
        EngineFixture::SetUp();
        engine_->addSystem<AnimationSystem>(assetFolder() / "animation");
        engine_->addSystem<AudioSystem>(*engine_);
        UiSystem::install(*engine_);
        sharedRandom().seed(7);
    }
    Sound sound(const std::string& name, float volume, float volumeVariance, float pitch,
                float pitchVariance) {
        Sound s;
        s.name = name;
        s.clip = beep(name, 0.2f);
        s.volume = volume;
        s.volumeVariance = volumeVariance;
        s.pitch = pitch;
        s.pitchVariance = pitchVariance;
        return s;
    }

    // A manager wired inside a creation batch, as scene builders do, so that its sounds are
    // listed before it is created.
    SoundManager& soundManager(std::vector<Sound> sounds) {
        Scene::Batch batch(scene());
        auto& manager = scene().createObject("SoundManager").addComponent<SoundManager>();
        // The batch is still open here and closes when the function returns, so the manager finds
        // its list filled at creation.
        manager.sounds = std::move(sounds);
        return manager;
    }
};

// Both variances are fractions of their centre value and cover the full width of the spread, half
// below and half above.
struct SpreadCase {
    const char* name;
    float volume, volumeVariance, pitch, pitchVariance;
    friend void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }
};

class SoundSpread : public Sounds, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SoundSpread, EveryPlayVariesWithinHalfTheVarianceEitherWay) {
    const SpreadCase& c = GetParam();
    SoundManager& manager =
        soundManager({sound("Dash", c.volume, c.volumeVariance, c.pitch, c.pitchVariance)});
    SceneObject& o = manager.object();
    // The audio source of each sound is not there until the manager has come to life, so one frame
    // runs before it is fetched.
    frames(1);
    AudioSource* source = manager.sounds[0].source.get();
    ASSERT_NE(source, nullptr);
    // The starting values lie outside the range of all three cases, so the first draw replaces
    // both the minimum and the maximum.
    float vMin = 10, vMax = -10, pMin = 10, pMax = -10;
    for (int i = 0; i < 400; ++i) {
        // Volume and pitch are drawn anew by each Play and stored on the source, so they are read
        // straight after the call.
        manager.Play("Dash");
        vMin = std::min(vMin, source->volume());
        vMax = std::max(vMax, source->volume());
        pMin = std::min(pMin, source->pitch());
        pMax = std::max(pMax, source->pitch());
    }
    // For the case Wide, volume 0.5 with variance 0.8 runs from 0.5 * 0.6 = 0.3 to 0.5 * 1.4 =
    // 0.7, and pitch 2.0 with variance 0.5 runs from 1.5 to 2.5.
    const float vLow = c.volume * (1 - c.volumeVariance / 2),
                vHigh = c.volume * (1 + c.volumeVariance / 2);
    const float pLow = c.pitch * (1 - c.pitchVariance / 2),
                pHigh = c.pitch * (1 + c.pitchVariance / 2);
    // The margin of 1e-6 absorbs float rounding at the ends. With no variance both ends coincide,
    // and this margin is all that is left.
    EXPECT_GE(vMin, vLow - 1e-6f);
    EXPECT_LE(vMax, vHigh + 1e-6f);
    EXPECT_GE(pMin, pLow - 1e-6f);
    EXPECT_LE(pMax, pHigh + 1e-6f);
    // 400 draws reach close to both ends of the spread.
    EXPECT_LE(vMin, vLow + (vHigh - vLow) * 0.05f + 1e-6f);
    // The outer 5 percent must be hit: for Wide, vMax has to reach 0.7 - 0.4 * 0.05 = 0.68. With
    // even draws, the chance that 400 of them miss one such strip is 0.95 to the power 400, about
    // one in a billion.
    EXPECT_GE(vMax, vHigh - (vHigh - vLow) * 0.05f - 1e-6f);
    EXPECT_LE(pMin, pLow + (pHigh - pLow) * 0.05f + 1e-6f);
    EXPECT_GE(pMax, pHigh - (pHigh - pLow) * 0.05f - 1e-6f);
    EXPECT_TRUE(source->isPlaying());
    // 400 calls must reuse the one source; a source added per call would pile up on the object.
    EXPECT_EQ(o.getComponents<AudioSource>().size(), 1u) << "one source per sound";
}

INSTANTIATE_TEST_SUITE_P(Settings, SoundSpread,
                         ::testing::Values(SpreadCase{"Defaults", 0.75f, 0.1f, 1.0f,
                                                      0.1f},  // 0.7125..0.7875, 0.95..1.05
                                           SpreadCase{"NoVariance", 0.6f, 0.0f, 1.2f, 0.0f},
                                           SpreadCase{"Wide", 0.5f, 0.8f, 2.0f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sounds, FreshSoundsPlayAtThreeQuartersVolumeWithATenPercentSpread) {
    const Sound s;
    EXPECT_EQ(s.volume, 0.75f);
    EXPECT_EQ(s.volumeVariance, 0.1f);
    EXPECT_EQ(s.pitch, 1.0f);
    EXPECT_EQ(s.pitchVariance, 0.1f);
    EXPECT_FALSE(s.loop);
}

TEST_F(Sounds, AMissingSoundIsReportedAndNamesAreExact) {
    SoundManager& manager = soundManager({sound("Crash", 0.75f, 0.1f, 1, 0.1f)});
    frames(1);
    log::Capture log;
    manager.Play("crash");
    EXPECT_TRUE(log.contains("Sound: crash not found!")) << log.text();
    EXPECT_FALSE(manager.sounds[0].source->isPlaying());
    // Empties the capture, or the warning about the lower-case name would fail the next check.
    log.clear();
    manager.Play("Crash");
    EXPECT_FALSE(log.contains("not found")) << log.text();
    EXPECT_TRUE(manager.sounds[0].source->isPlaying());
}

TEST_F(Sounds, TheFirstAudioManagerSurvivesSceneLoadsAndCopiesRemoveThemselves) {
    // Used for both scenes, so each of them brings an AudioManager and the second load creates a
    // rival to the survivor.
    auto build = [](Scene& s) {
        SceneObject& o = s.createObject("AudioManager");
        auto& a = o.addComponent<AudioManager>();
        Sound click;
        click.name = "UiClick";
        click.clip = beep("UiClick", 0.1f);
        a.sounds.push_back(click);
        s.createObject("Scenery");
    };
    engine().addScene("A", build);
    engine().addScene("B", build);
    engine().loadSceneNow(0);
    frames(1);
    AudioManager* first = AudioManager::instance();
    ASSERT_NE(first, nullptr);
    // The id is kept instead of the pointer, because a new object could be given the address of a
    // destroyed one and pass for it.
    const std::uint64_t id = first->object().id();

    engine().loadScene(1);
    frames(2);
    std::vector<AudioManager*> managers = scene().findComponents<AudioManager>(true);
    ASSERT_EQ(managers.size(), 1u) << "the copy in scene B removed itself";
    EXPECT_EQ(managers[0]->object().id(), id);
    EXPECT_EQ(AudioManager::instance(), managers[0]);
    log::Capture log;
    AudioManager::instance()->Play("UiClick");
    EXPECT_FALSE(log.contains("not found"));
    // The survivor must still own a working source after the scene change, not merely exist.
    EXPECT_TRUE(managers[0]->sounds[0].source->isPlaying());
}

class Music : public Sounds {
  protected:
    // Builds the manager with its source, and below it the banner that holds the title text. All
    // references are set while the batch is open, so they are in place when the manager is
    // created. Of the two songs one starts with the word Song and the other does not, which covers
    // both forms of a title.
    SongManager& buildSongs(bool withLevelManager) {
        Scene::Batch batch(scene());
        SceneObject& o = scene().createObject("SongManager");
        auto& source = o.addComponent<AudioSource>();
        SceneObject& banner = scene().createObject("SongBanner", &o);
        auto& anim = banner.addComponent<AnimationController>(std::string("ui_song_choose"));
        SceneObject& title = scene().createObject("SongName", &banner);
        auto& text = title.addComponent<UiText>();
        auto& songs = o.addComponent<SongManager>();
        songs.source = source;
        songs.SongName = text;
        songs.songchoose = anim;
        songs.songs = {beep("Song One", 0.25f), beep("Two", 0.25f)};
        // The tagged object is the one difference between the two kinds of scene, and so what
        // decides whether the banner plays.
        if (withLevelManager) scene().createObject("LevelManager").setTag("LevelManager");
        return songs;
    }
};

TEST_F(Music, ASongStartsWheneverNothingPlaysAndItsNameIsShown) {
    SongManager& songs = buildSongs(true);
    frames(1);
    AudioSource& source = *songs.source;
    ASSERT_TRUE(source.isPlaying());
    const std::string first = source.clip()->name();
    // For the clip Song One the title is One, so the label reads Song : One and does not repeat
    // the word.
    EXPECT_EQ(songs.SongName->text, "Song : " + SongManager::titleOf(*source.clip()));
    EXPECT_TRUE(songs.songchoose->currentState().is("SongChoose")) << "the banner in a level";

    // A 0.25 s song ends after 15 frames; the next one starts in the frame after that.
    int starts = 0, silentInARow = 0, longestSilence = 0;
    // A playback time that jumps back marks a new song. During silence lastTime is set to 1e9, so
    // the next song counts as a start whatever its time is.
    float lastTime = source.time();
    for (int f = 0; f < 200; ++f) {
        frames(1);
        if (source.isPlaying() && source.time() < lastTime) ++starts;
        silentInARow = source.isPlaying() ? 0 : silentInARow + 1;
        longestSilence = std::max(longestSilence, silentInARow);
        lastTime = source.isPlaying() ? source.time() : 1e9f;
    }
    EXPECT_LE(longestSilence, 1) << "a new song starts in the frame after one ends";
    // A cycle lasts at most 16 frames, 15 of music and one silent, so 200 frames hold about twelve
    // starts; asking for 10 leaves some room.
    EXPECT_GE(starts, 10);
    EXPECT_EQ(SongManager::titleOf(*beep("Song Neon Run", 0.01f)), "Neon Run");
    EXPECT_EQ(SongManager::titleOf(*beep("Two", 0.01f)), "Two");
}

TEST_F(Music, OutsideALevelNoBannerPlaysAndTheSameSongMayComeTwice) {
    SongManager& songs = buildSongs(false);
    int repeats = 0;
    std::string last;
    float lastTime = 1e9f;
    for (int f = 0; f < 600; ++f) {
        frames(1);
        // Checked in every frame, so a banner that showed only briefly would be caught too.
        EXPECT_FALSE(songs.songchoose->currentState().is("SongChoose"));
        AudioSource& source = *songs.source;
        if (source.isPlaying() && source.time() < lastTime) {
            // Compares each new song with the one before it. 600 frames give about 37 starts, and
            // with two songs picked independently roughly half of them repeat; a rule against
            // repeats would leave the count at 0.
            if (source.clip()->name() == last) ++repeats;
            last = source.clip()->name();
        }
        lastTime = source.isPlaying() ? source.time() : 1e9f;
    }
    EXPECT_GT(repeats, 0) << "picks are independent";
}

TEST_F(Music, TheGameBankHasTheSongsAndTheAbilitySounds) {
    EXPECT_EQ(gameSongs().size(), 3u);
    // A failed EXPECT lets the loop go on, so one run reports each name that has no clip.
    for (const char* name : {"Crash", "Dash", "Shield", "Stim", "UiClick", "LevelComplete"})
        EXPECT_NE(gameClip(name), nullptr) << name;
}

}  // namespace
}  // namespace vl::game
