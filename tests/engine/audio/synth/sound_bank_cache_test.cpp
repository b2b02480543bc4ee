// The sound bank's cache: what is read back is exactly what was built; a file that is damaged,
// cut, padded, made by other recipes or settings, too large, or not a plain file is never
// used; and the loader builds, writes, reads and replaces it as a start would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/synth/sound_bank.h"
#include "engine/audio/synth/sound_bank_cache.h"
#include "engine/audio/synth/sound_bank_loader.h"
#include "engine/base/log.h"
#include "tests/support/raw_file.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// One bank for the whole program: building it is the slow part.
const SoundBank& reference() {
    static const SoundBank bank;
    return bank;
}

void expectSameClips(const SoundBank& a, const SoundBank& b) {
    ASSERT_EQ(a.clips().size(), b.clips().size());
    for (std::size_t i = 0; i < a.clips().size(); ++i) {
        const AudioClip& x = *a.clips()[i];
        const AudioClip& y = *b.clips()[i];
        SCOPED_TRACE(x.name());
        EXPECT_EQ(x.name(), y.name());
        EXPECT_EQ(x.sampleRate(), y.sampleRate());
        EXPECT_EQ(x.channels(), y.channels());
        ASSERT_EQ(x.samples().size(), y.samples().size());
        EXPECT_EQ(
            std::memcmp(x.samples().data(), y.samples().data(), x.samples().size() * sizeof(float)),
            0);
    }
}

class SoundBankCacheTest : public ::testing::Test {
  protected:
    fs::path file() const { return soundBankCacheFile(folder_.path()); }
    std::string writtenBytes() {
        EXPECT_TRUE(writeSoundBankCache(file(), reference()).ok);
        return test::readRaw(file());
    }
    test::TempFolder folder_{"sound-cache"};
};

TEST_F(SoundBankCacheTest, ReadsBackExactlyWhatWasBuilt) {
    ASSERT_TRUE(writeSoundBankCache(file(), reference()).ok);
    // The header and checksum, each clip's entry in the list, the samples.
    std::size_t expected = 52 + reference().sampleBytes();
    for (const SoundInfo& info : SoundBank::catalogue()) expected += 20 + info.name.size();
    EXPECT_EQ(fs::file_size(file()), expected);
    SoundCacheRead read = readSoundBankCache(file(), reference().settings());
    ASSERT_TRUE(read.bank) << read.problem;
    EXPECT_TRUE(read.problem.empty());
    expectSameClips(*read.bank, reference());
    EXPECT_NE(read.bank->clip("Neon Run"), nullptr);

    const SoundCacheRead none = readSoundBankCache(folder_.path() / "absent.bank", {});
    EXPECT_FALSE(none.bank);
    EXPECT_TRUE(none.missing);
    EXPECT_TRUE(none.problem.empty());
}

struct BadCache {
    const char* name;
    // Spoils the cache at path (written from the reference bank; its bytes given).
    std::function<void(const fs::path& path, std::string bytes)> spoil;
    const char* reason;  // part of the message
    SoundBankSettings settings = {};
    friend void PrintTo(const BadCache& c, std::ostream* os) { *os << c.name; }
};

// Offsets in the header (see sound_bank_cache.h).
constexpr std::size_t kVersionAt = 16;
constexpr std::size_t kFirstNameAt = 48;

