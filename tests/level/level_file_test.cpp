// The ".vr" level file: the scramble, the level text and its numbers, the rebuild's rules for
// damaged and odd texts, saving (file names, atomic replace) and reading files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/storage/files.h"
#include "level/encryptor_decryptor.h"
#include "level/level.h"
#include "level/level_recorder.h"
#include "level/level_text.h"
#include "tests/level/small_catalogue.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_size_limit.h"

namespace vl::test {
namespace {

using game::EncryptorDecryptor;
using game::Level;
using game::LevelRecorder;

// Binary mode keeps every line end as it is on disk, which the byte-for-byte checks below depend
// on. A file that cannot be opened reads as an empty string and not as an error, so a caller that
// needs content has to check for that itself.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// --- The scramble ---

TEST(Scramble, NoLevelCharacterBecomesALineBreakControlSurrogateOrByteOrderMark) {
    int checked = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (!game::isLevelTextCharacter(c)) continue;
        // The cast below keeps only sixteen bits, so a character outside the basic plane would
        // silently be tested as a different one.
        ASSERT_LT(c, 0x10000u);
        const auto u = static_cast<char16_t>(c);
        const char16_t s = EncryptorDecryptor::EncryptDecrypt(std::u16string_view(&u, 1))[0];
        // These ranges are the C0 controls, DEL and the C1 controls. They include carriage return
        // and line feed, and a scrambled character landing on one of those would split the level's
        // single line in two.
        EXPECT_FALSE(s < 0x20 || (s >= 0x7F && s <= 0x9F)) << std::hex << int(c) << " -> " << int(s);
        EXPECT_FALSE(s >= 0xD800 && s <= 0xDFFF) << std::hex << int(c) << " -> " << int(s);
        EXPECT_NE(s, 0xFEFF) << std::hex << int(c);
        // U+2028 and U+2029 are the Unicode line and paragraph separators, and U+FFFE and U+FFFF
        // are noncharacters.
        EXPECT_FALSE(s == 0x2028 || s == 0x2029 || s == 0xFFFE || s == 0xFFFF) << std::hex << int(c);
        ++checked;
    }
    // Every character the text itself uses is among them.
    for (char c : std::string("0123456789.,-+E=#!? azAZ"))
        EXPECT_TRUE(game::isLevelTextCharacter(static_cast<unsigned char>(c))) << c;
    // Without a lower bound the loop would pass without testing anything if isLevelTextCharacter
    // refused every character.
    EXPECT_GT(checked, 900);
}

TEST(Scramble, ScramblingTwiceGivesTheTextBackAndTheLineStaysOneLine) {
    std::string all;
    for (char32_t c = 0x20; c < 0x400; ++c) {
        if (!game::isLevelTextCharacter(c)) continue;
        // UTF-8 of c.
        if (c < 0x80) {
            all += static_cast<char>(c);
        } else {
            // Two bytes are enough because the loop ends below 0x400 and the two-byte form reaches
            // 0x7FF. For U+00E9 the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 =
            // 0xA9.
            all += static_cast<char>(0xC0 | (c >> 6));
            all += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The flag starts as true so that the check below proves the call writes false for clean
    // input, and does not merely leave the flag alone.
    bool damaged = true;
    const std::string scrambled = EncryptorDecryptor::EncryptDecrypt(all, &damaged);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(scrambled.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(game::lastLineOf(scrambled + "\n"), scrambled);
    // The same function scrambles and unscrambles, so a second pass must give back the input byte
    // for byte.
    EXPECT_EQ(EncryptorDecryptor::EncryptDecrypt(scrambled), all);
}

TEST(Scramble, TextNotMadeByTheGameIsRepairedNotLost) {
    // A scrambled surrogate half on its own cannot be written as UTF-8.
    const char16_t lone = static_cast<char16_t>(0xD800 ^ EncryptorDecryptor::key);
    // The bytes are put together by hand in the three-byte UTF-8 form, which is right only for
    // units from 0x800 up. Unscrambling XORs the unit with the key again and arrives at 0xD800, a
    // high surrogate without its partner.
    std::string utf8;
    utf8 += static_cast<char>(0xE0 | (lone >> 12));
    utf8 += static_cast<char>(0x80 | ((lone >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (lone & 0x3F));
    bool damaged = false;
    // The byte 0xFF never occurs in UTF-8, so the input holds two separate faults: the unpaired
    // surrogate and this byte. Each becomes one U+FFFD, written EF BF BD, which makes the six
    // bytes expected below.
    const std::string out = EncryptorDecryptor::EncryptDecrypt(utf8 + "\xFF", &damaged);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Only the one line end that closes the text is dropped. "a\n\n" therefore ends in an empty line,
// and so does "a\n\r", where the line feed and the carriage return count as two separate ends. A
// leading byte-order mark is not part of the line, even when nothing follows it.
TEST(LineReader, KeepsTheLastLineWhateverTheLineEnds) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"one", "one"},          {"one\n", "one"},        {"one\r\n", "one"},
        {"one\r", "one"},        {"a\nb", "b"},           {"a\r\nb\r\n", "b"},
        {"a\rb\n", "b"},         {"a\n\n", ""},          {"a\n\r", ""},
        {"a\r\n\r\n", ""},     {"", ""},                {"\xEF\xBB\xBFone\n", "one"},
        {"\xEF\xBB\xBF", ""},    {"\n\nlast", "last"},
    };
    for (const auto& c : cases) EXPECT_EQ(game::lastLineOf(c.text), c.line) << printable(c.text, 40);
}

// --- The level text's numbers ---

float roundedTo7Digits(float v) {
    char buffer[64];
    // One digit before the point and six after it make seven significant digits: 12345678 prints
    // as 1.234568e+07 and reads back as 12345680.
    std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(v));
    return std::strtof(buffer, nullptr);
}

TEST(LevelText, ValuesReadBackRoundedToSevenDigits) {
    const float values[] = {1.5f, -3.0f, 0.0001f, 0.00001f, 12345678.0f, -0.0f, 359.99997f,
                            1.0f / 3.0f, 999999.9f, -123.456789f, 7.0e-12f};
    for (float v : values) {
        game::LevelObjectRecord r;
        r.number = -7;
        // The other values derived from v are no larger in size than v, so the single limit check
        // further down covers the whole record.
        r.position = {v, -v, v * 0.5f};
        r.rotation = {0, v, 0};
        r.scale = {v, 1, 1};
        std::string text;
        game::appendLevelObjectRecord(text, r);
        // The part from the equals sign on holds the rules and names, which completes the level
        // text behind the object record.
        text += "=1.0.0.0.0.0.#a#!b!??";
        const game::ParsedLevelText parsed = game::parseLevelText(text);
        // A value beyond the limit still goes through the writer and the parser, but nothing is
        // claimed about the result.
        if (std::fabs(v) > game::kMaxLevelTextValue) continue;
        ASSERT_EQ(parsed.records.size(), 1u) << text;
        const game::LevelObjectRecord& back = parsed.records[0];
        EXPECT_EQ(back.number, -7);
        EXPECT_EQ(back.position.x, roundedTo7Digits(v)) << text;
        EXPECT_EQ(back.position.y, roundedTo7Digits(-v)) << text;
        EXPECT_EQ(back.rotation.y, roundedTo7Digits(v)) << text;
        // -0.0f compares equal to 0.0f, so the equality checks above cannot notice a lost minus
        // sign.
        EXPECT_EQ(std::signbit(back.position.x), std::signbit(v)) << text;
    }
}

TEST(LevelText, NumbersUseAPeriodAndTheExponentFormWhereTheFormatSaysSo) {
    game::LevelObjectRecord r;
    r.number = 12;
    r.position = {1.5f, 0.0f, -3.0f};
    r.rotation = {0.00001f, 90.0f, 0.0001f};
    r.scale = {12345678.0f, 1, 1};
    std::string text;
    game::appendLevelObjectRecord(text, r);
    // A record is ten values, each followed by a comma, the last one included: the number, then
    // position, rotation and scale. 0.0001 stays in plain form while 0.00001 becomes 1E-05, and
    // 12345678 is rounded to seven digits as 1.234568E+07.
    EXPECT_EQ(text, "12,1.5,0,-3,1E-05,90,0.0001,1.234568E+07,1,1,");
}

// --- Rebuilding a level (the recorder in a scene with the small catalogue) ---

class LevelFile : public EngineFixture {
  protected:
    // The base set-up has to come first because engine() and scene() are used right after it. The
    // holder must exist before the recorder is given it.
    void SetUp() override {
        EngineFixture::SetUp();
        registerSmallCatalogue(engine());
        holder = &scene().createObject("CustomLevel");
        level = &holder->addComponent<Level>();
        recorder = scene().instantiate(game::kLevelRecorderTemplate)->getComponent<LevelRecorder>();
        recorder->setLevelholder(*holder);
        // Saves go below the fixture's own folder, so the tests can look for the files there.
        recorder->LevelEditorFilePath = (folder_ / "LevelEditor").string() + "/";
    }
    // Rebuilds a level from its plain text.
    bool rebuild(const std::string& plain) {
        // The scramble is its own inverse, so scrambling the plain text gives what LoadSavedLevel
        // expects to undo. No file is involved, which lets a case hold texts the writer would not
        // produce.
        recorder->EncryptedLevelString = EncryptorDecryptor::EncryptDecrypt(plain);
        return recorder->LoadSavedLevel();
    }
    // Destroyed children can still be listed under the holder, so they are left out here. The
    // holder's order is kept, and the save and load test relies on it when it compares objects by
    // index.
    std::vector<SceneObject*> built() const {
        std::vector<SceneObject*> out;
        for (SceneObject* c : holder->children())
            if (!c->destroyed()) out.push_back(c);
        return out;
    }
    // No parent is set, so the object does not count in built(), which looks only at the holder's
    // children.
    SceneObject* place(const char* templateName, Vec3 position, Vec3 euler, Vec3 scale) {
        SceneObject* o = scene().instantiate(templateName);
        o->setPosition(position);
        o->setEuler(euler);
        o->setLocalScale(scale);
        return o;
    }

    SceneObject* holder = nullptr;
    Level* level = nullptr;
    LevelRecorder* recorder = nullptr;
};

// One row is a level text and the state expected after rebuilding from it. Success and effect are
// separate columns because a refused text can still have built objects or changed some of the
// rules.
struct TextCase {
    const char* name;
    const char* plain;
    // Only whole records of ten values count: nine values build nothing, and a cut record after a
    // whole one is ignored. A bad value ends the building, so of three records with a fault in the
    // second only the first is built.
    int objects;         // objects built
    // An unknown object number is skipped and does not make the answer false. A missing equals
    // sign, a bad value, or a missing rule piece or name does.
    bool ok;             // LoadSavedLevel's answer
    // The rules afterwards; the holder started with everything set, "Old" names and "pw".
    bool run, combat, dash, stim, grapple, shield, crash;
    const char* levelName;
    const char* creatorName;
    const char* password;
    // GoogleTest finds this by argument lookup and prints the case name in its messages, where it
    // would otherwise dump the struct's raw bytes.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// 13 is the finish line, 12 a crate, 2 a resizable block (twice in the catalogue).
const TextCase kTexts[] = {
    {"NoObjects", "=1.1.0.1.0.0.#Tower#!Crew!??", 0, true,
     true, false, true, false, true, false, false, "Tower", "Crew", ""},
    {"FewerThanTenCommas", "12,1,2,3,0,0,0,1,1,=2.0.0.0.0.1.#A#!B!?x?", 0, true,
     false, true, false, false, false, false, true, "A", "B", "x"},
    {"PartialRecordIgnored", "12,1,2,3,0,0,0,1,1,1,13,5,5,=1.0.0.0.0.0.#A#!B!??", 1, true,
     true, false, false, false, false, false, false, "A", "B", ""},
    {"BothModeMarkers", "=1.2.1.0.1.0.0.#A#!B!??", 0, true,
     true, false, false, true, false, true, false, "A", "B", ""},
    {"NoModeMarker", "=1.0.1.0.0.#A#!B!??", 0, true,
     true, false, false, true, false, false, false, "A", "B", ""},
    {"NoSeparatorBuildsNothing", "12,1,2,3,0,0,0,1,1,1,", 0, false,
     true, true, true, true, true, true, true, "Old", "Old", "pw"},
    {"BadValueStopsTheObjectsAndKeepsTheRules",
     "12,1,2,3,0,0,0,1,1,1,12,1,x,3,0,0,0,1,1,1,12,1,2,3,0,0,0,1,1,1,=1.0.0.0.0.0.#A#!B!??", 1,
     false, true, true, true, true, true, true, true, "Old", "Old", "pw"},
    {"HugeValueIsNoNumber", "12,1e30,2,3,0,0,0,1,1,1,=1.0.0.0.0.0.#A#!B!??", 0, false,
     true, true, true, true, true, true, true, "Old", "Old", "pw"},
    {"UnknownNumberSkipped", "99,1,2,3,0,0,0,1,1,1,12,1,2,3,0,0,0,1,1,1,=1.0.0.0.0.0.#A#!B!??",
     1, true, true, false, false, false, false, false, false, "A", "B", ""},
    {"FewRulePiecesStopBeforeTheNames", "=1.1.1", 0, false,
     true, false, true, true, false, false, false, "Old", "Old", "pw"},
    {"MissingCreatorKeepsTheLaterNames", "=2.0.0.0.0.0.#New#", 0, false,
     false, true, false, false, false, false, false, "New", "Old", "pw"},
    {"NameWithSeparatorIsCut", "=1.0.0.0.0.0.#To#wer#!Cr!ew!?p?w?", 0, true,
     true, false, false, false, false, false, false, "To", "Cr", "p"},
    {"EqualsInANameCutsTheRules", "=1.0.0.0.0.0.#To=wer#!Crew!??", 0, false,
     true, false, false, false, false, false, false, "Old", "Old", "pw"},
    {"UnreadableNumberIsZeroAndSkipped", "x,1,2,3,0,0,0,1,1,1,=1.0.0.0.0.0.#A#!B!??", 0, true,
     true, false, false, false, false, false, false, "A", "B", ""},
};

// LevelFile is also used by plain TEST_F tests, so the parameter is added in a derived class and
// not in the fixture itself.
class LevelTexts : public LevelFile, public ::testing::WithParamInterface<TextCase> {};

TEST_P(LevelTexts, RebuildFollowsTheFileRules) {
    const TextCase& c = GetParam();
    // Starting with everything true and with old names makes a rule that was set to false
    // distinguishable from one that was never touched.
    level->RunLevel = level->CombatLevel = level->CanDash = level->CanStim = level->CanGrapple =
        level->CanShield = level->CanCrash = true;
    level->LevelName = level->CreatorName = "Old";
    level->Password = "pw";
    EXPECT_EQ(rebuild(c.plain), c.ok) << recorder->lastProblem;
    EXPECT_EQ(static_cast<int>(built().size()), c.objects);
    // The rule pieces are read by position: mode, dash, stim, grapple, shield, crash.
    // "=1.1.0.1.0.0." is a run level with dash and grapple. In "=1.2.1.0.1.0.0." the 2 falls in
    // the dash place, where it counts as false, and the later pieces move along, so stim and
    // shield come out true.
    EXPECT_EQ(level->RunLevel, c.run);
    EXPECT_EQ(level->CombatLevel, c.combat);
    EXPECT_EQ(level->CanDash, c.dash);
    EXPECT_EQ(level->CanStim, c.stim);
    // Pieces that are absent turn their rule off: "=1.1.1" sets run, dash and stim, and clears
    // grapple, shield and crash although they started true.
    EXPECT_EQ(level->CanGrapple, c.grapple);
    EXPECT_EQ(level->CanShield, c.shield);
    EXPECT_EQ(level->CanCrash, c.crash);
    // A name ends at the first repeat of its own mark, so "#To#wer#" gives "To". The names are
    // taken in order, and a missing one stops the reading: "#New#" alone changes the level name
    // and keeps the old creator and password. A second equals sign cuts the text there, so
    // "#To=wer#" has no closing mark and no name changes.
    EXPECT_EQ(level->LevelName, c.levelName);
    EXPECT_EQ(level->CreatorName, c.creatorName);
    EXPECT_EQ(level->Password, c.password);
    // lastProblem must be set exactly when the answer is false, even if part of the level was
    // built.
    EXPECT_EQ(c.ok, recorder->lastProblem.empty()) << recorder->lastProblem;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LevelTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelFile, ADuplicateNumberBuildsTheFirstTemplateInCatalogueOrder) {
    ASSERT_TRUE(rebuild("2,0,0,0,0,0,0,1,1,1,=1.0.0.0.0.0.#A#!B!??"));
    ASSERT_EQ(built().size(), 1u);
    // The order of the catalogue thus decides what a saved number means. Swapping two entries with
    // the same number would change what existing files build.
    EXPECT_EQ(built()[0]->name(), "TestBlock");
    EXPECT_EQ(holder->name(), "AB") << "the holder is named after the level and its creator";
}

TEST_F(LevelFile, TheEditorRebuildsAtTheTopLevelAndServesItsSaveRequestNextFrame) {
    recorder->IsLevelEditor = true;
    ASSERT_TRUE(rebuild("12,4,0,0,0,0,0,1,1,1,=1.0.0.0.0.0.#Ed#!It!??"));
    // In editor mode the object is not put under the holder, so built() stays empty and the object
    // is reached through prefab.
    EXPECT_TRUE(built().empty());
    ASSERT_NE(recorder->prefab.get(), nullptr);
    EXPECT_EQ(recorder->prefab->parent(), nullptr);
    EXPECT_EQ(recorder->prefab->position().x, 4.0f);
    // Save is a request flag: setting it does nothing until a frame runs, and that frame writes
    // the file and clears the flag. The file name comes from the names the rebuild has just read.
    recorder->Save = true;
    frames(1);
    EXPECT_FALSE(recorder->Save);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "LevelEditor" / "Ed-It.vr"));
    EXPECT_EQ(recorder->levelprefabsinscene.size(), 1u);
}

TEST_F(LevelFile, SavedObjectsComeBackWithTheSameOrientationAndScale) {
    struct Placed {
        const char* templ;
        Vec3 position, euler, scale;
    };
    const Placed placed[] = {
        {"TestCrate", {1.5f, 0, -3}, {0, 90, 0}, {1, 1, 1}},
        {"TestCrate", {-2, 4.25f, 7}, {-30, 400, 15}, {2, 0.5f, 3}},
        {"TestCrate", {0, 0, 0}, {90, 10, 20}, {1, 1, 1}},    // straight up: Euler angles change
        {"TestCrate", {0, 1, 0}, {-90, -45, 170}, {1, 1, 1}},
        {"TestSpawn", {0, 1, 2}, {0, 180, 0}, {1, 1, 1}},
    };
    std::vector<Quat> expected;
    // The rotations are taken now because the placed objects are destroyed before the file is
    // loaded.
    for (const Placed& p : placed) expected.push_back(place(p.templ, p.position, p.euler, p.scale)->rotation());
    level->RunLevel = true;
    level->LevelName = "Tower";
    level->CreatorName = "Crew";
    ASSERT_TRUE(recorder->SaveFunc()) << recorder->lastProblem;

    // Another scene reads the file.
    for (SceneObject* o : scene().rootObjects())
        if (o->getComponent<game::LevelPrefab>()) scene().destroyImmediate(*o);
    // The placed objects are gone by now, so whatever built() returns next can only have come from
    // the file.
    ASSERT_TRUE(recorder->LoadFuncWithString(recorder->levelFilePath().string()));
    const std::vector<SceneObject*> objects = built();
    // This has to be an assertion that stops the test, since the loop indexes placed and expected
    // with the same i.
    ASSERT_EQ(objects.size(), std::size(placed));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The scene's order is kept by this writer (readers do not depend on it).
        const Placed& p = placed[i];
        EXPECT_EQ(objects[i]->name(), p.templ);
        const Vec3 at = objects[i]->position();
        EXPECT_NEAR(at.x, p.position.x, 1e-5f);
        EXPECT_NEAR(at.y, p.position.y, 1e-5f);
        EXPECT_NEAR(at.z, p.position.z, 1e-5f);
        const Quat q = objects[i]->rotation();
        // A quaternion and its negative are the same turn, so the size of the dot product is
        // compared and not its sign. A yaw of 400 degrees can come back as 40, which gives the
        // opposite sign for the same orientation.
        const float dot = q.x * expected[i].x + q.y * expected[i].y + q.z * expected[i].z +
                          q.w * expected[i].w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "object " << i;
        EXPECT_NEAR(objects[i]->localScale().y, p.scale.y, 1e-6f);
    }
    EXPECT_EQ(holder->name(), "TowerCrew");
}

TEST_F(LevelFile, AResizableBlockIsSavedWithItsBodysRotationAndScale) {
    SceneObject* block = place("TestBlock", {1, 2, 3}, {0, 0, 0}, {1, 1, 1});
    SceneObject& body = *block->children()[0];
    body.setEuler({0, 45, 0});
    body.setLocalScale({4, 0.5f, 6});
    level->LevelName = "B";
    level->CreatorName = "C";
    // The text is taken straight from the scene, so no file is written here.
    const game::ParsedLevelText parsed = game::parseLevelText(recorder->levelTextOfScene());
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(parsed.records[0].number, 2);
    EXPECT_NEAR(parsed.records[0].position.z, 3.0f, 1e-6f) << "the position is the root's";
    EXPECT_NEAR(parsed.records[0].rotation.y, 45.0f, 1e-3f);
    EXPECT_EQ(parsed.records[0].scale.x, 4.0f);
    EXPECT_EQ(parsed.records[0].scale.z, 6.0f);
}

TEST_F(LevelFile, TheFileIsOneScrambledLineNamedAfterTheLevelAndReadFromTheLastLine) {
    place("TestCrate", {1.5f, 0, -3}, {0, 90, 0}, {1, 1, 1});
    level->RunLevel = level->CanDash = level->CanGrapple = true;
    level->LevelName = "Tower";
    level->CreatorName = "Crew";
    ASSERT_TRUE(recorder->SaveFunc());
    const auto file = folder_ / "LevelEditor" / "Tower-Crew.vr";
    ASSERT_EQ(recorder->levelFilePath(), file);
    const std::string bytes = readAll(file);
    ASSERT_FALSE(bytes.empty());
    // The first line feed found is also the last byte, which proves there is exactly one.
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1) << "one line and a line feed";
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // The closing line feed is not scrambled and has to be cut off before unscrambling.
    EXPECT_EQ(EncryptorDecryptor::EncryptDecrypt(bytes.substr(0, bytes.size() - 1)),
              "12,1.5,0,-3,0,90,0,1,1,1,=1.1.0.1.0.0.#Tower#!Crew!??");

