// The level file format: the official levels read cleanly, and broken files are refused with
// messages that name the file and the member.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/runtime/asset_paths.h"
#include "engine/runtime/runner.h"
#include "level/level_builder.h"
#include "level/level_data.h"
#include "tests/support/temp_folder.h"

namespace vl::game {
namespace {

// Returns the first volume of the kind in file order, or null when there is none. The pointer
// leads into level.volumes, so the level must outlive it and stay unchanged while it is used.
const LevelVolume* volumeOfKind(const LevelData& level, const std::string& kind) {
    for (const LevelVolume& v : level.volumes)
        if (v.kind == kind) return &v;
    return nullptr;
}

// Reads the shipped level files, so editing, adding or reordering levels can break it. Some levels
// are taken by their index in the list and others by file name; moving an entry matters for the
// first group even when its content stays the same.
TEST(OfficialLevels, ReadCleanlyInTheirOrder) {
    const auto folder = assetFolder() / "levels";
    OfficialLevelList list = loadOfficialLevelList(folder);
    // The message after << is evaluated only when the check fails, so front() is not called on the
    // empty error list of a good result. The same pattern recurs throughout these tests and relies
    // on a failed result holding at least one error.
    ASSERT_TRUE(list.ok()) << list.errors.front();
    // Stops the test here if the count is off, so that the fixed indices below, up to 7, stay
    // inside the list. A new official level means changing this number.
    ASSERT_EQ(list.files.size(), 12u);

    LevelDataResult tutorial = loadLevelFile(list.files[0]);
    ASSERT_TRUE(tutorial.ok()) << tutorial.errors.front();
    EXPECT_EQ(tutorial.level.name, "Tutorial") << "ChosenLevel 0 is the tutorial";
    EXPECT_TRUE(tutorial.level.rules.RunLevel);
    EXPECT_NE(volumeOfKind(tutorial.level, "finish"), nullptr);
    EXPECT_NE(volumeOfKind(tutorial.level, "hint"), nullptr);

    LevelDataResult momentum = loadLevelFile(list.files[1]);
    ASSERT_TRUE(momentum.ok()) << momentum.errors.front();
    EXPECT_EQ(momentum.level.name, "Momentum");
    const LevelVolume* boost = volumeOfKind(momentum.level, "Jumpboost");
    ASSERT_NE(boost, nullptr);
    // A missing field reads as 0.0, so a single comparison demands that the boost is both present
    // and positive.
    EXPECT_GT(boost->fields.value("JumpBoost", 0.0), 0.0);
    EXPECT_GT(boost->fields.value("FrontBoost", 0.0), 0.0);
    EXPECT_NE(volumeOfKind(momentum.level, "finish"), nullptr);
    EXPECT_FALSE(momentum.level.blocks.empty());

    // The entries at 2, 3 and 4 are judged by what a run needs, a finish and a volume that catches
    // falls, and not by their names, so one course can be swapped for another.
    for (std::size_t i = 2; i < 5; ++i) {
        LevelDataResult course = loadLevelFile(list.files[i]);
        ASSERT_TRUE(course.ok()) << course.errors.front();
        EXPECT_TRUE(course.level.rules.RunLevel) << course.level.name;
        EXPECT_NE(volumeOfKind(course.level, "finish"), nullptr) << course.level.name;
        EXPECT_NE(volumeOfKind(course.level, "outofbounds"), nullptr) << course.level.name;
    }
    LevelDataResult arena = loadLevelFile(list.files[5]);
    ASSERT_TRUE(arena.ok()) << arena.errors.front();
    EXPECT_EQ(arena.level.name, "Arena");
    EXPECT_FALSE(arena.level.rules.RunLevel) << "a combat level after the courses";
    EXPECT_NE(volumeOfKind(arena.level, "MeleeRobot"), nullptr) << "robots that fight back";

    // Heights, a combat level among the robots' levels: melee robots below an overlook, hints,
    // checkpoints and a fall that goes back to a checkpoint.
    const auto heightsFile = std::find_if(list.files.begin(), list.files.end(), [](const auto& f) {
        // Matched by file name, so Heights may move within the list as long as its index stays
        // above 5, the place of the Arena.
        return f.filename() == "combat_heights.json";
    });
    // Must stop the test on failure, because the end iterator is dereferenced below.
    ASSERT_NE(heightsFile, list.files.end()) << "official.json lists Heights";
    EXPECT_GT(heightsFile - list.files.begin(), 5) << "Heights comes after the Arena";
    LevelDataResult heights = loadLevelFile(*heightsFile);
    ASSERT_TRUE(heights.ok()) << heights.errors.front();
    EXPECT_EQ(heights.level.name, "Heights");
    EXPECT_FALSE(heights.level.rules.RunLevel);
    for (const char* kind : {"MeleeRobot", "hint", "checkpoint", "outofbounds"})
        EXPECT_NE(volumeOfKind(heights.level, kind), nullptr) << kind;

    // Ziplines, a run level with its lines and the magnet between them.
    const auto ziplinesFile = std::find_if(list.files.begin(), list.files.end(), [](const auto& f) {
        return f.filename() == "zipline_course.json";
    });
    ASSERT_NE(ziplinesFile, list.files.end()) << "official.json lists Ziplines";
    LevelDataResult ziplines = loadLevelFile(*ziplinesFile);
    ASSERT_TRUE(ziplines.ok()) << ziplines.errors.front();
    EXPECT_EQ(ziplines.level.name, "Ziplines");
    EXPECT_TRUE(ziplines.level.rules.RunLevel);
    for (const char* kind : {"Zipline", "Magnet", "hint", "checkpoint", "outofbounds", "finish"})
        EXPECT_NE(volumeOfKind(ziplines.level, kind), nullptr) << kind;

    // Taken by index again, so an entry inserted anywhere before it makes this part fail on the
    // name check.
    LevelDataResult cover = loadLevelFile(list.files[7]);
    ASSERT_TRUE(cover.ok()) << cover.errors.front();
    EXPECT_EQ(cover.level.name, "Crossfire");
    EXPECT_TRUE(cover.level.rules.CombatLevel) << "ranged robots behind cover, after Heights";
    EXPECT_NE(volumeOfKind(cover.level, "RangedRobot"), nullptr);
    EXPECT_NE(volumeOfKind(cover.level, "checkpoint"), nullptr);
    EXPECT_NE(volumeOfKind(cover.level, "hint"), nullptr);
    EXPECT_NE(volumeOfKind(cover.level, "outofbounds"), nullptr);
}

// One refused file: the test's name, the JSON and a piece of the expected message. The members are
// bare pointers, so the text behind them has to live as long as the tests run. PrintTo makes a
// failure report show the short name in place of the raw members.
struct BadFile {
    const char* name;
    const char* json;
    const char* error;  // a part of one message
    friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

class BadLevelFiles : public ::testing::TestWithParam<BadFile> {};

// The valid rest of a level file, with a start, one block and the closing brace. It has no opening
// brace, since good() puts that in front together with the members under test.
constexpr const char* kGoodTail =
    R"("start": {"position": [0, 0, 0], "yaw": 0},
       "blocks": [{"shape": "box", "position": [0, -0.5, 0], "scale": [4, 1, 4]}]})";

// The head has to end with a comma, because the tail goes on directly with "start". Since the tail
// is valid, what is wrong with the file comes from the head.
std::string good(const std::string& head) {
    return "{" + head + kGoodTail;
}

TEST_P(BadLevelFiles, AreRefusedWithTheMemberNamed) {
    const BadFile& c = GetParam();
    // The text is parsed as JSON first, so these cases cover well-formed JSON whose content is
    // wrong; the given file name is there to appear in the messages.
    LevelDataResult r = parseLevelData(nlohmann::json::parse(c.json), "test.json");
    ASSERT_FALSE(r.ok());
    bool found = false;
    // One mistake may lead to several messages, so the expected piece may stand in any of them.
    for (const std::string& e : r.errors) found = found || e.find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << "expected \"" << c.error << "\" in: " << r.errors.front();
    // rfind with position 0 can match at the very start alone, which makes this a test for the
    // prefix: the message begins with the file's name.
    EXPECT_EQ(r.errors.front().rfind("test.json: ", 0), 0u) << r.errors.front();
}

// These strings live at namespace scope because BadFile keeps just the c_str() pointer; that of a
// temporary would dangle by the time the test runs.
const std::string kNoName = good(R"("rules": {"RunLevel": true}, )");
const std::string kEmptyName = good(R"("name": "", "rules": {}, )");
const std::string kBadRule = good(R"("name": "A", "rules": {"RunLevel": 1}, )");
// Differs from the real rule in the case of one letter, so it shows that member names are matched
// exactly and that a misspelling is not ignored.
const std::string kMisspeltRule = good(R"("name": "A", "rules": {"Runlevel": true}, )");
const std::string kExtraMember = good(R"("name": "A", "rules": {}, "author": "me", )");

// A file whose one block has the given "tags" value.
std::string taggedBlock(const std::string& tags) {
    // The raw text stops right after "tags": so that the argument becomes the value as it is,
    // whether a list, a string or a number; the "}]}" then closes the block, the list and the
    // file.
    return R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]},
               "blocks": [{"shape": "box", "position": [0, 0, 0], "scale": [1, 1, 1], "tags": )" +
           tags + "}]}";
}
const std::string kTagsNotAList = taggedBlock(R"("JumpPad")");
const std::string kMisspeltTag = taggedBlock(R"(["Jumppad"])");
const std::string kReservedTag = taggedBlock(R"(["Player"])");
// The same allowed tag twice: repeats are counted and not merged, so the list holds 2 where 1 is
// the limit.
const std::string kTwoTags = taggedBlock(R"(["JumpPad", "JumpPad"])");
const std::string kTagNotText = taggedBlock(R"([7])");
// Five times the seven letters of JumpPad make 35 bytes, just over the limit of 32.
const std::string kLongTag = taggedBlock(R"(["JumpPadJumpPadJumpPadJumpPadJumpPad"])");

