// The sound bank: every sound the game plays exists under its name, is a sane signal of a
// plausible length, loops join without a click, and the same seed makes the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/synth/signal.h"
#include "engine/audio/synth/sound_bank.h"
#include "engine/base/log.h"

namespace vl {
namespace {

// The names the game's scenes and components ask for.
const char* const kGameSounds[] = {
    "Footstep1",
    "Footstep2",
    "Footstep3",
    "Footstep4",
    "Punch1",
    "Punch2",
    "Punch3",
    "Kick1",
    "Kick2",
    "Impact",
    "Hurt1",
    "Hurt2",
    "RobotBlast",
    "Gunshot",
    "BulletWhiz",
    "BulletHitPlayer",
    "BulletHitWall",
    "ShieldHit",
    "RobotHit1",
    "RobotHit2",
    "RobotHit3",
    "RobotDeath",
    "RobotStrike",
    "RobotStep1",
    "RobotStep2",
    "RobotWindUp",
    "RobotReload",
    "RobotWarn",
    "Dash",
    "Stim",
    "Shield",
    "Crash",
    "Pickup",
    "UiClick",
    "UiHover",
    "LevelComplete",
    "LevelFailed",
    "Jump",
    "Slide",
    "Wallrun",
    "Zipline",
    "Wind",
    "Neon Run",
    "Steel Pulse",
    "Night Circuit",
};

// The fixture's tests read one bank made with default settings. It is built once because synthesis
// is slow, and it is handed out only as const, so no test can change what a later one reads. A
// test that needs other settings, or a second build to compare, makes a bank of its own.
class SoundBankTest : public ::testing::Test {
  protected:
    // Runs before the suite's first test. bank() dereferences the pointer unchecked, so it may be
    // called only between this and TearDownTestSuite.
    static void SetUpTestSuite() { bank_ = new SoundBank(); }
    static void TearDownTestSuite() {
        delete bank_;
        bank_ = nullptr;
    }
    static const SoundBank& bank() { return *bank_; }

  private:
    static SoundBank* bank_;
};
SoundBank* SoundBankTest::bank_ = nullptr;

TEST_F(SoundBankTest, HasEveryGameSoundUnderItsName) {
    ASSERT_EQ(bank().clips().size(), SoundBank::catalogue().size());
    std::set<std::string> names;
    // A set drops repeats, so a name listed twice leaves it smaller than the catalogue and fails
    // the size check below.
    for (const SoundInfo& info : SoundBank::catalogue()) names.emplace(info.name);
    EXPECT_EQ(names.size(), SoundBank::catalogue().size()) << "a name is listed twice";
    for (const char* name : kGameSounds) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.count(name));
        // The catalogue and the bank are checked apart: a name could be listed and still have no
        // clip behind it.
        const AudioClipPtr clip = bank().clip(name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name(), name);
    }
    // Clips keep the catalogue's order. A clip's index therefore names the same sound in two
    // banks, which the seed and rate tests below rely on when they pair clips by position.
    for (std::size_t i = 0; i < bank().clips().size(); ++i)
        EXPECT_EQ(bank().clips()[i]->name(), SoundBank::catalogue()[i].name);
}

TEST_F(SoundBankTest, EveryClipIsAFiniteAudibleSignalWithinFullScale) {
    for (const SoundInfo& info : SoundBank::catalogue()) {
        SCOPED_TRACE(std::string(info.name));
        const AudioClipPtr clip = bank().clip(info.name);
        ASSERT_NE(clip, nullptr);
        ASSERT_GT(clip->frameCount(), 0);
        const auto samples = clip->samples();
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) {
            return std::isfinite(s) && s >= -1.0f && s <= 1.0f;
        }));
        // A clip of zeros passes the range check above. The peak limit catches silence, and the
        // RMS limit catches a clip that is one lone spike in near silence.
        EXPECT_GT(synth::peak(samples), 0.25f);
        EXPECT_GT(synth::rms(samples), 0.02f);
    }
}

TEST_F(SoundBankTest, LengthsRatesAndChannelsFitTheKind) {
    for (const SoundInfo& info : SoundBank::catalogue()) {
        SCOPED_TRACE(std::string(info.name));
        const AudioClipPtr clip = bank().clip(info.name);
        ASSERT_NE(clip, nullptr);
        // The kind fixes the format: effects and loops are mono at the effect rate, music is
        // stereo at the music rate. The bounds follow the defaults, so changing a default rate
        // means changing them here.
        switch (info.kind) {
            case SoundKind::Effect:
                EXPECT_GE(clip->length(), 0.03);
                EXPECT_LT(clip->length(), 3.0);
                EXPECT_EQ(clip->channels(), 1);
                EXPECT_EQ(clip->sampleRate(), 48000);
                break;
            case SoundKind::Loop:
                EXPECT_GE(clip->length(), 1.0);
                EXPECT_LE(clip->length(), 8.0);
                EXPECT_EQ(clip->channels(), 1);
                EXPECT_EQ(clip->sampleRate(), 48000);
                break;
            case SoundKind::Music:
                EXPECT_GE(clip->length(), 30.0);
                EXPECT_LE(clip->length(), 60.0);
                EXPECT_EQ(clip->channels(), 2);
                EXPECT_EQ(clip->sampleRate(), 32000);
                break;
        }
    }
}