    // Several lines, with a byte-order mark and each kind of line end: the last one counts.
    const std::string line = bytes.substr(0, bytes.size() - 1);
    for (const std::string& text :
         {"\xEF\xBB\xBF" "junk\r\n" + line + "\n", "a\rb\n" + line, "x\n\n" + line + "\r\n"}) {
        folder_.write("many.vr", text);
        // Clearing the text keeps a read that changes nothing from passing on the result of the
        // round before.
        recorder->EncryptedLevelString.clear();
        ASSERT_TRUE(recorder->readTextFile((folder_ / "many.vr").string()));
        EXPECT_EQ(recorder->EncryptedLevelString, line);
    }
}

TEST_F(LevelFile, WhatCannotBeReadIsRefusedWithTheFileNamedAndTheTextReadBeforeStays) {
    recorder->EncryptedLevelString = "kept";
    std::filesystem::create_directories(folder_ / "folder.vr");
    // A plain open of a FIFO for reading waits until a writer appears, so a reader that did not
    // refuse it would hang this test.
    ASSERT_EQ(::mkfifo((folder_ / "fifo.vr").c_str(), 0600), 0);
    // In UTF-8 the byte 0xE9 starts a three-byte sequence, and here the text ends right after it,
    // so the file is not valid UTF-8.
    folder_.write("latin1.vr", "caf\xE9");
    for (const char* name : {"missing.vr", "folder.vr", "fifo.vr", "latin1.vr"}) {
        const std::string path = (folder_ / name).string();
        EXPECT_FALSE(recorder->readTextFile(path)) << name;
        EXPECT_NE(recorder->lastProblem.find(name), std::string::npos) << recorder->lastProblem;
        EXPECT_EQ(recorder->EncryptedLevelString, "kept");
    }
    // A text that was never a level builds nothing and leaves the rules alone.
    level->LevelName = "Mine";
    // This loads "kept", which is still held because each read above was refused.
    EXPECT_FALSE(recorder->LoadSavedLevel());
    EXPECT_TRUE(built().empty());
    EXPECT_EQ(level->LevelName, "Mine");
}