// The expected pieces give the path of the member, with list positions counted from 0, so
// "blocks[0].position[1]" is the y of the first block. FarAway uses 1e30, which a float can hold,
// so positions have a tighter limit than their type. In the last case the doubled backslash leaves
// a JSON escape that the parser turns into a control character. The case names become test names
// and so have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Level, BadLevelFiles,
    ::testing::Values(
        BadFile{"NotAnObject", "[1, 2]", "(file): must be a JSON object"},
        BadFile{"NoName", kNoName.c_str(), "name: is missing"},
        BadFile{"EmptyName", kEmptyName.c_str(), "name: must not be empty"},
        BadFile{"RuleNotABool", kBadRule.c_str(), "rules.RunLevel: must be true or false"},
        BadFile{"MisspeltRule", kMisspeltRule.c_str(), "rules.Runlevel: unknown member"},
        BadFile{"UnknownMember", kExtraMember.c_str(), "author: unknown member"},
        BadFile{"StartElsewhere",
                R"({"name": "A", "rules": {}, "start": {"position": [5, 0, 0]}, "blocks": []})",
                "start: an official level starts at the origin"},
        BadFile{"StartTurned",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0], "yaw": 90},
                    "blocks": []})",
                "facing +Z"},
        BadFile{"UnknownShape",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]},
                    "blocks": [{"shape": "cone", "position": [0, 0, 0], "scale": [1, 1, 1]}]})",
                "blocks[0].shape: unknown shape \"cone\""},
        BadFile{"FlatScale",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]},
                    "blocks": [{"shape": "box", "position": [0, 0, 0], "scale": [1, 0, 1]}]})",
                "blocks[0].scale: every part of a scale must be above 0"},
        BadFile{"ShortPosition",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]},
                    "blocks": [{"shape": "box", "position": [0, 0], "scale": [1, 1, 1]}]})",
                "blocks[0].position: must be an array of three numbers"},
        BadFile{"FarAway",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]},
                    "blocks": [{"shape": "box", "position": [0, 1e30, 0], "scale": [1, 1, 1]}]})",
                "blocks[0].position[1]: must be a finite number"},
        BadFile{"BrightColour",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]},
                    "blocks": [{"shape": "box", "position": [0, 0, 0], "scale": [1, 1, 1],
                                "color": [2, 0, 0]}]})",
                "blocks[0].color[0]"},
        BadFile{"HintWithoutText",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]}, "blocks": [],
                    "volumes": [{"kind": "hint", "position": [0, 0, 0], "scale": [1, 1, 1]}]})",
                "volumes[0].fields.text: a hint needs a text"},
        BadFile{"VolumeWithoutKind",
                R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]}, "blocks": [],
                    "volumes": [{"position": [0, 0, 0], "scale": [1, 1, 1]}]})",
                "volumes[0].kind: is missing"},
        BadFile{"TagsNotAList", kTagsNotAList.c_str(),
                "blocks[0].tags: must be an array of tag names"},
        BadFile{"MisspeltTag", kMisspeltTag.c_str(),
                "blocks[0].tags[0]: unknown tag \"Jumppad\" (a block may bear \"JumpPad\")"},
        BadFile{"ReservedTag", kReservedTag.c_str(), "blocks[0].tags[0]: unknown tag \"Player\""},
        BadFile{"TwoTags", kTwoTags.c_str(),
                "blocks[0].tags: holds 2 tags; a block bears at most 1"},
        BadFile{"TagNotText", kTagNotText.c_str(), "blocks[0].tags[0]: must be text"},
        BadFile{"LongTag", kLongTag.c_str(), "blocks[0].tags[0]: is longer than 32 bytes"},
        BadFile{"ControlCharacterInName",
                "{\"name\": \"A\\u0007\", \"rules\": {}, \"start\": {\"position\": [0, 0, 0]}, "
                "\"blocks\": []}",
                "name: must not contain control characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tagged block bears its tag in the scene, where the player's sensors filter on it; an
// untagged one keeps the engine's default.
TEST(LevelFiles, ABlocksTagGoesOnItsObject) {
    // Follows the tag all the way: from the file's text to the parsed block and on to the object
    // in a built scene.
    LevelDataResult r = parseLevelData(nlohmann::json::parse(R"({
        "name": "Tagged", "rules": {}, "start": {"position": [0, 0, 0]},
        "blocks": [{"name": "Pad", "shape": "box", "position": [0, 0.05, 3], "scale": [2, 0.1, 2],
                    "tags": ["JumpPad"]},
                   {"name": "Plain", "shape": "box", "position": [0, -0.5, 0], "scale": [4, 1, 4],
                    "tags": []}]})"),
                                       "tagged.json");
    ASSERT_TRUE(r.ok()) << r.errors.front();
    // The blocks are read by index below, so a wrong count has to stop the test here.
    ASSERT_EQ(r.level.blocks.size(), 2u);
    EXPECT_EQ(r.level.blocks[0].tags, std::vector<std::string>{"JumpPad"});
    EXPECT_TRUE(r.level.blocks[1].tags.empty());

    // Declared before the engine and thus destroyed after it, so the folder is still there while
    // the engine shuts down.
    vl::test::TempFolder folder{"level-tags"};
    Engine engine(EngineOptions{folder.path(), true});
    installEngineSystems(engine);
    SceneObject& root = buildLevel(engine.scene(), r.level);
    // The path is relative to the root returned by buildLevel: blocks sit under "Blocks" and go by
    // the name given in the file.
    const SceneObject* pad = root.findChild("Blocks/Pad");
    const SceneObject* plain = root.findChild("Blocks/Plain");
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(pad->compareTag("JumpPad"));
    EXPECT_TRUE(plain->compareTag("Untagged"));
}

