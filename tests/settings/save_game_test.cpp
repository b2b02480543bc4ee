// The settings file "data.json": fresh values, the round trip, members that are missing or
// wrong, and a damaged file kept aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "engine/base/log.h"
#include "engine/storage/files.h"
#include "settings/save_game.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace vl::game {
namespace {

// Points SaveGame at a temporary folder of the test's own, where tests plant a data.json with
// write(), run Load or Save, and check the bytes left behind with read(). GoogleTest builds a new
// fixture for each test, so each one starts without a settings file. The data folder override and
// the noted screen size are not part of the fixture object and would carry over into later tests,
// which is why TearDown sets both again.
class SaveGameFile : public ::testing::Test {
  protected:
    // 1080 by 2340 differs from the size set in TearDown, so a NativeWidth of 1080 in a test can
    // be traced to this call or to a file saved after it.
    void SetUp() override {
        storage::setDataFolderOverride(folder_.path());
        SaveGame::noteScreenSize(1080, 2340);
    }
    // Runs before the member folder_ is destroyed, so the override does not outlast the object
    // that owns the path.
    void TearDown() override {
        storage::setDataFolderOverride({});
        SaveGame::noteScreenSize(1280, 720);
    }
    std::filesystem::path file() const { return folder_ / "data.json"; }
    // The stream is a temporary that is flushed and closed at the end of the statement, so a Load
    // on the next line finds the whole text.
    void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
    // Gives an empty string when the file cannot be opened, so a match with non-empty text also
    // proves that the file exists.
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
    // 0.25 is exact in binary, so the JSON text compared below has no rounding tail.
    g.Transparency = 0.25f;
    ASSERT_TRUE(SaveGame::Save().ok);
    EXPECT_EQ(read(file()),
              R"({"ResolutionSetting":"Low","QualitySetting":"High","ImageEffects":"Yes",)"
              R"("Transparency":0.25,"NativeWidth":1080,"NativeHeight":2340})");

    // A later run on a lowered resolution still finds the native size of the first run.
    SaveGame::noteScreenSize(360, 780);
    // Changes the value in memory only. Without this the 0.25 expected below would still be there
    // even if Load read nothing.
    g.Transparency = 0.9f;
    SaveGame::Load();
    const SaveGame& again = SaveGame::Instance();
    EXPECT_EQ(again.ResolutionSetting, "Low");
    EXPECT_EQ(again.ImageEffects, "Yes");
    EXPECT_EQ(again.Transparency, 0.25f);
    // The file's 1080 wins over the 360 noted just before the load.
    EXPECT_EQ(again.NativeWidth, 1080);
    EXPECT_EQ(again.NativeHeight, 2340);
}

TEST_F(SaveGameFile, ADamagedFileIsKeptAsideAndFreshSettingsAreUsed) {
    // The first text lacks its closing brace and does not parse; the second is valid JSON but an
    // array, not an object. Both must end the same way.
    for (const char* bad : {"{\"Transparency\": 0.3", "[1, 2, 3]"}) {
        log::Capture log;
        write(bad);
        SaveGame::Load();
        EXPECT_EQ(SaveGame::Instance().Transparency, 1.0f) << bad;
        // The bad file has left its name, so the next pass plants a new one instead of overwriting
        // the evidence.
        EXPECT_FALSE(storage::pathExists(file()));
        EXPECT_TRUE(log.contains("using fresh settings")) << log.text();
    }
    // The first copy takes the plain name. The second finds that name in use and gets the suffix
    // -2.
    EXPECT_EQ(read(folder_ / "data.json.corrupt"), "{\"Transparency\": 0.3");
    EXPECT_EQ(read(folder_ / "data.json.corrupt-2"), "[1, 2, 3]") << "an older copy is not lost";

    SaveGame::Instance().Transparency = 0.5f;
    ASSERT_TRUE(SaveGame::Save().ok);
    SaveGame::Load();
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.5f);
}

TEST_F(SaveGameFile, AnUnreadableFileIsKeptAsideToo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    // The text itself is valid, so the missing permission is the one reason for the load to fail.
    write("{\"Transparency\": 0.3}");
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    log::Capture log;
    SaveGame::Load();
    EXPECT_TRUE(log.contains("could not be read")) << log.text();
    ASSERT_TRUE(SaveGame::Save().ok);
    // The file kept aside still has no permission bits, so the owner's read right must come back
    // before read() can see the content. This call throws if the copy does not exist, which fails
    // the test as well.
    std::filesystem::permissions(folder_ / "data.json.corrupt", std::filesystem::perms::owner_read);
    EXPECT_EQ(read(folder_ / "data.json.corrupt"), "{\"Transparency\": 0.3}");
}

// One JSON text and what fromJson must make of it: transparency, resolution and width are the
// expected results, and warns tells whether a message starting with the file's name is due.
struct MemberCase {
    const char* name;
    const char* json;
    float transparency;
    const char* resolution;
    int width;
    bool warns;
    // GoogleTest finds this through argument-dependent lookup and prints the case name in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }
};

// Not built on SaveGameFile: fromJson is handed parsed JSON, so no data folder is needed, but the
// test has to set and restore the screen size itself.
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
    // Reached even after a failed check, because EXPECT macros do not leave the test. An ASSERT
    // above would return early and pass 1080 by 2340 on to later tests.
    SaveGame::noteScreenSize(1280, 720);
}