TEST_F(SoundBankTest, EffectsEndInSilence) {
    // A one-shot that stops mid-wave clicks when it ends.
    for (const SoundInfo& info : SoundBank::catalogue()) {
        if (info.kind != SoundKind::Effect) continue;
        SCOPED_TRACE(std::string(info.name));
        const auto s = bank().clip(info.name)->samples();
        // Only the final sample is looked at; 1e-3 is 60 dB below full scale.
        EXPECT_LT(std::fabs(s.back()), 1e-3f);
    }
}

TEST_F(SoundBankTest, LoopsAndSongsJoinEndToStartWithoutAClick) {
    for (const SoundInfo& info : SoundBank::catalogue()) {
        if (info.kind == SoundKind::Effect) continue;
        SCOPED_TRACE(std::string(info.name));
        const AudioClipPtr clip = bank().clip(info.name);
        const auto s = clip->samples();
        const int channels = clip->channels();
        const synth::LoopSeam seam = synth::loopSeam(s, channels);
        // The join is an ordinary step of the signal: no larger than 99 % of the steps inside.
        for (int ch = 0; ch < channels; ++ch) {
            std::vector<float> steps;
            const std::size_t n = s.size() / channels;
            steps.reserve(n);
            // Samples are interleaved, so neighbours in one channel lie `channels` apart. n frames
            // give n - 1 inner steps; the join is left out and measured as wrap.
            for (std::size_t i = 0; i + 1 < n; ++i)
                steps.push_back(std::fabs(s[(i + 1) * channels + ch] - s[i * channels + ch]));
            // nth_element puts the right value at that one index without sorting the rest. With
            // 48000 frames there are 47999 steps and the index is 47519, so 479 steps may be
            // larger than p99.
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
            const float p99 = steps[steps.size() * 99 / 100];
            const float wrap = std::fabs(s[ch] - s[(n - 1) * channels + ch]);
            EXPECT_LE(wrap, p99) << "channel " << ch;
        }
        // A join can have a small step and still click if the slope breaks there, so the curve at
        // the join is held to the largest one inside the clip.
        EXPECT_LE(seam.wrapCurve, seam.maxCurve);
    }
}

TEST_F(SoundBankTest, UnknownNamesGiveNullAndOneWarning) {
    log::Capture capture;
    EXPECT_EQ(bank().clip("NoSuchSound"), nullptr);
    // Asked a second time on purpose: the answer is null again, but the count below must stay at
    // one.
    EXPECT_EQ(bank().clip("NoSuchSound"), nullptr);
    EXPECT_EQ(bank().clip("footstep1"), nullptr);  // names are case-sensitive
    EXPECT_EQ(bank().clip(""), nullptr);
    const std::string& text = capture.text();
    // The needles include the quotes, so the empty name can be counted too: it shows up as two
    // quotes side by side.
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("'NoSuchSound'"), 1);
    EXPECT_EQ(count("'footstep1'"), 1);
    EXPECT_EQ(count("''"), 1);
}

TEST_F(SoundBankTest, ReportsItsBuildAndMemory) {
    EXPECT_GT(bank().buildSeconds(), 0.0);
    std::size_t bytes = 0;
    for (const AudioClipPtr& c : bank().clips()) bytes += c->samples().size() * sizeof(float);
    // sampleBytes covers sample data alone, not names or other bookkeeping.
    EXPECT_EQ(bank().sampleBytes(), bytes);
    EXPECT_LT(bytes, 48u << 20);
}

TEST_F(SoundBankTest, SameSeedSameSamplesOtherSeedOtherNoise) {
    const SoundBank again;
    for (std::size_t i = 0; i < again.clips().size(); ++i) {
        SCOPED_TRACE(again.clips()[i]->name());
        const auto a = bank().clips()[i]->samples();
        const auto b = again.clips()[i]->samples();
        // The form with both end iterators also fails when the lengths differ.
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }
    SoundBankSettings other;
    other.seed = 12345;
    const SoundBank reseeded(other);
    // Only these four are required to change with the seed; nothing is claimed here about the
    // other clips.
    for (const char* name : {"Footstep1", "Slide", "Wind", "Neon Run"}) {
        SCOPED_TRACE(name);
        const auto a = bank().clip(name)->samples();
        const auto b = reseeded.clip(name)->samples();
        EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }
}

TEST(SoundBankRates, OtherRatesKeepTheLengthsAndBadRatesFallBack) {
    SoundBankSettings settings;
    settings.effectRate = 22050;
    settings.musicRate = 0;
    log::Capture capture;
    const SoundBank bank(settings);
    EXPECT_TRUE(capture.contains("music rate 0 Hz"));
    // settings() reports the rate in use after the fallback, not the 0 that was asked for.
    EXPECT_EQ(bank.settings().musicRate, 32000);
    const SoundBank reference;
    for (std::size_t i = 0; i < bank.clips().size(); ++i) {
        SCOPED_TRACE(bank.clips()[i]->name());
        const AudioClip& clip = *bank.clips()[i];
        // Stereo stands for music here, as the test of kinds above holds music to two channels and
        // the rest to one.
        EXPECT_EQ(clip.sampleRate(), clip.isStereo() ? 32000 : 22050);
        // Lengths are whole frames, so another rate can shift them slightly. One frame at 22050
        // Hz, about 45 microseconds, is allowed, plus a little for rounding in the division.
        EXPECT_NEAR(clip.length(), reference.clips()[i]->length(), 1.0 / 22050 + 1e-9);
        const auto s = clip.samples();
        // A NaN fails this too, since comparing it with 1 is false.
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float x) { return std::fabs(x) <= 1.0f; }));
    }
}

}  // namespace
}  // namespace vl
