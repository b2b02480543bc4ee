// The settings file "data.json": fresh values, the round trip, members that are missing or
// wrong, and a damaged file kept aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/base/log.h"
#include "engine/storage/files.h"
#include "settings/save_game.h"
#include "tests/support/temp_folder.h"

namespace vl::game {
namespace {

class SaveGameFile : public ::testing::Test {
  protected:
    void SetUp() override {
        storage::setDataFolderOverride(folder_.path());
        SaveGame::noteScreenSize(1080, 2340);
    }
    void TearDown() override {
        storage::setDataFolderOverride({});
        SaveGame::noteScreenSize(1280, 720);
    }
    std::filesystem::path file() const { return folder_ / "data.json"; }
    void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
    std::string read(const std::filesystem::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    vl::test::TempFolder folder_{"settings"};
};

TEST_F(SaveGameFile, FirstRunUsesFreshValuesWithTheScreenSize) {
    SaveGame::Load();
    const SaveGame& g = SaveGame::Instance();
    EXPECT_EQ(g.ResolutionSetting, "Med");
    EXPECT_EQ(g.QualitySetting, "High");
    EXPECT_EQ(g.ImageEffects, "No");
    EXPECT_EQ(g.Transparency, 1.0f);
    EXPECT_EQ(g.NativeWidth, 1080);
    EXPECT_EQ(g.NativeHeight, 2340);
    EXPECT_FALSE(storage::pathExists(file())) << "nothing is written until a setting changes";
}

TEST_F(SaveGameFile, SavesCompactJsonInFieldOrderAndReadsItBack) {
    SaveGame::Load();
    SaveGame& g = SaveGame::Instance();
    g.ResolutionSetting = "Low";
    g.ImageEffects = "Yes";
    g.Transparency = 0.25f;
    ASSERT_TRUE(SaveGame::Save().ok);
    EXPECT_EQ(read(file()),
              R"({"ResolutionSetting":"Low","QualitySetting":"High","ImageEffects":"Yes",)"
              R"("Transparency":0.25,"NativeWidth":1080,"NativeHeight":2340})");

    // A later run on a lowered resolution still finds the native size of the first run.
    SaveGame::noteScreenSize(360, 780);
    g.Transparency = 0.9f;
    SaveGame::Load();
    const SaveGame& again = SaveGame::Instance();
    EXPECT_EQ(again.ResolutionSetting, "Low");
    EXPECT_EQ(again.ImageEffects, "Yes");
    EXPECT_EQ(again.Transparency, 0.25f);
    EXPECT_EQ(again.NativeWidth, 1080);
    EXPECT_EQ(again.NativeHeight, 2340);
}

TEST_F(SaveGameFile, ADamagedFileIsKeptAsideAndFreshSettingsAreUsed) {
    for (const char* bad : {"{\"Transparency\": 0.3", "[1, 2, 3]"}) {
        log::Capture log;
        write(bad);
        SaveGame::Load();
        EXPECT_EQ(SaveGame::Instance().Transparency, 1.0f) << bad;
        EXPECT_FALSE(storage::pathExists(file()));
        EXPECT_TRUE(log.contains("using fresh settings")) << log.text();
    }
    EXPECT_EQ(read(folder_ / "data.json.corrupt"), "{\"Transparency\": 0.3");
    EXPECT_EQ(read(folder_ / "data.json.corrupt-2"), "[1, 2, 3]") << "an older copy is not lost";

    SaveGame::Instance().Transparency = 0.5f;
    ASSERT_TRUE(SaveGame::Save().ok);
    SaveGame::Load();
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.5f);
}

TEST_F(SaveGameFile, AnUnreadableFileIsKeptAsideToo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write("{\"Transparency\": 0.3}");
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    log::Capture log;
    SaveGame::Load();
    EXPECT_TRUE(log.contains("could not be read")) << log.text();
    ASSERT_TRUE(SaveGame::Save().ok);
    std::filesystem::permissions(folder_ / "data.json.corrupt", std::filesystem::perms::owner_read);
    EXPECT_EQ(read(folder_ / "data.json.corrupt"), "{\"Transparency\": 0.3}");
}

struct MemberCase {
    const char* name;
    const char* json;
    float transparency;
    const char* resolution;
    int width;
    bool warns;
    friend void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }
};

class SaveGameMembers : public ::testing::TestWithParam<MemberCase> {};

TEST_P(SaveGameMembers, MissingOrUnusableMembersKeepTheirFreshValues) {
    const MemberCase& c = GetParam();
    SaveGame::noteScreenSize(1080, 2340);
    log::Capture log;
    const SaveGame g = SaveGame::fromJson(nlohmann::json::parse(c.json), "data.json");
    EXPECT_FLOAT_EQ(g.Transparency, c.transparency);
    EXPECT_EQ(g.ResolutionSetting, c.resolution);
    EXPECT_EQ(g.NativeWidth, c.width);
    EXPECT_EQ(log.contains("data.json: "), c.warns) << log.text();
    SaveGame::noteScreenSize(1280, 720);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SaveGameMembers,
    ::testing::Values(
        MemberCase{"Empty", "{}", 1.0f, "Med", 1080, false},
        MemberCase{"Some", R"({"ResolutionSetting": "High", "NativeWidth": 720})", 1.0f, "High",
                   720, false},
        MemberCase{"UnknownMemberIgnored", R"({"Volume": 3})", 1.0f, "Med", 1080, false},
        MemberCase{"TextAsNumber", R"({"ResolutionSetting": 2})", 1.0f, "Med", 1080, true},
        MemberCase{"TransparencyAsText", R"({"Transparency": "0.5"})", 1.0f, "Med", 1080, true},
        MemberCase{"TransparencyTooHigh", R"({"Transparency": 4})", 1.0f, "Med", 1080, true},
        MemberCase{"TransparencyBelowZero", R"({"Transparency": -1})", 0.0f, "Med", 1080, true},
        MemberCase{"WidthNotWhole", R"({"NativeWidth": 10.5})", 1.0f, "Med", 1080, true},
        MemberCase{"WidthZero", R"({"NativeWidth": 0})", 1.0f, "Med", 1080, true},
        MemberCase{"WidthHuge", R"({"NativeWidth": 99999999999})", 1.0f, "Med", 1080, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveGameFile, ANewDataFolderReadsItsOwnFile) {
    SaveGame::Instance().Transparency = 0.2f;
    ASSERT_TRUE(SaveGame::Save().ok);
    const std::filesystem::path other = folder_ / "other";
    std::filesystem::create_directories(other);
    storage::setDataFolderOverride(other);
    EXPECT_EQ(SaveGame::Instance().Transparency, 1.0f) << "another session, another file";
    storage::setDataFolderOverride(folder_.path());
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.2f);
}

}  // namespace
}  // namespace vl::game