// A transparency of -1 becomes 0.0 and not the fresh 1.0, so a number out of range moves to the
// nearer end; for 4 that end and the fresh value are both 1.0. A width of 99999999999 does not fit
// a 32-bit int, whose maximum is 2147483647, and falls back to 1080. An unknown member is passed
// over without a warning.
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
    // There is no Load between the folder change and this line: Instance() itself has to notice
    // the new folder. That folder is empty, hence the fresh 1.0.
    EXPECT_EQ(SaveGame::Instance().Transparency, 1.0f) << "another session, another file";
    storage::setDataFolderOverride(folder_.path());
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.2f);
}

// data.json replaced by a FIFO hung start-up; a link to /dev/zero or a huge file filled
// memory. Each is refused unread: fresh settings, one message naming the file, the thing kept
// aside as it is, and the next save writes a new data.json beside it.
struct RefusedCase {
    const char* name;
    // plant puts the unusual thing at the path of data.json before the first load; intact later
    // checks that the same thing, unchanged, sits at the path kept aside.
    std::function<void(const std::filesystem::path& file)> plant;
    std::function<bool(const std::filesystem::path& aside)> intact;
    const char* reason;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// SaveGameFile already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RefusedSettings : public SaveGameFile, public ::testing::WithParamInterface<RefusedCase> {};

// Valid settings of 21 characters followed by padding, so the size is the sole ground for refusal.
// If the file were read after all, Transparency would be 0.5 and not 1.0.
const std::string kHugeSettings =
    R"({"Transparency": 0.5})" + std::string(FileManager::kMaxFileBytes, ' ');

TEST_P(RefusedSettings, FreshSettingsAndTheFileKeptAsideUntouched) {
    GetParam().plant(file());
    log::Capture log;
    SaveGame::Load();
    EXPECT_EQ(SaveGame::Instance().Transparency, 1.0f);
    EXPECT_TRUE(log.contains(file().string())) << log.text();
    EXPECT_TRUE(log.contains(GetParam().reason)) << log.text();
    EXPECT_TRUE(log.contains("using fresh settings")) << log.text();
    SaveGame::Load();  // the menu starting again
    // The first and last positions of the word are equal when it occurs at most once. The capture
    // spans both loads, so a second report would show up here.
    EXPECT_EQ(log.text().find("error: "), log.text().rfind("error: "))
        << "said once: " << log.text();
    const std::filesystem::path aside = folder_ / "data.json.corrupt";
    EXPECT_TRUE(GetParam().intact(aside));

    SaveGame::Instance().Transparency = 0.4f;
    ASSERT_TRUE(SaveGame::Save().ok);
    // Checked again after the save, to prove that the new data.json was written beside the old
    // thing and not through it.
    EXPECT_TRUE(GetParam().intact(aside));
    SaveGame::Load();
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.4f);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSettings,
    ::testing::Values(
        RefusedCase{
            "Fifo", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
            [](const std::filesystem::path& a) { return std::filesystem::is_fifo(a); }, "FIFO"},
        RefusedCase{
            "LinkToDevZero",
            [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); },
            [](const std::filesystem::path& a) {
                // Reads the text of the link without following it, so the endless device is not
                // opened.
                return std::filesystem::read_symlink(a) == "/dev/zero";
            },
            "character device"},
        RefusedCase{"Huge",
                    [](const std::filesystem::path& f) { std::ofstream(f) << kHugeSettings; },
                    [](const std::filesystem::path& a) {
                        std::ifstream in(a);
                        std::stringstream s;
                        s << in.rdbuf();
                        return s.str() == kHugeSettings;
                    },
                    "more than the 65536 allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The save path, which the options screen will use on every change: a save replaces the file
// whole or not at all, and what a later load sees is the last save that succeeded.
TEST_F(SaveGameFile, AFailedSaveKeepsTheLastGoodFileForTheNextLoad) {
    SaveGame::Load();
    SaveGame::Instance().Transparency = 0.25f;
    ASSERT_TRUE(SaveGame::Save().ok);
    const std::string good = read(file());

    // Every write fails now (the file-size limit at 0 bytes), as on a full disk; also for root.
    SaveGame::Instance().Transparency = 0.75f;
    log::Capture log;
    log::setSink([](log::Level, std::string_view) {});  // nothing may write a file meanwhile
    // Declared outside the block so that the checks can use it once the size limit has gone out of
    // scope.
    storage::WriteResult result;
    {
        vl::test::FileSizeLimit limit(0);
        ASSERT_TRUE(limit.ok());
        result = SaveGame::Save();
    }
    log::setSink(nullptr);

    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(file().string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("the old file is unchanged"), std::string::npos) << result.error;
    EXPECT_EQ(read(file()), good);
    // A name containing .tmp- would be a half-written file left by the failed save.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.75f) << "the change stays in memory";

    // Loading drops the unsaved 0.75 and returns to the 0.25 of the last good save.
    SaveGame::Load();
    EXPECT_EQ(SaveGame::Instance().Transparency, 0.25f);
}

TEST_F(SaveGameFile, AReadOnlyDataFolderRefusesTheSaveAndKeepsTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    SaveGame::Load();
    ASSERT_TRUE(SaveGame::Save().ok);
    const std::string good = read(file());
    // Without the write bit no name can be created or replaced in the folder, while data.json can
    // still be opened and read.
    std::filesystem::permissions(
        folder_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SaveGame::Instance().ImageEffects = "Yes";
    log::Capture log;
    const storage::WriteResult result = SaveGame::Save();
    // Restored before any check, so the folder can be cleaned up whatever the checks find.
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
    EXPECT_EQ(read(file()), good);
    SaveGame::Load();
    EXPECT_EQ(SaveGame::Instance().ImageEffects, "No");
}

}  // namespace
}  // namespace vl::game