const BadCache kBadCaches[] = {
    {"CutShort",
     [](const fs::path& p, std::string b) { test::writeRaw(p, b.substr(0, b.size() - 1)); },
     "needs"},
    {"Padded", [](const fs::path& p, std::string b) { test::writeRaw(p, b + "x"); }, "needs"},
    {"OneSampleChanged",
     [](const fs::path& p, std::string b) {
         b[b.size() / 2] ^= 0x10;
         test::writeRaw(p, b);
     },
     "checksum"},
    {"OtherRecipes",
     [](const fs::path& p, std::string b) {
         b[kVersionAt] ^= 1;
         test::writeRaw(p, b);
     },
     "other sound recipes"},
    {"ClipRenamed",
     [](const fs::path& p, std::string b) {
         b[kFirstNameAt] = 'X';
         test::writeRaw(p, b);
     },
     "is not the 'Footstep1'"},
    {"NotACache", [](const fs::path& p, std::string) { test::writeRaw(p, "{\"levels\": []}"); },
     "not a sound bank cache"},
    {"Empty", [](const fs::path& p, std::string) { test::writeRaw(p, ""); },
     "not a sound bank cache"},
    {"AFolder",
     [](const fs::path& p, std::string) {
         fs::remove(p);
         fs::create_directory(p);
     },
     "it is a folder"},
    {"AFifo",
     [](const fs::path& p, std::string) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
     },
     "not a regular file"},
    {"Huge",
     [](const fs::path& p, std::string) {
         // Sparse: 300 MB that take no room, refused before anything is read.
         fs::resize_file(p, 300ull << 20);
     },
     "allowed"},
    {"OtherSeed", [](const fs::path& p, std::string b) { test::writeRaw(p, b); }, "another seed",
     SoundBankSettings{12345}},
    {"OtherMusicRate", [](const fs::path& p, std::string b) { test::writeRaw(p, b); },
     "other sample rates", SoundBankSettings{Random::kDefaultSeed, 48000, 24000}},
};

class BadCacheFiles : public SoundBankCacheTest, public ::testing::WithParamInterface<BadCache> {};

TEST_P(BadCacheFiles, AreNotUsed) {
    const BadCache& c = GetParam();
    c.spoil(file(), writtenBytes());
    const SoundCacheRead read = readSoundBankCache(file(), c.settings);
    EXPECT_FALSE(read.bank);
    EXPECT_FALSE(read.missing);
    EXPECT_NE(read.problem.find(file().string()), std::string::npos) << read.problem;
    EXPECT_NE(read.problem.find(c.reason), std::string::npos) << read.problem;
    const std::string name = c.name;
    EXPECT_EQ(read.stale, name == "OtherRecipes" || name == "OtherSeed" || name == "OtherMusicRate");
}

INSTANTIATE_TEST_SUITE_P(Cache, BadCacheFiles, ::testing::ValuesIn(kBadCaches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundBankCacheTest, LoaderBuildsWritesReadsAndReplacesTheCache) {
    {
        SoundBankLoader first({}, file());
        EXPECT_EQ(first.source(), SoundBankLoader::Source::Built);
        expectSameClips(first.get(), reference());
    }  // the cache is written by the time the loader is gone
    ASSERT_TRUE(fs::is_regular_file(file()));
    {
        SoundBankLoader second({}, file());
        EXPECT_EQ(second.source(), SoundBankLoader::Source::Cache);
        expectSameClips(second.get(), reference());
    }
    // A damaged cache is built again, said, and replaced by a good one.
    std::string bytes = test::readRaw(file());
    bytes[bytes.size() - 3] ^= 0x55;
    test::writeRaw(file(), bytes);
    {
        log::Capture capture;
        SoundBankLoader third({}, file());
        EXPECT_EQ(third.source(), SoundBankLoader::Source::Built);
        expectSameClips(third.get(), reference());
        EXPECT_TRUE(capture.contains("checksum does not match"));
    }
    EXPECT_TRUE(readSoundBankCache(file(), {}).bank) << "the damaged file was replaced";
}

TEST_F(SoundBankCacheTest, ACacheThatCannotBeWrittenStillGivesTheBank) {
    test::writeRaw(folder_.path() / "plain", "a file where the cache folder would be");
    const fs::path blocked = folder_.path() / "plain" / "sounds.bank";
    EXPECT_FALSE(writeSoundBankCache(blocked, reference()).ok);
    log::Capture capture;
    SoundBankLoader loader({}, blocked);
    expectSameClips(loader.get(), reference());
}

TEST(SoundBankThreads, OneThreadOrManyMakeTheSameSamples) {
    const SoundBank one({}, 1);
    expectSameClips(one, reference());
}

}  // namespace
}  // namespace vl