// A missing file is reported through the result and not by an exception. The list loader is given
// a folder, so its message has to add the name of the file it looked for there.
TEST(LevelFiles, UnreadableFilesAndListsSayWhy) {
    LevelDataResult missing = loadLevelFile("/nonexistent/level.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.errors.front().find("/nonexistent/level.json"), std::string::npos);

    OfficialLevelList none = loadOfficialLevelList("/nonexistent");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.errors.front().find("official.json"), std::string::npos);
}

// Hostile level files found through the real binary: 200 000 nested arrays in a volume's
// fields overflowed the stack when the fields were copied (in the menu too, which reads every
// official level), a member written twice was taken silently, and a 200 MB file took gigabytes
// before it was refused. Each is refused by the file reader with the file and the place named.
TEST(LevelFiles, HostileFilesAreRefusedBeforeTheyAreBuilt) {
    test::TempFolder dir("levels");
    // The text is a std::string here, unlike in BadFile, since the deep case is put together at
    // run time.
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // The deep file closes what it opens, so the depth is the sole reason to refuse it. In the
    // second file the repeated "name" takes up columns 15 to 20; the reader reports its closing
    // quote, which is byte 19 counted from 0. The third limit, 4194304 bytes, is 4 * 1024 * 1024.
    const Case cases[] = {
        {"deep.json",
         R"({"name": "A", "rules": {}, "start": {"position": [0, 0, 0]}, "blocks": [],
             "volumes": [{"kind": "Jumpboost", "position": [0, 0, 0], "scale": [1, 1, 1],
                          "fields": {"JumpBoost": )" +
             std::string(200000, '[') + std::string(200000, ']') + "}}]}",
         "arrays and objects nest deeper than 64 levels"},
        {"twice.json", R"({"name": "A", "name": "B", "rules": {}, "start": {"position": [0, 0, 0]},
                           "blocks": []})",
         "line 1, column 20 (byte 19): the member \"name\" appears twice"},
        {"huge.json", "", "more than the 4194304 allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.text);
        // An empty text marks the case for the big file. The write before it creates the file,
        // which resize_file needs, and the resize then extends it with zeros to 200 * 1048576 =
        // 209715200 bytes without building them in memory.
        if (c.text.empty()) std::filesystem::resize_file(dir / c.name, std::uintmax_t{200} << 20);
        LevelDataResult r = loadLevelFile(dir / c.name);
        ASSERT_FALSE(r.ok());
        // Exactly one error: reading ends at the refusal, and no complaints about missing members
        // follow it.
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].find((dir / c.name).string()), std::string::npos) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
    }
}

// The registry is reached through free functions without an engine, so what one test registers can
// be seen by others in the same program. The first check therefore needs a kind name that no other
// test here uses.
TEST(LevelComponents, RegisteredKindsAreFoundByName) {
    EXPECT_FALSE(hasLevelComponent("TestPad"));
    registerLevelComponent("TestPad",
                           [](SceneObject&, const nlohmann::json&, std::string&) { return true; });
    EXPECT_TRUE(hasLevelComponent("TestPad"));
    EXPECT_FALSE(hasLevelComponent("testpad")) << "names are exact";
}

}  // namespace
}  // namespace vl::game