// The names are std::string and not character pointers because one of them contains a zero byte.
struct NameCase {
    std::string level;
    std::string creator;
};

TEST_F(LevelFile, NamesThatWouldLeaveTheFolderOrMakeABadFileNameAreSavedUnderASafeName) {
    // The literal "a\x01" "b" is split because "\x01b" would be read as the single escape 0x1B.
    // The name with the zero byte needs its length of 5, or it would end at "nul".
    const NameCase names[] = {{"../../etc", "x"},    {"a/b", "c\\d"},
                              {"..", "."},           {"", ""},
                              {"Sixteen chars!!!X", "ok"}, {".hidden", "a\x01" "b"},
                              {std::string("nul\0x", 5), "q"}};
    const auto folder = folder_ / "LevelEditor";
    for (const NameCase& n : names) {
        level->LevelName = n.level;
        level->CreatorName = n.creator;
        ASSERT_TRUE(recorder->SaveFunc()) << recorder->lastProblem;
        const std::filesystem::path file = recorder->levelFilePath();
        EXPECT_EQ(file.parent_path(), folder) << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        // Despite its name this is the whole file name with its extension.
        const std::string stem = file.filename().string();
        EXPECT_EQ(stem.find('/'), std::string::npos);
        EXPECT_NE(stem[0], '.');
        // The 4 is the hyphen between the two parts plus the three characters of ".vr".
        EXPECT_LE(stem.size(), 2 * game::kMaxFileNamePart + 4);
        EXPECT_FALSE(recorder->note.empty()) << "the safe form is noted: " << file;
        // The text keeps the names as they were.
        EXPECT_NE(recorder->levelstring.find(std::string("#") + n.level + "#"), std::string::npos);
    }
    level->LevelName = "Plain";
    level->CreatorName = "Name";
    ASSERT_TRUE(recorder->SaveFunc());
    // The note must not survive from the save before, which did need a changed name.
    EXPECT_TRUE(recorder->note.empty());
}

TEST_F(LevelFile, AFailedWriteIsReportedAndTheOldFileStaysWhole) {
    level->LevelName = "Tower";
    level->CreatorName = "Crew";
    ASSERT_TRUE(recorder->SaveFunc());
    const std::string before = readAll(recorder->levelFilePath());
    // Even the shortest crate record, "12,0,0,0,0,0,0,1,1,1,", is 21 characters, so 200 of them
    // need at least 4200 bytes and cannot fit in the 64 extra bytes allowed below.
    for (int i = 0; i < 200; ++i) place("TestCrate", {float(i), 0, 0}, {0, 0, 0}, {1, 1, 1});
    {
        // The limit lies above the old file's size, so the new write can begin and then fails
        // partway. The block ends its effect before the last save, which has to succeed.
        FileSizeLimit full(before.size() + 64);
        ASSERT_TRUE(full.ok());
        EXPECT_FALSE(recorder->SaveFunc());
    }
    EXPECT_NE(recorder->lastProblem.find("Tower-Crew.vr"), std::string::npos) << recorder->lastProblem;
    // Writing over the old file in place would leave it cut short or mixed with new content.
    EXPECT_EQ(readAll(recorder->levelFilePath()), before);
    ASSERT_TRUE(recorder->SaveFunc()) << "room again: the save goes through";
    EXPECT_GT(readAll(recorder->levelFilePath()).size(), before.size());
}

TEST_F(LevelFile, PasswordTransforms) {
    for (const char* password : {"0", "42", "1234", "9999", "0007", "65535"}) {
        recorder->Encrypt(password);
        // Encrypt and Decrypt both leave their result in output, so the encrypted text is copied
        // before Decrypt replaces it.
        const std::string encrypted = recorder->output;
        EXPECT_EQ(encrypted.substr(encrypted.size() - 3), ",v1") << encrypted;
        recorder->Decrypt(encrypted);
        // The password travels as a number, so leading zeros are lost and "0007" comes back as
        // "7".
        EXPECT_EQ(recorder->output, std::to_string(std::atoi(password))) << encrypted;
    }
    recorder->Decrypt("180.2857,v2");
    // output still held "65535" from the loop, so an empty result shows that Decrypt cleared it.
    EXPECT_EQ(recorder->output, "") << "another version reads as nothing";
    recorder->EncryptText("abZ");
    // Letters become their place in the alphabet whatever their case, joined without a separator:
    // "abZ" gives "1226". This cannot be turned back, since "abbf" gives the same digits.
    EXPECT_EQ(recorder->output, std::to_string(1) + std::to_string(2) + std::to_string(26));
}

}  // namespace
}  // namespace vl::test
